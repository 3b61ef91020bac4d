// The root frame's duties: the confirmation before a web address opens, the leave prompt, the
// play-time and rating notices, the interface scale on resize and the hardware stress test.
#include "Tests/Vy/Ui/Controls/UiRootTestSupport.h"

#include "Base/Os/Exe/ExeHwTest.h"
#include "Base/Os/Url.h"
#include "Base/Rtl/Time.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Gr/GrDevice.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Const/ConstTime.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Mission/MissionCliLocal.h"
#include "Vy/Param/Param.h"
#include "Vy/Ui/UiGame.h"
#include "Vy/Ui/UiPregameScene.h"
#include "Vy/Ui/UiStart.h"

#include <string>
#include <vector>

namespace
{

using namespace uitest;

constexpr unsigned PREF_WARN_GENERIC = 67, PREF_WARN_WIKI = 68, PREF_RATING = 18;

// What the system's handler was given, and the game-wide messages the duties send.
std::vector<std::string> s_opened;
struct ISeen
{
    uint32_t msg;
    std::string url;
    uint32_t words[2];
    std::vector<uint16_t> coded;
};
std::vector<ISeen> s_seen;

void IOpenRecorder(const char* url)
{
    s_opened.push_back(url);
}

uintptr_t IListenerProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case UI_MSG_URL_DECLINED:
        case UI_MSG_URL_OPENED:
            s_seen.push_back({hdr.msgId, (const char*)wparam, {}, {}});
            break;
        case UI_MSG_GAME_LEAVE:
            s_seen.push_back(
                {hdr.msgId, {}, {((const uint32_t*)wparam)[0], ((const uint32_t*)wparam)[1]}, {}});
            break;
        case COMM_MSG_POST:
        {
            ISeen seen{hdr.msgId, {}, {(uint32_t)wparam, 0}, {}};
            for (const uint16_t* p = (const uint16_t*)lparam; *p != TERM_FINAL; ++p)
                seen.coded.push_back(*p);
            s_seen.push_back(seen);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class UiRootDutiesTest : public UiRootFixture
{
protected:
    void SetUp() override
    {
        UiRootFixture::SetUp();
        s_opened.clear();
        s_seen.clear();
        UrlSetOpenProc(IOpenRecorder);
        const unsigned listener = FrameCreate(0, 0, 0x7EEE0002, IListenerProc, 0, nullptr);
        for (uint32_t msg : {(uint32_t)UI_MSG_URL_DECLINED, (uint32_t)UI_MSG_URL_OPENED,
                             (uint32_t)UI_MSG_GAME_LEAVE, (uint32_t)COMM_MSG_POST})
            FrameRegisterMsg(listener, msg);
    }

    void TearDown() override
    {
        UrlResetForTests();
        UiRootFixture::TearDown();
    }

    std::vector<uint32_t> Seen(uint32_t msg)
    {
        std::vector<uint32_t> found;
        for (const ISeen& s : s_seen)
            if (s.msg == msg)
                found.push_back(s.words[0]);
        return found;
    }

    // Clicks a child of a dialog of the root.
    void Press(uint32_t dialogCode, uint32_t child)
    {
        const Rect r = FrameGetOuterRect(FrameGetChild(FrameGetChild(m_root, dialogCode), child));
        Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    }

    void OpenUrl(const char* url)
    {
        FrameBroadcastMsg(UI_MSG_OPEN_URL, (uintptr_t)url, 0);
        Step();
    }

    // Preferences keep their save times on the live context's clock: set in its next frame.
    void SetFlag(unsigned pref, uint32_t value)
    {
        evtest::IRunInContext([=] { PrefSetFlag(pref, value); });
        Step();
    }

    uint32_t LeaveValue()
    {
        uint32_t value = 0xDEAD;
        FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT_GET, (uintptr_t)&value, 0);
        return value;
    }
};

TEST_F(UiRootDutiesTest, AnAddressIsConfirmedWhereItsKindsFlagAsks)
{
    const char* generic = "https://www.example.org/news";
    const char* wiki = "https://wiki.example.org/Page";
    const struct
    {
        const char* url;
        uint32_t warnGeneric, warnWiki;
        bool asks;
    } cases[] = {
        {generic, 0, 1, false},
        {generic, 1, 0, true},
        {wiki, 1, 0, false},
        {wiki, 0, 1, true},
    };
    for (const auto& c : cases)
    {
        SetFlag(PREF_WARN_GENERIC, c.warnGeneric);
        SetFlag(PREF_WARN_WIKI, c.warnWiki);
        s_opened.clear();
        s_seen.clear();
        OpenUrl(c.url);
        const unsigned dialog = FrameGetChild(m_root, UI_ROOT_CHILD_URL_CONFIRM);
        EXPECT_EQ(dialog != 0, c.asks) << c.url << " " << c.warnGeneric << c.warnWiki;
        EXPECT_EQ(s_opened, c.asks ? std::vector<std::string>{} : std::vector<std::string>{c.url})
            << c.url;
        EXPECT_EQ(Seen(UI_MSG_URL_OPENED).size(), c.asks ? 0u : 1u);
        if (dialog)
        {
            // OK, Cancel and the check box that stops the asking.
            EXPECT_TRUE(FrameTestStyles(dialog, DLG_MSG_STYLE_BTN_CHECK));
            EXPECT_NE(FrameGetChild(dialog, DLG_MSG_CHILD_BUTTON5), 0u);
            EXPECT_NE(FrameGetChild(dialog, DLG_MSG_CHILD_BUTTON2), 0u);
            FrameDestroy(dialog);
            Step();
        }
    }
}

TEST_F(UiRootDutiesTest, OkOpensTheAddressAndTheCheckBoxStopsTheAskingCancelOpensNothing)
{
    const char* wiki = "https://wiki.example.org/Skills";
    SetFlag(PREF_WARN_WIKI, 1);
    SetFlag(PREF_WARN_GENERIC, 1);

    // Cancel: every frame hears the address was declined; nothing opens and the flag stays.
    OpenUrl(wiki);
    Press(UI_ROOT_CHILD_URL_CONFIRM, DLG_MSG_CHILD_BUTTON2);
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_URL_CONFIRM), 0u);
    EXPECT_TRUE(s_opened.empty());
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_URL_DECLINED);
    EXPECT_EQ(s_seen[0].url, wiki);
    EXPECT_EQ(PrefGetFlag(PREF_WARN_WIKI), 1u);

    // OK without the check box opens it and asks again next time.
    s_seen.clear();
    OpenUrl(wiki);
    Press(UI_ROOT_CHILD_URL_CONFIRM, DLG_MSG_CHILD_BUTTON5);
    EXPECT_EQ(s_opened, std::vector<std::string>{wiki});
    EXPECT_EQ(Seen(UI_MSG_URL_OPENED).size(), 1u);
    EXPECT_EQ(PrefGetFlag(PREF_WARN_WIKI), 1u);

    // OK with it checked clears the wiki's flag only: the next wiki address opens at once.
    OpenUrl(wiki);
    Press(UI_ROOT_CHILD_URL_CONFIRM, DLG_MSG_CHILD_CHECK);
    Press(UI_ROOT_CHILD_URL_CONFIRM, DLG_MSG_CHILD_BUTTON5);
    EXPECT_EQ(s_opened.size(), 2u);
    EXPECT_EQ(PrefGetFlag(PREF_WARN_WIKI), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_WARN_GENERIC), 1u);
    OpenUrl(wiki);
    EXPECT_EQ(s_opened.size(), 3u);
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_URL_CONFIRM), 0u);
}

TEST_F(UiRootDutiesTest, TheLeavePromptKeepsItsValueAndOkLeavesForTheCharacterSelection)
{
    FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT, 0, 0);
    Step();
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_LEAVE_PROMPT), 0u);
    EXPECT_EQ(LeaveValue(), 0u);

    // Cancel closes the prompt; the value stays as it was asked.
    FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT, 2, 0);
    Step();
    EXPECT_NE(FrameGetChild(m_root, UI_ROOT_CHILD_LEAVE_PROMPT), 0u);
    EXPECT_EQ(LeaveValue(), 2u);
    Press(UI_ROOT_CHILD_LEAVE_PROMPT, DLG_MSG_CHILD_BUTTON2);
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_LEAVE_PROMPT), 0u);
    EXPECT_TRUE(Seen(UI_MSG_GAME_LEAVE).empty());
    EXPECT_EQ(LeaveValue(), 2u);

    FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT, 3, 0);
    Step();
    Press(UI_ROOT_CHILD_LEAVE_PROMPT, DLG_MSG_CHILD_BUTTON5);
    EXPECT_EQ(LeaveValue(), 1u);
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_GAME_LEAVE);
    EXPECT_EQ(s_seen[0].words[0], 1u);
    EXPECT_EQ(s_seen[0].words[1], 1u) << "to the character selection";
}

// Leaving the game, whoever asks (the game menu's character selection and log out, the leave
// prompt, character creation's way back), ends the game connection through the mission client: a
// normal disconnect, which tells the game server the player left; a connect still under way is
// cancelled, once. The connection's close is the game left, on which the Game frame goes back.
TEST_F(UiRootDutiesTest, EveryLeaveOfTheGameEndsTheGameConnection)
{
    static std::vector<uint32_t> s_cancels;
    s_cancels.clear();
    static const MissionCliNet net = {[] {},
                                      [](int32_t, uint32_t, uint32_t, int, const char16_t*, const uint8_t*,
                                         const uint8_t*, uint32_t) {},
                                      [](uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t) {},
                                      [](uint32_t kind) { s_cancels.push_back(kind); }, [](int) {}};
    MissionCliSetNet(&net);
    constexpr uint32_t kNormalDisconnect = 1;
    const struct
    {
        const char* who;
        uint32_t words[2];
    } leaves[] = {{"character selection", {1, 1}}, {"log out", {1, 0}}, {"creation's way back", {0, 0}}};
    for (const auto& leave : leaves)
    {
        GcGameCmdResetForTests();
        evtest::IRunInContext([&] { FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)leave.words, 0); });
        Step();
        EXPECT_EQ(GcGameCmdGetDisconnectReason(), kNormalDisconnect) << leave.who;
    }
    GcGameCmdResetForTests();
    FrameBroadcastMsg(UI_MSG_LEAVE_PROMPT, 1, 0);
    Step();
    Press(UI_ROOT_CHILD_LEAVE_PROMPT, DLG_MSG_CHILD_BUTTON5);
    EXPECT_EQ(GcGameCmdGetDisconnectReason(), kNormalDisconnect) << "the leave prompt";
    EXPECT_TRUE(s_cancels.empty()) << "no connect was under way";

    evtest::IRunInContext(
        []
        {
            MissionCliGetContext()->stateFlags |= MISSION_STATE_CONNECTING;
            const uint32_t leave[2] = {1, 1};
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)leave, 0);
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)leave, 0);
        });
    Step();
    EXPECT_EQ(s_cancels, std::vector<uint32_t>{16});
    MissionCliSetNet(nullptr);
}

// The notice's text id is the coded string's first word (ids below 0x7F00 take one word).
uint32_t ITextIdOf(const std::vector<uint16_t>& coded)
{
    return coded.empty() ? 0 : coded[0] - WORD_VALUE_BASE;
}

bool IHasElapsed(const std::vector<uint16_t>& coded, uint32_t minutes)
{
    for (uint32_t m : {minutes - 1, minutes, minutes + 1})
    {
        std::vector<uint16_t> elapsed;
        for (const uint16_t* p = ConstTimeFormatElapsed(m * 60); *p != TERM_FINAL; ++p)
            elapsed.push_back(*p);
        if (std::search(coded.begin(), coded.end(), elapsed.begin(), elapsed.end()) != coded.end())
            return true;
    }
    return false;
}

TEST_F(UiRootDutiesTest, ThePlayTimeNoticeIsPostedAtMostOnceAnHourWhilePlaying)
{
    uint32_t now = 0;
    evtest::IRunInContext(
        [&]
        {
            UiContextCreate();
            now = TimeGetMinutes2001();
        });
    Step();
    UiContext* context = UiContextGet();
    // The root looks every 300 s of interface time; the minutes follow the live context's clock,
    // so the look of window k sees about now + 5 k.
    auto fiveMinutes = [&] { Steps(301, 1000); };
    const uint32_t playing[2] = {1, 0};
    FrameBroadcastMsg(UI_MSG_PLAY_STATE, (uintptr_t)playing, 0);

    context->createMinutes = now - 80;
    context->lastNoticeMinutes = now - 50;
    fiveMinutes();
    EXPECT_TRUE(Seen(COMM_MSG_POST).empty()) << "less than an hour since the last notice";

    context->lastNoticeMinutes = now - 55;
    fiveMinutes();
    ASSERT_EQ(Seen(COMM_MSG_POST), std::vector<uint32_t>{2}) << "channel 2";
    EXPECT_EQ(ITextIdOf(s_seen[0].coded), 31476u);
    EXPECT_TRUE(IHasElapsed(s_seen[0].coded, 90));
    fiveMinutes();
    EXPECT_EQ(Seen(COMM_MSG_POST).size(), 1u) << "the notice just shown counts";

    // Past two hours of play the longer text.
    s_seen.clear();
    context->createMinutes = now - 101;
    context->lastNoticeMinutes = now - 45;
    fiveMinutes();
    ASSERT_EQ(Seen(COMM_MSG_POST).size(), 1u);
    EXPECT_EQ(ITextIdOf(s_seen[0].coded), 31477u);
    EXPECT_TRUE(IHasElapsed(s_seen[0].coded, 121));

    // Out of play, nothing.
    s_seen.clear();
    const uint32_t stopped[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_PLAY_STATE, (uintptr_t)stopped, 0);
    context->lastNoticeMinutes = now - 300;
    fiveMinutes();
    EXPECT_TRUE(Seen(COMM_MSG_POST).empty());
    evtest::IRunInContext([] { UiContextDestroy(); });
    Step();
}

TEST_F(UiRootDutiesTest, TheRatingNoticeShowsForTerritoryOneWithItsFlagAndFadesAway)
{
    const struct
    {
        uint32_t territory, flag;
        bool shown;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {2, 1, false}};
    for (const auto& c : cases)
    {
        NetGameClientSetAccountTerritoryForTests(c.territory);
        SetFlag(PREF_RATING, c.flag);
        FrameBroadcastMsg(UI_MSG_PREGAME_CHAR_SELECT, 0, 0);
        Steps(70); // the first showing one second after the character selection opens
        EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_RATING) != 0, c.shown)
            << c.territory << c.flag;
        Steps(5, 1000); // 3.5 s shown, then faded out and gone
        EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_RATING), 0u);
        FrameBroadcastMsg(UI_MSG_PREGAME_ENTERED, 0, 0);
    }
    // Entering the pre-game stops the hourly notice before its first showing.
    FrameBroadcastMsg(UI_MSG_PREGAME_CHAR_SELECT, 0, 0);
    FrameBroadcastMsg(UI_MSG_PREGAME_ENTERED, 0, 0);
    Steps(70);
    EXPECT_EQ(FrameGetChild(m_root, UI_ROOT_CHILD_RATING), 0u);
    NetGameClientSetAccountTerritoryForTests(0);
}

// The device's window and screen size change together, as a resize of the window reports them.
void IResize(uint32_t width, uint32_t height)
{
    const HGrDevice device;
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_HEIGHT, height);
    frtest::IPostClientSize((int32_t)width, (int32_t)height);
}

TEST_F(UiRootDutiesTest, ScreensOfAtMost800By600TakeTheAutomaticScaleOthersThePreferences)
{
    GrDeviceSetMode(HGrDevice(), GR_MODE_WINDOWED);
    evtest::IRunInContext([] { PrefSetEnum(6, 2); }); // UiScale
    Step();
    const struct
    {
        uint32_t width, height, scale;
    } cases[] = {{800, 600, (uint32_t)-1},
                 {801, 600, 2},
                 {640, 480, (uint32_t)-1},
                 {800, 601, 2},
                 {1280, 960, 2}};
    for (const auto& c : cases)
    {
        FrameSetUiScale(c.scale == 2 ? (uint32_t)-1 : 2); // the other choice before
        IResize(c.width, c.height);
        Steps(2);
        EXPECT_EQ(FrameUpdateAutoScale(), c.scale) << c.width << "x" << c.height;
    }
}

TEST_F(UiRootDutiesTest, AMovedFramedWindowKeepsItsPositionInThePreferences)
{
    const HGrDevice device;
    const struct
    {
        uint32_t mode;
        int32_t x, y;
        uint32_t keptX, keptY;
    } cases[] = {{GR_MODE_WINDOWED, 140, 75, 140, 75}, {GR_MODE_FULLSCREEN, 9, 9, 140, 75}};
    for (const auto& c : cases)
    {
        GrDeviceSetMode(device, c.mode);
        GrDeviceSetModeMetric(device, c.mode, GR_METRIC_WINDOW_X, (uint32_t)c.x);
        GrDeviceSetModeMetric(device, c.mode, GR_METRIC_WINDOW_Y, (uint32_t)c.y);
        PostOs({OS_MSG_MOVE, c.x, c.y, 0, 0, nullptr});
        for (int i = 0; i < 50 && PrefGetValue(30) != c.keptX; ++i)
            Step();
        Steps(3); // a position that must not be kept has had its frames too
        EXPECT_EQ(PrefGetValue(30), c.keptX) << c.mode; // WindowPosX
        EXPECT_EQ(PrefGetValue(31), c.keptY) << c.mode; // WindowPosY
    }
}

// A wrong result of the hardware self-test, with the "stress" value set, ends the client with
// the malfunction notice.
TEST(UiRootFrameDuties, AFaultOfTheStressTestEndsTheClient)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = []
    {
        ParamParseTextForTests(u"-stress 5");
        PropContextSet(PropContextCreate(PROP_FLAG_INTERACTIVE));
        EXPECT_EQ(HwTestRun(0), 1);
        for (unsigned value = 0; value < 65536; ++value)
            HwTestCorruptForTests(2, value);
        UiRootFrameDuties(0.016f);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "detected a possible hardware malfunction");
}

} // namespace
