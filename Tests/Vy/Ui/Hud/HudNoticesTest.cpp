// The store promotion (the record by kind, sales channel, message types, texts, the countdown
// stopping at 0, a link that leads to the store of the account's channel) and the character
// action menu (mask, labels, click then click).
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudCharAction.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Hud/HudPromotion.h"
#include "Vy/Ui/Ui.h"

#include "Engine/Controls/CtlTextMl.h"

#include <gtest/gtest.h>

#include <string>

using hudtest::HudWorldScope;

TEST(GmPromotion, ChannelTypesTextsAndCountdown)
{
    HudWorldScope world;
    EXPECT_EQ(GmPromotionChannel(), (uint32_t)GM_PROMOTION_CHANNEL_NONE);
    world.fake.features[70] = 1; // channel 81
    world.fake.features[85] = 2; // channel 96
    EXPECT_EQ(GmPromotionChannel(), 81u);

    struct Row
    {
        GmPromotionMsg msg;
        uint32_t current;
        bool valid;
        uint32_t promotion;
        uint32_t channel, text;
    };
    const Row rows[] = {
        {{0, {3}}, 10, true, 3, 78, 82404},        {{0, {3}}, 10, true, 3, 81, 82405},
        {{0, {3}}, 10, true, 3, 132, 81955},       {{1, {4, 90, 0, 1000}}, 10, true, 4, 78, 82799},
        {{1, {4, 90, 0, 1000}}, 10, true, 4, 81, 81953},
        {{2, {5, 30, 1}}, 10, true, 5, 81, 83571}, // the flag with no current promotion keeps 5
        {{2, {5, 30, 1}}, 7, true, 7, 81, 83571},  {{2, {5, 30, 0}}, 7, true, 5, 78, 82800},
        {{3, {1}}, 10, false, 1, 78, 0},           {{0, {10}}, 10, false, 10, 78, 0},
    };
    for (const Row& r : rows)
    {
        world.fake.promotion = r.current;
        const GmPromotionState s = GmPromotionParse(r.msg);
        EXPECT_EQ(s.valid, r.valid) << r.msg.type << " " << r.msg.data[0];
        if (!r.valid)
            continue;
        EXPECT_EQ(s.promotion, r.promotion) << r.msg.type;
        EXPECT_EQ(GmPromotionTextId(s, r.channel), r.text) << r.msg.type << " channel " << r.channel;
    }

    GmPromotionState countdown = GmPromotionParse({1, {2, 3, 0, 0}});
    EXPECT_TRUE(GmPromotionTick(&countdown, 1));
    EXPECT_TRUE(GmPromotionTick(&countdown, 1));
    EXPECT_FALSE(GmPromotionTick(&countdown, 1.5f)); // reaches 0 and stops re-arming
    EXPECT_EQ(countdown.secondsLeft, 0);
    EXPECT_FALSE(GmPromotionTick(&countdown, 1));
}

// The view hands the box the message's kind and the account client's record; the box reads the
// words the kind carries: kind 1's end time is its fourth word, not its third.
TEST(GmPromotion, ReadsTheWordsOfItsKindFromTheRecord)
{
    const uint32_t record[4] = {4, 90, 259200, 1000};
    struct Row
    {
        uintptr_t kind;
        const uint32_t* record;
        GmPromotionMsg expect;
    };
    const Row rows[] = {
        {0, record, {0, {4, 0, 0, 0}}},
        {1, record, {1, {4, 90, 259200, 1000}}},
        {2, record, {2, {4, 90, 259200, 0}}},
        {3, record, {3, {}}},  // no such kind: refused
        {1, nullptr, {3, {}}}, // no record: refused
    };
    for (const Row& r : rows)
    {
        const GmPromotionMsg m = GmPromotionRead({r.kind, r.record});
        EXPECT_EQ(m.type, r.expect.type) << r.kind;
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(m.data[i], r.expect.data[i]) << r.kind << " word " << i;
    }
    HudWorldScope world;
    const GmPromotionState s = GmPromotionParse(GmPromotionRead({1, record}));
    EXPECT_TRUE(s.valid);
    EXPECT_EQ(s.endTime, 1000u);
    EXPECT_EQ(s.secondsLeft, 90.0f);
}

TEST(GmCharAction, LabelsByAction)
{
    const uint32_t expect[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
    for (unsigned a = 0; a < CHAR_ACTIONS; ++a)
        EXPECT_EQ(GmCharActionLabel(a), expect[a]) << a;
}

namespace
{

class GmCharActionTest : public uitest::UiFixture
{
};

std::vector<uintptr_t> s_storeAsked;
std::vector<std::string> s_pagesOpened;

uintptr_t IStoreListener(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_STORE_OPEN)
        s_storeAsked.push_back(wparam);
    else if (hdr.msgId == UI_MSG_OPEN_URL && wparam)
        s_pagesOpened.push_back((const char*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

class GmPromotionBoxTest : public uitest::UiFixture
{
protected:
    HudWorldScope m_world;
};

} // namespace

// The box's text is marked up: a click on its link asks for the in-game store and closes the box;
// on the sales channels of the retailers it opens their store pages and the box stays.
TEST_F(GmPromotionBoxTest, ItsMarkedUpTextsLinkLeadsToTheStoreOfTheAccountsChannel)
{
    const unsigned listener = FrameCreate(0, 0, 0x7EEE0002, IStoreListener, 0, nullptr);
    FrameRegisterMsg(listener, UI_MSG_STORE_OPEN);
    FrameRegisterMsg(listener, UI_MSG_OPEN_URL);
    struct Row
    {
        unsigned feature; // the account feature of the channel (channel - 11), 0 for none
        size_t storeAsks, pages;
        bool closes;
    };
    const Row rows[] = {{0, 1, 0, true}, {67, 1, 0, true}, {68, 0, 2, false}, {70, 0, 1, false}};
    const uint32_t record[4] = {8, 90, 259200, 1000};
    const GmPromotionCreate create = {1, record};
    uint32_t code = 294;
    for (const Row& r : rows)
    {
        m_world.fake.features.clear();
        if (r.feature)
            m_world.fake.features[r.feature] = 1;
        s_storeAsked.clear();
        s_pagesOpened.clear();
        const unsigned box = At(GmPromotionProc, {25, 500, 375, 628}, 0x320, (uintptr_t)&create, code++);
        Steps(2);
        ASSERT_TRUE(FrameIsValid(box));
        const unsigned text = FrameGetChild(box, 0);
        ASSERT_NE(text, 0u);
        EXPECT_TRUE(FrameHasClass(text, CtlTextMlProc));
        // A link in its text stands as an anchor of its own.
        const uint16_t* marked = Coded(u"The Sale runs until x (y left).<br>Welcome.<br><a=1>Visit the store</a>");
        evtest::IRunInContext([text, marked] { CtlTextMlSetCodedText(text, marked); });
        Steps(3);
        const unsigned link = FrameGetChild(text, CTLTEXTML_CHILD_ANCHOR);
        ASSERT_NE(link, 0u);
        const Rect rect = FrameGetOuterRect(link);
        Click((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
        Steps(2);
        EXPECT_EQ(s_storeAsked, std::vector<uintptr_t>(r.storeAsks, 1)) << "feature " << r.feature;
        EXPECT_EQ(s_pagesOpened.size(), r.pages) << "feature " << r.feature;
        EXPECT_EQ(FrameIsValid(box), !r.closes) << "feature " << r.feature;
        if (FrameIsValid(box))
        {
            evtest::IRunInContext([box] { FrameDestroy(box); });
            Step();
        }
    }
    FrameDestroy(listener);
}

TEST_F(GmCharActionTest, AMaskOpensItsItemsAndAClickedItemIsReported)
{
    const GmCharActionCreate none = {0xC0, u"Nobody"};
    // Buttons wide and tall enough for the skin's framed face around their client area.
    const unsigned empty = At(GmCharActionProc, {100, 500, 140, 540}, 0, (uintptr_t)&none, 2);
    Steps(2);
    Click(120, 520);
    Steps(2);
    EXPECT_EQ(FrameGetChild(empty, GM_CHAR_ACTION_CHILD_MENU), 0u); // bits above 0x3F open nothing

    const GmCharActionCreate create = {0x15, u"A name longer than twenty characters"};
    const unsigned button = At(GmCharActionProc, {300, 500, 340, 540}, 0, (uintptr_t)&create, 3);
    Steps(2);
    Click(320, 520);
    Steps(2);
    const unsigned menu = FrameGetChild(button, GM_CHAR_ACTION_CHILD_MENU);
    ASSERT_NE(menu, 0u); // a press and release without moving leaves it open
    // The button is the game skin's, and stands pressed while its menu is open.
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnFrameProc));
    EXPECT_NE(CtlGetMsg86(button), 0u);
    EXPECT_NE(FrameGetChild(menu, 0), 0u);
    EXPECT_EQ(FrameGetChild(menu, 1), 0u);
    EXPECT_NE(FrameGetChild(menu, 2), 0u);
    EXPECT_NE(FrameGetChild(menu, 4), 0u);
    // The menu hangs below the button's client area.
    EXPECT_LE(FrameGetOuterRect(menu).y1, FrameGetClientRect(button).y0 + 0.01f);
    Take();
    const Rect item = FrameGetOuterRect(FrameGetChild(menu, 2));
    Click((item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2);
    Steps(2);
    EXPECT_EQ(Take({"n10"}), (uitest::Log{"n10:3:2"}));
    EXPECT_EQ(FrameGetChild(button, GM_CHAR_ACTION_CHILD_MENU), 0u);
    EXPECT_EQ(CtlGetMsg86(button), 0u);

    // A second press on the button closes the open menu, and the button stands out no longer.
    Click(320, 520);
    Steps(2);
    ASSERT_NE(FrameGetChild(button, GM_CHAR_ACTION_CHILD_MENU), 0u);
    Click(320, 520);
    Steps(2);
    EXPECT_EQ(FrameGetChild(button, GM_CHAR_ACTION_CHILD_MENU), 0u);
    EXPECT_EQ(CtlGetMsg86(button), 0u);
}

// Press, drag onto an item and release: the item under the pointer wears the interface's highlight
// border (art 122679) once the pointer has moved, and the release reports it.
TEST_F(GmCharActionTest, ADragHighlightsTheItemUnderThePointerAndItsReleaseReportsIt)
{
    const GmCharActionCreate create = {0x15, u"Aril"};
    const unsigned button = At(GmCharActionProc, {300, 500, 340, 540}, 0, (uintptr_t)&create, 3);
    Steps(2);
    Down(320, 520);
    Steps(2);
    const unsigned menu = FrameGetChild(button, GM_CHAR_ACTION_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    EXPECT_TRUE(FrameHasClass(menu, UiCtlTipFrameProc)); // on the tooltip panel
    const unsigned target = FrameGetChild(menu, 2);
    const Rect item = FrameGetOuterRect(target);
    Drawn();
    Move((item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2);
    Steps(3);
    auto bordered = [](const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find(":122679:") != std::string::npos; });
    };
    EXPECT_TRUE(bordered(Drawn(target)));
    Take();
    Up((item.x0 + item.x1) / 2, (item.y0 + item.y1) / 2);
    Steps(2);
    EXPECT_EQ(Take({"n10"}), (uitest::Log{"n10:3:2"}));
}
