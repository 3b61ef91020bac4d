// The commander and assist buttons: their images by state, the shared image lists, the assist
// button's side and highlight flags and its key caption.
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Const/ConstKey.h"
#include "Vy/Ui/Party/PtButtons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace pttest;

namespace
{
// The coded captions a button is given.
std::vector<std::u16string> s_captions;

std::u16string IWords(const uint16_t* coded)
{
    std::u16string out;
    for (; coded && *coded; ++coded)
        out += (char16_t)*coded;
    return out;
}

uintptr_t ICaptionSpy(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == CTLBTN_MSG_SET_CODED)
        s_captions.push_back(IWords((const uint16_t*)wparam));
    return FrameDefProc(hdr, wparam, lparam);
}

class PtButtonsTest : public PtFixture
{
protected:
    void TearDown() override
    {
        ConstKeySetCharSource(nullptr);
        std::vector<uint32_t> identity(KEYS);
        for (unsigned i = 0; i < KEYS; ++i)
            identity[i] = i;
        FrameSetKeyRemapTable(KEYS, identity.data());
        PtFixture::TearDown();
    }

    // The image lines {art:index@layer} a frame draws now.
    std::vector<std::string> Images(unsigned frame)
    {
        std::vector<std::string> out;
        for (const std::string& line : Redraw(frame))
            if (line.rfind("image:", 0) == 0)
                out.push_back(line.substr(6, line.find(':', 6) - 6) + ":" +
                              line.substr(line.find(':', 6) + 1, line.find(':', line.find('@')) - line.find(':', 6) - 1));
        return out;
    }

    std::vector<std::string> Texts(unsigned frame)
    {
        std::vector<std::string> out;
        for (const std::string& line : Redraw(frame))
            if (line.rfind("text:", 0) == 0)
                out.push_back(line.substr(line.find('\'')));
        return out;
    }
};
} // namespace

// Off draws image 0, on image 1; under the mouse the highlight joins on layer 2. Clicks toggle and
// notify 8 and 9. Both buttons draw from the one pair of lists, which go with the last button:
// a button made after that opens them anew.
TEST_F(PtButtonsTest, CommanderButtonTogglesAndSharesItsImages)
{
    const unsigned a = At(PtAgentCommanderBtnProc, {0, 0, 20, 20}, 0, 0, 1);
    const unsigned b = At(PtAgentCommanderBtnProc, {100, 0, 120, 20}, 0, 0, 2);
    Step();
    EXPECT_EQ(Images(a), (std::vector<std::string>{"886000:0@0"}));
    EXPECT_EQ(Images(b), (std::vector<std::string>{"886000:0@0"}));
    ctltest::s_log.clear();
    ClickOn(a);
    EXPECT_EQ(Images(a), (std::vector<std::string>{"886000:1@0", "886002:0@2"}));
    ClickOn(a);
    std::vector<std::string> notes;
    for (const std::string& line : ctltest::s_log)
        if (line.rfind("n8:", 0) == 0 || line.rfind("n9:", 0) == 0)
            notes.push_back(line);
    EXPECT_EQ(notes, (std::vector<std::string>{"n8:1:0", "n9:1:0"}));
    Move(300, 300);
    Step();
    EXPECT_EQ(Images(a), (std::vector<std::string>{"886000:0@0"}));
    EXPECT_EQ(FrameMeasure(a, {100, 100}).x, 20.0f);

    FrameDestroy(a);
    FrameDestroy(b);
    Step();
    const unsigned c = At(PtAgentCommanderBtnProc, {0, 0, 20, 20}, 0, 0, 3);
    Step();
    EXPECT_EQ(Images(c), (std::vector<std::string>{"886000:0@0"}));
}

// Icon index 2 x highlighted + right; setting a flag it already has draws nothing new.
TEST_F(PtButtonsTest, AssistButtonIconsByFlags)
{
    const unsigned button = At(PtAssistButtonProc, {0, 0, 32, 16});
    Step();
    struct Case
    {
        uint32_t msg;
        uintptr_t flag;
        const char* image;
        uint32_t right;
    };
    const Case cases[] = {
        {PT_ASSIST_MSG_SET_RIGHT, 1, "886004:1@0", 1},
        {PT_ASSIST_MSG_SET_HIGHLIGHT, 1, "886004:3@0", 1},
        {PT_ASSIST_MSG_SET_RIGHT, 0, "886004:2@0", 0},
        {PT_ASSIST_MSG_SET_HIGHLIGHT, 0, "886004:0@0", 0},
    };
    for (const Case& c : cases)
    {
        FrameSendMsg(button, c.msg, c.flag, 0);
        EXPECT_EQ(Images(button), (std::vector<std::string>{c.image})) << c.msg << " " << c.flag;
        uint32_t right = 9;
        FrameSendMsg(button, PT_ASSIST_MSG_GET_RIGHT, 0, (uintptr_t)&right);
        EXPECT_EQ(right, c.right);
    }
    FrameSendMsg(button, PT_ASSIST_MSG_SET_RIGHT, 1, 0);
    Step();
    EXPECT_FALSE(Drawn(button).empty());
    FrameSendMsg(button, PT_ASSIST_MSG_SET_RIGHT, 1, 0);
    Step();
    EXPECT_TRUE(Drawn(button).empty());
    EXPECT_EQ(FrameMeasure(button, {100, 100}).x, 32.0f);
    EXPECT_EQ(FrameMeasure(button, {100, 100}).y, 16.0f);
    EXPECT_DEATH(FrameSendMsg(button, PT_ASSIST_MSG_GET_RIGHT, 0, 0), "isRight");
}

// The mouse coming over the button brings the popup that holds it to the front; leaving it does
// not.
TEST_F(PtButtonsTest, HoveringTheAssistButtonRaisesItsPopup)
{
    const auto popups = []
    {
        TArray<unsigned> ids;
        FrameEnumPopups(&ids);
        std::vector<unsigned> out(ids.begin(), ids.end());
        return out;
    };
    const unsigned back = FrameCreate(0, FRAME_STYLE_POPUP, 901, FrameDefProc, 0, nullptr);
    const unsigned front = FrameCreate(0, FRAME_STYLE_POPUP, 902, FrameDefProc, 0, nullptr);
    FrameSetRect(back, {0, 0}, {100, 100});
    FrameSetRect(front, {300, 300}, {100, 100});
    const unsigned button = FrameCreate(back, 0, 1, PtAssistButtonProc, 0, nullptr);
    FrameSetRect(button, {10, 10}, {32, 16});
    Move(600, 600);
    Step();
    const auto last = [&] { return popups().empty() ? 0u : popups().back(); };
    ASSERT_EQ(last(), front);
    Move(20, 80); // over its popup, not over it
    Step();
    EXPECT_EQ(last(), front);
    Move(25, 18);
    Step();
    EXPECT_EQ(last(), back);
    FrameActivatePopup(front);
    Move(600, 600); // leaving it
    Step();
    EXPECT_EQ(last(), front);
    FrameDestroy(front);
    FrameDestroy(back);
    Step();
}

// The caption is the assist key's name, given again when the keys are rebound (none without a
// binding); it is drawn only while highlighted and only when one or two characters long.
TEST_F(PtButtonsTest, AssistCaptionFollowsTheKeyAndItsLength)
{
    const unsigned button = At(PtAssistButtonProc, {0, 0, 32, 16});
    FrameAddClass(button, ICaptionSpy, 0);
    Step();
    FrameSendMsg(button, PT_ASSIST_MSG_SET_HIGHLIGHT, 1, 0);
    EXPECT_TRUE(Texts(button).empty());

    constexpr unsigned key = 20;
    ConstKeySetCharSource([](unsigned k) { return k == key ? (unsigned)'Q' : 0u; });
    std::vector<uint32_t> table(KEYS);
    for (unsigned i = 0; i < KEYS; ++i)
        table[i] = i;
    table[key] = PT_ASSIST_KEY_ACTION;
    s_captions.clear();
    FrameSetKeyRemapTable(KEYS, table.data());
    Step();
    EXPECT_EQ(s_captions, (std::vector<std::u16string>{IWords(ConstKeyGetName(key))}));
    table[key] = key;
    FrameSetKeyRemapTable(KEYS, table.data());
    Step();
    ASSERT_EQ(s_captions.size(), 2u);
    EXPECT_EQ(s_captions[1], u"");

    struct Case
    {
        const char16_t* caption;
        bool highlighted;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {u"F5", true, {"'F5'"}}, {u"Q", true, {"'Q'"}}, {u"F5", false, {}}, {u"Tab", true, {}}, {u"Space", true, {}},
    };
    for (const Case& c : cases)
    {
        FrameSendMsg(button, PT_ASSIST_MSG_SET_HIGHLIGHT, c.highlighted, 0);
        FrameSendMsg(button, CTLBTN_MSG_SET_TEXT, (uintptr_t)c.caption, 0);
        EXPECT_EQ(Texts(button), c.drawn);
    }

    // The key's name is drawn in letters of half the button's line height.
    FrameSendMsg(button, PT_ASSIST_MSG_SET_HIGHLIGHT, 1, 0);
    FrameSendMsg(button, CTLBTN_MSG_SET_TEXT, (uintptr_t)u"Q", 0);
    char half[32];
    snprintf(half, sizeof(half), ":h%g:", FrameGetTextHeight(button) / 2);
    const std::vector<std::string> lines = Redraw(button);
    const auto text = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("text:", 0) == 0; });
    ASSERT_NE(text, lines.end());
    EXPECT_NE(text->find(half), std::string::npos) << *text;
}

namespace
{
std::vector<uint32_t> s_heard; // the party broadcasts the catcher heard

uintptr_t IActionCatcherProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CREATE)
        for (const uint32_t msg : {(uint32_t)PT_MSG_PARTY_EVENT, (uint32_t)PT_MSG_SEARCH_TOGGLE})
            FrameRegisterMsg(hdr.frameId, msg);
    if (hdr.msgId == PT_MSG_PARTY_EVENT || hdr.msgId == PT_MSG_SEARCH_TOGGLE)
        s_heard.push_back(hdr.msgId);
    return FrameDefProc(hdr, wparam, lparam);
}

std::vector<std::string> INotifications(uint32_t id)
{
    std::vector<std::string> out;
    const std::string prefix = "n" + std::to_string(id) + ":";
    for (const std::string& line : ctltest::s_log)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}
} // namespace

// The leave button is hidden for a party of one and shows once a hero joins; each time it works
// out whether it shows it tells its parent (11), so the panel can size itself again.
TEST_F(PtButtonsTest, TheLeaveButtonShowsFromTwoMembersAndTellsItsParent)
{
    s_own.players = {{1, 0, 1}};
    const unsigned leave = At(PtActionButtonProc, {100, 100, 220, 130}, 0x300, PT_ACTION_LEAVE);
    Step();
    EXPECT_FALSE(FrameIsShown(leave));
    ctltest::s_log.clear();
    s_own.heroes = {{50, 1, 0, {}, 0}};
    Broadcast(PT_MSG_HERO_ADDED, 0, (uintptr_t)&s_own.heroes[0]);
    EXPECT_TRUE(FrameIsShown(leave));
    EXPECT_EQ(INotifications(PT_ACTION_NOTIFY_SHOWN), std::vector<std::string>{"n11:1:0"});
    // Another party's change leaves it alone; the selection does not concern it.
    Broadcast(PT_MSG_HERO_ADDED, 5, (uintptr_t)&s_own.heroes[0]);
    const PartySelection selected = {MEMBER_TYPE_PLAYER, 1, 2};
    FrameSendMsg(leave, PT_ACTION_MSG_SELECTION, (uintptr_t)&selected, 0);
    EXPECT_TRUE(FrameIsEnabled(leave));
}

// The remove button is enabled only for a selection the local player may remove; a click tells
// the parent (10) before the request goes, then forgets the selection. Without one a click sends
// nothing.
TEST_F(PtButtonsTest, TheRemoveButtonRemovesTheSelectionOnce)
{
    s_own.players = {{1, 0, 1}, {2, 0, 1}};
    const unsigned remove = At(PtActionButtonProc, {100, 100, 220, 130}, 0x300, PT_ACTION_REMOVE);
    Step();
    EXPECT_TRUE(FrameIsShown(remove));
    EXPECT_FALSE(FrameIsEnabled(remove));
    const PartySelection self = {MEMBER_TYPE_PLAYER, 1, 1};
    FrameSendMsg(remove, PT_ACTION_MSG_SELECTION, (uintptr_t)&self, 0);
    EXPECT_FALSE(FrameIsEnabled(remove)); // the leader does not remove itself
    const PartySelection other = {MEMBER_TYPE_PLAYER, 1, 2};
    FrameSendMsg(remove, PT_ACTION_MSG_SELECTION, (uintptr_t)&other, 0);
    ASSERT_TRUE(FrameIsEnabled(remove));
    ctltest::s_log.clear();
    ClickOn(remove);
    EXPECT_EQ(INotifications(PT_ACTION_NOTIFY_CLICKED), std::vector<std::string>{"n10:1:0"});
    EXPECT_EQ(ITakeRequests(), std::vector<std::string>{"kick 2"});
    EXPECT_FALSE(FrameIsEnabled(remove));
    FrameSendMsg(remove, PT_ACTION_MSG_CLICK, 0, 0);
    EXPECT_TRUE(ITakeRequests().empty());
}

// The two buttons that only ask the game view: the party event and the party search, by click or
// by message 96; both always show. A square button (compact panels) measures 48 x 48 inside.
TEST_F(PtButtonsTest, TheEventAndSearchButtonsBroadcastTheirRequest)
{
    s_heard.clear();
    const unsigned catcher = FrameCreate(0, 0, 0x7EEE0007, IActionCatcherProc, 0, nullptr);
    const struct
    {
        uint32_t type;
        uint32_t heard;
    } cases[] = {{PT_ACTION_EVENT, PT_MSG_PARTY_EVENT}, {PT_ACTION_SEARCH, PT_MSG_SEARCH_TOGGLE}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        const unsigned button = At(PtActionButtonProc, {100, 100, 300, 300}, 0x300 | PT_ACTION_STYLE_SQUARE, c.type, 5 + c.type);
        Steps(2);
        EXPECT_TRUE(FrameIsShown(button));
        // The square is the inside; the framed button's margins {10, 11, 10, 9} come round it.
        const Vec2 size = FrameMeasureUnbounded(button);
        EXPECT_EQ(size.x, 48.0f + 20);
        EXPECT_EQ(size.y, 48.0f + 20);
        ClickOn(button);
        FrameSendMsg(button, PT_ACTION_MSG_CLICK, 0, 0);
        EXPECT_EQ(s_heard, (std::vector<uint32_t>{c.heard, c.heard}));
        EXPECT_TRUE(ITakeRequests().empty());
        s_heard.clear();
        FrameDestroy(button);
        Step();
    }
    FrameDestroy(catcher);
}
