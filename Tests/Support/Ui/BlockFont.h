// The picture tests' font: every character from '!' to '~' a solid block of 5 x 24 (a run of
// letters advances 6 a glyph), so that a reference program can draw texts without a font of its
// own. Header-only; the frame system and the file system of the tests.
#pragma once

#include "Engine/Frame/FrameText.h"

#include "Tests/Support/FontRangeWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace blockfont
{

// The range file of the characters '!' to '~'.
inline std::vector<uint8_t> File()
{
    std::vector<uint8_t> glyphs;
    for (char16_t ch = 0x21; ch < 0x7F; ++ch)
    {
        const std::vector<uint8_t> glyph = BlockGlyph(5, 24, 0, 24);
        glyphs.insert(glyphs.end(), glyph.begin(), glyph.end());
    }
    return glyphs;
}

// Face 0 from that file (`path`, as the program names it), text styles below `styles` drawing
// in it in white; the font cache flushed.
inline void Register(const std::u16string& path, uint32_t styles)
{
    FrameFontResetForTests();
    const FrameFontExtents fixed = {5, 24};
    const char16_t* names[] = {path.c_str()};
    const FrameFontRange ranges[] = {{0x21, 0x7E}};
    FrameFontRegister(0, 0, 0, 0, &fixed, 1, names, ranges, 0);
    const uint32_t white = 0xFFFFFFFF;
    for (uint32_t style = 0; style < styles; ++style)
        FrameTextStyleRegister(style, 0, 0, &white, nullptr);
    FrameFontFlushCache();
}

} // namespace blockfont
