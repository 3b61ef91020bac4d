// Guild transactions: every guild action of the guild window (invite, accept, decline, promote,
// remove, leave, alliance changes) goes through one manager, which exists while the guild
// window is open. A start gives the request an id, calls the guild client's command with it and
// remembers the type and the target's display name; the guild client's GUILD_MSG_RESULT
// {id, code}, forwarded by the window, ends it: code 0 posts the type's success line to the chat
// (channel 10), any other code shows a message box. The box is the root frame's child
// GUILD_TRANSACTION_BOX_CODE and replaces the box of the previous failure.
//
// A command the guild client refuses at once (rank too low: 25; no such invitation: 17)
// answers synchronously, so such a start returns 0 and the caller has nothing to wait for.
//
// Interface thread only. A type outside 1-18, an operand for types 3, 14 and 15 and a second
// manager are assertions; a result whose id is not pending is ignored.
#pragma once

#include "Base/Rtl/Types.h"

enum GuildTransactionType : unsigned
{
    GUILD_TRANS_NONE = 0,
    GUILD_TRANS_DEMOTE_OFFICER = 1,
    GUILD_TRANS_TRANSFER_LEADER = 2,
    GUILD_TRANS_DISBAND = 3, // the leader leaves
    GUILD_TRANS_ACCEPT_ALLIANCE = 4,
    GUILD_TRANS_ACCEPT_GUILD = 5,
    GUILD_TRANS_INVITE_GUILD = 6,
    GUILD_TRANS_DECLINE_ALLIANCE = 7,
    GUILD_TRANS_DECLINE_GUILD = 8,
    GUILD_TRANS_INVITE_MEMBER = 9,
    GUILD_TRANS_INVITE_GUEST = 10,
    GUILD_TRANS_CANCEL_MEMBER_INVITE = 11,
    GUILD_TRANS_REMOVE_ALLIANCE_GUILD = 12,
    GUILD_TRANS_REMOVE_MEMBER = 13,
    GUILD_TRANS_LEAVE_ALLIANCE = 14,
    GUILD_TRANS_LEAVE_GUILD = 15,
    GUILD_TRANS_PROMOTE_MEMBER = 16,
    GUILD_TRANS_CANCEL_ALLIANCE_INVITE = 17,
    GUILD_TRANS_CANCEL_GUEST_INVITE = 18,
    GUILD_TRANSACTIONS = 19,
};

// The failure box's child code on the root frame: clear of the root's own children.
constexpr uint32_t GUILD_TRANSACTION_BOX_CODE = 0x4744;
constexpr unsigned GUILD_TRANSACTION_CHAT_CHANNEL = 10;
constexpr uint32_t GUILD_TRANSACTION_GENERIC_TEXT = 617;
constexpr uint32_t GUILD_TRANSACTION_GENERIC_TEXT_11 = 71292;

// What a request acts on: a name (member, player or guild) or a number (invitation index, guild
// id). Types 3, 14 and 15 take none.
struct GuildOperand
{
    const char16_t* name = nullptr;
    uint32_t value = 0;
};

void GuildTransactionCreate();
void GuildTransactionDestroy();
bool GuildTransactionExists();
// The id to wait on, or 0 when the request failed at once (or no manager exists).
uint32_t GuildTransactionStart(unsigned type, const GuildOperand& operand, const char16_t* name);
// payload: the words of GUILD_MSG_RESULT {transaction id, result code}.
void GuildTransactionComplete(const uintptr_t* payload);

// The texts the manager shows: the chat line of a success and the box text of a failure (the
// generic text 617 or 71292 when the type has no row for the code). Coded, valid until the next
// text is made.
uint32_t GuildTransactionSuccessText(unsigned type);
uint32_t GuildTransactionFailureText(unsigned type, uint32_t code);
uint32_t GuildTransactionActionText(unsigned type);
const uint16_t* GuildTransactionFailureMessage(unsigned type, uint32_t code, const char16_t* name);
// The text of the last failure box (tests); null before the first.
const uint16_t* GuildTransactionLastFailureForTests();
