// The authentication client interface: how the rest of the client starts and stops the network
// layer, logs in, keeps the account data of the login reply, runs requests as transactions and
// learns every outcome as an event posted to the client's event context.
//
// Threads: everything runs on the client's event-context thread; the account data has no lock.
//
// Requests are transactions in one queue, run from its head; each outcome is posted to the
// client's context as exactly one EVENT_POST whose code is the result event (14 login, 35
// character play, 43 logged-in state...). Result events carry fixed records whose first word is
// the error (0 success, 1 cancelled, 7 connection lost or replaced, otherwise the server's code).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct MsgConn;
struct MsgQueue;
struct EventContext;

enum : unsigned
{
    NET_EVENT_HELLO = 10,
    NET_EVENT_LOGIN = 14,
    NET_EVENT_ACCOUNT_VALUE = 15,
    NET_EVENT_RIGHTS_UPDATED = 26,
    NET_EVENT_GAME_LOST = 31,
    NET_EVENT_CHARACTER_PLAY = 35,
    NET_EVENT_FRIEND = 38,
    NET_EVENT_NAME_RECORD = 40,
    NET_EVENT_NAME_RECORD_ALT = 41,
    NET_EVENT_LOGIN_STATE = 43,
    NET_EVENT_NAME_PAIR = 44,
    NET_EVENT_TEXT_MESSAGE = 45,
    NET_EVENT_SERVER_MESSAGE = 46,
    NET_EVENT_ACCOUNT_MESSAGE = 48,
    NET_EVENT_ACCOUNT_MESSAGES = 50,
    NET_EVENT_AUTH_FILE = 51,
    NET_EVENT_PING = 162,
    NET_EVENT_SECOND_FACTOR = 205,
    NET_LOGIN_RECORD_BYTES = 352,
    NET_CHARACTER_BYTES = 132,
    NET_ACCOUNT_MESSAGE_BYTES = 624,
    NET_PING_SAMPLES = 10,
    NET_PING_MAX_MS = 5000,
};

// The character summary received at login.
struct NetCharacter
{
    uint32_t status;
    uint32_t dataBytes;
    uint8_t id[16];
    char16_t name[20];
    uint8_t data[64];
    uint32_t value;
};
static_assert(sizeof(NetCharacter) == NET_CHARACTER_BYTES);

// An account message (NetGameClientFindRecord).
struct NetAccountMessage
{
    uint8_t id[16];
    uint32_t value;
    char16_t name1[20];
    char16_t name2[20];
    uint64_t time; // FILETIME
    char16_t text[256];
};
static_assert(sizeof(NetAccountMessage) == NET_ACCOUNT_MESSAGE_BYTES);

// Start-up (1 ok) and shutdown. The current event context becomes the client's. portalHost is
// the spawned web gate of the "portal" command-line string (null: the publisher's), portalPort its
// port (0: the default).
int NetGameClientInit(unsigned defaultPort, const char16_t* portalHost = nullptr,
                      unsigned portalPort = 0);
void NetGameClientShutdown();
void NetGameClientSetAuthServer(const char16_t* host);
void NetGameClientAttachQueue(MsgConn* mc);
void NetGameClientSetMsgQueueFlushMs(unsigned ms);
// Flushes the client queue when its wait is over (the client's frame calls this).
void NetGameClientPumpQueue();
void NetGameClientSetLanguage(unsigned language);
void NetGameClientSetFriendStatus(uint32_t status);
void NetGameClientSetTerritory(int territory);
void NetGameClientSendText(const char16_t* text);
int NetGameClientSendLoginAnswer(uint8_t answer);

// Portal login: user and password (either null: the saved alias asks for a token), a second
// factor's one-time code, the choice among game accounts.
void NetGameClientPortalLogin(const char16_t* user, const char16_t* password,
                              const char16_t* characterName);
void NetGameClientPortalLoginSecondary(const char16_t* code, bool allowlist);
void NetGameClientPortalSelectAlias(const char16_t* alias);
unsigned NetGameClientPortalGetAliasCount();
// The game account names the portal offered with its last list of them (the login ends with error
// 245 when there are several), each a terminated string of at most 63 characters, in its order.
void GcGetGameAccounts(TArray<TArray<char16_t>>* names);

// Login with a portal token (the portal's last step), logout, state.
void NetGameClientLoginWithToken(const uint8_t userId[16], const uint8_t token[16],
                                 const char16_t* userName, const char16_t* characterName,
                                 const char16_t* provider);
void NetGameClientLogout();
int NetGameClientIsLoggedIn();
// The account's login alone, with or without a character (character creation's game server is
// entered with none).
int NetGameClientIsAccountLoggedIn();
uint32_t NetGameClientGetLoginKind();
void NetGameClientPostLoginState();
void NetGameClientCancel(uint32_t kind);

// The stored login (events 211 {0 or 255}, 210 {0 or 254, user, password}, 212 {0 or 256}).
void NetGameClientStoreLogin(const char16_t* user, const char16_t* password);
void NetGameClientReadLogin();
void NetGameClientForgetLogin();
void NetGameClientSetServerPerf(float value, uint32_t count);
void NetGameClientGetServerPerf(float* value, uint32_t* count);
// Asks the authentication connection's state and nothing more.
void NetGameClientCheckAuth();

// Account data.
void NetGameClientGetAccountName(char16_t* buffer, unsigned chars);
void NetGameClientGetClientGuid(uint8_t guid[16]);
void NetGameClientGetGuid(uint8_t guid[16]);
uint32_t NetGameClientGetAccountType();
uint32_t NetGameClientGetAccountTerritory();
// Tests: the account's territory as a login would have set it.
void NetGameClientSetAccountTerritoryForTests(uint32_t territory);
uint32_t NetGameClientGetTerritory();
uint64_t NetGameClientGetAccountAccessFlags(int effective);
uint64_t NetGameClientGetAccountFeatureFlags(int effective);
unsigned NetGameClientGetAccountFeatureCount(unsigned featureId);
uint32_t NetGameClientGetPaidRenamesUsed();
void NetGameClientAddPaidRenameUsed();
int NetGameClientGetAuthRegion(int* region);
int NetGameClientGetAuthFileState();
// Non-zero until the authentication file arrived in this run.
int NetGameClientMotdPending();
bool NetGameClientFindRecord(const uint8_t key[16], NetAccountMessage* out);
int NetGameClientGetAccountMessage(const uint8_t key[16], NetAccountMessage* out);
void NetGameClientGetPing(uint32_t* newest, uint32_t* mean);
void NetGameClientRecordPing(uint32_t ms);

int NetGameClientGetCharacter(unsigned index, NetCharacter* out);
void NetGameClientGetCharacterByName(const char16_t* name, NetCharacter* out);
unsigned NetGameClientGetCharacterCount();

// Requests.
// The account's stored preference record (at most 2048 bytes): 1 when sent or already stored,
// 0 while the login's record has not arrived or the login is not complete.
int NetGameClientSetAuthData(unsigned bytes, const void* data);
// Copies the stored record (asserts that it arrived: "s_authDataError != NET_PENDING").
void NetGameClientGetAuthData(TArray<uint8_t>* data);
// Whether the login's record arrived (a server may end a login without it).
bool NetGameClientHasAuthData();
// Tests: the login's record as if it had arrived; null data: none arrived.
void NetGameClientSetAuthDataForTests(unsigned bytes, const void* data);
void NetGameClientCharacterPlay(const char16_t* name);
void NetGameClientAccountChangeName(const char16_t* newName, const char16_t* password);
void NetGameClientAccountChangePass(const char16_t* oldPassword, const char16_t* newPassword);
void NetGameClientAccountResendEmail();
void NetGameClientAccountResetPass(const char16_t* accountName);
// Makes a new account named by its e-mail address before any login; the answer is event 13 (its
// result word). A transaction of kind 0: NetGameClientCancel(0) ends it.
void NetGameClientAccountCreate(const char16_t* email, const char16_t* password);
void NetGameClientCharacterDelete(const char16_t* name);
// bytes at most 64 (an assertion).
void NetGameClientCharacterCreate(const char16_t* name, const uint8_t value[16], unsigned bytes,
                                  const void* data);
void NetGameClientCharacterRename(const char16_t* oldName, const char16_t* newName);
void NetGameClientCharacterPaidRename(const char16_t* oldName, const char16_t* newName);
void NetGameClientFriendUpdate(const char16_t* characterName, const char16_t* friendName,
                               uint32_t state);
void NetGameClientFriendUpdateById(const uint8_t friendId[16], const char16_t* friendName,
                                   uint32_t state);
void NetGameClientFriendRename(const uint8_t friendId[16], const char16_t* name);
void NetGameClientShopInit();
void NetGameClientShopCatalog();
// count at most 128.
void NetGameClientShopCheckout(unsigned count, const uint32_t* itemIds, const uint32_t* seconds,
                               uint32_t value);
void NetGameClientShopEnd();
void NetGameClientShopPromotionBits();
void NetGameClientQueryDistricts(uint32_t a, uint32_t b, uint32_t c);
// territory -3: the current one.
void NetGameClientMapTravel(int32_t travelCode, uint32_t value1, uint32_t value2, int territory,
                            const char16_t* characterName, const uint8_t characterId[16],
                            const uint8_t targetId[16], uint32_t extra);
// Travel code 11 with zero ids, made current: the game connection that follows names no
// character (character creation's game).
void NetGameClientMapTravelDefault();
void NetGameClientGameConnect(uint32_t p, uint32_t q, const uint8_t record[24], uint32_t r,
                              uint32_t s, uint32_t t);

// Platform integration. The store platform's client library is not present on this system, so
// the layer runs without it: no web tickets, not a handheld, the platform named "Windows".
struct GcPlatformInfo
{
    uint32_t memoryMb;
    uint32_t processors;
    char16_t name[16];
    char16_t userAgent[128];
};
static_assert(sizeof(GcPlatformInfo) == 296);

using GcPlatformCallback = void (*)(uint32_t kind, const char* text, void* user);
// 1 with the store platform, 0 without; *error only for a fatal failure.
int GcPlatformStart(int* error, GcPlatformCallback callback, void* user);
void GcPlatformShutdown();
void GcPlatformGetInfo(GcPlatformInfo* info);
uint32_t GcPlatformIsSteamDeck();
const char16_t* GcPlatformGetProviderName();
const char* GcPlatformGetUserId();
int GcPlatformNeedsNotice();
unsigned GcPlatformCanStoreLogin();
void GcPlatformPump();
// The web ticket for the portal: a request answers through the platform callback {0, text or
// null}; the text is the ticket's bytes as lower-case hexadecimal.
void GcPlatformRequestWebTicket();
void GcPlatformCancelWebTicket();
const char* GcPlatformGetWebTicket();

// 1 while the program runs under the platform's client (GcPlatformStart answered 1).
int GcPlatformIsRunning();
// Whether the platform offers to tie an existing account to the platform account: not this one.
int GcPlatformOffersAccountLink();
// The platform's texts for the front end: 0 the archive name of the platform's icon art (the
// realm's content paints it), 1 to 9 fixed texts, coded; any other id is an assertion.
constexpr uint32_t GC_PLATFORM_ICON_ART = 919430;
const uint16_t* GcPlatformGetString(unsigned id);

// Test seam: a fake store platform (the next GcPlatformStart uses it; null removes it).
struct GcPlatformFake
{
    const char* userId;   // decimal text
    const uint8_t* ticket; // null: ticket requests fail
    unsigned ticketBytes;
    bool steamDeck;
};
void GcPlatformSetFakeForTests(const GcPlatformFake* fake);

// Posts event 209 {253, rest zero}; requires the platform's web ticket (asserts "authToken").
void NetGameClientPlatformLink();

// Platform login through the portal with the platform's web ticket (asserts "authToken").
void NetGameClientPlatformLogin(int allowCreate, const char16_t* loginName);
