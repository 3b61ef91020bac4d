// The character doll's ring scene: a doll frame with the animated backdrop on a window of one
// clear colour, showing no character (it is never given a look), so that only the ring is drawn.
// Its tint is set at once; its clock runs FIRST_ELAPSED seconds in its first render and then
// stands still, so the ring's two scrolling layers stop at one phase. The window test draws it
// through the doll (the frame system, the graphics core, the OpenGL ES 3 back end); the reference
// program Tools/GlesGolden/MakeDollRingGolden draws the ring's cylinder with raw OpenGL ES from
// these values and the doll's published camera, layers and colour.
//
// The art is painted here and read by both: the ring's base art a grid of coloured cells, its
// layer art vertical bars on a dark ground, so that a layer moved or scaled wrongly moves its
// bars. Channels stay low enough that the layers' sums do not saturate.
// Header-only, standard C++ alone.
#pragma once

#include <cstdint>
#include <vector>

namespace dollringscene
{

constexpr unsigned WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF203040;

// The doll's frame: lower-left corner and size in window pixels (one frame unit a pixel).
constexpr float FRAME_X = 256, FRAME_Y = 192, FRAME_WIDTH = 512, FRAME_HEIGHT = 384;

// The tint handed to the doll (ARGB), applied at once.
constexpr uint32_t TINT = 0xFF80C0A0;
// The doll's clock: the first render's elapsed seconds; every later render sees none.
constexpr float FIRST_ELAPSED = 3.5f;

// The ring's two art files.
constexpr uint32_t BASE_ART = 122669, LAYER_ART = 122670;
constexpr unsigned BASE_SIDE = 128, BASE_CELL = 8;
constexpr unsigned LAYER_SIDE = 64, LAYER_BAR = 16;

// The base art: cells of BASE_CELL texels, each a colour from a short list.
inline std::vector<uint32_t> BaseTexels()
{
    static const uint32_t colours[] = {0xFF402010, 0xFF104020, 0xFF201040, 0xFF404010, 0xFF104040};
    std::vector<uint32_t> t(BASE_SIDE * BASE_SIDE);
    for (unsigned y = 0; y < BASE_SIDE; ++y)
        for (unsigned x = 0; x < BASE_SIDE; ++x)
            t[y * BASE_SIDE + x] = colours[(x / BASE_CELL + 2 * (y / BASE_CELL)) % 5];
    return t;
}

// The layer art: opaque everywhere, two bars of LAYER_BAR texels, one at the left, one of
// another colour in the middle, a dark ground between. (Being opaque, the picture leaves out how
// partly clear layer texels are weighted.)
inline std::vector<uint32_t> LayerTexels()
{
    std::vector<uint32_t> t(LAYER_SIDE * LAYER_SIDE);
    for (unsigned y = 0; y < LAYER_SIDE; ++y)
        for (unsigned x = 0; x < LAYER_SIDE; ++x)
            t[y * LAYER_SIDE + x] = x < LAYER_BAR ? 0xFF606060
                                    : x >= LAYER_SIDE / 2 && x < LAYER_SIDE / 2 + LAYER_BAR ? 0xFF203850
                                                                                            : 0xFF101010;
    return t;
}

} // namespace dollringscene
