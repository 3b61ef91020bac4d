// The reference program of the merchant's buy page golden picture: draws the page of
// Tests/Support/Ui/VendorBuyScene.h into an off-screen framebuffer of a Mesa surfaceless context
// with raw GL calls, from the scene's values and the page's, the entries' and the controls'
// published arrangement written out below, and writes the picture (top row first) as a PNG file.
// Nothing of the engine is linked. The scene's archive holds only the button faces and the item
// image's waiting placeholder, each of one colour, and the goods are unknown to the item client
// (no names, no descriptions, every price 0): the picture is boxes of those colours and text.
//   MakeVendorGolden <output file>
//
// The arrangement, in the picture's pixels (y up, one frame unit a pixel), beyond the text rules of
// GoldenUiDraw.h (every line one line of the block font, 24 high, n glyphs 6n wide; a number of
// one digit 5):
// - The window is plain and shows one service: its page takes the window's rect. From the page's
//   lower-left corner (w, h its size): Exit (w - 118, 6) and Buy (w - 234, 6), each 110 x 30; the
//   gold label (8, 40) 80 x 24; the carried gold (90, 40) (w - 100) x 24; the detail (4, 70)
//   (w - 8) x 64; the goods' list (4, 140) (w - 8) x (h - 168).
// - A button draws its face art over its whole rect, Buy's the normal face (the first good is
//   selected and affordable); its caption is centred both ways inside margins of 10 left and
//   right, 11 below and 9 above, white.
// - The gold label is right-aligned in its rect in the gold colour 0xFFFFEAB8.
// - A gold display lays its row out from the right edge: the gold coin, a square of min(height,
//   32) on the bottom edge (its art is not in the archive: nothing shows), and left of it the gold
//   number one unit below the bottom edge, in the gold colour (the price of an affordable good
//   too). No platinum below 1,000.
// - An entry of height h: its icon a square of min(h, 48) at its top, 2 from its left; the text
//   column from the icon's side plus 8; the price (a gold display) at the bottom of the column,
//   min(max(16, h / 2), 24) high, the column as wide as the entry less it and 4 (a row) or up to
//   the description's column (the detail: from max(column + 124, half the entry's width), less
//   4). The item image shows the waiting placeholder while the good's picture is not in the
//   archive: a 56 x 56 square from the icon's lower-left corner.
// - The detail (64 high) shows the quantity edit over the price, at the column's left, 120 wide:
//   a label of min(60, 120 - 2 x height - 40) (its text is empty), the edit, then the down and up
//   buttons, squares of the height. The edit draws its text (the quantity) at the left of its
//   client (margins 6 left and right, 3 above and below), centred upright, clipped to the client,
//   in 0xFFF0F0F0. The buttons draw the normal face; their captions have no room inside the
//   margins and do not show.
// - The list's panel keeps 6 left and right and 4 above and below; the rows fill its width, 44
//   high each, from its top in the record's order; what they draw is clipped to the panel's inner
//   rect.
#include "Tests/Support/Ui/VendorBuyScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <cmath>

namespace
{

using namespace vendorbuyscene;
using goldenui::PLAIN;

constexpr uint32_t WHITE = 0xFFFFFFFF, GOLD = 0xFFFFEAB8, EDIT_TEXT = 0xFFF0F0F0;
constexpr float LINE = 24, WAIT_SIDE = 56, DIGIT = 5;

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

void IButton(const Box& r, uint32_t text)
{
    goldenui::Solid(r, BUTTON_NORMAL.color);
    const Box in = {r.x0 + 10, r.y0 + 11, r.x1 - 10, r.y1 - 9};
    const float x = IRoundHalfAway((in.x0 + in.x1) / 2 - goldenui::TextWidth(ITextOf(text)) / 2);
    goldenui::Text(x, (in.y0 + in.y1) / 2 - LINE / 2, ITextOf(text), WHITE, PLAIN);
}

// A gold display of 0 over the box: the coin at the right (not drawn), the number left of it.
void IGold(const Box& r)
{
    const float coin = std::min(r.y1 - r.y0, 32.0f);
    goldenui::Text(r.x1 - coin - DIGIT, r.y0 - 1, u"0", GOLD, PLAIN, goldenui::Screen(), (unsigned)DIGIT);
}

// An entry over the box: its placeholder icon and its price; answers the text column's left.
float IEntry(const Box& e, bool detail, const Box& clip)
{
    const float h = e.y1 - e.y0, w = e.x1 - e.x0;
    const float icon = std::min(h, 48.0f);
    const float ix = e.x0 + 2, iy = e.y1 - icon;
    static const GLuint s_wait = GoldenArgbTexture(1, 1, {ITEM_WAIT.color}, GL_NEAREST);
    goldenui::Quad(s_wait, {ix, iy, ix + WAIT_SIDE, iy + WAIT_SIDE}, 0, 0, 1, 1, clip);
    const float column = icon + 8, half = std::max(16.0f, h / 2);
    const float right = detail ? std::max(column + 124, std::floor(w / 2)) - 4 : w - 4;
    IGold({e.x0 + column, e.y0, e.x0 + right, e.y0 + std::min(half, 24.0f)});
    return e.x0 + column;
}

void IScene()
{
    const Box p = WINDOW;
    const float w = p.x1 - p.x0, h = p.y1 - p.y0;
    IButton({p.x0 + w - 234, p.y0 + 6, p.x0 + w - 124, p.y0 + 36}, TEXT_BUY);
    IButton({p.x0 + w - 118, p.y0 + 6, p.x0 + w - 8, p.y0 + 36}, TEXT_EXIT);

    // The gold row.
    const Box label = {p.x0 + 8, p.y0 + 40, p.x0 + 88, p.y0 + 64};
    goldenui::Text(label.x1 - goldenui::TextWidth(ITextOf(TEXT_GOLD)), label.y0, ITextOf(TEXT_GOLD), GOLD, PLAIN);
    IGold({p.x0 + 90, p.y0 + 40, p.x0 + w - 10, p.y0 + 64});

    // The detail with the quantity edit.
    const Box detail = {p.x0 + 4, p.y0 + 70, p.x0 + w - 4, p.y0 + 134};
    const float column = IEntry(detail, true, goldenui::Screen());
    {
        const float eh = std::min(std::max(16.0f, (detail.y1 - detail.y0) / 2), 24.0f);
        const float y0 = detail.y0, x = column + std::min(60.0f, std::max(0.0f, 120 - 2 * eh - 40));
        const float editW = 120 - (x - column) - 2 * eh;
        const Box client = {x + 6, y0 + 3, x + editW - 6, y0 + eh - 3};
        goldenui::Text(client.x0, (client.y0 + client.y1) / 2 - LINE / 2, QUANTITY, EDIT_TEXT, PLAIN, client);
        goldenui::Solid({x + editW, y0, x + editW + 2 * eh, y0 + eh}, BUTTON_NORMAL.color);
    }

    // The goods' rows.
    const Box list = {p.x0 + 4, p.y0 + 140, p.x0 + w - 4, p.y0 + h - 28};
    const Box inner = {list.x0 + 6, list.y0 + 4, list.x1 - 6, list.y1 - 4};
    float top = inner.y1;
    for (uint32_t good : GOODS)
    {
        (void)good;
        IEntry({inner.x0, top - 44, inner.x1, top}, false, inner);
        top -= 44;
    }
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeVendorGolden", WIDTH, HEIGHT, CLEAR, IScene);
}
