// The drop-down list: the box's text, opening by click and key, picking in the popup, an item
// that cannot be picked, type-ahead and its one-second reset, the popup above a box near the
// screen's bottom, selection by message and sorting with a function that is no strict order.
#include "Tests/Engine/Controls/CtlTestSupport.h"

#include "Engine/Controls/CtlList.h"

#include "Base/Rtl/Str.h"

namespace
{

using namespace ctltest;

class CtlDropListTest : public CtlInputFixture
{
protected:
    void SetUp() override
    {
        CtlInputFixture::SetUp();
        s_logTextMsgs = {98};
    }

    // A box of 200 x 24 at (100, y) with the items (those listed unpickable added with 85).
    unsigned Drop(std::vector<std::u16string> items, float y = 500, uint32_t styles = 0,
                  std::set<unsigned> unpickable = {})
    {
        const unsigned drop = Make(CtlDropList, styles, {100, y, 300, y + 24});
        Skin(drop);
        for (unsigned i = 0; i < items.size(); ++i)
        {
            const uint16_t* coded = Coded(items[i]);
            if (unpickable.count(i))
                CtlDropListAddDisabledItem(drop, coded, i);
            else
                CtlDropListAddItem(drop, coded, 100 + i);
        }
        Step();
        return drop;
    }

    // The root point over row r of an open popup under a box at y 500 (rows of 24 from its top).
    static Vec2 PopupRow(unsigned r) { return {150, 500 - 12 - 24 * (float)r}; }

    // The box's shown text.
    static std::string Shown()
    {
        Log lines = Take({"t98"});
        if (lines.empty())
            return "";
        const std::string& line = lines.back();
        const size_t a = line.find(":t98:") + 5;
        return line.substr(a, line.find(":f", a) - a);
    }
};

TEST_F(CtlDropListTest, AClickOpensThePopupAndAClickOnARowPicksIt)
{
    const unsigned drop = Drop({u"Red", u"Green", u"Blue"}, 500, 0, {1});
    EXPECT_EQ(CtlDropListGetSelection(drop), CTL_DROPLIST_INDEX_NULL);
    EXPECT_EQ(Shown(), "");
    Click(150, 510);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(Take({"n"}), Log{"n9:1:0"});
    // Green cannot be picked: a click on it leaves the popup open and the selection alone.
    Click(PopupRow(1).x, PopupRow(1).y);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    Click(PopupRow(2).x, PopupRow(2).y);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:2", "n8:1:0"}));
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_EQ(CtlDropListGetItemValue(drop, 2), 102u);
    FrameClearContent(drop);
    Step();
    EXPECT_EQ(Shown(), "Blue");
    // Pressing, dragging over a row and releasing there picks it in one gesture.
    Down(150, 510);
    Step();
    Move(PopupRow(0).x, PopupRow(0).y);
    Step();
    Up(PopupRow(0).x, PopupRow(0).y);
    Step();
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(Take({"n"}), (Log{"n9:1:0", "n7:1:0", "n8:1:0"}));
}

TEST_F(CtlDropListTest, ArrowKeysOpenAndWalkAndEscapeCloses)
{
    const unsigned drop = Drop({u"one", u"two", u"three"});
    FrameSetFocus(drop);
    Key(OS_KEY_UP); // closed: not consumed, nothing happens
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    Key(OS_KEY_DOWN); // opens without changing the selection
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), CTL_DROPLIST_INDEX_NULL);
    Key(OS_KEY_DOWN);
    Key(OS_KEY_DOWN);
    Key(OS_KEY_DOWN);
    Key(OS_KEY_DOWN); // the last stays
    Key(OS_KEY_UP);
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    Key(OS_KEY_ESCAPE);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(Take({"n"}), (Log{"n9:1:0", "n7:1:0", "n7:1:1", "n7:1:2", "n7:1:1", "n8:1:0"}));
    // The last item by message, without a notification.
    FrameSendMsg(drop, 95, CTL_DROPLIST_INDEX_NULL, 0);
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_EQ(Take({"n"}), Log{});
    EXPECT_ASSERT(FrameSendMsg(drop, 95, 3, 0),
                  "selection == (unsigned)-1 || selection < prop->items.Count()");
}

TEST_F(CtlDropListTest, TypeAheadMatchesTheLettersTypedWithinASecond)
{
    const unsigned drop =
        Drop({u"apple", u"Banana", u"blueberry", u"cherry"}, 500, CTL_STYLE_TAB_STOP);
    CtlDropListOpen(drop);
    EXPECT_EQ(FrameGetFocus(), drop);
    Key('B');
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    Key('L'); // "BL", any case
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    Steps(70); // more than a second without keys
    Key('C');
    EXPECT_EQ(CtlDropListGetSelection(drop), 3u);
    Steps(70);
    // 33 keys: "A" finds apple, longer runs nothing; the 33rd is dropped, nothing overflows.
    for (int i = 0; i < 33; ++i)
        Key('A');
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    EXPECT_EQ(Take({"n"}), (Log{"n7:1:1", "n7:1:2", "n7:1:3", "n7:1:0"}));
    // Each key restarts the second: keys 0.64 s apart keep adding to one prefix.
    const unsigned slow = Drop({u"Banana", u"blueberry", u"umbrella"}, 500, CTL_STYLE_TAB_STOP);
    CtlDropListOpen(slow);
    Key('B');
    Steps(40);
    Key('L');
    Steps(40); // 1.28 s after the first key, 0.64 s after the last
    Key('U');
    EXPECT_EQ(CtlDropListGetSelection(slow), 1u); // "blu", not "u"
    FrameDestroy(slow);
    // Without the tab-stop style letters do nothing.
    const unsigned plain = Drop({u"apple", u"Banana"});
    CtlDropListOpen(plain);
    FrameSetFocus(plain);
    Key('B');
    EXPECT_EQ(CtlDropListGetSelection(plain), CTL_DROPLIST_INDEX_NULL);
}

TEST_F(CtlDropListTest, ThePopupOpensUpwardNearTheBottomOfTheScreen)
{
    for (float y : {500.0f, 20.0f})
    {
        const unsigned drop = Drop({u"a", u"b", u"c"}, y);
        CtlDropListOpen(drop);
        Step();
        const Rect popup = FrameGetOuterRect(FrameGetChild(drop, CTL_DROPLIST_CHILD_POPUP));
        if (y > 100)
            EXPECT_TRUE(frtest::IRectEq(popup, {100, y - 72, 300, y})) << y;
        else
            EXPECT_TRUE(frtest::IRectEq(popup, {100, y + 24, 300, y + 96})) << y;
        FrameDestroy(drop);
    }
}

TEST_F(CtlDropListTest, SortingKeepsEveryItemWhateverTheFunctionAnswers)
{
    // By text, then: a late decode sorts again and leaves the selection index as it was.
    const unsigned drop = Drop({u"pear", u"fig", u"date"});
    FrameSendMsg(drop, 95, 0, 0);
    FrameSendMsg(
        drop, 96,
        (uintptr_t)(CtlDropListSortFunc)[](const char16_t* a, uintptr_t, const char16_t* b,
                                           uintptr_t) { return StrCmp(a, b) < 0 ? 1 : 0; },
        0);
    auto texts = [](unsigned frame)
    {
        std::string all;
        for (uint32_t i = 0; i < CtlDropListGetItemCount(frame); ++i)
        {
            char16_t text[32];
            CtlDropListText read = {i, 32, text};
            FrameSendMsg(frame, 91, (uintptr_t)&read, 0);
            all += INarrow(text, 32) + " ";
        }
        return all;
    };
    EXPECT_EQ(texts(drop), "date fig pear ");
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    const uint16_t* apple = Coded(u"apple");
    CtlDropListAddItem(drop, apple, 7);
    EXPECT_EQ(texts(drop), "apple date fig pear ");
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);

    // A function that says "before" for everything, and one that flips a coin.
    static uint32_t s_coin = 12345;
    for (CtlDropListSortFunc func :
         {(CtlDropListSortFunc)[](const char16_t*, uintptr_t, const char16_t*, uintptr_t) { return 1;
}
, (CtlDropListSortFunc)[](const char16_t*, uintptr_t, const char16_t*, uintptr_t)
{
    s_coin = s_coin * 1103515245u + 12345u;
    return (int)((s_coin >> 16) & 1);
}
} // namespace
)
{
    std::vector<std::u16string> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(u"i" + Widen(std::to_string(i).c_str()));
    const unsigned many = Drop(items);
    FrameSendMsg(many, 96, (uintptr_t)func, 0);
    std::set<uintptr_t> values;
    for (uint32_t i = 0; i < CtlDropListGetItemCount(many); ++i)
        values.insert(CtlDropListGetItemValue(many, i));
    EXPECT_EQ(values.size(), 40u);
    FrameDestroy(many);
}
}

} // namespace
