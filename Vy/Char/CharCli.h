// The character client: the game server's view of the player's characters and of every character
// agent in view, kept in one context per property context (slot PROP_SLOT_CHARACTER).
//
// CharCliRegister, once at start-up, registers the slot's factory and destroyer and the
// character messages of the game channel (send ids 14-98 and 192-193, receive ids 48-253). Every
// received message is decoded by the message layer; its handler applies it to the current
// context and answers 1: no message of these tables closes the connection. Senders drop their
// message while there is no game connection.
//
// Threads: the thread of the game client's event context; no locks. Failure: server values out
// of range are logged at severity 2 and dropped, never asserted on.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    CHAR_STATS = 15,
    CHAR_FACTION_VALUES = 4,
    CHAR_SEND_MESSAGES = 86,
    CHAR_RECV_MESSAGES = 203,
};

struct CharMapPoint
{
    float x, y;
    uint32_t plane;
};

void CharCliRegister();

// The context of the current property context.
void* CharCliContextCreate();
void CharCliContextDestroy(void* context);
// Returns the current context to its no-game state.
void CharCliReset();

// Message tables (for servers of tests and tools): descriptions in ascending id order.
struct MsgSendDesc;
const MsgSendDesc* CharCliGetSendTable(unsigned* count);
const MsgSendDesc* CharCliGetRecvDescs(unsigned* count);

// Sends a character preference record (message 69, at most 256 bytes): 1 when it went out, 0
// when it is too long or there is no game connection.
int CharCliSendPrefData(unsigned bytes, const void* data);

// Sends a filled record (message id first) on the game connection; dropped without one.
void CharCliSend(const void* record, unsigned bytes);

// Accessors of the context's map state.
CharMapPoint CharCliGetMapTarget();
CharMapPoint CharCliGetReportedPosition();
uint32_t CharCliGetClientFlags();
uint32_t CharCliGetControlledPlayerId();
uint32_t CharCliGetPendingStat();
uint32_t CharCliGetStat(unsigned stat);          // the shown value
uint32_t CharCliGetFactionValue(unsigned index);
uint32_t CharCliGetDisplayFlags();

// The coded name of a player for text substitution, or null when the player is unknown.
const uint16_t* CharCliPlayerGetName(uint32_t playerId);

// Stats, faction values and visibility flags.
enum : unsigned
{
    CHAR_STATS_VIS = 8,
    CHAR_MSG_STAT_CHANGED = 0x10000066,  // the stat's index as the first argument
    CHAR_MSG_FACTION_1 = 0x10000068,     // .. 0x1000006B: faction values 1 to 4, no payload
    CHAR_MSG_VIS_FLAGS = 0x1000006C,     // {mask, new flags}
};
int CharCliCompareStats1And3();
uint32_t CharCliStatsVisTest(unsigned vis);

// Where stat commits wait for the agent view to reach the moment of the change: the procedure
// runs the callback when the view's event queue gets there. Null (the default) runs it at once,
// as with no event queue.
using CharCliQueueProc = void (*)(void (*callback)());
void CharCliSetQueueProc(CharCliQueueProc proc);
