// The frame list: sorted insertion and the stable sort of all items, the default layout and
// measure with hidden items, related items, forwarded notifications, and the selection class
// with its reselection when the selected item goes.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlList.h"

namespace
{

using namespace ctltest;

// Items measure 20 high (their user value, when set, gives another height); they log the
// selection messages they get and notify their parent with the id in their user value's high
// half when asked by message 200.
uintptr_t ITestItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE || hdr.msgId == FRAME_MSG_CLASS_INIT ||
        hdr.msgId == FRAME_MSG_CLASS_SHUTDOWN)
        return 0;
    if (hdr.msgId == FRAME_MSG_MEASURE)
    {
        const uintptr_t h = FrameGetUserData(hdr.frameId);
        ((FrameMsgMeasure*)wparam)->result = {50, h ? (float)h : 20};
        return 0;
    }
    if (hdr.msgId == 84 || hdr.msgId == 85)
        s_log.push_back("item" + std::to_string(FrameGetChildCode(hdr.frameId)) + ":m" +
                        std::to_string(hdr.msgId));
    if (hdr.msgId == 200)
        return FrameNotifyParent(hdr.frameId, (uint32_t)wparam, 42, 0);
    return FrameDefProc(hdr, wparam, lparam);
}

// Sort by code; ties (codes 10 apart) keep their order.
int ICodeOrder(unsigned a, unsigned b)
{
    return FrameGetChildCode(a) / 10 > FrameGetChildCode(b) / 10;
}

unsigned s_layouts = 0;

void ICountingLayout(const TArray<unsigned>&, const FrameMsgLayout&)
{
    ++s_layouts;
}

class CtlFrameListTest : public CtlInputFixture
{
protected:
    unsigned List(uint32_t styles = 0, FrameProc proc = CtlFrameListProc)
    {
        return Make(proc, styles, {100, 100, 300, 400});
    }

    static unsigned Item(unsigned list, uint32_t code, uint32_t styles = 0)
    {
        return CtlFrameListCreateItem(list, styles, code, ITestItemProc, 0);
    }

    // The codes in item order.
    static std::vector<uint32_t> Order(unsigned list)
    {
        std::vector<uint32_t> codes;
        uint32_t code;
        for (unsigned item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
            codes.push_back(code);
        return codes;
    }

    static std::string Selected(unsigned list)
    {
        uint32_t code = 0;
        return CtlFrameListGetSelection(list, &code) ? std::to_string(code) : "none";
    }
};

TEST_F(CtlFrameListTest, ItemsFindTheirSortedPlaceAndEqualOnesKeepTheirOrder)
{
    const unsigned list = List();
    FrameSendMsg(list, 98, (uintptr_t)(CtlFrameListSortHandler)ICodeOrder, 0);
    for (uint32_t code : {30u, 10u, 20u, 31u, 11u, 12u})
        Item(list, code);
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{10, 11, 12, 20, 30, 31}));
    // Sorting a sorted list moves nothing and asks for no layout.
    FrameSendMsg(list, 96, (uintptr_t)(CtlFrameListLayoutHandler)ICountingLayout, 0);
    Step();
    s_layouts = 0;
    FrameSendMsg(list, 94, 0, 0);
    Step();
    EXPECT_EQ(s_layouts, 0u);
    // An item moved out of place and sorted back stops before its equals.
    CtlFrameListMoveItem(list, 31, CTL_FRAMELIST_FIRST, 0);
    FrameSendMsg(list, 95, 31, 0);
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{10, 11, 12, 20, 31, 30}));
}

TEST_F(CtlFrameListTest, SortingAllIsStableAndCompleteForEveryCount)
{
    // Items in reverse order with ties; the handler is set afterwards and sorts them all.
    for (unsigned count : {2u, 3u, 5u, 7u, 8u})
    {
        const unsigned list = List();
        std::vector<uint32_t> expected;
        for (unsigned i = count; i-- > 0;)
            Item(list, (i / 2) * 10 + (count - i)); // pairs of equal keys
        std::vector<uint32_t> codes = Order(list);
        expected = codes;
        std::stable_sort(expected.begin(), expected.end(),
                         [](uint32_t a, uint32_t b) { return a / 10 < b / 10; });
        FrameSendMsg(list, 98, (uintptr_t)(CtlFrameListSortHandler)ICodeOrder, 0);
        EXPECT_EQ(Order(list), expected) << count << " items";
        FrameDestroy(list);
    }
}

TEST_F(CtlFrameListTest, ItemsStackFromTheTopAndHiddenOnesTakeNoSpace)
{
    const unsigned list = List();
    for (uint32_t code : {1u, 2u, 3u})
        Item(list, code);
    FrameSetUserData(CtlFrameListGetItemFrameId(list, 2), 30);
    Step();
    // The list is 200 x 300 at (100, 100): items from its top edge, y 400.
    EXPECT_TRUE(frtest::IRectEq(CtlFrameListGetItemRect(list, 1), {100, 380, 300, 400}));
    EXPECT_TRUE(frtest::IRectEq(CtlFrameListGetItemRect(list, 2), {100, 350, 300, 380}));
    EXPECT_TRUE(frtest::IRectEq(CtlFrameListGetItemRect(list, 3), {100, 330, 300, 350}));
    EXPECT_EQ(FrameMeasure(list, {150, 0}).y, 70);
    CtlFrameListShowItem(list, 2, false);
    Step();
    EXPECT_TRUE(frtest::IRectEq(CtlFrameListGetItemRect(list, 3), {100, 360, 300, 380}));
    EXPECT_EQ(FrameMeasure(list, {150, 0}).y, 40);
    // Only shown items for message 88; none on an empty list.
    uint32_t code = 99;
    EXPECT_EQ(CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_AFTER, 1, &code),
              CtlFrameListGetItemFrameId(list, 3));
    EXPECT_EQ(CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, 1, &code),
              CtlFrameListGetItemFrameId(list, 2));
    EXPECT_ASSERT(CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, 7, &code),
                  "siblingFrameId");
    FrameSendMsg(list, 84, 0, 0);
    EXPECT_EQ(CtlGetMsg91(list), 1u);
    EXPECT_EQ(CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code), 0u);
    EXPECT_EQ(code, 0u);
    // With the hidden-take-part style a hidden item keeps its place.
    const unsigned all = List(CTL_FRAMELIST_STYLE_HIDDEN_TAKE_PART | CTL_FRAMELIST_STYLE_WIDEST);
    Item(all, 1);
    Item(all, 2, FRAME_STYLE_HIDDEN);
    Item(all, 3);
    Step();
    EXPECT_TRUE(frtest::IRectEq(CtlFrameListGetItemRect(all, 3), {100, 340, 300, 360}));
    EXPECT_EQ(FrameMeasure(all, {150, 0}).x, 50);
}

TEST_F(CtlFrameListTest, ItemNotificationsReachTheParentWrapped)
{
    const unsigned list = List();
    const unsigned item = Item(list, 5);
    Log notes;
    s_onNotify = [&](const FrameNotifyMsg& n)
    {
        const CtlFrameListNotify& r = *(const CtlFrameListNotify*)n.wparam;
        notes.push_back(std::to_string(n.notifyId) + ":" + std::to_string(r.itemCode) + ":" +
                        std::to_string(r.notifyId) + ":" + std::to_string(r.wparam) +
                        (r.itemFrame == item ? ":item" : ""));
    };
    FrameSendMsg(item, 200, 11, 0);
    EXPECT_EQ(notes, Log{"7:5:11:42:item"});
}

TEST_F(CtlFrameListTest, TheSelectionClassSelectsAndPassesTheSelectionOn)
{
    struct Case
    {
        uint32_t styles;
        uint32_t destroyed;
        std::string after;
        Log log;
    } cases[] = {
        {CTL_FRAMELIST_STYLE_RESELECT, 2, "3", {"item2:m84", "n8:1:2", "item3:m85", "n9:1:3"}},
        {CTL_FRAMELIST_STYLE_RESELECT, 3, "2", {"item3:m84", "n8:1:3", "item2:m85", "n9:1:2"}},
        {0, 2, "none", {"item2:m84", "n8:1:2"}},
    };
    for (const Case& c : cases)
    {
        const unsigned list = List(c.styles, CtlFrameListSelectProc);
        for (uint32_t code : {1u, 2u, 3u})
            Item(list, code);
        FrameSendMsg(list, 102, c.destroyed, 0);
        Take();
        CtlSendMsg86(list, c.destroyed);
        EXPECT_EQ(Selected(list), c.after) << c.destroyed;
        EXPECT_EQ(Take(), c.log) << c.destroyed;
        FrameDestroy(list);
    }

    // The first item created selects itself, the second does not; an item asks with its
    // notification 8, the selected one gives up with its notification 7.
    const unsigned list = List(CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc);
    Item(list, 1);
    Item(list, 2);
    EXPECT_EQ(Selected(list), "1");
    FrameSendMsg(CtlFrameListGetItemFrameId(list, 2), 200, 8, 0);
    EXPECT_EQ(Selected(list), "2");
    FrameSendMsg(CtlFrameListGetItemFrameId(list, 1), 200, 7, 0); // not the selected one
    EXPECT_EQ(Selected(list), "2");
    FrameSendMsg(CtlFrameListGetItemFrameId(list, 2), 200, 7, 0);
    EXPECT_EQ(Selected(list), "none");
    // Hiding an unselected item leaves the selection; a hidden item cannot be selected.
    FrameSendMsg(list, 102, 1, 0);
    CtlFrameListShowItem(list, 2, false);
    EXPECT_EQ(Selected(list), "1");
    EXPECT_ASSERT(FrameSendMsg(list, 102, 2, 0), "FrameIsShown(itemFrameId)");
    FrameSendMsg(list, 100, 0, 0);
    EXPECT_EQ(Selected(list), "none");
}

} // namespace
