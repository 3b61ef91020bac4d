// The compass's picture scenes: the compass frame on the window's ground, north up (the view
// locked), the player at the world's origin, with no map under its disc, so that what shows is the
// compass's own face and, in the second scene, the party's marks over it. Shared by the window test
// (Tests/Vy/Ui/Compass/Gles) and the reference program (Tools/UiGolden/MakeCompassGolden), which
// draws them from these values with raw OpenGL ES. Coordinates are screen pixels with y up, one
// frame unit a pixel. Header-only, standard C++ alone.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace compassscene
{

// The smallest window the frame system draws at one frame unit a pixel.
constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF283848;

// The compass frame: its lower-left corner and its size (its height 1.1 times its width, as its
// measure keeps it).
constexpr float X = 64, Y = 64, FRAME_WIDTH = 256, FRAME_HEIGHT = 282;

// The party's marks, all made at once and shown with the clock stopped at AGE seconds after
// (every stroke point and the ping that old): the party flag placed on the disc and hero 1's
// beyond it (on the rim), a stroke a party member drew (knots of 96 world units, all due) and a
// ping at a knot.
struct Point
{
    float x, y;
};
constexpr Point PARTY_FLAG = {1591, -1591}, HERO_FLAG = {-9000, 4000};
constexpr int32_t STROKE_KNOTS[4][2] = {{-30, -10}, {-20, -25}, {-5, -30}, {5, -20}};
constexpr uint32_t STROKE_SENDER = 7, STROKE_ID = 3;
constexpr int32_t PING_KNOT[2] = {16, 16};
constexpr uint32_t PING_COLOUR = 0xFF60C040;
constexpr float AGE = 0.5f;
// The art the test's archive holds for the marks: the strokes' and the ping spot's all white (so
// a stroke is its colour wherever it samples), the ping wave's a soft white ring (WaveArt).
constexpr uint32_t STROKE_ART = 50465, PING_SPOT_ART = 50468, PING_WAVE_ART = 49225;
constexpr unsigned WAVE_SIDE = 64;

// The wave: white, its opacity falling from 255 on the circle of radius 20 texels round the art's
// middle to 0 at 8 texels from it; its border rows and columns clear. The top row first.
inline std::vector<uint32_t> WaveArt()
{
    std::vector<uint32_t> texels(WAVE_SIDE * WAVE_SIDE, 0);
    for (unsigned y = 0; y < WAVE_SIDE; ++y)
        for (unsigned x = 0; x < WAVE_SIDE; ++x)
        {
            const double dx = x + 0.5 - WAVE_SIDE / 2.0, dy = y + 0.5 - WAVE_SIDE / 2.0;
            const double a = 1 - std::fabs(std::sqrt(dx * dx + dy * dy) - 20) / 8;
            if (a > 0)
                texels[y * WAVE_SIDE + x] = (uint32_t)std::lround(a * 255) << 24 | 0xFFFFFF;
        }
    return texels;
}

} // namespace compassscene
