/*
 * Describes the wire layout of the messages the mission client sends and receives. Each array
 * starts with the message id and goes on with one word per field, in the order in which the
 * handlers' structs declare their members. Two tables collect the arrays, and a getter for each
 * hands out the table with its size. MissionCliRegister passes the send table on unchanged and
 * joins the receive table with handlers. A layout and the struct that reads it must change
 * together, because the handlers cast the unpacked record without checking it.
 */
#include "Vy/Mission/MissionCli.h"

#include "Net/Msg/MsgFieldWords.h"
#include "Vy/Mission/MissionCliLocal.h"

namespace
{
// Messages the mission client sends, in id order.
const uint32_t s_msSend136[] = {136};
// An array that holds just the id describes a message without fields.
const uint32_t s_msSend137[] = {137};
const uint32_t s_msSend138[] = {138};
const uint32_t s_msSend139[] = {139, MSGW_WS(20), MSGW_BY(8), MSGW_I4};
const uint32_t s_msSend140[] = {140};
const uint32_t s_msSend141[] = {141, MSGW_I2, MSGW_I1};
const uint32_t s_msSend142[] = {142, MSGW_I4};
const uint32_t s_msSend143[] = {143};
const uint32_t s_msSend144[] = {144, MSGW_BY(16)};
const uint32_t s_msSend145[] = {145, MSGW_I2, MSGW_I1};
const uint32_t s_msSend146[] = {146, MSGW_VAR(0, 112)};
const uint32_t s_msSend147[] = {147, MSGW_I2};
const uint32_t s_msSend148[] = {148, MSGW_I1};
const uint32_t s_msSend149[] = {149, MSGW_I1};
// MissionCliTournRequestBracket builds this message as four 32-bit words: the id, tournament
// index, bracket and value. The sender fills whole words even for the I2 and I1 fields.
const uint32_t s_msSend150[] = {150, MSGW_I4, MSGW_I2, MSGW_I1};

// Messages the mission client receives, in id order.
const uint32_t s_msRecv366[] = {366, MSGW_I1};
const uint32_t s_msRecv367[] = {367};
const uint32_t s_msRecv368[] = {368};
// The 23 field words match the 23 elements of MsgTourn::f in MissionCliTourn.cpp, so the first
// field is f[0] and the last is f[22]. Inserting a field here would shift each index after it.
const uint32_t s_msRecv369[] = {369, MSGW_I4, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_I1};
const uint32_t s_msRecv370[] = {370, MSGW_I4};
const uint32_t s_msRecv371[] = {371, MSGW_I4};
// Has the same words as 369, so one struct can read both; a change to one has to be made to the
// other.
const uint32_t s_msRecv372[] = {372, MSGW_I4, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_I1};
// This layout and that of 375 are alike and fit MsgSchedule: key, value, category and a
// 64-character name.
const uint32_t s_msRecv373[] = {373, MSGW_I4, MSGW_I2, MSGW_I1, MSGW_WS(64)};
const uint32_t s_msRecv374[] = {374, MSGW_I4, MSGW_I2};
const uint32_t s_msRecv375[] = {375, MSGW_I4, MSGW_I2, MSGW_I1, MSGW_WS(64)};
// Fits MsgEntrant: an id, two texts and 17 integers. The first of those integers is an I2, which
// is why its largest value, 0xffff, gets special treatment in MissionCliRecvTournEntrant.
const uint32_t s_msRecv376[] = {376, MSGW_I2, MSGW_WS(64), MSGW_WS(6), MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I2, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I1};
const uint32_t s_msRecv377[] = {377, MSGW_I4, MSGW_I2, MSGW_I1};
// Even a one-byte field unpacks to a 32-bit word, so MissionMsgValue can read messages whose
// single field is I1, I2 or I4.
const uint32_t s_msRecv378[] = {378, MSGW_I1};
const uint32_t s_msRecv379[] = {379};
const uint32_t s_msRecv380[] = {380, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1};
// A WS field unpacks at its full size, so the 20 here must equal the length of
// MissionMsgName::name.
const uint32_t s_msRecv381[] = {381, MSGW_WS(20)};
const uint32_t s_msRecv382[] = {382};
const uint32_t s_msRecv383[] = {383, MSGW_I4};
const uint32_t s_msRecv384[] = {384, MSGW_WS(122), MSGW_I1, MSGW_I4, MSGW_I4};
const uint32_t s_msRecv385[] = {385, MSGW_I4};
const uint32_t s_msRecv386[] = {386, MSGW_WS(122), MSGW_I1};
const uint32_t s_msRecv387[] = {387, MSGW_WS(128), MSGW_I4};
const uint32_t s_msRecv388[] = {388, MSGW_WS(128), MSGW_WS(256)};
const uint32_t s_msRecv389[] = {389, MSGW_WS(128), MSGW_I4};
const uint32_t s_msRecv390[] = {390};
const uint32_t s_msRecv391[] = {391, MSGW_I4};
// The variable block unpacks as a byte count followed by the full 1024 bytes. A larger maximum
// here needs a larger array in MissionMsgCharCreated.
const uint32_t s_msRecv392[] = {392, MSGW_BY(16), MSGW_WS(20), MSGW_I2, MSGW_VAR(0, 1024)};
const uint32_t s_msRecv393[] = {393};
const uint32_t s_msRecv394[] = {394};
const uint32_t s_msRecv395[] = {395, MSGW_I4};
const uint32_t s_msRecv396[] = {396, MSGW_I1};
const uint32_t s_msRecv397[] = {397, MSGW_I2};
const uint32_t s_msRecv398[] = {398};
const uint32_t s_msRecv399[] = {399, MSGW_I2, MSGW_I2, MSGW_I4};
const uint32_t s_msRecv400[] = {400, MSGW_I1, MSGW_I4};
// The two-byte value widens to 32 bits before MissionCliOnErrorRedirect gets it.
const uint32_t s_msRecv401[] = {401, MSGW_I2};
const uint32_t s_msRecv402[] = {402, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_WS(64), MSGW_ST(8), MSGW_WS(20)};
const uint32_t s_msRecv403[] = {403, MSGW_I2, MSGW_I1};
const uint32_t s_msRecv404[] = {404, MSGW_I1};
// The DW2 word stands for two floats, x and y, so five field words after the map file id fill six
// members of MissionMsgMapChange. The I2 after it is unpacked but not used.
const uint32_t s_msRecv405[] = {405, MSGW_I4, MSGW_DW2, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_BY(8)};
const uint32_t s_msRecv406[] = {406, MSGW_VAR(0, 1024)};
const uint32_t s_msRecv407[] = {407, MSGW_I1, MSGW_I2, MSGW_I4};
const uint32_t s_msRecv408[] = {408, MSGW_I1};
const uint32_t s_msRecv409[] = {409, MSGW_DW, MSGW_I2, MSGW_I1, MSGW_I4, MSGW_I1, MSGW_I1};
// The first I4 carries the bits of a float, which IMissionRecvServerPerf copies into one.
const uint32_t s_msRecv410[] = {410, MSGW_I4, MSGW_I4};
const uint32_t s_msRecv411[] = {411, MSGW_I2};
const uint32_t s_msRecv412[] = {412, MSGW_WS(122)};
const uint32_t s_msRecv413[] = {413, MSGW_I4, MSGW_I2, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_ST(2), MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I1, MSGW_WS(48)};
const uint32_t s_msRecv414[] = {414};
const uint32_t s_msRecv415[] = {415, MSGW_ST(16), MSGW_I2, MSGW_I4};
const uint32_t s_msRecv416[] = {416, MSGW_I1, MSGW_WS(122), MSGW_WS(122), MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_msRecv417[] = {417, MSGW_I1};
const uint32_t s_msRecv418[] = {418, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_msRecv419[] = {419, MSGW_I1, MSGW_WS(122), MSGW_WS(122)};
// The first six fields repeat those of 409, as MissionMsgEnterLoad embeds MissionMsgEnter. They
// have to stay the same in both messages.
const uint32_t s_msRecv420[] = {420, MSGW_DW, MSGW_I2, MSGW_I1, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_DW2, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_WS(20), MSGW_BY(8)};
// The first I1 is the territory, a signed byte that arrives unsigned; the handler restores the
// sign.
const uint32_t s_msRecv421[] = {421, MSGW_BY(24), MSGW_I4, MSGW_I1, MSGW_I2, MSGW_I1, MSGW_I4};
const uint32_t s_msRecv422[] = {422, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_WS(122), MSGW_I4, MSGW_WS(122), MSGW_I4, MSGW_I1, MSGW_I1};
const uint32_t s_msRecv423[] = {423, MSGW_I1};
const uint32_t s_msRecv424[] = {424, MSGW_I1, MSGW_I4};
const uint32_t s_msRecv425[] = {425, MSGW_I1, MSGW_I4};
const uint32_t s_msRecv426[] = {426, MSGW_I1};
const uint32_t s_msRecv427[] = {427, MSGW_I4};
const uint32_t s_msRecv428[] = {428, MSGW_I2, MSGW_I4, MSGW_I4, MSGW_WS(20)};
const uint32_t s_msRecv429[] = {429, MSGW_I2, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_WS(20)};
const uint32_t s_msRecv430[] = {430, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_WS(32), MSGW_WS(6)};
// Long texts come as several of these pieces, which IMissionRecvAppendText joins; 378 or 379 then
// shows the result.
const uint32_t s_msRecv431[] = {431, MSGW_WS(122)};
const uint32_t s_msRecv432[] = {432, MSGW_I4};
const uint32_t s_msRecv433[] = {433, MSGW_I2, MSGW_I1, MSGW_I4};

// A new outgoing message needs its array, a row here and a higher MISSION_SEND_MESSAGES.
const MsgSendDesc s_missionSend[] = {
    MsgSendRow(s_msSend136),
    MsgSendRow(s_msSend137),
    MsgSendRow(s_msSend138),
    MsgSendRow(s_msSend139),
    MsgSendRow(s_msSend140),
    MsgSendRow(s_msSend141),
    MsgSendRow(s_msSend142),
    MsgSendRow(s_msSend143),
    MsgSendRow(s_msSend144),
    MsgSendRow(s_msSend145),
    MsgSendRow(s_msSend146),
    MsgSendRow(s_msSend147),
    MsgSendRow(s_msSend148),
    MsgSendRow(s_msSend149),
    MsgSendRow(s_msSend150),
};
// These rows use the send descriptor type because they hold a layout and no handler;
// MissionCliRegister adds the handler for each. There are 68 rows, for the ids 366 to 433 without
// gaps.
const MsgSendDesc s_missionRecvDescs[] = {
    MsgSendRow(s_msRecv366),
    MsgSendRow(s_msRecv367),
    MsgSendRow(s_msRecv368),
    MsgSendRow(s_msRecv369),
    MsgSendRow(s_msRecv370),
    MsgSendRow(s_msRecv371),
    MsgSendRow(s_msRecv372),
    MsgSendRow(s_msRecv373),
    MsgSendRow(s_msRecv374),
    MsgSendRow(s_msRecv375),
    MsgSendRow(s_msRecv376),
    MsgSendRow(s_msRecv377),
    MsgSendRow(s_msRecv378),
    MsgSendRow(s_msRecv379),
    MsgSendRow(s_msRecv380),
    MsgSendRow(s_msRecv381),
    MsgSendRow(s_msRecv382),
    MsgSendRow(s_msRecv383),
    MsgSendRow(s_msRecv384),
    MsgSendRow(s_msRecv385),
    MsgSendRow(s_msRecv386),
    MsgSendRow(s_msRecv387),
    MsgSendRow(s_msRecv388),
    MsgSendRow(s_msRecv389),
    MsgSendRow(s_msRecv390),
    MsgSendRow(s_msRecv391),
    MsgSendRow(s_msRecv392),
    MsgSendRow(s_msRecv393),
    MsgSendRow(s_msRecv394),
    MsgSendRow(s_msRecv395),
    MsgSendRow(s_msRecv396),
    MsgSendRow(s_msRecv397),
    MsgSendRow(s_msRecv398),
    MsgSendRow(s_msRecv399),
    MsgSendRow(s_msRecv400),
    MsgSendRow(s_msRecv401),
    MsgSendRow(s_msRecv402),
    MsgSendRow(s_msRecv403),
    MsgSendRow(s_msRecv404),
    MsgSendRow(s_msRecv405),
    MsgSendRow(s_msRecv406),
    MsgSendRow(s_msRecv407),
    MsgSendRow(s_msRecv408),
    MsgSendRow(s_msRecv409),
    MsgSendRow(s_msRecv410),
    MsgSendRow(s_msRecv411),
    MsgSendRow(s_msRecv412),
    MsgSendRow(s_msRecv413),
    MsgSendRow(s_msRecv414),
    MsgSendRow(s_msRecv415),
    MsgSendRow(s_msRecv416),
    MsgSendRow(s_msRecv417),
    MsgSendRow(s_msRecv418),
    MsgSendRow(s_msRecv419),
    MsgSendRow(s_msRecv420),
    MsgSendRow(s_msRecv421),
    MsgSendRow(s_msRecv422),
    MsgSendRow(s_msRecv423),
    MsgSendRow(s_msRecv424),
    MsgSendRow(s_msRecv425),
    MsgSendRow(s_msRecv426),
    MsgSendRow(s_msRecv427),
    MsgSendRow(s_msRecv428),
    MsgSendRow(s_msRecv429),
    MsgSendRow(s_msRecv430),
    MsgSendRow(s_msRecv431),
    MsgSendRow(s_msRecv432),
    MsgSendRow(s_msRecv433),
};
// The getters report these constants and not the table sizes, so a missing or extra row has to
// stop the build. Otherwise a reader of the table would run past its end or miss its last rows.
static_assert(sizeof(s_missionSend) / sizeof(s_missionSend[0]) == MISSION_SEND_MESSAGES);
static_assert(sizeof(s_missionRecvDescs) / sizeof(s_missionRecvDescs[0]) == MISSION_RECV_MESSAGES);
} // namespace

const MsgSendDesc* MissionCliGetSendTable(unsigned* count)
{
    *count = MISSION_SEND_MESSAGES;
    // The table is static and read-only, so the caller keeps the pointer without freeing it.
    return s_missionSend;
}

const MsgSendDesc* MissionCliGetRecvDescs(unsigned* count)
{
    *count = MISSION_RECV_MESSAGES;
    // The rows come in id order, but callers can find a message by the first word of its layout,
    // as MissionCliRegister does.
    return s_missionRecvDescs;
}
