// The reference program of the trade window's golden picture: draws the window of
// Tests/Support/Ui/TradeScene.h into an off-screen framebuffer of a Mesa surfaceless context with
// raw GL calls, from the scene's values and the window's and controls' published arrangement
// written out below, and writes the picture (top row first) as a PNG file. Nothing of the engine
// is linked. The scene's archive holds only the buttons' and the edit box's art, each of one
// colour, so a button or the gold field shows as a box of its art's colour and the rest is text.
//   MakeTradeGolden <output file>
//
// The arrangement, in the picture's pixels (y up, one frame unit a pixel), beyond the text rules of
// GoldenUiDraw.h (every line of the scene one line of the block font, 24 high, n glyphs 6n wide; a
// number of one digit 5):
// - The window of a session the player opened, the partner's offer of gold and no items
//   submitted, stacks from
//   its top: the partner's row (the label at the left over half the window's width, as high as the
//   higher of its line and 14; the partner's gold over the right half, 14 high), the row taking 14
//   and 6; the partner's cart at the left at its own measure; 6; the player's row (the label at
//   the left, the gold field at the right) as high as the higher of the label's line and the gold
//   field's 22; 6; the player's cart at the left at its own measure; 6; the buttons along the
//   bottom of what is left, right-aligned from the window's right edge: cancel, submit, accept,
//   each at least 100 wide, 6 apart. The partner's status line is hidden once the partner has
//   submitted; hidden children take no room.
// - The labels are vertically centred at the left of their rects. The partner's gold is its
//   amount as a number, right-aligned at the top of its rect.
// - The player's gold field is 120 wide and takes the row's height, its edit box the art of the
//   box at rest (the field has no focus), empty.
// - A cart measures seven slots of 52 x 64 in a row plus a text line (24) wide, and the slots, its
//   summary's height and one and a half lines high. Half a line (12) inside its left and top edges
//   lies its summary, at the top and left of its box (a text line; with nothing offered, the empty
//   cart's text); half a line below it the row of slots. The empty slots draw nothing (their frame
//   art is not in the archive); the partner's cart is frozen, its row of slots veiled in
//   0x80FFFFFF.
// - A button measures its caption plus its margins (10 left and right, 11 below, 9 above) and
//   draws its face art (normal, or disabled) over its whole rect; its caption is centred both ways
//   inside the margins (a horizontal centre off the pixel grid rounds half away from zero), white,
//   0xFFA0A0A0 when disabled. Accept stays disabled until the player has submitted too.
// - A text of no colour of its own takes the text style's colour: white in the scene.
#include "Tests/Support/Ui/TradeScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

using namespace tradescene;
using goldenui::PLAIN;

constexpr uint32_t WHITE = 0xFFFFFFFF, DISABLED = 0xFFA0A0A0;
constexpr float GAP = 6, LINE = 24;
constexpr float SLOT_W = 52, SLOT_H = 64, SLOTS = 7;
constexpr uint32_t FROZEN_VEIL = 0x80FFFFFF;

const char16_t* ITextOf(uint32_t id)
{
    return goldenui::TextOf(TEXTS, id);
}

float IRoundHalfAway(float v)
{
    return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f);
}

float ILineWidth(uint32_t id)
{
    return goldenui::TextWidth(ITextOf(id));
}

// The line centred both ways in the box.
void ICentred(const Box& r, uint32_t id, uint32_t color)
{
    const float x = IRoundHalfAway((r.x0 + r.x1) / 2 - ILineWidth(id) / 2);
    goldenui::Text(x, (r.y0 + r.y1) / 2 - LINE / 2, ITextOf(id), color, PLAIN);
}

// A cart with nothing in it hanging from y: its summary half a line inside, the slots' row half a
// line below it, veiled when frozen. Answers the cart's bottom.
float ICart(float y, bool frozen)
{
    const float x = WINDOW.x0, m = LINE / 2;
    goldenui::Text(x + m, y - m - LINE, ITextOf(TEXT_EMPTY_CART), WHITE, PLAIN);
    const float rowTop = y - m - LINE - m;
    if (frozen)
        goldenui::Solid({x + m, rowTop - SLOT_H, x + m + SLOTS * SLOT_W, rowTop}, FROZEN_VEIL);
    return y - (SLOT_H + LINE + 1.5f * LINE);
}

void IScene()
{
    const Box w = WINDOW;
    float y = w.y1;

    // The partner's row: label and gold.
    {
        const float h = std::max(LINE, 14.0f);
        goldenui::Text(w.x0, y - h / 2 - LINE / 2, ITextOf(TEXT_THEIRS), WHITE, PLAIN);
        const std::string digits = std::to_string(PARTNER_GOLD);
        const std::u16string gold(digits.begin(), digits.end());
        const unsigned width = gold.size() == 1 ? 5 : (unsigned)(6 * gold.size());
        goldenui::Text(w.x1 - width, y - LINE, gold.c_str(), WHITE, PLAIN, goldenui::Screen(), width);
        y -= 14 + GAP;
    }

    // The partner's cart, frozen.
    y = ICart(y, true);
    y -= GAP;

    // The player's row: label and gold field.
    {
        const float h = std::max(LINE, 22.0f);
        const Box gold = {w.x1 - 120, y - h, w.x1, y};
        goldenui::Text(w.x0, (gold.y0 + gold.y1) / 2 - LINE / 2, ITextOf(TEXT_MINE), WHITE, PLAIN);
        goldenui::Solid({gold.x0, gold.y0, gold.x1, gold.y1}, EDIT.color);
        y = gold.y0 - GAP;
    }

    // The player's cart.
    y = ICart(y, false);
    y -= GAP;

    // The buttons from the right: cancel, submit, accept (disabled).
    {
        struct IButton
        {
            uint32_t text;
            bool enabled;
        };
        float x = w.x1;
        for (const IButton& b : {IButton{TEXT_CANCEL, true}, IButton{TEXT_SUBMIT, true}, IButton{TEXT_ACCEPT, false}})
        {
            const float bw = std::max(100.0f, ILineWidth(b.text) + 20), bh = LINE + 20;
            const Box r = {x - bw, y - bh, x, y};
            goldenui::Solid({r.x0, r.y0, r.x1, r.y1}, b.enabled ? BUTTON_NORMAL.color : BUTTON_DISABLED.color);
            ICentred({r.x0 + 10, r.y0 + 11, r.x1 - 10, r.y1 - 9}, b.text, b.enabled ? WHITE : DISABLED);
            x = r.x0 - GAP;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeTradeGolden", WIDTH, HEIGHT, CLEAR, IScene);
}
