// The reference program of the options window's golden picture: draws the window of
// Tests/Support/Ui/OptionsScene.h, open on its graphics page, with raw OpenGL ES 3 in a Mesa
// surfaceless context, from the scene's values, the content writer's art and the rules below,
// worked out from the page's layout and the controls' published sizes, not from the window, and
// writes the picture (top row first) as a PNG file. The art is drawn by the rules of
// GoldenUiDraw.h.
//   MakeOptionsGolden <output file>
//
// Units are the window's pixels, y up; a text line is 24 high (the block font), n glyphs 6n wide.
// - The window (the form's 540 x 480 at the scene's corner) wears the dialog skin with a title, a
//   close box and both resize edges: its art reaches 3 beyond its sides, 5 below and 12 above, the
//   title band (32 high) at the top over the resizable body; the close box (image 0 of the boxes'
//   list) 24 to 8 in from the right and 18 to 2 down from the top; the title 16 in, its line's
//   top at the window's top, 0xFFDCDCDC. The client lies inside {14, 16, 14, 30}.
// - The content's title line (marked-up text: a shadow one pixel right and down) at the client's top, a line high; the tab control
//   fills the rest.
// - The tab control: a row of tabs from 8 in, side by side, each its caption plus its insets
//   ({16, 2, 16, 14} at rest, {16, 4, 16, 12} chosen) wide and as high as the highest (40); the
//   page body under them from the control's bottom to 2 below the row's bottom, its art's
//   nine-grid, its client inside {8, 8, 8, 12}. The tabs at rest lie under the body (it covers
//   their lowest 2 rows), the chosen one over it. A caption sits at its client's top-left; the
//   gamepad tab (the feature is on) is the sixth.
// - The graphics page is a scrolling view's page over the body's client, unscrolled: everything
//   inside is clipped to that client. From its top a column (the page's layout): the header, a
//   spacer of 3, four rows of two (labels; drop lists; labels; drop lists), each followed by a
//   spacer of 3, the first column 300 wide, the second the rest; the DPI check box; a spacer of
//   3; the quality label; a spacer of 1; the low and high labels in a row (the low one its text
//   wide); the quality slider; the advanced page filling what is left below.
// - Heights: a label a line; a drop list a line and its insets {14, 9, 36, 11}: 44; the check
//   box 32; the slider 32.
// - The advanced page: from its top a spacer of 3, its header, then a column 5 in from every side
//   (5 below the header) of rows: a label column as wide as the widest label plus 25 (at most
//   300) and the list in the rest. A row is as high as its padded label (a line and half a line
//   above and below: 48), its list centred in it. Only the first row shows above the body's
//   client.
// - A label: its text at its top-left (a padded one: half a line down), white; the advanced
//   page's labels 0xFFFFEAB8; the high label's text at its right.
// - A drop list: its art's nine-grid (enabled, shut) over the list, its chosen item's text in the
//   client (the insets), at its left, centred up it, white.
// - The check box, unchecked: an 18 x 18 mark (image 0 of the check art's 21 x 21 cells) 4 in
//   from the left, centred up the box; its caption 4 right of the mark (26 in), centred up it.
// - The slider at step 0 of 0..3 (the quality the running settings make): GoldenUiDraw's rule.
#include "Tests/Support/Ui/OptionsScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace
{

using Box = goldenui::Box;
namespace scene = optionsscene;

constexpr float LINE = 24;
constexpr uint32_t WHITE = 0xFFFFFFFF, TITLE_COLOR = 0xFFDCDCDC, LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t TITLE_BAND_ART = 134731, BODY_RESIZE_ART = 134711, BOXES_ART = 134733;
constexpr uint32_t TAB_ART = 134722, TAB_CHOSEN_ART = 134721, PAGE_BODY_ART = 134720, DROP_ART = 134713;

const char16_t* ITextOf(uint32_t id)
{
    return goldenui::TextOf(scene::TEXTS, id);
}

float IWidth(uint32_t id)
{
    return goldenui::TextWidth(ITextOf(id));
}

// A line of text with its top at `top`.
void ILine(float x, float top, uint32_t id, uint32_t color, const Box& clip, goldenui::Effect effect = goldenui::PLAIN)
{
    goldenui::Text(x, top - LINE, ITextOf(id), color, effect, clip);
}

// A drop list showing the item's text.
void IDrop(const Box& r, uint32_t item, const Box& clip)
{
    goldenui::NineGrid(r, DROP_ART, clip);
    const Box c = {r.x0 + 14, r.y0 + 9, r.x1 - 36, r.y1 - 11};
    ILine(c.x0, (c.y0 + c.y1) / 2 + LINE / 2, item, WHITE, clip);
}

void IScene()
{
    // The dialog skin.
    const Box w = {scene::WINDOW_X, scene::WINDOW_Y, scene::WINDOW_X + scene::WINDOW_W, scene::WINDOW_Y + scene::WINDOW_H};
    const Box art = {w.x0 - 3, w.y0 - 5, w.x1 + 3, w.y1 + 12};
    goldenui::NineGrid({art.x0, art.y1 - 32, art.x1, art.y1}, TITLE_BAND_ART);
    goldenui::NineGrid({art.x0, art.y0, art.x1, art.y1 - 32}, BODY_RESIZE_ART);
    goldenui::Image({w.x1 - 24, w.y1 - 18, w.x1 - 8, w.y1 - 2}, BOXES_ART, 0);
    ILine(w.x0 + 16, w.y1, 1345, TITLE_COLOR, goldenui::Screen());
    const Box client = {w.x0 + 14, w.y0 + 16, w.x1 - 14, w.y1 - 30};

    // The content's title line, then the tab control under it.
    ILine(client.x0, client.y1, 1346, WHITE, goldenui::Screen(), goldenui::SHADOW);
    const float tabsTop = client.y1 - LINE;
    constexpr float ROW = 40;
    const float rowBottom = tabsTop - ROW;
    const Box body = {client.x0, client.y0, client.x1, rowBottom + 2};
    struct ITab
    {
        uint32_t caption;
        bool chosen;
    };
    const ITab tabs[] = {{38697, false}, {38700, true}, {38701, false}, {38699, false}, {38698, false}, {79605, false}};
    float x = client.x0 + 8;
    Box tabBoxes[6];
    for (unsigned i = 0; i < 6; ++i)
    {
        tabBoxes[i] = {x, rowBottom, x + IWidth(tabs[i].caption) + 32, tabsTop};
        x = tabBoxes[i].x1;
    }
    const auto drawTab = [&](unsigned i) {
        const Box& t = tabBoxes[i];
        goldenui::NineGrid(t, tabs[i].chosen ? TAB_CHOSEN_ART : TAB_ART);
        ILine(t.x0 + 16, t.y1 - (tabs[i].chosen ? 12 : 14), tabs[i].caption, WHITE, goldenui::Screen());
    };
    for (unsigned i = 0; i < 6; ++i)
        if (!tabs[i].chosen)
            drawTab(i);
    goldenui::NineGrid(body, PAGE_BODY_ART);
    const Box view = {body.x0 + 8, body.y0 + 8, body.x1 - 8, body.y1 - 12};

    // The graphics page, clipped to the view.
    constexpr float GAP = 3, DROP = 44, COLUMN = 300;
    float top = view.y1;
    ILine(view.x0, top, 1349, WHITE, view);
    top -= LINE + GAP;
    const float split = view.x0 + COLUMN;
    const uint32_t labels[2][2] = {{1350, 1353}, {1395, 1364}};
    const uint32_t items[2][2] = {{1351, 1355}, {1396, 1360}};
    for (unsigned row = 0; row < 2; ++row)
    {
        ILine(view.x0, top, labels[row][0], WHITE, view);
        ILine(split, top, labels[row][1], WHITE, view);
        top -= LINE + GAP;
        IDrop({view.x0, top - DROP, split, top}, items[row][0], view);
        IDrop({split, top - DROP, view.x1, top}, items[row][1], view);
        top -= DROP + GAP;
    }
    // The DPI check box.
    constexpr float CHECK = 32, MARK = 18;
    goldenui::Image({view.x0 + 4, top - CHECK + (CHECK - MARK) / 2, view.x0 + 4 + MARK, top - (CHECK - MARK) / 2},
                    goldenui::CHECK_ART, 0);
    ILine(view.x0 + 26, top - CHECK / 2 + LINE / 2, 79619, WHITE, view);
    top -= CHECK + GAP;
    ILine(view.x0, top, 1357, WHITE, view);
    top -= LINE + 1;
    ILine(view.x0, top, 1358, WHITE, view);
    ILine(view.x1 - IWidth(1359), top, 1359, WHITE, view);
    top -= LINE;
    constexpr float SLIDER = 32;
    goldenui::Slider({view.x0, top - SLIDER, view.x1, top}, 0);
    top -= SLIDER;

    // The advanced page's top: its header and the first row.
    top -= GAP;
    ILine(view.x0, top, 1366, WHITE, view);
    top -= LINE;
    constexpr float MARGIN = 5, PADDED = 2 * LINE;
    float widest = 0;
    for (uint32_t id : {1388u, 1383u, 1406u, 1400u, 44168u, 78865u, 1368u})
        widest = std::max(widest, IWidth(id));
    const float labelWidth = std::min(widest + 25, 300.0f);
    const Box row = {view.x0 + MARGIN, top - MARGIN - PADDED, view.x1 - MARGIN, top - MARGIN};
    ILine(row.x0, row.y1 - LINE / 2, 1388, LABEL_COLOR, view);
    IDrop({row.x0 + labelWidth, row.y0 + (PADDED - DROP) / 2, row.x1, row.y1 - (PADDED - DROP) / 2}, 0, view);

    // The chosen tab stands over the body.
    for (unsigned i = 0; i < 6; ++i)
        if (tabs[i].chosen)
            drawTab(i);
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeOptionsGolden", scene::WIDTH, scene::HEIGHT, scene::CLEAR, IScene);
}
