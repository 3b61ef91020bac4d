// The compass map's texture without frames: a window of texels round the player, 4500 world
// units each way at 96 units a texel, kept in a 128 x 128 texel DXT1 buffer addressed modulo its
// size, so that a move refills only the strips of blocks newly exposed; and the conversion of a
// world-map picture that is not stored as DXT1 (the quick encoder: the map is small and shown
// turning under the rose, so the conversion favours speed). Blocks are 8 bytes (two words), rows
// of blocks in order.
//
// Texel rectangles are in texels of the map: x grows with world x, y as world y falls (texel y =
// (map y1 - world y) / 96); every edge is a multiple of 4.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

#include <functional>
#include <vector>

constexpr unsigned COMPASS_MAP_SIZE = 128; // texels a side of the buffer
constexpr float COMPASS_MAP_TEXEL_UNITS = 96;

struct CompassTexelRect
{
    int32_t x0, y0, x1, y1;
};

// The window needed round a world centre of a map with the world rectangle (x0 left, y0 bottom,
// x1 right, y1 top): 4500 units each way, the low edges rounded down and the high ones up to
// multiples of 32 texels.
CompassTexelRect CompassMapNeeded(Vec2 centre, const Rect& mapWorld);
// Moves the window to the one needed (all 0: no window yet): nothing when it lies inside the
// current one; else the parts of the new window outside the old one go to `fills` (the rows above
// and below the old window across the new one's width, then the columns left and right of it
// between those rows) and the window changes. True when it changed.
bool CompassMapScroll(CompassTexelRect* window, const CompassTexelRect& needed, std::vector<CompassTexelRect>* fills);
// Writes every block of a texel rectangle into the buffer (COMPASS_MAP_SIZE squared texels, 2
// words a block) at its place modulo the buffer's size; `block` gives the block of the map's
// texel (x, y) (its top-left texel).
void CompassMapFill(uint32_t* bits, const CompassTexelRect& rect, const std::function<void(int32_t x, int32_t y, uint32_t out[2])>& block);

// ARGB texels, rows top first.
void CompassMapToDxt1(const uint32_t* argb, unsigned width, unsigned height, std::vector<uint32_t>* blocks);

// A picture as DXT1 blocks: its dims in texels and ceil(width / 4) x ceil(height / 4) blocks.
struct CompassMapImage
{
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> blocks;
};

// Loads an image file (an archive name too): a DXT1 file as it is, any other format converted
// (and said in the log). False when the file does not load.
bool CompassMapLoadDxt1(const char16_t* name, CompassMapImage* out);

// What the map under the compass is made of; the game's (the current map, the mission's row and
// the world map's chunk files) by default, tests replace it. Every member is required.
struct CompassMapSource
{
    Rect (*mapRect)();  // the map's world rectangle (x0 left, y0 bottom, x1 right, y1 top); empty: none yet
    uint32_t (*world)(); // the world map the mission lies on
    uint32_t (*ownImage)(); // archive file of the mission's own map image, 0 for none
    // The mission's rectangle on the world map in its texels (empty: no part of the world map).
    CompassTexelRect (*worldMapRect)();
    // The name of a 512 x 512 chunk file of the world map; false when the chunk has none.
    bool (*chunkName)(uint32_t world, uint32_t x, uint32_t y, char16_t name[8]);
    bool (*load)(const char16_t* name, CompassMapImage* out); // CompassMapLoadDxt1
};
const CompassMapSource& CompassMapGameSource();

constexpr unsigned COMPASS_MAP_CHUNK_SIZE = 512;
constexpr uint32_t COMPASS_MAP_FALLBACK_FILE = 9153;

// The texels of the map under the compass: the window round the player in the DXT1 buffer, filled
// from the mission's own map image, else from the world map's chunks (four kept, the least
// recently used one replaced), and from the fallback picture (file 9153, tiled) where neither has
// data. A fallback whose dims are not powers of two is one transparent block.
class CCompassMap
{
public:
    explicit CCompassMap(const CompassMapSource& source);

    // Moves the window to the one needed round the centre and fills what it exposes; true when
    // the buffer changed. The first call with a map (a non-empty rectangle) takes the map's
    // rectangle and world; before that nothing happens.
    bool Scroll(Vec2 centre);
    // COMPASS_MAP_SIZE squared texels as DXT1 blocks; empty before the first scroll.
    const std::vector<uint32_t>& Bits() const { return m_bits; }
    const Rect& MapWorld() const { return m_mapWorld; }

private:
    struct Slot
    {
        int32_t x = -1, y = -1;
        bool loaded = false; // tried: the image may still be absent
        CompassMapImage image;
        uint32_t stamp = 0;
    };
    void Fill(const CompassTexelRect& rect);
    const uint32_t* Chunk(int32_t x, int32_t y);
    const uint32_t* FallbackBlock(int32_t x, int32_t y) const;

    CompassMapSource m_source;
    std::vector<uint32_t> m_bits;
    Slot m_slots[4];
    CompassMapImage m_fallback;
    CompassMapImage m_own;
    bool m_ownLoaded = false;
    Rect m_mapWorld = {0, 0, 0, 0};
    int32_t m_mapWidth = 0, m_mapHeight = 0; // texels
    CompassTexelRect m_window = {0, 0, 0, 0};
    uint32_t m_scrollCount = 0;
    uint32_t m_world = 0;
};

// The texture transform of the disc, which acts on its unit-circle coordinates p as
// rows . (scale x p): the centre at its texel of the repeating buffer, 4500 world units to the
// rim, turned by the compass's rotation (the view direction, {0, 1} north up). Returns the scale.
float CompassMapTextureAxes(Vec2 centre, Vec2 rotation, const Rect& mapWorld, float rows[3][4]);
