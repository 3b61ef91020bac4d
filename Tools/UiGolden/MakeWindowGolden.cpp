// The reference program of the client's window after the login against the local realm
// (WindowScene.h): draws the picture pixel by pixel from the scene's values, the art of the
// content writer (UiContent.h), the font table's cell size of the scene's font row and the
// realm's font range files, read here with a reader of the glyph record layout of its own, and
// writes it as a PNG.
//   MakeWindowGolden <realm store folder> <output file>
//
// The rules, in the window's pixels (one frame unit a pixel, y down):
// - The backdrop covers the window in the stand-in's colour as a solid colour material holds it:
//   5-6-5 bits, each channel widened by repeating its high bits.
// - The window buttons are squares of ROOT_BUTTON_SIZE, ROOT_BUTTON_GAP from the top and right
//   edges and from each other, each its normal cell of the buttons' art as the client's image
//   lists show a cell: the centres of its outer texels at the square's edges, each pixel
//   blending the four texels nearest its centre by distance (ISampleCell).
// - The text is broken at spaces into lines no wider than the window less TEXT_MARGIN at either
//   side, and centred both ways as
//   the frame text layout centres (a line is the font's cell high, lines LINE_GAP apart, the
//   block's middle at the window's). Glyphs stand one after the other, each its record's width
//   plus a twenty-fourth of the cell apart (rounded up), a space a quarter of the cell; each
//   glyph's coverage blends the text colour over the backdrop, both in 4 bits as the font's
//   glyph pages hold them (a channel c as the nearest of the 16 levels k x 17). The client's font
//   core tucks glyphs against their neighbours' ink, so its lines run a little narrower: the
//   journey test compares the text's region loosely (see Tests/Tools/Realm/RealmJourneyTest.cpp).
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Support/Ui/WindowScene.h"
#include "Tools/Content/ContentIds.h"
#include "Tools/GlesGolden/GoldenGles.h"
#include "Vy/Const/ConstText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace windowscene;

struct IGlyph
{
    unsigned top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage; // width x height, rows from the top
};

// The coverage of each level nibble of the level coding.
constexpr uint8_t s_levels[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                                  198, 206, 214, 222, 231, 239, 247, 255};

// Nibbles of a record, low nibble of each byte first.
class INibbles
{
public:
    INibbles(const std::vector<uint8_t>& bytes, size_t at) : m_bytes(bytes), m_at(at * 2) {}
    bool Ok() const { return m_ok; }
    unsigned Next()
    {
        if (m_at / 2 >= m_bytes.size())
        {
            m_ok = false;
            return 0;
        }
        const unsigned nibble = (m_bytes[m_at / 2] >> (4 * (m_at & 1))) & 15;
        ++m_at;
        return nibble;
    }
    // A number: below 8 in one nibble; else the low three bits with the high bit set, then the
    // rest in one nibble, or 15 and the rest in two.
    unsigned Number()
    {
        const unsigned first = Next();
        if (first < 8)
            return first;
        const unsigned second = Next();
        if (second < 15)
            return (first & 7) | second << 3;
        const unsigned low = Next(), high = Next();
        return (first & 7) | low << 3 | high << 7;
    }
    // A run: 1 to 15 in one nibble; 15 starts a longer run continued by nibbles while they are 15.
    unsigned Run()
    {
        const unsigned first = Next();
        if (first < 15)
            return first + 1;
        unsigned n = 16;
        for (unsigned more = Next(); m_ok; more = Next())
        {
            n += more;
            if (more < 15)
                break;
        }
        return n;
    }
    // The byte after the record.
    size_t End() const { return (m_at + 1) / 2; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at;
    bool m_ok = true;
};

bool IReadGlyph(const std::vector<uint8_t>& bytes, size_t* at, IGlyph* glyph)
{
    INibbles in(bytes, *at);
    glyph->top = in.Number();
    glyph->width = in.Number() + 1;
    glyph->height = in.Number() + 1;
    const size_t count = (size_t)glyph->width * glyph->height;
    glyph->coverage.assign(count, 0);
    const unsigned coding = in.Next();
    size_t i = 0;
    if (coding == 0 || coding == 15)
    {
        // Runs of transparent and opaque pixels by turns.
        uint8_t value = coding ? 255 : 0;
        while (i < count && in.Ok())
        {
            const unsigned n = in.Run();
            for (unsigned k = 0; k < n && i < count; ++k)
                glyph->coverage[i++] = value;
            value = (uint8_t)(255 - value);
        }
    }
    else if (coding == 1)
    {
        // A level a pixel; the levels 0 and 15 are followed by their run.
        while (i < count && in.Ok())
        {
            const unsigned level = in.Next();
            const unsigned n = (level == 0 || level == 15) ? in.Run() : 1;
            for (unsigned k = 0; k < n && i < count; ++k)
                glyph->coverage[i++] = s_levels[level];
        }
    }
    else
        return false;
    *at = in.End();
    return in.Ok() && i == count;
}

std::vector<uint8_t> IReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// The glyphs of the font row's first two character ranges, from the realm's store.
bool IReadFont(const std::string& store, std::map<char, IGlyph>* glyphs)
{
    std::vector<ContentRow> rows;
    std::string error;
    if (!ContentReadIds(store + "/ids.tsv", &rows, &error))
    {
        fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    const ConstFontRange* ranges = ConstFontGetCharRanges();
    for (unsigned range = 0; range < 2; ++range)
    {
        const std::string name = "font." + std::to_string(FONT_ROW) + "." + std::to_string(range);
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const ContentRow& r) { return r.name == name; });
        if (row == rows.end())
        {
            fprintf(stderr, "the store has no %s\n", name.c_str());
            return false;
        }
        const std::vector<uint8_t> bytes = IReadFile(store + "/" + std::to_string(row->file));
        size_t at = 0;
        for (unsigned ch = ranges[range].first; ch <= ranges[range].last; ++ch)
        {
            IGlyph glyph;
            if (!IReadGlyph(bytes, &at, &glyph))
            {
                fprintf(stderr, "%s: a bad record for character %u\n", name.c_str(), ch);
                return false;
            }
            if (ch < 128)
                (*glyphs)[(char)ch] = glyph;
        }
    }
    return true;
}

struct ILayout
{
    unsigned cell, spacing, space;
    const std::map<char, IGlyph>* glyphs;

    unsigned Advance(char ch) const
    {
        if (ch == ' ')
            return space;
        const auto it = glyphs->find(ch);
        return (it == glyphs->end() ? 0 : it->second.width) + spacing;
    }
    unsigned Width(const std::string& text) const
    {
        unsigned w = 0;
        for (char ch : text)
            w += Advance(ch);
        return w;
    }
};

// Words joined by single spaces while they fit the width.
std::vector<std::string> IBreak(const ILayout& layout, const std::string& text, unsigned width)
{
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::string joined = line.empty() ? word : line + " " + word;
        if (!line.empty() && layout.Width(joined) > width)
        {
            lines.push_back(line);
            line = word;
        }
        else
            line = joined;
        at = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

unsigned IFourBits(unsigned channel)
{
    return (channel * 15 + 127) / 255 * 17;
}

uint32_t IWiden565(uint32_t argb)
{
    const uint32_t r5 = (argb >> 19) & 31, g6 = (argb >> 10) & 63, b5 = (argb >> 3) & 31;
    return uicontent::Color565(r5, g6, b5);
}

void IFill(RgbImage* image, unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint32_t argb)
{
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
        {
            uint8_t* p = &image->rgb[((size_t)y * image->width + x) * 3];
            p[0] = (uint8_t)(argb >> 16);
            p[1] = (uint8_t)(argb >> 8);
            p[2] = (uint8_t)argb;
        }
}

// The colour of the pixel (x, y) of a square of size pixels showing the art's cell at (ax, ay):
// the pixel's centre stands between texel centres, the cell's outer texel centres at the
// square's edges, and the four texels around it are blended by distance.
uint32_t ISampleCell(const uicontent::ArtSpec& art, const std::vector<uint32_t>& pixels, unsigned ax,
                     unsigned ay, unsigned size, unsigned x, unsigned y)
{
    auto axis = [size](unsigned p, unsigned cellSize, unsigned* t0, unsigned* t1, double* w)
    {
        const double s = (p + 0.5) * (double)(cellSize - 1) / (double)size;
        *t0 = std::min((unsigned)s, cellSize - 1);
        *t1 = std::min(*t0 + 1, cellSize - 1);
        *w = s - *t0;
    };
    unsigned x0, x1, y0, y1;
    double wx, wy;
    axis(x, art.cellWidth, &x0, &x1, &wx);
    axis(y, art.cellHeight, &y0, &y1, &wy);
    auto texel = [&](unsigned tx, unsigned ty) { return pixels[(size_t)(ay + ty) * art.width + ax + tx]; };
    uint32_t argb = 0xFF000000u;
    for (unsigned shift : {16u, 8u, 0u})
    {
        auto c = [shift](uint32_t v) { return (double)((v >> shift) & 0xFF); };
        const double top = c(texel(x0, y0)) * (1 - wx) + c(texel(x1, y0)) * wx;
        const double bottom = c(texel(x0, y1)) * (1 - wx) + c(texel(x1, y1)) * wx;
        argb |= (uint32_t)std::lround(top * (1 - wy) + bottom * wy) << shift;
    }
    return argb;
}

RgbImage IDraw(const std::map<char, IGlyph>& glyphs)
{
    RgbImage image;
    image.width = WIDTH;
    image.height = HEIGHT;
    image.rgb.resize((size_t)WIDTH * HEIGHT * 3);
    const uint32_t backdrop = IWiden565(BACKDROP);
    IFill(&image, 0, 0, WIDTH, HEIGHT, backdrop);

    // The buttons, right to left from the corner.
    const uicontent::ArtSpec* art = uicontent::FindArt(BUTTON_ART);
    const std::vector<uint32_t> artPixels = uicontent::ArtPixels(*art);
    const unsigned columns = art->width / art->cellWidth;
    const unsigned size = (unsigned)uicontent::ROOT_BUTTON_SIZE,
                   gap = (unsigned)uicontent::ROOT_BUTTON_GAP;
    for (unsigned i = 0; i < 3; ++i)
    {
        const unsigned cell = BUTTON_CELLS[i];
        const unsigned ax = (cell % columns) * art->cellWidth, ay = (cell / columns) * art->cellHeight;
        const unsigned x1 = WIDTH - gap - (2 - i) * (size + gap);
        for (unsigned y = 0; y < size; ++y)
            for (unsigned x = 0; x < size; ++x)
                IFill(&image, x1 - size + x, gap + y, x1 - size + x + 1, gap + y + 1,
                      ISampleCell(*art, artPixels, ax, ay, size, x, y));
    }

    // The text.
    const ConstFontRow* font = ConstFontGet(FONT_ROW);
    const unsigned cell = font->metric2;
    const ILayout layout = {cell, (cell + 23) / 24, (cell + 3) / 4, &glyphs};
    const std::vector<std::string> lines = IBreak(layout, TEXT, WIDTH - 2 * TEXT_MARGIN);
    const double h = cell;
    // Frame units, y up: the first line's bottom.
    const double bottom = HEIGHT / 2.0 + ((double)lines.size() * (h + LINE_GAP) - LINE_GAP) / 2 - h;
    for (size_t l = 0; l < lines.size(); ++l)
    {
        const double lineBottom = bottom - (double)l * (h + LINE_GAP);
        const int top = (int)std::lround(HEIGHT - (lineBottom + h));
        int x = (int)std::lround(WIDTH / 2.0 - layout.Width(lines[l]) / 2.0);
        for (char ch : lines[l])
        {
            const auto it = glyphs.find(ch);
            if (ch != ' ' && it != glyphs.end())
            {
                const IGlyph& g = it->second;
                for (unsigned gy = 0; gy < g.height; ++gy)
                    for (unsigned gx = 0; gx < g.width; ++gx)
                    {
                        const int px = x + (int)gx, py = top + (int)(g.top + gy);
                        const unsigned c = IFourBits(g.coverage[(size_t)gy * g.width + gx]);
                        if (!c || px < 0 || py < 0 || px >= (int)WIDTH || py >= (int)HEIGHT)
                            continue;
                        uint8_t* p = &image.rgb[((size_t)py * WIDTH + (unsigned)px) * 3];
                        for (unsigned k = 0; k < 3; ++k)
                        {
                            const int from = p[k],
                                      to = (int)IFourBits((TEXT_COLOR >> (16 - 8 * k)) & 0xFF);
                            p[k] = (uint8_t)(from + (to - from) * (int)c / 255);
                        }
                    }
            }
            x += (int)layout.Advance(ch);
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: MakeWindowGolden <realm store folder> <output file>\n");
        return 2;
    }
    std::map<char, IGlyph> glyphs;
    if (!IReadFont(argv[1], &glyphs))
        return 1;
    return GoldenWrite(argv[2], IDraw(glyphs)) ? 0 : 1;
}
