// The NPC interaction window: only the first answer goes out (by kind: a gadget's as 83, a
// character's as 59, another kind's not at all), the web option answers once its page opened and
// a page opened by anything else sends nothing, type 12 becomes a window button that answers
// through the page, link 128 closes without an answer, options 250 wide at most and centred, the
// text links above the server's options, the hover icon, where the gamepad goes, and the two
// layouts of the interaction message.
#include "Tests/Vy/Ui/GameWindows/GmWindowsFixture.h"

#include "Vy/Ui/GameWindows/GmNpc.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Frame/FrameGamepadLocal.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Gadget/GadgetCli.h"

#include <gtest/gtest.h>

using namespace gwtest;

namespace
{

std::vector<std::string> s_calls;

const GmNpcHooks kHooks = {
    [](uint32_t kind, uint32_t id) { s_calls.push_back("answer " + std::to_string(kind) + " " + std::to_string(id)); },
    [](uint32_t url) { s_calls.push_back("url " + std::to_string(url)); },
};

class GmNpcTest : public GameWindowFixture
{
protected:
    void SetUp() override
    {
        GameWindowFixture::SetUp();
        s_calls.clear();
        GmNpcSetHooksForTests(&kHooks);
    }
    void TearDown() override
    {
        GmNpcSetHooksForTests(nullptr);
        GameWindowFixture::TearDown();
    }

    static bool Open(unsigned frame) { return FrameIsValid(frame) && !FrameIsDestroying(frame); }

    unsigned OpenWindow(uint32_t kind, const std::u16string& text = u"Well met, traveller.", const Rect& rect = {200, 200, 600, 600})
    {
        m_record = {kind, 0, Coded(text)};
        const unsigned window = At(GmNpcInteractWindowProc, rect, 0, (uintptr_t)&m_record);
        Steps(2);
        return window;
    }

    void Offer(uint32_t type, const std::u16string& label, uint32_t id, uint32_t extra = 0)
    {
        const GmNpcOption option = {type, Coded(label), id, extra};
        Do([&option] { FrameBroadcastMsg(GM_NPC_MSG_OPTION, (uintptr_t)&option, 0); });
        Steps(2);
    }

    void WebOpened()
    {
        Do([] { FrameBroadcastMsg(GM_NPC_MSG_WEB_OPENED, 0, 0); });
    }

    static unsigned Page(unsigned window)
    {
        return CtlViewGetPageFrame(FrameGetChild(window, GM_NPC_CHILD_VIEW));
    }

    // The page's options of a code, top to bottom.
    static std::vector<unsigned> Options(unsigned window, uint32_t code)
    {
        std::vector<unsigned> out;
        for (const unsigned c : Children(Page(window)))
            if (FrameGetChildCode(c) == code)
                out.push_back(c);
        std::sort(out.begin(), out.end(),
                  [](unsigned a, unsigned b) { return FrameGetOuterRect(a).y1 > FrameGetOuterRect(b).y1; });
        return out;
    }

    static unsigned OptionWithId(unsigned window, uint32_t id)
    {
        for (const uint32_t code : {GM_NPC_PAGE_CHILD_OPTION, GM_NPC_PAGE_CHILD_LINK})
            for (const unsigned o : Options(window, code))
                if (FrameGetUserData(o) == id)
                    return o;
        return 0;
    }

    GmNpcInteract m_record = {};
};

} // namespace

TEST_F(GmNpcTest, OnlyTheFirstAnswerGoesOutByKind)
{
    struct Case
    {
        uint32_t kind;
        std::vector<uint32_t> clicks; // option ids in click order
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {1, {41, 42}, {"answer 1 41"}},
        {0, {42, 41}, {"answer 0 42"}},
        {2, {41}, {}},                       // neither a character nor a gadget
        {1, {128, 41}, {}},                  // the close link: the window goes, nothing is sent
    };
    for (const Case& c : cases)
    {
        const unsigned window = OpenWindow(c.kind);
        Offer(0, u"Tell me of the road.", 41);
        Offer(3, u"Farewell.", 42);
        Offer(11, u"Close.", 128);
        for (const uint32_t id : c.clicks)
            if (Open(window))
            {
                ClickOn(OptionWithId(window, id));
                Steps(2);
            }
        EXPECT_EQ(s_calls, c.sent) << c.kind;
        EXPECT_EQ(Open(window), c.clicks[0] != GM_NPC_ID_CLOSE);
        s_calls.clear();
        if (Open(window))
            Do([window] { FrameDestroy(window); });
    }
}

TEST_F(GmNpcTest, AWebOptionAnswersOnlyOnceItsPageOpened)
{
    // The option's page opens first; its id goes out when the page reports it opened.
    unsigned window = OpenWindow(1);
    Offer(GM_NPC_TYPE_WEB, u"Read the notice.", 51, 7);
    Offer(0, u"Another time.", 52);
    ClickOn(OptionWithId(window, 51));
    EXPECT_EQ(s_calls, (std::vector<std::string>{"url 7"}));
    WebOpened();
    WebOpened();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"url 7", "answer 1 51"}));
    Do([window] { FrameDestroy(window); });
    s_calls.clear();

    // Another answer first: the pending one is dropped.
    window = OpenWindow(1);
    Offer(GM_NPC_TYPE_WEB, u"Read the notice.", 51, 7);
    Offer(0, u"Another time.", 52);
    ClickOn(OptionWithId(window, 51));
    ClickOn(OptionWithId(window, 52));
    WebOpened();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"url 7", "answer 1 52"}));
    Do([window] { FrameDestroy(window); });
    s_calls.clear();

    // A page the help guide or chat opened is none of the dialogue's: nothing goes out, and the
    // dialogue can still be answered.
    window = OpenWindow(1);
    Offer(0, u"Another time.", 52);
    WebOpened();
    EXPECT_TRUE(s_calls.empty());
    ClickOn(OptionWithId(window, 52));
    EXPECT_EQ(s_calls, (std::vector<std::string>{"answer 1 52"}));
    // A web option without an address, or with one past the table, answers at once.
    for (const uint32_t url : {0u, 52u, 0xFFFFFFFFu})
    {
        Do([window] { FrameDestroy(window); });
        s_calls.clear();
        window = OpenWindow(0);
        Offer(GM_NPC_TYPE_WEB, u"Read the notice.", 53, url);
        ClickOn(OptionWithId(window, 53));
        EXPECT_EQ(s_calls, (std::vector<std::string>{"answer 0 53"})) << url;
    }
}

TEST_F(GmNpcTest, TypeTwelveIsAWindowButtonThatAnswersThroughThePage)
{
    const unsigned window = OpenWindow(1);
    Offer(0, u"Tell me of the road.", 41);
    Offer(GM_NPC_TYPE_BUTTON, u"Accept", 61);
    Offer(GM_NPC_TYPE_BUTTON, u"Decline", 62);
    EXPECT_EQ(Options(window, GM_NPC_PAGE_CHILD_OPTION).size(), 1u);
    std::vector<unsigned> buttons;
    for (const unsigned c : Children(window))
        if (FrameGetChildCode(c) == GM_NPC_CHILD_BUTTON)
            buttons.push_back(c);
    ASSERT_EQ(buttons.size(), 2u);
    const unsigned newest = FrameGetUserData(buttons[0]) == 62 ? buttons[0] : buttons[1];
    const unsigned oldest = newest == buttons[0] ? buttons[1] : buttons[0];
    const Rect w = FrameGetClientRect(window), a = FrameGetOuterRect(newest), b = FrameGetOuterRect(oldest);
    EXPECT_FLOAT_EQ(a.x1, w.x1); // the newest at the right edge
    EXPECT_FLOAT_EQ(b.x1, a.x0);
    EXPECT_FLOAT_EQ(a.y0, w.y0);
    EXPECT_GE(a.x1 - a.x0, 100.0f);
    const Rect view = FrameGetOuterRect(FrameGetChild(window, GM_NPC_CHILD_VIEW));
    EXPECT_GE(view.y0, a.y1 - 0.01f); // the view above the row
    ClickOn(oldest);
    ClickOn(newest);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"answer 1 61"}));
}

// Where the gamepad's cursor goes when it is sent to the window: with nothing to choose to the
// window's middle, then through the view to the page's first option (a text link, standing
// above the server's), then to the newest window button.
TEST_F(GmNpcTest, TheGamepadGoesToTheNewestButtonElseTheFirstOption)
{
    evtest::IRunInContext([] { FrameGamepadEnable(); });
    Step();
    const auto sendTo = [this](unsigned window)
    {
        Vec2 at = {0, 0};
        Do([window, &at] {
            IFrameGamepadState& pad = IFrameGamepad();
            pad.cursorOn = true;
            FrameGamepadMoveCursorTo(IFrameGet(window));
            at = pad.cursorPoint;
            pad.cursorOn = false;
        });
        return at;
    };
    const auto inside = [](unsigned frame, Vec2 at)
    {
        const Rect r = FrameGetOuterRect(frame);
        return frame && at.x >= r.x0 && at.x <= r.x1 && at.y >= r.y0 && at.y <= r.y1;
    };
    const unsigned plain = OpenWindow(1);
    const Rect w = FrameGetOuterRect(plain);
    Vec2 at = sendTo(plain);
    EXPECT_NEAR(at.x, (w.x0 + w.x1) / 2, 1);
    EXPECT_NEAR(at.y, (w.y0 + w.y1) / 2, 1);
    Offer(0, u"Tell me of the road.", 41);
    at = sendTo(plain);
    EXPECT_TRUE(inside(OptionWithId(plain, 41), at)) << at.x << ", " << at.y;
    Do([plain] { FrameDestroy(plain); });

    const unsigned window = OpenWindow(1, u"Ask about <a=127>the mill</a>.");
    Offer(0, u"Tell me of the road.", 41);
    Steps(3);
    at = sendTo(window);
    EXPECT_TRUE(inside(OptionWithId(window, 127), at)) << at.x << ", " << at.y;
    Offer(GM_NPC_TYPE_BUTTON, u"Accept", 61);
    Offer(GM_NPC_TYPE_BUTTON, u"Decline", 62);
    unsigned newest = 0;
    for (const unsigned c : Children(window))
        if (FrameGetChildCode(c) == GM_NPC_CHILD_BUTTON && FrameGetUserData(c) == 62)
            newest = c;
    at = sendTo(window);
    EXPECT_TRUE(inside(newest, at)) << at.x << ", " << at.y;
    evtest::IRunInContext([] { IFrameGamepad().support = false; });
    Step();
}

TEST_F(GmNpcTest, OptionsAreAtMostTwoHundredFiftyWideAndCentred)
{
    struct Case
    {
        float width;
    };
    for (const Case c : {Case{180}, Case{600}})
    {
        const unsigned window = OpenWindow(1, u"Well met.", {100, 100, 100 + c.width, 600});
        Offer(0, u"Tell me of the road.", 41);
        Offer(0, u"Farewell.", 42);
        const unsigned page = Page(window);
        const Rect p = FrameGetOuterRect(page);
        const std::vector<unsigned> options = Options(window, GM_NPC_PAGE_CHILD_OPTION);
        ASSERT_EQ(options.size(), 2u);
        const float expected = std::min(p.x1 - p.x0, GM_NPC_OPTION_WIDTH);
        for (const unsigned o : options)
        {
            const Rect r = FrameGetOuterRect(o);
            EXPECT_FLOAT_EQ(r.x1 - r.x0, expected) << c.width;
            EXPECT_NEAR((r.x0 + r.x1) / 2, (p.x0 + p.x1) / 2, 0.01f);
        }
        // Arrival order, 4 apart, the first a text line below the dialogue.
        EXPECT_EQ(FrameGetUserData(options[0]), 41u);
        EXPECT_NEAR(FrameGetOuterRect(options[0]).y0 - FrameGetOuterRect(options[1]).y1, GM_NPC_OPTION_GAP, 0.01f);
        const Rect text = FrameGetOuterRect(FrameGetChild(page, GM_NPC_PAGE_CHILD_TEXT));
        float line = 0;
        Do([&line, page] { line = FrameGetTextHeight(page); });
        EXPECT_NEAR(text.y0 - FrameGetOuterRect(options[0]).y1, line, 0.01f);
        Do([window] { FrameDestroy(window); });
    }
}

TEST_F(GmNpcTest, TextLinksStandAboveTheServersOptions)
{
    const unsigned window = OpenWindow(1, u"Ask about <a=127>the mill</a> or <a=130>the ferry</a>.");
    Offer(0, u"Tell me of the road.", 41);
    Steps(3);
    const std::vector<unsigned> links = Options(window, GM_NPC_PAGE_CHILD_LINK);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(FrameGetUserData(links[0]), 127u);
    EXPECT_EQ(FrameGetUserData(links[1]), 130u);
    const std::vector<unsigned> options = Options(window, GM_NPC_PAGE_CHILD_OPTION);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_GT(FrameGetOuterRect(links[1]).y0, FrameGetOuterRect(options[0]).y1);
    // A link's icon is its type's: 127 is type 26, a small one.
    CtlImageListRec rec = {};
    FrameSendMsg(FrameGetChild(links[0], GM_NPC_OPTION_CHILD_ICON), 85, 0, (uintptr_t)&rec.imageIndex);
    EXPECT_EQ(rec.imageIndex, (uint32_t)GmNpcIconOf(26).image);
    ClickOn(links[1]);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"answer 1 130"}));
}

TEST_F(GmNpcTest, HoverHighlightsTheIcon)
{
    const unsigned window = OpenWindow(1);
    Offer(5, u"Show me your wares.", 41); // large image 8
    const unsigned option = OptionWithId(window, 41);
    const unsigned icon = FrameGetChild(option, GM_NPC_OPTION_CHILD_ICON);
    auto index = [icon]
    {
        uint32_t i = 0;
        FrameSendMsg(icon, 85, 0, (uintptr_t)&i);
        return i;
    };
    EXPECT_EQ(index(), 8u);
    float x = 0, y = 0;
    Center(option, &x, &y);
    Move(x, y);
    Steps(2);
    EXPECT_EQ(index(), 9u);
    Move(5, 5);
    Steps(2);
    EXPECT_EQ(index(), 8u);
    // A skill option past the skill table shows no icon and stays usable.
    Offer(GM_NPC_TYPE_SKILL, u"Teach me.", 44, SKILLS);
    const unsigned skill = OptionWithId(window, 44);
    ASSERT_NE(skill, 0u);
    EXPECT_EQ(FrameGetChild(skill, GM_NPC_OPTION_CHILD_SKILL), 0u);
    ClickOn(skill);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"answer 1 44"}));
}

TEST_F(GmNpcTest, BothLayoutsOfTheInteractionMessageRead)
{
    const uint16_t* text = Coded(u"Hello.");
    const uintptr_t character[3] = {1, 77, (uintptr_t)text};
    const GadgetTextMsg gadget = {0, 88, (const char16_t*)text};
    const uintptr_t closing[3] = {1, 77, 0};
    const uintptr_t other[3] = {5, 77, (uintptr_t)text};
    GmNpcInteract r = {};
    ASSERT_TRUE(GmNpcReadInteraction((uintptr_t)character, &r));
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.agent, 77u);
    EXPECT_EQ(r.text, text);
    ASSERT_TRUE(GmNpcReadInteraction((uintptr_t)&gadget, &r));
    EXPECT_EQ(r.kind, 0u);
    EXPECT_EQ(r.agent, 88u);
    EXPECT_EQ(r.text, text);
    ASSERT_TRUE(GmNpcReadInteraction((uintptr_t)closing, &r));
    EXPECT_EQ(r.text, nullptr);
    EXPECT_FALSE(GmNpcReadInteraction((uintptr_t)other, &r));
    EXPECT_FALSE(GmNpcReadInteraction(0, &r));
    // A window opened without a dialogue closes at the next tick.
    const unsigned window = At(GmNpcInteractWindowProc, {200, 200, 600, 600}, 0, 0);
    Steps(2);
    EXPECT_FALSE(Open(window));
}
