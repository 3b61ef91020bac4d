// The friend client: the player's friend list and own online status, kept in one process-wide
// table. Changes travel as transactions of the authentication client (NetGameClientFriend*,
// NetGameClientSetFriendStatus); its answers and notices arrive as posted events (EVENT_POST codes
// 38, 39, 40 and 44), which FriendOnNetEvent applies while the game runs (FriendStart registers
// it, FriendStop removes it). The friends window hears of changes through FRIEND_MSG_* (payloads
// of uintptr_t words valid during the broadcast; a null record when there is none).
//
// Categories 1 and 2 are kept by the server; 3 and 4 live only in this table until they are
// changed or removed, which goes to the server as an ordinary update.
//
// Threads: the client's event-context thread; no locks. Failure: ids and categories given by the
// interface are asserted; server values outside the protocol (a friend state other than 0, 1 or
// 2, a short event) are logged at severity 2 and dropped; server refusals are shown in chat.
#pragma once

#include "Base/Rtl/Types.h"

struct EventHandlerHdr;

enum : unsigned
{
    FRIEND_CATEGORIES = 5,
    FRIEND_CATEGORY_NONE = 0,
    FRIEND_STATUSES = 4, // 0-3; 4: not set or unknown
    FRIEND_NAME_CHARS = 20,
    FRIEND_CHAT_CHANNEL = 7,
};

// Interface messages.
enum : uint32_t
{
    FRIEND_MSG_ADDED = 0x10000087,   // {entry}
    FRIEND_MSG_REFUSED = 0x10000088,
    FRIEND_MSG_REMOVED = 0x10000089, // {friend id}
    FRIEND_MSG_RENAMED = 0x1000008a, // {new name, error}
    FRIEND_MSG_CHANGED = 0x1000008b, // {entry, previous category, previous status}
};

struct FriendEntry
{
    uint32_t category;
    uint32_t status;
    uint8_t guid[16];
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS];
    uint32_t friendId;
    uint32_t value;
};

// The authentication client's requests (tests put a recorder here; null: the real ones).
struct FriendNet
{
    void (*update)(const char16_t* characterName, const char16_t* friendName, uint32_t state);
    void (*updateById)(const uint8_t guid[16], const char16_t* friendName, uint32_t state);
    void (*rename)(const uint8_t guid[16], const char16_t* name);
    void (*setStatus)(uint32_t status);
};
void FriendSetNet(const FriendNet* net);

void FriendStart();
void FriendStop();
void FriendClearAll();
// The handler of the posted answers and notices.
void FriendOnNetEvent(const EventHandlerHdr* hdr, const void* data);

// Categories 3 and 4 answer the local entry (an existing one of that friend name, or a new one);
// the others send an update and answer null.
const FriendEntry* FriendAdd(const char16_t* characterName, const char16_t* friendName, uint32_t category);
void FriendRemove(uint32_t friendId);
void FriendSetCategory(uint32_t friendId, uint32_t category);
void FriendRename(uint32_t friendId, const char16_t* name);
void FriendSetPlayerStatus(uint32_t status);
uint32_t FriendGetPlayerStatus();

const FriendEntry* FriendGetById(uint32_t friendId);
const FriendEntry* FriendIterate(unsigned* cursor);
const FriendEntry* FriendFindByName(const char16_t* friendName);
const FriendEntry* FriendFindByCharacterName(const char16_t* characterName);
const FriendEntry* FriendFindByGuid(const uint8_t guid[16]);
unsigned FriendGetCategoryCount(uint32_t category);
bool FriendIsCharacterCategory2(const char16_t* characterName);
