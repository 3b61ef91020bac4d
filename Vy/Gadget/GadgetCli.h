// The gadget client: the world objects other than characters that the server drives (agents of
// definitions 2 and 3) and the map's props that it switches between states.
//
// The client keeps the gadget kinds the server defines, one small object per gadget agent
// (definition 2; definition 3 has none), and a text buffer for long gadget texts; it hands the
// server's gadget and prop messages to the agent view and the map through the registered host
// (GadgetCliSetHost; the null host does nothing and knows no team) and relays three of them to the
// interface. Kinds are kept for ids below GADGET_KIND_LIMIT; a larger id, an unknown kind of a new
// gadget, a prop state past the sequence table, an unknown team token and a long text past
// GADGET_LONG_TEXT_LIMIT are logged at severity 2 and dropped.
//
// GadgetCliRegister, once at start-up, registers the slot (PROP_SLOT_GADGET) and the receive
// messages 263-277. Threads: the game client's event context; no locks.
#pragma once

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GADGET_RECV_MESSAGES = 15,
    GADGET_KIND_LIMIT = 4096,
    GADGET_LONG_TEXT_LIMIT = 0x10000, // characters
    GADGET_PROP_SEQUENCES = 26,
    GADGET_KIND_FLAG_NO_VIEW = 1,
    GADGET_MSG_TEXT = 0x100000A4,      // GadgetTextMsg
    GADGET_MSG_RELAY = 0x100000A3,     // GadgetRelayMsg
    GADGET_MSG_LONG_TEXT = 0x100000A6, // GadgetTextMsg (text null when none came)
};

struct GadgetTextMsg
{
    uint32_t zero;
    uint32_t value;
    const char16_t* text;
};
struct GadgetRelayMsg
{
    uint32_t kind;
    const char16_t* text;
    uint32_t value1;
    uint32_t value2;
};

// What the client asks of the agent view and of the map's props.
enum EGadgetCall : uint32_t
{
    GADGET_VIEW_CREATE = 1, // agent, args[0] kind
    GADGET_VIEW_REMOVE,     // agent
    GADGET_VIEW_TRIGGER,    // agent
    GADGET_VIEW_VALUE,      // agent, args[0] byte
    GADGET_VIEW_TEAM,       // agent, args[0] team token
    GADGET_VIEW_STATE_ON,   // agent, args[0] state bits (bit 0 set)
    GADGET_VIEW_STATE_OFF,  // agent, args[0] state bits (bit 0 clear)
    GADGET_VIEW_BIT5,       // agent, args[0] the new value of state bit 5
    GADGET_PROP_SEQUENCE,   // prop key, args[0] sequence id, args[1] play flags
    GADGET_PROP_COLOR,      // prop key, args[0] colour id (0: the model file's textures again)
    GADGET_PROP_TINT,       // prop key, args[0] team token (0: no tint)
    GADGET_PROP_OBSTACLE,   // prop key, args[0] layer, args[1] 1 set / 0 clear flag bit 0
    GADGET_PROP_SIGHT,      // prop key, args[0] sight blocker state (1 or 2)
};
struct GadgetCall
{
    EGadgetCall op;
    uint32_t id; // agent or prop key
    uint32_t args[2];
};
struct GadgetHost
{
    void (*call)(const GadgetCall& call);
    // True when the mission client knows the team token.
    bool (*validateTeam)(uint32_t token);
};
void GadgetCliSetHost(const GadgetHost* host);

struct GadgetKind
{
    uint32_t value;
    uint32_t flags; // GADGET_KIND_FLAG_*
    uint32_t byteValue;
    const uint16_t* name; // coded; null when none
};

void GadgetCliRegister();
void* GadgetCliContextCreate();
void GadgetCliContextDestroy(void* context);
unsigned GadgetCliGetKindCount();
const GadgetKind* GadgetCliGetKind(uint32_t kind); // kind below the count (assertion)
// The gadget's own name, else its kind's; the agent must be a gadget (assertion).
const uint16_t* GadgetCliGetName(uint32_t agent);
uint32_t GadgetCliGetState(uint32_t agent); // 0 for an agent that is no gadget

// The receive table (for servers of tests and tools).
struct MsgSendDesc;
const MsgSendDesc* GadgetCliGetRecvDescs(unsigned* count);
