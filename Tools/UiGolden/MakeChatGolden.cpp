// The reference program of the chat window's golden picture: draws the expanded chat of
// Tests/Support/Ui/ChatScene.h with raw OpenGL ES 3 in a Mesa surfaceless context, from the scene's
// values, the content writer's art (Tests/Support/Ui/UiContent.h), the chat's form (the test
// forms' [GmChat] section: a 440 x 280 form) and the rules below, with GoldenUiDraw.h's drawing
// rules; nothing of the engine, the kit or the chat is linked.
//   MakeChatGolden <output file>
//
// - The window is framed by the panel art 134697 (its nine-grid over the window); its client lies
//   6 inside its left and right sides and 4 inside its bottom and top: 428 x 272.
// - The form places the children in the client from the form's size: a control anchored at both
//   sides of an axis grows by the client's size less the form's; upward, a control anchored at
//   T keeps its form position from the client's bottom, one anchored at B moves by the client's
//   height less the form's.
// - The state button shows image 1 of its list over the art 143014, taken as 64 x 64 with cells
//   of 40 x 32 one to a row: the cell less half a texel of that size at each side.
// - The tab strip: tabs 26 high along its top, from 8 in, side by side, each its caption's width
//   (at least a line, 24) with no margins, the caption centred and plain in white. The tabs not
//   selected wear the tab art 134722 and lie under the page; the selected one wears the chat's own
//   tab art (not in the test's archive: nothing) over it. The page body's art 134720 fills the
//   strip's width under the tabs, up to 2 above the tabs' bottom.
// - The filter strip: six check boxes of a sixth of its width each, all checked: the mark (image 2
//   of the check art's 21 x 21 cells, 18 x 18) 4 inside the box's left and vertically centred, the
//   caption 4 right of it, vertically centred, plain white.
// - The log: its view's vertical scroll bar 16 wide at its left (arrow images 0 at the top and 1
//   at the bottom, 16 x 16 each; the track art 134725 between them; the thumb's nine-grid 134727
//   filling the track while the lines fit); the list's page right of it 12 in, each line's text
//   4 further in. The lines stack up from the log's bottom, the newest lowest, each a line of 24
//   with 2 of spacing above it, in the channel's colour with the outline effect.
// - The message line: the edit box art 134716 over it.
// - Where a control's place falls between pixels (the filter boxes are a sixth of 428), the
//   control lies at the nearest whole pixel.
#include "Tests/Support/Ui/ChatScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <cmath>

namespace
{

namespace scene = chatscene;
using goldenui::Box;

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr float FORM_WIDTH = 440, FORM_HEIGHT = 280;

// A control of the form {x, y, width, height} with its anchors, in window pixels.
Box IPlace(const Box& client, float x, float y, float w, float h, bool left, bool right, bool top, bool bottom)
{
    const float cw = client.x1 - client.x0, ch = client.y1 - client.y0;
    if (left && right)
        w += cw - FORM_WIDTH;
    if (top && bottom)
        h += ch - FORM_HEIGHT;
    const float px = left ? x : right ? x + cw - FORM_WIDTH : x;
    const float py = top ? y : bottom ? y + ch - FORM_HEIGHT : y;
    return {client.x0 + px, client.y0 + py, client.x0 + px + w, client.y0 + py + h};
}

void IScene()
{
    const Box window = {scene::CHAT_X, scene::CHAT_Y, scene::CHAT_X + scene::CHAT_WIDTH, scene::CHAT_Y + scene::CHAT_HEIGHT};
    goldenui::NineGrid(window, 134697);
    const Box client = {window.x0 + 6, window.y0 + 4, window.x1 - 6, window.y1 - 4};

    // The log: scroll bar, page, lines.
    const Box log = IPlace(client, 0, 58, 440, 190, true, true, true, true);
    goldenui::Image({log.x0, log.y1 - 16, log.x0 + 16, log.y1}, 134723, 0);
    goldenui::Image({log.x0, log.y0, log.x0 + 16, log.y0 + 16}, 134723, 1);
    const Box track = {log.x0, log.y0 + 16, log.x0 + 16, log.y1 - 16};
    goldenui::Art(track, 134725);
    goldenui::NineGrid(track, 134727);
    const float textX = log.x0 + 16 + 12 + 4;
    for (unsigned k = 0; k < 3; ++k)
        goldenui::Text(textX, log.y0 + 26.0f * k, scene::LINES[2 - k], scene::LINE_COLOUR, goldenui::OUTLINE);

    // The tab strip: the tabs not selected, the page body, the selected tab's caption.
    const Box strip = IPlace(client, 44, 250, 396, 30, true, true, true, false);
    float x = strip.x0 + 8;
    const float tabY = strip.y1 - 26;
    Box tabs[6];
    for (unsigned i = 0; i < 6; ++i)
    {
        const float w = std::max(goldenui::TextWidth(scene::TABS[i].caption), 24.0f);
        tabs[i] = {x, tabY, x + w, tabY + 26};
        x += w;
    }
    auto caption = [](const Box& tab, const char16_t* text)
    {
        goldenui::Text((tab.x0 + tab.x1) / 2 - goldenui::TextWidth(text) / 2, (tab.y0 + tab.y1) / 2 - 12, text, WHITE,
                       goldenui::PLAIN);
    };
    for (unsigned i = 1; i < 6; ++i)
    {
        goldenui::NineGrid(tabs[i], 134722);
        caption(tabs[i], scene::TABS[i].caption);
    }
    goldenui::NineGrid({strip.x0, strip.y0, strip.x1, tabY + 2}, 134720);
    caption(tabs[0], scene::TABS[0].caption);

    // The filters.
    const Box filters = IPlace(client, 0, 30, 440, 26, true, true, false, true);
    const float boxW = (filters.x1 - filters.x0) / 6;
    for (unsigned i = 0; i < 6; ++i)
    {
        const float bx = std::round(filters.x0 + boxW * i);
        const float my = filters.y0 + (filters.y1 - filters.y0 - 18) / 2;
        goldenui::Image({bx + 4, my, bx + 22, my + 18}, goldenui::CHECK_ART, 2);
        goldenui::Text(bx + 26, (filters.y0 + filters.y1) / 2 - 12, scene::FILTERS[i].caption, WHITE, goldenui::PLAIN);
    }

    // The message line and the state button.
    goldenui::NineGrid(IPlace(client, 0, 0, 440, 28, true, true, false, true), 134716);
    const Box button = IPlace(client, 0, 250, 40, 30, true, false, true, false);
    goldenui::Quad(goldenui::ArtTexture(143014), button, 0.5f / 64, 32.5f / 64, 39.5f / 64, 63.5f / 64);
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeChatGolden", scene::WIDTH, scene::HEIGHT, scene::CLEAR, IScene);
}
