// The rectangle of the interface's picture scenes (Tests/Support/Ui/*Scene.h) and of the reference
// programs that draw them (Tools/UiGolden): screen pixels with y up, one frame unit a pixel.
// Header-only, standard C++ alone.
#pragma once

namespace uiscene
{

struct Box
{
    float x0, y0, x1, y1;
};

} // namespace uiscene
