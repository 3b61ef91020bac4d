// Fonts: UTF-16 text to glyph positions. Glyphs are pre-rendered 8-bit coverage bitmaps read from
// font range files (one file per character range, loaded on the first character that needs it
// and purged after five idle minutes) or from the built-in set for the characters 33 to 126.
// A font is a list of ranges, a metrics pair and rendering settings derived from its glyphs.
//
// Fonts are made and used on the rendering thread; nothing here is locked. A range file that
// cannot be opened or holds a corrupt record is logged once and its characters measure and draw
// as blanks from then on.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

struct GrFontMetrics
{
    uint32_t maxGlyphWidth; // pixels; decides whether a glyph can reach into a band
    uint32_t cellHeight;    // pixels: every text line and every glyph cell
};

// Text flags. The layout reads BOLD and MNEMONIC; the effects select the glyph colour ramps.
constexpr uint32_t GR_FONT_BOLD = 0x001;     // one extra pixel between glyphs
constexpr uint32_t GR_FONT_MNEMONIC = 0x002; // a single '_' marks the next character
constexpr uint32_t GR_FONT_INVERT = 0x004;
constexpr uint32_t GR_FONT_OUTLINE = 0x008;
constexpr uint32_t GR_FONT_SHADOW = 0x010;
constexpr uint32_t GR_FONT_SHADOW_UP = 0x020;
constexpr uint32_t GR_FONT_GLOW = 0x040;
constexpr uint32_t GR_FONT_STRIKE = 0x080;
constexpr uint32_t GR_FONT_UNDERLINE = 0x100;
constexpr uint32_t GR_FONT_EFFECTS = 0x7D;

// Settings flags: what the recalculation derives.
constexpr uint32_t GR_FONT_AUTO_TRANSPARENT = 0x01;
constexpr uint32_t GR_FONT_AUTO_OPAQUE = 0x02;
constexpr uint32_t GR_FONT_AUTO_COLOR = 0x04;
constexpr uint32_t GR_FONT_AUTO_BRIGHT = 0x08;
constexpr uint32_t GR_FONT_AUTO_SPACING = 0x10;
constexpr uint32_t GR_FONT_AUTO_SPACE_WIDTH = 0x20;

// With `automatic` 0 only the spacing and the space width are derived (levels 0, 255, 255, 255);
// otherwise every setting is.
HGrFont GrFontCreate(uint32_t automatic, GrFontMetrics metrics);
// The built-in glyph set: metrics 18 and 21.
HGrFont GrFontCreateDefault();
// Serves first <= ch < termChar from `filename`, read on first use.
void GrFontAddRange(HGrFont font, char16_t first, char16_t termChar, const char16_t* filename);
GrFontMetrics GrFontGetMetrics(HGrFont font);
// How many of `length` characters fit in maxWidth (caller units, a line being `height` high) and
// their width in the same units. At least one output must be given.
void GrFontMeasureText(HGrFont font, const char16_t* text, unsigned length, float maxWidth,
                       float height, uint32_t flags, unsigned* chars, float* width);
// Unloads the file ranges of every font unused for more than five minutes of the frame clock.
void GrFontPurgeRanges();

// A model showing the text: glyphs rendered once into ARGB 4444 pages placed in shared 256 x 256
// sheets, one part per page. `pos` is the lower-left corner of the text box (y up), `clip` is
// (left, bottom y, right, top y). The caller owns the handle.
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, unsigned length, float height,
                          Vec3 pos, const float clip[4], const uint32_t* color, uint32_t flags);
// The per-present font step (the device runs it): build statistics and the font frame clock.
void GrFontEndFrame();
