/*
 * Holds the wire layouts of two protocols as constant tables and hands them out by pointer. Each
 * layout is an array of 32-bit words: the message id, then one packed word per field in order. The
 * rows below gather the arrays by protocol and direction, and IFill puts a send list and a receive
 * list with their lengths into the caller's GcProtoTables. Ids belong to one protocol and one
 * direction, so the same number describes unrelated layouts in different lists. Nothing here
 * changes at run time, and the getters can be called in any order.
 */
#include "Net/Proto/GcProto.h"

namespace
{
// Shortens the tables and fixes the word type. Being constexpr, it lets the layout arrays be built
// at compile time, with no dependence on the order of static initialisation.
constexpr uint32_t F(unsigned type, unsigned index, unsigned count)
{
    return MSG_FIELD(type, index, count);
}

// The first word is the plain message id, not packed by F; fields start at the second word. The id
// here, in the array's name and in its row further down must agree.
const uint32_t s_authSend0[] = {0, F(MSG_FIELD_INT, 0, 4)};
// Unlike most of its neighbours this layout has no leading INT; it is two strings with a count of
// 32 each.
const uint32_t s_authSend1[] = {1, F(MSG_FIELD_WSTRING, 1, 32), F(MSG_FIELD_WSTRING, 1, 32)};
const uint32_t s_authSend2[] = {2, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16)};
const uint32_t s_authSend4[] = {4, F(MSG_FIELD_INT, 0, 4)};
// BYTES_PRIVATE occurs only in the send layouts 5, 25 and 57, with a count of 20 each time. It is
// a field type separate from BYTES, so keep the distinction when editing these rows.
const uint32_t s_authSend5[] = {5, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES_PRIVATE, 0, 20), F(MSG_FIELD_BYTES_PRIVATE, 0, 20), F(MSG_FIELD_WSTRING, 1, 64)};
const uint32_t s_authSend6[] = {6, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
// Layouts 7, 8 and 10 have the same fields and differ only in their id, so a mix-up between them
// would not show in the field list.
const uint32_t s_authSend7[] = {7, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_authSend8[] = {8, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 20)};
// Variable data takes two adjacent words: VAR_COUNT carries the number, 64 here, and the VAR_DATA
// directly after it has 0 for both index and count. The two words must stay together and in this
// order.
const uint32_t s_authSend9[] = {9, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_VAR_COUNT, 0, 64), F(MSG_FIELD_VAR_DATA, 0, 0)};
const uint32_t s_authSend10[] = {10, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_authSend11[] = {11, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend12[] = {12, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16)};
const uint32_t s_authSend13[] = {13, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend14[] = {14, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend16[] = {16, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend17[] = {17, F(MSG_FIELD_WSTRING, 1, 256)};
const uint32_t s_authSend20[] = {20, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 64), F(MSG_FIELD_WSTRING, 1, 64), F(MSG_FIELD_WSTRING, 1, 256)};
const uint32_t s_authSend22[] = {22, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend23[] = {23, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend24[] = {24, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 64)};
const uint32_t s_authSend25[] = {25, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES_PRIVATE, 0, 20), F(MSG_FIELD_BYTES_PRIVATE, 0, 20)};
const uint32_t s_authSend26[] = {26, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_authSend27[] = {27, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_authSend32[] = {32, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_VAR_COUNT, 0, 512), F(MSG_FIELD_VAR_DATA, 0, 0)};
const uint32_t s_authSend33[] = {33, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend34[] = {34, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend35[] = {35, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend37[] = {37, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16)};
// The only INT in the authentication send layouts whose count is 1 instead of 4.
const uint32_t s_authSend38[] = {38, F(MSG_FIELD_INT, 0, 1)};
const uint32_t s_authSend39[] = {39, F(MSG_FIELD_INT, 0, 4)};
// Seven strings follow the INT, with counts 28, 28, 32, 32, 12, 28 and 28. Several neighbours
// share a count, so swapping two of them would leave the array looking the same.
const uint32_t s_authSend40[] = {40, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 28), F(MSG_FIELD_WSTRING, 1, 28), F(MSG_FIELD_WSTRING, 1, 32), F(MSG_FIELD_WSTRING, 1, 32), F(MSG_FIELD_WSTRING, 1, 12), F(MSG_FIELD_WSTRING, 1, 28), F(MSG_FIELD_WSTRING, 1, 28)};
const uint32_t s_authSend41[] = {41, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend42[] = {42, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 20)};
// Two variable blocks in one message, each with its own VAR_COUNT and VAR_DATA pair. These are the
// only VAR_COUNT words here with index 2; the others use 0.
const uint32_t s_authSend44[] = {44, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 8), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_VAR_COUNT, 2, 128), F(MSG_FIELD_VAR_DATA, 0, 0), F(MSG_FIELD_VAR_COUNT, 2, 128), F(MSG_FIELD_VAR_DATA, 0, 0)};
const uint32_t s_authSend45[] = {45, F(MSG_FIELD_INT, 0, 4)};
// A message may consist of its id alone; the array then has one word and no fields.
const uint32_t s_authSend46[] = {46};
const uint32_t s_authSend49[] = {49, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authSend53[] = {53, F(MSG_FIELD_INT, 0, 4)};
// Same fields as send layout 42; only the id differs.
const uint32_t s_authSend55[] = {55, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_authSend56[] = {56, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 32)};
const uint32_t s_authSend57[] = {57, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES_PRIVATE, 0, 20), F(MSG_FIELD_WSTRING, 1, 64)};
// Receive layouts start here and their ids count from 0 again. Receive 2, for example, is two
// INTs, while send 2 is an INT and 16 BYTES.
const uint32_t s_authRecv0[] = {0, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv1[] = {1, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv2[] = {2, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv3[] = {3, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
// The count of 2048 is the largest of any string in these tables.
const uint32_t s_authRecv4[] = {4, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 2048)};
const uint32_t s_authRecv7[] = {7, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_VAR_COUNT, 0, 64), F(MSG_FIELD_VAR_DATA, 0, 0)};
const uint32_t s_authRecv8[] = {8, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 24), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv9[] = {9, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 24), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv10[] = {10, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_authRecv11[] = {11, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_authRecv12[] = {12, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 256)};
const uint32_t s_authRecv13[] = {13, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 256), F(MSG_FIELD_WSTRING, 1, 256)};
// Receive layouts 16 and 18 have identical fields, so a change to one should be checked against
// the other.
const uint32_t s_authRecv16[] = {16, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 256)};
// Variable data need not come last: two INTs, with counts 1 and 4, follow the VAR_DATA here. They
// have no fixed offset in the message, since the data before them varies in length.
const uint32_t s_authRecv17[] = {17, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 8), F(MSG_FIELD_BYTES, 0, 8), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_VAR_COUNT, 0, 200), F(MSG_FIELD_VAR_DATA, 0, 0), F(MSG_FIELD_INT, 0, 1), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv18[] = {18, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 20), F(MSG_FIELD_WSTRING, 1, 256)};
const uint32_t s_authRecv19[] = {19, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv20[] = {20, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv22[] = {22, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_VAR_COUNT, 0, 2048), F(MSG_FIELD_VAR_DATA, 0, 0)};
// The only authentication receive layout that does not begin with an INT of count 4; the variable
// block, with a count of 4096, is the whole message.
const uint32_t s_authRecv23[] = {23, F(MSG_FIELD_VAR_COUNT, 0, 4096), F(MSG_FIELD_VAR_DATA, 0, 0)};
const uint32_t s_authRecv24[] = {24, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 8), F(MSG_FIELD_BYTES, 0, 8), F(MSG_FIELD_VAR_COUNT, 0, 200), F(MSG_FIELD_VAR_DATA, 0, 0)};
// The only STRUCT field in these tables.
const uint32_t s_authRecv26[] = {26, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_STRUCT, 0, 11), F(MSG_FIELD_INT, 0, 1), F(MSG_FIELD_INT, 0, 1)};
const uint32_t s_authRecv27[] = {27, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv28[] = {28, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_authRecv29[] = {29, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
// INT counts of 4, 2, 1 and 1 appear side by side, so the counts matter as much as the order.
// Layout 33 repeats the same fields under its own id.
const uint32_t s_authRecv32[] = {32, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 2), F(MSG_FIELD_INT, 0, 1), F(MSG_FIELD_INT, 0, 1), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_authRecv33[] = {33, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 2), F(MSG_FIELD_INT, 0, 1), F(MSG_FIELD_INT, 0, 1), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_authRecv35[] = {35, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_WSTRING, 1, 16)};
const uint32_t s_authRecv38[] = {38, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
// The game protocol's lists are short and do not start at 0: ids 8 to 11 are sent and 10 to 14
// received.
const uint32_t s_gameSend8[] = {8};
const uint32_t s_gameSend9[] = {9, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
// The longest layout here: 14 fields after the id, 15 words in all. Its 16 and 12 BYTES blocks are
// separated by three INTs, and seven more INTs come before the strings.
const uint32_t s_gameSend10[] = {10, F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_BYTES, 0, 12), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 64), F(MSG_FIELD_WSTRING, 1, 20)};
const uint32_t s_gameSend11[] = {11, F(MSG_FIELD_BYTES, 0, 16), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 16), F(MSG_FIELD_WSTRING, 1, 128)};
const uint32_t s_gameRecv10[] = {10, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_gameRecv11[] = {11, F(MSG_FIELD_INT, 0, 4)};
const uint32_t s_gameRecv12[] = {12};
const uint32_t s_gameRecv13[] = {13, F(MSG_FIELD_INT, 0, 4)};
// Same fields as authentication receive layout 13, but under the game protocol, where 14 is a
// separate id.
const uint32_t s_gameRecv14[] = {14, F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_INT, 0, 4), F(MSG_FIELD_WSTRING, 1, 256), F(MSG_FIELD_WSTRING, 1, 256)};

// Rows ascend by id, but the ids have gaps, so a row's position is not its id: id 3 is absent and
// id 4 sits at position 3. A new message needs both its array above and a row here, put in id
// order; without the row it is not part of the table handed out.
const MsgSendDesc s_authSend[] = {
    MsgSendRow(s_authSend0),
    MsgSendRow(s_authSend1),
    MsgSendRow(s_authSend2),
    MsgSendRow(s_authSend4),
    MsgSendRow(s_authSend5),
    MsgSendRow(s_authSend6),
    MsgSendRow(s_authSend7),
    MsgSendRow(s_authSend8),
    MsgSendRow(s_authSend9),
    MsgSendRow(s_authSend10),
    MsgSendRow(s_authSend11),
    MsgSendRow(s_authSend12),
    MsgSendRow(s_authSend13),
    MsgSendRow(s_authSend14),
    MsgSendRow(s_authSend16),
    MsgSendRow(s_authSend17),
    MsgSendRow(s_authSend20),
    MsgSendRow(s_authSend22),
    MsgSendRow(s_authSend23),
    MsgSendRow(s_authSend24),
    MsgSendRow(s_authSend25),
    MsgSendRow(s_authSend26),
    MsgSendRow(s_authSend27),
    MsgSendRow(s_authSend32),
    MsgSendRow(s_authSend33),
    MsgSendRow(s_authSend34),
    MsgSendRow(s_authSend35),
    MsgSendRow(s_authSend37),
    MsgSendRow(s_authSend38),
    MsgSendRow(s_authSend39),
    MsgSendRow(s_authSend40),
    MsgSendRow(s_authSend41),
    MsgSendRow(s_authSend42),
    MsgSendRow(s_authSend44),
    MsgSendRow(s_authSend45),
    MsgSendRow(s_authSend46),
    MsgSendRow(s_authSend49),
    MsgSendRow(s_authSend53),
    MsgSendRow(s_authSend55),
    MsgSendRow(s_authSend56),
    MsgSendRow(s_authSend57),
};

// The gaps differ from those of the send list: 5 and 6 are absent here, so id 7 sits at position
// 5.
const MsgSendDesc s_authRecv[] = {
    MsgSendRow(s_authRecv0),
    MsgSendRow(s_authRecv1),
    MsgSendRow(s_authRecv2),
    MsgSendRow(s_authRecv3),
    MsgSendRow(s_authRecv4),
    MsgSendRow(s_authRecv7),
    MsgSendRow(s_authRecv8),
    MsgSendRow(s_authRecv9),
    MsgSendRow(s_authRecv10),
    MsgSendRow(s_authRecv11),
    MsgSendRow(s_authRecv12),
    MsgSendRow(s_authRecv13),
    MsgSendRow(s_authRecv16),
    MsgSendRow(s_authRecv17),
    MsgSendRow(s_authRecv18),
    MsgSendRow(s_authRecv19),
    MsgSendRow(s_authRecv20),
    MsgSendRow(s_authRecv22),
    MsgSendRow(s_authRecv23),
    MsgSendRow(s_authRecv24),
    MsgSendRow(s_authRecv26),
    MsgSendRow(s_authRecv27),
    MsgSendRow(s_authRecv28),
    MsgSendRow(s_authRecv29),
    MsgSendRow(s_authRecv32),
    MsgSendRow(s_authRecv33),
    MsgSendRow(s_authRecv35),
    MsgSendRow(s_authRecv38),
};

// Position 0 holds id 8, so code that looks up a message must compare ids and not index by them.
const MsgSendDesc s_gameSend[] = {
    MsgSendRow(s_gameSend8),
    MsgSendRow(s_gameSend9),
    MsgSendRow(s_gameSend10),
    MsgSendRow(s_gameSend11),
};

// Ids 10 and 11 are also in the send list above with other fields, so the direction must be known
// before a row is chosen.
const MsgSendDesc s_gameRecv[] = {
    MsgSendRow(s_gameRecv10),
    MsgSendRow(s_gameRecv11),
    MsgSendRow(s_gameRecv12),
    MsgSendRow(s_gameRecv13),
    MsgSendRow(s_gameRecv14),
};

// Taking the arrays by reference lets the compiler deduce S and R, so the counts follow the tables
// when rows are added. The authentication protocol gives 41 and 28, the game protocol 4 and 5.
template <unsigned S, unsigned R>
void IFill(GcProtoTables* out, const MsgSendDesc (&send)[S], const MsgSendDesc (&recv)[R])
{
    // The pointers lead to static arrays: they stay valid until the process exits, and the caller
    // must not free them.
    out->send = send;
    out->sendCount = S;
    out->recv = recv;
    out->recvCount = R;
}
} // namespace

void GcAuthProtoGet(GcProtoTables* out)
{
    IFill(out, s_authSend, s_authRecv);
}

void GcGameProtoGet(GcProtoTables* out)
{
    IFill(out, s_gameSend, s_gameRecv);
}
