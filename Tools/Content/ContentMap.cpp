// Map files: row "map.<what>" holds a client map in the stripped form the file servers deliver
// (container type 3, stage 1), written with the test-side map writer, with the chunks the map
// module reads: header, parameters, mission points and camera, lights, visibility heights,
// locations, cube maps, occluders and map sounds with their Dependencies chunk, and the ground: a
// terrain chunk from the test-side terrain writer, one height sample every 96 units over the whole
// map rectangle (smaller heights stand higher), the vale's drawn in its one tile texture
// ("picture.tile.vale-ground", named by the chunk's dependencies).
// - "map.meadow": the writer's sample map of 2 x 2 chunks on gently rolling ground, drawn in the
//   vale's tile texture (the same grass over earth);
// - "map.vale": a valley of 4 x 2 chunks running north to south, its floor along x = 0, with two
//   cube maps (one the global one), three occluders, start points of every type, more places and
//   three sound emitters; props (a row of crates and barrels along the floor, one with an id, one
//   always drawn) and ground cover (a meadow of grass cards, bushes and trees over the floor); the
//   props and the cover's bushes and trees name the store's model files ("model.crate",
//   "model.barrel", "model.bush", "model.tree"), which the first patch fetches before any map;
//   and the stripped path chunk: a start point on the valley floor and the checksum of the path
//   data the client builds (ContentMapPath.cpp), for which those model files must be in the
//   default archive.
#include "Tools/Content/Content.h"
#include "Tools/Content/ContentMapPath.h"

#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/PropsChunkWriter.h"
#include "Tests/Support/TerrainWriter.h"
#include "Tests/Support/ZonesChunkWriter.h"

#include <cmath>
#include <string>
#include <vector>

// A namespace of its own: the model writer shares the unity build and uses names alike.
namespace contentmap
{

using namespace mapfile;

Bytes IMeadowGround()
{
    terrainfile::Terrain t;
    t.width = t.height = 2 * terrainfile::CHUNK;
    t.z = [](unsigned x, unsigned y)
    { return -100.0f - 60.0f * std::sin((float)x * 0.2f) * std::cos((float)y * 0.15f); };
    return terrainfile::Stripped(t);
}

Bytes IValeGround()
{
    terrainfile::Terrain t;
    t.width = 4 * terrainfile::CHUNK;
    t.height = 2 * terrainfile::CHUNK;
    t.z = [](unsigned x, unsigned y)
    {
        const float across = ((float)x - 64.0f) / 64.0f; // -1 at the west edge, 1 at the east
        return -40.0f - 900.0f * across * across - 40.0f * std::sin((float)y * 0.3f);
    };
    return terrainfile::Stripped(t);
}

// The vale's props: crates and barrels along the valley floor, stripped.
Bytes IValeProps()
{
    propschunk::Chunk c;
    for (unsigned i = 0; i < 8; ++i)
    {
        propschunk::StrippedProp p;
        p.name = (uint16_t)(i % 2);
        p.x = -300.0f + 80.0f * (float)(i % 4);
        p.y = -2400.0f + 600.0f * (float)i;
        p.z = -40.0f;
        p.c = (uint8_t)(i * 32);
        p.scale = 127;
        p.flags = i == 0 ? 0x02 : 0;
        p.outline = {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}};
        c.stripped.push_back(p);
    }
    c.ids = {{1, 3}};
    return propschunk::Write(c, STAGE_STRIP);
}

// The vale's ground cover over its floor, stripped; names: grass, bush, tree.
Bytes IValeZones()
{
    zoneschunk::Chunk c;
    zoneschunk::Def d;
    zoneschunk::Layer grass;
    grass.radius = 4;
    grass.pattern = 0;
    grass.density = 0.8f;
    zoneschunk::Layer bush;
    bush.radius = 12;
    bush.pattern = 1;
    bush.density = 0.6f;
    bush.scale = 0.3f;
    zoneschunk::Layer tree;
    tree.radius = 60;
    tree.clearance = 40;
    tree.pattern = 3;
    tree.density = 0.5f;
    d.layers = {grass, bush, tree};
    c.defs = {d};
    c.textureNames = {0};
    c.textureCodes = {6};
    zoneschunk::Zone z;
    z.seed = 11;
    z.waterCode = 32768 + 1400; // about 1068 below z = 0: the floor stands well above it
    z.vertices = zoneschunk::Box(-1500, -3000, 1500, 3000);
    c.zones = {z};
    return zoneschunk::WriteStripped(c);
}

// The vale's occluders: upright quads buried in its sides, their top edges 40 units under the
// lowest the ground comes there (IValeGround's rise less its ripple), so they hide only what
// stands under the ground behind them. An occluder across open ground would hide whatever stands
// behind it, and one through the eye a whole half of the world.
std::vector<OccluderQuad> IValeOccluders()
{
    const auto top = [](float x)
    {
        const float across = x / (2 * 3072.0f);
        return -900.0f * across * across + 40.0f;
    };
    const auto along = [&](uint32_t id, float x, float y0, float y1) -> OccluderQuad
    { return {id, {{x, y0, 0}, {x, y1, 0}, {x, y1, top(x)}, {x, y0, top(x)}}}; };
    // A third one across the west side, from its foot (where it is lowest) up the slope.
    const float foot = -3500.0f, y = 2000.0f;
    return {along(1, -4500.0f, -2500.0f, 2500.0f), along(2, 4500.0f, -2500.0f, 2500.0f),
            {3, {{foot, y, 0}, {-5500.0f, y, 0}, {-5500.0f, y, top(foot)}, {foot, y, top(foot)}}}};
}

// The archive names of the vale's models, by the base ids of their rows.
struct IValeModels
{
    std::u16string crate, barrel, bush, tree, grass;
};

// Where the vale's path data start: the valley floor.
const std::vector<std::pair<float, float>> kValePathStarts = {{0.0f, 0.0f}};

Container IVale(const IValeModels& models, uint32_t pathChecksum)
{
    constexpr unsigned kChunksX = 4, kChunksY = 2;
    const float x0 = -2 * 3072.0f, y0 = -3072.0f, x1 = 2 * 3072.0f, y1 = 3072.0f;
    Container map;
    map.type = CONTAINER_CLIENT;
    map.Data(HEADER, STAGE_STRIP, Header());
    map.Data(PARAMS, STAGE_STRIP,
             Params(x0, y0, x1, y1, 3u << 24, {0x5A1E0001, 0x5A1E0002, 0x5A1E0003, 0x5A1E0004}));
    map.Data(MISSION, STAGE_STRIP,
             Mission({-4000, 0, -2500}, {-3000, 0, 0},
                     {{-4200, -300, 0, 1}, {-4200, 300, 0, 2}, {-4000, 0, 32, 3}},
                     {{3900, 200, -64, 4}}, {{0.0f, 0.0f}, {1200.5f, -800.25f}}));
    map.Data(LIGHT, STAGE_STRIP,
             Lights({{-2000, 500, -400, 200, 1200, {255, 200, 120}, 180},
                     {2500, -700, -300, 100, 800, {90, 140, 255}, 150},
                     {0, 0, -1000, 0, 3000, {255, 255, 255}, 128}}));
    std::vector<VisChunk> chunks(kChunksX * kChunksY);
    for (unsigned c = 0; c < chunks.size(); ++c)
    {
        Bytes stream;
        for (unsigned cell = 0; cell < 256; ++cell)
            stream.push_back((uint8_t)((cell + c * 7) % 5));
        chunks[c] = {-800.0f + 100.0f * (float)c, -20.0f, stream};
    }
    chunks[5].stream.clear(); // a chunk without heights
    map.Data(VISDATA, STAGE_STRIP, VisData(240.0f, kChunksX, kChunksY, chunks));
    map.Data(LOCATIONS, STAGE_STRIP,
             LocationsStripped({{0, {{-4000, 0, 0, 65535}, {3900, 200, 128, 32768}}},
                                {1, {{-1000, 400, 64, 100}, {0, 0, 0, 0}, {1500, -600, 192, 4000}}},
                                {0, {{5000, 2000, 32, 12}}}}));
    map.Data(CUBEMAP, STAGE_STRIP,
             CubeMaps({{0, 0, -500, 1,
                        DdsCube({0xFF6080C0, 0xFF6080C0, 0xFF80A0E0, 0xFF405020, 0xFF7090D0, 0xFF7090D0})},
                       {-3000, 0, -200, 0,
                        DdsCube({0xFF304020, 0xFF304020, 0xFF5070A0, 0xFF203010, 0xFF405060, 0xFF405060}, 8)}}));
    map.Data(OCCLUDERS, STAGE_STRIP, Occluders(IValeOccluders()));
    map.Data(SOUND, STAGE_STRIP,
             Sounds(0, 1, {{2, 0xffff, -1000, 400, 200, 900, 500}, {3, 0xffff, 1500, -600, 150, 700, 400},
                           {4, 2, 5000, 2000, 300, 1500, 800}}));
    map.Dependencies(SOUND, STAGE_STRIP,
                     Dependencies({u"Sound\\Wind.mp3", u"Sound\\Night.mp3", u"Sound\\Brook.mp3",
                                   u"Sound\\Mill.mp3", u"Sound\\Falls.mp3"}));
    map.Data(TERRAIN, STAGE_STRIP, IValeGround());
    map.Dependencies(TERRAIN, STAGE_STRIP, Dependencies({mdlfile::ArchiveName(kContentTileValeGround)}));
    map.Data(PROPS, STAGE_STRIP, IValeProps());
    map.Dependencies(PROPS, STAGE_STRIP, Dependencies({models.crate, models.barrel}));
    map.Data(ZONES, STAGE_STRIP, IValeZones());
    map.Dependencies(ZONES, STAGE_STRIP,
                     Dependencies({models.grass, models.bush, models.tree}));
    // A walled yard by the mill with a gate (a portal edge) in its south wall.
    map.Data(COLLISION, STAGE_STRIP,
             CollisionPolygons({{{2000, 1000, 0}, {2800, 1000, 0}, {2800, 1600, 0}, {2000, 1600, 1}}}));
    map.Data(SIGHT, STAGE_STRIP, SightStripped());
    map.Data(PATH, STAGE_STRIP, PathStripped(kValePathStarts, pathChecksum));
    return map;
}

} // namespace contentmap

bool ContentWriteMap(const ContentSources& sources, const ContentRow& row, std::vector<uint8_t>* out,
                     std::string* error)
{
    const auto archiveName = [&](const char* name, std::u16string* out)
    {
        for (const ContentRow& r : *sources.rows)
            if (r.name == name)
            {
                *out = mdlfile::ArchiveName(r.base);
                return true;
            }
        *error = row.name + " names " + name + ", which the table lacks";
        return false;
    };
    mapfile::Bytes bytes;
    if (row.name == "map.meadow")
    {
        mapfile::Container map = mapfile::ClientMap(mapfile::STAGE_STRIP);
        map.Data(mapfile::TERRAIN, mapfile::STAGE_STRIP, contentmap::IMeadowGround());
        map.Dependencies(mapfile::TERRAIN, mapfile::STAGE_STRIP,
                         mapfile::Dependencies({mdlfile::ArchiveName(kContentTileValeGround)}));
        bytes = map.Save();
    }
    else if (row.name == "map.vale")
    {
        contentmap::IValeModels models;
        if (!archiveName("model.crate", &models.crate) || !archiveName("model.barrel", &models.barrel) ||
            !archiveName("model.bush", &models.bush) || !archiveName("model.tree", &models.tree) ||
            !archiveName("model.cover.grass", &models.grass))
            return false;
        // The map compiler's step: the path chunk carries the checksum of the path data the
        // client will build from the map, which the engine's builder works out from the map as
        // it stands otherwise.
        uint32_t pathChecksum = 0;
        if (!ContentMapPathChecksum(contentmap::IVale(models, 0).Save(), &pathChecksum, error))
        {
            return false;
        }
        bytes = contentmap::IVale(models, pathChecksum).Save();
    }
    else
    {
        *error = "not a map's name: " + row.name;
        return false;
    }
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}
