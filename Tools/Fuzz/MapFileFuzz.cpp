// libFuzzer target of the maps' files and records. The input is a run of steps; each is one of:
// - a chunk file (a length and that many bytes) read by the image loader into the chunk tile
//   cache, which lays the tiles of a window of the input's choosing over a world of the input's
//   chunk grid, with an explored bit set of the input's dimensions, and ticks, expires and
//   rebuilds;
// - a satellite tile file blitted into a modifiable DXT3 tile, whose alpha then takes the explored
//   area of a bit set of the input's dimensions over a rectangle of the input's choosing;
// - a parchment file laid as the tiles of a model;
// - a static map image cut into 256 x 256 tiles as the map window's image layer cuts it;
// - marker records (any id, any position, infinities and NaNs included) set, changed and removed
//   in the map window's marker layer, which pages and hit-tests them;
// - the world map's locations as the frontier's control points (any position), traced.
// Nothing may read out of bounds, assert, leak or hang.
#include "Tools/Fuzz/FuzzBytes.h"
#include "Tools/Fuzz/FuzzInterface.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Map/GmMapHelpers.h"
#include "Vy/Ui/Map/GmMapImageLayer.h"
#include "Vy/Ui/Map/GmMapMarkerLayer.h"
#include "Vy/Ui/Map/GmMapViewport.h"
#include "Vy/Ui/Map/View/MapChunkCache.h"
#include "Vy/Ui/Map/View/MapExplored.h"
#include "Vy/Ui/Map/View/MapFrontier.h"
#include "Vy/Ui/Map/View/MapModels.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace
{

constexpr size_t kMaxFile = 1 << 16;
constexpr unsigned kMaxGridWords = 1 << 12;

// ---- What the fake game holds
// --------------------------------------------------------------------

std::vector<uint32_t> s_bits;
CharMapDims s_dims{0, 0};
std::map<uint32_t, CharMarker> s_markers;
std::vector<uint8_t> s_chunkFile; // the one file every chunk reads

MapExploredGrid IGrid()
{
    return {s_bits.data(), (unsigned)s_bits.size(), s_dims.x, s_dims.y};
}

// A texture from file bytes, as the map reads its files.
HGrTexture ITextureFromBytes(const std::vector<uint8_t>& bytes, uint32_t flags)
{
    return bytes.empty() ? HGrTexture() : MapTextureFromMemory(bytes.data(), bytes.size(), flags);
}

const MapChunkFiles kChunkFiles = {
    [](uint32_t, uint32_t x, uint32_t y) -> void* { return (void*)(uintptr_t)(y * 1000 + x + 1); },
    [](void* file) { return ((uintptr_t)file & 3) != 0; },
    [](void*) { return ITextureFromBytes(s_chunkFile, 0x21); },
    [](void*) {},
    [](HGrMaterial) { return true; },
    [] { return IGrid(); },
};

const GmMapWorld kGame = {
    [](uint32_t mission, GmMapMissionRow* out)
    {
        *out = GmMapMissionRow{};
        out->world = 1;
        out->successor = MISSIONS;
        out->gameRect = {0, 0, 64, 64};
        return mission == 7;
    },
    [](unsigned) -> uint32_t { return MISSIONS; },
    []() -> uint32_t { return MISSION_MAP_GAME; },
    []() -> uint32_t { return 1; },
    []() -> uint32_t { return 7; },
    []() -> uint32_t { return 0; },
    [] { return false; },
    [] {
        return CharBitSet{nullptr, 0};
    },
    []() -> uint32_t { return 0; },
    []() -> uint32_t { return MISSIONS; },
    []() -> uint32_t { return 0; },
    [] { return s_dims; },
    [] {
        return CharBitSet{s_bits.data(), (unsigned)s_bits.size()};
    },
    [] {
        return Rect{0, 0, 6144, 6144};
    },
    [](uint32_t) -> const GuildCliLocation* { return nullptr; },
};

float s_zoom = 1;
const GmMapViewWorld kView = {
    [] { return s_zoom; },
    [](float zoom) { s_zoom = zoom; },
    [](uint32_t) {
        return GmMapRect{0, 0, 64, 64};
    },
    [](Vec2*) { return false; },
    []() -> uint32_t { return 0; },
    [](uint32_t, CharMarker*) { return 0; },
    [](uint32_t) {
        return Rect{0, 0, 200, 200};
    },
};

const GmMapMarkerWorld kMarkers = {
    [](unsigned* cursor, CharMarker* out)
    {
        auto it = s_markers.lower_bound(*cursor);
        if (it == s_markers.end() || it->first == UINT32_MAX)
            return 0;
        *out = it->second;
        *cursor = it->first + 1;
        return 1;
    },
    [](uint32_t id, CharMarker* out)
    {
        auto it = s_markers.find(id);
        *out = it == s_markers.end() ? CharMarker{} : it->second;
        return it == s_markers.end() ? 0 : 1;
    },
    [] { return 0; },
    [](uint32_t) {},
    [] { return s_markers.empty() ? 0u : s_markers.begin()->first; },
};

std::vector<uint8_t> IFile(FuzzBytes& r)
{
    const size_t size = std::min<size_t>(r.Half() * 4u, kMaxFile);
    std::vector<uint8_t> out;
    while (out.size() < size && r.More())
        out.push_back(r.Byte());
    return out;
}

// Explored bits of the input's dimensions; the words may be fewer or more than the dimensions ask.
void IExplored(FuzzBytes& r)
{
    s_dims = {r.Half(), r.Half()};
    s_bits.assign(std::min<unsigned>(r.Half(), kMaxGridWords), 0);
    for (uint32_t& w : s_bits)
        w = r.Word();
}

void IChunks(FuzzBytes& r, HGrTexture detail)
{
    s_chunkFile = IFile(r);
    IExplored(r);
    CMapChunkCache cache(r.Byte() % 3, r.Byte() % 40, r.Byte() % 40, detail, &kChunkFiles);
    float clock = 0;
    for (unsigned step = r.Byte() % 8 + 1; step; --step)
    {
        const int x = (int8_t)r.Byte(), y = (int8_t)r.Byte();
        cache.EnsureVisible(x, y, r.Byte() % 6, r.Byte() % 6, clock);
        cache.Tick(0.1f * (float)(r.Byte() % 8));
        if (r.Byte() & 1)
            cache.RebuildRange((int8_t)r.Byte(), (int8_t)r.Byte(), (int8_t)r.Byte(),
                               (int8_t)r.Byte());
        clock += (float)(r.Byte() % 16);
        cache.Expire(clock);
    }
}

void ISatellite(FuzzBytes& r)
{
    const std::vector<uint8_t> file = IFile(r);
    IExplored(r);
    const unsigned side = 4u << (r.Byte() % 5); // 4 to 64 pixels
    const unsigned cx = r.Byte() % 3 + 1, cy = r.Byte() % 3 + 1;
    std::vector<HGrTexture> tiles;
    const HGrTexture image = ITextureFromBytes(file, GR_TEXTURE_BLIT_SOURCE);
    for (unsigned k = 0; k < cx * cy; ++k)
    {
        tiles.push_back(GrTextureCreateEmpty(GR_FORMAT_DXT3, {side, side}, 1, 0x170));
        if (image && tiles.back())
            GrTextureBlt(tiles.back(), {0, 0}, image, 0);
    }
    HandleCloseSafe(image);
    if (std::all_of(tiles.begin(), tiles.end(), [](HGrTexture t) { return (bool)t; }))
    {
        const MapExploredTiles set{tiles.data(), cx, cy, side};
        MapExploredUpdateRect(set, IGrid(), (int16_t)r.Half(), (int16_t)r.Half(), (int16_t)r.Half(),
                              (int16_t)r.Half());
    }
    for (HGrTexture& t : tiles)
        HandleCloseSafe(t);
}

void IParchment(FuzzBytes& r)
{
    const std::vector<uint8_t> file = IFile(r);
    const HGrTexture texture = ITextureFromBytes(file, 0x30);
    if (!texture)
        return;
    const int32_t op = 7;
    const uint32_t stage = 0x19A;
    const HGrMaterial material = MapMaterialCreate(texture, op, stage, 0);
    HandleClose(texture);
    if (!material)
        return;
    const unsigned cx = r.Byte() % 4 + 1, cy = r.Byte() % 4 + 1, tw = r.Half() % 1024 + 1,
                   th = r.Half() % 1024 + 1;
    std::vector<HGrMaterial> materials(cx * cy, material);
    const HGrModel model = MapModelTiledCreate({r.Float(), r.Float(), r.Float(), r.Float()}, cx, cy,
                                               tw, th, r.Byte() & 1, materials.data());
    HandleCloseSafe(model);
    HandleClose(material);
}

void IStaticImage(FuzzBytes& r)
{
    const std::vector<uint8_t> file = IFile(r);
    void** bits = nullptr;
    unsigned format = 0;
    Coord2u dims{};
    if (file.empty() ||
        !GrImageLoadFromMemory(file.size(), file.data(), &bits, nullptr, &format, &dims, nullptr))
        return;
    if (format == GR_FORMAT_DXT1 && dims.x && dims.y)
    {
        unsigned columns = 0, rows = 0;
        std::vector<std::vector<uint8_t>> tiles;
        GmMapCutImageTiles((const uint8_t*)bits[0], dims.x, dims.y, &columns, &rows, &tiles);
        if (tiles.size() != (size_t)columns * rows)
            abort();
    }
    GrImageFree(bits);
}

void IMarkers(FuzzBytes& r)
{
    IExplored(r);
    const unsigned frame = FrameCreate(0, 0, 0x4801, FrameDefProc, 0, nullptr);
    FrameSetRect(frame, {0, 0}, {200, 200});
    s_zoom = 1;
    {
        GmMapViewportZoomable viewport(frame);
        viewport.SetFrameSize(200, 200);
        viewport.SetCenter({32, 32}, true);
        GmMapMarkerLayer layer(&viewport);
        for (unsigned step = r.Byte() % 24 + 1; step && r.More(); --step)
        {
            const uint8_t op = r.Byte();
            uint32_t id = r.Byte() & 1 ? r.Word() : r.Byte();
            if (op % 4 == 0)
            {
                CharMarker m{};
                m.markerId = id;
                m.location = {r.Float(), r.Float(), r.Byte(), r.Word()};
                m.value1 = r.Word();
                m.value2 = r.Word();
                m.value3 = r.Word();
                s_markers[id] = m;
                layer.OnUiMsg(GM_MAP_UI_MARKER, (const void*)(uintptr_t)id);
            }
            else if (op % 4 == 1)
            {
                s_markers.erase(id);
                layer.OnUiMsg(GM_MAP_UI_MARKER, (const void*)(uintptr_t)id);
            }
            else if (op % 4 == 2)
            {
                layer.OnUiMsg(GM_MAP_UI_EXPLORED, nullptr);
                layer.OnZoomChanged();
            }
            else
            {
                // Drawing is left to the frame's paint: the layer's models go to the render queue.
                (void)layer.HitTest({r.Float(), r.Float()});
                layer.Update(0.05f);
            }
        }
    }
    FrameDestroy(frame);
    FuzzInterfacePump();
    s_markers.clear();
}

void IFrontier(FuzzBytes& r)
{
    CMapFrontier frontier(0);
    std::vector<MapFrontierLocation> locations(r.Byte() % 12);
    for (MapFrontierLocation& l : locations)
        l = {r.Byte(), (uint32_t)r.Half() * (r.Byte() & 1 ? 0x10000u : 1u), r.Half(),
             (uint32_t)(r.Byte() % 6)};
    frontier.RefreshControlPoints(locations);
    for (unsigned k = r.Byte() % 4; k; --k)
        frontier.SetControlPoint(r.Byte(), r.Byte() % 3, {r.Float(), r.Float()});
    if (r.Byte() & 1)
        frontier.SetCellSize(25.0f * (float)(r.Byte() % 8 + 1));
    std::vector<MapFrontierNode> nodes;
    std::vector<int> starts;
    frontier.Trace(r.Byte() % 3, &nodes, &starts);
    for (const int s : starts)
        if (s < 0 || (size_t)s >= nodes.size())
            abort();
}

HGrTexture Setup()
{
    static bool s_done = false;
    static HGrTexture s_detail;
    if (s_done)
        return s_detail;
    s_done = true;
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    TimeContextStart(TimeSeconds2001ToFileTime(600000000), 1000);
    static HGrDevice s_device = FuzzInterfaceStart();
    ConstStartup();
    GmMapSetWorld(&kGame);
    GmMapViewportSetWorld(&kView);
    GmMapMarkerSetWorld(&kMarkers);
    const uint32_t white = 0xFFFFFFFF;
    s_detail = GrTextureCreateSolidColor(&white);
    atexit(
        []
        {
            PropContextSet(context);
            HandleCloseSafe(s_detail);
            GmMapMarkerSetWorld(nullptr);
            GmMapViewportSetWorld(nullptr);
            GmMapSetWorld(nullptr);
            FuzzInterfaceStop(s_device);
            PropContextSet(nullptr);
        });
    return s_detail;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const HGrTexture detail = Setup();
    FuzzBytes r = {data, size};
    unsigned ops = 0;
    while (r.More() && ops++ < 16)
    {
        switch (r.Byte() % 6)
        {
            case 0:
                IChunks(r, detail);
                break;
            case 1:
                ISatellite(r);
                break;
            case 2:
                IParchment(r);
                break;
            case 3:
                IStaticImage(r);
                break;
            case 4:
                IMarkers(r);
                break;
            default:
                IFrontier(r);
                break;
        }
    }
    FuzzInterfacePump();
    s_bits.clear();
    s_dims = {0, 0};
    s_chunkFile.clear();
    return 0;
}
