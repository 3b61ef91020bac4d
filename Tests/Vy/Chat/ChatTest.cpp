#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/GameSession.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Chat/ChatFilter.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Pref/Pref.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string INarrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// The chat lines the log posts, by channel and the literal parameters of their coded text.
std::string ILiterals(const uint16_t* coded)
{
    std::string out;
    bool inLiteral = false;
    // The first word is the string id (below 0x7F00 here).
    for (const uint16_t* at = coded + 1; *at != TERM_FINAL; ++at)
    {
        if (inLiteral)
        {
            if (*at == TERM_INTERMEDIATE)
            {
                inLiteral = false;
                out += "|";
            }
            else
                out += (char)*at;
        }
        else if (*at >= 0x100 + TEXT_PARAM_LITERAL_FIRST && *at < 0x100 + TEXT_PARAM_CODED_FIRST)
            inLiteral = true;
    }
    return out;
}

// Every chat line posted: "channel literal|literal|".
std::map<uint32_t, GameSession::Formatter> IRecorded()
{
    return {};
}

std::vector<uint16_t> IWords(const uint16_t* coded)
{
    std::vector<uint16_t> words;
    do
        words.push_back(*coded);
    while (*coded++ != TERM_FINAL);
    return words;
}

std::vector<std::string> s_posts;
unsigned s_nameSets;

uintptr_t INameSetCounter(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == CHAT_EDIT_MSG_NAME_SET)
        ++s_nameSets;
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t IPostRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == COMM_MSG_POST)
        s_posts.push_back(std::to_string(wparam) + " " + ILiterals((const uint16_t*)lparam));
    return FrameDefProc(hdr, wparam, lparam);
}

// A session with the chat created, its user-data folder in a temporary folder, preferences reset
// and the chat lines recorded.
class Chat : public ::testing::Test
{
protected:
    TempDir m_docs;
    ScopedEnv m_env{"XDG_DOCUMENTS_DIR", m_docs.Path()};
    GameSession m_session{IRecorded()};

    void SetUp() override
    {
        PrefResetForTests();
        ChatFilterResetForTests();
        s_posts.clear();
        const unsigned frame = FrameCreate(0, 0, 2, IPostRecorder, 0, nullptr);
        FrameRegisterMsg(frame, COMM_MSG_POST);
        ChatInit();
    }
    void TearDown() override
    {
        ChatReset();
        ChatEditDisable();
        ChatFilterResetForTests();
        TimeUseOsClock();
    }

    fs::path UserData()
    {
        char16_t userData[MAX_PATH];
        InGetUserDataPath(userData, MAX_PATH);
        std::string native = INarrow(userData);
        for (char& ch : native)
            if (ch == '\\')
                ch = '/';
        return native;
    }

    static std::vector<std::string> Posts()
    {
        std::vector<std::string> out;
        out.swap(s_posts);
        return out;
    }

    // The authentication client's whisper event {word, sender (20 characters), text}.
    static void Whisper(const std::u16string& sender, const std::u16string& text)
    {
        std::vector<uint8_t> event(44 + 2 * (text.size() + 1), 0);
        for (size_t at = 0; at < sender.size() && at < 19; ++at)
            memcpy(&event[4 + 2 * at], &sender[at], 2);
        memcpy(&event[44], text.c_str(), 2 * (text.size() + 1));
        ChatLogOnPostEvent(NET_EVENT_TEXT_MESSAGE, event.data(), (unsigned)event.size());
    }

    // A user filter file (UTF-16 with byte-order mark, as the profile reader takes it).
    void WriteFilter(const std::u16string& body)
    {
        const std::u16string text = u"\xFEFF[ChatFilter]\r\n" + body;
        std::string bytes;
        for (char16_t ch : text)
        {
            bytes.push_back((char)(ch & 0xFF));
            bytes.push_back((char)(ch >> 8));
        }
        fs::create_directories(UserData());
        std::ofstream(UserData() / "ChatFilter.ini", std::ios::binary) << bytes;
    }
};

std::u16string IFiltered(const std::u16string& text)
{
    std::u16string copy = text;
    ChatFilterText(copy.data(), 0);
    return copy.c_str();
}
} // namespace

TEST_F(Chat, FilterCensorsEveryOccurrenceAndSuppressesWholeTexts)
{
    WriteFilter(u"darn=Censor,Word\r\nheck=censor\r\nspam=Suppress\r\nboo=Shout\r\nbuy now=Suppress,word\r\n");
    struct Case
    {
        const char16_t* text;
        const char16_t* shown;
    };
    const Case cases[] = {
        {u"Darn it", u"---- it"},
        {u"darned", u"darned"},
        {u"darned darn", u"darned ----"},   // the first occurrence is no whole word
        {u"darn, DARN.", u"----, ----."},
        {u"darn=x", u"darn=x"},
        {u"\"darn\"", u"\"----\""},
        {u"heck, heck", u"----, ----"},     // every occurrence of an anywhere entry
        {u"checked", u"c----ed"},
        {u"boo", u"boo"},                   // an unknown action is ignored
        {u"no spam please darn", u""},      // suppression wins over censoring
        {u"buy nowhere", u"buy nowhere"},
        {u"Buy now!", u"Buy now!"},
        {u"buy now", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(INarrow(IFiltered(c.text)), INarrow(c.shown)) << INarrow(c.text);
}

TEST_F(Chat, FilterFileIsReadAgainWhenItsTimeMovesForward)
{
    WriteFilter(u"darn=Censor\r\n");
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "---- heck");

    const fs::path file = UserData() / "ChatFilter.ini";
    const auto first = fs::last_write_time(file);
    WriteFilter(u"heck=Censor\r\n");
    fs::last_write_time(file, first + std::chrono::seconds(5));
    // Within the second nothing is looked at.
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "---- heck");
    ChatFilterExpireCheckForTests();
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn ----");

    // A file whose time went back is not read again; a missing file keeps the lists.
    WriteFilter(u"darn=Censor\r\n");
    fs::last_write_time(file, first);
    ChatFilterExpireCheckForTests();
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn ----");
    fs::remove(file);
    ChatFilterExpireCheckForTests();
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn ----");
}

// While no list is loaded a file made a moment after a call that found none is read at once.
TEST_F(Chat, FilterFileIsReadAtOnceWhileNoneIsLoaded)
{
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn heck");
    WriteFilter(u"darn=Censor\r\n");
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "---- heck");
}

// Inside a batch the first call still reads a new file at once; a file made after it is left to
// the first call after the batch, which reads it at once.
TEST_F(Chat, FilterBatchLooksAtTheFileOnceAndLeavesANewFileToTheNextCall)
{
    {
        const ChatFilterBatch batch;
        WriteFilter(u"darn=Censor\r\n");
        EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "---- heck");
    }
    ChatFilterResetForTests();
    fs::remove(UserData() / "ChatFilter.ini");
    {
        const ChatFilterBatch outer;
        EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn heck");
        WriteFilter(u"darn=Censor\r\n");
        {
            const ChatFilterBatch inner; // nested: still the outer batch's moment
            EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn heck");
        }
        EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn heck");
    }
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "---- heck");
}

// A file found missing is looked for again only once its folder changed: a folder whose time
// stands still hides a new file, and the folder's next change brings it in.
TEST_F(Chat, FilterRemembersAMissingFileUntilItsFolderChanges)
{
    fs::create_directories(UserData());
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn heck");
    const auto folderTime = fs::last_write_time(UserData());
    WriteFilter(u"darn=Censor\r\n");
    fs::last_write_time(UserData(), folderTime);
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn heck");
    ChatFilterExpireCheckForTests(); // the second's wait is not what holds it back
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "darn heck");
    fs::last_write_time(UserData(), folderTime + std::chrono::seconds(1));
    EXPECT_EQ(INarrow(IFiltered(u"darn heck")), "---- heck");
}

TEST_F(Chat, HistoryRecallsNewestFirstAndKeepsFifty)
{
    ChatEditHistoryAdd(u"A");
    ChatEditHistoryAdd(u"B");
    ChatEditHistoryAdd(u"C");
    const auto text = [](const char16_t* t) { return t ? INarrow(t) : std::string("null"); };
    EXPECT_EQ(text(ChatEditHistoryPrev()), "C");
    EXPECT_EQ(text(ChatEditHistoryPrev()), "B");
    EXPECT_EQ(text(ChatEditHistoryNext()), "C");
    EXPECT_EQ(text(ChatEditHistoryNext()), "null");

    // Sending a recalled line unchanged adds nothing; changed, it is added.
    ChatEditHistoryResetCursor();
    EXPECT_EQ(text(ChatEditHistoryPrev()), "C");
    ChatEditHistoryAdd(u"C");
    ChatEditHistoryResetCursor();
    EXPECT_EQ(text(ChatEditHistoryPrev()), "C");
    EXPECT_EQ(text(ChatEditHistoryPrev()), "B");
    ChatEditHistoryAdd(u"B2");
    ChatEditHistoryResetCursor();
    EXPECT_EQ(text(ChatEditHistoryPrev()), "B2");
    EXPECT_EQ(text(ChatEditHistoryPrev()), "C");

    // A line sent while the cursor is at the end goes after the cursor: browsing goes on from the
    // line shown before the send.
    ChatEditClear();
    ChatEditHistoryAdd(u"A");
    ChatEditHistoryAdd(u"B");
    EXPECT_EQ(text(ChatEditHistoryPrev()), "B");
    ChatEditHistoryAdd(u"C");
    EXPECT_EQ(text(ChatEditHistoryPrev()), "A");
    EXPECT_EQ(text(ChatEditHistoryNext()), "B");
    EXPECT_EQ(text(ChatEditHistoryNext()), "C");
    EXPECT_EQ(text(ChatEditHistoryNext()), "null");
    ChatEditHistoryResetCursor();
    EXPECT_EQ(text(ChatEditHistoryPrev()), "C");

    ChatEditClear();
    ChatEditHistoryResetCursor();
    EXPECT_EQ(text(ChatEditHistoryNext()), "null");
    EXPECT_EQ(text(ChatEditHistoryPrev()), "null");
    for (int n = 1; n <= 51; ++n)
    {
        const std::u16string line = u"line " + std::u16string(1, (char16_t)(u'0' + n / 10)) +
                                    std::u16string(1, (char16_t)(u'0' + n % 10));
        ChatEditHistoryAdd(line.c_str());
    }
    ChatEditHistoryResetCursor();
    for (int n = 51; n >= 2; --n)
        ASSERT_EQ(text(ChatEditHistoryPrev()), "line " + std::to_string(n / 10) + std::to_string(n % 10));
    EXPECT_EQ(text(ChatEditHistoryPrev()), "line 02"); // the oldest kept stays
}

TEST_F(Chat, WhisperPartnersAndTheNameSet)
{
    static const ChatSocialProcs social = {
        [] { return u"Me Myself"; },
        [](unsigned kind, void (*add)(const char16_t*, void*), void* param)
        {
            if (kind == 0)
                add(u"Mira Sol [GLD]", param);
            if (kind == 1)
                add(u"Friend One", param);
            if (kind == 2)
                add(u"Me Myself", param);
        },
        nullptr, nullptr, nullptr};
    ChatSetSocialProcs(&social);
    // Out of the game no names are kept.
    ChatEditAddWhisperName(u"Early");
    EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr);

    ChatEditEnable();
    for (char16_t n = u'1'; n <= u'9'; ++n)
        ChatEditAddWhisperName((u"Partner " + std::u16string(1, n)).c_str());
    ChatEditAddWhisperName(u"Me Myself");
    EXPECT_EQ(INarrow(ChatEditGetLastWhisperName()), "Me Myself");

    TArray<uint16_t> set;
    ChatEditGetNameSet(&set);
    std::vector<std::string> names;
    for (unsigned at = 0; at < set.Count(); at += (unsigned)IWords(set.Ptr() + at).size())
        names.push_back(ILiterals(set.Ptr() + at));
    // Eight partners, most recent first, the two oldest gone and the own name left out; then the
    // party without its tag and the friends.
    EXPECT_EQ(names, (std::vector<std::string>{"Partner 9|", "Partner 8|", "Partner 7|", "Partner 6|",
                                               "Partner 5|", "Partner 4|", "Partner 3|", "Mira Sol|",
                                               "Friend One|"}));

    // A partner heard again moves to the front; the set is not rebuilt for it.
    s_nameSets = 0;
    FrameRegisterMsg(FrameCreate(0, 0, 3, INameSetCounter, 0, nullptr), CHAT_EDIT_MSG_NAME_SET);
    ChatEditAddWhisperName(u"Partner 5");
    EXPECT_EQ(INarrow(ChatEditGetLastWhisperName()), "Partner 5");
    EXPECT_EQ(s_nameSets, 0u);
    ChatEditAddWhisperName(u"Partner X");
    EXPECT_EQ(s_nameSets, 1u);
    ChatSetSocialProcs(nullptr);
}

TEST_F(Chat, UnfinishedLinesSurviveTheWindow)
{
    TArray<char16_t> text;
    bool focus = true;
    ChatEditRestoreMessage(&text, &focus);
    EXPECT_EQ(text.Count(), 1u);
    EXPECT_FALSE(focus);
    ChatEditSaveMessage(u"half a li", true);
    ChatEditSaveWhisperName(u"Mira", false);
    ChatEditRestoreMessage(&text, &focus);
    EXPECT_EQ(INarrow(text.Ptr()), "half a li");
    EXPECT_EQ(text.Count(), 10u);
    EXPECT_TRUE(focus);
    ChatEditRestoreWhisperName(&text, &focus);
    EXPECT_EQ(INarrow(text.Ptr()), "Mira");
    EXPECT_FALSE(focus);

    char16_t name[32];
    ChatStripNameSuffix(name, u"Mira Sol [GLD]", 32);
    EXPECT_EQ(INarrow(name), "Mira Sol");
    ChatStripNameSuffix(name, u"Mira Sol", 32);
    EXPECT_EQ(INarrow(name), "Mira Sol");
    ChatStripNameSuffix(name, u"Mira (Ranger) Sol", 32);
    EXPECT_EQ(INarrow(name), "Mira");
    ChatStripNameSuffix(name, u"Mira Sol", 5);
    EXPECT_EQ(INarrow(name), "Mira");
}

TEST_F(Chat, LogKeepsTheLast512LinesOfShownChannels)
{
    for (unsigned n = 0; n < CHAT_LOG_SIZE + 1; ++n)
        ChatLogAdd(TextEncodeStringArgs(3, TEXT_PARAM_NUMBER_FIRST, n, 0), n % 2 ? 1 : 2);
    ChatLogAdd(TextEncodeString(4), CHAT_LOG_CHANNEL_HIDDEN);
    ChatLogAdd(TextEncodeString(4), COMM_TYPES); // from a server: logged, dropped
    const uint16_t invalid[] = {5, TERM_FINAL};
    ChatLogAdd(invalid, 0);
    EXPECT_EQ(m_session.ErrorLines(), 2u);

    unsigned index = 0, channel = 99, lines = 0;
    uint64_t time = 0;
    const uint16_t* first = ChatLogGetLine(&index, &channel, &time);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(IWords(first), IWords(TextEncodeStringArgs(3, TEXT_PARAM_NUMBER_FIRST, 1u, 0)));
    EXPECT_EQ(channel, 1u);
    EXPECT_NE(time, 0u);
    for (lines = 1; ChatLogGetLine(&index, &channel, &time); ++lines)
        ;
    EXPECT_EQ(lines, CHAT_LOG_SIZE);
    EXPECT_EQ(channel, (unsigned)COMM_TYPES);
    EXPECT_EQ(time, 0u);
}

TEST_F(Chat, TheLogKnowsWhetherThePlayerIsInAMap)
{
    EXPECT_FALSE(ChatLogIsInMap());
    ChatLogBeginMap();
    EXPECT_TRUE(ChatLogIsInMap());
    ChatLogEndMap();
    EXPECT_FALSE(ChatLogIsInMap());
    // A new log (the next login) starts outside, and without a log nothing is marked.
    ChatLogBeginMap();
    ChatReset();
    ChatLogBeginMap();
    EXPECT_FALSE(ChatLogIsInMap());
    ChatInit();
    EXPECT_FALSE(ChatLogIsInMap());
}

TEST_F(Chat, WhispersWaitForTheInterfaceAndSoundForNewSenders)
{
    TimeUseContextClock();
    TimeContextStart(TIME_FILETIME_2001, 1000);
    const unsigned sounds = ChatLogGetWhisperSoundsForTests();
    WriteFilter(u"rude=Suppress\r\n");
    ChatEditEnable();

    Whisper(u"Mira", u"one");
    Whisper(u"Rude Person", u"two");   // the name filter suppresses it
    Whisper(u"Tam", u"rude words");    // so does the text filter
    Whisper(u"Mira", u"three");
    EXPECT_TRUE(Posts().empty());
    ChatLogEnableWhispers();
    EXPECT_EQ(Posts(), (std::vector<std::string>{"14 Mira|one|", "14 Mira|three|"}));
    EXPECT_EQ(ChatLogGetWhisperSoundsForTests() - sounds, 1u);
    EXPECT_EQ(INarrow(ChatEditGetLastWhisperName()), "Mira");

    TimeContextAdvance(CHAT_LOG_SENDER_QUIET_MS - 1);
    Whisper(u"Mira", u"still here");
    EXPECT_EQ(ChatLogGetWhisperSoundsForTests() - sounds, 1u);
    TimeContextAdvance(CHAT_LOG_SENDER_QUIET_MS);
    Whisper(u"Mira", u"after a while");
    EXPECT_EQ(ChatLogGetWhisperSoundsForTests() - sounds, 2u);
    Whisper(u"Tam", u"hello");
    EXPECT_EQ(ChatLogGetWhisperSoundsForTests() - sounds, 3u);
    EXPECT_EQ(Posts().size(), 3u);

    // Friends only: the own party and friends of categories 1 and 3 (4 while trading) get through.
    static const ChatSocialProcs social = {
        nullptr, nullptr, [](const char16_t* name) { return !StrCmp(name, u"Partner"); },
        [](const char16_t* name) -> unsigned { return name[0] == u'F' ? (unsigned)(name[1] - u'0') : 0; },
        [](const char16_t* name) { return !StrCmp(name, u"F4trader"); }};
    ChatSetSocialProcs(&social);
    PrefSetFlagRaw(CHAT_LOG_PREF_FRIENDS_ONLY, 1, 0);
    for (const char16_t* sender : {u"Partner", u"F1", u"F2", u"F3", u"F4", u"F4trader", u"Stranger"})
        Whisper(sender, u"hi");
    EXPECT_EQ(Posts(), (std::vector<std::string>{"14 Partner|hi|", "14 F1|hi|", "14 F3|hi|", "14 F4trader|hi|"}));
    ChatSetSocialProcs(nullptr);

    // Leaving the game queues them again.
    ChatLogDisableWhispers();
    PrefSetFlagRaw(CHAT_LOG_PREF_FRIENDS_ONLY, 0, 0);
    Whisper(u"Mira", u"later");
    EXPECT_TRUE(Posts().empty());
}

TEST_F(Chat, NoticesOfTheAuthenticationServer)
{
    struct Notice
    {
        uint32_t code, value;
        char16_t text1[512], text2[512];
    };
    static Notice notice;
    memset(&notice, 0, sizeof(notice));
    notice.code = 2;
    notice.value = 42;
    StrCopy(notice.text1, u"Mira", 512);
    StrCopy(notice.text2, u"x", 512);
    ChatEditEnable();
    ChatLogOnPostEvent(NET_EVENT_SERVER_MESSAGE, &notice, sizeof(notice));
    EXPECT_EQ(INarrow(ChatEditGetLastWhisperName()), "Mira");
    notice.code = 118;
    StrCopy(notice.text1, u"Tam", 512);
    ChatLogOnPostEvent(NET_EVENT_SERVER_MESSAGE, &notice, sizeof(notice));
    EXPECT_EQ(INarrow(ChatEditGetLastWhisperName()), "Tam");
    EXPECT_EQ(Posts(), (std::vector<std::string>{"10 Mira|x|", "10 Tam|", "10 Tam|x|"}));

    const uint32_t count = 30;
    ChatLogOnPostEvent(NET_EVENT_ACCOUNT_MESSAGES, &count, sizeof(count));
    EXPECT_EQ(Posts().size(), 2u);
    // Cut events are dropped.
    ChatLogOnPostEvent(NET_EVENT_SERVER_MESSAGE, &notice, 6);
    ChatLogOnPostEvent(NET_EVENT_TEXT_MESSAGE, &notice, 40);
    EXPECT_TRUE(Posts().empty());
    EXPECT_EQ(m_session.ErrorLines(), 2u);
}

// Dumps: decoded lines of the shown channels, each followed by two line breaks, as UTF-16 little
// endian with CR LF, no byte-order mark and no terminator, under the next free number.
TEST_F(Chat, DumpFilesAreNumberedAndHoldTheDecodedText)
{
    const std::string stringFile = m_docs.File("strings.str");
    WriteFileBytes(stringFile, strfile::File({strfile::RawRecord(u"zero"), strfile::RawRecord(u"one"),
                                              strfile::RawRecord(u"\n"), strfile::RawRecord(u"%str1%")}));
    TextSetDownloadFunc(nullptr, 4);
    const std::u16string name = ProgramPathOf(stringFile);
    const char16_t* files[] = {name.c_str()};
    TextSetLanguageFiles(0, 1, files);

    ChatLogAdd(TextEncodeStringArgs(3, TEXT_PARAM_LITERAL_FIRST, u"Mira: hi", 0), 0);
    ChatLogAdd(TextEncodeStringArgs(3, TEXT_PARAM_LITERAL_FIRST, u"guild line", 0), 9);
    ChatLogAdd(TextEncodeStringArgs(3, TEXT_PARAM_LITERAL_FIRST, u"more", 0), 14);
    PrefSetFlagRaw(ChatLogGetChannelFilterPref(9), 1, 0); // the guild channel is hidden

    const fs::path dumps = UserData() / "ChatDumps";
    // "Mira: hi\r\n\r\nmore\r\n\r\n", written out character by character.
    const std::string expected = std::string("M\0i\0r\0a\0:\0 \0h\0i\0\r\0\n\0\r\0\n\0", 24) +
                                 std::string("m\0o\0r\0e\0\r\0\n\0\r\0\n\0", 16);
    const auto dumpTo = [&](const char* file)
    {
        ChatLogDump();
        std::string bytes;
        EXPECT_TRUE(WaitUntil([&] {
            TextUpdate(16);
            std::ifstream in(dumps / file, std::ios::binary);
            std::stringstream read;
            read << in.rdbuf();
            bytes = read.str();
            return bytes == expected;
        })) << file << ": " << bytes.size() << " bytes";
    };
    dumpTo("vy001.txt");
    fs::remove(dumps / "vy001.txt");
    std::ofstream(dumps / "vy001.txt") << "x";
    std::ofstream(dumps / "vy007.txt") << "x";
    dumpTo("vy008.txt");
    std::ofstream(dumps / "vy999.txt") << "x";
    dumpTo("vy002.txt");
    EXPECT_EQ(Posts().size(), 3u); // one notice per dump

    // Only hidden lines: no file.
    ChatReset();
    ChatInit();
    ChatLogAdd(TextEncodeStringArgs(3, TEXT_PARAM_LITERAL_FIRST, u"guild line", 0), 9);
    ChatLogDump();
    for (int n = 0; n < 10; ++n)
        TextUpdate(16);
    EXPECT_FALSE(fs::exists(dumps / "vy003.txt"));
}

TEST_F(Chat, TheRootClassLogsPostedLinesAndFollowsTheGame)
{
    ChatReset();
    const unsigned root = FrameCreate(0, 0, 4, ChatRootClassProc, 0, nullptr);
    ASSERT_TRUE(ChatLogExists());
    CommCliPostCodedMessage(5, TextEncodeStringArgs(3, TEXT_PARAM_LITERAL_FIRST, u"posted", 0));
    unsigned index = 0, channel = 0;
    const uint16_t* line = ChatLogGetLine(&index, &channel, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(channel, 5u);
    EXPECT_EQ(ILiterals(line), "posted|");

    Whisper(u"Mira", u"early");
    Posts();
    const uint32_t agent[2] = {40, 0};
    FrameBroadcastMsg(0x10000070, (uintptr_t)agent, 0); // the player's agent is set
    EXPECT_EQ(Posts(), (std::vector<std::string>{"14 Mira|early|"}));
    EXPECT_EQ(INarrow(ChatEditGetLastWhisperName()), "Mira");
    const uint32_t leave[2] = {1, 0};
    FrameBroadcastMsg(0x1000009d, (uintptr_t)leave, 0);
    Whisper(u"Mira", u"later");
    EXPECT_TRUE(Posts().empty());

    FrameDestroy(root);
    EXPECT_FALSE(ChatLogExists());
}
