// Font range files: row "font.<font row>.<character range>" holds one glyph for every character
// of that range of the client's font table, drawn for that font's cell. Glyphs come from the
// project's own grid drawing of the characters 33 to 126 (Tools/FntBuiltin/glyphs.txt: 7 body
// rows and up to 2 below the baseline), scaled to the cell (12 grid rows: 2 above the body for
// accents, the 9 of the drawing, 1 below) and anti-aliased by the inked share of each pixel.
// Latin-1 letters with a diacritic are their base letter with a bar above; characters without a
// drawing are a box. The score chart's label font (row "ui.font.score-labels") is drawn the same
// way for the chart's cell.
#include "Tools/Content/Content.h"

#include "Tests/Support/FontRangeWriter.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Ui/Score/ScoreChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

namespace
{

constexpr unsigned kCellRows = 12; // grid rows of a cell
constexpr unsigned kBodyRow = 2;   // where the drawing's first row sits

using IGrid = std::vector<std::string>; // '#' ink, one string per grid row of the cell

// The drawings by character, each placed in a cell grid.
bool IReadDrawings(const std::string& path, std::map<char16_t, IGrid>* out, std::string* error)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("# ", 0) != 0)
            lines.push_back(line);
    auto isRow = [](const std::string& line)
    { return !line.empty() && line.find_first_not_of("#.") == std::string::npos; };
    size_t at = 0;
    for (char16_t code = 33; code < 127; ++code)
    {
        if (at >= lines.size() || lines[at] != std::string(1, (char)code))
        {
            *error = path + ": no drawing of '" + std::string(1, (char)code) + "'";
            return false;
        }
        ++at;
        IGrid rows;
        while (at < lines.size() && rows.size() < 9 && isRow(lines[at]) &&
               (rows.empty() || lines[at].size() == rows[0].size()))
            rows.push_back(lines[at++]);
        IGrid cell(kCellRows, std::string(rows[0].size(), '.'));
        for (size_t r = 0; r < rows.size(); ++r)
            cell[kBodyRow + r] = rows[r];
        (*out)[code] = cell;
    }
    return true;
}

// The base letter of a Latin-1 character with a diacritic (0 for none), and the stand-in drawing
// of the other Latin-1 characters.
char16_t IBaseLetter(char16_t ch)
{
    static const char s_letters[] =
        "AAAAAA_CEEEEIIII_NOOOOO__UUUUY__aaaaaa_ceeeeiiii_nooooo__uuuuy_y";
    if (ch < 0xC0 || ch > 0xFF)
        return 0;
    const char base = s_letters[ch - 0xC0];
    return base == '_' ? 0 : (char16_t)base;
}

char16_t IStandIn(char16_t ch)
{
    static const char s_standIns[] = "!cLoY|S\"Ca<--R-o+23'uP.,1o>%%%?";
    if (ch >= 0xA1 && ch <= 0xBF)
        return (char16_t)s_standIns[ch - 0xA1];
    static const std::map<char16_t, char> s_others = {
        {0xC6, 'A'}, {0xD0, 'D'}, {0xD7, 'x'}, {0xD8, 'O'}, {0xDE, 'P'}, {0xDF, 'B'},
        {0xE6, 'a'}, {0xF0, 'd'}, {0xF7, ':'}, {0xF8, 'o'}, {0xFE, 'p'}};
    const auto it = s_others.find(ch);
    return it == s_others.end() ? 0 : (char16_t)it->second;
}

IGrid IGlyphGrid(const std::map<char16_t, IGrid>& drawings, char16_t ch)
{
    if (const auto it = drawings.find(ch); it != drawings.end())
        return it->second;
    if (const char16_t base = IBaseLetter(ch))
    {
        IGrid cell = drawings.at(base);
        unsigned first = 0;
        while (first < kCellRows && cell[first].find('#') == std::string::npos)
            ++first;
        const unsigned row = first >= 2 ? first - 2 : 0;
        const size_t middle = cell[row].size() / 2;
        cell[row][middle] = '#';
        if (middle > 0)
            cell[row][middle - 1] = '#';
        return cell;
    }
    if (const char16_t standIn = IStandIn(ch))
        return drawings.at(standIn);
    // A box over the body.
    IGrid cell(kCellRows, std::string(4, '.'));
    for (unsigned r = kBodyRow; r < kBodyRow + 7; ++r)
        cell[r] = (r == kBodyRow || r == kBodyRow + 6) ? "####" : "#..#";
    return cell;
}

// The glyph's record for a cell of `height` pixels and glyphs at most `maxWidth` wide.
std::vector<uint8_t> IRenderGlyph(const IGrid& cell, unsigned height, unsigned maxWidth)
{
    const double sy = (double)height / kCellRows;
    const double sx = std::min(sy, (double)maxWidth / (double)cell[0].size());
    const unsigned width =
        std::max(1u, std::min(maxWidth, (unsigned)std::ceil(sx * (double)cell[0].size())));
    // Each pixel's coverage is the inked share of its area in the grid, as the nearest level.
    static const std::vector<uint8_t> nearest = []
    {
        std::vector<uint8_t> table(256);
        for (int coverage = 0; coverage < 256; ++coverage)
        {
            unsigned best = 0;
            for (unsigned l = 1; l < 16; ++l)
                if (std::abs(kFontRangeLevels[l] - coverage) <
                    std::abs(kFontRangeLevels[best] - coverage))
                    best = l;
            table[coverage] = kFontRangeLevels[best];
        }
        return table;
    }();
    std::vector<uint8_t> px((size_t)width * height, 0);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            const double x0 = x / sx, x1 = (x + 1) / sx, y0 = y / sy, y1 = (y + 1) / sy;
            double ink = 0;
            for (size_t gy = (size_t)y0; gy < kCellRows && (double)gy < y1; ++gy)
            {
                const double oy = std::min(y1, gy + 1.0) - std::max(y0, (double)gy);
                for (size_t gx = (size_t)x0; gx < cell[gy].size() && (double)gx < x1; ++gx)
                    if (cell[gy][gx] == '#')
                        ink += oy * (std::min(x1, gx + 1.0) - std::max(x0, (double)gx));
            }
            px[(size_t)y * width + x] =
                nearest[(size_t)std::lround(255 * ink / ((x1 - x0) * (y1 - y0)))];
        }
    // The record holds the inked rows; the rows above them are its top.
    unsigned top = 0, bottom = height;
    auto blank = [&](unsigned row)
    {
        return std::all_of(px.begin() + (ptrdiff_t)row * width,
                           px.begin() + (ptrdiff_t)(row + 1) * width, [](uint8_t p) { return !p; });
    };
    while (top + 1 < bottom && blank(top))
        ++top;
    while (bottom - 1 > top && blank(bottom - 1))
        --bottom;
    const std::vector<uint8_t> rows(px.begin() + (ptrdiff_t)top * width,
                                    px.begin() + (ptrdiff_t)bottom * width);
    return EncodeGlyph(top, width, bottom - top, rows);
}

} // namespace

bool ContentWriteFontRange(const ContentSources& sources, const ContentRow& row,
                           std::vector<uint8_t>* out, std::string* error)
{
    unsigned fontRow = 0, range = 0;
    char end = 0;
    if (sscanf(row.name.c_str(), "font.%u.%u%c", &fontRow, &range, &end) != 2 ||
        fontRow >= CONST_FONTS || range >= CONST_FONT_RANGES)
    {
        *error = "not a font range file's name: " + row.name;
        return false;
    }
    static std::map<char16_t, IGrid> s_drawings;
    if (s_drawings.empty() &&
        !IReadDrawings(sources.root + "/Tools/FntBuiltin/glyphs.txt", &s_drawings, error))
        return false;
    const ConstFontRow* font = ConstFontGet(fontRow);
    const ConstFontRange& chars = ConstFontGetCharRanges()[range];
    const unsigned height = font->metric2, maxWidth = font->metric1;
    for (uint32_t ch = chars.first; ch <= chars.last; ++ch)
    {
        const std::vector<uint8_t> record =
            IRenderGlyph(IGlyphGrid(s_drawings, (char16_t)ch), height, maxWidth);
        out->insert(out->end(), record.begin(), record.end());
    }
    return true;
}

bool ContentWriteScoreLabelFont(const ContentSources& sources, const ContentRow&,
                                std::vector<uint8_t>* out, std::string* error)
{
    static std::map<char16_t, IGrid> s_drawings;
    if (s_drawings.empty() &&
        !IReadDrawings(sources.root + "/Tools/FntBuiltin/glyphs.txt", &s_drawings, error))
        return false;
    for (char16_t ch = SCORE_LABEL_FONT_FIRST; ch <= SCORE_LABEL_FONT_LAST; ++ch)
    {
        const std::vector<uint8_t> record =
            IRenderGlyph(IGlyphGrid(s_drawings, ch), SCORE_LABEL_FONT_HEIGHT, SCORE_LABEL_FONT_GLYPH_WIDTH);
        out->insert(out->end(), record.begin(), record.end());
    }
    return true;
}
