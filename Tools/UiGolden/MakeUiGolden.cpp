// The reference program of the interface kit's golden picture: draws the skinned dialog of
// Tests/Support/Ui/UiSkinScene.h into an off-screen framebuffer of a Mesa surfaceless context
// with raw GL calls, from the scene's values, the art the content writer makes
// (Tests/Support/Ui/UiContent.h) and the drawing rules written out below, and writes the picture
// (top row first) as a PNG file. Nothing of the engine is linked.
// With more files it draws the quest logs of Tests/Support/Ui/QuestLogScene.h there as well: the
// empty one into the second, the filled one into the third.
//   MakeUiGolden <output file> [<quest log's output file> [<filled quest log's output file>]]
//
// The drawing rules are GoldenUiDraw.h's; content is drawn frame by frame, parent before child
// and popups last, each frame's layers in order; a frame's layers 4 to 8 are clipped to its
// visible rect (an edit box's visible rect is its client, the other frames' the screen's).
#include "Tests/Support/Ui/QuestLogScene.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Support/Ui/UiSkinScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace uiscene;

using goldenui::Box;
using goldenui::GLOW;
using goldenui::PLAIN;

using goldenui::Art;
using goldenui::Image;
using goldenui::NineGrid;
using goldenui::Text;
using goldenui::TextWidth;

// ---- The scene -------------------------------------------------------------------------------

Box IMove(const Box& b, float dx, float dy)
{
    return {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy};
}

constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t TEXT_SELECTED_COLOR = 0xFFFFEAB8;
// Frame-system tooltip text and button captions: the plain style's white.
constexpr uint32_t WHITE = 0xFFFFFFFF;
// Tooltip skin: nine-grid art and margins.
constexpr uint32_t TIP_ART = 143005;
constexpr Box TIP_MARGINS = {7, 9, 7, 9};

void IScene()
{
    // Dialog: titled with a close box. Its art reaches 3 beyond its sides, 5 below and 12 above:
    // a title band of the band art's height over the body.
    const Box d = DIALOG;
    const Box art = {d.x0 - 3, d.y0 - 5, d.x1 + 3, d.y1 + 12};
    NineGrid({art.x0, art.y1 - 32, art.x1, art.y1}, 134731);
    NineGrid({art.x0, art.y0, art.x1, art.y1 - 32}, 134712);
    Image({d.x1 - 24, d.y1 - 18, d.x1 - 8, d.y1 - 2}, 134733, 0);
    // The title at the top-left of the band's text rect.
    Text(d.x0 + 16, d.y1 - 24, DIALOG_TITLE, 0xFFDCDCDC, PLAIN);
    // The client starts inside the margins {14, 16, 14, 30}.
    const float ox = d.x0 + 14, oy = d.y0 + 16;

    // Button: framed, its face; the caption centred in the face less its margins
    // {10, 11, 10, 9}.
    const Box b = IMove(BUTTON, ox, oy);
    NineGrid(b, 134705);
    {
        const Box c = {b.x0 + 10, b.y0 + 11, b.x1 - 10, b.y1 - 9};
        const float w = TextWidth(BUTTON_CAPTION);
        const float x = (c.x0 + c.x1) / 2 - w / 2;
        const float y = (c.y0 + c.y1) / 2 + (24 + 2 - 2) / 2.0f - 24;
        Text(x, y, BUTTON_CAPTION, WHITE, PLAIN);
    }

    // List: borders {4, 2, 4, 2}, rows of the line height 2 apart from the top, column spacing
    // 2 taken from the width; the selected row's highlight reaches 5 left, 7 right and 3 up and
    // down of the row; texts at the rows' top-left.
    const Box l = IMove(LIST, ox, oy);
    const float innerW = (l.x1 - l.x0) - 4 - 4 - 2, innerH = (l.y1 - l.y0) - 2 - 2;
    auto rowY = [&](unsigned i) { return l.y0 + 2 + innerH - 26.0f * i - 24; };
    {
        const float x = l.x0 + 4, y = rowY(LIST_SELECTED);
        NineGrid({x - 5, y - 3, x + innerW + 7, y + 24 + 3}, 122681);
    }
    for (unsigned i = 0; i < 3; ++i)
        Text(l.x0 + 4, rowY(i), LIST_ROWS[i],
              i == LIST_SELECTED ? TEXT_SELECTED_COLOR : TEXT_COLOR, PLAIN);

    // Edit box: its box art over the frame, the text at the left of the client (margins
    // {6, 3, 6, 3}), vertically centred, clipped to the client.
    const Box e = IMove(EDIT, ox, oy);
    NineGrid(e, 134716);
    {
        const Box c = {e.x0 + 6, e.y0 + 3, e.x1 - 6, e.y1 - 3};
        Text(c.x0, (c.y0 + c.y1) / 2 + 12 - 24, EDIT_TEXT, TEXT_COLOR, PLAIN, c);
    }

    // Drop menu: its button fills the menu, checked; the open list hangs below it with the
    // tooltip skin's border, an entry per line (margins 2 above and below, 2 left and right of
    // the text), each text glowing.
    const Box m = IMove(MENU, ox, oy);
    Art(m, MENU_ART_CHECKED, MENU_ART_SOURCE);
    {
        float widest = 0;
        for (const char16_t* entry : MENU_ENTRIES)
            widest = std::max(widest, TextWidth(entry) + 4);
        const float h = 2 * 28 + TIP_MARGINS.y0 + TIP_MARGINS.y1;
        const Box list = {m.x0, m.y0 - h, m.x0 + widest + TIP_MARGINS.x0 + TIP_MARGINS.x1, m.y0};
        NineGrid(list, TIP_ART);
        for (unsigned i = 0; i < 2; ++i)
            Text(list.x0 + TIP_MARGINS.x0 + 2, list.y1 - TIP_MARGINS.y1 - 28.0f * i - 2 - 24,
                  MENU_ENTRIES[i], TEXT_COLOR, GLOW);
    }

    // Tooltip of the edit box: the text inside the tooltip skin's margins, its lower-left corner
    // on the box's upper-right one.
    {
        const float w = TextWidth(TIP_TEXT);
        const Box tip = {e.x1, e.y1, e.x1 + w + TIP_MARGINS.x0 + TIP_MARGINS.x1,
                         e.y1 + 24 + TIP_MARGINS.y0 + TIP_MARGINS.y1};
        NineGrid(tip, TIP_ART);
        Text(tip.x0 + TIP_MARGINS.x0, tip.y0 + TIP_MARGINS.y0, TIP_TEXT, WHITE, PLAIN);
    }
}

// The quest log of Tests/Support/Ui/QuestLogScene.h, from the log's layout: the list column 40 %
// of the width (rounded down), the page 6 units right of it; each heading at the top of its
// column, a line high; the list's view from the bottom (no abandon button) to 6 units under the
// headings, its panel a nine-grid over it; an empty page draws nothing.
void IQuestLogScene()
{
    namespace q = questlogscene;
    const float listWidth = std::floor(q::LOG_WIDTH * 0.4f), pageLeft = listWidth + 6;
    const float top = q::LOG_HEIGHT - LINE_H - 6;
    NineGrid({q::LOG_X, q::LOG_Y, q::LOG_X + listWidth, q::LOG_Y + top}, q::PANEL_ART);
    Text(q::LOG_X, q::LOG_Y + q::LOG_HEIGHT - LINE_H, q::LIST_HEADING, q::HEADING_COLOR, PLAIN);
    Text(q::LOG_X + pageLeft, q::LOG_Y + q::LOG_HEIGHT - LINE_H, q::PAGE_HEADING, q::HEADING_COLOR, PLAIN);
}

// The filled quest log of Tests/Support/Ui/QuestLogScene.h (namespace filled), from the log's,
// the list's and the page's layout rules and the kit's:
// - The log: as the empty one, with the abandon button at the bottom-left under the list, its
//   measured size (caption plus the framed margins {10, 11, 10, 9}, at least 100 wide), the list
//   view from 6 above it.
// - The list view's panel has margins {6, 4, 6, 4}; the groups stack from the top of its client
//   in sort order (group code 1 before a category's, which sorts 3), each as wide as the client.
// - A group: its header at the top, as high as a line plus 3 above and below (more than the
//   form's 24); under it the entries, 10 in from the left, stacked in name order. The header's
//   form (UiCtlGroupHeader: its y positions from the header's bottom edge, to which they keep
//   their distance) puts the expanded toggle (image 2 of its list) 4 in and 4 up, the name from
//   24 in over the lowest 24 units, vertically centred, glowing, in 0xFFFFEAB8.
// - An entry: a line plus 3 around its name, the name at its top-left inside; the selected one's
//   highlight is the selection art grown by 2 on every side, clipped, with the list's page, to the
//   view's client; names 0xFFF0F0F0, the selected one 0xFFFFEAB8.
// - The page view (no border) from the page heading's gap down to the bottom; the quest page
//   stacks from its top the summary (one line, the text style's white), 6 apart, the task lines,
//   4 apart. A task line is its text's line plus a margin of 1 above and below; its bullet, 10
//   units square at the left with 2 of margin on its right (the image over the 8 left), centred
//   on the line (open: image 1 of the bullet list), the text 14 in.
void IQuestLogFilledScene()
{
    namespace q = questlogscene;
    namespace f = questlogscene::filled;
    const float x0 = q::LOG_X, y0 = q::LOG_Y;
    const float listWidth = std::floor(q::LOG_WIDTH * 0.4f), pageLeft = listWidth + 6;
    const float top = q::LOG_HEIGHT - LINE_H - 6;
    Text(x0, y0 + q::LOG_HEIGHT - LINE_H, q::LIST_HEADING, q::HEADING_COLOR, PLAIN);
    Text(x0 + pageLeft, y0 + q::LOG_HEIGHT - LINE_H, q::PAGE_HEADING, q::HEADING_COLOR, PLAIN);

    // The abandon button and its caption, centred in the face less its margins.
    const float buttonHeight = LINE_H + 11 + 9;
    const Box button = {x0, y0, x0 + std::max(TextWidth(f::ABANDON) + 20, 100.0f), y0 + buttonHeight};
    NineGrid(button, 134705);
    {
        const Box c = {button.x0 + 10, button.y0 + 11, button.x1 - 10, button.y1 - 9};
        Text((c.x0 + c.x1) / 2 - TextWidth(f::ABANDON) / 2, (c.y0 + c.y1) / 2 + 12 - 24, f::ABANDON, WHITE, PLAIN);
    }

    // The list's panel and its client.
    const Box panel = {x0, y0 + buttonHeight + 6, x0 + listWidth, y0 + top};
    NineGrid(panel, q::PANEL_ART);
    const Box client = {panel.x0 + 6, panel.y0 + 4, panel.x1 - 6, panel.y1 - 4};

    // Groups from the top: Errands (Oak), then Vale (Ash, Fen).
    const struct
    {
        const char16_t* heading;
        std::vector<const char16_t*> entries;
    } groups[] = {{f::GROUP1, {u"Oak"}}, {f::CATEGORY, {u"Ash", u"Fen"}}};
    const float headerHeight = LINE_H + 6, entryHeight = LINE_H + 6;
    float y = client.y1;
    for (const auto& group : groups)
    {
        const float hy = y - headerHeight;
        Image({client.x0 + 4, hy + 4, client.x0 + 20, hy + 20}, 193142, 2);
        Text(client.x0 + 24, hy, group.heading, q::HEADING_COLOR, GLOW);
        y = hy;
        for (const char16_t* name : group.entries)
        {
            const Box entry = {client.x0 + 10, y - entryHeight, client.x1, y};
            const bool selected = std::char_traits<char16_t>::compare(name, u"Ash", 4) == 0;
            if (selected)
                NineGrid({entry.x0 - 2, entry.y0 - 2, entry.x1 + 2, entry.y1 + 2}, 122681, client);
            Text(entry.x0 + 3, entry.y1 - 3 - LINE_H, name, selected ? TEXT_SELECTED_COLOR : TEXT_COLOR, PLAIN);
            y = entry.y0;
        }
    }

    // The page: summary, then the task lines.
    const float px = x0 + pageLeft;
    float py = y0 + top;
    Text(px, py - LINE_H, f::SUMMARY, WHITE, PLAIN);
    py -= LINE_H + 6;
    for (const char16_t* step : f::STEPS)
    {
        const float lineTop = py - 1, lineBottom = lineTop - LINE_H;
        const float bulletY = lineBottom + LINE_H / 2 - 5;
        Image({px, bulletY, px + 8, bulletY + 10}, 108147, 1);
        Text(px + 14, lineBottom, step, TEXT_COLOR, PLAIN);
        py = lineBottom - 1 - 4;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4)
    {
        fprintf(stderr, "usage: MakeUiGolden <kit picture> [<quest log picture> [<filled quest log picture>]]\n");
        return 2;
    }
    CGlesContext gles;
    if (!GoldenContextOk(gles))
        return 1;
    {
        // Rasterised top row first: GL's row 0 is the picture's top row.
        CGoldenTarget target(WIDTH, HEIGHT, false);
        if (!goldenui::Begin(gles, WIDTH, HEIGHT, CLEAR))
            return 1;
        IScene();
        if (!GoldenWrite(argv[1], target.Read(false)))
            return 1;
    }
    if (argc == 2)
        return 0;
    {
        CGoldenTarget target(WIDTH, HEIGHT, false);
        if (!goldenui::Begin(gles, WIDTH, HEIGHT, questlogscene::CLEAR))
            return 1;
        IQuestLogScene();
        if (!GoldenWrite(argv[2], target.Read(false)))
            return 1;
    }
    if (argc == 3)
        return 0;
    CGoldenTarget target(WIDTH, HEIGHT, false);
    if (!goldenui::Begin(gles, WIDTH, HEIGHT, questlogscene::CLEAR))
        return 1;
    IQuestLogFilledScene();
    return GoldenWrite(argv[3], target.Read(false)) ? 0 : 1;
}
