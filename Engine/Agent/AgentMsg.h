// The agents' part of the game protocol: the 18 messages the server sends (ids 30..47) and the 2
// the client sends (12: the server's ticks have stopped, 13: they came back).
//
// The descriptions are plain field-word arrays of the message layer (id, then one field word per
// field); the network side registers them with AgentMsgDispatch as the handler of every received
// row. A handler receives the unpacked message: the 32-bit id, then each field as 32-bit words
// (a position is two words, a float is its bit pattern).
//
// Received messages change the synchronised twin of an agent; most also change the predicted twin
// at once, while movements reach it through the tracking of the server's recorded movement. Times
// inside messages are synchronised-clock times. 30 advances the synchronised clock and measures
// the drift of the predicted one; 31 sets both clocks.
//
// Nothing in a message is trusted: a message for an id without an agent (or a creation for an id
// that has one, or beyond AGENT_MAX_ID), a position outside the world rectangle, a number that is
// not finite, a speed, radius or facing mode out of range (a maximum speed above the world
// rectangle's larger side per second among them), or an unregistered def is logged at
// severity 2 ("Agent: ...") and dropped; the handler still answers success, so the connection
// stays up.
//
// Thread: the game thread, with the property context that holds the agents current.
#pragma once

#include "Base/Rtl/Types.h"

constexpr uint32_t AGENT_MAX_ID = 0x100000; // agent ids are indices: larger ones are refused

enum : uint32_t
{
    AGENT_MSG_FIRST = 30,
    AGENT_MSG_TIME_TICK = 30,
    AGENT_MSG_SET_TIME = 31,
    AGENT_MSG_CREATE = 32,
    AGENT_MSG_REMOVE = 33,
    AGENT_MSG_EVENT = 34,
    AGENT_MSG_POSITION_CHECK = 35,
    AGENT_MSG_CREATION_WORD = 36,
    AGENT_MSG_FACING = 37,
    AGENT_MSG_FLAGS = 38,
    AGENT_MSG_MAX_SPEED = 39,
    AGENT_MSG_STOP = 40,
    AGENT_MSG_MOVE = 41,
    AGENT_MSG_MOVE_TO_AGENT = 42,
    AGENT_MSG_MOVE_SPEED = 43,
    AGENT_MSG_TELEPORT = 44,
    AGENT_MSG_STOP_TURN = 45,
    AGENT_MSG_TURN = 46,
    AGENT_MSG_TEAM_TOKEN = 47,
    AGENT_MSG_LAST = 47,
    AGENT_MSG_RECV_COUNT = 18,
    // Sent.
    AGENT_MSG_TICKS_STOPPED = 12,
    AGENT_MSG_TICKS_BACK = 13,
};

struct AgentMsgDesc
{
    const uint32_t* cmds; // id, then the field words
    unsigned count;
};

// The 18 received rows in id order, and the 2 sent rows (12, 13).
const AgentMsgDesc* AgentMsgRecvDescs(unsigned* count);
const AgentMsgDesc* AgentMsgSendDescs(unsigned* count);
// 32-bit words of an unpacked message of that id (0 for an id that is not the agents').
unsigned AgentMsgWords(uint32_t id);

// The handler of every received row: always 1.
int AgentMsgDispatch(const void* msg, void* context);
