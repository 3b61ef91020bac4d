// Fuzz target of the zones chunk: arbitrary bytes after a selector byte. Bit 0 clear: a bloated
// payload imported; bit 0 set: a stripped payload converted and, when that succeeds, its output
// imported. Bits 1-3 give the dependency list's name count (0-7). An accepted component has every
// instance of levels 1-4 collected over its 6144-unit map (no models are made for them). Any
// fault shows as a sanitizer report or an abort; refusals are expected and only logged. Run with
// FUZZ_ZONES_SEEDS=<dir> it writes seed payloads from the test-side writer there instead.
#include "Engine/Map/Zones/Zones.h"

#include "Tests/Support/ZonesChunkWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

const std::vector<std::u16string> s_zoneNames = {u"a.dds", u"b.mdl", u"c.mdl", u"d.mdl",
                                                 u"e.mdl", u"f.mdl", u"g.mdl"};

std::u16string NameList(unsigned count)
{
    std::u16string list;
    for (unsigned i = 0; i < count; ++i)
        list += s_zoneNames[i] + u'\0';
    return list + u'\0';
}

void WriteSeed(const char* folder, const char* name, const mapfile::Bytes& payload, uint8_t selector)
{
    const std::string path = std::string(folder) + "/" + name;
    if (FILE* f = fopen(path.c_str(), "wb"))
    {
        fwrite(&selector, 1, 1, f);
        fwrite(payload.data(), 1, payload.size(), f);
        fclose(f);
    }
}

void WriteSeeds(const char* folder)
{
    zoneschunk::Chunk c;
    zoneschunk::Def d;
    zoneschunk::Layer grass;
    grass.radius = 4;
    zoneschunk::Layer bush;
    bush.radius = 12;
    bush.pattern = 0;
    bush.density = 0.6f;
    bush.scale = 0.3f;
    bush.weights = {0.5f, 1};
    bush.flags = {0x800, 0x4};
    zoneschunk::Layer tree;
    tree.radius = 60;
    tree.clearance = 40;
    tree.pattern = 3;
    tree.flags = {0x2};
    d.layers = {grass, bush, tree};
    c.defs = {d};
    c.textureNames = {0};
    c.textureCodes = {3};
    zoneschunk::Zone z;
    z.seed = 9;
    z.waterCode = 34079;
    z.vertices = {{100, 100}, {500, 3000}, {3000, 2800}, {2500, 200}};
    c.zones = {z};
    WriteSeed(folder, "zones.strip", zoneschunk::WriteStripped(c), 1 | 4 << 1);
    c.zones[0].rect[2] = 4;
    c.zones[0].rect[3] = 2;
    c.raster = {0x5F, 0xFF};
    WriteSeed(folder, "zones.bloated", zoneschunk::WriteBloated(c), 0 | 4 << 1);
}

void Exercise(Zones* zones, const std::u16string& names)
{
    for (const char16_t* n = names.c_str(); *n; n += std::char_traits<char16_t>::length(n) + 1)
    {
        auto info = std::make_unique<ZnModelInfo>();
        info->name = n;
        info->radius = 10;
        info->height = 50;
        zones->models.infos.emplace(info->name, std::move(info));
    }
    TArray<ZnPlacement> placements(256);
    ZnCollectPlacements(zones, 1, false, &placements);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_seeded = false;
    if (!s_seeded)
    {
        s_seeded = true;
        if (const char* folder = getenv("FUZZ_ZONES_SEEDS"))
        {
            WriteSeeds(folder);
            exit(0);
        }
    }
    if (size < 2)
        return 0;
    const std::u16string names = NameList((data[0] >> 1) & 7);
    const Rect map = {0, 0, 6144, 6144};
    Zones* zones = nullptr;
    if (data[0] & 1)
    {
        TArray<uint8_t> out(256);
        if (!ZnBloat(map, 0, (unsigned)(size - 1), data + 1, &out))
            return 0;
        zones = ZnImport(map, 0, out.Count(), out.Ptr(), names.c_str());
    }
    else
        zones = ZnImport(map, 0, (unsigned)(size - 1), data + 1, names.c_str());
    if (!zones)
        return 0;
    Exercise(zones, names);
    ZnDestroy(zones);
    return 0;
}
