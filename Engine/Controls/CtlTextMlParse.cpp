// The marked-up text's keyword tables and the parser of tag names, values and parameters.
#include "Engine/Controls/CtlTextMlLocal.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/TokenTable.h"

#include <cmath>
#include <cstdarg>
#include <iterator>

namespace
{

// Turns markup source text into tag ids and typed parameter values by way of four keyword tables,
// which CtlTextMlTablesInit has to fill before any lookup. CtlTextMlMatchTag recognises a tag
// name, then CtlTextMlParseSeries reads the parameters behind it, where a parameter's id selects a
// kind and the kind selects the reader. The readers share one cursor that moves forward through
// the string and stops at the terminator. A bad value leaves its flag bit clear and parsing goes
// on with the next parameter, so callers must ask Has() rather than trust a field's content.
constexpr unsigned REPORT_CHARS = 1024;
// Counts the terminator, so a name keeps at most 63 characters before it is looked up.
constexpr unsigned NAME_CHARS = 64;

// Closing ids are the opening id plus 32, so "</b" is 2 + 32 = 34; opening ids therefore have to
// stay below 32.
const TokenTableEntry s_tagEntries[] = {
    // Where one keyword starts another the longer one comes first: the first that fits wins.
    {u"<brx", CTLTEXTML_TAG_BRX},
    {u"<br", CTLTEXTML_TAG_BR},
    {u"<b", CTLTEXTML_TAG_B},
    {u"</b", CTLTEXTML_TAG_B + CTLTEXTML_TAG_CLOSE},
    {u"<p", CTLTEXTML_TAG_P},
    {u"<img", CTLTEXTML_TAG_IMG},
    {u"<quote", CTLTEXTML_TAG_QUOTE},
    {u"<a", CTLTEXTML_TAG_A},
    {u"</a", CTLTEXTML_TAG_A + CTLTEXTML_TAG_CLOSE},
    {u"<c", CTLTEXTML_TAG_C},
    {u"</c", CTLTEXTML_TAG_C + CTLTEXTML_TAG_CLOSE},
    {u"<font", CTLTEXTML_TAG_FONT},
    {u"</font", CTLTEXTML_TAG_FONT + CTLTEXTML_TAG_CLOSE},
    {u"<indent", CTLTEXTML_TAG_INDENT},
    {u"</indent", CTLTEXTML_TAG_INDENT + CTLTEXTML_TAG_CLOSE},
    {u"<li", CTLTEXTML_TAG_LI},
    {u"</li", CTLTEXTML_TAG_LI + CTLTEXTML_TAG_CLOSE},
    {u"<u", CTLTEXTML_TAG_U},
    {u"</u", CTLTEXTML_TAG_U + CTLTEXTML_TAG_CLOSE},
    {u"<s", CTLTEXTML_TAG_S},
    {u"</s", CTLTEXTML_TAG_S + CTLTEXTML_TAG_CLOSE},
};

// The "=" belongs to each name, so a match leaves the cursor on the first character of the value.
// The bare "=" entry is the value written straight after the tag name, as in "<img=3".
const TokenTableEntry s_paramEntries[] = {
    {u"halign=", CTLTEXTML_PARAM_HALIGN},
    {u"artSize=", CTLTEXTML_PARAM_ART_SIZE},
    {u"consumeV=", CTLTEXTML_PARAM_CONSUME_V},
    {u"fileId=", CTLTEXTML_PARAM_FILE_ID},
    {u"color=", CTLTEXTML_PARAM_COLOR},
    {u"size=", CTLTEXTML_PARAM_SIZE},
    {u"hoverColor=", CTLTEXTML_PARAM_HOVER_COLOR},
    {u"textFlow=", CTLTEXTML_PARAM_TEXT_FLOW},
    {u"viewPos=", CTLTEXTML_PARAM_VIEW_POS},
    {u"viewSize=", CTLTEXTML_PARAM_VIEW_SIZE},
    {u"=", CTLTEXTML_PARAM_VALUE},
    {u"text=", CTLTEXTML_PARAM_TEXT},
};
// Checks only the count; a new parameter also needs its kind at the matching index of
// s_paramKinds.
static_assert(std::size(s_paramEntries) == CTLTEXTML_PARAMS);

// None of these ids is 0, so a halign of 0 still means that no alignment was read.
const TokenTableEntry s_alignEntries[] = {
    {u"center", CTLTEXTML_ALIGN_CENTER},
    {u"left", CTLTEXTML_ALIGN_LEFT},
    {u"right", CTLTEXTML_ALIGN_RIGHT},
};

// Colours are ARGB with full alpha, held in the table's signed id and cast back to unsigned when
// "@Name" is resolved.
const TokenTableEntry s_colorEntries[] = {
    {u"CinName", (int32_t)0xFFFFD373},       {u"ItemCommon", (int32_t)0xFFFFFFFF},
    {u"ItemEnhance", (int32_t)0xFFA0F5F8},   {u"ItemUncommon", (int32_t)0xFFB38AEC},
    {u"ItemRare", (int32_t)0xFFFFD24F},      {u"ItemUnique", (int32_t)0xFF00FF00},
    {u"ItemUniquePvp", (int32_t)0xFFED1C24}, {u"ItemDull", (int32_t)0xFFA0A0A0},
    {u"ItemBasic", (int32_t)0xFFFFFFFF},     {u"ItemBonus", (int32_t)0xFFA0F5F8},
    {u"ItemAssign", (int32_t)0xFF6CC16D},    {u"ItemCustom", (int32_t)0xFFA0A0A0},
    {u"ItemRestrict", (int32_t)0xFFF67D4D},  {u"ItemSell", (int32_t)0xFFFFFF00},
    {u"Label", (int32_t)0xFFFFEAB8},         {u"Quest", (int32_t)0xFF00FF00},
    {u"SkillDull", (int32_t)0xFFA0A0A0},     {u"Warning", (int32_t)0xFFED0002},
};
static_assert(std::size(s_colorEntries) == 18);

TokenTable s_tags, s_params, s_aligns, s_colors;

// The kind of value each parameter takes, and its error.
enum : uint32_t
{
    KIND_ALIGN,
    KIND_COORD,
    KIND_NUMBER,
    KIND_COLOR,
    KIND_TEXT,
};

// Indexed by CTLTEXTML_PARAM_*, so the order must follow that enum: index 5 is the size parameter
// and takes a coordinate.
constexpr uint32_t s_paramKinds[CTLTEXTML_PARAMS] = {
    KIND_ALIGN, KIND_COORD,  KIND_NUMBER, KIND_NUMBER, KIND_COLOR,  KIND_COORD,
    KIND_COLOR, KIND_NUMBER, KIND_COORD,  KIND_COORD,  KIND_NUMBER, KIND_TEXT,
};

// Indexed by KIND_*, in the same order. Each message takes exactly one string, the text from the
// failing parameter on.
const char16_t* const s_kindErrors[] = {
    u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: "
    u"\"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: "
    u"\"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".",
};

// The terminator does not count as blank, so loops that skip blanks stop at the end of the text.
bool IIsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r';
}

bool IParseDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Gives -1 for anything that is not a hex digit, the terminator included, which is what ends the
// callers' digit loops in time.
int IHexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// A name up to a blank, ">" or the end, copied (cut to the buffer) with its terminator.
void IReadName(const char16_t** cursor, char16_t (&name)[NAME_CHARS])
{
    const char16_t* p = *cursor;
    unsigned n = 0;
    while (*p && *p != u'>' && !IIsBlank(*p))
    {
        // Characters that do not fit are dropped but still stepped over, so the cursor ends behind
        // the whole name, not in its middle.
        if (n + 1 < NAME_CHARS)
            name[n++] = *p;
        ++p;
    }
    name[n] = 0;
    *cursor = p;
}

// Stops in front of ">" without consuming it, because CtlTextMlParseSeries needs to see it to end
// the tag.
void ISkipToBlankOrEnd(const char16_t** cursor)
{
    const char16_t* p = *cursor;
    while (*p && *p != u'>' && !IIsBlank(*p))
        ++p;
    *cursor = p;
}

// The kind picks the reader and the parameter picks the field that receives the result. On false
// the caller leaves the flag bit clear, even where a field has been written.
bool IParseValue(const char16_t** cursor, uint32_t kind, uint32_t param, CtlTextMlTagParams* params,
                 bool report)
{
    switch (kind)
    {
        case KIND_ALIGN:
        {
            char16_t name[NAME_CHARS];
            IReadName(cursor, name);
            int32_t id;
            if (!TokenTableFind(&s_aligns, name, &id))
                return false;
            params->halign = (uint32_t)id;
            return true;
        }
        case KIND_COORD:
        {
            // The last branch stands for viewSize, the one coordinate parameter left; another
            // KIND_COORD parameter needs its own branch here or it would overwrite viewSize.
            Vec2* out = param == CTLTEXTML_PARAM_ART_SIZE   ? &params->artSize
                        : param == CTLTEXTML_PARAM_SIZE     ? &params->size
                        : param == CTLTEXTML_PARAM_VIEW_POS ? &params->viewPos
                                                            : &params->viewSize;
            return CtlTextMlParseCoordinate(cursor, out, report);
        }
        case KIND_NUMBER:
        // Numbers and colours share one reader, so the plain "=" value accepts every spelling:
        // "<c=@Quest" and "<img=3" both arrive here.
        case KIND_COLOR:
        {
            // Falls through to the plain "=" value, so a new numeric or colour parameter has to be
            // added to this chain.
            uint32_t* out = param == CTLTEXTML_PARAM_CONSUME_V     ? &params->consumeV
                            : param == CTLTEXTML_PARAM_FILE_ID     ? &params->fileId
                            : param == CTLTEXTML_PARAM_COLOR       ? &params->color
                            : param == CTLTEXTML_PARAM_HOVER_COLOR ? &params->hoverColor
                            : param == CTLTEXTML_PARAM_TEXT_FLOW   ? &params->textFlow
                                                                   : &params->value;
            return CtlTextMlParseUnsigned(cursor, out, true, report);
        }
        // Text runs to the end of the tag, blanks included, so "text=" has to be the last
        // parameter: in "text=Go on color=#FF0000" the colour becomes part of the text.
        default:
        {
            // Up to ">" or the end; what does not fit before the terminator is dropped.
            const char16_t* p = *cursor;
            unsigned n = 0;
            while (*p && *p != u'>')
            {
                // Keeps at most 127 characters, leaving room for the terminator.
                if (n + 1 < CTLTEXTML_TEXT_CHARS)
                    params->text[n++] = *p;
                ++p;
            }
            params->text[n] = 0;
            *cursor = p;
            return true;
        }
    }
}

} // namespace

void CtlTextMlTablesInit()
{
    TokenTableInit(&s_tags, (unsigned)std::size(s_tagEntries), s_tagEntries);
    TokenTableInit(&s_params, (unsigned)std::size(s_paramEntries), s_paramEntries);
    TokenTableInit(&s_aligns, (unsigned)std::size(s_alignEntries), s_alignEntries);
    TokenTableInit(&s_colors, (unsigned)std::size(s_colorEntries), s_colorEntries);
}

// Puts default-constructed tables in place, so CtlTextMlTablesInit has to run again before the
// next lookup.
void CtlTextMlTablesRelease()
{
    s_tags = TokenTable();
    s_params = TokenTable();
    s_aligns = TokenTable();
    s_colors = TokenTable();
}

// Callers pass a context that runs on to the end of the whole decoded text; cutting after the
// first ">" limits the log line to the tag at fault. A ">" in the format itself would cut the
// message there, before its context.
void CtlTextMlReportError(const char16_t* format, ...)
{
    char16_t text[REPORT_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, REPORT_CHARS, format, args);
    va_end(args);
    for (char16_t* p = text; *p; ++p)
        if (*p == u'>')
        {
            // Stays inside the buffer: *p is not the terminator, so p[1] is at most the terminator
            // itself.
            p[1] = 0;
            break;
        }
    // Logged as an argument, not as the format, since markup may contain percent signs.
    LogMsgW(LOG_ERROR, u"%s", text);
}

// The first character selects the notation: "#" colour, "@" colour name, "$" text style, "0x"
// hexadecimal, otherwise decimal. With none of these it fails and leaves the cursor where it was.
bool CtlTextMlParseUnsigned(const char16_t** cursor, uint32_t* value, bool separators, bool report)
{
    const char16_t* start = *cursor;
    const char16_t* p = start;
    bool ok = false;
    uint64_t number = 0;
    if (*p == u'#')
    {
        ++p;
        ok = true;
        // Exactly six digits are read; a seventh is left for the caller to skip. The text's
        // terminator counts as a non-hex character, so a short colour ends the loop.
        for (unsigned i = 0; i < 6; ++i, ++p)
        {
            const int digit = IHexValue(*p);
            if (digit < 0)
            {
                if (report)
                    CtlTextMlReportError(
                        u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found "
                        u"in some text that should be a set of six hex digits. Both upper and "
                        u"lower case letters are accepted. Example of a correct number: "
                        u"\"#32F00d\". Context: \"%s\".",
                        start);
                ok = false;
                break;
            }
            number = number << 4 | (uint32_t)digit;
        }
        // Makes the colour opaque: "#32F00d" becomes 0xFF32F00D.
        number |= 0xFF000000u;
    }
    else if (*p == u'@' || *p == u'$')
    {
        const bool color = *p == u'@';
        ++p;
        char16_t name[NAME_CHARS];
        IReadName(&p, name);
        if (color)
        {
            int32_t id;
            ok = TokenTableFind(&s_colors, name, &id) != 0;
            number = (uint32_t)id;
        }
        else
        {
            // A negative result means the style name is unknown.
            const int32_t style = FrameTextStyleFind(name);
            ok = style >= 0;
            number = (uint32_t)style;
        }
    }
    else if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X'))
    {
        p += 2;
        unsigned digits = 0;
        // Eight digits at most, so the number fits 32 bits; further digits stay unread. Unlike
        // "#", no alpha is added, so "0xFF0000" as a colour has alpha 0. "0x" without a digit
        // fails.
        for (int digit; digits < 8 && (digit = IHexValue(*p)) >= 0; ++p, ++digits)
            number = number << 4 | (uint32_t)digit;
        ok = digits > 0;
    }
    else if (IParseDigit(*p))
    {
        ok = true;
        // All digits are consumed even after an overflow, and ok is not set again, so a later wrap
        // of the 64-bit number cannot turn the failure back into success. 4294967295 passes,
        // 4294967296 fails.
        for (; IParseDigit(*p); ++p)
        {
            number = number * 10 + (uint32_t)(*p - u'0');
            if (number > 0xFFFFFFFFu)
                ok = false;
        }
        // Only a warning: "1,234" still succeeds with the value 1 and the cursor on the comma, and
        // CtlTextMlParseSeries then skips ",234".
        if (separators && (*p == u',' || *p == u'.') && IParseDigit(p[1]) && report)
            CtlTextMlReportError(
                u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was "
                u"found inside of text for an unsigned integer. If this is because of a numerical "
                u"substitution being made during text decoding, please use \"[nosep]\" to remove "
                u"these digit serperators. Context: \"%s\".",
                start);
    }
    *cursor = p;
    *value = ok ? (uint32_t)number : 0xFFFFFFFFu;
    // The failure value 0xFFFFFFFF can also be read from good input such as 4294967295, so only
    // the return value tells the two apart.
    return ok;
}

// Reads "(x, y)" with blanks allowed around both numbers. A failure may still leave the dimensions
// read so far in the value: "(200 100)" fails at the missing comma and leaves {200, 0}. Callers
// have to go by the return value.
bool CtlTextMlParseCoordinate(const char16_t** cursor, Vec2* value, bool report)
{
    const char16_t* start = *cursor;
    const char16_t* p = start;
    *value = {0, 0};
    if (*p != u'(')
    {
        if (report)
            CtlTextMlReportError(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates "
                                 u"must begin with a left parenthesis. Example: \"(200, 100)\" "
                                 u"Context: \"%s\".",
                                 start);
        return false;
    }
    ++p;
    float dims[2] = {0, 0};
    for (unsigned d = 0; d < 2; ++d)
    {
        while (IIsBlank(*p))
            ++p;
        const char16_t* end = p;
        // At the end of the text or the tag no conversion is tried; end stays equal to p and the
        // missing number is reported below.
        const float v = (*p && *p != u'>') ? StrToFloat(p, &end) : 0;
        if (end == p)
        {
            if (report)
                CtlTextMlReportError(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u "
                                     u"dimensions were expected, but only %u dimension(s) could "
                                     u"be parsed out. Context: \"%s\".",
                                     2u, d, start);
            *cursor = p;
            *value = {dims[0], dims[1]};
            return false;
        }
        // A number too large for a float reads as infinite: like one beyond what a frame can
        // hold, it fails the coordinate, so the tag keeps its default.
        if (!std::isfinite(v) || std::fabs(v) > FRAME_COORD_LIMIT)
        {
            if (report)
                CtlTextMlReportError(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Dimension "
                                     u"%u is beyond the %u units a frame can hold. Context: "
                                     u"\"%s\".",
                                     d + 1, (unsigned)FRAME_COORD_LIMIT, start);
            *cursor = end;
            *value = {dims[0], dims[1]};
            return false;
        }
        dims[d] = v;
        p = end;
        while (IIsBlank(*p))
            ++p;
        // Only the first number is followed by a comma; what follows the second is checked after
        // the loop.
        if (d == 0)
        {
            if (*p != u',')
            {
                if (report)
                    CtlTextMlReportError(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A "
                                         u"dimension delimeter was expected, but could not be "
                                         u"found. Context: \"%s\".",
                                         start);
                *cursor = p;
                *value = {dims[0], dims[1]};
                return false;
            }
            ++p;
        }
    }
    *value = {dims[0], dims[1]};
    // The closing parenthesis may be missing when the tag or the text ends there, so "(200, 100>"
    // is accepted. The ">" is left for CtlTextMlParseSeries.
    if (*p == u')')
        ++p;
    else if (*p && *p != u'>')
    {
        if (report)
            CtlTextMlReportError(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions "
                                 u"were expected, but the coordinate's end was not found after %u "
                                 u"dimensions were parsed out. Context: \"%s\".",
                                 2u, 2u, start);
        *cursor = p;
        return false;
    }
    *cursor = p;
    return true;
}

// The flags are not cleared here, so params should come in freshly constructed; a bit already set
// would make that parameter count as a duplicate. tagStart serves only as context for the
// duplicate warning.
void CtlTextMlParseSeries(const char16_t** cursor, const char16_t* tagStart,
                          CtlTextMlTagParams* params, bool report)
{
    const char16_t* p = *cursor;
    for (;;)
    {
        while (IIsBlank(*p))
            ++p;
        // The ">" is consumed only here, which puts the cursor on the first character after the
        // tag. In an unclosed tag it stays on the terminator.
        if (*p == u'>')
        {
            ++p;
            break;
        }
        if (!*p)
            break;
        const char16_t* paramStart = p;
        int32_t id;
        if (!TokenTableMatch(&s_params, &p, &id))
        {
            if (report)
                CtlTextMlReportError(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter "
                                     u"name detected. Context: \"%s\".",
                                     paramStart);
            // The character at p is neither blank, ">" nor the end, so this moves at least one
            // character and the loop cannot stall. A blank inside an unknown parameter's value
            // splits it: "foo=(1, 2)" is reported twice, at "foo=" and at "2)".
            ISkipToBlankOrEnd(&p);
            continue;
        }
        const uint32_t param = (uint32_t)id;
        // Only a value that was read successfully sets the bit, so a parameter may be given again
        // after a bad attempt. Otherwise the first good value stays.
        if (params->Has(param))
        {
            // The value is then read as if it were a parameter name.
            if (report)
                CtlTextMlReportError(u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag "
                                     u"parameter found and ignored. Full Context: \"%s\".",
                                     tagStart);
            continue;
        }
        // A bad coordinate is logged twice, by its reader with the details and here by kind. An
        // unknown alignment, colour or style name is logged only here.
        const uint32_t kind = s_paramKinds[param];
        if (IParseValue(&p, kind, param, params, report))
            params->flags |= 1u << param;
        else if (report)
            CtlTextMlReportError(s_kindErrors[kind], paramStart);
        // Drops whatever the reader left attached to the value, such as the "x" of "size=(1,2)x",
        // so that it is not taken for a parameter name.
        ISkipToBlankOrEnd(&p);
    }
    *cursor = p;
}

// Consumes the keyword alone; the parameters and the closing ">" are still ahead of the cursor for
// CtlTextMlParseSeries.
int CtlTextMlMatchTag(const char16_t** cursor, int32_t* tag)
{
    return TokenTableMatch(&s_tags, cursor, tag);
}
