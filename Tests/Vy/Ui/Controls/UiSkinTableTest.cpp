// Every skin's margins and non-client hit codes, one window each, as the frame system reads
// them: the insets it asks for and the element its hit test names at sample points.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiCtlProgress.h"
#include "Vy/Ui/Dialog/UiDlg.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"

#include <algorithm>
#include <functional>

namespace
{

using namespace uitest;

// The rect every window of the table takes: 300 x 200 at (100, 100).
constexpr Rect TABLE_RECT = {100, 100, 400, 300};

// One row holds a maker, the insets its window must report and optional hit points. A row whose
// hit list is empty checks the insets alone.
struct ISkinRow
{
    const char* name;
    // Takes the parent and returns the id of a new frame. The maker doesn't place the frame; the
    // table loop places it and destroys it, so a new maker must leave both to the loop.
    std::function<unsigned(unsigned parent)> make;
    // In the order x0, y0, x1, y1 with y growing upwards, so room kept for a title bar shows in
    // the fourth value: 10 becomes 30 for a titled dialog.
    Rect insets;
    // Points of the rect (from its x0, y0 corner) and the element each names.
    std::vector<std::pair<Vec2, uint32_t>> hits;
};

// The makers all pass the same third argument, 1, to FrameCreate under the same parent; the loop
// destroys each row's frame before it makes the next.
unsigned IPlain(unsigned parent)
{
    return FrameCreate(parent, 0, 1, FrameDefProc, 0, nullptr);
}

// A plain frame with the class added.
std::function<unsigned(unsigned)> IAdded(FrameProc proc, uint32_t classFlags)
{
    // Captures by value because the returned function runs after IAdded has returned, when
    // references to its parameters would dangle.
    return [=](unsigned parent)
    {
        const unsigned id = IPlain(parent);
        FrameAddClass(id, proc, classFlags);
        return id;
    };
}

// A frame of the procedure.
std::function<unsigned(unsigned)> IMade(FrameProc proc, uint32_t styles = 0, uintptr_t param = 0)
{
    // The styles go to FrameCreate here, while IAdded hands its flags to FrameAddClass; a skin
    // reads one or the other, so a row must use the maker that fits. A pointer passed as param
    // would have to stay alive until the loop calls the maker.
    return [=](unsigned parent) { return FrameCreate(parent, styles, 1, proc, param, nullptr); };
}

// A frame of the procedure with a class added.
std::function<unsigned(unsigned)> IMadeAdded(FrameProc proc, FrameProc added, uint32_t flags = 0)
{
    // For a skin that sits on an engine control instead of a plain frame, such as the page tab on
    // CtlBtnProc. The flags belong to the added class; the control itself gets no styles.
    return [=](unsigned parent)
    {
        const unsigned id = FrameCreate(parent, 0, 1, proc, 0, nullptr);
        FrameAddClass(id, added, flags);
        return id;
    };
}

// The small button of the plus button and the callout use class flag 0x1; this one too.
uintptr_t ISmallBtnProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The class names its base while it is being created; everything else falls through to
    // FrameDefProc, so the insets the table reads aren't answered here.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
        msg->baseProc = UiCtlBtnFrameProc;
        // Small is a flag of the base class, but framed is a style of the frame, so it is ORed in
        // below and styles given by the creator stay. Both are needed for the row's {6, 5, 8, 6}:
        // framed alone gives {10, 11, 10, 9}.
        msg->baseFlags = UI_BTN_CLASS_SMALL;
        *msg->styles |= UI_BTN_STYLE_FRAMED;
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiSkinTableTest : public UiFixture
{
};

TEST_F(UiSkinTableTest, MarginsAndHitCodesOfEverySkin)
{
    const uint32_t titleCloseCollapse = UI_DLG_TITLE | UI_DLG_CLOSE | UI_DLG_COLLAPSE;
    // Boxes are 16 square and half-open. With a title the close box covers x 300 - 8 - 16 = 276 up
    // to 292 and y 200 - 2 - 16 = 182 up to 198, so 291 names it and 292 falls to the title band.
    // The collapse box starts 18 further left, at 258. The resize corner covers the last 28 in x
    // and the lowest 24 in y, hence 272 inside and 271 outside.
    const std::vector<ISkinRow> rows = {
        // Dialog: A = -8 with a title bar, -10 without; B = A - 18; C = -2 with, +2 without.
        {"dialog, no flags", IAdded(UiCtlDlgFrameProc, 0), {14, 16, 14, 10},
         {{{150, 100}, 1}, {{295, 195}, 1}}},
        {"dialog, resize x", IAdded(UiCtlDlgFrameProc, UI_DLG_RESIZE_X), {14, 16, 14, 30},
         {{{272, 0}, 9}, {{299, 23}, 9}, {{271, 10}, 1}, {{150, 180}, 12}, {{150, 179}, 1}}},
        {"dialog, resize y", IAdded(UiCtlDlgFrameProc, UI_DLG_RESIZE_Y), {14, 16, 14, 30},
         {{{280, 10}, 10}, {{280, 24}, 1}}},
        {"dialog, resize both", IAdded(UiCtlDlgFrameProc, UI_DLG_RESIZE_X | UI_DLG_RESIZE_Y),
         {14, 16, 14, 30}, {{{280, 10}, 6}}},
        {"dialog, title, close, collapse", IAdded(UiCtlDlgFrameProc, titleCloseCollapse),
         {14, 16, 14, 30},
         {{{276, 182}, 2}, {{291, 197}, 2}, {{292, 190}, 12}, {{258, 190}, 13}, {{273, 182}, 13},
          {{274, 190}, 12}}},
        {"dialog, close, no title", IAdded(UiCtlDlgFrameProc, UI_DLG_CLOSE), {14, 16, 14, 16},
         {{{274, 186}, 2}, {{289, 199}, 2}, {{290, 190}, 1}, {{150, 190}, 1}}},
        {"dialog, collapse, no title", IAdded(UiCtlDlgFrameProc, UI_DLG_COLLAPSE),
         {14, 16, 14, 16}, {{{256, 186}, 13}}},
        {"dialog, title, no padding", IAdded(UiCtlDlgFrameProc, UI_DLG_NO_PADDING | UI_DLG_TITLE),
         {9, 10, 9, 23}, {}},
        // Buttons.
        {"button, framed", IMade(UiCtlBtnFrameProc, UI_BTN_STYLE_FRAMED), {10, 11, 10, 9}, {}},
        {"button, framed, small", IMade(ISmallBtnProc), {6, 5, 8, 6}, {}},
        {"button, not framed: the engine's", IMade(UiCtlBtnFrameProc), {4, 4, 4, 4}, {}},
        {"expand toggle", IMade(UiCtlBtnExpandFrameProc), {0, 0, 0, 0}, {}},
        {"plus button", IMade(UiCtlPlusBtnFrameProc), {6, 5, 8, 6}, {}},
        {"input-method page button", IMade(UiCtlImePageButtonProc), {10, 10, 10, 10}, {}},
        // Tooltip, panels, banner.
        {"tooltip", IAdded(UiCtlTipFrameProc, 0), {7, 9, 7, 9}, {{{290, 190}, 1}}},
        {"tooltip, close box", IAdded(UiCtlTipFrameProc, UI_TIP_CLOSE_BOX), {7, 9, 7, 20},
         {{{280, 180}, 2}, {{295, 195}, 2}, {{296, 190}, 1}, {{290, 179}, 1}}},
        {"callout button: the tooltip's less 2", IMade(UiCtlCalloutBtnFrameProc), {5, 7, 5, 7},
         {}},
        {"panel 0x8 over 0x2", IAdded(UiCtlPanelFrameProc, UI_PANEL_INSET | UI_PANEL_ALT2),
         {4, 9, 4, 10}, {}},
        {"panel 0x2", IAdded(UiCtlPanelFrameProc, UI_PANEL_ALT2), {6, 4, 6, 4}, {}},
        {"panel, no flags", IAdded(UiCtlPanelFrameProc, 0), {6, 4, 6, 4}, {}},
        {"panel 0x1: the lower classes'", IAdded(UiCtlPanelFrameProc, UI_PANEL_OVERLAY),
         {0, 0, 0, 0}, {}},
        {"framed art panel", IAdded(UiArtPanelFrameProc, 0), {8, 14, 16, 10}, {}},
        {"banner", IMade(UiCtlBannerFrameProc), {12, 8, 12, 8}, {}},
        // Lists, edits, pages, texts.
        {"drop list", IMade(UiCtlDropListFrameProc), {14, 9, 36, 11}, {}},
        {"drop list popup", IMade(UiCtlDropListPopupFrameProc), {4, 4, 4, 2}, {}},
        {"edit box", IMade(UiCtlEditFrameProc), {6, 3, 6, 3}, {}},
        {"selectable text", IMade(UiCtlSelectableTextProc), {1, 0, 1, 2}, {}},
        {"page", IMade(UiCtlPageFrameProc), {0, 0, 0, 0}, {}},
        {"page body", IAdded(UiCtlPageBodyFrameProc, 0), {8, 8, 8, 12}, {}},
        {"page tab, unchecked", IMadeAdded(CtlBtnProc, UiCtlPageTabFrameProc), {16, 2, 16, 14},
         {}},
        {"bullet", IMade(UiCtlBulletFrameProc), {0, 0, 2, 0}, {}},
        {"text label", IMade(UiCtlTextFrameProc), {0, 0, 0, 0}, {}},
        // Hint panel: the close box of a 300 x 200 panel covers x 282-298, y 174-190.
        {"hint", IAdded(UiCtlHintFrameProc, 0), {10, 12, 10, 12}, {{{290, 180}, 1}}},
        {"hint, close box", IAdded(UiCtlHintFrameProc, UI_HINT_CLOSE_BOX), {10, 12, 10, 26},
         {{{282, 174}, 2}, {{297, 189}, 2}, {{298, 180}, 1}, {{290, 190}, 1}}},
        // Progress bars and rows.
        {"action bar", IMade(UiCtlProgressActionProc), {4, 2, 4, 2}, {}},
        {"fill bar", IMade(UiCtlProgressFillProc), {2, 2, 2, 2}, {}},
        {"flash bar", IMade(UiCtlProgressFlashProc), {0, 0, 0, 0}, {}},
        {"stat bar", IMade(UiCtlProgressStatProc), {2, 2, 2, 2}, {}},
        {"stat bar, framed", IMade(UiCtlProgressStatProc, UI_STAT_STYLE_FRAMED), {0, 0, 0, 0}, {}},
        {"stat row", IMade(UiCtlStatFrameProc), {0, 2, 0, 2}, {}},
        {"header band", IAdded(UiCtlHeaderBandFrameProc, 0), {0, 0, 0, 20}, {}},
        {"divider", IMade(UiCtlDividerFrameProc), {0, 4, 0, 4}, {}},
        {"divider, vertical", IMade(UiCtlDividerFrameProc, UI_DIVIDER_STYLE_VERTICAL),
         {3, 0, 3, 0}, {}},
        {"divider, short", IMade(UiCtlDividerFrameProc, UI_DIVIDER_STYLE_SHORT), {0, 0, 0, 0},
         {}},
    };
    for (const ISkinRow& row : rows)
    {
        // Adds the row's name to each failure below, since all rows share the same expectations.
        SCOPED_TRACE(row.name);
        const unsigned id = row.make(m_parent);
        Place(id, TABLE_RECT);
        Step();
        // Gives the four margins the skin asks for, not a position on screen.
        const Rect insets = FrameQueryRect(id);
        EXPECT_EQ(IRectText(insets), IRectText(row.insets));
        // Row points are relative, the hit test takes absolute ones: {276, 182} is asked as {376,
        // 282}.
        for (const auto& [point, element] : row.hits)
            EXPECT_EQ(FrameHitTest(id, {TABLE_RECT.x0 + point.x, TABLE_RECT.y0 + point.y}),
                      element)
                << "at " << point.x << ", " << point.y;
        FrameDestroy(id);
    }
}

TEST_F(UiSkinTableTest, ATabButtonsCaptionAreaMovesWithItsCheckedState)
{
    const unsigned tab = FrameCreate(m_parent, CTLBTN_STYLE_CHECKBOX, 1, CtlBtnProc, 0, nullptr);
    FrameAddClass(tab, UiCtlPageTabFrameProc, 0);
    FrameSendMsg(tab, CTLBTN_MSG_SET_CHECKED, 1, 0);
    // The unchecked tab's row in the table has {16, 2, 16, 14}. Both sum to 16 in height, so
    // checking a tab moves its caption up by 2 without changing the tab's size.
    EXPECT_EQ(IRectText(FrameQueryRect(tab)), IRectText({16, 4, 16, 12}));
}

TEST_F(UiSkinTableTest, EveryTabsCaptionBoxHoldsItsLineAndThePageStartsUnderTheTabs)
{
    const unsigned pages = At(UiCtlPageFrameProc, {100, 100, 500, 400});
    // The pages are given the addresses of these entries, so the array is kept for the whole test.
    const CtlBtnCreateParam captions[3] = {{Coded(u"Roster")}, {Coded(u"Alliance")},
                                           {Coded(u"History")}};
    for (uint32_t code = 0; code < 3; ++code)
        CtlPageAddPage(pages, {(uintptr_t)&captions[code], 0, code, FrameDefProc, 0});
    FrameSendMsg(pages, 91, 1, 0); // one checked tab among unchecked ones
    Step();
    Step();
    // Starts above any real edge so that the first tab's y0 replaces it.
    float tabsFoot = 1e9f;
    for (uint32_t code = 0; code < 3; ++code)
    {
        SCOPED_TRACE(code);
        // A page is the child with its own code, and its tab is the child with the complement of
        // that code.
        const unsigned tab = FrameGetChild(pages, ~code);
        const float line = FrameGetTextHeight(tab);
        // A line height of 0 would let the caption check below pass without proving anything.
        ASSERT_GT(line, 0);
        const Rect outer = FrameGetOuterRect(tab);
        const Rect client = FrameGetClientRect(tab);
        // The skin's tab margins take 16 of the height (2 + 14 or 4 + 12).
        EXPECT_EQ(outer.y1 - outer.y0, std::max(26.0f, line + 16));
        // With a line of 14 the tab is 30 high and leaves exactly 14; with a line of 8 the minimum
        // of 26 leaves 10.
        EXPECT_GE(client.y1 - client.y0, line);
        EXPECT_EQ(outer.y1, 400); // the row along the control's top
        tabsFoot = std::min(tabsFoot, outer.y0);
    }
    // Pages reach 2 units up into the tab row: with tabs 30 high the foot is at 370 and each
    // page's top at 372.
    for (uint32_t code = 0; code < 3; ++code)
        EXPECT_EQ(FrameGetOuterRect(FrameGetChild(pages, code)).y1, tabsFoot + 2) << code;
    // The control measures its pages with the whole row above them.
    const float pageHeight = FrameMeasure(FrameGetChild(pages, 1), {400, 0}).y;
    // The measure adds the full row, 30 in that example, and doesn't take off the 2 units of
    // overlap.
    EXPECT_EQ(FrameMeasure(pages, {400, 0}).y, pageHeight + (400 - tabsFoot));
}

TEST_F(UiSkinTableTest, APaddedTextLabelHasHalfALineAboveAndBelow)
{
    const unsigned label = At(UiCtlTextFrameProc, {0, 0, 200, 60}, UI_TEXT_STYLE_PAD);
    Step();
    const float half = FrameGetTextHeight(label) / 2;
    // If the line height were 0, the expected insets would equal those of a label without padding.
    EXPECT_GT(half, 0);
    EXPECT_EQ(IRectText(FrameQueryRect(label)), IRectText({0, half, 0, half}));
}

TEST_F(UiSkinTableTest, APlacementHandleNamesItsCornersFirstThenEdgesThenTheMoveArea)
{
    // A 10 x 10 handle: the (x0, y1) corner square and the y1 edge square overlap.
    const UiPlaceHandleCreate create = {5, 0};
    // The parameter is passed by address, so create has to be alive during this call.
    const unsigned handle = At(UiCtlPlaceFrameProc, {300, 300, 310, 310}, 0, (uintptr_t)&create);
    Place(handle, {300, 300, 310, 310});
    Step();
    // The point lies 2 from x0 and 1 below y1, inside both squares; the corner's 4 must win over
    // the edge's 8.
    EXPECT_EQ(FrameHitTest(handle, {302, 309}), 4u);
    // A wider handle: a point in no square is the move area.
    Place(handle, {300, 300, 500, 400});
    Step();
    // The centre of the 200 x 100 handle, far from each square. The points after it lie 3 units
    // inside the (x1, y1) corner, the middle of the y1 edge and, near half height, the x0 edge.
    EXPECT_EQ(FrameHitTest(handle, {400, 350}), 12u);
    EXPECT_EQ(FrameHitTest(handle, {497, 397}), 5u);
    EXPECT_EQ(FrameHitTest(handle, {400, 397}), 8u);
    EXPECT_EQ(FrameHitTest(handle, {303, 351}), 11u);
}

} // namespace
