// The account client: what the game server keeps per account rather than per character, kept in
// one context per property context (slot PROP_SLOT_ACCOUNT): counters of account features, timed
// promotions with their warnings, and the account's unlocks (content, PvP upgrades with their value
// lists, skills) as bit sets that the interface reads directly.
//
// AccountCliRegister, once at start-up, registers the slot and the 15 account messages (receive
// ids 15-29; the client sends none). Changes reach the windows as interface messages
// (ACCOUNT_MSG_*). Server ids are range-checked where they index a bit set or a table: an id out
// of range is logged at severity 2 and dropped. Thread of the game client's event context.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vy/Const/ConstStore.h" // ACCOUNT_FEATURES, ACCOUNT_PROMOTIONS (also "no promotion")

#include <vector>

struct MsgSendDesc;

enum : unsigned
{
    ACCOUNT_PROMOTION_WARNINGS = 6,
    ACCOUNT_RECV_MESSAGES = 15,
};

enum : uint32_t
{
    ACCOUNT_MSG_FEATURE = 0x10000001,           // {feature, total, used}
    ACCOUNT_MSG_PROMOTION_REMOVED = 0x10000149, // {promotion}
    ACCOUNT_MSG_PROMOTION_ACTIVE = 0x1000014a,  // {promotion, seconds left, seconds to end, end}
    ACCOUNT_MSG_PROMOTION_WARNING = 0x1000014b, // {promotion, seconds left, 0}
    ACCOUNT_MSG_SERVER_TEXT = 0x100000c6,       // the text itself
    ACCOUNT_MSG_CONTENT_CLEAR = 0x100000a7,     // {id}
    ACCOUNT_MSG_PVP_DELETE = 0x100000a8,        // {unlock}
    ACCOUNT_MSG_SKILL_CLEAR = 0x100000a9,       // {skill}
    ACCOUNT_MSG_CONTENT_SET = 0x100000be,       // {id, value1, value2, value3}
    ACCOUNT_MSG_CONTENT_ALL = 0x100000bf,
    ACCOUNT_MSG_PVP_SET = 0x100000c0,           // {unlock, name, second text, row's first word}
    ACCOUNT_MSG_SKILL_SET = 0x100000c3,         // {skill, 0}
    ACCOUNT_MSG_SKILL_ALL = 0x100000c4,
    ACCOUNT_MSG_PVP_COMMITTED = 0x100000fc,
};

void AccountCliRegister();
void* AccountCliContextCreate();
void AccountCliContextDestroy(void* context);
// Drops the feature records, the promotions and a PvP table being received; keeps the unlocks.
void AccountCliReset();
const MsgSendDesc* AccountCliGetRecvDescs(unsigned* count);

uint32_t AccountCliGetFeatureTotal(uint32_t feature);
// total - used while used < total, else 0; 0 without a record.
uint32_t AccountCliGetFeatureAvailable(uint32_t feature);
uint32_t AccountCliGetActivePromotion();

// The bit sets (bit n is bit n % 32 of word n / 32; a bit past the array reads clear).
void AccountCliGetUnlockedSkills(const std::vector<uint32_t>** out);
void AccountCliGetPvpUnlocks(const std::vector<uint32_t>** out);
void AccountCliGetContentUnlocks(const std::vector<uint32_t>** out);
bool AccountCliPvpUnlocksReceived();
// The upgrade's name and second text (coded; valid until the next call).
void AccountCliGetPvpUnlockName(uint32_t unlock, uint32_t flags, const uint16_t** name, const uint16_t** second);
