// Frame text layout: line breaking with the space and kinsoku rules, vertical and horizontal
// placement, pixel snapping, text models per line, measurement, and coded text decoded for a
// frame.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Engine/Frame/FrameText.h"

#include "Engine/Gr/Fnt/GrFont.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"

#include <algorithm>
#include <cstddef>

namespace
{

// A line may not start with these.
constexpr char16_t s_noBreakBefore[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D,
    0x007D, 0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027,
    0x2032, 0x2033, 0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E,
    0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1,
    0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC,
    0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61,
    0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0};
// The count is fixed at compile time, so adding or dropping an entry means changing this number
// too; it does not check the order that the lookup relies on.
static_assert(std::size(s_noBreakBefore) == 71);

// A line may not end with these.
constexpr char16_t s_noBreakAfter[] = {0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018,
                                       0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
                                       0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08,
                                       0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6};
static_assert(std::size(s_noBreakAfter) == 23);

// Binary search, so both kinsoku tables must stay in ascending order; an entry put in out of order
// could be missed, and could hide its neighbours.
template <size_t N>
bool IInTable(const char16_t (&table)[N], char16_t ch)
{
    return std::binary_search(table, table + N, ch);
}

// The four effect bits of which at most one survives, in the order they win.
constexpr uint32_t FRAME_TEXT_EXCLUSIVE_EFFECTS[] = {0x01, 0x08, 0x40, 0x10};

// Leaves flags alone when at most one exclusive effect is set. Otherwise the first one in table
// order wins and the rest are cleared, while bits outside the table survive: 0x148 holds 0x08 and
// 0x40 and becomes 0x108.
uint32_t IReduceEffects(uint32_t flags)
{
    uint32_t set = 0;
    for (uint32_t bit : FRAME_TEXT_EXCLUSIVE_EFFECTS)
        set += (flags & bit) ? 1 : 0;
    if (set <= 1)
        return flags;
    for (uint32_t bit : FRAME_TEXT_EXCLUSIVE_EFFECTS)
        if (flags & bit)
        {
            for (uint32_t other : FRAME_TEXT_EXCLUSIVE_EFFECTS)
                flags &= ~other;
            return flags | bit;
        }
    return flags;
}

struct ILine
{
    const char16_t* start;
    uint32_t drawn;
    // Advances the cursor, so it counts characters that are skipped as well as those drawn: "hello
    // " broken at its space draws 5 and consumes 6.
    uint32_t consumed;
    // Meaningful only when the line was fitted with needWidth; a shortened line otherwise carries
    // 0.
    float width;
};

struct ILayoutFont
{
    // A reference obtained from FrameFontGet, which ILayout closes at its end.
    HGrFont font;
    float height;
    uint32_t flags;
};

// Takes one line from the cursor: the characters drawn, consumed and their width. Without
// `needWidth` a line shortened to a break keeps the width of what fitted: nobody reads it.
ILine IFitLine(const ILayoutFont& f, const char16_t* cursor, unsigned remaining, float width,
               float indent, uint32_t layoutFlags, bool needWidth)
{
    unsigned fit = 0;
    float fitWidth = 0;
    const bool singleLine = (layoutFlags & FRAME_TEXT_SINGLE_LINE) != 0;
    // The widths of the line's prefixes kept from its measure: a line shortened to a break
    // needs no second measure.
    GrFontPrefixes prefixes;
    // Stays 0 when the plain measure is used, so the prefix lookup further down can't read widths
    // that were never filled in.
    prefixes.count = 0;
    if (needWidth && !singleLine)
        GrFontMeasureTextPrefixes(f.font, cursor, remaining, width - indent, f.height, f.flags,
                                  &fit, &fitWidth, &prefixes);
    else
        GrFontMeasureText(f.font, cursor, remaining, width - indent, f.height, f.flags, &fit,
                          &fitWidth);
    // A single line is cut where the width ends: newlines and break rules are not looked at, and
    // whatever did not fit is left unconsumed.
    if (singleLine)
        return {cursor, fit, fit, fitWidth};

    // A newline inside the fitted part ends the line early, so the search for a break starts there
    // instead of at the last character that fits.
    const char16_t* split = cursor + fit;
    for (const char16_t* p = cursor; p < cursor + fit; ++p)
        if (*p == u'\n')
        {
            split = p;
            break;
        }
    const char16_t* end = split;
    const char16_t* next = split;
    // A break is needed only when text follows the split. If the run ends here, the fitted
    // characters stand as they are, trailing spaces included.
    if (*split && (unsigned)(split - cursor) != remaining)
    {
        // Walks back to the nearest legal break. With "hello world" and 8 characters fitting, r
        // goes from index 8 to the space at 5, giving 5 drawn and 6 consumed, so the next line
        // starts at "world".
        const char16_t* r = split;
        while (r > cursor && !FrameTextCanBreak(r, cursor))
            --r;
        // Tested again because the loop also stops at the cursor, where a break is legal only on a
        // space or control character. With no break and no indent, end and next stay at split,
        // which cuts the word.
        if (FrameTextCanBreak(r, cursor))
        {
            // A space or newline at the break is swallowed, but a CJK character there must open
            // the next line. A newline at the cursor therefore gives a blank line with 0 drawn and
            // 1 consumed.
            next = *r < 33 ? r + 1 : r;
            end = r;
            while (end > cursor && end[-1] <= 32)
                --end;
        }
        else if (indent > 0)
            end = next = cursor; // the whole run moves to the next line
    }
    ILine line = {cursor, fit, (uint32_t)(next - cursor), fitWidth};
    if ((unsigned)(end - cursor) != fit)
    {
        // The measured width covered all the fitted characters, so it has to be replaced by that
        // of the shorter part. A negative indent allowed more than the full width, so its prefix
        // is measured again.
        line.drawn = (uint32_t)(end - cursor);
        line.width = 0;
        // What fitted within width - indent fits within width: the prefix measures as it did.
        if (line.drawn && needWidth && line.drawn <= prefixes.count && indent >= 0)
            line.width = GrFontPrefixWidth(prefixes, line.drawn);
        else if (line.drawn && needWidth)
            GrFontMeasureText(f.font, cursor, line.drawn, width, f.height, f.flags, &line.drawn,
                              &line.width);
    }
    return line;
}

float ISnap(float v, float scale)
{
    return MathRoundF(v / scale) * scale;
}

// Lays the text out; models (when given) receive one text model per line.
void ILayout(unsigned frameId, const char16_t* text, unsigned count, const Rect& rect,
             uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
             FrameTextParams* params, TArray<HGrModel>* models)
{
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(params || models, "params || models");
    FrameObject* frame = IFrameGet(frameId);
    FrameTextParams none = {};
    // With no params given, the empty record's zero flags switch off each optional output, so the
    // code below needs no null checks on the record.
    FrameTextParams& p = params ? *params : none;
    ASSERT_TEXT(!(p.flags & FRAME_TEXT_PARAM_BOUNDS) || p.bounds, "params->bounds");
    ASSERT_TEXT(!(p.flags & FRAME_TEXT_PARAM_CHARS) || p.chars, "params->chars");
    ASSERT_TEXT(!(p.flags & FRAME_TEXT_PARAM_LINES) || p.lineData, "params->lineData");
    ASSERT_TEXT(!(p.flags & FRAME_TEXT_PARAM_PEN) || p.pen, "params->pen");
    Vec2* pen = (p.flags & FRAME_TEXT_PARAM_PEN) ? p.pen : nullptr;

    const FrameTextStyleData* data =
        FrameTextStyleGet((uint32_t)(style == FRAME_TEXT_STYLE_DEFAULT ? frame->textStyle : style));
    ILayoutFont f;
    uint32_t faceFlags = 0;
    float vOffset = 0;
    FrameFontGet(data->face, &f.font, &f.height, &faceFlags, &vOffset);
    ASSERT_TEXT(f.height != 0, "fontHeight");
    if (p.flags & FRAME_TEXT_PARAM_HEIGHT)
    {
        // The font drawn at another size: its offset grows with it.
        ASSERT_TEXT(p.height > 0, "params->height > 0");
        vOffset *= p.height / f.height;
        f.height = p.height;
    }
    // Reduced only after merging, because the caller, the style and the face may each bring a
    // different exclusive effect.
    f.flags = IReduceEffects(fontFlags | data->flags | faceFlags);
    if (!(color >> 24))
        color = data->color;
    ASSERT_TEXT(color >> 24, "color.a");

    const float h = f.height;
    const float scale = FrameGetScale();
    // y grows upwards, so a negative pen y lowers the top. The clamp keeps it from sinking below
    // the rect's bottom edge.
    float top = rect.y1;
    if (pen)
        top = std::max(top + pen->y, rect.y0);
    float width = 0, height = 0;
    if (rect.x1 >= rect.x0 && top >= rect.y0)
    {
        width = rect.x1 - rect.x0;
        height = top - rect.y0;
    }
    unsigned maxLines = 1;
    if (!(layoutFlags & FRAME_TEXT_SINGLE_LINE))
    {
        // Tested before the division and conversion, so a huge or unbounded height goes straight
        // to the cap and never reaches the integer conversion.
        if (height > 4194303.0f)
            maxLines = FRAME_TEXT_MAX_LINES;
        else
            maxLines = std::clamp((unsigned)MathRoundU((height + 2) / (h + 2)), 1u,
                                  FRAME_TEXT_MAX_LINES);
    }

    // Line widths place lines and make their rects; a layout that only counts characters of
    // left-aligned lines needs none.
    const bool needWidth = models || pen ||
                           (p.flags & (FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_LINES)) ||
                           (layoutFlags & (FRAME_TEXT_CENTER | FRAME_TEXT_RIGHT));
    // maxLines never exceeds this array's size, which keeps the writes below in bounds. All lines
    // are fitted before any is placed, because bottom and centre placement need the final count.
    ILine lines[FRAME_TEXT_MAX_LINES];
    unsigned lineCount = 0;
    const char16_t* cursor = text;
    unsigned remaining = count;
    // A null character ends the text before count does. Each pass uses up a line slot, so the loop
    // ends even if a line consumes nothing, as when an indented run moves down whole.
    while (lineCount < maxLines && remaining && *cursor)
    {
        // The pen indents the first line only; later lines get the full width.
        const float indent = (pen && !lineCount) ? pen->x : 0;
        const ILine line = IFitLine(f, cursor, remaining, width, indent, layoutFlags, needWidth);
        lines[lineCount++] = line;
        cursor += line.consumed;
        remaining -= line.consumed;
    }

    if (p.flags & FRAME_TEXT_PARAM_LINES)
        p.lineData->Reserve(lineCount);
    if (p.flags & FRAME_TEXT_PARAM_CHARS)
        *p.chars = (uint32_t)(cursor - text);
    // Starts inverted so the first line's rect can shrink and grow it through min and max. With no
    // lines it stays so, which FrameMeasureText turns into a zero size.
    Rect bounds = {rect.x1, top, rect.x0, rect.y0};

    // y is the lower edge of the first line. For h = 14, y0 = 0 and top = 100, three
    // bottom-aligned lines start at 32, and two centred ones at 50 + 15 - 14 = 51.
    float y;
    if (layoutFlags & FRAME_TEXT_BOTTOM)
        y = (h + 2) * (float)(lineCount ? lineCount - 1 : 0) + rect.y0;
    else if (layoutFlags & FRAME_TEXT_VCENTER)
        y = (top + rect.y0) / 2 + ((float)lineCount * (h + 2) - 2) / 2 - h;
    else
        y = top - h;
    // The font's offset may shift the lines, but the first line's lower edge can't rise above the
    // top.
    y = std::min(y + vOffset, top);

    for (unsigned i = 0; i < lineCount; ++i)
    {
        const ILine& line = lines[i];
        const float w = line.width;
        float x;
        if (layoutFlags & FRAME_TEXT_RIGHT)
            x = rect.x1 - w;
        else if (layoutFlags & FRAME_TEXT_CENTER)
            x = (rect.x1 + rect.x0) / 2 - w / 2;
        else
            x = rect.x0;
        if (pen)
        {
            if (!i)
            {
                // Taken before the indent is added, so the bounds also cover the space the pen
                // reserves on the first line.
                bounds.x0 = x;
                const bool centred = !(layoutFlags & FRAME_TEXT_RIGHT) &&
                                     (layoutFlags & FRAME_TEXT_CENTER);
                // Centring indent and text as one block moves the text itself by only half the
                // indent.
                x += centred ? pen->x / 2 : pen->x;
            }
            else
                pen->y -= h + 2 * scale;
            // Must come after the indent was read above. With rect.x0 = 10 and a 40 wide line
            // starting there, the pen ends at 40, and a following left-aligned run in the same
            // rect begins at 50.
            pen->x = x + w - rect.x0;
        }
        // Only the origin is snapped; the rect keeps the line's measured width and height. The
        // running x and y stay unsnapped, so rounding does not build up from line to line.
        const float sx = ISnap(x, scale);
        const float sy = ISnap(y, scale);
        const Rect lineRect = {sx, sy, sx + w, sy + h};
        bounds = {std::min(bounds.x0, lineRect.x0), std::min(bounds.y0, lineRect.y0),
                  std::max(bounds.x1, lineRect.x1), std::max(bounds.y1, lineRect.y1)};
        if (p.flags & FRAME_TEXT_PARAM_LINES)
            p.lineData->Add({line.start, line.drawn, line.consumed, lineRect});
        // Blank lines add an entry as well, which keeps the new models in step with the lines.
        if (models)
        {
            const float clip[4] = {lineRect.x0, lineRect.y0, lineRect.x1, lineRect.y1};
            models->Add(GrFontBuildModel(f.font, line.start, line.drawn, h, {sx, sy, 0}, clip,
                                         &color, f.flags));
        }
        // Same pitch as the pen's step above; change both together, or a continued run will not
        // sit on the last line.
        y -= h + 2 * scale;
    }
    if (p.flags & FRAME_TEXT_PARAM_BOUNDS)
        *p.bounds = bounds;
    HandleClose(f.font);
}

// ---- Pending decodes --------------------------------------------------------------------------

struct IDecodeKey
{
    unsigned frameId;
    uint32_t key;
    bool operator==(const IDecodeKey& other) const
    {
        return frameId == other.frameId && key == other.key;
    }
};

// Allocated per request and owned by the pending table. Its address is also the callback
// parameter, so it must stay put until the decode completes or is cancelled.
struct IDecodeRec : IDecodeKey
{
    THashLink link;
};

struct IDecodes
{
    THash<IDecodeRec, IDecodeKey> table;
    IDecodes() { table.Init(LinkOffsetOf(&IDecodeRec::link), 16); }
    ~IDecodes()
    {
        // The link lies inside the record, so each one is unlinked before it is deleted.
        while (IDecodeRec* rec = table.Head())
        {
            table.Remove(rec);
            delete rec;
        }
    }
};

IDecodes& IPending()
{
    static IDecodes s_decodes;
    return s_decodes;
}

// The multipliers differ on purpose in effect: with a shared one, swapping frame id and key would
// always give the same hash.
uint32_t IDecodeHash(const IDecodeKey& key)
{
    return key.frameId * 0x9E3779B1u ^ key.key * 0x85EBCA6Bu;
}

// Completion callback of TextDecode. It takes over the record, frees it and passes the text on to
// the frame, if that still exists.
void IDecoded(void* param, const char16_t* text)
{
    IDecodeRec* rec = (IDecodeRec*)param;
    ASSERT_TEXT(rec, "ptr");
    // Copied out because the record is gone before the message is sent. Removing it first lets the
    // frame's handler request the same key again without finding and cancelling a finished
    // request.
    const IDecodeKey key = *rec;
    IPending().table.Remove(rec);
    delete rec;
    FrameMsgTextDecoded msg = {key.key, text};
    if (FrameObject* frame = IFrameLookup(key.frameId))
        IFrameSend(frame, FRAME_MSG_TEXT_DECODED, (uintptr_t)&msg, 0);
}

// The callback and record passed here must be the same pair given to TextDecode. The record is
// deleted last, once the text system has been told to drop it.
void ICancel(IDecodeRec* rec)
{
    IPending().table.Remove(rec);
    TextCancelDecode(IDecoded, rec);
    delete rec;
}

} // namespace

// Surrogates lie outside these ranges, so the break rules never split a pair, and characters
// beyond 16 bits count as non-CJK.
bool FrameTextIsCjk(char16_t ch)
{
    return (ch >= 0x3000 && ch <= 0x9FAF) || (ch >= 0xAC00 && ch <= 0xD7A3) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFF00 && ch <= 0xFFDC);
}

// Needs at[-1] to be readable whenever at is past lineStart. IFitLine calls it while walking back
// from the end of what fitted.
bool FrameTextCanBreak(const char16_t* at, const char16_t* lineStart)
{
    // Nothing before the line start may be read, so only the character itself decides here.
    if (at == lineStart)
        return *at <= 32;
    // One CJK neighbour is enough to allow a break. Between two other characters it is refused, so
    // in "a b" the break falls on the space, not on the "b".
    if (*at > 32 && !FrameTextIsCjk(*at) && !FrameTextIsCjk(at[-1]))
        return false;
    // Both tables apply to spaces and mixed text too: a space right after "(" is no break, and
    // neither is the place between 0x3042 and 0x3002.
    if (IInTable(s_noBreakBefore, *at))
        return false;
    return !IInTable(s_noBreakAfter, at[-1]);
}

void FrameDrawText(unsigned frameId, const char16_t* text, unsigned count, const Rect& rect,
                   uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
                   FrameTextParams* params, TArray<HGrModel>* models, unsigned layer)
{
    FrameObject* frame = IFrameGet(frameId);
    TArray<HGrModel> local{64};
    TArray<HGrModel>* out = models ? models : &local;
    // The caller's array may already hold models from earlier runs; only those from this index on
    // belong to this call.
    const unsigned before = out->Count();
    ILayout(frameId, text, count, rect, layoutFlags, style, fontFlags, color, params, out);
    // Without lines there is no element at this index to point to. The last argument is true for
    // the local array, whose references nobody else would close.
    if (out->Count() > before)
        FrameContentAddModels(frame, out->Count() - before, &(*out)[before], layer, !models);
}

void FrameDrawTextRec(unsigned frameId, const FrameTextRec& rec)
{
    // Colour 0 has zero alpha, which makes the layout take the style's colour.
    FrameDrawText(frameId, rec.text, rec.count, rec.rect, rec.layoutFlags,
                  FRAME_TEXT_STYLE_DEFAULT, rec.fontFlags, 0, rec.params, rec.models,
                  FRAME_CONTENT_TEXT_LAYER);
}

void FrameLayoutText(unsigned frameId, const char16_t* text, unsigned count, const Rect& rect,
                     uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t color,
                     FrameTextParams* params, TArray<HGrModel>* models)
{
    ILayout(frameId, text, count, rect, layoutFlags, style, fontFlags, color, params, models);
}

Vec2 FrameMeasureText(unsigned frameId, const char16_t* text, unsigned count, const Rect& rect,
                      uint32_t layoutFlags, int32_t style, uint32_t fontFlags,
                      const FrameTextParams* params)
{
    // Copying keeps the caller's flags and bounds pointer unchanged, but the other pointers are
    // shared: a pen is still advanced, lines are appended and the character count is written.
    FrameTextParams p = params ? *params : FrameTextParams{};
    Rect bounds;
    if (!(p.flags & FRAME_TEXT_PARAM_BOUNDS))
    {
        p.flags |= FRAME_TEXT_PARAM_BOUNDS;
        p.bounds = &bounds;
    }
    ILayout(frameId, text, count, rect, layoutFlags, style, fontFlags, 0, &p, nullptr);
    // Points to the caller's rect if bounds were requested there, otherwise to the local one.
    const Rect& b = *p.bounds;
    if (b.x1 >= b.x0 && b.y1 >= b.y0)
        return {b.x1 - b.x0, b.y1 - b.y0};
    return {0, 0};
}

void FrameDecodeCodedText(unsigned frameId, const uint16_t* string, uint32_t key)
{
    ASSERT_TEXT(string, "string");
    IFrameGet(frameId);
    IDecodes& pending = IPending();
    const IDecodeKey k = {frameId, key};
    const uint32_t hash = IDecodeHash(k);
    if (IDecodeRec* old = pending.table.Find(hash, k))
        ICancel(old);
    IDecodeRec* rec = new IDecodeRec;
    static_cast<IDecodeKey&>(*rec) = k;
    // Added before decoding starts, because the callback can run inside TextDecode and expects to
    // find the record in the table. It may then be deleted already, so rec must not be touched
    // after that call.
    pending.table.Add(rec, hash);
    TextDecode(string, IDecoded, rec);
}

void IFrameTextRelease(FrameObject* frame)
{
    const unsigned id = IFrameId(frame);
    IDecodes& pending = IPending();
    IDecodeRec* rec = pending.table.Head();
    while (rec)
    {
        // Fetched before ICancel, which deletes the record and its link. The whole table is walked
        // because the hash mixes in the key, so a frame id alone can't look anything up.
        IDecodeRec* next = pending.table.Next(rec);
        if (rec->frameId == id)
            ICancel(rec);
        rec = next;
    }
}
