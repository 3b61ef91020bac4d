// Glyph rendering: one line of laid-out text rendered in bands (slices at most 256 pixels wide,
// each repeating the previous band's last column) of 8-bit coverage, stacked into pages of 256
// rows; converters chosen by the text effects map coverage through cached colour ramps into the
// page's pixel format; one quad per band shows its part of a page.
#pragma once

#include "Engine/Gr/Fnt/FntLocal.h"

#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/MathTypes.h"

constexpr uint32_t FONT_MAX_CY = 256;
constexpr uint32_t FONT_RAMP_NORMAL = 0;
constexpr uint32_t FONT_RAMP_BLENDED_BLACK = 256;
constexpr uint32_t FONT_RAMP_ENTRIES = 17 * 256;
constexpr uint32_t FONT_RAMP_MAX_AGE = 6000;
constexpr unsigned FNT_BAND_MAX_LEVELS = 12;

// ---- Colour ramps -----------------------------------------------------------------------------

// ARGB to a pixel of `format`; the ARGB value itself until one is set.
using FntColorConvertProc = uint32_t (*)(uint32_t argb, unsigned format);
void FntColorSetConvert(FntColorConvertProc convert);
// The cached ramp for (format, colour, levels); its age restarts. Entry FONT_RAMP_NORMAL + v is
// the text of coverage v over nothing; FONT_RAMP_BLENDED_BLACK + 256 r + v the text over a black
// shadow of coverage 16 r.
const uint32_t* FntColorGetRamp(unsigned format, uint32_t color, uint8_t transparentLevel,
                                uint8_t opaqueLevel, uint8_t colorLevel, uint8_t brightLevel);
// 0: every ramp ages one present and the ones past FONT_RAMP_MAX_AGE go; 1: every ramp goes.
void FntColorPurge(int all);
unsigned FntColorGetCount();

// ---- Converters -------------------------------------------------------------------------------

// Writes one pixel (the low bytesPerPixel bytes of a ramp entry) per band coverage byte of every
// level into a page at origin. Effects without a converter for the pixel size are logged and
// drawn plain.
void FontConvert(void* const* destLevels, Coord2u origin, uint32_t destWidth,
                 uint8_t* const* bandLevels, Coord2u bandDims, unsigned levels, uint32_t flags,
                 const uint32_t* ramp, unsigned bytesPerPixel);

// ---- Bands ------------------------------------------------------------------------------------

struct FntRect
{
    int32_t left, top, right, bottom; // text pixels; right and bottom exclusive
};

struct FntPageLayout
{
    uint32_t pages;
    Coord2u fullDims;
    Coord2u lastDims;
    unsigned fullLevels;
    unsigned lastLevels;
};

struct FntBand
{
    Coord2u m_bandDims = {0, 0};
    TArray<uint8_t> m_buffer{4096};
    uint8_t* m_levelTable[FNT_BAND_MAX_LEVELS] = {};
    unsigned m_levelCount = 0;
    FntRect m_clip = {0, 0, 0, 0};
};

// The visible part of a text extent (pixels) drawn `lineHeight` high at `pos` (caller space, y
// up) inside `clip` (left, bottom y, right, top y), then a mipmapped setup.
void FntBandInit(FntBand* band, float lineHeight, Vec2 pos, const float clip[4], Coord2u extent);
void FntBandSetup(FntBand* band, int mipmapped);
// Band i's buffer dims (narrower for the last band), rectangle, and the left bound after which
// the next band restarts the text; false when there is no band i.
bool FntBandRect(const FntBand* band, unsigned i, Coord2u* bandDims, FntRect* rect, int32_t* nextLeft);
void FntBandPlace(const FntBand* band, unsigned i, unsigned* page, Coord2u* origin);
uint8_t* FntBandClear(FntBand* band, Coord2u dims);
FntPageLayout FntBandPageLayout(const FntBand* band);
// Unites one glyph into a coverage buffer, clip in glyph-cell coordinates (bitmap columns
// x0..x1, cell rows y0..y1): from its decoded coverage, or from its record.
void FntCoverageBlit(const FntCoverage& glyph, uint8_t* dest, uint32_t pitch, int32_t x0, int32_t y0,
                     int32_t x1, int32_t y1);
void FntGlyphBlit(const uint8_t* record, const uint8_t* limit, uint8_t* dest, uint32_t pitch,
                  int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Renders band i of a line: text from *textPos (to end or a zero character) with the pen at
// *penX; both move on to where band i + 1 restarts. False when there is no band i.
bool GrFontRenderBand(CIGrFont* font, FntBand* band, unsigned i, Coord2u* bandDims,
                      const char16_t* end, const char16_t** textPos, uint32_t* penX, uint32_t flags,
                      int32_t* minTop, int32_t* maxRows);

struct FntVertex
{
    float x, y, z, u, v;
};
static_assert(sizeof(FntVertex) == 20);

// One quad per band (4 vertices, 6 indices numbered from their page's first vertex) and the
// first vertex of every page (pages + 1 entries).
void FntGeoBuildQuads(float lineHeight, Vec3 pos, const float clip[4], Coord2u extent,
                      const FntBand* band, unsigned bandCount, TArray<FntVertex>* vertices,
                      TArray<uint16_t>* indices, TArray<uint32_t>* pageStarts);
