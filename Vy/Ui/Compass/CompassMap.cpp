// The compass map's window, its refills and the picture conversion to DXT1.
#include "Vy/Ui/Compass/CompassMap.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgDxt.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Mission/MissionCli.h"

#include <algorithm>

#include <cmath>
#include <cstring>

namespace
{

constexpr float COMPASS_MAP_REACH = 4500;
constexpr int32_t COMPASS_MAP_STEP = 32;

// Goes through floor because integer division rounds towards zero: -5 with step 32 must give -32,
// not 0.
int32_t IFloorTo(int32_t v, int32_t step)
{
    return (int32_t)std::floor((double)v / step) * step;
}

int32_t ICeilTo(int32_t v, int32_t step)
{
    return (int32_t)std::ceil((double)v / step) * step;
}

// Converting a double outside int32_t's range is undefined. The limit of 1e9 also leaves room for
// the later rounding to a step; NaN ends up at 1e9.
int32_t IClampTexel(double v)
{
    return (int32_t)std::fmax(std::fmin(v, 1e9), -1e9);
}

// The % operator keeps the sign of v, so a negative remainder is moved up by one size: -4 becomes
// COMPASS_MAP_SIZE - 4. Texels left of or above the map therefore still get a place in the buffer.
int32_t IWrap(int32_t v)
{
    const int32_t m = v % (int32_t)COMPASS_MAP_SIZE;
    return m < 0 ? m + (int32_t)COMPASS_MAP_SIZE : m;
}

int32_t IMod(int64_t v, int64_t m)
{
    const int64_t r = v % m;
    return (int32_t)(r < 0 ? r + m : r);
}

bool IPowerOfTwo(uint32_t v)
{
    return v && !(v & (v - 1));
}

// The block of an image repeating with its own dims that holds texel (x, y).
const uint32_t* IRepeatBlock(const CompassMapImage& image, int64_t x, int64_t y)
{
    const uint32_t across = (image.width + 3) / 4;
    // Wraps the texel first and takes the block afterwards. A picture of 1 x 1 thus yields its
    // single block for every texel.
    const uint32_t bx = (uint32_t)IMod(x, image.width) / 4, by = (uint32_t)IMod(y, image.height) / 4;
    return &image.blocks[((size_t)by * across + bx) * 2];
}

bool IValidImage(const CompassMapImage& image)
{
    // Sides are rounded up to whole blocks of two words each, so a 6 x 4 picture needs at least 4
    // words. IRepeatBlock indexes without a check of its own and relies on this.
    return image.width && image.height &&
           image.blocks.size() >= (size_t)((image.width + 3) / 4) * ((image.height + 3) / 4) * 2;
}

// ---- The game's source ----------------------------------------------------------------------

// Null while no mission is known (no mission context: before the game, in tests).
const ConstMissionClientData* IMissionRow()
{
    if (!PropGetSlot(PROP_SLOT_MISSION))
        return nullptr;
    const uint32_t mission = MissionCliGetMission();
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

// Empty while no map is loaded.
Rect IGameMapRect()
{
    Rect r = {0, 0, 0, 0};
    if (MapIsCreated())
        MapGetRect(&r);
    return r;
}

uint32_t IGameWorld()
{
    const ConstMissionClientData* row = IMissionRow();
    // WORLDS is one past the last world; IGameChunkName refuses it, so without a mission no chunk
    // gets a name.
    return row ? row->world : WORLDS;
}

uint32_t IGameOwnImage()
{
    const ConstMissionClientData* row = IMissionRow();
    return row ? row->mapImageFileId : 0;
}

CompassTexelRect IGameWorldMapRect()
{
    const ConstMissionClientData* row = IMissionRow();
    if (!row)
        return {0, 0, 0, 0};
    const ConstRect& r = MissionCliGetMap() == MISSION_MAP_OUTPOST ? row->outpostRect : row->gameRect;
    return {r.left, r.top, r.right, r.bottom};
}

bool IGameChunkName(uint32_t world, uint32_t x, uint32_t y, char16_t name[8])
{
    if (world >= WORLDS)
        return false;
    const ConstWorldData* w = ConstWorldGetData(world);
    if (!w || x >= w->chunkCX || y >= w->chunkCY)
        return false;
    const ConstArchiveName* file = ConstWorldMapGetChunkTile(world, {x, y});
    if (!file || !file->chars[0])
        return false;
    for (unsigned i = 0; i < 4; ++i)
        name[i] = file->chars[i];
    name[4] = 0;
    return true;
}

// Filled by position, so the order must follow the fields of CompassMapSource.
const CompassMapSource s_gameSource = {IGameMapRect, IGameWorld, IGameOwnImage, IGameWorldMapRect,
                                       IGameChunkName, CompassMapLoadDxt1};

} // namespace

// Gives the texel rectangle that covers the disc's reach around the centre, with y counted down
// from the map's top. Edges are rounded outwards to steps of 32, for example -17 to -32 and 77 to
// 96. The margin lets the player move a little before CompassMapScroll needs new texels, and
// multiples of 32 meet the whole-block rule of CompassMapFill.
CompassTexelRect CompassMapNeeded(Vec2 centre, const Rect& mapWorld)
{
    const double dx = (double)centre.x - mapWorld.x0, dy = (double)mapWorld.y1 - centre.y;
    return {IFloorTo(IClampTexel(std::floor((dx - COMPASS_MAP_REACH) / COMPASS_MAP_TEXEL_UNITS)), COMPASS_MAP_STEP),
            IFloorTo(IClampTexel(std::floor((dy - COMPASS_MAP_REACH) / COMPASS_MAP_TEXEL_UNITS)), COMPASS_MAP_STEP),
            ICeilTo(IClampTexel(std::ceil((dx + COMPASS_MAP_REACH) / COMPASS_MAP_TEXEL_UNITS)), COMPASS_MAP_STEP),
            ICeilTo(IClampTexel(std::ceil((dy + COMPASS_MAP_REACH) / COMPASS_MAP_TEXEL_UNITS)), COMPASS_MAP_STEP)};
}

bool CompassMapScroll(CompassTexelRect* window, const CompassTexelRect& n, std::vector<CompassTexelRect>* fills)
{
    CompassTexelRect& w = *window;
    // An all-zero window means that nothing has been filled yet.
    const bool none = !w.x0 && !w.y0 && !w.x1 && !w.y1;
    // While the needed part still lies within the window, the old window stays, even if it is the
    // larger one.
    if (!none && n.x0 >= w.x0 && n.y0 >= w.y0 && n.x1 <= w.x1 && n.y1 <= w.y1)
        return false;
    // The old window within the new one; nothing of it when they do not meet.
    CompassTexelRect o = {std::max(w.x0, n.x0), std::max(w.y0, n.y0), std::min(w.x1, n.x1), std::min(w.y1, n.y1)};
    // An overlap collapsed to a corner makes the code below refill the whole new window in one
    // piece.
    if (none || o.x0 >= o.x1 || o.y0 >= o.y1)
        o = {n.x0, n.y0, n.x0, n.y0};
    const auto add = [&](const CompassTexelRect& r) {
        if (r.x0 < r.x1 && r.y0 < r.y1)
            fills->push_back(r);
    };
    if (o.x0 == o.x1)
        add(n);
    else
    {
        // Full-width strips above and below the kept part, then the pieces left and right of it,
        // so that no texel is filled twice. Moving from {0, 0, 128, 128} to {32, 0, 160, 128}
        // leaves just {128, 0, 160, 128}; the other three are empty and add drops them.
        add({n.x0, n.y0, n.x1, o.y0});
        add({n.x0, o.y1, n.x1, n.y1});
        add({n.x0, o.y0, o.x0, o.y1});
        add({o.x1, o.y0, n.x1, o.y1});
    }
    w = n;
    return true;
}

void CompassMapFill(uint32_t* bits, const CompassTexelRect& rect, const std::function<void(int32_t x, int32_t y, uint32_t out[2])>& block)
{
    ASSERT_TEXT((rect.x0 & 3) == 0 && (rect.x1 & 3) == 0, "(rect.x0 & 3) == 0");
    ASSERT_TEXT((rect.y0 & 3) == 0 && (rect.y1 & 3) == 0, "(rect.y0 & 3) == 0");
    for (int32_t y = rect.y0; y < rect.y1; y += 4)
        for (int32_t x = rect.x0; x < rect.x1; x += 4)
        {
            // A texel's place depends only on its coordinates modulo the buffer size, so what the
            // old and new windows share stays put and only the strips are written. This holds as
            // long as a window is no wider or higher than COMPASS_MAP_SIZE; beyond that two texels
            // would claim one place.
            const size_t at = ((size_t)(IWrap(y) / 4) * (COMPASS_MAP_SIZE / 4) + (size_t)(IWrap(x) / 4)) * 2;
            block(x, y, bits + at);
        }
}

void CompassMapToDxt1(const uint32_t* argb, unsigned width, unsigned height, std::vector<uint32_t>* blocks)
{
    ASSERT_TEXT((width & 3) == 0 && (height & 3) == 0, "(width & 3) == 0 && (height & 3) == 0");
    const unsigned across = width / 4;
    blocks->resize((size_t)across * (height / 4) * 2);
    uint32_t tile[16];
    for (unsigned by = 0; by < height / 4; ++by)
        for (unsigned bx = 0; bx < across; ++bx)
        {
            // Gathers the 4 x 4 pixels of one block from four picture rows, 16 bytes a row, since
            // the encoder takes them contiguous.
            for (unsigned y = 0; y < 4; ++y)
                std::memcpy(tile + 4 * y, argb + (size_t)(by * 4 + y) * width + bx * 4, 16);
            ImgDxtEncodeDxt1Quick(&(*blocks)[2 * ((size_t)by * across + bx)], tile);
        }
}

bool CompassMapLoadDxt1(const char16_t* name, CompassMapImage* out)
{
    void** bits = nullptr;
    unsigned format = GR_FORMATS;
    Coord2u dims = {0, 0};
    if (!GrImageLoadFromFile(name, &bits, nullptr, &format, &dims, nullptr) || !bits)
        return false;
    out->width = dims.x;
    out->height = dims.y;
    const size_t across = (dims.x + 3) / 4, down = (dims.y + 3) / 4;
    if (format == GR_FORMAT_DXT1)
    {
        const uint32_t* blocks = (const uint32_t*)bits[0];
        // Copies the blocks, because the loaded image is freed before returning.
        out->blocks.assign(blocks, blocks + across * down * 2);
    }
    else
    {
        LogMsg(1, "Converting world minimap texture to DXT1.\n");
        // Through ARGB, the sides widened to whole blocks by repeating the picture.
        std::vector<uint32_t> argb((size_t)dims.x * dims.y);
        void* level = argb.data();
        GrImageConvert(&level, nullptr, GR_FORMAT_ARGB8888, bits, nullptr, format, dims, 1, 0);
        const unsigned w = (unsigned)across * 4, h = (unsigned)down * 4;
        std::vector<uint32_t> padded((size_t)w * h);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                padded[(size_t)y * w + x] = argb[(size_t)(y % dims.y) * dims.x + x % dims.x];
        CompassMapToDxt1(padded.data(), w, h, &out->blocks);
    }
    GrImageFree(bits);
    return true;
}

const CompassMapSource& CompassMapGameSource()
{
    return s_gameSource;
}

CCompassMap::CCompassMap(const CompassMapSource& source) : m_source(source)
{
    char16_t name[8];
    FileMakeArchivePath(COMPASS_MAP_FALLBACK_FILE, name);
    // Whatever goes wrong here, m_fallback ends up with at least one block, which FallbackBlock
    // and so every Fill depend on.
    if (!m_source.load(name, &m_fallback) || !IValidImage(m_fallback) || !IPowerOfTwo(m_fallback.width) ||
        !IPowerOfTwo(m_fallback.height))
        m_fallback = {1, 1, {0xFFFFFFFFu, 0xFFFFFFFFu}}; // colours equal, every index 3: transparent
}

bool CCompassMap::Scroll(Vec2 centre)
{
    // The empty buffer doubles as the mark that the map is not known yet. World, map rectangle and
    // size in texels are read once, together with the allocation, and kept for later calls.
    if (m_bits.empty())
    {
        // Nothing until the map is there (a compass made before it loads waits for it).
        const Rect r = m_source.mapRect();
        if (!(r.x1 > r.x0 && r.y1 > r.y0))
            return false;
        m_world = m_source.world();
        // One block for 16 texels and two words for each block.
        m_bits.assign(COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 16 * 2, 0);
        m_mapWorld = r;
        m_mapWidth = IClampTexel(std::round(((double)m_mapWorld.x1 - m_mapWorld.x0) / COMPASS_MAP_TEXEL_UNITS));
        m_mapHeight = IClampTexel(std::round(((double)m_mapWorld.y1 - m_mapWorld.y0) / COMPASS_MAP_TEXEL_UNITS));
    }
    // A centre that is not finite would be clamped to some far window and throw away the present
    // picture.
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y))
        return false;
    std::vector<CompassTexelRect> fills;
    if (!CompassMapScroll(&m_window, CompassMapNeeded(centre, m_mapWorld), &fills))
        return false;
    // Raised before the fills, so that the chunks they use carry this scroll's stamp and count as
    // the newest.
    ++m_scrollCount;
    for (const CompassTexelRect& r : fills)
        Fill(r);
    return true;
}

const uint32_t* CCompassMap::FallbackBlock(int32_t x, int32_t y) const
{
    return IRepeatBlock(m_fallback, x, y);
}

const uint32_t* CCompassMap::Chunk(int32_t x, int32_t y)
{
    Slot* slot = nullptr;
    // A small cache: a hit returns the stored chunk, a miss replaces the slot with the oldest
    // stamp. Callers must use the returned pointer at once, as a later call may reuse its slot.
    for (Slot& s : m_slots)
        if (s.loaded && s.x == x && s.y == y)
            slot = &s;
    if (!slot)
    {
        slot = &m_slots[0];
        for (Slot& s : m_slots)
            if (s.stamp < slot->stamp)
                slot = &s;
        *slot = {x, y, true, {}, m_scrollCount};
        char16_t name[8];
        // The sign is tested before the casts, which would turn -1 into a huge index. On failure
        // the slot keeps its coordinates with an empty image, so a missing chunk isn't looked up
        // again for every block, only after its slot was reused.
        if (x < 0 || y < 0 || !m_source.chunkName(m_world, (uint32_t)x, (uint32_t)y, name) ||
            !m_source.load(name, &slot->image))
            slot->image = {};
        else if (slot->image.width != COMPASS_MAP_CHUNK_SIZE || slot->image.height != COMPASS_MAP_CHUNK_SIZE ||
                 !IValidImage(slot->image))
        {
            LogMsg(2, "Compass map: chunk %d, %d of world %u is %u x %u, not %u square", x, y, m_world,
                   slot->image.width, slot->image.height, COMPASS_MAP_CHUNK_SIZE);
            slot->image = {};
        }
    }
    slot->stamp = m_scrollCount;
    return slot->image.blocks.empty() ? nullptr : slot->image.blocks.data();
}

void CCompassMap::Fill(const CompassTexelRect& rect)
{
    // The mission's own picture, loaded once (tried again at each fill until it loads).
    const uint32_t own = m_source.ownImage();
    if (own && !m_ownLoaded)
    {
        char16_t name[8];
        FileMakeArchivePath(own, name);
        m_ownLoaded = m_source.load(name, &m_own) && IValidImage(m_own);
        // Drops whatever a failed or invalid load left behind.
        if (!m_ownLoaded)
            m_own = {};
    }
    // An area whose origin lies inside a block takes each target block from the block its first
    // texel falls in (the target's texels are whole blocks).
    const CompassTexelRect area = m_source.worldMapRect();
    const bool onWorldMap = area.x0 < area.x1 && area.y0 < area.y1;
    // Chooses a source for each target block: the mission's own picture, else the world map's
    // chunk, else the fallback. Texels outside the map go straight to the fallback.
    CompassMapFill(m_bits.data(), rect, [&](int32_t x, int32_t y, uint32_t out[2]) {
        const uint32_t* block = nullptr;
        if (x >= 0 && y >= 0 && x < m_mapWidth && y < m_mapHeight)
        {
            // A mission with its own picture never turns to the chunks, even while that picture
            // fails to load.
            if (own)
                block = m_ownLoaded ? IRepeatBlock(m_own, x, y) : nullptr;
            else if (onWorldMap)
            {
                const int64_t wx = (int64_t)area.x0 + x, wy = (int64_t)area.y0 + y;
                const int64_t size = COMPASS_MAP_CHUNK_SIZE;
                // The quotient picks the chunk and the remainder the block inside it, in rows of
                // size / 4 blocks. An offset of 6 texels into a chunk lies in block 1, two words
                // from the row's start.
                if (const uint32_t* chunk = Chunk((int32_t)(wx / size), (int32_t)(wy / size)))
                    block = chunk + ((size_t)(wy % size / 4) * (size / 4) + (size_t)(wx % size / 4)) * 2;
            }
        }
        if (!block)
            block = FallbackBlock(x, y);
        out[0] = block[0];
        out[1] = block[1];
    });
}

// Fills the rows that turn a disc position into texture coordinates and returns the disc's reach
// as a fraction of the texture.
float CompassMapTextureAxes(Vec2 centre, Vec2 rotation, const Rect& mapWorld, float rows[3][4])
{
    const double span = (double)COMPASS_MAP_SIZE * COMPASS_MAP_TEXEL_UNITS;
    const float k = (float)(COMPASS_MAP_REACH / span);
    // Offsets within one repeat of the texture: the buffer is addressed modulo its size.
    const float u = (float)std::fmod(((double)centre.x - mapWorld.x0) / span, 1.0);
    const float v = (float)std::fmod(((double)mapWorld.y1 - centre.y) / span, 1.0);
    // The same turn as CompassFrameToWorld, with the second row negated because v runs down while
    // world y runs up. For a locked compass, rotation (0, 1), u grows to the right and v falls
    // towards the top. An offset that isn't finite becomes 0.
    const float r[3][4] = {{rotation.y, rotation.x, 0, std::isfinite(u) ? u : 0},
                           {rotation.x, -rotation.y, 0, std::isfinite(v) ? v : 0},
                           {0, 0, 1, 0}};
    std::memcpy(rows, r, sizeof(r));
    return k;
}
