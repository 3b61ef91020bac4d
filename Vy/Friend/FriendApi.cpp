// The friend client: the table, the requests and the authentication client's answers.
#include "Vy/Friend/Friend.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/NetGameClient.h"
#include "Vy/Comm/CommCli.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
// The EVENT_POST codes FriendOnNetEvent switches on; other codes reach its default case and are
// ignored.
enum : uint32_t
{
    FRIEND_EVENT_UPDATE = 38,
    FRIEND_EVENT_RENAME = 39,
    FRIEND_EVENT_VALUE = 40,
    FRIEND_EVENT_STATUS = 44,
};

// The posted records of the authentication client.
struct FriendEventUpdate
{
    uint32_t error, state;
    uint8_t guid[16];
    char16_t characterName[FRIEND_NAME_CHARS];
    char16_t friendName[FRIEND_NAME_CHARS];
};
// The records are copied byte for byte out of the event, so their layout is fixed: here 4 + 4 + 16
// + 40 + 40 = 104. A changed field or name length stops the build.
static_assert(sizeof(FriendEventUpdate) == 104);
struct FriendEventRename
{
    uint32_t error;
    uint8_t guid[16];
    char16_t name[FRIEND_NAME_CHARS];
};
static_assert(sizeof(FriendEventRename) == 60);
struct FriendEventValue
{
    char16_t friendName[FRIEND_NAME_CHARS];
    uint32_t value, unused[3];
};
static_assert(sizeof(FriendEventValue) == 56);
struct FriendEventStatus
{
    uint8_t guid[16];
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
    uint32_t status;
};
static_assert(sizeof(FriendEventStatus) == 100);

// Filled by position, in the member order of FriendNet.
const FriendNet s_defaultNet = {NetGameClientFriendUpdate, NetGameClientFriendUpdateById,
                                NetGameClientFriendRename, NetGameClientSetFriendStatus};
const FriendNet* s_net = &s_defaultNet;
bool s_handlerRegistered;

// Entries by friend id, slot 0 reserved; freed ids are reused last in, first out.
struct FriendTable
{
    // An int does not convert to a unique_ptr, so the braces give a vector of one null element,
    // the reserved slot 0. Holding entries by pointer keeps their addresses stable when the vector
    // grows; a FriendEntry pointer stays good until that entry is removed.
    std::vector<std::unique_ptr<FriendEntry>> entries{1};
    std::vector<uint32_t> freeIds;
    // Must agree with the categories of the live entries; IAdd, IRemove and ISetCategory are the
    // places that adjust it.
    uint32_t categoryCount[FRIEND_CATEGORIES] = {};
    uint32_t playerStatus = FRIEND_STATUSES;
};

FriendTable& ITable()
{
    static FriendTable s_table;
    return s_table;
}

bool IGuidZero(const uint8_t* guid)
{
    for (unsigned at = 0; at < 16; ++at)
        if (guid[at])
            return false;
    return true;
}

// Linear scan in id order that skips freed slots and answers the first match. The key travels as
// an untyped pointer because the matchers are captureless lambdas turned into plain function
// pointers.
FriendEntry* IFind(bool (*match)(const FriendEntry&, const void*), const void* key)
{
    for (auto& entry : ITable().entries)
        if (entry && match(*entry, key))
            return entry.get();
    return nullptr;
}

FriendEntry* IFindByName(const char16_t* name)
{
    return IFind([](const FriendEntry& e, const void* k) { return !StrCmp(e.friendName, (const char16_t*)k); },
                 name);
}

FriendEntry* IFindByGuid(const uint8_t* guid)
{
    // Local entries are created with a zero guid, so searching for one would match an unrelated
    // friend.
    if (IGuidZero(guid))
        return nullptr;
    return IFind([](const FriendEntry& e, const void* k) { return !memcmp(e.guid, k, 16); }, guid);
}

// Takes at most four words, the size of the payload array. The array is on the stack, hence the
// rule that listeners may use it during the broadcast only. An empty list sends 0 instead of a
// pointer.
void IBroadcast(uint32_t msg, std::initializer_list<uintptr_t> words)
{
    uintptr_t payload[4] = {};
    unsigned at = 0;
    for (uintptr_t w : words)
        payload[at++] = w;
    FrameBroadcastMsg(msg, at ? (uintptr_t)payload : 0, 0);
}

// The id must name a live entry. The count is lowered before the reset because the category is
// read from the entry. Pointers to the entry dangle afterwards, and its id may go to the next
// friend added. Sends no message; callers broadcast where needed.
void IRemove(uint32_t friendId)
{
    FriendTable& t = ITable();
    FriendEntry* entry = t.entries[friendId].get();
    --t.categoryCount[entry->category];
    t.entries[friendId].reset();
    t.freeIds.push_back(friendId);
}

FriendEntry* IAdd(uint32_t category, uint32_t status, const uint8_t* guid, const char16_t* friendName,
                  const char16_t* characterName)
{
    FriendTable& t = ITable();
    // Keeps friend names unique in the table. A replaced entry goes without a removal message, and
    // as its id is the last one freed, the new entry takes it over.
    if (FriendEntry* old = IFindByName(friendName))
        IRemove(old->friendId);
    auto entry = std::make_unique<FriendEntry>();
    FriendEntry* e = entry.get();
    memset(e, 0, sizeof(*e));
    e->category = category;
    e->status = status;
    if (guid)
        memcpy(e->guid, guid, 16);
    StrCopy(e->friendName, friendName, FRIEND_NAME_CHARS);
    // A null or empty character name falls back to the friend name.
    StrCopy(e->characterName, characterName && *characterName ? characterName : friendName, FRIEND_NAME_CHARS);
    if (!t.freeIds.empty())
    {
        // With ids 1 to 3 in use, removing 2 and then 3 leaves {2, 3} here; the next adds get 3,
        // then 2, and then 4 from the vector's size.
        e->friendId = t.freeIds.back();
        t.freeIds.pop_back();
        t.entries[e->friendId] = std::move(entry);
    }
    else
    {
        e->friendId = (uint32_t)t.entries.size();
        t.entries.push_back(std::move(entry));
    }
    ++t.categoryCount[category];
    return e;
}

// Changes the category and both counts together; setting the same category again leaves the count
// as it was.
void ISetCategory(FriendEntry* e, uint32_t category)
{
    FriendTable& t = ITable();
    --t.categoryCount[e->category];
    e->category = category;
    ++t.categoryCount[category];
}

// Decides in FriendRemove and FriendSetCategory whether the entry is dropped from the table at
// once or stays until the server answers.
bool ILocal(const FriendEntry* e)
{
    return e->category == 3 || e->category == 4;
}

// Turns a category into the state sent to the server: 0, 1 and 2 pass unchanged, while 3 and 4
// both become 3.
uint32_t IState(uint32_t category)
{
    return category <= 2 ? category : 3;
}

FriendEntry* IGet(uint32_t friendId)
{
    FriendTable& t = ITable();
    // Id 0 passes this range test but fails the next one, as do freed ids, because their slots are
    // null.
    ASSERT_TEXT(friendId < t.entries.size(), "friendId < m_array.Count()");
    FriendEntry* e = t.entries[friendId].get();
    ASSERT_TEXT(e, "data");
    return e;
}

void IOnUpdate(const FriendEventUpdate& ev)
{
    // A refused request leaves the table as it was; it yields a chat line and a message without
    // payload.
    if (ev.error)
    {
        // Control characters end or escape literal runs: the name is shown with '?' for them.
        char16_t name[FRIEND_NAME_CHARS];
        unsigned at = 0;
        // Copies at most 19 characters, which leaves room for the terminator.
        for (; ev.friendName[at] && at + 1 < FRIEND_NAME_CHARS; ++at)
            name[at] = ev.friendName[at] < 0x20 || ev.friendName[at] == 0x7F ? u'?' : ev.friendName[at];
        name[at] = 0;
        const uint16_t* text = TextEncodeStringArgs(CommCliGetCodeText(ev.error), TEXT_PARAM_LITERAL_FIRST, name, 0);
        CommCliPostCodedMessage(FRIEND_CHAT_CHANNEL, text);
        IBroadcast(FRIEND_MSG_REFUSED, {});
        return;
    }
    if (ev.state > 2)
    {
        LogMsg(LOG_ERROR, "Friend: state %u of %S is not a category", ev.state, ev.friendName);
        return;
    }
    const uint32_t category = ev.state;
    if (FriendEntry* e = IFindByName(ev.friendName))
    {
        // Saved before ISetCategory overwrites the category, since the change message reports the
        // old values.
        const uint32_t previousCategory = e->category, previousStatus = e->status;
        // An empty name or a zero guid in the answer carries no news, so the stored value is kept.
        if (ev.characterName[0])
            StrCopy(e->characterName, ev.characterName, FRIEND_NAME_CHARS);
        if (!IGuidZero(ev.guid))
            memcpy(e->guid, ev.guid, 16);
        if (category == FRIEND_CATEGORY_NONE)
        {
            // Copied first because IRemove frees the entry that holds it.
            const uint32_t id = e->friendId;
            IRemove(id);
            IBroadcast(FRIEND_MSG_REMOVED, {id});
            return;
        }
        // This is also how a local entry of the same name becomes one kept by the server.
        ISetCategory(e, category);
        IBroadcast(FRIEND_MSG_CHANGED, {(uintptr_t)e, previousCategory, previousStatus});
        return;
    }
    // State 0 for a name not in the table has nothing to remove and is dropped quietly. A new
    // entry starts with status 4, unknown, until a status event names it.
    if (category != FRIEND_CATEGORY_NONE && ev.friendName[0])
        IBroadcast(FRIEND_MSG_ADDED,
                   {(uintptr_t)IAdd(category, FRIEND_STATUSES, ev.guid, ev.friendName, ev.characterName)});
}

void IOnRename(const FriendEventRename& ev)
{
    if (!ev.error && ev.name[0])
        if (FriendEntry* e = IFindByGuid(ev.guid))
        {
            // Another entry that already has the new name is removed first, so that searches by
            // name stay unambiguous. The renamed entry's pointer survives this, as just the other
            // slot is reset.
            if (FriendEntry* other = IFindByName(ev.name); other && other != e)
            {
                const uint32_t id = other->friendId;
                IRemove(id);
                IBroadcast(FRIEND_MSG_REMOVED, {id});
            }
            StrCopy(e->friendName, ev.name, FRIEND_NAME_CHARS);
            IBroadcast(FRIEND_MSG_CHANGED, {(uintptr_t)e, e->category, e->status});
        }
    // Sent whether the rename worked or not, and even if no entry has that guid, so the asker
    // learns the outcome. The name points into the caller's copy of the record.
    IBroadcast(FRIEND_MSG_RENAMED, {(uintptr_t)ev.name, ev.error});
}

void IOnValue(const FriendEventValue& ev)
{
    // This record has no guid, so the friend name is the only key.
    if (FriendEntry* e = IFindByName(ev.friendName))
    {
        e->value = ev.value;
        IBroadcast(FRIEND_MSG_CHANGED, {(uintptr_t)e, e->category, e->status});
    }
}

void IOnStatus(const FriendEventStatus& ev)
{
    // A status for an unknown name is ignored; it does not create an entry.
    FriendEntry* e = IFindByName(ev.friendName);
    if (!e)
        return;
    const uint32_t previousCategory = e->category, previousStatus = e->status;
    // Values above 3 are stored as 4, unknown: a status of 7 becomes 4.
    e->status = ev.status < FRIEND_STATUSES ? ev.status : FRIEND_STATUSES;
    if (ev.characterName[0])
        StrCopy(e->characterName, ev.characterName, FRIEND_NAME_CHARS);
    if (!IGuidZero(ev.guid))
        memcpy(e->guid, ev.guid, 16);
    IBroadcast(FRIEND_MSG_CHANGED, {(uintptr_t)e, previousCategory, previousStatus});
}

// Copies the event's record when it is long enough; a short one is logged.
template <typename T>
bool IRecord(const EventPostMsg& post, const EventHandlerHdr* hdr, const void* data, T* out)
{
    // Both the length the sender states and the bytes that really follow the post header must
    // cover the record. The subtraction is unsigned and relies on FriendOnNetEvent having checked
    // that the header itself fits; otherwise it would wrap to a huge number.
    if (post.bytes < sizeof(T) || hdr->bytes - sizeof(EventPostMsg) < sizeof(T))
    {
        LogMsg(LOG_ERROR, "Friend: event %u of %u bytes is too short", post.code, post.bytes);
        return false;
    }
    // Copying avoids any need for alignment in the event data and lets the caller terminate the
    // names without writing to the event.
    memcpy(out, (const uint8_t*)data + sizeof(EventPostMsg), sizeof(T));
    return true;
}

// Names are kept terminated whatever the sender wrote.
template <size_t N>
void ITerminate(char16_t (&text)[N])
{
    text[N - 1] = 0;
}
} // namespace

void FriendSetNet(const FriendNet* net)
{
    // Just the pointer is kept, so the table passed in must outlive its use.
    s_net = net ? net : &s_defaultNet;
}

void FriendClearAll()
{
    FriendTable& t = ITable();
    // Removes entries without broadcasting. The vector keeps its length and the ids go to the free
    // list in ascending order, so after clearing ids 1 to 3 the next friend gets 3.
    for (size_t id = 1; id < t.entries.size(); ++id)
        if (t.entries[id])
            IRemove((uint32_t)id);
    t.playerStatus = FRIEND_STATUSES;
}

void FriendStart()
{
    FriendClearAll();
    // Outside an event context (interface tests) there are no posted events to hear.
    if (!s_handlerRegistered && PropContextGet() && PropGetSlot(PROP_SLOT_EVENT))
    {
        EventRegisterHandler(EVENT_POST, FriendOnNetEvent, 0);
        s_handlerRegistered = true;
    }
}

void FriendStop()
{
    // Status 0 goes out to the server while stopping; FriendClearAll below then sets the local
    // value to 4, not set.
    ITable().playerStatus = 0;
    s_net->setStatus(0);
    if (s_handlerRegistered)
        EventUnregisterHandler(EVENT_POST, FriendOnNetEvent);
    // Lets a later FriendStart register the handler again.
    s_handlerRegistered = false;
    FriendClearAll();
}

void FriendOnNetEvent(const EventHandlerHdr* hdr, const void* data)
{
    // Too short even for the post header, so there is no code to log. IRecord depends on this
    // check.
    if (hdr->bytes < sizeof(EventPostMsg))
        return;
    EventPostMsg post;
    memcpy(&post, data, sizeof(post));
    switch (post.code)
    {
    case FRIEND_EVENT_UPDATE:
    {
        // The cases share one order: copy the record, terminate its names, then apply it. The
        // handlers compare and copy the names as terminated strings, so termination must come
        // first.
        FriendEventUpdate ev;
        if (!IRecord(post, hdr, data, &ev))
            return;
        ITerminate(ev.characterName);
        ITerminate(ev.friendName);
        IOnUpdate(ev);
        break;
    }
    case FRIEND_EVENT_RENAME:
    {
        FriendEventRename ev;
        if (!IRecord(post, hdr, data, &ev))
            return;
        ITerminate(ev.name);
        IOnRename(ev);
        break;
    }
    case FRIEND_EVENT_VALUE:
    {
        FriendEventValue ev;
        if (!IRecord(post, hdr, data, &ev))
            return;
        ITerminate(ev.friendName);
        IOnValue(ev);
        break;
    }
    case FRIEND_EVENT_STATUS:
    {
        FriendEventStatus ev;
        if (!IRecord(post, hdr, data, &ev))
            return;
        ITerminate(ev.friendName);
        ITerminate(ev.characterName);
        IOnStatus(ev);
        break;
    }
    default:
        break;
    }
}

const FriendEntry* FriendAdd(const char16_t* characterName, const char16_t* friendName, uint32_t category)
{
    ASSERT_TEXT(characterName && *characterName, "characterName && *characterName");
    ASSERT_TEXT(friendName && *friendName, "friendName && *friendName");
    if (category == 3 || category == 4)
    {
        // The existing entry is returned unchanged and without a message, even when its category
        // differs from the one asked for.
        if (const FriendEntry* existing = IFindByName(friendName))
            return existing;
        const uint8_t zero[16] = {};
        // A local entry starts with status 1, not with the unknown status IOnUpdate gives to new
        // ones.
        FriendEntry* e = IAdd(category, 1, zero, friendName, characterName);
        IBroadcast(FRIEND_MSG_ADDED, {(uintptr_t)e});
        return e;
    }
    // Nothing is added yet; the entry appears when the server's update event reaches IOnUpdate.
    s_net->update(characterName, friendName, IState(category));
    return nullptr;
}

void FriendRemove(uint32_t friendId)
{
    FriendEntry* e = IGet(friendId);
    if (ILocal(e))
    {
        IRemove(friendId);
        IBroadcast(FRIEND_MSG_REMOVED, {friendId});
        return;
    }
    // State 0 asks for removal. The entry stays in the table until an update event with state 0
    // comes back.
    s_net->updateById(e->guid, e->friendName, 0);
}

void FriendSetCategory(uint32_t friendId, uint32_t category)
{
    FriendEntry* e = IGet(friendId);
    if (category == 2)
        e->value = 0;
    if (ILocal(e))
    {
        // Sent by name, as a local entry is created without a guid. The request must precede
        // IRemove, which frees the strings it passes. If the server then reports the friend,
        // IOnUpdate adds a new entry.
        s_net->update(e->characterName, e->friendName, IState(category));
        IRemove(friendId);
        IBroadcast(FRIEND_MSG_REMOVED, {friendId});
        return;
    }
    // The category and its counts stay unchanged until the update event arrives.
    s_net->updateById(e->guid, e->friendName, IState(category));
}

void FriendRename(uint32_t friendId, const char16_t* name)
{
    FriendEntry* e = IGet(friendId);
    // For other categories the call does nothing and no rename message follows. The stored name
    // changes in IOnRename, not here.
    if (e->category == 1 || e->category == 2)
        s_net->rename(e->guid, name);
}

void FriendSetPlayerStatus(uint32_t status)
{
    ASSERT_TEXT(status < FRIEND_STATUSES, "status < FRIEND_STATUSES");
    // Takes effect locally at once, without waiting for the server.
    ITable().playerStatus = status;
    s_net->setStatus(status);
}

uint32_t FriendGetPlayerStatus()
{
    return ITable().playerStatus;
}

const FriendEntry* FriendGetById(uint32_t friendId)
{
    return IGet(friendId);
}

const FriendEntry* FriendIterate(unsigned* cursor)
{
    // Start with the cursor at 0; it is left one past the entry returned. With ids 1 and 3 live,
    // calls answer 1 (cursor 2), 3 (cursor 4), then null.
    FriendTable& t = ITable();
    while (*cursor < t.entries.size())
        if (const FriendEntry* e = t.entries[(*cursor)++].get())
            return e;
    return nullptr;
}

const FriendEntry* FriendFindByName(const char16_t* friendName)
{
    return friendName ? IFindByName(friendName) : nullptr;
}

const FriendEntry* FriendFindByCharacterName(const char16_t* characterName)
{
    if (!characterName)
        return nullptr;
    // Character names need not be unique in the table; the lowest matching id wins.
    return IFind([](const FriendEntry& e, const void* k) { return !StrCmp(e.characterName, (const char16_t*)k); },
                 characterName);
}

const FriendEntry* FriendFindByGuid(const uint8_t guid[16])
{
    return IFindByGuid(guid);
}

unsigned FriendGetCategoryCount(uint32_t category)
{
    ASSERT_TEXT(category < FRIEND_CATEGORIES, "category < FRIEND_CATEGORIES");
    return ITable().categoryCount[category];
}

bool FriendIsCharacterCategory2(const char16_t* characterName)
{
    // Scans on past entries of other categories, because FriendFindByCharacterName stops at the
    // first match, which may not be in category 2.
    for (const auto& e : ITable().entries)
        if (e && e->category == 2 && !StrCmp(e->characterName, characterName))
            return true;
    return false;
}
