// The name plates' picture scene: two agents' plates over the game view's ground, each over the
// point its agent projects to under a fixed camera (view and projection identity, so that an
// agent at (x, y, -1) lies at the normalised screen point (x, y): a plate's point is 2 above its
// agent). Shared by the window test (Tests/Vy/Ui/AgentText/Gles) and the reference program
// (Tools/UiGolden/MakeNamePlateGolden), which draws it from these values with raw OpenGL ES.
// Coordinates are screen pixels with y up, one frame unit a pixel. Header-only, standard C++
// alone.
#pragma once

#include <cstdint>

namespace nameplatescene
{

// The smallest window the frame system draws at one frame unit a pixel.
constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF304860;

// A plate: its agent, the agent's normalised screen point, its name (one literal string, in the
// block font of 5 x 24 advancing 6), the name's colour and whether the record asks for the
// plate's background (25 % black over the plate).
struct Plate
{
    uint32_t agent;
    float nx, ny;
    const char16_t* name;
    uint32_t color;
    bool background;
};

// Far enough apart that the avoidance pass moves neither.
constexpr Plate PLATES[2] = {
    {12, -0.5f, 0.0f, u"Mira", 0xFFFFFFFF, true},
    {13, 0.25f, -0.25f, u"Grey Wolf", 0xFFF06040, false},
};

} // namespace nameplatescene
