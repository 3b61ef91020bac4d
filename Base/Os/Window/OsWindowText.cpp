// Fonts and text of the native dialog windows: FreeType faces chosen by fontconfig.
#include "Base/Os/Window/OsWindowLocal.h"
#include "Base/Os/OsSys.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{

// Hands out the handle by reference because IGetLibrary fills it in and OsWindowReleaseFontLibrary
// resets it.
FT_Library& ILibrary()
{
    static FT_Library s_library = nullptr;
    return s_library;
}

FT_Library IGetLibrary()
{
    FT_Library& library = ILibrary();
    if (!library && FT_Init_FreeType(&library) != 0)
    {
        LogMsg(LOG_ERROR, "Dialog fonts: FreeType did not start");
        // With the handle null after a failed start, the next call tries again.
        library = nullptr;
    }
    return library;
}

// Unicode of each Windows-1252 character.
const char16_t* IAnsiTable()
{
    // Built on the first call and then shared. Byte 0 ends a string, so it is set by hand and the
    // conversion starts at 1.
    static const struct Table
    {
        char16_t units[256];
        Table()
        {
            units[0] = 0;
            char one[2] = {0, 0};
            for (unsigned c = 1; c < 256; ++c)
            {
                one[0] = (char)c;
                char16_t wide[2] = {0, 0};
                StrFromAnsi(wide, one, 2);
                units[c] = wide[0];
            }
        }
    } s_table;
    return s_table.units;
}

// Pixel advance of one character, measured once and then read from font.advances. With no face, or
// when the glyph fails to load, 0 is stored, so the load is not tried again.
int IAdvance(OsWindowFont& font, uint8_t c)
{
    if (font.advances[c] >= 0)
        return font.advances[c];
    int advance = 0;
    // FreeType counts advances in 1/64 pixel, and adding 32 rounds to the nearest: 480 (7.5
    // pixels) gives 512 >> 6 = 8.
    if (font.face && FT_Load_Char(font.face, IAnsiTable()[c], FT_LOAD_DEFAULT) == 0)
        advance = (int)((font.face->glyph->advance.x + 32) >> 6);
    font.advances[c] = (int16_t)advance;
    return advance;
}

// Adds plain advances without kerning, just as the pen moves in OsWindowDrawText, so measured and
// drawn widths agree.
int IWidth(OsWindowFont& font, const char* text, unsigned count)
{
    int width = 0;
    for (unsigned i = 0; i < count; ++i)
        width += IAdvance(font, (uint8_t)text[i]);
    return width;
}

// Bitmap pixels; right and bottom are exclusive.
struct Clip
{
    int left, top, right, bottom;
};

// Blends an 8-bit coverage bitmap in colour 0xRRGGBB into rows stored blue, green, red. Pixels are
// checked against clip alone, so clip must lie within the target bitmap.
void IBlendGlyph(uint8_t* pixels, unsigned stride, const Clip& clip, const FT_Bitmap& bitmap,
                 int x0, int y0, uint32_t colour)
{
    const uint8_t b = colour & 0xFF, g = (colour >> 8) & 0xFF, r = (colour >> 16) & 0xFF;
    for (unsigned row = 0; row < bitmap.rows; ++row)
    {
        const int y = y0 + (int)row;
        if (y < clip.top || y >= clip.bottom)
            continue;
        const uint8_t* src = bitmap.buffer + (ptrdiff_t)row * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col)
        {
            const int x = x0 + (int)col;
            const unsigned a = src[col];
            if (!a || x < clip.left || x >= clip.right)
                continue;
            uint8_t* d = pixels + (size_t)y * stride + (size_t)x * 3;
            // Weighted mean, with 127 added for rounding: colour 255 over 0 at coverage 128 gives
            // (32640 + 127) / 255 = 128.
            d[0] = (uint8_t)((d[0] * (255 - a) + b * a + 127) / 255);
            d[1] = (uint8_t)((d[1] * (255 - a) + g * a + 127) / 255);
            d[2] = (uint8_t)((d[2] * (255 - a) + r * a + 127) / 255);
        }
    }
}

bool IStartsWith(const char* s, const char* prefix)
{
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

bool IChineseTraditional(const char* locale)
{
    return IStartsWith(locale, "zh_TW") || IStartsWith(locale, "zh_HK") || IStartsWith(locale, "zh_MO");
}

} // namespace

// Matches the start of the LC_CTYPE locale name, so ja_JP gives 5. An unlisted locale gives 0,
// which makes OsWindowGetFontClass return 0 too.
unsigned OsWindowCodePageClass()
{
    const char* l = OsLocaleName("LC_CTYPE");
    if (IStartsWith(l, "ja"))
        return 5;
    if (IStartsWith(l, "zh"))
        return IChineseTraditional(l) ? 3 : 4;
    if (IStartsWith(l, "ko"))
        return 2;
    for (const char* p : {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq"})
        if (IStartsWith(l, p))
            return 6;
    for (const char* p : {"ru", "uk", "be", "bg", "sr", "mk"})
        if (IStartsWith(l, p))
            return 7;
    if (!strcmp(l, "C") || !strcmp(l, "POSIX") || IStartsWith(l, "C."))
        return 1;
    for (const char* p : {"en", "fr", "de", "it", "es", "ca", "eu", "gl", "pt", "nl", "da", "sv",
                          "nb", "nn", "no", "fi", "is", "ga", "af"})
        if (IStartsWith(l, p))
            return 1;
    return 0;
}

// Stricter about Chinese than OsWindowCodePageClass: a plain zh has code page class 4 but language
// 0, so OsWindowDrawText wraps it at spaces.
unsigned OsWindowUserLanguage()
{
    const char* l = OsLocaleName("LC_CTYPE");
    static const struct
    {
        const char* prefix;
        unsigned language;
    } kLanguages[] = {
        {"ko", 1}, {"fr", 2}, {"de", 3}, {"it", 4}, {"es", 5}, {"ca", 5}, {"eu", 5},
        {"gl", 5}, {"ja", 8}, {"pl", 9}, {"ru", 10},
    };
    if (IStartsWith(l, "zh"))
    {
        if (IChineseTraditional(l))
            return 6;
        return (IStartsWith(l, "zh_CN") || IStartsWith(l, "zh_SG")) ? 7 : 0;
    }
    for (const auto& entry : kLanguages)
        if (IStartsWith(l, entry.prefix))
            return entry.language;
    return 0;
}

// Fills *font on failure as well: the face stays null and ascent and descent stay 0, so such a
// font measures as zero width and draws nothing. On success the face must later go to
// OsWindowFreeFont.
bool OsWindowCreateFont(OsWindowFont* font, int height, bool bold, bool underline, unsigned dpi)
{
    memset(font, 0, sizeof(*font));
    // Bytes of 0xFF make each int16_t -1, the unmeasured mark that IAdvance tests.
    memset(font->advances, 0xFF, sizeof(font->advances));
    font->height = height;
    font->bold = bold;
    font->underline = underline;
    FT_Library library = IGetLibrary();
    if (!library || !FcInit())
        return false;

    FcPattern* pattern = FcNameParse((const FcChar8*)"sans-serif");
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int faceIndex = 0;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
    {
        if (match)
            FcPatternDestroy(match);
        LogMsg(LOG_ERROR, "Dialog fonts: no sans-serif font");
        return false;
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex);
    // file points into match, so the pattern is destroyed after the face is opened.
    const FT_Error error = FT_New_Face(library, (const char*)file, faceIndex, &font->face);
    FcPatternDestroy(match);
    if (error)
    {
        font->face = nullptr;
        LogMsg(LOG_ERROR, "Dialog fonts: cannot load a face (error %d)", error);
        return false;
    }

    FT_Face face = font->face;
    // Scales from 96 DPI, rounding down: -12 at 144 DPI gives 12 * 144 / 96 = 18.
    const int pixels = (int)((unsigned)(height < 0 ? -height : height) * dpi / 96);
    unsigned em = (unsigned)(pixels > 0 ? pixels : 1);
    if (height > 0 && face->ascender - face->descender > 0)
    {
        // A positive height is the cell (ascent plus descent), as dialog fonts count it.
        em = (unsigned)((int64_t)pixels * face->units_per_EM / (face->ascender - face->descender));
        if (!em)
            em = 1;
    }
    FT_Set_Pixel_Sizes(face, 0, em);
    // Both are rounded up from 1/64 pixel, so 910 (about 14.2) gives 15. FreeType's descender is
    // negative below the baseline and is stored here as a positive distance.
    font->ascent = (int)((face->size->metrics.ascender + 63) >> 6);
    font->descent = (int)((-face->size->metrics.descender + 63) >> 6);
    return true;
}

// Faces must go before OsWindowReleaseFontLibrary, because FT_Done_FreeType destroys the library's
// remaining faces and would leave font->face dangling.
void OsWindowFreeFont(OsWindowFont* font)
{
    if (font->face)
        FT_Done_Face(font->face);
    font->face = nullptr;
}

void OsWindowReleaseFontLibrary()
{
    FT_Library& library = ILibrary();
    if (library)
    {
        FT_Done_FreeType(library);
        // Fontconfig's configuration was loaded for these fonts; let it go with them.
        FcFini();
    }
    library = nullptr;
}

// The font is added even when OsWindowCreateFont fails, so the returned index is valid either way.
// The array's copy of the struct takes over the face, which is sized for the window's present DPI.
unsigned OsWindowAddFont(OsWindow* window, int height, bool bold, bool underline)
{
    OsWindowRecord& r = OsWindowGetRecord(window);
    OsWindowFont font;
    OsWindowCreateFont(&font, height, bold, underline, r.dpi);
    return r.fonts.Add(font);
}

// Width in 96-DPI units, rounded down: 150 pixels at 144 DPI give 100. Outside a repaint, or for
// an unknown index, the answer is 0.
unsigned OsWindowGetTextWidth(OsWindow* window, unsigned fontIndex, const char* text)
{
    OsWindowRecord& r = OsWindowGetRecord(window);
    if (!r.memDc || fontIndex >= r.fonts.Count())
        return 0;
    return (unsigned)IWidth(r.fonts[fontIndex], text, StrLenAnsi(text)) * 96 / r.dpi;
}

unsigned OsWindowGetFontHeight(OsWindow* window, unsigned fontIndex)
{
    OsWindowRecord& r = OsWindowGetRecord(window);
    if (fontIndex >= r.fonts.Count())
        return 0;
    const int height = r.fonts[fontIndex].height;
    return (unsigned)(height < 0 ? -height : height);
}

unsigned OsWindowGetFontClass(OsWindow* window, unsigned fontIndex)
{
    if (!OsWindowCodePageClass() || !OsWindowUserLanguage())
        return 0;
    const unsigned height = OsWindowGetFontHeight(window, fontIndex);
    return height <= 11 ? 1 : (height <= 17 ? 2 : 3);
}

unsigned OsWindowGetLineHeight(OsWindow* window, unsigned fontIndex)
{
    OsWindowRecord& r = OsWindowGetRecord(window);
    if (fontIndex >= r.fonts.Count())
        return 0;
    const OsWindowFont& font = r.fonts[fontIndex];
    return (unsigned)(font.ascent + font.descent) * 96 / r.dpi;
}

// The class number itself is the gap, so it ranges from 0 to 3.
unsigned OsWindowGetLineGap(OsWindow* window, unsigned fontIndex)
{
    return OsWindowGetFontClass(window, fontIndex);
}

// Draws one line, the first of text, and sets *next to where the following one starts, so a caller
// can draw a paragraph by passing *next back in. rect is in 96-DPI units and is scaled to bitmap
// pixels first.
void OsWindowDrawText(OsWindow* window, unsigned fontIndex, uint32_t colour, const OsWindowRect& rect,
                      unsigned flags, const char* text, const char** next)
{
    OsWindowRecord& r = OsWindowGetRecord(window);
    const Clip box = {(int)OsWindowScale(r, rect.left), (int)OsWindowScale(r, rect.top),
                      (int)OsWindowScale(r, rect.right), (int)OsWindowScale(r, rect.bottom)};
    // Set before the early return, so a call that draws nothing hands back text itself.
    if (next)
        *next = text;
    if (!r.memDc || fontIndex >= r.fonts.Count() || !r.pixels)
        return;
    OsWindowFont& font = r.fonts[fontIndex];

    unsigned lineEnd = 0;
    while (text[lineEnd] && text[lineEnd] != '\n')
        ++lineEnd;
    unsigned cut = lineEnd;
    if (flags & OS_TEXT_WRAP)
    {
        const int width = box.right - box.left;
        unsigned fit = 0;
        for (int used = 0; fit < lineEnd; ++fit)
        {
            used += IAdvance(font, (uint8_t)text[fit]);
            if (used > width)
                break;
        }
        if (fit < lineEnd)
        {
            cut = fit;
            // East Asian text breaks anywhere; elsewhere lines break after a space.
            const unsigned codePage = OsWindowCodePageClass(), language = OsWindowUserLanguage();
            const bool anywhere = (codePage == 5 && language == 8) || (codePage == 2 && language == 1) ||
                                  (codePage == 3 && language == 6) || (codePage == 4 && language == 7);
            if (!anywhere && text[cut] != ' ')
            {
                // Backs up to just after the last space: "hello world" overflowing at index 8 is
                // cut at 6, before "world". With no space to break after, the word is split where
                // it overflows.
                unsigned space = cut;
                while (space > 0 && text[space - 1] != ' ')
                    --space;
                if (space > 1)
                    cut = space;
            }
        }
    }

    const int lineWidth = IWidth(font, text, cut);
    int x = box.left;
    if (flags & OS_TEXT_RIGHT)
        x = box.right - lineWidth;
    else if (flags & OS_TEXT_CENTER)
        x = (box.left + box.right) / 2 - lineWidth / 2;
    int baseline;
    if (flags & OS_TEXT_BOTTOM)
        baseline = box.bottom - font.descent;
    else
    {
        int top = box.top;
        if (flags & OS_TEXT_VCENTER)
        {
            // Centres by the nominal height, not ascent plus descent: a 12-pixel font in a
            // 30-pixel box moves down 9. A font as tall as the box or taller stays at the top.
            const int fontPixels = (int)OsWindowScale(r, font.height < 0 ? -font.height : font.height);
            const int boxHeight = box.bottom - box.top;
            if (fontPixels < boxHeight)
                top += (boxHeight - fontPixels) / 2;
        }
        baseline = top + font.ascent;
    }

    // Wrapped lines are clipped to the bitmap alone and may run past the box; others are clipped
    // to the part of the box inside the bitmap.
    Clip clip = {0, 0, (int)r.bitmapWidth, (int)r.bitmapHeight};
    if (!(flags & OS_TEXT_WRAP))
    {
        clip.left = box.left > 0 ? box.left : 0;
        clip.top = box.top > 0 ? box.top : 0;
        clip.right = box.right < clip.right ? box.right : clip.right;
        clip.bottom = box.bottom < clip.bottom ? box.bottom : clip.bottom;
    }
    const unsigned stride = r.bitmapWidth * 3;
    int pen = x;
    for (unsigned i = 0; i < cut && font.face; ++i)
    {
        const uint8_t c = (uint8_t)text[i];
        if (FT_Load_Char(font.face, IAnsiTable()[c], FT_LOAD_RENDER) == 0)
        {
            const FT_GlyphSlot g = font.face->glyph;
            IBlendGlyph(r.pixels, stride, clip, g->bitmap, pen + g->bitmap_left, baseline - g->bitmap_top,
                        colour);
        }
        // IWidth has already measured these characters, so this reads stored advances. The pen
        // moves on even when the glyph could not be rendered.
        pen += IAdvance(font, c);
    }
    if (font.underline && font.face && cut)
    {
        const FT_Face face = font.face;
        // The face gives the underline in font units, negative below the baseline. y_scale turns
        // them into 1/64 pixels: -192 becomes -3 after the shift, so the line starts 3 pixels
        // below the baseline.
        int position = -(int)(FT_MulFix(face->underline_position, face->size->metrics.y_scale) >> 6);
        int thickness = (int)(FT_MulFix(face->underline_thickness, face->size->metrics.y_scale) >> 6);
        if (position < 1)
            position = 1;
        if (thickness < 1)
            thickness = 1;
        uint8_t solid[1] = {255};
        for (int yy = 0; yy < thickness; ++yy)
            for (int xx = x; xx < pen; ++xx)
            {
                // A one-pixel bitmap at full coverage sends the underline through the same
                // clipping as the glyphs.
                FT_Bitmap dot = {};
                dot.rows = 1;
                dot.width = 1;
                dot.pitch = 1;
                dot.buffer = solid;
                IBlendGlyph(r.pixels, stride, clip, dot, xx, baseline + position + yy, colour);
            }
    }

    if (next)
    {
        // Spaces at the break are dropped and at most one newline is consumed, so a second newline
        // in a row comes back as an empty line.
        const char* rest = text + cut;
        while (*rest == ' ')
            ++rest;
        if (*rest == '\n')
            ++rest;
        *next = rest;
    }
}
