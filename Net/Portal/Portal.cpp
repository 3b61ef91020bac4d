/*
 * Runs the account portal's operations as asynchronous web requests. Each start function gets an
 * Operation from IBegin, builds a small XML body where one is needed and passes the Operation to
 * the web layer, whose completion reads the reply, notifies the handler and releases it. A login
 * takes two requests, one for a session and one for the user, and may end by asking for a second
 * factor. Session, user id, aliases, handler and the running operation are shared under s_lock;
 * PortalCancel raises a serial that silences older operations. PortalInit must come first, as it
 * chooses the host.
 */
#include "Net/Portal/Portal.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Base64.h"
#include "Net/Web/GcWeb.h"
#include "Platform/Sspi/Sspi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* s_publisherHost = "webgate.tessaryn.com";

CritSect s_lock = CRITSECT_STATIC_INIT;
bool s_initialised;
// The code of the running operation; PORTAL_NOTIFIES, which is no operation's code, means idle.
unsigned s_activeOperation = PORTAL_NOTIFIES;
// Raised by each cancel. An operation keeps the value it started with, and INotify drops it once
// the two differ.
uint32_t s_serial;
// The whole Authorization value, prefix included: 7 characters of prefix, up to 120 of id and the
// terminator make exactly 128.
char16_t s_session[128];
bool s_hasSession;
PortalNotifyProc s_handler;
void* s_handlerUser;
uint8_t s_userId[16];
// Owns its strings. The game accounts record points straight into this array.
TArray<char16_t*> s_aliases;
char s_host[128];
bool s_spawned;
unsigned s_port;

struct Operation
{
    uint32_t serial;
    unsigned code;
    // Bit 1 adds NoCreate to the login document and bit 2 adds NoSync.
    unsigned flags;
    SspiContext* sspi;
    char provider[64];
    char loginName[128];
    // Base64 text of the password or ticket, kept from the start of the login until the second
    // request needs it; secretBytes is the allocated size, which IRelease wipes.
    char* secret;
    unsigned secretBytes;
};

// The position in this list is the kind reported to the handler, so entries must keep their order.
const char* const s_secondFactorKinds[] = {"None", "SMS", "Smartphone", "Vasco", "Email", "Totp"};

Operation* INewOperation(unsigned code)
{
    // Zeroed memory stands in for a constructor: IRelease relies on null sspi and secret pointers,
    // and ISendUsersLogin on an empty provider.
    Operation* op = (Operation*)MemAlloc(sizeof(Operation), MEM_FLAG_ZERO, __FILE__, __LINE__);
    op->code = code;
    return op;
}

void IRelease(Operation* op)
{
    delete op->sspi;
    // Login name and secret are wiped before the memory goes back to the heap.
    MemZeroBytes(op->loginName, sizeof(op->loginName));
    if (op->secret)
    {
        MemZeroBytes(op->secret, op->secretBytes);
        MemFree(op->secret);
    }
    MemFree(op);
}

void INotify(const Operation* op, unsigned code, unsigned bytes, const void* record)
{
    PortalNotifyProc handler;
    void* user;
    {
        CritSectScope lock(&s_lock);
        // A cancel has moved the serial on, so this result is dropped and the state of a newer
        // operation stays untouched.
        if (op->serial != s_serial)
            return;
        // The portal is idle before the handler runs, so the handler may start the next operation
        // from inside the notification.
        s_activeOperation = PORTAL_NOTIFIES;
        handler = s_handler;
        user = s_handlerUser;
    }
    // Called outside the lock because the handler may call portal functions that take it.
    if (handler)
        handler(code, bytes, record, user);
}

void INotifyError(const Operation* op, unsigned code, int16_t error)
{
    // The record must have the type and size that belong to the code, even when only its error
    // block is filled in.
    switch (code)
    {
    case PORTAL_NOTIFY_SECOND_FACTOR:
    {
        PortalSecondFactorRecord r{};
        r.error.error = error;
        INotify(op, code, sizeof(r), &r);
        break;
    }
    case PORTAL_NOTIFY_TOKEN:
    {
        PortalTokenRecord r{};
        r.error.error = error;
        INotify(op, code, sizeof(r), &r);
        break;
    }
    case PORTAL_NOTIFY_GAME_ACCOUNTS:
    {
        PortalAccountsRecord r{};
        r.error.error = error;
        INotify(op, code, sizeof(r), &r);
        break;
    }
    default:
    {
        PortalErrorBlock r{};
        r.error = error;
        INotify(op, code, sizeof(r), &r);
        break;
    }
    }
}

// The error block of a reply: 0 for a 2xx status with a body to read.
PortalErrorBlock IReplyError(unsigned result, const GcWebResponse* response)
{
    PortalErrorBlock block{};
    if (result != GC_WEB_OK)
        block.error = PORTAL_ERROR_REQUEST;
    else if (response->status >= 200 && response->status < 300)
        block.error = 0;
    else if (response->status == 404)
        block.error = PORTAL_ERROR_NOT_FOUND;
    else if (response->status >= 500 && response->status < 600)
        block.error = PORTAL_ERROR_SERVER;
    else if (response->status >= 400 && response->status < 500 &&
             PortalScanError((const char*)response->body, response->bytes, &block))
    {
        // An Error element without a usable code must not read as success.
        if (!block.error)
            block.error = PORTAL_ERROR_REPLY;
    }
    else
        block.error = PORTAL_ERROR_REPLY;
    return block;
}

bool IParseGuid(const PortalText& text, uint8_t out[16])
{
    // Refuses a missing element, and text that would not fit the 64-byte buffer with its
    // terminator. The copy is needed because the text is a piece of the reply with a length, while
    // the conversion takes a terminated string.
    if (!text.text || text.bytes >= 64)
        return false;
    char narrow[64];
    memcpy(narrow, text.text, text.bytes);
    narrow[text.bytes] = 0;
    char16_t wide[64];
    StrFromUtf8(wide, narrow, 64);
    Guid guid;
    if (!GuidFromString(&guid, wide))
        return false;
    memcpy(out, &guid, 16);
    return true;
}

void IRequest(const char* path, unsigned method, const char16_t* authorization, char* body,
              GcWebCompletion completion, Operation* op)
{
    char fullPath[256];
    if (s_spawned)
        snprintf(fullPath, sizeof(fullPath), "/Spawned/WebGate%s", path);
    else
        snprintf(fullPath, sizeof(fullPath), "%s", path);
    LogMsgW(LOG_DEBUG, u"%s host %S target %S", u"BeginRequest", s_host, fullPath);
    const GcWebHeader header = {u"Authorization", authorization};
    // The body must be terminated text, since its length is measured here; null sends none, as the
    // session request does.
    const unsigned bodyBytes = body ? (unsigned)strlen(body) : 0;
    GcWebRequest(s_host, !s_spawned, method, s_spawned ? s_port : 0, fullPath, 1, &header,
                 bodyBytes, body, completion, op);
}

// Formats a request document and returns it in a heap block of its exact size. The text is limited
// to 2047 bytes, and the stack copy is wiped because it can hold a password.
char* IDocument(const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    char* body = (char*)MemAlloc(strlen(text) + 1, 0, __FILE__, __LINE__);
    memcpy(body, text, strlen(text) + 1);
    MemZeroBytes(text, sizeof(text));
    return body;
}

void IUsersLoginDone(unsigned result, const GcWebResponse* response, void* param);

// Second step of a login, run once the session reply is in. Without a provider the secret goes out
// as the password of provider Portal; with one it is that provider's ticket.
void ISendUsersLogin(Operation* op)
{
    char gameCode[16];
    StrCopyAnsi(gameCode, ProductGetCodeAnsi(), sizeof(gameCode));
    char method[1024];
    if (op->provider[0])
        snprintf(method, sizeof(method), "\t<Provider>%s</Provider>\n\t<Password>%s</Password>\n",
                 op->provider, op->secret ? op->secret : "");
    else
        snprintf(method, sizeof(method), "\t<Provider>Portal</Provider>\n\t<Password>%s</Password>\n",
                 op->secret ? op->secret : "");
    char* body = IDocument("<Request>\n\t<GameCode>%s</GameCode>\n\t<LoginName>%s</LoginName>\n%s%s%s</Request>\n",
                           gameCode, op->loginName, method, op->flags & 1 ? "\t<NoCreate />\n" : "",
                           op->flags & 2 ? "\t<NoSync />\n" : "");
    MemZeroBytes(method, sizeof(method));
    char16_t session[128];
    {
        // Copies the header value so that the lock is not held while the request starts.
        CritSectScope lock(&s_lock);
        StrCopy(session, s_session, 128);
    }
    IRequest("/users/login.xml", GC_WEB_POST, session, body, IUsersLoginDone, op);
}

// Ends a login whose reply is an error, telling the handler; false when the reply can be read.
bool ILoginReplyFailed(Operation* op, unsigned result, const GcWebResponse* response)
{
    PortalErrorBlock block = IReplyError(result, response);
    if (!block.error)
        return false;
    INotify(op, PORTAL_NOTIFY_LOGIN, sizeof(block), &block);
    // The operation is gone after this, so a caller that gets true must return without touching
    // it.
    IRelease(op);
    return true;
}

// Ends a login whose reply could not be read.
void ILoginBadReply(Operation* op)
{
    INotifyError(op, PORTAL_NOTIFY_LOGIN, PORTAL_ERROR_REPLY);
    IRelease(op);
}

// Completion of the login's first request: stores the session and goes on to the user login with
// the same operation, which therefore is not released on success.
void ISessionDone(unsigned result, const GcWebResponse* response, void* param)
{
    Operation* op = (Operation*)param;
    if (ILoginReplyFailed(op, result, response))
        return;
    static const char* const s_names[] = {"Session"};
    PortalText session;
    // A reply can be readable and still lack the element, hence the extra test for null text.
    if (!PortalScanReply((const char*)response->body, response->bytes, true, 1, s_names, &session) ||
        !session.text)
    {
        ILoginBadReply(op);
        return;
    }
    // The session header holds "Ostrel " and the id; a longer id is a failed login.
    if (session.bytes > PORTAL_SESSION_ID_MAX_BYTES)
    {
        LogMsg(LOG_ERROR, "Portal: session id of %u bytes refused", session.bytes);
        ILoginBadReply(op);
        return;
    }
    {
        CritSectScope lock(&s_lock);
        // After a cancel the session must not be stored, or s_hasSession would become true again
        // behind the caller's back.
        if (op->serial == s_serial)
        {
            StrCopy(s_session, u"Ostrel ", 128);
            // The cast to uint8_t avoids sign extension: byte 0xE9 becomes 0x00E9 and not 0xFFE9.
            // Writing starts at 7, the length of the prefix.
            for (unsigned k = 0; k < session.bytes; ++k)
                s_session[7 + k] = (char16_t)(uint8_t)session.text[k];
            s_session[7 + session.bytes] = 0;
            s_hasSession = true;
        }
    }
    ISendUsersLogin(op);
}

void IUsersLoginDone(unsigned result, const GcWebResponse* response, void* param)
{
    Operation* op = (Operation*)param;
    if (ILoginReplyFailed(op, result, response))
        return;
    static const char* const s_names[] = {"UserId", "AuthType"};
    PortalText found[2];
    if (!PortalScanReply((const char*)response->body, response->bytes, true, 2, s_names, found))
    {
        ILoginBadReply(op);
        return;
    }
    // An AuthType element means the login is not complete, and it is tested before UserId is
    // looked at. The session stays stored, since PortalLoginSecondary needs it.
    if (found[1].text)
    {
        for (unsigned kind = 0; kind < sizeof(s_secondFactorKinds) / sizeof(s_secondFactorKinds[0]); ++kind)
            if (strlen(s_secondFactorKinds[kind]) == found[1].bytes &&
                !strncasecmp(found[1].text, s_secondFactorKinds[kind], found[1].bytes))
            {
                PortalSecondFactorRecord r{};
                r.kind = kind;
                INotify(op, PORTAL_NOTIFY_SECOND_FACTOR, sizeof(r), &r);
                IRelease(op);
                return;
            }
        ILoginBadReply(op);
        return;
    }
    uint8_t userId[16];
    if (!IParseGuid(found[0], userId))
    {
        ILoginBadReply(op);
        return;
    }
    {
        // Stored before the notification, so that the handler can already call PortalGetUserId.
        // The scope ends first because INotify takes the same lock.
        CritSectScope lock(&s_lock);
        memcpy(s_userId, userId, 16);
    }
    PortalErrorBlock ok{};
    INotify(op, PORTAL_NOTIFY_LOGIN, sizeof(ok), &ok);
    IRelease(op);
}

// Completion of the second factor request. A failure is reported as PORTAL_NOTIFY_SECOND_FACTOR,
// but success as PORTAL_NOTIFY_LOGIN, since it completes the login.
void ISecondaryDone(unsigned result, const GcWebResponse* response, void* param)
{
    Operation* op = (Operation*)param;
    PortalErrorBlock block = IReplyError(result, response);
    if (block.error)
    {
        PortalSecondFactorRecord r{};
        r.error = block;
        INotify(op, PORTAL_NOTIFY_SECOND_FACTOR, sizeof(r), &r);
        IRelease(op);
        return;
    }
    static const char* const s_names[] = {"UserId"};
    PortalText found;
    uint8_t userId[16];
    if (!PortalScanReply((const char*)response->body, response->bytes, true, 1, s_names, &found) ||
        !IParseGuid(found, userId))
    {
        INotifyError(op, PORTAL_NOTIFY_SECOND_FACTOR, PORTAL_ERROR_REPLY);
        IRelease(op);
        return;
    }
    {
        CritSectScope lock(&s_lock);
        memcpy(s_userId, userId, 16);
    }
    INotify(op, PORTAL_NOTIFY_LOGIN, sizeof(block), &block);
    IRelease(op);
}

void IAliasRow(const char* text, unsigned bytes, void* param)
{
    TArray<char16_t*>* list = (TArray<char16_t*>*)param;
    // UTF-8 text never has more UTF-16 units than bytes, so bytes + 1 units also leave room for
    // the terminator.
    char16_t* alias = (char16_t*)MemAlloc(2 * (bytes + 1), 0, __FILE__, __LINE__);
    StrFromUtf8Count(alias, text, bytes + 1, bytes);
    list->Add(alias);
}

// The caller must hold s_lock.
void IFreeAliases()
{
    for (char16_t* alias : s_aliases)
        MemFree(alias);
    s_aliases.Clear();
}

void IGameAccountsDone(unsigned result, const GcWebResponse* response, void* param)
{
    Operation* op = (Operation*)param;
    PortalAccountsRecord r{};
    r.error = IReplyError(result, response);
    if (!r.error.error)
    {
        TArray<char16_t*> list;
        // Rows are collected in a local list and published only when the whole reply was read. On
        // failure the rows gathered so far are freed and the earlier aliases stay.
        if (!PortalScanRows((const char*)response->body, response->bytes, IAliasRow, &list))
        {
            for (char16_t* alias : list)
                MemFree(alias);
            r.error.error = PORTAL_ERROR_REPLY;
        }
        else
        {
            CritSectScope lock(&s_lock);
            IFreeAliases();
            s_aliases = std::move(list);
            // These pointers stay valid until the next successful list or PortalShutdown frees the
            // strings, so a handler that needs them longer must copy them.
            r.aliases = s_aliases.Ptr();
            r.count = s_aliases.Count();
        }
    }
    INotify(op, PORTAL_NOTIFY_GAME_ACCOUNTS, sizeof(r), &r);
    IRelease(op);
}

void ITokenDone(unsigned result, const GcWebResponse* response, void* param)
{
    Operation* op = (Operation*)param;
    PortalTokenRecord r{};
    r.error = IReplyError(result, response);
    if (!r.error.error)
    {
        static const char* const s_names[] = {"Token"};
        PortalText found;
        // The token arrives as GUID text and is handed on as its 16 bytes.
        if (!PortalScanReply((const char*)response->body, response->bytes, true, 1, s_names, &found) ||
            !IParseGuid(found, r.token))
            r.error.error = PORTAL_ERROR_REPLY;
    }
    INotify(op, PORTAL_NOTIFY_TOKEN, sizeof(r), &r);
    IRelease(op);
}

// Starts an operation; false (with the notification made) when it needs a session and has none.
Operation* IBegin(unsigned code, bool needsSession, char16_t* session)
{
    Operation* op = INewOperation(code);
    bool ok;
    {
        CritSectScope lock(&s_lock);
        ASSERT(s_activeOperation == PORTAL_NOTIFIES);
        op->serial = s_serial;
        // Without needsSession this is true, so the two login functions get an operation back and
        // do not test for null.
        ok = !needsSession || s_hasSession;
        if (ok)
        {
            s_activeOperation = code;
            if (session)
                StrCopy(session, s_session, 128);
        }
    }
    if (!ok)
    {
        // Made after the lock is released, because INotify takes it. The handler runs on the
        // calling thread here, before the start function returns.
        INotifyError(op, code, PORTAL_ERROR_CANCELLED);
        IRelease(op);
        return nullptr;
    }
    return op;
}
} // namespace

// A non-empty spawned host switches the port, the path prefix and the secure flag that IRequest
// uses. Port 0 becomes PORTAL_SPAWNED_PORT there, while the publisher's host keeps port 0.
void PortalInit(const char16_t* spawned, unsigned port)
{
    GcWebOpen();
    CritSectScope lock(&s_lock);
    if (spawned && spawned[0])
    {
        s_spawned = true;
        StrToUtf8(s_host, spawned, sizeof(s_host));
        s_port = port ? port : PORTAL_SPAWNED_PORT;
    }
    else
    {
        s_spawned = false;
        StrCopyAnsi(s_host, s_publisherHost, sizeof(s_host));
        s_port = 0;
    }
    s_initialised = true;
}

void PortalShutdown()
{
    GcWebClose();
    CritSectScope lock(&s_lock);
    // Alias pointers from an earlier game accounts record are dead after this.
    IFreeAliases();
    s_initialised = false;
    s_hasSession = false;
    s_activeOperation = PORTAL_NOTIFIES;
    s_handler = nullptr;
}

bool PortalIsInitialised()
{
    return s_initialised;
}

void PortalSetHandler(PortalNotifyProc proc, void* user)
{
    CritSectScope lock(&s_lock);
    // Handler and user pointer change together under the lock, and INotify copies both under it,
    // so a handler does not get another one's user pointer.
    s_handler = proc;
    s_handlerUser = user;
}

void PortalSessionLogin(const char16_t* user, const char16_t* password)
{
    Operation* op = IBegin(PORTAL_NOTIFY_LOGIN, false, nullptr);
    StrToUtf8(op->loginName, user, sizeof(op->loginName));
    char utf8[202];
    // The UTF-8 form is limited to 201 bytes and a terminator. It is encoded into op->secret and
    // then wiped from the stack.
    StrToUtf8(utf8, password, sizeof(utf8));
    const unsigned passwordBytes = (unsigned)strlen(utf8);
    if (!passwordBytes && strchr(op->loginName, '\\'))
    {
        // Integrated login needs a security context; without one the empty password goes out.
        op->sspi = SspiCreate("NTLM", 1);
    }
    op->secretBytes = Base64EncodeSize(passwordBytes);
    op->secret = (char*)MemAlloc(op->secretBytes, 0, __FILE__, __LINE__);
    Base64Encode(passwordBytes, utf8, op->secretBytes, op->secret);
    MemZeroBytes(utf8, sizeof(utf8));
    // There is no session id yet, so the request carries a fixed value with id 0. Name and secret
    // wait in the operation until ISessionDone sends them.
    IRequest("/session/create.xml", GC_WEB_GET, u"Ostrel 0", nullptr, ISessionDone, op);
}

void PortalPlatformLogin(const char* provider, const char* userId, const char* ticket,
                         bool allowCreate, const char* loginName)
{
    Operation* op = IBegin(PORTAL_NOTIFY_LOGIN, false, nullptr);
    // NoSync is set in both cases: allowCreate gives 2, and without it the value is 3, which adds
    // NoCreate.
    op->flags = 2 | (allowCreate ? 0 : 1);
    StrCopyAnsi(op->provider, provider, sizeof(op->provider));
    StrCopyAnsi(op->loginName, loginName ? loginName : userId, sizeof(op->loginName));
    const unsigned ticketBytes = (unsigned)strlen(ticket);
    op->secretBytes = Base64EncodeSize(ticketBytes);
    op->secret = (char*)MemAlloc(op->secretBytes, 0, __FILE__, __LINE__);
    Base64Encode(ticketBytes, ticket, op->secretBytes, op->secret);
    IRequest("/session/create.xml", GC_WEB_GET, u"Ostrel 0", nullptr, ISessionDone, op);
}

void PortalLoginSecondary(const char16_t* code, bool allowlist)
{
    LogMsgW(LOG_DEBUG, u"%s", u"NetGameClientPortalLoginSecondary");
    char16_t session[128];
    // Needs the session of the login that asked for the second factor. Without one, IBegin has
    // already notified the handler and there is nothing to release.
    Operation* op = IBegin(PORTAL_NOTIFY_SECOND_FACTOR, true, session);
    if (!op)
        return;
    char codeText[64];
    StrToUtf8(codeText, code, sizeof(codeText));
    char* body = IDocument("<Request>\n\t<Otp>%s</Otp>\n\t%s\n</Request>\n", codeText,
                           allowlist ? "<AllowlistIp/>" : "");
    IRequest("/my_account/upgrade_login.xml", GC_WEB_POST, session, body, ISecondaryDone, op);
}

void PortalGameAccounts(const char16_t* gameCode)
{
    char16_t session[128];
    // The session is copied in the same locked step that marks the operation as running, so a
    // cancel cannot fall between the two.
    Operation* op = IBegin(PORTAL_NOTIFY_GAME_ACCOUNTS, true, session);
    if (!op)
        return;
    char code[32];
    StrToUtf8(code, gameCode, sizeof(code));
    char* body = IDocument("<Request>\n\t<GameCode>%s</GameCode>\n</Request>\n", code);
    IRequest("/my_account/game_accounts.xml", GC_WEB_POST, session, body, IGameAccountsDone, op);
}

void PortalToken(const char16_t* gameCode, const char16_t* alias)
{
    char16_t session[128];
    Operation* op = IBegin(PORTAL_NOTIFY_TOKEN, true, session);
    if (!op)
        return;
    char code[32], aliasText[256];
    StrToUtf8(code, gameCode, sizeof(code));
    StrToUtf8(aliasText, alias, sizeof(aliasText));
    char* body = IDocument(
        "<Request>\n\t<GameCode>%s</GameCode>\n\t<AccountAlias>%s</AccountAlias>\n</Request>\n",
        code, aliasText);
    IRequest("/my_account/token.xml", GC_WEB_POST, session, body, ITokenDone, op);
}

// Drops the session and ends the running operation for the handler at once. The web request is not
// stopped: its completion still arrives and releases its operation, but INotify ignores it. An
// operation started under serial 4 is silent once the serial is 5.
void PortalCancel()
{
    unsigned running;
    Operation stale{};
    {
        CritSectScope lock(&s_lock);
        ++s_serial;
        s_hasSession = false;
        running = s_activeOperation;
        s_activeOperation = PORTAL_NOTIFIES;
        stale.serial = s_serial;
    }
    // When idle there is nothing to report, although the session is dropped all the same.
    if (running != PORTAL_NOTIFIES)
    {
        // The notification of the cancelled operation, under the new serial so that it goes out.
        if (running == PORTAL_NOTIFY_LOGIN)
        {
            PortalErrorBlock r{};
            r.error = PORTAL_ERROR_CANCELLED;
            INotify(&stale, running, sizeof(r), &r);
        }
        else
            INotifyError(&stale, running, PORTAL_ERROR_CANCELLED);
    }
}

// Gives zeros before the first completed login; neither PortalCancel nor PortalShutdown clears the
// id.
void PortalGetUserId(uint8_t out[16])
{
    CritSectScope lock(&s_lock);
    memcpy(out, s_userId, 16);
}
