/*
 * Keeps a ring of coded chat lines and turns authentication-server events into new ones. IOnPost
 * checks an event's size and hands it to ChatLogOnPostEvent, which updates the chat edit state and
 * then, while a log exists, branches by kind. The resulting notices and whispers leave through
 * CommCliPostCodedMessage and are not stored directly; storing is ChatLogAdd's work. Lines, held
 * whispers and recent senders all live in s_log, so ChatLogCreate must run before whispers are
 * enabled, and ChatLogDestroy discards everything at once. A dump is joined into one coded text,
 * decoded, and written to disk by the decode callback.
 */
#include "Vy/Chat/ChatLog.h"

#include "Base/Os/Install/Install.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndTypes.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Chat/ChatFilter.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Pref/Pref.h"

#include <cstddef>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
enum : unsigned
{
    kChannelNotice = 10,
    kChannelAlert = 13,
    kChannelWhisper = 14,
    kWhisperNameChars = 20,
    kNoticeTextChars = 512,
    kTextWhisper = 1645,
    kTextWhisperFailed = 1917,
    kTextAlert = 1925,
    kTextAccountMessage = 1891,
    kTextAccountResult = 1890,
    kTextAccountMessages = 1892,
    kTextManyAccountMessages = 1926,
    kAccountMessagesMany = 30,
    kTextDumpWritten = 37650,
    kTextDumpNoName = 37651,
    kTextLineBreak = 2,
    // One more than the largest three-digit number, so it serves both as the size of the used
    // table and as the exclusive upper limit: 999 is the last number a dump can get.
    kDumpNumbers = 1000,
};
constexpr uint32_t kMsgPromotionWarning = 0x1000014b;

struct ILine
{
    unsigned channel;
    uint64_t time;
    std::vector<uint16_t> text; // terminated
};

struct ISender
{
    std::u16string name;
    uint32_t heardMs;
};

struct IQueuedWhisper
{
    uint32_t word;
    std::u16string name;
    std::u16string text;
};

// Everything that ends with the login. The sender list and its name map must change together,
// because the map holds iterators into the list; a std::list keeps them valid while other nodes
// come and go or the node itself is spliced.
struct IChatLog
{
    // The slot written next. Once the ring is full it is also the oldest line, so reading starts
    // here.
    unsigned head = 0;
    bool showWhispers = false;
    std::unique_ptr<ILine> lines[CHAT_LOG_SIZE];
    std::list<ISender> senders; // least recently heard first
    std::unordered_map<std::u16string, std::list<ISender>::iterator> senderByName;
    // Whispers that passed the filter while showWhispers was false, in order of arrival.
    std::vector<IQueuedWhisper> queue;
    // Remembers whether ChatLogCreate found an event context, so that ChatLogDestroy unregisters
    // only what was registered.
    bool handlerRegistered = false;
    bool inMap = false;
};

IChatLog* s_log;
unsigned s_whisperSounds;

void IPost(unsigned channel, const uint16_t* coded)
{
    CommCliPostCodedMessage(channel, coded);
}

// A UTF-16 text field of an event: the characters up to the terminator or the field's end.
std::u16string IField(const uint8_t* data, unsigned bytes, unsigned offset, unsigned chars)
{
    std::u16string text;
    for (unsigned at = 0; at < chars && offset + 2 * at + 2 <= bytes; ++at)
    {
        char16_t ch;
        memcpy(&ch, data + offset + 2 * at, 2);
        if (!ch)
            break;
        text.push_back(ch);
    }
    return text;
}

// Copies the bytes because event data need not be aligned. There is no length check here: the
// caller must have made sure that four bytes exist at the offset.
uint32_t IWord(const uint8_t* data, unsigned offset)
{
    uint32_t value;
    memcpy(&value, data + offset, 4);
    return value;
}

void IPlayWhisperSound()
{
    ++s_whisperSounds;
    char16_t name[8];
    FileMakeArchivePath(CHAT_LOG_WHISPER_SOUND_FILE, name);
    SndPlay(name, SND_FLAG_NO_HANDLE);
}

void IShowWhisper(const IQueuedWhisper& whisper)
{
    // The preference is read when a whisper is shown, not when it arrives, so a held whisper
    // follows the setting in force at its release. Without the social procedures nobody qualifies.
    // Categories 1 and 3 pass outright, category 4 only if isTradePartner agrees. A refused
    // whisper returns before the sender is recorded, so it neither sounds nor delays a later
    // sound.
    if (PrefGetFlag(CHAT_LOG_PREF_FRIENDS_ONLY))
    {
        const ChatSocialProcs* social = ChatGetSocialProcs();
        const char16_t* name = whisper.name.c_str();
        bool allowed = social && social->isPartyMember && social->isPartyMember(name);
        if (!allowed && social && social->friendCategory)
        {
            const unsigned category = social->friendCategory(name);
            allowed = category == 1 || category == 3 ||
                      (category == 4 && social->isTradePartner && social->isTradePartner(name));
        }
        if (!allowed)
            return;
    }

    if (s_log)
    {
        const uint32_t now = TimeGetMs();
        // Each whisper moves its sender to the back, so the front was heard longest ago and the
        // loop may stop at the first recent one. The unsigned difference stays right when the
        // millisecond counter wraps. The map entry goes first because its key is read from the
        // list node.
        while (!s_log->senders.empty() && now - s_log->senders.front().heardMs >= CHAT_LOG_SENDER_QUIET_MS)
        {
            s_log->senderByName.erase(s_log->senders.front().name);
            s_log->senders.pop_front();
        }
        auto found = s_log->senderByName.find(whisper.name);
        if (found == s_log->senderByName.end())
        {
            s_log->senders.push_back({whisper.name, now});
            found = s_log->senderByName.emplace(whisper.name, std::prev(s_log->senders.end())).first;
            IPlayWhisperSound();
        }
        // Every whisper restarts the quiet time, not just those that sounded. Heard at 0 and
        // 170000 ms, a sender stays silent at 349999 (179999 ms later); had that one not come, a
        // whisper at 350000 would sound again.
        found->second->heardMs = now;
        s_log->senders.splice(s_log->senders.end(), s_log->senders, found->second);
    }

    ChatEditAddWhisperName(whisper.name.c_str());
    IPost(kChannelWhisper, TextEncodeStringArgs(kTextWhisper, TEXT_PARAM_LITERAL_FIRST, whisper.name.c_str(),
                                                TEXT_PARAM_LITERAL_FIRST + 1, whisper.text.c_str(), 0));
}

void IOnWhisper(const uint8_t* data, unsigned bytes)
{
    // The message word and the fixed name field take 4 + 2 * 20 = 44 bytes; the rest is text. An
    // event of 50 bytes therefore has room for (50 - 44) / 2 = 3 characters.
    constexpr unsigned textOffset = 4 + 2 * kWhisperNameChars;
    if (bytes < textOffset)
    {
        LogMsg(LOG_ERROR, "ChatLog: whisper event of %u bytes", bytes);
        return;
    }
    IQueuedWhisper whisper{IWord(data, 0), IField(data, bytes, 4, kWhisperNameChars),
                           IField(data, bytes, textOffset, (bytes - textOffset) / 2)};
    // The filter decides suppression; the name is shown as it came.
    std::u16string name = whisper.name, text = whisper.text;
    const unsigned level = PrefGetChatFilterLevel();
    ChatFilterText(name.data(), level);
    ChatFilterText(text.data(), level);
    // The filter works in place and empties a text by zeroing its first character, leaving the
    // string's size as it was; hence the test of that character instead of empty(). A name or text
    // that arrived empty is dropped here too.
    if (!name[0] || !text[0])
        return;
    // Assigning through c_str() stores the masked copy up to its terminator. Filtering comes
    // before queueing, so a held whisper keeps the result of the filter level at its arrival.
    whisper.text = text.c_str();
    if (!s_log->showWhispers)
        s_log->queue.push_back(std::move(whisper));
    else
        IShowWhisper(whisper);
}

void IOnNotice(const uint8_t* data, unsigned bytes)
{
    // Only the two leading words are required. The texts sit at fixed offsets 8 and 8 + 2 * 512 =
    // 1032, and either one is empty when the event ends before it.
    if (bytes < 8)
    {
        LogMsg(LOG_ERROR, "ChatLog: notice event of %u bytes", bytes);
        return;
    }
    const uint32_t code = IWord(data, 0), value = IWord(data, 4);
    const std::u16string text1 = IField(data, bytes, 8, kNoticeTextChars);
    const std::u16string text2 = IField(data, bytes, 8 + 2 * kNoticeTextChars, kNoticeTextChars);
    const uint32_t textId = CommCliGetCodeText(code);
    switch (code)
    {
    case 118:
        IPost(kChannelNotice, TextEncodeStringArgs(kTextWhisperFailed, TEXT_PARAM_LITERAL_FIRST, text1.c_str(), 0));
        ChatEditAddWhisperName(text1.c_str());
        break;
    case 2:
        ChatEditAddWhisperName(text1.c_str());
        break;
    // Returns instead of breaking, so this code starts the portal login and never reaches the
    // shared notice post below.
    case 123:
        NetGameClientPortalLogin(nullptr, nullptr, nullptr);
        return;
    case 231:
    {
        const uint32_t payload[3] = {0, 0, 1};
        FrameBroadcastMsg(kMsgPromotionWarning, (uintptr_t)payload, 0);
        break;
    }
    default:
        break;
    }
    IPost(kChannelNotice, TextEncodeStringArgs(textId, TEXT_PARAM_NUMBER_FIRST, value, TEXT_PARAM_LITERAL_FIRST,
                                               text1.c_str(), TEXT_PARAM_LITERAL_FIRST + 1, text2.c_str(), 0));
}

void IOnAuthEvent(unsigned kind, const uint8_t* data, unsigned bytes)
{
    switch (kind)
    {
    case NET_EVENT_TEXT_MESSAGE:
        IOnWhisper(data, bytes);
        break;
    case NET_EVENT_SERVER_MESSAGE:
        IOnNotice(data, bytes);
        break;
    case 47:
        if (bytes >= 4 && IWord(data, 0))
            IPost(kChannelAlert, TextEncodeString(kTextAlert));
        break;
    case NET_EVENT_ACCOUNT_MESSAGE:
    {
        NetAccountMessage record;
        if (bytes >= 16 && NetGameClientFindRecord(data, &record))
        {
            char16_t name[kWhisperNameChars + 1] = {};
            memcpy(name, record.name1, sizeof(record.name1));
            IPost(kChannelNotice, TextEncodeStringArgs(kTextAccountMessage, TEXT_PARAM_LITERAL_FIRST, name, 0));
        }
        break;
    }
    case 49:
    {
        constexpr unsigned textOffset = 4 + 2 * kWhisperNameChars;
        if (bytes < textOffset)
        {
            LogMsg(LOG_ERROR, "ChatLog: account result event of %u bytes", bytes);
            break;
        }
        // The 20-character name field between the code and the text is skipped. Code 0 selects the
        // fixed result text; any other code is looked up.
        const uint32_t code = IWord(data, 0);
        const std::u16string text = IField(data, bytes, textOffset, (bytes - textOffset) / 2);
        IPost(kChannelNotice, TextEncodeStringArgs(code ? CommCliGetCodeText(code) : (uint32_t)kTextAccountResult,
                                                   TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0));
        break;
    }
    case NET_EVENT_ACCOUNT_MESSAGES:
        if (bytes >= 4)
        {
            const uint32_t count = IWord(data, 0);
            IPost(kChannelNotice, TextEncodeStringArgs(kTextAccountMessages, TEXT_PARAM_NUMBER_FIRST, count, 0));
            // The second notice comes in addition to the count: 29 messages give one line, 30 give
            // two.
            if (count >= kAccountMessagesMany)
                IPost(kChannelNotice, TextEncodeString(kTextManyAccountMessages));
        }
        break;
    default:
        break;
    }
}

void IOnPost(const EventHandlerHdr* hdr, const void* data)
{
    if (hdr->bytes < sizeof(EventPostMsg))
        return;
    EventPostMsg post;
    memcpy(&post, data, sizeof(post));
    // The check above guarantees that the subtraction cannot go below zero. Comparing this way
    // also avoids a sum with post.bytes that could overflow.
    if (post.bytes > hdr->bytes - sizeof(EventPostMsg))
        return;
    ChatLogOnPostEvent(post.code, (const uint8_t*)data + sizeof(EventPostMsg), post.bytes);
}

// The dump's file name: the number after the largest used one, else the smallest free one; false
// when all 999 are taken.
bool IChooseDumpNumber(const char16_t* folder, unsigned* number)
{
    bool used[kDumpNumbers] = {};
    used[0] = true;
    char16_t pattern[MAX_PATH];
    PathAddFilename(pattern, folder, u"vy???.txt", MAX_PATH);
    TArray<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILES);
    unsigned largest = 0;
    for (unsigned at = 0; at < found.Count(); ++at)
    {
        char16_t stem[MAX_PATH];
        PathGetFilename(stem, found[at].path, MAX_PATH);
        PathRemoveExtension(stem, stem, MAX_PATH);
        const unsigned chars = StrLen(stem);
        if (chars < 3)
            continue;
        // Only the last three characters count, so "vy007" gives 7. The range test below keeps the
        // value inside the used table.
        const uint32_t value = StrToUnsigned(stem + chars - 3, nullptr, 10);
        if (value < kDumpNumbers)
        {
            used[value] = true;
            largest = value > largest ? value : largest;
        }
    }
    // With 3 and 7 present the answer is 8, and gaps are left alone. Only when 999 exists does the
    // search below look for gaps: with 1, 2 and 999 taken it gives 3.
    if (largest + 1 < kDumpNumbers)
    {
        *number = largest + 1;
        return true;
    }
    for (unsigned n = 1; n < kDumpNumbers; ++n)
        if (!used[n])
        {
            *number = n;
            return true;
        }
    return false;
}

// Runs as the callback of the TextDecode that ChatLogDump starts. The folder has to exist before
// numbers are chosen in it. A missing user-data path, a folder that can't be created or a file
// that can't be opened ends the dump without a notice; running out of numbers posts one.
void IWriteDump(void*, const char16_t* text)
{
    ASSERT_TEXT(text, "string");
    char16_t userData[MAX_PATH], folder[MAX_PATH];
    InGetUserDataPath(userData, MAX_PATH);
    if (!userData[0])
        return;
    PathAddFilename(folder, userData, u"ChatDumps", MAX_PATH);
    const unsigned created = PathCreateDirectory(folder, PATH_CREATE_PARENTS);
    if (created != PATH_CREATE_OK)
        return;
    unsigned number = 0;
    if (!IChooseDumpNumber(folder, &number))
    {
        IPost(kChannelNotice, TextEncodeStringArgs(kTextDumpNoName, TEXT_PARAM_LITERAL_FIRST, folder, 0));
        return;
    }
    char16_t name[16], path[MAX_PATH];
    StrPrintf(name, 16, u"vy%03u.txt", number);
    PathAddFilename(path, folder, name, MAX_PATH);

    // Line feeds become CR LF; the text goes out without its terminator.
    std::vector<uint8_t> bytes;
    // Writes the low byte first whatever the host's byte order, so 'A' becomes 41 00 in
    // hexadecimal.
    const auto put = [&bytes](char16_t ch)
    {
        bytes.push_back((uint8_t)ch);
        bytes.push_back((uint8_t)(ch >> 8));
    };
    for (const char16_t* at = text; *at; ++at)
    {
        if (*at == u'\n')
            put(u'\r');
        put(*at);
    }
    unsigned error = 0;
    HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
    if (!file)
        return;
    FileWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
    IPost(kChannelNotice, TextEncodeStringArgs(kTextDumpWritten, TEXT_PARAM_LITERAL_FIRST, path, 0));
}
} // namespace

void ChatInit()
{
    ChatLogCreate();
    ChatEditClear();
}

void ChatReset()
{
    ChatLogDestroy();
    ChatEditClear();
}

// A second call keeps the existing log and its lines. The handler needs both a property context
// and its event slot; without them the log still works, but events reach it only through direct
// calls of ChatLogOnPostEvent.
void ChatLogCreate()
{
    if (s_log)
        return;
    s_log = new IChatLog;
    s_log->handlerRegistered = PropContextGet() && PropGetSlot(PROP_SLOT_EVENT);
    if (s_log->handlerRegistered)
        EventRegisterHandler(EVENT_POST, IOnPost, 0);
}

void ChatLogDestroy()
{
    if (!s_log)
        return;
    if (s_log->handlerRegistered)
        EventUnregisterHandler(EVENT_POST, IOnPost);
    // Callback and parameter must be the pair ChatLogDump passed, so that a dump still being
    // decoded is cancelled with the log.
    TextCancelDecode(IWriteDump, nullptr);
    delete s_log;
    s_log = nullptr;
}

bool ChatLogExists()
{
    return s_log != nullptr;
}

void ChatLogBeginMap()
{
    if (s_log)
        s_log->inMap = true;
}

void ChatLogEndMap()
{
    if (s_log)
        s_log->inMap = false;
}

bool ChatLogIsInMap()
{
    return s_log && s_log->inMap;
}

void ChatLogAdd(const uint16_t* text, unsigned channel)
{
    ASSERT(text);
    if (!s_log || channel == CHAT_LOG_CHANNEL_HIDDEN)
        return;
    if (channel >= COMM_TYPES)
    {
        LogMsg(LOG_ERROR, "ChatLogAdd (channel %u): out of range", channel);
        return;
    }
    // Validation has to come before the copy, because the loop below has no length limit and ends
    // only at TERM_FINAL, which it copies as well.
    if (!TextValidateCoded(text))
    {
        LogMsg(LOG_ERROR, "ChatLogAdd (channel %u): invalid coded text", channel);
        return;
    }
    std::unique_ptr<ILine> line(new ILine{channel, TimeGetRealTime(), {}});
    do
        line->text.push_back(*text);
    while (*text++ != TERM_FINAL);
    // Frees the line that was in the slot, which is the oldest once the ring is full. After slot
    // 511 the head returns to 0.
    s_log->lines[s_log->head] = std::move(line);
    s_log->head = (s_log->head + 1) % CHAT_LOG_SIZE;
}

const uint16_t* ChatLogGetLine(unsigned* index, unsigned* channel, uint64_t* time)
{
    ASSERT(index);
    ASSERT_TEXT(channel, "type");
    if (!s_log)
        return nullptr;
    // The index is a distance from the head, and empty slots are skipped. After three adds the
    // head is 3 and the lines sit at distances 509 to 511: (3 + 509) % 512 is slot 0, and the
    // index becomes 510. An add during a walk moves the head, so the walk would miss a line. The
    // returned text lives until its slot is overwritten or the log is destroyed.
    for (unsigned i = *index; i < CHAT_LOG_SIZE; ++i)
        if (const ILine* line = s_log->lines[(s_log->head + i) % CHAT_LOG_SIZE].get())
        {
            *index = i + 1;
            *channel = line->channel;
            if (time)
                *time = line->time;
            return line->text.data();
        }
    *channel = COMM_TYPES;
    if (time)
        *time = 0;
    return nullptr;
}

// Maps a channel to the preference that hides it when set; channels 1 and 11 share one. The
// channels this code posts to itself, 10, 13 and 14, have none, so notices, alerts and whispers
// are always included in a dump.
unsigned ChatLogGetChannelFilterPref(unsigned channel)
{
    ASSERT_TEXT(channel < COMM_TYPES, "commType < COMM_TYPES");
    switch (channel)
    {
    case 0:
        return 4;
    case 1:
    case 11:
        return 9;
    case 3:
        return 8;
    case 6:
        return 6;
    case 9:
        return 7;
    case 12:
        return 10;
    default:
        return CHAT_LOG_PREF_NONE;
    }
}

bool ChatLogIsChannelFiltered(unsigned channel)
{
    const unsigned pref = ChatLogGetChannelFilterPref(channel);
    return pref != CHAT_LOG_PREF_NONE && PrefGetFlag(pref);
}

void ChatLogEnableWhispers()
{
    ASSERT(s_log);
    // The flag is set and the queue swapped out before anything is shown. A whisper that arrives
    // during the loop is then shown at once and cannot change the vector being walked.
    s_log->showWhispers = true;
    std::vector<IQueuedWhisper> queue;
    queue.swap(s_log->queue);
    for (const IQueuedWhisper& whisper : queue)
        IShowWhisper(whisper);
}

// Whispers arriving from now on are queued until the next ChatLogEnableWhispers; nothing already
// shown is taken back.
void ChatLogDisableWhispers()
{
    if (s_log)
        s_log->showWhispers = false;
}

void ChatLogDump()
{
    if (!s_log)
        return;
    TArray<uint16_t> coded;
    for (unsigned i = 0; i < CHAT_LOG_SIZE; ++i)
    {
        const ILine* line = s_log->lines[(s_log->head + i) % CHAT_LOG_SIZE].get();
        // Channel preferences are applied at dump time, since ChatLogAdd stores lines whatever
        // their setting. A line hidden when it came is dumped if its channel is visible now.
        if (!line || ChatLogIsChannelFiltered(line->channel))
            continue;
        TextAppendCodedInto(&coded, line->text.data());
        // Two breaks per line leave an empty line between entries in the file.
        TextAppendEncodedNoArgs(&coded, kTextLineBreak);
        TextAppendEncodedNoArgs(&coded, kTextLineBreak);
    }
    if (!coded.Count())
        return;
    TextDecode(coded.Ptr(), IWriteDump, nullptr);
}

void ChatLogOnPostEvent(unsigned kind, const void* data, unsigned bytes)
{
    // The edit state hears of every event, even without a log. The test below is what lets
    // IOnWhisper use s_log without checking it.
    ChatEditOnAuthEvent(kind);
    if (s_log)
        IOnAuthEvent(kind, (const uint8_t*)data, bytes);
}

unsigned ChatLogGetWhisperSoundsForTests()
{
    return s_whisperSounds;
}
