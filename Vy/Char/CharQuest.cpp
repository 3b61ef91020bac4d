// Quests (challenges), their done bits, quest-log groups and the completion notices.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Char/CharCliLocal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Infinity marks a missing coordinate. CharCliQuestSetActive tests x and y with std::isinf, so a
// real map point such as (0, 0) is never mistaken for an absent one.
constexpr float kNoPoint = std::numeric_limits<float>::infinity();
constexpr CharLocation kNoLocation = {kNoPoint, kNoPoint, 0, 0};

struct CharMsgQuestAddAt
{
    uint32_t msgId;
    uint32_t id;
    float x, y;
    uint32_t plane, mapId, flags;
    uint16_t name[8], text2[8], text3[8];
    uint32_t value;
};
struct CharMsgQuestAdd
{
    uint32_t msgId;
    uint32_t id, flags;
    uint16_t name[8], text2[8], text3[8];
    uint32_t value;
};
// Shared by the handlers of messages 74, 82 and 188, which read nothing but the id; for 188 it is
// a group id, not a challenge id.
struct CharMsgQuestId
{
    uint32_t msgId;
    uint32_t id;
};
// Used for both the done bits (75) and the notice bits (250). count says how many of the words are
// meaningful.
struct CharMsgQuestWords
{
    uint32_t msgId;
    uint32_t count;
    uint32_t words[64];
};
struct CharMsgQuestDesc
{
    uint32_t msgId;
    uint32_t id;
    char16_t desc1[128], desc2[128];
};
struct CharMsgQuestDesc2
{
    uint32_t msgId;
    uint32_t id;
    char16_t desc2[128];
};
struct CharMsgQuestLocation
{
    uint32_t msgId;
    uint32_t id;
    float x, y;
    uint32_t plane, mapId;
};
// Message 150 reads all five values; 78 and 108 read just the first three.
struct CharMsgNotice
{
    uint32_t msgId;
    uint32_t values[5];
};
struct CharMsgNoticeEnd
{
    uint32_t msgId;
    uint32_t kind;
    char16_t text[128];
};
struct CharMsgNoticeEntry
{
    uint32_t msgId;
    uint32_t kind, values[3];
};
struct CharMsgNoticeBit
{
    uint32_t msgId;
    uint32_t bit, value1, value2;
};
struct CharMsgQuestGroup
{
    uint32_t msgId;
    uint32_t id, flags;
    char16_t name[128];
};
struct CharMsgQuestGroupName
{
    uint32_t msgId;
    uint32_t id;
    char16_t name[128];
};
// The handlers cast the raw message pointer to these structs, so each must match the message
// layout with no padding. For example 80 is eight bytes of ids, eight of coordinates, twelve of
// plane, map and flags, 48 of coded text and four of value.
static_assert(sizeof(CharMsgQuestAddAt) == 80);
static_assert(sizeof(CharMsgQuestAdd) == 64);
static_assert(sizeof(CharMsgQuestDesc) == 520);
static_assert(sizeof(CharMsgQuestLocation) == 24);

CharQuestTables& IQuest()
{
    return CharCliGetContext()->tables.quest;
}

// Text of a bounded field, at most max - 1 characters.
template <class T>
std::u16string IText(const T* text, unsigned max)
{
    // Stopping at max - 1 keeps the read inside the field even when the terminator is absent: a
    // full field of 8 yields 7 characters.
    unsigned n = 0;
    while (n + 1 < max && text[n])
        ++n;
    return std::u16string((const char16_t*)text, n);
}

// A coded text field: empty, or a valid coded string.
bool ICodedOk(const uint16_t* text, unsigned words)
{
    // The first word is tested before validation because an empty field is acceptable here.
    return !text[0] || TextValidateCodedBounded(text, words);
}

const char16_t* IOrEmpty(const std::u16string& text)
{
    return text.c_str();
}

// The challenges are kept sorted by id with no duplicates, which the binary search depends on. On
// a miss the returned iterator is the place where the id must be inserted to keep that order.
std::vector<CharChallenge>::iterator IFindAt(uint32_t id, bool* found)
{
    std::vector<CharChallenge>& all = IQuest().challenges;
    auto at = std::lower_bound(all.begin(), all.end(), id, [](const CharChallenge& c, uint32_t v) { return c.id < v; });
    *found = at != all.end() && at->id == id;
    return at;
}

// The pointer goes into the vector, so an insert or erase of any challenge may invalidate it. Null
// means the id is not stored.
CharChallenge* IFind(uint32_t id)
{
    bool found = false;
    auto at = IFindAt(id, &found);
    return found ? &*at : nullptr;
}

// The flags are used just for a new record; an existing one comes back unchanged and the caller
// decides what to overwrite. The reference lasts until the next insert or erase.
CharChallenge& IFindOrInsert(uint32_t id, uint32_t flags)
{
    bool found = false;
    auto at = IFindAt(id, &found);
    if (!found)
    {
        CharChallenge fresh{};
        fresh.id = id;
        fresh.flags = flags;
        // A new record starts without a position or map, so it reads as unlocated until a message
        // supplies them.
        fresh.location = kNoLocation;
        fresh.mapId = CHAR_MISSION_NONE;
        at = IQuest().challenges.insert(at, std::move(fresh));
    }
    return *at;
}

CharChallengeMsg IMsgOf(const CharChallenge& c)
{
    return {c.id, c.location, c.mapId, c.flags};
}

// The payload lives on this stack frame, so a receiver must copy whatever it wants to keep after
// the broadcast.
void IBroadcast(uint32_t msg, const CharChallenge& c)
{
    const CharChallengeMsg payload = IMsgOf(c);
    FrameBroadcastMsg(msg, (uintptr_t)&payload, 0);
}

// Checks all three fields before the caller touches any state, so one bad text rejects the whole
// add and leaves an existing challenge as it was.
bool ITextsOk(const uint16_t* name, const uint16_t* text2, const uint16_t* text3)
{
    if (ICodedOk(name, 8) && ICodedOk(text2, 8) && ICodedOk(text3, 8))
        return true;
    LogMsg(2, "Invalid coded string received from server");
    return false;
}

// Adds or updates a challenge with its position and also makes it the active one, which message 80
// does not do.
int ICharRecvQuestAddAt(const void* msg, void*)
{
    const CharMsgQuestAddAt* m = (const CharMsgQuestAddAt*)msg;
    if (!ITextsOk(m->name, m->text2, m->text3))
        return 1;
    CharChallenge& c = IFindOrInsert(m->id, m->flags);
    c.name = IText(m->name, 8);
    c.text2 = IText(m->text2, 8);
    c.location = {m->x, m->y, m->plane, 0};
    c.mapId = m->mapId;
    c.text3 = IText(m->text3, 8);
    c.value = m->value;
    IQuest().activeChallenge = m->id;
    CharChallengeMsg payload = IMsgOf(c);
    // A challenge that was already stored keeps its own flags, such as the one for filled
    // descriptions, so the flags of this message are put into the payload separately.
    payload.flags = m->flags;
    FrameBroadcastMsg(CHAR_MSG_QUEST_ADDED, (uintptr_t)&payload, 0);
    return 1;
}

int ICharRecvQuestAdd(const void* msg, void*)
{
    const CharMsgQuestAdd* m = (const CharMsgQuestAdd*)msg;
    // The descriptions come only with message 76: an add that claims them is refused.
    if (m->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)
    {
        LogMsg(2, "ChallengeAdd (id %u, flags %x): descriptions flag set", m->id, m->flags);
        return 1;
    }
    if (!ITextsOk(m->name, m->text2, m->text3))
        return 1;
    CharChallenge& c = IFindOrInsert(m->id, m->flags);
    // Unlike message 73, this overwrites the flags of an existing challenge. That clears the
    // descriptions flag, so CharCliQuestGetTexts returns 0 again until message 76 arrives, even
    // though the old strings are still stored.
    c.flags = m->flags;
    c.name = IText(m->name, 8);
    c.text2 = IText(m->text2, 8);
    c.text3 = IText(m->text3, 8);
    c.value = m->value;
    // The message has no position, so one left from an earlier add or location message is reset as
    // well.
    c.location = kNoLocation;
    c.mapId = CHAR_MISSION_NONE;
    IBroadcast(CHAR_MSG_QUEST_ADDED, c);
    return 1;
}

// Shared by completion and plain removal. The broadcast goes out even when the id was not stored,
// and it comes last so that receivers already find the challenge gone and no longer active.
void IRemove(uint32_t id)
{
    bool found = false;
    auto at = IFindAt(id, &found);
    if (found)
        IQuest().challenges.erase(at);
    if (IQuest().activeChallenge == id)
        IQuest().activeChallenge = CHAR_CHALLENGE_NONE;
    FrameBroadcastMsg(CHAR_MSG_QUEST_REMOVED, id, 0);
}

void ISetBit(std::vector<uint32_t>* words, uint32_t bit)
{
    // Grows the set to reach the bit, with new words zeroed. Bit 70 lands in word 70 / 32 = 2 with
    // mask 1 << 6, so an empty set grows to three words.
    if (bit / 32 >= words->size())
        words->resize(bit / 32 + 1);
    (*words)[bit / 32] |= 1u << (bit % 32);
}

int ICharRecvQuestDone(const void* msg, void*)
{
    const uint32_t id = ((const CharMsgQuestId*)msg)->id;
    // The limit bounds how far one id can grow the bit set. An id past it is logged, yet the
    // challenge is still removed below.
    if (id < CHAR_CHALLENGE_DONE_LIMIT)
        ISetBit(&IQuest().doneBits, id);
    else
        LogMsg(2, "ChallengeDone (challenge %u): id beyond the done bits", id);
    // The done bit is set first, so a receiver of the removal notice can already tell a completed
    // challenge from a dropped one.
    IRemove(id);
    return 1;
}

int ICharRecvQuestRemove(const void* msg, void*)
{
    IRemove(((const CharMsgQuestId*)msg)->id);
    return 1;
}

int ICharRecvQuestDoneBits(const void* msg, void*)
{
    const CharMsgQuestWords* m = (const CharMsgQuestWords*)msg;
    // Replaces the whole set rather than merging: bits set earlier by message 74 survive only if
    // these words contain them.
    IQuest().doneBits.assign(m->words, m->words + m->count);
    return 1;
}

int ICharRecvQuestDesc(const void* msg, void*)
{
    const CharMsgQuestDesc* m = (const CharMsgQuestDesc*)msg;
    CharChallenge* c = IFind(m->id);
    if (!c)
    {
        LogMsg(2, "ChallengeDescription (challenge %u): unknown challenge", m->id);
        return 1;
    }
    // This flag is what lets CharCliQuestGetTexts hand out the texts and lets message 84 replace
    // the second one.
    c->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    c->desc1 = IText(m->desc1, 128);
    c->desc2 = IText(m->desc2, 128);
    IBroadcast(CHAR_MSG_QUEST_DESCRIBED, *c);
    return 1;
}

int ICharRecvQuestDesc2(const void* msg, void*)
{
    const CharMsgQuestDesc2* m = (const CharMsgQuestDesc2*)msg;
    CharChallenge* c = IFind(m->id);
    if (!c)
    {
        LogMsg(2, "ChallengeDescription2 (challenge %u): unknown challenge", m->id);
        return 1;
    }
    // Without a first description the second is dropped quietly, since the two are handed out
    // together.
    if (!(c->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return 1;
    c->desc2 = IText(m->desc2, 128);
    IBroadcast(CHAR_MSG_QUEST_DESCRIBED, *c);
    return 1;
}

int ICharRecvQuestLocation(const void* msg, void*)
{
    const CharMsgQuestLocation* m = (const CharMsgQuestLocation*)msg;
    CharChallenge* c = IFind(m->id);
    if (!c)
    {
        LogMsg(2, "ChallengeLocation (challenge %u, message %u): unknown challenge", m->id, m->msgId);
        return 1;
    }
    // The position is stored for all three messages; the number then decides the flag, the active
    // challenge and the notice.
    c->location = {m->x, m->y, m->plane, 0};
    c->mapId = m->mapId;
    switch (m->msgId)
    {
    case 77:
        c->flags |= CHAR_CHALLENGE_FLAG_LOCATED;
        IBroadcast(CHAR_MSG_QUEST_LOCATED, *c);
        break;
    case 81:
        // A move of a challenge that is not active is stored without a broadcast.
        if (IQuest().activeChallenge == m->id)
            IBroadcast(CHAR_MSG_QUEST_ACTIVE_MOVED, *c);
        break;
    default: // 83
        // The active id changes before the broadcast, so a receiver that calls
        // CharCliQuestGetActive sees the new challenge and its new position.
        IQuest().activeChallenge = m->id;
        IBroadcast(CHAR_MSG_QUEST_ACTIVATED, *c);
        break;
    }
    return 1;
}

// Messages 78 and 108 give {first, second, third}; 150 gives two flag words first.
int ICharRecvNotice(const void* msg, void*)
{
    const CharMsgNotice* m = (const CharMsgNotice*)msg;
    if (m->msgId == 150)
    {
        // Skips the two flag words. Values {5, 2, 10, 20, 30} give the entry {4, 10, 30, 20}, with
        // the last two swapped, and the payload ends in 2 & 3 = 2 and then 5 & 3 = 1.
        const uint32_t* v = m->values + 2;
        const CharNoticeEntry entry = {4, v[0], v[2], v[1]};
        const bool empty = !v[0] && !v[2];
        const CharNoticeFlagsMsg payload = {0, empty ? 0u : 1u, empty ? nullptr : &entry, m->values[1] & 3,
                                            m->values[0] & 3};
        FrameBroadcastMsg(CHAR_MSG_NOTICE_150, (uintptr_t)&payload, 0);
        return 1;
    }
    const uint32_t* v = m->values;
    const CharNoticeEntry entry = {4, v[0], v[2], v[1]};
    // Three zeros mean a notice without an entry: receivers then get count 0 and a null pointer,
    // so they must check the count first.
    const bool empty = !v[0] && !v[1] && !v[2];
    const CharNoticeMsg payload = {0, empty ? 0u : 1u, empty ? nullptr : &entry};
    FrameBroadcastMsg(m->msgId == 78 ? CHAR_MSG_NOTICE_78 : CHAR_MSG_NOTICE_108, (uintptr_t)&payload, 0);
    return 1;
}

// Collects entries one message at a time; nothing is broadcast until message 151 closes the list.
int ICharRecvNoticeEntry(const void* msg, void*)
{
    const CharMsgNoticeEntry* m = (const CharMsgNoticeEntry*)msg;
    // The list is a window's worth; a server that never ends it must not grow it without bound.
    std::vector<CharNoticeEntry>& notices = IQuest().notices;
    if (notices.size() >= 256)
    {
        LogMsg(2, "NoticeListEntry (kind %u): list full", m->kind);
        return 1;
    }
    notices.push_back({m->kind, m->values[0], m->values[1], m->values[2]});
    return 1;
}

int ICharRecvNoticeEnd(const void* msg, void*)
{
    const CharMsgNoticeEnd* m = (const CharMsgNoticeEnd*)msg;
    std::vector<CharNoticeEntry> notices;
    // Taking the list by swap empties the shared one before the broadcast, so the next list starts
    // from nothing. The entries and text belong to this call and die when it returns.
    notices.swap(IQuest().notices);
    const std::u16string text = IText(m->text, 128);
    const CharNoticeListMsg payload = {m->kind, (uint32_t)notices.size(), notices.empty() ? nullptr : notices.data(),
                                       text.c_str()};
    FrameBroadcastMsg(CHAR_MSG_NOTICE_LIST, (uintptr_t)&payload, 0);
    return 1;
}

int ICharRecvNoticeBits(const void* msg, void*)
{
    const CharMsgQuestWords* m = (const CharMsgQuestWords*)msg;
    IQuest().noticeBits.assign(m->words, m->words + m->count);
    return 1;
}

int ICharRecvNoticeBit(const void* msg, void*)
{
    const CharMsgNoticeBit* m = (const CharMsgNoticeBit*)msg;
    // The bit is recorded before the broadcast, so receivers that query the notice bits see it
    // set.
    ISetBit(&IQuest().noticeBits, m->bit); // a 16-bit index: at most 8 KB
    const CharNoticeEntry entry = {4, m->value1, 0, m->value2};
    const CharNoticeMsg payload = {0, 1, &entry};
    FrameBroadcastMsg(CHAR_MSG_NOTICE_BIT, (uintptr_t)&payload, 0);
    return 1;
}

// Same contract as IFindAt, for groups: sorted by id, unique, and on a miss the iterator is the
// insertion place.
std::vector<CharQuestGroup>::iterator IGroupAt(uint32_t id, bool* found)
{
    std::vector<CharQuestGroup>& all = IQuest().groups;
    auto at = std::lower_bound(all.begin(), all.end(), id, [](const CharQuestGroup& g, uint32_t v) { return g.id < v; });
    *found = at != all.end() && at->id == id;
    return at;
}

int ICharRecvQuestGroupAdd(const void* msg, void*)
{
    const CharMsgQuestGroup* m = (const CharMsgQuestGroup*)msg;
    bool found = false;
    auto at = IGroupAt(m->id, &found);
    // A repeated add is ignored without a notice, so the stored name and flags stay; names change
    // through message 189.
    if (found)
        return 1;
    // The insert can move the whole vector, so the iterator is taken anew from its result before
    // the payload reads from it.
    at = IQuest().groups.insert(at, {m->id, IText(m->name, 128), m->flags});
    const CharQuestGroupMsg payload = {at->id, at->flags, at->name.c_str()};
    FrameBroadcastMsg(CHAR_MSG_QUEST_GROUP_ADDED, (uintptr_t)&payload, 0);
    return 1;
}

int ICharRecvQuestGroupFlag(const void* msg, void*)
{
    const uint32_t id = ((const CharMsgQuestId*)msg)->id;
    bool found = false;
    auto at = IGroupAt(id, &found);
    if (!found)
        return 1;
    // Bit 2 is set and the other flag bits are kept; a repeated message changes nothing but is
    // broadcast again.
    at->flags |= 2;
    FrameBroadcastMsg(CHAR_MSG_QUEST_GROUP_FLAG, id, 0);
    return 1;
}

int ICharRecvQuestGroupName(const void* msg, void*)
{
    const CharMsgQuestGroupName* m = (const CharMsgQuestGroupName*)msg;
    bool found = false;
    auto at = IGroupAt(m->id, &found);
    if (!found)
        return 1;
    at->name = IText(m->name, 128);
    FrameBroadcastMsg(CHAR_MSG_QUEST_GROUP_NAME, m->id, 0);
    return 1;
}

// Clears the groups but not the challenges or bit sets, and puts the reported position back to no
// point.
int ICharRecvQuestReset(const void*, void*)
{
    CharCliContext* ctx = CharCliGetContext();
    ctx->tables.quest.groups.clear();
    ctx->reportedPosition = {kNoPoint, kNoPoint, 0};
    ctx->reportedWord = 0;
    FrameBroadcastMsg(CHAR_MSG_QUEST_RESET, 0, 0);
    return 1;
}

// Maps message numbers to handlers. The location and notice handlers stand in three rows each and
// tell their messages apart by msgId.
const CharRecvHandler s_charQuestRows[] = {
    {73, ICharRecvQuestAddAt},      {74, ICharRecvQuestDone},       {75, ICharRecvQuestDoneBits},
    {76, ICharRecvQuestDesc},       {77, ICharRecvQuestLocation},   {78, ICharRecvNotice},
    {80, ICharRecvQuestAdd},        {81, ICharRecvQuestLocation},   {82, ICharRecvQuestRemove},
    {83, ICharRecvQuestLocation},   {84, ICharRecvQuestDesc2},      {108, ICharRecvNotice},
    {150, ICharRecvNotice},         {151, ICharRecvNoticeEnd},      {152, ICharRecvNoticeEntry},
    {171, ICharRecvQuestReset},     {187, ICharRecvQuestGroupAdd},  {188, ICharRecvQuestGroupFlag},
    {189, ICharRecvQuestGroupName}, {250, ICharRecvNoticeBits},     {251, ICharRecvNoticeBit},
};

// The first word is the message number. The record holds four words, so callers must not pass
// more; the length sent is in bytes, for example 12 for three words.
void ISendWords(std::initializer_list<uint32_t> words)
{
    uint32_t record[4] = {};
    unsigned at = 0;
    for (uint32_t w : words)
        record[at++] = w;
    CharCliSend(record, at * 4);
}
} // namespace

const CharRecvHandlers g_charQuestHandlers = {s_charQuestRows, sizeof(s_charQuestRows) / sizeof(s_charQuestRows[0])};

bool CharBitSetTest(const CharBitSet& set, uint32_t bit)
{
    // A bit past the stored words counts as unset, and the range test must come first to keep the
    // read in bounds.
    return bit / 32 < set.count && (set.words[bit / 32] >> (bit % 32) & 1);
}

// Start with a cursor of 0 and call until 0xFFFFFFFF comes back. The cursor is a plain index, so
// adding or removing challenges during the walk can repeat or skip ids.
uint32_t CharCliQuestEnum(unsigned* cursor)
{
    const std::vector<CharChallenge>& all = IQuest().challenges;
    if (*cursor >= all.size())
        return 0xFFFFFFFF;
    return all[(*cursor)++].id;
}

bool CharCliQuestExists(uint32_t id)
{
    return IFind(id) != nullptr;
}

// The id must be stored; CharCliQuestExists can check that. The text pointers refer to the
// record's own strings and go stale when it is updated, moved or removed.
void CharCliQuestGetInfo(uint32_t id, CharChallengeInfo* out)
{
    const CharChallenge* c = IFind(id);
    ASSERT(c);
    *out = {(const uint16_t*)IOrEmpty(c->name), (const uint16_t*)IOrEmpty(c->text2), c->flags};
}

int CharCliQuestGetTexts(uint32_t id, CharChallengeTexts* out)
{
    const CharChallenge* c = IFind(id);
    ASSERT(c);
    // Returns 0 and leaves out untouched while the descriptions have not arrived;
    // CharCliQuestRequestDescription sends the message that names this challenge.
    if (!(c->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return 0;
    *out = {c->desc1.c_str(), c->desc2.c_str(), (const uint16_t*)c->text3.c_str(), c->value};
    return 1;
}

int CharCliQuestGetActive(uint32_t* id, CharLocation* location, uint32_t* mapId)
{
    // The active id may be a special value or name a challenge that is not stored. Then the
    // outputs get 0, no location and no mission, and the result is 0. Any output pointer may be
    // null.
    const CharChallenge* c = IFind(IQuest().activeChallenge);
    if (id)
        *id = c ? c->id : 0;
    if (location)
        *location = c ? c->location : kNoLocation;
    if (mapId)
        *mapId = c ? c->mapId : CHAR_MISSION_NONE;
    return c ? 1 : 0;
}

void CharCliQuestSetActive(uint32_t id)
{
    const CharChallenge* c = IFind(id);
    ASSERT(c);
    IQuest().activeChallenge = id;
    // One infinite coordinate is enough to count as unlocated. Then no move is broadcast and the
    // message sent ends in 1 instead of 0.
    const bool located = !(std::isinf(c->location.x) || std::isinf(c->location.y));
    if (located)
        IBroadcast(CHAR_MSG_QUEST_ACTIVE_MOVED, *c);
    ISendWords({20, id, located ? 0u : 1u});
}

void CharCliQuestSetActiveOther()
{
    // No challenge is looked up here, so the local notice carries no id.
    IQuest().activeChallenge = CHAR_CHALLENGE_OTHER;
    FrameBroadcastMsg(CHAR_MSG_QUEST_ACTIVE_OTHER, 0, 0);
    ISendWords({19});
}

void CharCliQuestSendMsg17(uint32_t id)
{
    ASSERT(IFind(id));
    ISendWords({17, id});
}

void CharCliQuestRequestDescription(uint32_t id)
{
    ASSERT(IFind(id));
    ISendWords({18, id});
}

// A view into the live vector, not a copy: the next message that changes the done bits may
// reallocate it, so fetch it again rather than keep it.
CharBitSet CharCliChallengeGetDoneBits()
{
    const std::vector<uint32_t>& bits = IQuest().doneBits;
    return {bits.data(), (unsigned)bits.size()};
}

CharBitSet CharCliNoticeGetBits()
{
    const std::vector<uint32_t>& bits = IQuest().noticeBits;
    return {bits.data(), (unsigned)bits.size()};
}

uint32_t CharCliQuestGroupEnum(unsigned* cursor)
{
    const std::vector<CharQuestGroup>& all = IQuest().groups;
    if (*cursor >= all.size())
        return 0xFFFFFFFF;
    return all[(*cursor)++].id;
}

// The group must exist. The name pointer lasts until the group is renamed or the group list
// changes.
void CharCliQuestGroupGetInfo(uint32_t id, const char16_t** name, uint32_t* flags)
{
    bool found = false;
    auto at = IGroupAt(id, &found);
    ASSERT(found);
    *name = at->name.c_str();
    *flags = at->flags;
}
