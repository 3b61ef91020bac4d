// The stylist window's picture test: the window opened on a character's own look, shared by the
// test (Tests/Vy/Ui/GameWindows/Gles) and the reference program that draws the golden picture from
// these values with raw OpenGL ES (Tools/UiGolden). Coordinates are screen pixels with y up, one
// frame unit a pixel. Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace stylistscene
{

// The smallest window the frame system draws at one frame unit a pixel.
constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF181818;

// The window at its form's size (640 x 692), its lower-left corner here.
constexpr float WINDOW_X = 40, WINDOW_Y = 60, WINDOW_W = 640, WINDOW_H = 692;

// The character: profession 1, sex 0; hair style 1, hair colour 2, face 0, skin 3, height 0
// (size index 8, the middle of 16). Each option row holds more icons than its 376 units show, so
// each opens scrolled to its choice (the face row, at its first icon, stays at the left).
constexpr uint32_t PROFESSION = 1, SEX = 0;
constexpr uint32_t STYLE = 1, COLOR = 2, FACE = 0, SKIN = 3, SIZE_INDEX = 8;

// The texts the window shows, in the block font (5 x 24 glyphs, 6 apart): the five labels, the
// check boxes' and the buttons' captions. Every other text is empty (the uses line among them).
struct Text
{
    uint32_t id;
    const char16_t* text;
};
constexpr Text TEXTS[] = {
    {84434, u"Hair style"}, {84435, u"Hair colour"}, {84436, u"Face"}, {84437, u"Skin colour"}, {84438, u"Size"},
    {84439, u"Change sex"}, {84440, u"Show headgear"}, {87740, u"Apply"}, {24, u"Cancel"}, {34, u"Random"},
};

// Small features change fewer pixels than the picture tests' allowance: the test probes them
// against the golden as well (screen pixels, y up): the centres of Apply's face (disabled), of the
// two check marks (unchecked) and of the slider's thumb (only size index 8 covers it).
struct Probe
{
    float x, y;
    const char* what;
};
constexpr Probe PROBES[] = {
    {WINDOW_X + 582, WINDOW_Y + 21, "Apply's face"},
    {WINDOW_X + 21, WINDOW_Y + 77, "the gender check mark"},
    {WINDOW_X + 21, WINDOW_Y + 51, "the headgear check mark"},
    {WINDOW_X + 495, WINDOW_Y + 110, "the slider's thumb"},
};

} // namespace stylistscene
