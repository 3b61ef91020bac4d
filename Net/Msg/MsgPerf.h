// Traffic counters of the message connections and the message layer's record in each property
// context.
//
// The counters keep eight 512-ms slots of running byte totals per direction; the rate compares
// the current total with the oldest slot within the last 4,096 ms. Adding is an atomic add (a
// lock only when a new slot starts), so any thread may add; rates are read under the lock.
//
// The player slots are a table of connections by player id in each property context (slot
// PROP_SLOT_MESSAGE); MsgPropRegister installs its factory and is called once by the network
// start-up.
#pragma once

#include "Base/Rtl/Types.h"

struct MsgConn;

enum : unsigned
{
    MSG_PERF_RECV = 0,
    MSG_PERF_SEND = 1,
    MSG_PERF_COUNTERS = 2,
};

void MsgPerfAddBytes(unsigned counter, unsigned bytes);
// Bytes per second.
unsigned MsgPerfGetRate(unsigned counter);
// Restores the start-up state and replaces the clock (null: the OS clock). Tests only.
using MsgPerfClockProc = uint32_t (*)();
void MsgPerfResetForTests(MsgPerfClockProc clock);

void MsgPropRegister();
// Clears the entry playerId of the current context's table, which must hold msgConn.
void MsgPropClearConn(MsgConn* msgConn, unsigned playerId);
// Enters msgConn at playerId in the current context's table (growing it).
void MsgPropSetConn(MsgConn* msgConn, unsigned playerId);
