// The account web portal client: the portal session, the account's user id, its game accounts
// and a one-time login token for one of them, over small XML documents (PortalScan.h) sent by the
// HTTP layer (Net/Web). One operation at a time; each ends in exactly one notification to the
// installed handler, with a record that starts with the portal error block (error 0: success).
//
// Client-made errors: 1 cancelled or no session; 48 an HTTP 5xx status; 52 HTTP 404; 58 the
// request failed; 243 any other status, an unreadable reply, a missing element or a session id
// longer than the session header holds. A 4xx reply with an Error element gives its numbers.
//
// Threads: operations may start on any thread; notifications come on the HTTP worker thread,
// outside the portal's lock. Starting an operation while one runs is an assertion.
#pragma once

#include "Net/Portal/PortalScan.h"

enum : unsigned
{
    PORTAL_NOTIFY_LOGIN = 0,
    PORTAL_NOTIFY_SECOND_FACTOR = 1,
    PORTAL_NOTIFY_TOKEN = 2,
    PORTAL_NOTIFY_GAME_ACCOUNTS = 4,
    PORTAL_NOTIFIES = 17,
    PORTAL_ERROR_CANCELLED = 1,
    PORTAL_ERROR_SERVER = 48,
    PORTAL_ERROR_NOT_FOUND = 52,
    PORTAL_ERROR_REQUEST = 58,
    PORTAL_ERROR_REPLY = 243,
    PORTAL_SPAWNED_PORT = 6601,
    PORTAL_SESSION_ID_MAX_BYTES = 120,
};

struct PortalSecondFactorRecord
{
    PortalErrorBlock error;
    uint32_t kind;
};
struct PortalTokenRecord
{
    PortalErrorBlock error;
    uint8_t token[16];
};
struct PortalAccountsRecord
{
    PortalErrorBlock error;
    const char16_t* const* aliases;
    uintptr_t count;
};
static_assert(sizeof(PortalTokenRecord) == 24);

using PortalNotifyProc = void (*)(unsigned code, unsigned bytes, const void* record, void* user);

// spawned: the host of the spawned web gate (plain HTTP, paths under "/Spawned/WebGate"), or
// null or empty for the publisher's web gate; port 0: 6601.
void PortalInit(const char16_t* spawned, unsigned port);
void PortalShutdown();
bool PortalIsInitialised();
void PortalSetHandler(PortalNotifyProc proc, void* user);
void PortalSessionLogin(const char16_t* user, const char16_t* password);
// Session login with a platform provider and its web ticket; allowCreate lets the portal make an
// account; loginName null: the user id text is the login name.
void PortalPlatformLogin(const char* provider, const char* userId, const char* ticket,
                         bool allowCreate, const char* loginName);
void PortalLoginSecondary(const char16_t* code, bool allowlist);
void PortalGameAccounts(const char16_t* gameCode);
void PortalToken(const char16_t* gameCode, const char16_t* alias);
void PortalCancel();
void PortalGetUserId(uint8_t out[16]);
