// The message descriptions of the authentication protocol (id 3) and of the game protocol's
// connection level (id 0) with the two reports the game handshake sends: the data that the
// protocol modules register with their handlers, and that servers of tests and fuzz targets read.
#pragma once

#include "Net/Msg/Msg.h"

enum : unsigned
{
    GC_PROTOCOL_GAME = 0,
    GC_PROTOCOL_AUTH = 3,
};

// Received rows are descriptions without handlers, in ascending id order.
struct GcProtoTables
{
    const MsgSendDesc* send;
    unsigned sendCount;
    const MsgSendDesc* recv;
    unsigned recvCount;
};

void GcAuthProtoGet(GcProtoTables* out);
void GcGameProtoGet(GcProtoTables* out);
