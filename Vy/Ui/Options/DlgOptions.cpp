// The options window's content: title, tabs with their pages, the remembered tab and the stored
// placement.
#include "Vy/Ui/Options/Options.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgDeploy.h"
#include "Vy/Mission/MissionCliMatch.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Dialog/UiGameMenu.h"
#include "Vy/Ui/Options/OptLocal.h"

namespace optwindow
{

// Builds and runs the content of the options window: a title above a tab control whose pages are
// separate frame procedures. The content procedure creates these children, lays them out, and on a
// tab change broadcasts whether the customize tab is the one showing. The chosen tab lives in a
// static shared by the options windows of the process, so it outlasts the window itself. The
// placement is written to a preference when a move or resize ends and read back when the window is
// next created.
constexpr uint32_t TITLE_TEXT = 1346;
constexpr uint32_t TITLE_EFFECTS = 16;
constexpr uint32_t TABS_STYLES = 0x20000;
constexpr uint32_t PAGE_ITEM_CODE = 1;
constexpr uint32_t PAGE_MSG_DISABLE_TAB = 85;
constexpr uint32_t PAGE_MSG_CURRENT = 87;
constexpr uint32_t PAGE_MSG_IS_ENABLED = 90;
constexpr uint32_t PAGE_MSG_SELECT = 91;
constexpr uint32_t PAGE_NOTIFY_SELECTED = 7;
constexpr uint32_t WINDOW_FLAGS = 12;
constexpr uint32_t WINDOW_FLAG_OPEN = 0x1;
constexpr uint32_t WINDOW_FLAG_6 = 0x40;
constexpr uint32_t PLACE_ANCHOR = FRAME_PLACE_X0 | FRAME_PLACE_Y1;

// May name a tab that the next window has disabled or does not have, so ICreate asks the tab
// control before selecting it.
uint32_t s_lastTab = 0;

// A null page gives a disabled tab; scrolling puts the page in a list inside a scrolling view.
struct ITab
{
    uint32_t caption;
    FrameProc page;
    bool scrolling;
};

unsigned IPref(unsigned window)
{
    return FrameTestStyles(window, OPT_STYLE_PREGAME) ? OPT_PREF_WINDOW_PREGAME : OPT_PREF_WINDOW;
}

// The index doubles as the tab's code, which is what s_lastTab and the OPT_TAB_ values are
// compared with.
void IAddTab(unsigned tabs, uint32_t index, const ITab& tab)
{
    const CtlBtnCreateParam caption = {TextEncodeString(tab.caption)};
    if (!tab.page)
    {
        CtlPageAddPage(tabs, {(uintptr_t)&caption, 0, index, nullptr, 0});
        // The tab is disabled rather than left out, so its index stays taken and the tabs after it
        // keep theirs.
        FrameSendMsg(tabs, PAGE_MSG_DISABLE_TAB, index, 0);
        return;
    }
    if (!tab.scrolling)
    {
        CtlPageAddPage(tabs, {(uintptr_t)&caption, 0, index, tab.page, 0});
        return;
    }
    // Three levels are built here: the tab's page is the view, the view's page is a list, and the
    // list's one item is the real page.
    const unsigned view = CtlPageAddPage(tabs, {(uintptr_t)&caption, 0, index, UiCtlViewFrameProc, 0});
    if (!view)
        return;
    CtlViewCreatePage(view, {0, CtlFrameListProc, 0});
    if (const unsigned list = CtlViewGetPageFrame(view))
        CtlFrameListCreateItem(list, 0, PAGE_ITEM_CODE, tab.page, 0);
}

void ICreate(unsigned window)
{
    FrameGamepadSetFlags(window, 8, 0);
    const unsigned title = FrameCreate(window, 0, OPT_CHILD_TITLE, CtlTextProc, 0, nullptr);
    if (title)
    {
        CtlTextSetCodedText(title, TextEncodeStringArgs(TITLE_TEXT, TEXT_PARAM_NUMBER_FIRST, (unsigned)MSG_DEPLOY_BUILD,
                                                        TEXT_PARAM_LITERAL_FIRST, u"Orrendel", 0));
        FrameSendMsg(title, CTLTEXT_MSG_SET_EFFECTS, TITLE_EFFECTS, 0);
    }
    const unsigned tabs = FrameCreate(window, TABS_STYLES, OPT_CHILD_TABS, UiCtlPageFrameProc, 0, u"Tabs");
    if (!tabs)
        return;
    const bool pregame = FrameTestStyles(window, OPT_STYLE_PREGAME) != 0;
    // The row number becomes the tab index, so the order must match OPT_TAB_GENERAL (0) to
    // OPT_TAB_CUSTOMIZE (4). The pre-game window gets rows 3 and 4 without a page.
    const ITab rows[] = {
        {38697, DlgOptGeneralProc, true},
        {38700, DlgOptGrProc, true},
        {38701, DlgOptSoundProc, true},
        {38699, pregame ? nullptr : DlgKeyProc, false},
        {38698, pregame ? nullptr : DlgCustomizeProc, false},
    };
    for (uint32_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
        IAddTab(tabs, i, rows[i]);
    // Index 5 follows the five table rows, so the other indices are the same with or without the
    // gamepad tab.
    if (FeatureIsEnabled(FEATURE_GAMEPAD))
        IAddTab(tabs, OPT_TAB_GAMEPAD, {79605, DlgOptGamepadProc, true});

    if (FrameTestStyles(window, OPT_STYLE_CUSTOMIZE))
    {
        FrameSendMsg(tabs, PAGE_MSG_SELECT, OPT_TAB_CUSTOMIZE, 0);
        FrameBroadcastMsg(UI_MSG_LAYOUT_MODE_SHOW, 1, 0);
    }
    else
    {
        // Starts at 0, so if the control gives no answer the remembered tab is not selected.
        uint32_t enabled = 0;
        FrameSendMsg(tabs, PAGE_MSG_IS_ENABLED, s_lastTab, (uintptr_t)&enabled);
        if (enabled)
        {
            FrameSendMsg(tabs, PAGE_MSG_SELECT, s_lastTab, 0);
            FrameBroadcastMsg(UI_MSG_LAYOUT_MODE_SHOW, s_lastTab == OPT_TAB_CUSTOMIZE, 0);
        }
    }

    PrefWindow stored;
    PrefGetWindow(IPref(window), &stored);
    // A record is applied with flags 12 or 13 (12 plus the open bit). One with other bits, such as
    // 0x40, leaves the window where it is.
    if (stored.flags == WINDOW_FLAGS || stored.flags == (WINDOW_FLAGS | WINDOW_FLAG_OPEN))
    {
        const FramePlacement placement = {PLACE_ANCHOR, stored.a, stored.d, stored.c, stored.b};
        FrameSetPlacement(window, &placement);
    }
}

void IStorePlacement(unsigned window)
{
    const unsigned pref = IPref(window);
    Vec2 position, size, parent;
    uint32_t flags = 0;
    FrameGetMetrics(window, &position, &size, &parent, &flags);
    // The vertical values are taken from the parent's height. A window at (100, 50) of 300 x 200
    // in a parent 768 high gives 100, 768 - 250 = 518, 400 and 768 - 50 = 718.
    PrefWindow record = {WINDOW_FLAGS, position.x, parent.y - (position.y + size.y), position.x + size.x,
                         parent.y - position.y};
    // The record is written whole, so the open bit and flag 6 are read from the preference and
    // carried over; otherwise a move would clear them.
    if (PrefWindowIsOpen(pref))
        record.flags |= WINDOW_FLAG_OPEN;
    if (PrefWindowGetFlag6(pref))
        record.flags |= WINDOW_FLAG_6;
    PrefSetWindow(pref, record);
}

// Heights count from the bottom: the title takes its measured height off the top and the tabs fill
// from 0 up to it. With a client height of 600 and a title of 40, the title sits at 560 and the
// tabs get 560.
void ILayout(unsigned window, const FrameMsgLayout& layout)
{
    if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
        return;
    const unsigned title = FrameGetChild(window, OPT_CHILD_TITLE);
    float top = layout.clientHeight;
    if (title)
    {
        const Vec2 size = FrameMeasure(title, {layout.clientWidth, layout.clientHeight});
        FrameSetRect(title, {0, top - size.y}, {layout.clientWidth, size.y});
        top -= size.y;
    }
    if (const unsigned tabs = FrameGetChild(window, OPT_CHILD_TABS))
        FrameSetRect(tabs, {0, 0}, {layout.clientWidth, top > 0 ? top : 0});
}

} // namespace optwindow


uintptr_t DlgOptionsContentProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    using namespace optwindow;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            ICreate(hdr.frameId);
            break;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.childCode != OPT_CHILD_TABS || n.notifyId != PAGE_NOTIFY_SELECTED)
                break;
            uint32_t current = 0;
            if (const unsigned tabs = FrameGetChild(hdr.frameId, OPT_CHILD_TABS))
                FrameSendMsg(tabs, PAGE_MSG_CURRENT, 0, (uintptr_t)&current);
            // A window opened straight on the customize tab does not change the remembered tab.
            if (!FrameTestStyles(hdr.frameId, OPT_STYLE_CUSTOMIZE))
                s_lastTab = current;
            FrameBroadcastMsg(UI_MSG_LAYOUT_MODE_SHOW, current == OPT_TAB_CUSTOMIZE, 0);
            break;
        }
        case FRAME_MSG_LAYOUT:
        {
            // The default handling runs first so that the rectangles set by ILayout are the last
            // ones applied; its result is still what the caller gets.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            ILayout(hdr.frameId, *(const FrameMsgLayout*)wparam);
            return result;
        }
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_SIZE_END:
            IStorePlacement(hdr.frameId);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void OptRegister()
{
    using namespace optwindow;
    UiGameMenuSetOptionsContent(DlgOptionsContentProc);
}

uint32_t OptLastTabForTests()
{
    using namespace optwindow;
    return s_lastTab;
}

void OptResetForTests()
{
    using namespace optwindow;
    s_lastTab = 0;
}
