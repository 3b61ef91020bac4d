// The reference program of the trade window's golden picture: draws the window of
// Tests/Support/Ui/TradeScene.h into an off-screen framebuffer of a Mesa surfaceless context with
// raw GL calls, from the scene's values and the window's and controls' published arrangement
// written out below, and writes the picture (top row first) as a PNG file. Nothing of the engine
// is linked. The scene's archive holds only the buttons' and the edit box's art, each of one
// colour, so a button or the gold field shows as a box of its art's colour and the rest is text.
//   MakeTradeGolden <output file>
//
// The arrangement, in the picture's pixels (y up, one frame unit a pixel), beyond the text rules of
// GoldenUiDraw.h (every line of the scene one line of the block font, 24 high, n glyphs 6n wide):
// - The window of a session the player opened, the partner not yet submitted, stacks from its top:
//   the partner's status line over the window's width; 6; the player's row (its label at the left,
//   the gold field at the right) as high as the higher of the label's line and the gold field's
//   22; 6; the player's cart at the left at its own measure; 6; the buttons along the bottom of
//   what is left, right-aligned from the window's right edge: cancel, submit, accept, each at
//   least 100 wide, 6 apart. The partner's label, gold and cart are hidden until the partner
//   submits; hidden children take no room.
// - The status line is a tip text: margins 7 left and right and 9 below and above around its text,
//   centred both ways in what is inside; the tip's border art is not in the archive.
// - The player's label is vertically centred at the left of its part of the row; the gold field is
//   120 wide and takes the row's height, its edit box the art of the box at rest (the field has no
//   focus), empty.
// - The cart measures seven slots of 52 x 64 in a row plus a text line (24) wide, and the slots,
//   its summary's height and one and a half lines high. Half a line (12) inside its left and top
//   edges lies its summary, at the top and left of its box (a text line; with nothing offered, the
//   empty cart's text); the empty slots below draw nothing (their frame art is not in the archive).
// - A button measures its caption plus its margins (10 left and right, 11 below, 9 above) and
//   draws its face art (normal, or disabled) over its whole rect; its caption is centred both ways
//   inside the margins (a horizontal centre off the pixel grid rounds half away from zero), white,
//   0xFFA0A0A0 when disabled. Accept is disabled until the partner has submitted.
// - A text of no colour of its own takes the text style's colour: white in the scene.
#include "Tests/Support/Ui/TradeScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <cmath>

namespace
{

using namespace tradescene;
using goldenui::PLAIN;

constexpr uint32_t WHITE = 0xFFFFFFFF, DISABLED = 0xFFA0A0A0;
constexpr float GAP = 6, LINE = 24;
constexpr float SLOT_H = 64;

const char16_t* ITextOf(uint32_t id)
{
    for (const Text& t : TEXTS)
        if (t.id == id)
            return t.text;
    return u"";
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

void IScene()
{
    const Box w = WINDOW;
    float y = w.y1;

    // The partner's status: a tip text over the window's width.
    {
        const Box status = {w.x0, y - (9 + LINE + 9), w.x1, y};
        ICentred({status.x0 + 7, status.y0 + 9, status.x1 - 7, status.y1 - 9}, TEXT_PREPARING, WHITE);
        y = status.y0 - GAP;
    }

    // The player's row: label and gold field.
    {
        const float h = std::max(LINE, 22.0f);
        const Box gold = {w.x1 - 120, y - h, w.x1, y};
        goldenui::Text(w.x0, (gold.y0 + gold.y1) / 2 - LINE / 2, ITextOf(TEXT_MINE), WHITE, PLAIN);
        goldenui::Solid({gold.x0, gold.y0, gold.x1, gold.y1}, EDIT.color);
        y = gold.y0 - GAP;
    }

    // The player's cart: its summary half a line inside; the slots draw nothing.
    {
        const float height = SLOT_H + LINE + 1.5f * LINE;
        goldenui::Text(w.x0 + LINE / 2, y - LINE / 2 - LINE, ITextOf(TEXT_EMPTY_CART), WHITE, PLAIN);
        y -= height + GAP;
    }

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
