// The item unlock page (service 15): a row of item-type buttons, the components the server lists
// for the chosen type in groups (by profession for type 0, one plain group otherwise), the
// selected one in a detail entry with what unlocking it costs, and the unlock request.
#include "Vy/Ui/Vendor/VnLocal.h"

#include "Vy/Account/AcctCli.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Item/ItemName.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/GameView/GmApi.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <utility>

namespace IVnUnlockItemFile
{

// Two frames number their children here. The CHILD_ codes belong to the page, the GROUP_CHILD_
// codes to one group, so the value 0 is the summary in the page and the header in a group.
// CHILD_TYPE_FIRST to CHILD_TYPE_LAST is an inclusive run with one code for each entry of s_types,
// 9 to 20 for twelve entries; the two have to change together.
enum : uint32_t
{
    CHILD_SUMMARY = 0,
    CHILD_UNLOCK = 1,
    CHILD_EXIT = 2,
    CHILD_MESSAGE_BOX = 3,
    CHILD_DETAIL = 4,
    CHILD_GROUPS = 5,
    CHILD_POINTS = 6,
    CHILD_COST = 7,
    CHILD_HELP = 8,
    CHILD_TYPE_FIRST = 9,
    CHILD_TYPE_LAST = 20,
    GROUP_CHILD_HEADER = 0,
    GROUP_CHILD_LIST = 1,
};
// What a number means depends on the frame it goes to or comes from. 84 sent to a group clears its
// selection, but sent to a list it empties the list, and notification 8 is "picked" from a group
// and "cleared" from a list. Handlers therefore check the child code before they look at the
// notification.
enum : uint32_t
{
    GROUP_MSG_CLEAR_SELECTION = 84,
    GROUP_MSG_ADD = 86,
    GROUP_MSG_SELECTED = 88,
    GROUP_NOTIFY_PICKED = 8,
    GROUP_NOTIFY_DOUBLE = 9,
    GROUP_NOTIFY_CLEARED = 10,
    GROUP_NOTIFY_ITEM = 11,
    LIST_MSG_CLEAR = 84,
    LIST_MSG_DESTROY_ITEM = 86,
    LIST_MSG_CLEAR_SELECTION = 100,
    LIST_MSG_SELECT = 102,
    LIST_NOTIFY_ITEM = 7,
    LIST_NOTIFY_CLEARED = 8,
    LIST_NOTIFY_SELECTED = 9,
    HEADER_MSG_SET_OPEN = 86,
    HEADER_NOTIFY_TOGGLED = 7,
};
// Indexed by button code minus CHILD_TYPE_FIRST, so the order here is the order of the buttons:
// code 9 gets type 0, code 10 type 27, code 20 type 40. Each nonzero type listed also needs an
// answer in VnUnlockItemCostKind, or its components show no cost.
constexpr uint32_t s_types[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
// Professions run from 0 to 10, so GROUP_PLAIN, at 11, is the first value that can't be one. It
// travels in the same create parameter as a profession and tells the group to build no header.
constexpr uint32_t ITEM_TYPE_COMPONENT = 8, PROFESSIONS = 11, GROUP_PLAIN = 11;
constexpr uint32_t TEXT_UNLOCK = 1072, TEXT_EXIT = 967, TEXT_HELP = 1073, TEXT_PROFESSION_NONE = 61766;
constexpr uint32_t TEXT_TIP = 54505, TEXT_TIP_JOIN = 54506;
constexpr uint32_t UPGRADE_FIRST = 0x10000, UPGRADE_SECOND = 0x100000;
constexpr uint32_t PANEL_INSET = 8;
constexpr float BUTTON_WIDTH_MAX = 100, LIST_MIN_HEIGHT = 60;
constexpr uint32_t GROUP_PLACE_HEADER = FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_Y1 | FRAME_MARGIN_X0;
constexpr uint32_t GROUP_PLACE_LIST = FRAME_MARGIN_FILL_X | FRAME_MARGIN_FILL_Y;

// The tooltip of an item-type button: the kinds of upgrade that fit the type, each as text 54505
// with its name, two joined by text 54506.
} // namespace IVnUnlockItemFile

// Looks up two candidate names, adjusts them for three types, then encodes those that exist. Type
// 0 shows its pair in the opposite order, type 12 has both names fixed, and type 40 has a single
// fixed name.
void VnItemTypeTip(unsigned button, uint32_t type)
{
    using namespace IVnUnlockItemFile;
    ASSERT_TEXT(type < ITEM_TYPES, "itemType < ITEM_TYPES");
    uint32_t names[2] = {GmApiItemCategoryText(type, UPGRADE_FIRST), GmApiItemCategoryText(type, UPGRADE_SECOND)};
    if (type == 0)
        std::swap(names[0], names[1]);
    else if (type == 12)
        names[0] = 39659, names[1] = 39661;
    else if (type == 40)
        names[0] = 39906, names[1] = GM_TEXT_NONE;
    TArray<uint16_t> parts[2];
    // Counts the parts filled, not the names tried. If only the second name exists it still lands
    // in parts[0], which is why the single-name case below can read parts[0] without asking which
    // name it was.
    unsigned count = 0;
    for (const uint32_t name : names)
        if (name != GM_TEXT_NONE)
            TextEncodeInto(&parts[count++], TEXT_TIP, TEXT_PARAM_CODED_FIRST, TextEncodeString(name), 0u);
    ASSERT_TEXT(count, "upgradeName");
    UiTipSetText(button, 0,
                 count == 1 ? parts[0].Ptr()
                            : TextEncodeStringArgs(TEXT_TIP_JOIN, TEXT_PARAM_CODED_FIRST, parts[0].Ptr(), TEXT_PARAM_CODED_FIRST + 1,
                                                   parts[1].Ptr(), 0u));
}

namespace IVnUnlockItemFile
{

// A group of components: a collapsible header (not for the plain group) over a selectable list.
class CVnUnlockItemGroup : public UiCtlInstance
{
public:
    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        *result = 0;
        switch (hdr.msgId)
        {
            case GROUP_MSG_CLEAR_SELECTION: FrameSendMsg(List(), LIST_MSG_CLEAR_SELECTION, 0, 0); return true;
            case GROUP_MSG_ADD: Add((uint32_t)wparam); return true;
            case GROUP_MSG_SELECTED:
            {
                // The answer goes through lparam, so the caller must pass the address of a
                // uint32_t. It is written as 0 when nothing is selected, which works because 0 is
                // not used as a component id on this page.
                ASSERT_TEXT(lparam, "itemId");
                uint32_t item = 0;
                *(uint32_t*)lparam = CtlFrameListGetSelection(List(), &item) ? item : 0;
                return true;
            }
            case CHAR_MSG_UNLOCK_ITEM:
                if (wparam)
                    Replace((const uint32_t*)wparam);
                return true;
            default: return false;
        }
    }

    // The create parameter is a profession or GROUP_PLAIN. The list is created in both cases; only
    // a profession group gets a header, so the list of a plain group is never collapsed.
    void OnFrameCreate(uintptr_t createParam) override
    {
        const uint32_t profession = (uint32_t)createParam;
        const unsigned list = FrameCreate(m_frameId, 0x300, GROUP_CHILD_LIST, CtlFrameListSelectProc, 0, u"Items");
        if (profession != GROUP_PLAIN)
        {
            const uint32_t name = profession ? ConstCharGetProfessionName(profession) : TEXT_PROFESSION_NONE;
            const unsigned header = FrameCreate(m_frameId, 0x300, GROUP_CHILD_HEADER, UiCtlGroupHeaderFrameProc,
                                                (uintptr_t)TextEncodeString(name), u"Header");
            const uint32_t controlled = CharCliAgentGetControlled();
            // Profession 0 starts open, and so does the group that matches the controlled
            // character. With no controlled agent only profession 0 opens. The header's state and
            // the list's visibility are set from the same value, since the toggle handler
            // afterwards keeps them in step.
            const bool open = profession == 0 || (controlled && CharCliAgentGetProfession(controlled) == profession);
            FrameSendMsg(header, HEADER_MSG_SET_OPEN, open, 0);
            FrameShow(list, open);
        }
        // Each group listens for itself. An unlock message reaches all the groups, and Replace
        // makes those that don't hold the old item ignore it.
        FrameRegisterMsg(m_frameId, CHAR_MSG_UNLOCK_ITEM);
    }

    // Translates what the header and the inner list report into group notifications. A selection
    // is read back from the list and its id is sent with GROUP_NOTIFY_ITEM, which the page answers
    // by filling the detail and the cost. The entry notification one above VN_NOTIFY_ENTRY_CLICK
    // becomes GROUP_NOTIFY_DOUBLE.
    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode == GROUP_CHILD_HEADER && msg.notifyId == HEADER_NOTIFY_TOGGLED)
        {
            FrameShow(List(), msg.wparam == 1);
            // Showing or hiding the list changes the height OnFrameMeasure reports, so the parent
            // has to place its rows again; a layout of this frame alone would leave the others
            // where they were.
            FrameRequestParentLayout(m_frameId);
            return;
        }
        if (msg.childCode != GROUP_CHILD_LIST)
            return;
        if (msg.notifyId == LIST_NOTIFY_SELECTED)
        {
            uint32_t item = 0;
            if (!CtlFrameListGetSelection(List(), &item))
                return;
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_PICKED, 0, 0);
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_ITEM, item, 0);
        }
        else if (msg.notifyId == LIST_NOTIFY_CLEARED)
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_CLEARED, 0, 0);
        else if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam &&
                 ((const CtlFrameListNotify*)msg.wparam)->notifyId == VN_NOTIFY_ENTRY_CLICK + 1)
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_DOUBLE, 0, 0);
    }

    // The header along the top (y grows upward: the top edge is the client's height), the list
    // under it in the rest.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        if (const unsigned header = FrameGetChild(m_frameId, GROUP_CHILD_HEADER))
            FramePlaceInMargins(header, GROUP_PLACE_HEADER, &m, nullptr);
        FramePlaceInMargins(List(), GROUP_PLACE_LIST, &m, nullptr);
    }

    // Takes the full width offered and adds up the heights. A hidden list counts as 0: with a
    // header of 20 and a list of 100 the group is 120 high when open and 20 when collapsed.
    void OnFrameMeasure(FrameMsgMeasure* msg) override
    {
        const float top = HeaderHeight(msg->availableWidth);
        const float list = FrameIsShown(List()) ? FrameMeasure(List(), {msg->availableWidth, msg->availableHeight}).y : 0;
        msg->result = {msg->availableWidth, top + list};
    }

private:
    unsigned List() const { return FrameGetChild(m_frameId, GROUP_CHILD_LIST); }

    // Gives 0 for the plain group, which has no header frame, so the measuring code needs no
    // separate case for it.
    float HeaderHeight(float width) const
    {
        const unsigned header = FrameGetChild(m_frameId, GROUP_CHILD_HEADER);
        return header ? FrameMeasure(header, {width, 0}).y : 0;
    }

    // The id doubles as the list's item code, so an id that is already present is skipped and a
    // component listed twice gets one row. The entry is handed the address of this function's
    // parameter, which is valid only during the create call.
    void Add(uint32_t item)
    {
        if (!CtlFrameListGetItemFrameId(List(), item))
            CtlFrameListCreateItem(List(), 0, item, VnUnlockItemEntryProc, (uintptr_t)&item);
    }

    // {service, old item, new item}: the new item takes the old one's place (and selection).
    void Replace(const uint32_t* words)
    {
        if (words[0] != CHAR_TRANSACTION_UNLOCK_ITEM)
            return;
        const uint32_t oldItem = words[1], newItem = words[2];
        const unsigned list = List();
        if (!oldItem || !CtlFrameListGetItemFrameId(list, oldItem))
            return;
        uint32_t selected = 0;
        const bool wasSelected = CtlFrameListGetSelection(list, &selected) && selected == oldItem;
        uint32_t before = 0, after = 0;
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_BEFORE, oldItem, &before);
        CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, oldItem, &after);
        FrameSendMsg(list, LIST_MSG_DESTROY_ITEM, oldItem, 0);
        // A new item of 0 means the old one simply goes away. If the new one already has a row,
        // that row stays where it is and no second one is made.
        if (!newItem || CtlFrameListGetItemFrameId(list, newItem))
            return;
        Add(newItem);
        if (before)
            CtlFrameListMoveItem(list, newItem, CTL_FRAMELIST_AFTER, before);
        else if (after)
            CtlFrameListMoveItem(list, newItem, CTL_FRAMELIST_BEFORE, after);
        // The new row takes over the selection and is announced like a user's choice, so that the
        // page runs Select again and the detail and cost describe the new id instead of the
        // destroyed one.
        if (wasSelected)
        {
            FrameSendMsg(list, LIST_MSG_SELECT, newItem, 0);
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_PICKED, 0, 0);
            FrameNotifyParent(m_frameId, GROUP_NOTIFY_ITEM, newItem, 0);
        }
    }
};

uintptr_t IGroupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CVnUnlockItemGroup>(hdr, wparam, lparam);
}

// The page itself. Choosing a type empties the groups and asks the server for a list; the list
// message fills the groups; a group's item notification leads to Select; and Unlock sends the
// request. The selected id is not stored: SelectedItem asks the lists each time, so it can't go
// stale when rows are replaced.
class CVnUnlockItem : public CVnPage
{
public:
    CVnUnlockItem() : CVnPage(CHAR_TRANSACTION_UNLOCK_ITEM, CHILD_MESSAGE_BOX, u"\x3876\x0102") {}

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
    {
        // The base page sees each message first, and what it handles does not get to the cases
        // below.
        if (CVnPage::OnControlMsg(hdr, wparam, lparam, result))
            return true;
        *result = 0;
        switch (hdr.msgId)
        {
            // A layout is enough here, because OnFrameLayout asks the summary afresh whether it is
            // depleted and shows or hides it accordingly.
            case ACCOUNT_MSG_FEATURE: FrameRequestLayout(m_frameId); return true;
            case CHAR_MSG_STAT_CHANGED:
                if (wparam == VN_UNLOCK_POINTS_STAT)
                    Update();
                return true;
            case CHAR_MSG_LIST:
                if (wparam)
                    FillGroups((const uintptr_t*)wparam);
                return true;
            default: return false;
        }
    }

    void OnFrameNotify(const FrameNotifyMsg& msg) override
    {
        if (msg.childCode >= CHILD_TYPE_FIRST && msg.childCode <= CHILD_TYPE_LAST)
        {
            // Only the button that becomes checked matters. The type is asked from the button
            // itself, so it must have been set with VN_FILTER_MSG_SET beforehand.
            if (msg.notifyId == CTLBTN_NOTIFY_CHECKED)
                ChangeType((uint32_t)FrameSendMsg(Child(msg.childCode), VN_FILTER_MSG_GET, 0, 0));
            return;
        }
        switch (msg.childCode)
        {
            case CHILD_UNLOCK:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Unlock();
                break;
            case CHILD_EXIT:
                if (msg.notifyId == CTLBTN_NOTIFY_CLICK)
                    Exit();
                break;
            case CHILD_GROUPS:
                if (msg.notifyId == LIST_NOTIFY_ITEM && msg.wparam)
                {
                    // The outer list wraps what a group reports: msg.notifyId only says that some
                    // item spoke, while n.notifyId holds the group's own code. A double click is
                    // passed on as a click of the unlock button, so it takes the same path as
                    // pressing that button.
                    const CtlFrameListNotify& n = *(const CtlFrameListNotify*)msg.wparam;
                    if (n.notifyId == GROUP_NOTIFY_ITEM)
                        Select((uint32_t)n.wparam);
                    else if (n.notifyId == GROUP_NOTIFY_CLEARED)
                        Reset();
                    else if (n.notifyId == GROUP_NOTIFY_DOUBLE)
                        FrameSendMsg(Child(CHILD_UNLOCK), CTLBTN_MSG_CLICK, 0, 0);
                }
                break;
            default: break;
        }
    }

    // Narrows the rectangle m step by step: help, points and type buttons from the top (y1), then
    // buttons, cost, summary and detail from the bottom (y0), with the groups taking what is left.
    // The order of the calls therefore is the order on the page.
    void OnFrameLayout(const FrameMsgLayout& layout) override
    {
        if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
            return;
        Rect m = {0, 0, layout.clientWidth, layout.clientHeight};
        FramePlaceInMargins(Child(CHILD_HELP), 0x114, &m, nullptr);
        FrameMarginsConsume(FrameGetTextHeight(m_frameId) / 2, FRAME_MARGIN_Y1, &m);
        FramePlaceInMargins(Child(CHILD_POINTS), 0x118, &m, nullptr);
        FrameMarginsConsume(4, FRAME_MARGIN_Y1, &m);
        // The type buttons use up m from the left, so the full-width rectangle is kept and put
        // back after the row. Then the tallest button plus a gap of 4 is taken off the top.
        const Rect row = m;
        float tallest = 0;
        for (uint32_t code = CHILD_TYPE_FIRST; code <= CHILD_TYPE_LAST; ++code)
        {
            FrameMarginsParams params = {};
            FramePlaceInMargins(Child(code), 0x94, &m, &params);
            tallest = std::max(tallest, params.resultHeight);
            FrameMarginsConsume(4, FRAME_MARGIN_X0, &m);
        }
        m = row;
        FrameMarginsConsume(tallest + 4, FRAME_MARGIN_Y1, &m);
        float buttons = 0;
        for (const uint32_t code : {CHILD_EXIT, CHILD_UNLOCK})
        {
            FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, BUTTON_WIDTH_MAX, 0, 0, 0, 0, 0};
            FramePlaceInMargins(Child(code), 0x89, &m, &params);
            buttons = std::max(buttons, params.resultHeight);
        }
        FrameMarginsConsume(buttons, FRAME_MARGIN_Y0, &m);
        FramePlaceInMargins(Child(CHILD_COST), 0x109, &m, nullptr);
        FrameMarginsConsume(5, FRAME_MARGIN_Y0, &m);
        // The summary goes first, then the detail, so that the list keeps its room.
        const Rect beforeSummary = m;
        const unsigned summary = Child(CHILD_SUMMARY);
        // Starts as true, so a summary that writes no answer counts as depleted and stays hidden.
        bool depleted = true;
        FrameSendMsg(summary, VN_SUMMARY_MSG_DEPLETED, 0, (uintptr_t)&depleted);
        FrameShow(summary, !depleted);
        if (!depleted)
        {
            FramePlaceInMargins(summary, 0x121, &m, nullptr);
            FrameMarginsConsume(2, FRAME_MARGIN_Y0, &m);
        }
        const unsigned detail = Child(CHILD_DETAIL);
        const bool detailWanted = m_detailShown;
        // Used for both attempts below. It shows the detail again each time, because an earlier
        // layout may have hidden it for lack of room.
        const auto placeDetail = [&](Rect* margins) {
            if (!detailWanted)
                return;
            FrameShow(detail, true);
            FramePlaceInMargins(detail, 0x121, margins, nullptr);
            FrameMarginsConsume(8, FRAME_MARGIN_Y0, margins);
        };
        const Rect beforeDetail = m;
        placeDetail(&m);
        // Gives up the summary first and the detail second until the list has LIST_MIN_HEIGHT.
        // With 200 left, a summary of 50 and a detail of 100, the list would get 200 - 52 - 108 =
        // 40, so the summary goes and it gets 92. With a detail of 150 that second try leaves only
        // 42, so the detail goes too and the list gets all 200.
        if (m.y1 - m.y0 < LIST_MIN_HEIGHT)
        {
            m = beforeSummary;
            FrameShow(summary, false);
            placeDetail(&m);
            if (m.y1 - m.y0 < LIST_MIN_HEIGHT)
            {
                m = beforeSummary;
                // Only the frame is hidden; m_detailShown stays set, so the detail comes back at a
                // later layout with more room.
                FrameShow(detail, false);
            }
        }
        (void)beforeDetail;
        FramePlaceInMargins(Child(CHILD_GROUPS), 0x60, &m, nullptr);
    }

    void OnFrameMeasure(FrameMsgMeasure* msg) override { msg->result = {480, 560}; }

protected:
    void OnPageCreate(uintptr_t) override
    {
        const unsigned summary =
            FrameCreate(m_frameId, VN_SUMMARY_STYLE_UNLOCKS | 0x100, CHILD_SUMMARY, VnAccountFeaturesSummaryProc, 0, u"Summary");
        FrameAddClass(summary, UiCtlPanelFrameProc, PANEL_INSET);
        VnButton(m_frameId, CHILD_UNLOCK, TEXT_UNLOCK, true);
        VnButton(m_frameId, CHILD_EXIT, TEXT_EXIT, false);
        const unsigned detail = FrameCreate(m_frameId, VN_STYLE_DETAIL | 0x100, CHILD_DETAIL, VnUnlockItemEntryProc, 0, u"Detail");
        FrameShow(detail, false);
        // The groups scroll in a view on a panel.
        const CtlViewCreate groups = {0x18000, CtlFrameListSelectProc, 0};
        const unsigned view = FrameCreate(m_frameId, 0x20100, CHILD_GROUPS, UiCtlViewFrameProc, (uintptr_t)&groups, u"Groups");
        FrameAddClass(view, UiCtlPanelFrameProc, 0);
        FrameCreate(m_frameId, VN_REWARD_STYLE_POINTS | 0x100, CHILD_POINTS, VnRewardPointsProc, 0, u"Points");
        const unsigned cost = FrameCreate(m_frameId, VN_REWARD_STYLE_COLOUR | 0x100, CHILD_COST, VnRewardPointsProc, 0, u"Cost");
        FrameShow(cost, false);
        FrameCreate(m_frameId, 0x100, CHILD_HELP, CtlTextMlProc, 0, u"TxtHelp");
        CtlTextMlSetCodedText(Child(CHILD_HELP), TextEncodeString(TEXT_HELP));
        // Counts down from the last code to the first; the test compares before the decrement, so
        // the body sees 20 down to 9. Each button is given its type here, before it can be
        // checked.
        for (uint32_t code = CHILD_TYPE_LAST + 1; code-- > CHILD_TYPE_FIRST;)
        {
            const uint32_t type = s_types[code - CHILD_TYPE_FIRST];
            const unsigned button =
                FrameCreate(m_frameId, code == CHILD_TYPE_LAST ? 0x180000 : 0x80000, code, VnItemTypeFilterProc, 0, nullptr);
            FrameSendMsg(button, VN_FILTER_MSG_SET, type, 0);
        }
        // Comes after all the children exist, because a checked notification runs ChangeType,
        // which sends messages to the summary, the cost, the detail and the groups.
        FrameSendMsg(Child(CHILD_TYPE_FIRST), CTLBTN_MSG_SET_CHECKED, 1, 0);
        Update();
        FrameRegisterMsg(m_frameId, ACCOUNT_MSG_FEATURE);
        FrameRegisterMsg(m_frameId, CHAR_MSG_STAT_CHANGED);
        FrameRegisterMsg(m_frameId, CHAR_MSG_LIST);
    }

    void OnPageResult(bool failed, uint32_t error) override
    {
        Update();
        CVnPage::OnPageResult(failed, error);
    }

private:
    // CHILD_GROUPS is the scrolling view; the outer list is the page frame inside it. List
    // messages have to go to this frame, not to the child itself.
    unsigned Groups() const { return CtlViewGetPageFrame(Child(CHILD_GROUPS)); }

    // The groups are emptied before Reset, so the Update at its end finds no selected item and
    // disables the unlock button while the new list is awaited.
    void ChangeType(uint32_t type)
    {
        FrameSendMsg(Groups(), LIST_MSG_CLEAR, 0, 0);
        Reset();
        // The top byte is 15, the service, and the lower three bytes are the type: type 27 is sent
        // as 0x0F00001B.
        CharCliSendMsg59((type & 0xFFFFFF) | 0x0F000000);
    }

    // Takes the summary, cost and detail back to the state with nothing selected. It doesn't touch
    // the lists' selection. The cost kind is cleared before Update, which asks the cost frame
    // whether the price can be paid.
    void Reset()
    {
        FrameSendMsg(Child(CHILD_SUMMARY), VN_SUMMARY_MSG_SET_KIND, VN_COST_NONE, 0);
        FrameSendMsg(Child(CHILD_COST), VN_REWARD_MSG_SET_KIND, VN_COST_NONE, 0);
        FrameShow(Child(CHILD_COST), false);
        FrameSendMsg(Child(CHILD_DETAIL), VN_ITEM_MSG_CLEAR, 0, 0);
        FrameShow(Child(CHILD_DETAIL), false);
        m_detailShown = false;
        Update();
    }

    // {service, count, item ids}.
    void FillGroups(const uintptr_t* list)
    {
        if (list[0] != CHAR_TRANSACTION_UNLOCK_ITEM)
            return;
        const unsigned groups = Groups();
        FrameSendMsg(groups, LIST_MSG_CLEAR, 0, 0);
        const uint32_t* items = (const uint32_t*)list[2];
        for (uintptr_t at = 0; items && at < list[1]; ++at)
        {
            const uint32_t item = items[at];
            // Only components are unlocked here; the server's list is checked, not trusted.
            if (ItemCliGetType(item) != ITEM_TYPE_COMPONENT)
            {
                LogMsg(2, "Item unlock: item %u is no component", item);
                continue;
            }
            // The code finds the group in the outer list; the parameter tells a new group what to
            // be. A type 0 component of profession 3 gives 3 and 3, and a profession of 11 or more
            // falls back to 0. A component for another type gives code 0 with parameter 11, one
            // group without a header.
            uint32_t code = 0, parameter = GROUP_PLAIN;
            if (ItemCliGetCode603Arg(item) == 0)
            {
                code = ItemCliGetProfession(item);
                if (code >= PROFESSIONS)
                    code = 0;
                parameter = code;
            }
            unsigned group = CtlFrameListGetItemFrameId(groups, code);
            if (!group)
                group = CtlFrameListCreateItem(groups, 0x300, code, IGroupProc, parameter);
            FrameSendMsg(group, GROUP_MSG_ADD, item, 0);
        }
        Update();
    }

    // Asks the outer list for the selected group, then that group for its item. The result of the
    // first question is tested rather than the code, because 0 is a valid group code. Returns 0 if
    // either level has no selection.
    uint32_t SelectedItem() const
    {
        uint32_t group = 0, item = 0;
        const unsigned groups = Groups();
        if (CtlFrameListGetSelection(groups, &group))
            FrameSendMsg(CtlFrameListGetItemFrameId(groups, group), GROUP_MSG_SELECTED, 0, (uintptr_t)&item);
        return item;
    }

    // Shows one component in the detail and its price in the cost frame. An item with a cost of 0,
    // or one VnUnlockItemCostKind gives no kind, has its cost frame hidden.
    void Select(uint32_t item)
    {
        const uint32_t cost = ItemCliGetCode614Value(item);
        const uint32_t kind = cost ? VnUnlockItemCostKind(ItemCliGetType(item) == ITEM_TYPE_COMPONENT, ItemCliGetCode603Arg(item))
                                   : VN_COST_NONE;
        FrameSendMsg(Child(CHILD_SUMMARY), VN_SUMMARY_MSG_SET_KIND, kind, 0);
        const unsigned costFrame = Child(CHILD_COST);
        FrameSendMsg(costFrame, VN_REWARD_MSG_SET_KIND, kind, 0);
        if (kind != VN_COST_NONE)
            FrameSendMsg(costFrame, VN_REWARD_MSG_SET_COST, cost, 0);
        FrameShow(costFrame, kind != VN_COST_NONE);
        FrameSendMsg(Child(CHILD_DETAIL), VN_ITEM_MSG_SET_ITEM, (uintptr_t)&item, 0);
        m_detailShown = true;
        // The detail is not shown here but by the layout, which decides from m_detailShown and the
        // room available.
        FrameRequestLayout(m_frameId);
        // Has to follow the cost messages above, as it asks the cost frame whether the price just
        // set can be paid.
        Update();
    }

    // The one place that enables the unlock button: no transaction pending, an item selected, a
    // nonzero cost and enough points. affordable starts as false, so a cost frame that gives no
    // answer keeps the button disabled.
    void Update()
    {
        const uint32_t item = SelectedItem();
        bool affordable = false;
        FrameSendMsg(Child(CHILD_COST), VN_REWARD_MSG_AFFORDABLE, 0, (uintptr_t)&affordable);
        FrameEnable(Child(CHILD_UNLOCK), !Pending() && item && ItemCliGetCode614Value(item) && affordable);
    }

    // Requests exactly one piece of the selected item. It requires a selection and no pending
    // transaction, the conditions under which Update enables the button.
    void Unlock()
    {
        const uint32_t item = SelectedItem();
        ASSERT_TEXT(!Pending(), "!m_transactionPending");
        ASSERT_TEXT(item, "itemId");
        const uint32_t asked[1] = {item};
        const uint32_t askedCounts[1] = {1};
        CharCliSendTransaction(CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, asked, askedCounts);
        // Marks the page as pending so that any Update before the result keeps the button
        // disabled; the line below disables it at once, without waiting for one.
        SetPending();
        FrameEnable(Child(CHILD_UNLOCK), false);
    }

    // Whether a detail is wanted, not whether it is visible: Select sets it, Reset clears it, and
    // the layout may still hide the frame when space is short.
    bool m_detailShown = false;
};

} // namespace IVnUnlockItemFile

// Chooses which kind of points pays for a component from the type it fits. Type 0 has a kind of
// its own; the listed types and the range 35 to 41 share the other. So 27 and 36 give
// VN_COST_ITEM_OTHER, while 34 and 42 give VN_COST_NONE, as does anything that is no component.
uint32_t VnUnlockItemCostKind(bool component, uint32_t fitsType)
{
    if (!component)
        return VN_COST_NONE;
    if (fitsType == 0)
        return VN_COST_ITEM_TYPE0;
    switch (fitsType)
    {
        case 2: case 5: case 12: case 15: case 22: case 24: case 26: case 27: case 32:
            return VN_COST_ITEM_OTHER;
        default: return fitsType >= 35 && fitsType <= 41 ? VN_COST_ITEM_OTHER : VN_COST_NONE;
    }
}

uintptr_t VnUnlockItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<IVnUnlockItemFile::CVnUnlockItem>(hdr, wparam, lparam);
}
