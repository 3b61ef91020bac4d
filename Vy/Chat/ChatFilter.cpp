#include "Vy/Chat/ChatFilter.h"

#include "Base/Os/Install/Install.h"
#include "Base/Os/Os.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Net/ChatFilter/ConstFilterChat.h"
#include "Net/Gc/NetGameClient.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kUserCheckMs = 1000;
constexpr uint32_t kServerFilterFileId = 10;
constexpr unsigned kPairBuckets = 1024;
constexpr unsigned kCharBuckets = 256;

char16_t IFold(char16_t ch)
{
    return ch >= u'A' && ch <= u'Z' ? (char16_t)(ch + 32) : ch;
}

bool IIsBoundary(char16_t ch)
{
    switch (ch)
    {
    case 0:
    case u' ':
    case u'"':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

unsigned IPairBucket(char16_t a, char16_t b)
{
    return ((unsigned)a * 31u + (unsigned)b) & (kPairBuckets - 1);
}

struct IFilterEntry
{
    std::u16string word; // folded
    bool whole;
};

// One list: its entries in file order, and an index of them by their first one or two folded
// characters, so that a text is scanned once to find the entries that occur in it.
struct IFilterList
{
    std::vector<IFilterEntry> entries;
    std::vector<uint32_t> pairIndex[kPairBuckets];
    std::vector<uint32_t> charIndex[kCharBuckets];
    // Entries holding a hyphen can come to match text that censoring masked: always tried.
    std::vector<uint32_t> always;

    void Clear()
    {
        entries.clear();
        for (std::vector<uint32_t>& bucket : pairIndex)
            bucket.clear();
        for (std::vector<uint32_t>& bucket : charIndex)
            bucket.clear();
        always.clear();
    }
    void Add(const char16_t* key, bool whole)
    {
        IFilterEntry entry{{}, whole};
        for (const char16_t* at = key; *at; ++at)
            entry.word.push_back(IFold(*at));
        if (entry.word.empty())
            return;
        const uint32_t index = (uint32_t)entries.size();
        if (entry.word.find(u'-') != std::u16string::npos)
            always.push_back(index);
        else if (entry.word.size() == 1)
            charIndex[entry.word[0] & (kCharBuckets - 1)].push_back(index);
        else
            pairIndex[IPairBucket(entry.word[0], entry.word[1])].push_back(index);
        entries.push_back(std::move(entry));
    }
};

struct IFilterState
{
    IFilterList userSuppress, userCensor, serverSuppress, serverCensor;
    bool userLoaded = false;
    uint32_t lastCheckMs = 0;
    uint64_t userWriteTime = 0;
    // The user file's path and its folder, built once; the folder's write time when the file was
    // last looked for in vain (0: no folder), so a file is looked for again only once the folder
    // changed.
    bool pathKnown = false;
    char16_t userFolder[MAX_PATH] = {};
    char16_t userPath[MAX_PATH] = {};
    bool missingKnown = false;
    uint64_t missingFolderTime = 0;
    bool serverLoaded = false;
    // Open batch scopes, and whether a call inside the outermost one looked at the user file.
    unsigned batchDepth = 0;
    bool batchLooked = false;
    // Work buffers of one call.
    std::vector<uint32_t> stamp;
    uint32_t generation = 0;
    std::vector<uint32_t> found;
};

IFilterState& IState()
{
    static IFilterState* s_state = new IFilterState; // lives to process exit
    return *s_state;
}

// Whether the folded word occurs at text (compared folded).
bool IMatchesAt(const char16_t* text, const std::u16string& word)
{
    for (size_t i = 0; i < word.size(); ++i)
        if (!text[i] || IFold(text[i]) != word[i])
            return false;
    return true;
}

const char16_t* IFind(const char16_t* text, const std::u16string& word)
{
    for (; *text; ++text)
        if (IFold(*text) == word[0] && IMatchesAt(text, word))
            return text;
    return nullptr;
}

// The entries of the list that occur in the text, in list order.
const std::vector<uint32_t>& IEntriesIn(const char16_t* text, const IFilterList& list)
{
    IFilterState& state = IState();
    state.found.clear();
    if (state.stamp.size() < list.entries.size())
        state.stamp.resize(list.entries.size(), 0);
    if (++state.generation == 0)
    {
        std::fill(state.stamp.begin(), state.stamp.end(), 0);
        state.generation = 1;
    }
    const uint32_t generation = state.generation;
    const auto note = [&](uint32_t index)
    {
        if (state.stamp[index] != generation)
        {
            state.stamp[index] = generation;
            state.found.push_back(index);
        }
    };
    for (const char16_t* at = text; *at; ++at)
    {
        const char16_t first = IFold(*at);
        for (uint32_t index : list.charIndex[first & (kCharBuckets - 1)])
            if (list.entries[index].word[0] == first)
                note(index);
        if (!at[1])
            break;
        for (uint32_t index : list.pairIndex[IPairBucket(first, IFold(at[1]))])
            if (state.stamp[index] != generation && IMatchesAt(at, list.entries[index].word))
                note(index);
    }
    for (uint32_t index : list.always)
        note(index);
    std::sort(state.found.begin(), state.found.end());
    return state.found;
}

// Applies one list: true when a suppress entry matched (the text is then empty).
bool IApplyList(char16_t* text, const IFilterList& list, bool censor)
{
    if (list.entries.empty() || !text[0])
        return false;
    for (uint32_t index : IEntriesIn(text, list))
    {
        const IFilterEntry& entry = list.entries[index];
        const size_t chars = entry.word.size();
        for (const char16_t* at = IFind(text, entry.word); at; at = IFind(at, entry.word))
        {
            if (entry.whole && ((at > text && !IIsBoundary(at[-1])) || !IIsBoundary(at[chars])))
            {
                ++at; // not a whole word here: look further on
                continue;
            }
            if (!censor)
            {
                text[0] = 0;
                return true;
            }
            char16_t* mask = text + (at - text);
            for (size_t i = 0; i < chars; ++i)
                mask[i] = u'-';
            at = mask + chars;
        }
    }
    return false;
}

void ILoadFile(const char16_t* path, IFilterList* censor, IFilterList* suppress, bool logFailure)
{
    HProfile profile = ProfileCreate();
    if (!ProfileLoadFile(profile, path))
    {
        if (logFailure)
            LogMsg(1, "Failed to load message of the day file.");
        HandleClose(profile);
        return;
    }
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, u"ChatFilter");
    while (const char16_t* key = ProfileKeyEnumNext(keys))
    {
        const char16_t* action = ProfileGetString(profile, u"ChatFilter", key, u"Censor", 0);
        const char16_t* match = ProfileGetString(profile, u"ChatFilter", key, u"", 1);
        const bool whole = !StrCmpI(match, u"Word");
        if (!StrCmpI(action, u"Censor"))
            censor->Add(key, whole);
        else if (!StrCmpI(action, u"Suppress"))
            suppress->Add(key, whole);
    }
    HandleClose(keys);
    HandleClose(profile);
}

// The write time of a path (one look at the file system), 0 when there is none.
uint64_t IWriteTime(const char16_t* path)
{
    OsFindData data;
    OsFind* find = OsFindFirstFile(path, &data);
    if (!find)
        return 0;
    OsFindClose(find);
    return data.writeTime;
}

// Looks for the user file and loads it when it is new or newer than the lists.
void IUserLook(IFilterState& state)
{
    if (!state.pathKnown)
    {
        state.pathKnown = true;
        InGetUserDataPath(state.userFolder, MAX_PATH);
        if (state.userFolder[0])
            PathAddFilename(state.userPath, state.userFolder, u"ChatFilter.ini", MAX_PATH);
        // The folder itself is looked at by its name, without a closing separator.
        for (unsigned n = StrLen(state.userFolder); n > 1 && (state.userFolder[n - 1] == u'\\' ||
                                                              state.userFolder[n - 1] == u'/');)
            state.userFolder[--n] = 0;
    }
    if (!state.userPath[0])
        return;
    if (!state.userLoaded)
    {
        // Nothing loaded yet: a file can only have come when its folder changed.
        const uint64_t folderTime = IWriteTime(state.userFolder);
        if (state.missingKnown && folderTime == state.missingFolderTime)
            return;
        state.missingKnown = true;
        state.missingFolderTime = folderTime;
    }
    TArray<PathFoundFile> found;
    PathFindFiles(&found, state.userPath, PATH_FIND_FILES);
    if (found.Count() && (!state.userLoaded || found[0].writeTime > state.userWriteTime))
    {
        state.userWriteTime = found[0].writeTime;
        state.userCensor.Clear();
        state.userSuppress.Clear();
        ILoadFile(state.userPath, &state.userCensor, &state.userSuppress, false);
        state.userLoaded = true;
    }
}

void IUserStage(char16_t* text)
{
    IFilterState& state = IState();
    const uint32_t now = TimeGetOsMs();
    // Until a file was loaded it is looked for whenever its folder changed; afterwards once a
    // second. Inside a batch only its first call looks.
    const bool batchDone = state.batchDepth && state.batchLooked;
    if (!batchDone && (!state.userLoaded || now - state.lastCheckMs >= kUserCheckMs))
    {
        state.batchLooked = state.batchDepth != 0;
        state.lastCheckMs = now;
        IUserLook(state);
    }
    if (state.userLoaded && !IApplyList(text, state.userSuppress, false))
        IApplyList(text, state.userCensor, true);
}

void IServerStage(char16_t* text)
{
    IFilterState& state = IState();
    if (!state.serverLoaded)
    {
        if (NetGameClientMotdPending())
            return;
        char16_t path[8];
        FileMakeArchivePath(kServerFilterFileId, path);
        ILoadFile(path, &state.serverCensor, &state.serverSuppress, true);
        state.serverLoaded = true;
    }
    if (!IApplyList(text, state.serverSuppress, false))
        IApplyList(text, state.serverCensor, true);
}
} // namespace

void ChatFilterText(char16_t* text, unsigned level)
{
    ASSERT(text);
    ConstFilterChatText(text, level);
    IUserStage(text);
    if (level && text[0])
        IServerStage(text);
}

ChatFilterBatch::ChatFilterBatch()
{
    IFilterState& state = IState();
    if (!state.batchDepth++)
        state.batchLooked = false;
}

ChatFilterBatch::~ChatFilterBatch()
{
    IFilterState& state = IState();
    ASSERT(state.batchDepth);
    if (!--state.batchDepth)
        state.batchLooked = false;
}

void ChatFilterResetForTests()
{
    IFilterState& state = IState();
    for (IFilterList* list : {&state.userSuppress, &state.userCensor, &state.serverSuppress, &state.serverCensor})
        list->Clear();
    state.userLoaded = state.serverLoaded = false;
    state.userWriteTime = 0;
    state.pathKnown = state.missingKnown = false;
    state.userFolder[0] = state.userPath[0] = 0;
    state.missingFolderTime = 0;
}

void ChatFilterExpireCheckForTests()
{
    IState().lastCheckMs = TimeGetOsMs() - kUserCheckMs;
}
