// The reference program of the attributes window's golden picture: draws the window of
// Tests/Support/Ui/AttribScene.h into an off-screen framebuffer of a Mesa surfaceless context with
// raw GL calls, from the scene's values and the window's and controls' published arrangement
// written out below, and writes the picture (top row first) as a PNG file. Nothing of the engine
// is linked. The scene's archive holds no skin art, so what shows is the window's own layout: its
// texts, the filled part of its bars and the rank buttons' art.
//   MakeAttribGolden <output file>
//
// The arrangement, in the picture's pixels (y up, one frame unit a pixel), beyond the text rules
// of GoldenUiDraw.h:
// - A text is placed in its rect: left-aligned at x0, or centred at (x0 + x1) / 2 - w / 2 rounded
//   half away from zero, where w is the line's width (6 a glyph; a number of one digit 5);
//   vertically centred at (y0 + y1) / 2 - 12, or at the top (y1 - 24).
// - A progress bar without skin fills the value's share of its width from the left in the
//   default colour of content layer 4 (0xFF808080) and is one and a half lines (36) high.
// - The window: the attribute list in a column of 230 (half the window's least width of 460) at
//   the left, 6 apart from a column holding, from the top, the doll (96 x 96) with the name line,
//   the badges and the professions line (24 each; only the player's name is given) 6 to its
//   right, 6, the experience panel, 6 and the tab control filling the rest. The doll draws
//   nothing here. The name is at the top of its line in the text style's colour (white).
// - An attribute row: decrease button, increase button and level 32 wide each, 6, the name in the
//   rest of the row; the level display keeps a unit free above and below its 32 high number, so
//   the row is 34 high, the buttons and the number 32 high centred in it, and 2 apart from the
//   next, the first at the list's top.
//   A rank button shows its art's image of the state (normal 0, lit 1, pressed 2, disabled 3, the
//   increase button's four after the decrease button's) over a 32 x 32 square centred in it, the
//   image spanning its cell less half a texel at each side, and its caption centred in the square
//   shifted by (dx, dy): dx -1 under the mouse, one less when disabled; dy -1 for the decrease
//   button, -2 for the increase button (-3 pressed, one less when disabled). The caption is 0xFFF0F0F0,
//   0xFFFFF5DF lit, 0xFFA0A0A0 disabled.
// - The experience bar is the skin's stat bar: 30 high (its text line, 24, + 2 and its margins of
//   2 all round); without fill art its client shows the value's share from the left in 0xFFFF00FF
//   and the rest of the track in 0xFF800080 (its border art is not in the archive).
// - The experience panel: the bar over the column's width, 6, two stat lines of 150 x 24, 6
//   apart. A stat line's client lies 2 inside its top and bottom; its label is at the left,
//   vertically centred in the client, its value box (the value's least width 23 plus margins
//   {6, 2, 6, 4}, the line height plus the same) at the right, centred in the client, and the
//   value centred in the box less its margins, glowing.
// - The tab control: tabs along its top as high as a caption's line with its margins (24 + 16;
//   never under 26), from 8 in, each the caption's width (at least the line height, 24) plus 32
//   wide; the selected one's caption centred in it less {16, 4, 16, 12}, the others' less
//   {16, 2, 16, 14}. The page's top edge lies 2 above the tabs' bottom
//   and its client 8 inside its left, bottom and right edges and 12 inside its top.
// - The faction page: the always shown faction's row first, at the client's top (no space above
//   the first row, no separator under the last): its icon art (32 x 32, drawn whole) at the left,
//   vertically centred on the block of the name at the top of a line (24) over the bar (36), the
//   block 4 to the icon's right and filling the client's width.
#include "Tests/Support/Ui/AttribScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <cmath>
#include <string>

namespace
{

using namespace attribscene;
using goldenui::GLOW;
using goldenui::PLAIN;

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;   // attribute, faction and stat names
constexpr uint32_t VALUE_COLOR = 0xFFF0F0F0;  // stat values
constexpr uint32_t BAR_COLOR = 0xFF808080;    // content layer 4's default colour
constexpr uint32_t STAT_FILLED = 0xFFFF00FF, STAT_EMPTY = 0xFF800080; // the stat bar without a fill art
constexpr uint32_t LEVEL_BELOW = 0xFFE65046, LEVEL_ABOVE = 0xFF4BB3F6, LEVEL_EVEN = 0xFFF0F0F0;

// The scene's text of the id (the window's stat labels 768 and 772, the tab captions 27539,
// 27540 and 61659).
std::u16string ITextOf(uint32_t id)
{
    for (const Text& t : TEXTS)
        if (t.id == id)
            return t.text;
    return u"";
}

std::u16string INumber(int32_t n)
{
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The width a line is centred by.
unsigned ILineWidth(const std::u16string& text, bool number)
{
    return number && text.size() == 1 ? 5 : (unsigned)(6 * text.size());
}

float IRoundHalfAway(float v)
{
    return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f);
}

float IVCentre(const Box& r)
{
    return (r.y0 + r.y1) / 2 - 12;
}

void ILeft(const Box& r, const std::u16string& text, uint32_t color)
{
    goldenui::Text(r.x0, IVCentre(r), text.c_str(), color, PLAIN);
}

void ICentred(const Box& r, const std::u16string& text, bool number, uint32_t color, goldenui::Effect effect)
{
    const unsigned w = ILineWidth(text, number);
    const float x = IRoundHalfAway((r.x0 + r.x1) / 2 - w / 2.0f);
    goldenui::Text(x, IVCentre(r), text.c_str(), color, effect, goldenui::Screen(), w);
}

Box IInset(const Box& r, float l, float b, float rt, float t)
{
    return {r.x0 + l, r.y0 + b, r.x1 - rt, r.y1 - t};
}

// Image `index` of the rank buttons' art over the box, its cells row by row.
void IRankImage(const Box& r, unsigned index)
{
    const float w = RANK_ART_WIDTH, h = RANK_ART_HEIGHT;
    const unsigned columns = RANK_ART_WIDTH / RANK_ART_CELL;
    const float u = (float)(index % columns * RANK_ART_CELL) / w + 0.5f / w;
    const float v = (float)(index / columns * RANK_ART_CELL) / h + 0.5f / h;
    static GLuint s_texture = GoldenArgbTexture(RANK_ART_WIDTH, RANK_ART_HEIGHT, RankArtTexels(), GL_LINEAR);
    goldenui::Quad(s_texture, {r.x0, r.y0, r.x1, r.y1}, u, v, u + (RANK_ART_CELL - 1) / w, v + (RANK_ART_CELL - 1) / h);
}

// A rank button at rest (not under the mouse, focused or pressed).
void IRankButton(const Box& button, unsigned kind, bool enabled, const std::u16string& caption)
{
    const float cx = (button.x0 + button.x1) / 2, cy = (button.y0 + button.y1) / 2, half = RANK_ART_CELL / 2.0f;
    IRankImage({cx - half, cy - half, cx + half, cy + half}, (enabled ? 0 : 3) + 4 * kind);
    const float dx = enabled ? 0.0f : -1.0f;
    const float dy = kind == 0 ? -1.0f : enabled ? -2.0f : -3.0f;
    const uint32_t color = enabled ? 0xFFF0F0F0 : 0xFFA0A0A0;
    ICentred({cx - half + dx, cy - half + dy, cx + half + dx, cy + half + dy}, caption, true, color, PLAIN);
}

void IBar(const Box& r, uint32_t value, uint32_t max)
{
    const float share = max ? std::min((float)value / (float)max, 1.0f) : 0;
    goldenui::Solid({r.x0, r.y0, r.x0 + (r.x1 - r.x0) * share, r.y1}, BAR_COLOR);
}

// The skin's stat bar without fill art: its client (2 inside the frame) split at the value's share,
// the filled part left of the split, the empty track right of it; its border art is not in the
// archive.
void IStatBar(const Box& frame, uint32_t value, uint32_t max)
{
    const Box r = IInset(frame, 2, 2, 2, 2);
    const float split = r.x0 + (r.x1 - r.x0) * (max ? std::min((float)value / (float)max, 1.0f) : 0);
    goldenui::Solid({r.x0, r.y0, split, r.y1}, STAT_FILLED);
    goldenui::Solid({split, r.y0, r.x1, r.y1}, STAT_EMPTY);
}

void IScene()
{
    const Box w = WINDOW;
    // The attribute list and its one row.
    const float listRight = w.x0 + 230;
    {
        const Box row = {w.x0, w.y1 - 34, listRight, w.y1};
        const Box dec = {row.x0, row.y0 + 1, row.x0 + 32, row.y1 - 1};
        const Box inc = {dec.x1, dec.y0, dec.x1 + 32, dec.y1};
        const Box level = {inc.x1, dec.y0, inc.x1 + 32, dec.y1};
        const Box name = {level.x1 + 6, row.y0, row.x1, row.y1};
        // The character stands in an outpost: the decrease button is enabled; the increase button
        // is disabled while the points fall short of the cost.
        const bool incEnabled = POINTS >= COST;
        IRankButton(dec, 0, true, INumber(REFUND));
        IRankButton(inc, 1, incEnabled, INumber(COST));
        const uint32_t levelColor = LEVEL < RANK ? LEVEL_BELOW : LEVEL > RANK ? LEVEL_ABOVE : LEVEL_EVEN;
        ICentred(level, INumber(LEVEL), true, levelColor, PLAIN);
        ILeft(name, ATTRIBUTE_NAME, NAME_COLOR);
    }

    // The right column: the doll's row (taller than the name, badge and professions lines beside
    // it), the experience panel, the tabs.
    const float x0 = listRight + 6, x1 = w.x1;
    goldenui::Text(x0 + 96 + 6, w.y1 - 24, PLAYER_NAME, WHITE, PLAIN);
    float top = w.y1 - std::max(96.0f, 3 * 24.0f) - 6;
    {
        const Box bar = {x0, top - 30, x1, top};
        IStatBar(bar, EXPERIENCE - LEVEL_START, LEVEL_END - LEVEL_START);
        top = bar.y0 - 6;
        const std::u16string labels[2] = {ITextOf(768), ITextOf(772)};
        const int32_t values[2] = {(int32_t)CHAR_LEVEL, (int32_t)SKILL_POINTS};
        for (int i = 0; i < 2; ++i)
        {
            const Box line = {x0 + i * (150 + 6), top - 24, x0 + i * (150 + 6) + 150, top};
            const Box client = IInset(line, 0, 2, 0, 2);
            ILeft(client, labels[i], NAME_COLOR);
            const float boxW = 23 + 12, boxH = 24 + 6, mid = (client.y0 + client.y1) / 2;
            const Box box = {client.x1 - boxW, mid - boxH / 2, client.x1, mid + boxH / 2};
            ICentred(IInset(box, 6, 2, 6, 4), INumber(values[i]), true, VALUE_COLOR, GLOW);
        }
        top -= 24 + 6;
    }
    {
        const Box tabs = {x0, w.y0, x1, top};
        // Factions (selected), titles, account.
        const std::u16string captions[3] = {ITextOf(27539), ITextOf(27540), ITextOf(61659)};
        const float tabH = std::max(26.0f, 24.0f + 16.0f);
        float x = tabs.x0 + 8;
        for (int i = 0; i < 3; ++i)
        {
            const float tabW = std::max(6.0f * captions[i].size(), 24.0f) + 32;
            const Box tab = {x, tabs.y1 - tabH, x + tabW, tabs.y1};
            const bool selected = i == 0;
            ICentred(selected ? IInset(tab, 16, 4, 16, 12) : IInset(tab, 16, 2, 16, 14), captions[i], false, WHITE, PLAIN);
            x += tabW;
        }
        const Box page = {tabs.x0, tabs.y0, tabs.x1, tabs.y1 - tabH + 2};
        const Box client = IInset(page, 8, 8, 8, 12);
        const float blockTop = client.y1, blockBottom = client.y1 - std::max(24.0f + 36.0f, 32.0f);
        const float mid = (blockTop + blockBottom) / 2;
        goldenui::Solid({client.x0, mid - 16, client.x0 + 32, mid + 16}, FACTION_ICON_COLOR);
        const Box name = {client.x0 + 32 + 4, blockTop - 24, client.x1, blockTop};
        goldenui::Text(name.x0, name.y0, FACTION_NAME, NAME_COLOR, PLAIN);
        IBar({name.x0, name.y0 - 36, client.x1, name.y0}, FACTION_AMOUNT, FACTION_MAX);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeAttribGolden", WIDTH, HEIGHT, CLEAR, IScene);
}
