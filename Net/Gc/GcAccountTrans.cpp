// Account, character and friend transactions.
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Gc/GcLogin.h"
#include "Net/Gm/Gm.h"

#include <cstring>

namespace
{
using Gc::GcTrans;

// Turns account, character and friend calls into request objects that are sent as commands and
// answered with events. Each entry point at the end allocates a GcTrans subclass, copies the
// caller's arguments into it and then calls GcTransPump, so the fields OnSendTrans reads must be
// filled before that call. OnSendTrans issues the command under m_transId; OnPostEvent reports
// m_error through GcPostEvent under the event code of that operation. Where an m_event struct
// exists it is posted as raw bytes with the error first, so its layout is what the receiver gets.
// Some requests also change the shared GcAccount: the account name, the current character or the
// character list.
class GcTransAccountChangeName : public GcTrans
{
public:
    GcTransAccountChangeName() : GcTrans(0x80000002, 3) {}
    void OnSendTrans() override
    {
        GcAuthCmdSendAccountChangeName(m_transId, m_currentHash, m_newHash, m_event.currentName,
                                       m_event.newName);
    }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        // The stored account name changes only on success and only when m_keepName is clear. The
        // event carries the new name in either case.
        if (!m_error && !m_keepName)
            StrCopy(GcAccountData().accountName, m_event.newName, 64);
        GcPostEvent(16, &m_event, sizeof(m_event));
    }
    // Neither hash has an initialiser, so both must be written before the request can be sent.
    uint8_t m_currentHash[20], m_newHash[20];
    bool m_keepName = false;
    struct
    {
        uint32_t error;
        char16_t currentName[64];
        char16_t newName[64];
    } m_event{};
};

// The command carries only the two hashes. The account name in m_event is there for the event, not
// for the server.
class GcTransAccountChangePass : public GcTrans
{
public:
    GcTransAccountChangePass() : GcTrans(0x80000005, 3) {}
    void OnSendTrans() override { GcAuthCmdSendAccountChangePass(m_transId, m_currentHash, m_newHash); }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        GcPostEvent(19, &m_event, sizeof(m_event));
    }
    uint8_t m_currentHash[20], m_newHash[20];
    struct
    {
        uint32_t error;
        char16_t name[64];
    } m_event{};
};

class GcTransAccountResendEmail : public GcTrans
{
public:
    GcTransAccountResendEmail() : GcTrans(0x80000003, 3) {}
    void OnSendTrans() override { GcAuthCmdSendAccountResendEmail(m_transId); }
    void OnPostEvent() override
    {
        // Copied to a local so that the payload is exactly four bytes: the error alone, with no
        // name.
        const uint32_t error = m_error;
        GcPostEvent(17, &error, sizeof(error));
    }
};

class GcTransAccountResetPass : public GcTrans
{
public:
    GcTransAccountResetPass() : GcTrans(0x80000004, 3) {}
    void OnSendTrans() override { GcAuthCmdSendAccountResetPass(m_transId, m_event.name); }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        GcPostEvent(18, &m_event, sizeof(m_event));
    }
    struct
    {
        uint32_t error;
        char16_t name[64];
    } m_event{};
};

class GcTransAccountCreate : public GcTrans
{
public:
    GcTransAccountCreate() : GcTrans(0x80000000, 3) {}
    // Wipes the password-derived hash so that it does not linger in the freed memory.
    ~GcTransAccountCreate() override { MemZeroBytes(m_loginHash, sizeof(m_loginHash)); }
    void OnSendTrans() override { GcAuthCmdSendAccountCreate(m_transId, m_loginHash, m_name); }
    void OnPostEvent() override
    {
        const uint32_t error = m_error;
        GcPostEvent(13, &error, sizeof(error));
    }
    uint8_t m_loginHash[20] = {};
    char16_t m_name[64] = {};
};

class GcTransCharacterDelete : public GcTrans
{
public:
    GcTransCharacterDelete() : GcTrans(0x8000000C, 3) {}
    void OnSendTrans() override
    {
        GcAuthCmdSendCharacterDelete(m_transId, m_event.name);
        GcAccount& a = GcAccountData();
        // StrCmp returns 0 on a match, so this branch runs when the character being deleted is the
        // current one. Its name and id are cleared as soon as the command is sent, before the
        // result is known, and a failed delete does not restore them here.
        if (!StrCmp(m_event.name, a.characterName))
        {
            a.characterName[0] = 0;
            memset(a.characterId, 0, 16);
            // The flag is added to this one object, so deletes of other characters keep the plain
            // type 0x8000000C.
            m_type |= Gc::TRANS_TYPE_LOGIN_STATE;
        }
    }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        GcPostEvent(33, &m_event, sizeof(m_event));
        // The list entry is kept and marked through its status instead of being removed. A created
        // character gets status 0 in GcTransCharacterCreate.
        if (!m_error)
            GcAccountFindCharacter(m_event.name, true)->status = 3600;
    }
    struct
    {
        uint32_t error;
        char16_t name[20];
    } m_event{};
};

class GcTransCharacterCreate : public GcTrans
{
public:
    GcTransCharacterCreate() : GcTrans(0x80000012, 3) {}
    void OnSendTrans() override
    {
        GcAuthCmdSendCharacterCreate(m_transId, m_event.name, m_event.bytes, m_event.inCharacterData);
    }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        GcPostEvent(36, &m_event, sizeof(m_event));
        // A failed creation is reported by the event above but must not add an entry to the
        // character list.
        if (m_error)
            return;
        NetCharacter* c = GcAccountFindCharacter(m_event.name, true);
        c->status = 0;
        c->dataBytes = m_event.bytes;
        // The 16 bytes the caller passed as value become the character's id in the list; no id is
        // taken from a reply here.
        memcpy(c->id, m_value, 16);
        // Copies the full size of the entry's data, not just the bytes in use, so that size must
        // not exceed the 64 bytes of inCharacterData. The event struct starts zeroed: with 40
        // bytes supplied, bytes 40 to 63 are zero.
        memcpy(c->data, m_event.inCharacterData, sizeof(c->data));
    }
    uint8_t m_value[16];
    struct
    {
        uint32_t error;
        uint32_t bytes;
        char16_t name[20];
        uint8_t inCharacterData[64];
    } m_event{};
};

// Serves both the free and the paid rename under one transaction type; m_paid picks the command
// when sending and the event code when posting.
class GcTransCharacterRename : public GcTrans
{
public:
    GcTransCharacterRename(bool paid) : GcTrans(0x80000013, 3), m_paid(paid) {}
    void OnSendTrans() override
    {
        if (m_paid)
            GcAuthCmdSendCharacterPaidRename(m_transId, m_event.oldName, m_event.newName);
        else
            GcAuthCmdSendCharacterRename(m_transId, m_event.oldName, m_event.newName);
    }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        if (!m_error)
        {
            // The lookup has to use the old name, because the list still holds the character under
            // it until the next line overwrites it. The list is updated before the event is
            // posted.
            NetCharacter* c = GcAccountFindCharacter(m_event.oldName, true);
            StrCopy(c->name, m_event.newName, 20);
            c->value = 0;
        }
        GcPostEvent(m_paid ? 203 : 37, &m_event, sizeof(m_event));
    }
    bool m_paid;
    struct
    {
        uint32_t error;
        char16_t newName[20];
        char16_t oldName[20];
    } m_event{};
};

class GcTransFriendUpdate : public GcTrans
{
public:
    GcTransFriendUpdate() : GcTrans(0x80000016, 3) {}
    // By name, the command carries the character and friend names; by id, it carries only the
    // friend id and state. The fields of the unused form, such as friendId in a by-name request,
    // stay zero unless the entry point fills them for the event.
    void OnSendTrans() override
    {
        if (m_byName)
            GcAuthCmdSendFriendUpdateByName(m_transId, m_event.state, m_event.characterName,
                                            m_event.friendName);
        else
            GcAuthCmdSendFriendUpdate(m_transId, m_event.state, m_event.friendId);
    }
    void OnRecvString(const char16_t* text) override
    {
        // An empty text leaves the name given by the caller in the event; any other text replaces
        // it.
        if (text[0])
            StrCopy(m_event.friendName, text, 20);
    }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        GcPostEvent(38, &m_event, sizeof(m_event));
    }
    bool m_byName = false;
    struct
    {
        uint32_t error, state;
        uint8_t friendId[16];
        char16_t characterName[20];
        char16_t friendName[20];
    } m_event{};
};

class GcTransFriendRename : public GcTrans
{
public:
    GcTransFriendRename() : GcTrans(0x80000018, 3) {}
    void OnSendTrans() override { GcAuthCmdSendFriendRename(m_transId, m_event.friendId, m_event.name); }
    // The received text takes the place of the requested name, so the event reports the name as it
    // came back.
    void OnRecvString(const char16_t* text) override { StrCopy(m_event.name, text, 20); }
    void OnPostEvent() override
    {
        m_event.error = m_error;
        GcPostEvent(39, &m_event, sizeof(m_event));
    }
    struct
    {
        uint32_t error;
        uint8_t friendId[16];
        char16_t name[20];
    } m_event{};
};
} // namespace

// The login hash is computed from name and password together, so a new name needs a new hash even
// though the password stays the same. That is why the password is required here.
void NetGameClientAccountChangeName(const char16_t* newName, const char16_t* password)
{
    GcAccount& a = GcAccountData();
    GcTransAccountChangeName* t = new GcTransAccountChangeName;
    StrCopyLower(t->m_event.currentName, a.accountName, 64);
    StrCopyLower(t->m_event.newName, newName, 64);
    GmComputeLoginHash(a.accountName, password, t->m_currentHash);
    GmComputeLoginHash(newName, password, t->m_newHash);
    // Decided when the request is made: a later change of loginValue does not affect whether the
    // stored name is replaced.
    t->m_keepName = a.loginValue == 2 || a.loginValue == 3;
    GcTransPump();
}

void NetGameClientAccountChangePass(const char16_t* oldPassword, const char16_t* newPassword)
{
    GcAccount& a = GcAccountData();
    GcTransAccountChangePass* t = new GcTransAccountChangePass;
    StrCopyLower(t->m_event.name, a.accountName, 64);
    // Both hashes use the same account name and differ only by password.
    GmComputeLoginHash(a.accountName, oldPassword, t->m_currentHash);
    GmComputeLoginHash(a.accountName, newPassword, t->m_newHash);
    GcTransPump();
}

void NetGameClientAccountResendEmail()
{
    // The pointer is not kept here; this request has no arguments to fill in, so the pump can
    // follow at once.
    new GcTransAccountResendEmail;
    GcTransPump();
}

void NetGameClientAccountResetPass(const char16_t* accountName)
{
    GcTransAccountResetPass* t = new GcTransAccountResetPass;
    StrCopyLower(t->m_event.name, accountName, 64);
    GcTransPump();
}

void NetGameClientAccountCreate(const char16_t* email, const char16_t* password)
{
    GcTransAccountCreate* t = new GcTransAccountCreate;
    StrCopyLower(t->m_name, email, 64);
    // Hashes the lower-case copy, not the caller's text, so the name sent and the name in the hash
    // agree. The copy must therefore come first.
    GmComputeLoginHash(t->m_name, password, t->m_loginHash);
    GcTransPump();
}

void NetGameClientCharacterDelete(const char16_t* name)
{
    GcTransCharacterDelete* t = new GcTransCharacterDelete;
    StrCopy(t->m_event.name, name, 20);
    GcTransPump();
}

void NetGameClientCharacterCreate(const char16_t* name, const uint8_t value[16], unsigned bytes,
                                  const void* data)
{
    GcTransCharacterCreate* t = new GcTransCharacterCreate;
    // Precondition: at most 64 bytes of character data. The copy below uses the caller's length,
    // so the check has to precede it.
    ASSERT_TEXT(bytes <= sizeof(t->m_event.inCharacterData),
                "charSummaryBytes <= sizeof(trans->m_event.inCharacterData)");
    StrCopy(t->m_event.name, name, 20);
    t->m_event.bytes = bytes;
    memcpy(t->m_event.inCharacterData, data, bytes);
    memcpy(t->m_value, value, 16);
    GcTransPump();
}

// Shared by the free and paid entry points. Both names are copied, so the caller's strings need
// not outlive the call.
static void IRename(const char16_t* oldName, const char16_t* newName, bool paid)
{
    GcTransCharacterRename* t = new GcTransCharacterRename(paid);
    StrCopy(t->m_event.oldName, oldName, 20);
    StrCopy(t->m_event.newName, newName, 20);
    GcTransPump();
}

void NetGameClientCharacterRename(const char16_t* oldName, const char16_t* newName)
{
    IRename(oldName, newName, false);
}

void NetGameClientCharacterPaidRename(const char16_t* oldName, const char16_t* newName)
{
    IRename(oldName, newName, true);
}

void NetGameClientFriendUpdate(const char16_t* characterName, const char16_t* friendName, uint32_t state)
{
    GcTransFriendUpdate* t = new GcTransFriendUpdate;
    // Selects the by-name command; the default, false, is what NetGameClientFriendUpdateById
    // relies on.
    t->m_byName = true;
    t->m_event.state = state;
    StrCopy(t->m_event.characterName, characterName, 20);
    StrCopy(t->m_event.friendName, friendName, 20);
    GcTransPump();
}

void NetGameClientFriendUpdateById(const uint8_t friendId[16], const char16_t* friendName, uint32_t state)
{
    GcTransFriendUpdate* t = new GcTransFriendUpdate;
    t->m_event.state = state;
    memcpy(t->m_event.friendId, friendId, 16);
    // Not sent with the by-id command; it is the name the event shows if no text arrives from the
    // server.
    StrCopy(t->m_event.friendName, friendName, 20);
    GcTransPump();
}

void NetGameClientFriendRename(const uint8_t friendId[16], const char16_t* name)
{
    GcTransFriendRename* t = new GcTransFriendRename;
    memcpy(t->m_event.friendId, friendId, 16);
    StrCopy(t->m_event.name, name, 20);
    GcTransPump();
}
