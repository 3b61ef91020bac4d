// The reference program of the party formation panel's golden picture: draws the panel of
// Tests/Support/Ui/FormationScene.h into an off-screen framebuffer of a Mesa surfaceless context
// with raw GL calls, from the scene's values, the content writer's art and the panel's and
// controls' published arrangement written out below, and writes the picture (top row first) as a
// PNG file. Nothing of the engine is linked.
//   MakeFormationGolden <output file>
//
// The arrangement, in the picture's pixels (y up, one frame unit a pixel), beyond the art and text
// rules of GoldenUiDraw.h (a text line is 24 high, so half a line s is 12):
// - The panel, from its top: the party-mode panel s below the top edge at the left, as high as
//   its row; along the bottom the search, enter, leave and remove buttons stacked upward in that
//   order, each centred, at least 100 wide, 2 apart; the member panel fills what is left between
//   them (from 2 above the remove button up to the mode panel's foot).
// - The mode panel: the button of mode 0, the button of mode 1 (each 24 x 24) and the mode's text
//   side by side, 4 apart, each centred on the row. A button shows the image of the mode list
//   (six 22 x 22 cells) stretched over its square: mode 0 from 0, mode 1 from 3, plus 1 for the
//   party's mode (0 here), plus 2 when the local player may not change it (the leader may). The
//   text (the mode-off text) is white, at the row's left.
// - A party button (and the enter button) measures its caption plus its margins (10 left and
//   right, 11 below, 9 above) and draws the button face's nine-grid over its rect (the plain face,
//   or the disabled one); its caption centred both ways inside the margins (a horizontal centre
//   off the pixel grid rounds half away from zero), white, 0xFFA0A0A0 when disabled. The remove
//   button is disabled while nothing is selected.
// - The member panel wears the tooltip box: the unfilled border's nine-grid over its rect, its
//   content 7 inside the left and right edges and 9 inside the bottom and top. In it the invite
//   control along the bottom, as high as the higher of its button (22) and its edit box (a line
//   with the box's margins of 3 below and above); its button at its size in the top-left corner
//   (image 8 of the invite list, 21 cells of 22 x 22, while it cannot invite: no name, no target)
//   and the edit box filling the rest of the width at its own height from the top: the box art's
//   nine-grid, empty. The roster 2 above the invite control up to the top, its entries stacked
//   from its top without gaps: the players (each with its heroes under it), then the henchmen.
// - An entry's agent bar: the name, a toggle wearing the button face (plain, not selected) with
//   the button's margins, over the health bar (the status frame's 22). The local player's own
//   entry has the ready menu (its 23 x 23 face) at its top-left and its bar right of it: the
//   menu's background (image 1 of its three 24 x 24 cells) and over it the not-ready image (20 of
//   the invite list) over the square. A hero's bar is 22 in from its owner's left (no commander
//   button: the hero is not the local player's).
// - The health bar of an agent without character data is full: the stat bar's client (2 inside
//   the status frame) filled as a left cap, a stretched middle and a right cap, the caps 5 and 4
//   texels of the 64 x 16 fill art scaled by the client's height / 16, the art looked up half a
//   texel back as the graphics core's interface passes look textures up. The fill is a model of
//   the bar's own: its quads' edges are snapped up to whole pixels (a hundredth below one counts
//   as on it), the texture rects kept, and it stands on the graphics core's grid rather than the
//   frames' content grid, half a pixel left of and above it. The bar's border is the 16 x 16
//   border art's nine-grid over the status frame. Its points are not written (the number text is
//   empty in the scene).
#include "Tests/Support/Ui/FormationScene.h"
#include "Tools/UiGolden/GoldenUiDraw.h"

#include <algorithm>
#include <cmath>

namespace
{

using namespace formationscene;
using goldenui::PLAIN;

constexpr uint32_t WHITE = 0xFFFFFFFF, DISABLED = 0xFFA0A0A0;
constexpr float LINE = 24, HALF = LINE / 2, GAP = 2, LEAST_BUTTON = 100;
constexpr float MARGIN_L = 10, MARGIN_B = 11, MARGIN_R = 10, MARGIN_T = 9;
constexpr float TIP_X = 7, TIP_Y = 9;
constexpr float MODE_SIDE = 24, MODE_GAP = 4, INVITE_SIDE = 22, EDIT_MARGIN = 3;
constexpr float STATUS_HEIGHT = 22, HERO_INDENT = 22, READY_SIDE = 23;
// Where the stat bar's own fill models stand against the frames' grid (see the top).
constexpr float MODEL_X = -0.5f, MODEL_Y = 0.5f;

// The kit's art by file id.
constexpr uint32_t FACE_ART = 134705, FACE_DISABLED_ART = 134703, EDIT_ART = 134716;
constexpr uint32_t TIP_BORDER_ART = 143005;
constexpr uint32_t MODE_ART = 919270, INVITE_ART = 919272, READY_BACK_ART = 919274;
constexpr uint32_t HEALTH_FILL_ART = 205431, BAR_BORDER_ART = 205438;
constexpr unsigned INVITE_DISABLED = 8, NOT_READY = 20, READY_BACK = 1;

const char16_t* ITextOf(uint32_t id)
{
    return goldenui::TextOf(TEXTS, id);
}

float IRoundHalfAway(float v)
{
    return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f);
}

// The text centred both ways in the box.
void ICentred(const Box& r, const char16_t* text, uint32_t color)
{
    const float x = IRoundHalfAway((r.x0 + r.x1) / 2 - goldenui::TextWidth(text) / 2);
    goldenui::Text(x, (r.y0 + r.y1) / 2 - LINE / 2, text, color, PLAIN);
}

// A framed button: its face, its caption inside its margins.
void IButton(const Box& r, const char16_t* caption, bool enabled)
{
    goldenui::NineGrid(r, enabled ? FACE_ART : FACE_DISABLED_ART);
    ICentred({r.x0 + MARGIN_L, r.y0 + MARGIN_B, r.x1 - MARGIN_R, r.y1 - MARGIN_T}, caption,
             enabled ? WHITE : DISABLED);
}

// A length snapped up to the next whole pixel (a hundredth below it counts as on it).
float ISnapUp(float v)
{
    return std::ceil(v - 0.01f);
}

// A full health bar over the status frame's rect.
void IHealth(const Box& status)
{
    const Box r = {status.x0 + 2, status.y0 + 2, status.x1 - 2, status.y1 - 2};
    const float width = r.x1 - r.x0;
    const float scale = (r.y1 - r.y0) / 16;
    const float left = std::min(5 * scale, width / 2), right = std::min(4 * scale, width / 2);
    const float t0 = 0.5f / 64, t1 = 1 - 0.5f / 64, vT = 0.5f / 16, vB = 1 - 0.5f / 16;
    const float u1 = t0 + (t1 - t0) * (left / scale) / 64,
                u2 = t1 - (t1 - t0) * (right / scale) / 64;
    const float bu = 0.5f / 64, bv = 0.5f / 16;
    const GLuint fill = goldenui::ArtTexture(HEALTH_FILL_ART);
    const float xs[4] = {ISnapUp(r.x0) + MODEL_X, ISnapUp(r.x0 + left) + MODEL_X,
                         ISnapUp(r.x0 + width - right) + MODEL_X, ISnapUp(r.x0 + width) + MODEL_X};
    const float us[4] = {t0, u1, u2, t1};
    for (int i = 0; i < 3; ++i)
        goldenui::Quad(fill, {xs[i], r.y0 + MODEL_Y, xs[i + 1], r.y1 + MODEL_Y}, us[i] - bu,
                       vT - bv, us[i + 1] - bu, vB - bv);
    goldenui::NineGrid(status, BAR_BORDER_ART);
}

// An agent bar hanging from `top` between x0 and x1: the name toggle over the health bar.
// Answers its bottom.
float IAgentBar(float x0, float x1, float top, uint32_t name)
{
    const float nameHeight = LINE + MARGIN_B + MARGIN_T;
    IButton({x0, top - nameHeight, x1, top}, ITextOf(name), true);
    const float bottom = top - nameHeight - STATUS_HEIGHT;
    IHealth({x0, bottom, x1, top - nameHeight});
    return bottom;
}

void IScene()
{
    const Box p = PANEL;
    const float width = p.x1 - p.x0;

    // The mode panel.
    const float modeTop = p.y1 - HALF, modeBottom = modeTop - MODE_SIDE;
    {
        float x = p.x0;
        for (const unsigned image : {0u + 1u, 3u})
        {
            goldenui::Image({x, modeBottom, x + MODE_SIDE, modeTop}, MODE_ART, image);
            x += MODE_SIDE + MODE_GAP;
        }
        goldenui::Text(x, modeBottom, ITextOf(TEXT_MODE_OFF), WHITE, PLAIN);
    }

    // The buttons, up from the bottom.
    float bottom = p.y0;
    {
        struct IAction
        {
            uint32_t caption;
            bool enabled;
        };
        for (const IAction& a : {IAction{TEXT_SEARCH, true}, IAction{TEXT_ENTER, true},
                                 IAction{TEXT_LEAVE, true}, IAction{TEXT_REMOVE, false}})
        {
            const float w = std::max(goldenui::TextWidth(ITextOf(a.caption)) + MARGIN_L + MARGIN_R,
                                     LEAST_BUTTON);
            const float h = LINE + MARGIN_B + MARGIN_T;
            const float x = p.x0 + (width - w) / 2;
            IButton({x, bottom, x + w, bottom + h}, ITextOf(a.caption), a.enabled);
            bottom += h + GAP;
        }
    }

    // The member panel.
    const Box members = {p.x0, bottom, p.x1, modeBottom};
    goldenui::NineGrid(members, TIP_BORDER_ART);
    const Box in = {members.x0 + TIP_X, members.y0 + TIP_Y, members.x1 - TIP_X, members.y1 - TIP_Y};

    // The invite control along its bottom.
    const float editHeight = LINE + 2 * EDIT_MARGIN;
    const float inviteHeight = std::max(INVITE_SIDE, editHeight);
    const float inviteTop = in.y0 + inviteHeight;
    goldenui::Image({in.x0, inviteTop - INVITE_SIDE, in.x0 + INVITE_SIDE, inviteTop}, INVITE_ART,
                    INVITE_DISABLED);
    goldenui::NineGrid({in.x0 + INVITE_SIDE, inviteTop - editHeight, in.x1, inviteTop}, EDIT_ART);

    // The roster from the top: the local player with the ready menu, the other player with the
    // hero, the henchman.
    float top = in.y1;
    goldenui::Image({in.x0, top - READY_SIDE, in.x0 + READY_SIDE, top}, READY_BACK_ART, READY_BACK);
    goldenui::Image({in.x0, top - READY_SIDE, in.x0 + READY_SIDE, top}, INVITE_ART, NOT_READY);
    top = IAgentBar(in.x0 + READY_SIDE, in.x1, top, NAME_LOCAL);
    top = IAgentBar(in.x0, in.x1, top, NAME_OTHER);
    top = IAgentBar(in.x0 + HERO_INDENT, in.x1, top, NAME_HERO);
    IAgentBar(in.x0, in.x1, top, NAME_HENCHMAN);
}

} // namespace

int main(int argc, char** argv)
{
    return goldenui::Main(argc, argv, "MakeFormationGolden", WIDTH, HEIGHT, CLEAR, IScene);
}
