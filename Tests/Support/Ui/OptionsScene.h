// The options window of the window picture test, open on its graphics page: where it lies and the
// texts it reads, shared by the test (Tests/Vy/Ui/Options/Gles) and the reference program that
// draws the golden picture from these values with raw OpenGL ES (Tools/UiGolden). Coordinates are
// screen pixels with y up, one frame unit a pixel. Header-only, standard C++ alone.
#pragma once

#include <cstdint>

namespace optionsscene
{

constexpr unsigned WIDTH = 1024;
constexpr unsigned HEIGHT = 768;
constexpr uint32_t CLEAR = 0xFF181818;

// The window at its form's size (540 x 480), its lower-left corner here.
constexpr float WINDOW_X = 120, WINDOW_Y = 140, WINDOW_W = 540, WINDOW_H = 480;

// The texts the window shows, in the block font (5 x 24 glyphs, 6 apart). Every other text is
// empty.
struct Text
{
    uint32_t id;
    const char16_t* text;
};
constexpr Text TEXTS[] = {
    // The window's title, the content's title line and the tabs.
    {1345, u"Options"}, {1346, u"Version one"}, {38697, u"General"}, {38700, u"Graphics"}, {38701, u"Audio"},
    {38699, u"Keys"}, {38698, u"Windows"}, {79605, u"Gamepad"},
    // The graphics page: header, labels, the check box and the lists' chosen items.
    {1349, u"Display"}, {1350, u"Resolution"}, {1353, u"Refresh rate"}, {1364, u"Anti-aliasing"},
    {1395, u"Interface size"}, {79619, u"Scale by DPI"}, {1357, u"Quality"}, {1358, u"Low"}, {1359, u"High"},
    {1351, u"Window"}, {1355, u"Default"}, {1360, u"Off"}, {1396, u"Normal"},
    // The advanced page: header, labels and every list item.
    {1366, u"Advanced"}, {1388, u"Terrain"}, {1383, u"Reflections"}, {1406, u"Textures"}, {1400, u"Shadows"},
    {44168, u"Shaders"}, {78865, u"Frame limit"}, {1368, u"Gamma"},
    {1389, u"Low"}, {1390, u"Medium"}, {1391, u"High"}, {1384, u"None"}, {1385, u"Low"}, {1386, u"Medium"},
    {1387, u"High"}, {1407, u"Low"}, {1408, u"Medium"}, {1409, u"High"}, {1401, u"None"}, {1402, u"Low"},
    {1403, u"Medium"}, {1404, u"High"}, {100274, u"Ultra"}, {44169, u"Low"}, {44170, u"Medium"},
    {44171, u"High"}, {78866, u"30"}, {78867, u"60"}, {78868, u"Display"},
    {73189, u"Force filtering"}, {1365, u"Post-processing"}, {79608, u"Bloom"}, {79609, u"Ambient shade"},
    {1369, u"Vertical sync"}, {79610, u"Sharp interface"}, {94122, u"Player resolution"}, {78869, u"No detail levels"},
    {1367, u"Detect"},
};

} // namespace optionsscene
