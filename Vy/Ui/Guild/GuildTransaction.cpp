// The guild transaction manager: pending requests by id, their outcome shown to the player.
#include "Vy/Ui/Guild/GuildTransaction.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vy/Comm/CommCli.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Ui/Dialog/UiErrorDlg.h"
#include "Vy/Ui/Guild/GuildRules.h"
#include "Vy/Ui/UiStart.h"

#include <memory>
#include <vector>

namespace
{

// Tracks guild requests from the moment they are sent until their result arrives, then tells the
// player how they ended. GuildTransactionStart stores one of these entries under a new id and
// IRequest passes that id to the guild client. GuildTransactionComplete finds the entry by the id,
// removes it, and picks a chat line or a failure box from the text tables by the entry's type. The
// pending list lives in s_transactionMgr, so nothing can start or complete before
// GuildTransactionCreate or after GuildTransactionDestroy.
struct Pending
{
    unsigned type;
    uint32_t id;
    // For display only, cut to GUILD_NAME_CHARS - 1 characters; empty when the caller gives no
    // name.
    char16_t name[GUILD_NAME_CHARS];
};

struct Manager
{
    // Starts at 1 because GuildTransactionStart returns 0 for a request with nothing to wait on.
    uint32_t nextId = 1;
    std::vector<Pending> pending;
};

std::unique_ptr<Manager> s_transactionMgr;

// Both tables are indexed by transaction type, with slot 0 filling in for GUILD_TRANS_NONE. A new
// type needs its entry at the same position in each, since a missing trailing one would silently
// become 0.
constexpr uint32_t s_successText[GUILD_TRANSACTIONS] = {
    0,    1836, 1837, 27934, 1846,  1845,  27935, 27932, 27933, 1840,
    1841, 1847, 1848, 1849,  27936, 27937, 1851,  27938, 27939};
constexpr uint32_t s_actionText[GUILD_TRANSACTIONS] = {0,   595, 596, 605,   593,  592, 599,
                                                       594, 607, 598, 600,   602,  603, 604,
                                                       610, 624, 606, 27532, 27533};

struct FailureRow
{
    unsigned type;
    uint32_t code; // ANY_CODE: every code not matched before
    uint32_t text;
};
constexpr uint32_t ANY_CODE = 0xFFFFFFFF;

// Searched from the top and the first match wins, so an ANY_CODE row must follow its type's
// specific rows. Type 3 with code 19 gives 643 and with code 5 gives 641; were the ANY_CODE row
// first, 1852 and 643 could not be reached.
constexpr FailureRow s_failures[] = {
    {1, 25, 619},    {1, 26, 620},   {1, 29, 621},       {2, 25, 622},    {2, 26, 623},
    {3, 10, 1852},   {3, 19, 643},   {3, ANY_CODE, 641}, {4, 3, 34372},   {4, 17, 642},
    {7, 3, 34372},   {7, 17, 642},   {5, 17, 1835},      {8, 17, 1835},   {6, 3, 1842},
    {6, 4, 32230},   {6, 5, 1843},   {6, 6, 32926},      {6, 7, 28236},   {6, 13, 28234},
    {6, 15, 28235},  {6, 22, 31698}, {6, 23, 28237},     {6, 25, 632},    {9, 12, 629},
    {9, 14, 625},    {9, 15, 626},   {9, 16, 628},       {9, 18, 627},    {9, 21, 630},
    {9, 23, 631},    {9, 25, 632},   {9, 26, 633},       {10, 12, 629},   {10, 14, 625},
    {10, 15, 626},   {10, 16, 628},  {10, 18, 627},      {10, 21, 630},   {10, 23, 631},
    {10, 25, 632},   {10, 26, 633},  {11, 19, 643},      {11, 25, 634},   {11, 26, 635},
    {13, 19, 643},   {13, 25, 634},  {13, 26, 635},      {12, 13, 28239}, {12, 25, 28238},
    {14, 20, 28240}, {15, 19, 643},  {15, 20, 28241},    {16, 25, 637},   {16, 26, 638},
    {16, 29, 639},   {17, 17, 1838}, {17, 25, 1839},     {18, 17, 27928}, {18, 25, 27929},
};

// The sound of joining a guild (an encoded archive name).
constexpr char16_t s_joinSound[] = {0x11EB, 0x0102, 0};

// The type decides which half of the operand is sent: op.value for answers to invitations and for
// removing an alliance guild, op.name for the other commands that take a target.
int IRequest(unsigned type, const GuildOperand& op, uint32_t id)
{
    const char16_t* name = op.name ? op.name : u"";
    switch (type)
    {
        case GUILD_TRANS_DEMOTE_OFFICER:
            return GuildCliCommand179(id, name);
        case GUILD_TRANS_TRANSFER_LEADER:
            return GuildCliCommand180(id, name);
        // Both types send the same command and differ only in the texts shown afterwards.
        case GUILD_TRANS_DISBAND:
        case GUILD_TRANS_LEAVE_GUILD:
            return GuildCliCommand187(id);
        case GUILD_TRANS_ACCEPT_ALLIANCE:
        case GUILD_TRANS_ACCEPT_GUILD:
            return GuildCliAnswerInvite182(id, op.value);
        case GUILD_TRANS_INVITE_GUILD:
            return GuildCliCommand181Mode0(id, name);
        case GUILD_TRANS_DECLINE_ALLIANCE:
        case GUILD_TRANS_DECLINE_GUILD:
            return GuildCliAnswerInvite183(id, op.value);
        case GUILD_TRANS_INVITE_MEMBER:
            return GuildCliCommand181Mode1(id, name);
        case GUILD_TRANS_INVITE_GUEST:
            return GuildCliCommand181Mode2(id, name);
        case GUILD_TRANS_CANCEL_MEMBER_INVITE:
            return GuildCliCommand184(id, name);
        case GUILD_TRANS_REMOVE_ALLIANCE_GUILD:
            return GuildCliCommand185(id, op.value);
        case GUILD_TRANS_REMOVE_MEMBER:
            return GuildCliCommand186(id, name);
        case GUILD_TRANS_LEAVE_ALLIANCE:
            return GuildCliCommand188(id);
        case GUILD_TRANS_PROMOTE_MEMBER:
            return GuildCliCommand189(id, name);
        case GUILD_TRANS_CANCEL_ALLIANCE_INVITE:
            return GuildCliCommand191Mode0(id, name);
        case GUILD_TRANS_CANCEL_GUEST_INVITE:
            return GuildCliCommand191Mode2(id, name);
        default:
            return 0;
    }
}

// The pointer refers into the pending vector, so it must not be kept across a start or a
// completion.
Pending* IFind(uint32_t id)
{
    if (!s_transactionMgr)
        return nullptr;
    for (Pending& p : s_transactionMgr->pending)
        if (p.id == id)
            return &p;
    return nullptr;
}

TArray<uint16_t> s_lastFailure;

void IShowFailure(const uint16_t* text)
{
    // Keeps a copy of its own, because coded text lasts only until the next text is made.
    s_lastFailure.Clear();
    TextAppendCodedInto(&s_lastFailure, text);
    // The root frame when the interface has one; the top otherwise (tests).
    unsigned root = FrameGetChild(0, 0);
    if (root && !FrameIsValid(root))
        root = 0;
    UiMessageBoxCreate(root, GUILD_TRANSACTION_BOX_CODE, text, 0, false);
}

} // namespace

void GuildTransactionCreate()
{
    ASSERT_TEXT(!s_transactionMgr, "!s_transactionMgr");
    s_transactionMgr = std::make_unique<Manager>();
}

// Drops whatever is still pending; a result arriving later finds no entry and is ignored.
void GuildTransactionDestroy()
{
    s_transactionMgr.reset();
}

bool GuildTransactionExists()
{
    return s_transactionMgr != nullptr;
}

uint32_t GuildTransactionStart(unsigned type, const GuildOperand& operand, const char16_t* name)
{
    ASSERT_TEXT(type > GUILD_TRANS_NONE && type < GUILD_TRANSACTIONS,
                "type > TRANSACTION_NONE && type < TRANSACTIONS");
    if (type == GUILD_TRANS_DISBAND || type == GUILD_TRANS_LEAVE_ALLIANCE ||
        type == GUILD_TRANS_LEAVE_GUILD)
        ASSERT_TEXT(!operand.name && !operand.value, "!operand");
    if (!s_transactionMgr)
        return 0;
    Pending entry = {type, s_transactionMgr->nextId++, {}};
    // A null name becomes an empty string here, which later selects the success line without a
    // parameter.
    GuildLiteral(entry.name, name);
    // Must come before IRequest: a synchronous refusal runs GuildTransactionComplete inside that
    // call, and it has to find this id.
    s_transactionMgr->pending.push_back(entry);
    IRequest(type, operand, entry.id);
    // A request refused inside the guild client has already been completed (and removed).
    return IFind(entry.id) ? entry.id : 0;
}

void GuildTransactionComplete(const uintptr_t* payload)
{
    if (!payload)
        return;
    Pending* p = IFind((uint32_t)payload[0]);
    if (!p)
        return;
    // A copy is needed because the slot is overwritten and the vector shrinks before the texts are
    // made.
    const Pending entry = *p;
    const uint32_t code = (uint32_t)payload[1];
    // Removed first: the box or the chat line may start another transaction.
    *p = s_transactionMgr->pending.back();
    // Moving the last entry into the gap changes the list's order, which is harmless as lookups go
    // by id.
    s_transactionMgr->pending.pop_back();
    if (code)
        IShowFailure(GuildTransactionFailureMessage(entry.type, code, entry.name));
    else
    {
        const uint32_t text = GuildTransactionSuccessText(entry.type);
        CommCliPostCodedMessage(
            GUILD_TRANSACTION_CHAT_CHANNEL,
            entry.name[0] ? TextEncodeStringArgs(text, TEXT_PARAM_LITERAL_FIRST, entry.name, 0)
                          : TextEncodeString(text));
        if (entry.type == GUILD_TRANS_ACCEPT_GUILD)
            UiPlaySound(s_joinSound, false);
    }
}

uint32_t GuildTransactionSuccessText(unsigned type)
{
    return type < GUILD_TRANSACTIONS ? s_successText[type] : 0;
}

uint32_t GuildTransactionActionText(unsigned type)
{
    return type < GUILD_TRANSACTIONS ? s_actionText[type] : 0;
}

// Table rows come before the generic texts, even for code 11: type 3 gives 641, while type 9,
// having no row for it, gives 71292. Type 9 with code 99 gives 617.
uint32_t GuildTransactionFailureText(unsigned type, uint32_t code)
{
    for (const FailureRow& row : s_failures)
        if (row.type == type && (row.code == code || row.code == ANY_CODE))
            return row.text;
    return code == 11 ? GUILD_TRANSACTION_GENERIC_TEXT_11 : GUILD_TRANSACTION_GENERIC_TEXT;
}

const uint16_t* GuildTransactionFailureMessage(unsigned type, uint32_t code, const char16_t* name)
{
    const char16_t* shown = name ? name : u"";
    const uint32_t text = GuildTransactionFailureText(type, code);
    // Every text but 617 takes only the name; 617 also takes the action and the result code.
    if (text != GUILD_TRANSACTION_GENERIC_TEXT)
        return TextEncodeStringArgs(text, TEXT_PARAM_LITERAL_FIRST, shown, 0);
    // The action text is copied out first because encoding the outer message makes a new text. The
    // buffer is static, so each generic failure overwrites the previous one.
    static TArray<uint16_t> s_action;
    s_action.Clear();
    TextAppendCodedInto(&s_action, TextEncodeString(GuildTransactionActionText(type)));
    return TextEncodeStringArgs(text, TEXT_PARAM_CODED_FIRST, s_action.Ptr(),
                                TEXT_PARAM_LITERAL_FIRST + 1, shown, TEXT_PARAM_NUMBER_FIRST, code,
                                0);
}

const uint16_t* GuildTransactionLastFailureForTests()
{
    // The copy is not part of the manager, so it remains readable after GuildTransactionDestroy.
    return s_lastFailure.Count() ? s_lastFailure.Ptr() : nullptr;
}
