// Frame fonts and text styles: the font data by font set, size step and face, the font cache by
// face, the size selection and the style table.
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/FrameText.h"

#include "Engine/Gr/Fnt/GrFont.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>

namespace
{

// The built-in font stands in when no font data is registered at all.
constexpr uint32_t FRAME_FONT_BUILTIN_HEIGHT = 14;
// Each size step beyond the last registered one enlarges the last step's fonts by this much.
constexpr float FRAME_FONT_STEP_GROWTH = 0.15f;

struct IFontData
{
    uint32_t flags;
    int32_t width;
    int32_t height; // 0: a hole that lookups skip
    uint32_t fileCount;
    uint32_t firstName;
    uint32_t firstRange;
    int32_t offset;
};

struct IFontCacheEntry
{
    HGrFont font;
    uint32_t flags = 0;
    uint32_t lineHeight = 0;
    float offset = 0;
};

using IFaceArray = TArray<IFontData>;

struct IFontState
{
    TArray<TArray<IFaceArray>> data{4}; // by font set, then size step, then face
    TArray<char16_t> names{256};
    TArray<FrameFontRange> ranges{64};
    TArray<IFontCacheEntry> cache{16};
    uint32_t fontSet = 0;
    int32_t uiStep = 0;
    int32_t textStep = 0;
    int32_t dpiStep = 0;
    TArray<FrameTextStyleData> styles{16};
};

IFontState& IFonts()
{
    static IFontState s_fonts;
    return s_fonts;
}

constexpr FrameTextStyleData FRAME_STYLE_DEFAULT_DATA = {0, 0, 0xFFFFFFFF, nullptr};

// The face array of a font set and size step, with the factor of the steps beyond the last one;
// null without any font data.
const IFaceArray* ILookup(uint32_t fontSet, int32_t step, float* factor)
{
    IFontState& s = IFonts();
    *factor = 1;
    if (!s.data.Count())
        return nullptr;
    if (fontSet >= s.data.Count() || !s.data[fontSet].Count())
    {
        fontSet = 0;
        if (!s.data[0].Count())
            return nullptr;
    }
    const TArray<IFaceArray>& steps = s.data[fontSet];
    step = std::max(step, 0);
    const int32_t last = (int32_t)steps.Count() - 1;
    if (step > last)
    {
        *factor = 1 + FRAME_FONT_STEP_GROWTH * (float)(step - last);
        step = last;
    }
    return &steps[(unsigned)step];
}

// The registered face that serves `face`: the nearest one at or below it.
unsigned IFallbackFace(const IFaceArray& faces, uint32_t face)
{
    ASSERT_TEXT(faces.Count(), "(*fontDataArray)[fontDataIndex].height != 0");
    unsigned index = std::min(face, faces.Count() - 1);
    while (index && !faces[index].height)
        --index;
    ASSERT_TEXT(faces[index].height != 0, "(*fontDataArray)[fontDataIndex].height != 0");
    return index;
}

// What a face resolves to under the current selection, without making a font: the face whose
// record serves it (0 and no record without font data), that record, and the line height and
// offset scaled by the overflow factor.
struct IFaceResolution
{
    unsigned index;
    const IFontData* record;
    uint32_t lineHeight;
    float offset;
};

IFaceResolution IResolve(uint32_t face)
{
    const IFontState& s = IFonts();
    float factor;
    const IFaceArray* faces = ILookup(s.fontSet, s.textStep + s.uiStep + s.dpiStep, &factor);
    if (!faces)
        return {0, nullptr, FRAME_FONT_BUILTIN_HEIGHT, 0};
    const unsigned index = IFallbackFace(*faces, face);
    const IFontData& record = (*faces)[index];
    // A font made with a cell of the record's height reports that height as its extent.
    return {index, &record, (uint32_t)((float)record.height * factor),
            (float)record.offset * factor};
}

HGrFont IMakeFont(const IFontData* record)
{
    if (!record || !record->fileCount)
        return GrFontCreateDefault();
    const IFontState& s = IFonts();
    const HGrFont font = GrFontCreate(0, {(uint32_t)record->width, (uint32_t)record->height});
    unsigned name = record->firstName;
    for (unsigned i = 0; i < record->fileCount; ++i)
    {
        const char16_t* file = &s.names[name];
        const unsigned length = StrLen(file);
        name += length + 1;
        if (!length)
            continue;
        // The ranges are inclusive; the core serves up to an exclusive end.
        const FrameFontRange& range = s.ranges[record->firstRange + i];
        const uint32_t term = std::min(range.last + 1, 0xFFFFu);
        GrFontAddRange(font, (char16_t)range.first, (char16_t)term, file);
    }
    return font;
}

// The cache entry of a face, its font made on first use.
const IFontCacheEntry& ICacheEntry(uint32_t face)
{
    IFontState& s = IFonts();
    if (face < s.cache.Count() && s.cache[face].font)
        return s.cache[face];
    if (face >= s.cache.Count())
        s.cache.SetCount(face + 1);
    const IFaceResolution r = IResolve(face);
    IFontCacheEntry& found = s.cache[r.index];
    if (!found.font)
    {
        found.font = IMakeFont(r.record);
        found.flags = r.record ? r.record->flags : 0;
        found.lineHeight = r.lineHeight;
        found.offset = r.offset;
    }
    // A face served by a lower one shares its font, scaled once.
    IFontCacheEntry& entry = s.cache[face];
    if (&entry != &found)
    {
        entry.font = HandleDuplicate(found.font);
        entry.flags = found.flags;
        entry.lineHeight = found.lineHeight;
        entry.offset = found.offset;
    }
    return entry;
}

float IOutputOffset(float offset)
{
    const float scale = FrameGetScale();
    return MathRoundF(offset / scale) * scale;
}

void ISetFlush(int32_t* slot, int32_t value, bool always)
{
    if (!always && *slot == value)
        return;
    *slot = value;
    FrameFontFlushCache();
}

} // namespace

// ---- Registration -----------------------------------------------------------------------------

void FrameFontRegister(uint32_t fontSet, uint32_t sizeStep, uint32_t face, uint32_t flags,
                       const FrameFontExtents* extents, uint32_t fileCount,
                       const char16_t* const* filenames, const FrameFontRange* charRange,
                       int32_t offset)
{
    ASSERT_TEXT(extents && extents->y, "extents.y");
    ASSERT_TEXT(!fileCount || filenames, "!fileCount || filenames");
    ASSERT_TEXT(!fileCount || charRange, "!fileCount || charRange");
    IFontState& s = IFonts();
    if (fontSet >= s.data.Count())
        s.data.SetCount(fontSet + 1);
    TArray<IFaceArray>& steps = s.data[fontSet];
    if (sizeStep >= steps.Count())
        steps.SetCount(sizeStep + 1);
    IFaceArray& faces = steps[sizeStep];
    if (face >= faces.Count())
        faces.SetCountZero(face + 1);
    IFontData& data = faces[face];
    ASSERT_TEXT(data.fileCount == 0, "data->fileCount == 0");
    data = {flags,           extents->x,          extents->y, fileCount,
            s.names.Count(), s.ranges.Count(), offset};
    for (uint32_t i = 0; i < fileCount; ++i)
    {
        if (const char16_t* name = filenames[i])
            s.names.Append(name, StrLen(name));
        s.names.Add(0);
        s.ranges.Add(charRange[i]);
    }
}

// ---- The cache and the selection --------------------------------------------------------------

void FrameFontGet(uint32_t face, HGrFont* font, float* lineHeight, uint32_t* flags, float* offset)
{
    const IFontCacheEntry& entry = ICacheEntry(face);
    if (font)
        *font = HandleDuplicate(entry.font);
    if (lineHeight)
        *lineHeight = (float)entry.lineHeight * FrameGetScale();
    if (flags)
        *flags = entry.flags;
    if (offset)
        *offset = IOutputOffset(entry.offset);
}

void FrameFontFlushCache()
{
    IFontState& s = IFonts();
    for (IFontCacheEntry& entry : s.cache)
        HandleCloseSafe(entry.font);
    s.cache.SetCount(0);
}

void FrameFontSelectSet(uint32_t fontSet)
{
    IFonts().fontSet = fontSet;
    FrameFontFlushCache();
}

void FrameFontSetUiStep(int32_t step)
{
    ISetFlush(&IFonts().uiStep, step, true);
}

void FrameFontSetTextStep(int32_t step)
{
    ISetFlush(&IFonts().textStep, step, false);
}

void FrameFontSetDpiScale(float scale)
{
    IFontState& s = IFonts();
    int32_t chosen = 0;
    const TArray<IFaceArray>* steps = s.data.Count() ? &s.data[0] : nullptr;
    if (steps && steps->Count() && (*steps)[0].Count() && (*steps)[0][0].height)
    {
        const float base = (float)(*steps)[0][0].height;
        float best = std::fabs(1 - scale);
        for (unsigned step = 1; step < steps->Count(); ++step)
        {
            const IFaceArray& faces = (*steps)[step];
            if (!faces.Count() || !faces[0].height)
                continue;
            const float ratio = (float)faces[0].height / base;
            if (std::fabs(ratio - scale) < best)
            {
                best = std::fabs(ratio - scale);
                chosen = (int32_t)step;
            }
            if (ratio > scale)
                break;
        }
    }
    ISetFlush(&s.dpiStep, chosen, false);
}

float FrameFontGetSizeFactor()
{
    const IFontState& s = IFonts();
    const int32_t step = s.dpiStep + s.uiStep;
    ASSERT_TEXT(step > -10, "scale > -10");
    if (step < 0)
        return 1 + 0.1f * (float)step;
    float unused, factor;
    const IFaceArray* base = ILookup(0, 0, &unused);
    const IFaceArray* current = ILookup(s.fontSet, step, &factor);
    if (base == current || !base || !current || !base->Count() || !current->Count() ||
        !(*base)[0].height)
        return factor;
    return std::trunc((float)(*current)[0].height * factor) / (float)(*base)[0].height;
}

void FrameFontShutdown()
{
    // The fonts and styles go with the frame system: a new start registers them again.
    FrameFontFlushCache();
    IFonts() = IFontState();
}

void FrameFontResetForTests()
{
    FrameFontFlushCache();
    IFonts() = IFontState();
}

// ---- Styles -----------------------------------------------------------------------------------

void FrameTextStyleRegister(uint32_t style, uint32_t face, uint32_t flags, const uint32_t* color,
                            const char16_t* name)
{
    ASSERT_TEXT(color && (*color >> 24), "color.a != 0");
    TArray<FrameTextStyleData>& styles = IFonts().styles;
    while (styles.Count() <= style)
        styles.Add(FRAME_STYLE_DEFAULT_DATA);
    styles[style] = {face, flags, *color, name};
}

const FrameTextStyleData* FrameTextStyleGet(uint32_t style)
{
    const TArray<FrameTextStyleData>& styles = IFonts().styles;
    if (!styles.Count())
        return &FRAME_STYLE_DEFAULT_DATA;
    style = std::min(style, styles.Count() - 1);
    while (style && !(styles[style].color >> 24))
        --style;
    ASSERT_TEXT(styles[style].color >> 24, "s_styleData[style].color.a != 0");
    return &styles[style];
}

int32_t FrameTextStyleFind(const char16_t* name)
{
    ASSERT_TEXT(name, "textMlFontTag");
    const TArray<FrameTextStyleData>& styles = IFonts().styles;
    for (unsigned i = 0; i < styles.Count(); ++i)
        if (styles[i].name && !StrCmpI(styles[i].name, name))
            return (int32_t)i;
    return -1;
}

void FrameSetTextStyle(unsigned frameId, int32_t style)
{
    FrameObject* frame = IFrameGet(frameId);
    frame->textStyle = style;
    IFrameSend(frame, FRAME_MSG_TEXT_STYLE, 0, 0);
}

float FrameTextStyleGetHeight(int32_t style)
{
    ASSERT_TEXT(style != FRAME_TEXT_STYLE_DEFAULT, "style != FRAME_TEXT_STYLE_DEFAULT");
    // The height alone needs no font: it is what the font will report.
    return (float)IResolve(FrameTextStyleGet((uint32_t)style)->face).lineHeight * FrameGetScale();
}

float FrameGetTextHeight(unsigned frameId)
{
    ASSERT_TEXT(frameId, "frameId");
    return FrameTextStyleGetHeight(IFrameGet(frameId)->textStyle);
}

float IFrameGapHeight()
{
    return FrameTextStyleGetHeight(0);
}

void FrameUnitsToPixels(Vec2* out, const Vec2& size)
{
    const float scale = FrameGetScale();
    *out = {size.x / scale, size.y / scale};
}
