// The chat window and its log on the recording back end, through a fake game world: what a typed
// line sends, the slash commands, tab keys, refused characters, whispers, tabs and states; the
// log's ring of 512 frames, its filters, channel 7, and time stamps set again line by line (the
// mend for lines the chat client's ring does not hold in the log's order); a redecode that
// leaves a line's text as it was does not lay it out again.
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/Chat/GmChat.h"
#include "Vy/Ui/Hud/Chat/GmChatLocal.h"

#include "Vy/Account/AcctTemplate.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{

struct IFakeChatWorld
{
    bool observer = false;
    bool gameMaster = false;
    uint32_t mapKind = 1;
    uint32_t manualTarget = 0;
    uint32_t target = 0;
    std::vector<std::pair<std::u16string, uint32_t>> sent;
    std::vector<std::string> urls;
    unsigned dumps = 0;
    std::vector<uint32_t> posted;
};

IFakeChatWorld* s_world = nullptr;

const GmChatWorld FAKE_WORLD = {
    [] { return s_world->observer; },
    [] { return s_world->gameMaster; },
    [] { return s_world->mapKind; },
    [] { return false; },
    [] { return 0; },
    [] { return s_world->manualTarget; },
    [] { return s_world->target; },
    [](const char16_t* line, uint32_t target) { s_world->sent.push_back({line, target}); },
    [](const char* url) { s_world->urls.push_back(url); },
    [] { ++s_world->dumps; },
    [](unsigned commType, const uint16_t*) { s_world->posted.push_back(commType); },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](const char16_t*) { return 0u; },
    [](uint32_t) {},
};

// The frame messages the chat broadcasts, as a trace.
std::vector<uint32_t> s_broadcasts;
uintptr_t IBroadcastProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId >= 0x10000000)
        s_broadcasts.push_back(hdr.msgId);
    return FrameDefProc(hdr, wparam, lparam);
}

class GmChatTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_world = &m_world;
        GmChatSetWorld(&FAKE_WORLD);
        s_broadcasts.clear();
        const std::string forms = m_formDir.File("forms.txt");
        WriteFileBytes(forms, uicontent::Utf16File(uicontent::ChatFormText()));
        FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
        In([] {
            ChatInit();
            const unsigned listener = FrameCreate(0, 0, 0x7EEE0002, IBroadcastProc, 0, nullptr);
            for (uint32_t msg :
                 {CHAT_UI_REPORT, CHAT_UI_HELP, CHAT_UI_EXAMINE, CHAT_UI_TOGGLE_EXAMINE})
                FrameRegisterMsg(listener, msg);
        });
    }

    void TearDown() override
    {
        In([this] {
            if (m_chat && FrameIsValid(m_chat))
                FrameDestroy(m_chat);
            ChatReset();
        });
        GmChatSetWorld(nullptr);
        s_world = nullptr;
        FrameFormResetForTests();
        UiFixture::TearDown();
    }

    // Runs in the interface's context (where the preferences and the clock live), then steps.
    void In(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    unsigned Open()
    {
        In([this] { m_chat = Make(GmChatProc, 0, {0, 0, 640, 400}, 0, 13); });
        Step();
        return m_chat;
    }

    unsigned Child(uint32_t code) const { return FrameGetChild(m_chat, code); }
    unsigned Message() const { return Child(CHAT_CHILD_MESSAGE); }
    unsigned NameLine() const { return Child(CHAT_CHILD_NAME); }

    static std::u16string Text(unsigned edit)
    {
        char16_t text[256];
        CtlEditGetText(edit, text, 256);
        return text;
    }

    unsigned State() const
    {
        if (FrameSendMsg(m_chat, CHAT_MSG_IS_COLLAPSED, 0, 0))
            return CHAT_STATE_LOG_ONLY;
        return FrameIsShown(Child(CHAT_CHILD_FILTERS)) ? CHAT_STATE_EXPANDED : CHAT_STATE_TYPING;
    }

    uint32_t Tab() const
    {
        uint32_t page = 0;
        FrameSendMsg(Child(CHAT_CHILD_TABS), 87, 0, (uintptr_t)&page);
        return page;
    }

    bool TabEnabled(unsigned tab) const
    {
        uint32_t on = 0;
        FrameSendMsg(Child(CHAT_CHILD_TABS), 90, tab, (uintptr_t)&on);
        return on != 0;
    }

    // Types a line into the message line and presses Enter.
    // Types as the OS reports it: each character between the press and release of a key (the
    // focus types only while it holds a key it took).
    void TypeKeys(const std::u16string& text)
    {
        for (char16_t ch : text)
        {
            KeyDown('A');
            Char(ch);
            KeyUp('A');
        }
        Step();
    }

    // Types a line into the message line as the player would and presses Enter.
    void Say(const std::u16string& text)
    {
        In([&] {
            FrameSetFocus(Message());
            CtlEditSetText(Message(), u"");
        });
        TypeKeys(text);
        Key(OS_KEY_ENTER);
    }

    void SelectTab(unsigned tab, const char16_t* name = u"")
    {
        In([&] {
            FrameNotifyParent(Child(CHAT_CHILD_TABS), 7, tab, 0);
            CtlEditSetText(NameLine(), name);
        });
    }

    void Send(uint32_t msg, uintptr_t wparam = 0)
    {
        In([&] { FrameSendMsg(m_chat, msg, wparam, 0); });
    }
    void Broadcast(uint32_t msg, uintptr_t wparam = 0, uintptr_t lparam = 0)
    {
        In([&] { FrameBroadcastMsg(msg, wparam, lparam); });
    }

    IFakeChatWorld m_world;
    unsigned m_chat = 0;
    TempDir m_formDir;
};

} // namespace

TEST_F(GmChatTest, ATypedLineGoesOutWithItsTabsDesignator)
{
    Open();
    Send(CHAT_MSG_EXPAND);
    const struct
    {
        unsigned tab;
        const char16_t* name;
        const char16_t* text;
        const char16_t* sent; // null: nothing sent
    } rows[] = {
        {3, u"", u"hello", u"#hello"},
        {0, u"", u"hi all", u"!hi all"},
        {5, u"Ann", u"hi", u"\"Ann,hi"},
        {5, u"Ann", u"!shout", u"!shout"},
        {2, u"", u"   ", nullptr},
        {1, u"", u"/unknown word", u"/unknown word"},
    };
    for (const auto& r : rows)
    {
        m_world.sent.clear();
        SelectTab(r.tab, r.name);
        Say(r.text);
        if (!r.sent)
        {
            EXPECT_TRUE(m_world.sent.empty()) << r.tab;
            continue;
        }
        ASSERT_EQ(m_world.sent.size(), 1u) << r.tab;
        EXPECT_EQ(m_world.sent[0].first, std::u16string(r.sent));
        EXPECT_EQ(m_world.sent[0].second, 0u);
        EXPECT_EQ(Text(Message()), u""); // emptied after sending
    }
}

TEST_F(GmChatTest, SlashCommandsAreCarriedOutHere)
{
    Open();
    Send(CHAT_MSG_EXPAND);
    m_world.manualTarget = 44;
    m_world.target = 45;
    const struct
    {
        bool gameMaster;
        unsigned tab;
        const char16_t* name;
        const char16_t* text;
        const char* url;        // opened, or null
        uint32_t broadcast;     // or 0
        bool sent;
        unsigned dumps;
    } rows[] = {
        {false, 0, u"", u"/wiki", "wiki", 0, false, 0},
        {false, 0, u"", u"/WIKI fire storm", "search=fire+storm", 0, false, 0},
        {false, 5, u"Ann", u"/report", nullptr, CHAT_UI_REPORT, false, 0},
        {false, 5, u"Ann", u"/report spam", nullptr, 0, true, 0},
        {false, 0, u"", u"/report", nullptr, 0, true, 0},
        {false, 0, u"", u"/Hilfe", nullptr, CHAT_UI_HELP, false, 0},
        {false, 0, u"", u"/.chatDump", nullptr, 0, true, 0},
        {true, 0, u"", u"/.chatDump", nullptr, 0, false, 1},
        {true, 0, u"", u"/.examine", nullptr, CHAT_UI_EXAMINE, false, 0},
        {true, 0, u"", u"/.examine now", nullptr, 0, true, 0},
        {true, 0, u"", u"/.toggleexamine", nullptr, CHAT_UI_TOGGLE_EXAMINE, false, 0},
    };
    for (const auto& r : rows)
    {
        m_world.gameMaster = r.gameMaster;
        m_world.sent.clear();
        m_world.urls.clear();
        m_world.dumps = 0;
        s_broadcasts.clear();
        SelectTab(r.tab, r.name);
        Say(r.text);
        const std::string what = uitest::INarrow(r.text);
        if (r.url)
        {
            ASSERT_EQ(m_world.urls.size(), 1u) << what;
            EXPECT_NE(m_world.urls[0].find(r.url), std::string::npos) << m_world.urls[0];
        }
        else
            EXPECT_TRUE(m_world.urls.empty()) << what;
        EXPECT_EQ(s_broadcasts, r.broadcast ? std::vector<uint32_t>{r.broadcast}
                                            : std::vector<uint32_t>{})
            << what;
        ASSERT_EQ(m_world.sent.size(), r.sent ? 1u : 0u) << what;
        if (r.sent) // a slash command goes with the hand-chosen target
        {
            EXPECT_EQ(m_world.sent[0].first, std::u16string(r.text));
            EXPECT_EQ(m_world.sent[0].second, 45u);
        }
        EXPECT_EQ(m_world.dumps, r.dumps) << what;
    }
}

TEST_F(GmChatTest, ShiftAndATabKeyOnAnEmptyLineSwitchesTheTab)
{
    Open();
    Send(CHAT_MSG_TYPE);
    SelectTab(0);
    In([this] { FrameSetFocus(Message()); });
    // Shift and the 3 key: tab 3, and the number sign it types is swallowed.
    KeyDown(OS_KEY_SHIFT);
    KeyDown('3');
    Char(u'#');
    KeyUp('3');
    KeyUp(OS_KEY_SHIFT);
    Step();
    EXPECT_EQ(Tab(), 3u);
    EXPECT_EQ(Text(Message()), u"");
    // With text in the line the key is typed.
    In([this] {
        CtlEditSetText(Message(), u"a");
        CtlSendMsg91Pair(Message(), 1, 1);
    });
    KeyDown(OS_KEY_SHIFT);
    KeyDown('2');
    Char(u'@');
    KeyUp('2');
    KeyUp(OS_KEY_SHIFT);
    Step();
    EXPECT_EQ(Tab(), 3u);
    EXPECT_EQ(Text(Message()), u"a@");
}

TEST_F(GmChatTest, RefusedCharactersBlockEnterAndWarn)
{
    Open();
    Send(CHAT_MSG_TYPE);
    SelectTab(0); // channel 3 checks the territory
    In([this] { FrameSetFocus(Message()); });
    TypeKeys(u"a\uAC00b");
    Key(OS_KEY_ENTER);
    EXPECT_TRUE(m_world.sent.empty());
    EXPECT_EQ(Text(Message()), u"a\uAC00b");
    EXPECT_NE(FrameGetChild(Message(), CHAT_CHILD_WARNING), 0u); // the warning bubble
    // Mending the text lets it go and drops the bubble.
    Key(OS_KEY_BACKSPACE);
    Key(OS_KEY_BACKSPACE);
    TypeKeys(u"b");
    EXPECT_EQ(Text(Message()), u"ab");
    EXPECT_EQ(FrameGetChild(Message(), CHAT_CHILD_WARNING), 0u);
    Say(u"ab");
    ASSERT_EQ(m_world.sent.size(), 1u);
    EXPECT_EQ(m_world.sent[0].first, u"!ab");
}

TEST_F(GmChatTest, WhispersTabsAndStates)
{
    Open();
    EXPECT_EQ(State(), (unsigned)CHAT_STATE_LOG_ONLY);
    // A whisper to a name with a bracketed word: the name without it, the typing state.
    Send(CHAT_MSG_WHISPER, (uintptr_t)u"Ann Vale [Guild]");
    EXPECT_EQ(Text(NameLine()), u"Ann Vale");
    EXPECT_EQ(Tab(), (uint32_t)CHAT_TAB_WHISPER);
    EXPECT_EQ(State(), (unsigned)CHAT_STATE_TYPING);
    EXPECT_TRUE(FrameHasFocus(Message()));
    // Enter after sending leaves the typing state and the focus.
    Say(u"hi");
    EXPECT_EQ(State(), (unsigned)CHAT_STATE_LOG_ONLY);
    EXPECT_FALSE(FrameHasFocus(Message()));
    // The first line sent stored the tab even though it never changed afterwards.
    EXPECT_EQ(PrefGetValue(CHAT_PREF_VALUE_TAB), (uint32_t)CHAT_TAB_WHISPER);
    // The state button: 0 -> 1 -> 0.
    In([this] { FrameSendMsg(Child(CHAT_CHILD_STATE_BUTTON), 84, 0, 0); });
    EXPECT_EQ(State(), (unsigned)CHAT_STATE_EXPANDED);
    EXPECT_EQ(PrefGetValue(CHAT_PREF_VALUE_STATE), (uint32_t)CHAT_STATE_EXPANDED);
    In([this] { FrameSendMsg(Child(CHAT_CHILD_STATE_BUTTON), 84, 0, 0); });
    EXPECT_EQ(State(), (unsigned)CHAT_STATE_LOG_ONLY);
}

namespace
{

// A name set as the chat client packs it: each name as string 8 with the name as its literal.
TArray<uint16_t> INameSet(std::initializer_list<const char16_t*> names)
{
    TArray<uint16_t> set;
    for (const char16_t* name : names)
    {
        const uint16_t* coded = TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, name, 0);
        do
            set.Add(*coded);
        while (*coded++ != TERM_FINAL);
    }
    return set;
}

std::vector<std::u16string> IPlainNames(const TArray<uint16_t>& set)
{
    TArray<char16_t> joined;
    GmChatPlainNames(set, &joined);
    std::vector<std::u16string> names;
    std::u16string name;
    for (unsigned i = 0; i < joined.Count(); ++i)
        if (joined[i])
            name += joined[i];
        else
            names.push_back(std::exchange(name, u""));
    EXPECT_TRUE(name.empty()) << "the last name has no terminator";
    return names;
}

} // namespace

// The name line completes plain names: the coded strings of the chat client's set lose their
// string id and their escapes; an empty name adds nothing.
TEST_F(GmChatTest, TheNameLineCompletesThePlainNamesOfTheKnownNameSet)
{
    struct Row
    {
        std::vector<const char16_t*> names;
        std::vector<std::u16string> plain;
    };
    const Row rows[] = {
        {{}, {}},
        {{u"Ann Vale"}, {u"Ann Vale"}},
        {{u"Bo [Rift]", u"a\\b]", u"Z"}, {u"Bo [Rift]", u"a\\b]", u"Z"}},
        {{u"", u"Cid"}, {u"Cid"}},
    };
    for (const Row& r : rows)
    {
        std::vector<std::u16string> plain;
        In([&] {
            TArray<uint16_t> set;
            for (const char16_t* name : r.names)
            {
                const TArray<uint16_t> one = INameSet({name});
                for (unsigned i = 0; i < one.Count(); ++i)
                    set.Add(one[i]);
            }
            plain = IPlainNames(set);
        });
        EXPECT_EQ(plain, r.plain) << r.names.size();
    }

    // Through the window: the chat client's broadcast reaches the name line, which then
    // completes a typed start to the whole plain name.
    Open();
    Send(CHAT_MSG_TYPE);
    SelectTab(CHAT_TAB_WHISPER);
    ASSERT_TRUE(FrameIsShown(NameLine()));
    TArray<uint16_t> set;
    In([&] {
        set = INameSet({u"Ann Vale", u"Bo Rift"});
        FrameBroadcastMsg(CHAT_UI_NAME_SET, (uintptr_t)&set, 0);
        FrameSetFocus(NameLine());
    });
    TypeKeys(u"Bo");
    EXPECT_EQ(Text(NameLine()), u"Bo Rift");
}

TEST_F(GmChatTest, GuildTabsGoingAwayMoveTheWindowToAUsableTab)
{
    Open();
    Send(CHAT_MSG_EXPAND);
    SelectTab(2);
    ASSERT_EQ(Tab(), 2u);
    Broadcast(CHAT_UI_GUILD_TABS_OFF);
    EXPECT_FALSE(TabEnabled(2));
    EXPECT_FALSE(TabEnabled(1));
    EXPECT_EQ(Tab(), 0u);
    Broadcast(CHAT_UI_GUILD_TABS_ON);
    EXPECT_TRUE(TabEnabled(2));
}

TEST_F(GmChatTest, AnObserverHasNoAllOrTradeTab)
{
    m_world.observer = true;
    Open();
    for (unsigned tab = 0; tab < CHAT_TABS; ++tab)
        EXPECT_EQ(TabEnabled(tab), tab != 0 && tab != 4) << tab;
    EXPECT_NE(Tab(), 0u);
}

TEST_F(GmChatTest, InsertedTextPastTheLimitIsRefused)
{
    Open();
    In([this] { CtlEditSetText(Message(), std::u16string(100, u'a').c_str()); });
    Broadcast(CHAT_UI_INSERT, (uintptr_t)u"[Build;code]");
    EXPECT_EQ(State(), (unsigned)CHAT_STATE_EXPANDED);
    EXPECT_EQ(Text(Message()), std::u16string(100, u'a') + u"[Build;code]");
    const std::u16string more(9, u'b');
    Broadcast(CHAT_UI_INSERT, (uintptr_t)more.c_str());
    EXPECT_EQ(Text(Message()).size(), 112u);
    EXPECT_EQ(m_world.posted, std::vector<uint32_t>{CHAT_COMM_LOCAL});
}

TEST_F(GmChatTest, TheUnsentLineSurvivesTheWindow)
{
    Open();
    Send(CHAT_MSG_TYPE);
    In([this] {
        FrameSetFocus(Message());
        CtlEditSetText(Message(), u"half a");
    });
    In([this] { FrameDestroy(m_chat); });
    Open();
    EXPECT_EQ(Text(Message()), u"half a");
    EXPECT_TRUE(FrameHasFocus(Message()));
    EXPECT_EQ(State(), (unsigned)CHAT_STATE_TYPING); // the stored state
}

// ---- The log ------------------------------------------------------------------------------------

namespace
{

class GmChatLogTest : public GmChatTest
{
protected:
    unsigned Log() const { return Child(CHAT_CHILD_LOG); }
    unsigned View() const { return FrameGetChild(Log(), 0); }
    unsigned Page() const { return CtlViewGetPageFrame(View()); }

    // The item codes from the first (oldest) item to the last.
    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes;
        for (unsigned item = CtlFrameListGetRelatedItem(Page(), CTL_FRAMELIST_FIRST, 0, nullptr);
             item; item = FrameGetRelative(Page(), FRAME_REL_NEXT_SIBLING, item))
            codes.push_back(FrameGetChildCode(item));
        return codes;
    }

    void Post(uint32_t commType, const std::u16string& text)
    {
        const uint16_t* coded = Coded(text);
        evtest::IRunInContext([=] { FrameBroadcastMsg(CHAT_UI_LINE, commType, (uintptr_t)coded); });
    }

    // The coded text a line's control holds.
    std::u16string CodedOf(uint32_t code) const
    {
        const unsigned item = FrameGetChild(Page(), code);
        TArray<char16_t> coded;
        FrameSendMsg(FrameGetChild(item, 0), 88, 0, (uintptr_t)&coded);
        return coded.Count() ? std::u16string(coded.Ptr(), coded.Count()) : std::u16string();
    }

    bool Shown(uint32_t code) const { return FrameIsShown(FrameGetChild(Page(), code)); }

    // Clicks the first link piece of a line's control: what it opened.
    std::vector<std::u16string> ClickFirstLink(unsigned control);
};

bool IContains(const std::u16string& coded, const std::u16string& text)
{
    return coded.find(text) != std::u16string::npos;
}

} // namespace

TEST_F(GmChatLogTest, TheLineAfterTheLastFrameReusesTheOldest)
{
    Open();
    Send(CHAT_MSG_EXPAND);
    for (unsigned i = 0; i < CHAT_LOG_LINES; ++i)
        Post(0, u"line " + std::u16string(1, (char16_t)(u'a' + i % 26)));
    Decode();
    std::vector<uint32_t> codes = Codes();
    ASSERT_EQ(codes.size(), (size_t)CHAT_LOG_LINES);
    EXPECT_EQ(codes.front(), 0u);
    EXPECT_EQ(codes.back(), 511u);
    // Scroll back a little; the 513th line takes frame 0 to the end and the view moves with it.
    CtlViewBarData bar = {};
    CtlViewGetScrollBar3Data(View(), (uint32_t*)&bar);
    ASSERT_GT(bar.max, 200);
    In([&] { CtlViewSetScrollBar3Pos(View(), bar.max / 2); });
    CtlViewGetScrollBar3Data(View(), (uint32_t*)&bar);
    const int32_t before = bar.pos;
    const Rect firstLine = FrameGetOuterRect(FrameGetChild(Page(), 0));
    Post(0, u"the 513th");
    Decode();
    codes = Codes();
    ASSERT_EQ(codes.size(), (size_t)CHAT_LOG_LINES);
    EXPECT_EQ(codes.front(), 1u);
    EXPECT_EQ(codes.back(), 0u);
    EXPECT_TRUE(IContains(CodedOf(0), u"the 513th"));
    CtlViewGetScrollBar3Data(View(), (uint32_t*)&bar);
    EXPECT_EQ(bar.pos, before - (int32_t)std::lround(firstLine.y1 - firstLine.y0));
}

TEST_F(GmChatLogTest, FiltersHideChannelsAndChannelSevenNeverArrives)
{
    Open();
    In([] { PrefSetFlag(ChatLogGetChannelFilterPref(9), 1); }); // hide channel 9
    Post(0, u"zero");
    Post(7, u"local");
    Post(9, u"guild");
    Decode();
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{0, 1})); // channel 7 made no frame
    EXPECT_TRUE(Shown(0));
    EXPECT_FALSE(Shown(1));
    EXPECT_TRUE(IContains(CodedOf(1), u"guild"));
    // Showing the channel again shows its line at once, at full opacity.
    In([] { PrefSetFlag(ChatLogGetChannelFilterPref(9), 0); });
    EXPECT_TRUE(Shown(1));
}

TEST_F(GmChatLogTest, LinesTimeOutUnlessTheWindowIsExpanded)
{
    Open();
    Post(0, u"old");
    Decode();
    EXPECT_TRUE(Shown(0));
    Steps(20, 1000); // past 18.5 s
    EXPECT_TRUE(FrameSendMsg(FrameGetChild(Page(), 0), CHAT_LINE_MSG_TIMED_OUT, 0, 0));
    Send(CHAT_MSG_EXPAND);
    EXPECT_TRUE(Shown(0)); // expanding shows every line
    Send(CHAT_MSG_COLLAPSE);
    EXPECT_FALSE(Shown(0)); // collapsing hides the timed-out ones
}

TEST_F(GmChatLogTest, TimeStampsSetEachLineAgainFromItsOwnText)
{
    // Channel 7 reaches the chat client's ring but not the log, and sender lines reach the log
    // but not the ring: the frames must not be matched to the ring by position.
    Open();
    Post(0, u"first");
    const uint16_t* ringOnly = Coded(u"only in the ring");
    evtest::IRunInContext([=] { ChatLogAdd(ringOnly, 0); });
    Post(7, u"local notice");
    const uintptr_t sender[3] = {0, (uintptr_t)Coded(u"second"), (uintptr_t)Coded(u"Ann")};
    Broadcast(CHAT_UI_LINE_SENDER, (uintptr_t)sender);
    Post(0, u"third");
    Decode();
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{0, 1, 2}));
    const std::u16string plain[3] = {CodedOf(0), CodedOf(1), CodedOf(2)};
    In([] { PrefSetFlag(CHAT_PREF_FLAG_TIME_STAMPS, 1); });
    const char16_t* texts[3] = {u"first", u"second", u"third"};
    for (uint32_t code = 0; code < 3; ++code)
    {
        const std::u16string stamped = CodedOf(code);
        EXPECT_TRUE(IContains(stamped, texts[code])) << code;
        EXPECT_NE(stamped, plain[code]) << code; // the stamp was added
        EXPECT_TRUE(IContains(stamped, u"3372220415")) << code;
    }
    In([] { PrefSetFlag(CHAT_PREF_FLAG_TIME_STAMPS, 0); });
    for (uint32_t code = 0; code < 3; ++code)
        EXPECT_EQ(CodedOf(code), plain[code]) << code;
}

namespace
{

// Counts the destruction of the frames it is added to.
unsigned s_destroyed = 0;
uintptr_t ICountDestroyProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_DESTROY)
        ++s_destroyed;
    return FrameDefProc(hdr, wparam, lparam);
}

// Records the template links opened: "<name>|<code>".
std::vector<std::u16string> s_opened;
uintptr_t IOpenedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == CHAT_UI_TEMPLATE_OPEN && wparam)
    {
        const GmChatTemplateOpen* open = (const GmChatTemplateOpen*)wparam;
        s_opened.push_back(std::u16string(open->name ? open->name : u"") + u"|" +
                           (open->code ? open->code->Ptr() : u""));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

std::vector<std::u16string> GmChatLogTest::ClickFirstLink(unsigned control)
{
    s_opened.clear();
    In([this, control] {
        const unsigned catcher = FrameCreate(Log(), 0, 77, IOpenedProc, 0, nullptr);
        FrameRegisterMsg(catcher, CHAT_UI_TEMPLATE_OPEN);
        if (const unsigned piece = FrameGetRelative(control, FRAME_REL_FIRST_CHILD, 0))
            FrameNotifyParent(piece, FRAME_NOTIFY_EX, 0, 0);
        FrameDestroy(catcher);
    });
    return s_opened;
}

TEST_F(GmChatLogTest, ARedecodeLaysOutAgainOnlyTheLinesWhoseTextChanged)
{
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    TArray<char16_t> code;
    const std::u16string link = AccountTemplateSkillToCode(&skill, &code);
    Open();
    Post(0, u"Ann: <quote>see [Fire;" + link + u"] now");
    Decode();
    const unsigned control = FrameGetChild(FrameGetChild(Page(), 0), 0);
    auto firstAnchor = [&] { return FrameGetRelative(control, FRAME_REL_FIRST_CHILD, 0); };
    auto shown = [&] {
        TArray<char16_t> text;
        CtlTextMlGetDecodedText(control, &text);
        return std::u16string(text.Ptr());
    };
    const unsigned anchor = firstAnchor();
    ASSERT_TRUE(anchor); // the link's pieces are the control's children, made by its layout
    In([&] { FrameAddClass(anchor, ICountDestroyProc, 0); });
    s_destroyed = 0;
    const std::u16string before = shown();

    // A setting change that leaves the text as it was: the pieces are not made again.
    Broadcast(CHAT_UI_REDECODE);
    Decode();
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(s_destroyed, 0u);

    // A new skill disclaimer changes the link's text: that line is decoded and laid out again.
    const uint16_t* disclaimer = Coded(u"Plan: ");
    In([&] { FrameDecodeCodedText(Log(), disclaimer, 0); });
    Decode();
    EXPECT_TRUE(IContains(shown(), u"[Plan: ")) << uitest::INarrow(shown());
    EXPECT_EQ(s_destroyed, 1u);
}

// A line whose text a setting changed shows the rewrite its check made, and its links are that
// rewrite's: a filtered link name comes back once the filter is off.
TEST_F(GmChatLogTest, AChangedLineShowsAndOpensTheRewriteOfItsCheck)
{
    AccountTemplateDataSkill skill = {};
    skill.profPrimary = 1;
    TArray<char16_t> code;
    const std::u16string link = AccountTemplateSkillToCode(&skill, &code);
    Open();
    Post(0, u"Ann: <quote>see [darn;" + link + u"] now");
    Decode();
    const unsigned control = FrameGetChild(FrameGetChild(Page(), 0), 0);
    auto shown = [&] {
        TArray<char16_t> text;
        CtlTextMlGetDecodedText(control, &text);
        return std::u16string(text.Ptr());
    };
    EXPECT_FALSE(IContains(shown(), u"darn")) << uitest::INarrow(shown());
    EXPECT_EQ(ClickFirstLink(control), std::vector<std::u16string>{u"----|" + link});

    In([] { PrefSetFlag(3, 1); }); // the chat filter off
    Broadcast(CHAT_UI_REDECODE);
    Decode();
    EXPECT_TRUE(IContains(shown(), u"darn")) << uitest::INarrow(shown());
    EXPECT_EQ(ClickFirstLink(control), std::vector<std::u16string>{u"darn|" + link});
}
