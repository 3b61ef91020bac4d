// Short names of the field words that message descriptions are written with, so that a
// protocol's tables read like its wire format: MSGW_I1/I2/I4 integers of 1, 2 or 4 bytes on the
// wire, MSGW_DW/DW2/DW3 raw words, MSGW_WS(n) a wide string of fewer than n characters,
// MSGW_BY(n) a block of n bytes, MSGW_VAR(log2 element bytes, n) a counted array of at most n
// elements (two field words), MSGW_ST(n) a group repeated at most n times.
#pragma once

#include "Net/Msg/Msg.h"

#define MSGW_I1 MSG_FIELD(MSG_FIELD_INT, 0, 1)
#define MSGW_I2 MSG_FIELD(MSG_FIELD_INT, 0, 2)
#define MSGW_I4 MSG_FIELD(MSG_FIELD_INT, 0, 4)
#define MSGW_DW MSG_FIELD(MSG_FIELD_DWORD, 2, 1)
#define MSGW_DW2 MSG_FIELD(MSG_FIELD_DWORD_2, 2, 1)
#define MSGW_DW3 MSG_FIELD(MSG_FIELD_DWORD_3, 2, 1)
#define MSGW_WS(n) MSG_FIELD(MSG_FIELD_WSTRING, 1, (n))
#define MSGW_BY(n) MSG_FIELD(MSG_FIELD_BYTES, 0, (n))
#define MSGW_VAR(log2, n) MSG_FIELD(MSG_FIELD_VAR_COUNT, (log2), (n)), MSG_FIELD(MSG_FIELD_VAR_DATA, 0, 0)
#define MSGW_ST(n) MSG_FIELD(MSG_FIELD_STRUCT, 0, (n))
