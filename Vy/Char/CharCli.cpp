/*
 * Defines the character client's message layouts, wires received messages to their handlers and
 * owns the life of the shared character context. CharCliRegister must run first: it installs the
 * context's create and destroy functions and registers the send and receive tables on a message
 * channel. From then on a received record goes to the handler whose table claims its id, or to a
 * default that accepts it. Handlers and getters reach the state through CharCliGetContext, which
 * needs the context's slot to be filled. Outgoing records pass through CharCliSend or
 * CharCliSendPrefData to the current game connection.
 */
#include "Vy/Char/CharCli.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/MsgFieldWords.h"
#include "Vy/Char/CharCliLocal.h"
#include "Vy/Char/CharObject.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Messages the character client sends, in id order.
const uint32_t s_chSend14[] = {14, MSGW_DW, MSGW_I4, MSGW_I4};
// In each layout the first word is the message id and the rest are field codes in the order of the
// record. The code that fills or reads the record uses a plain struct, so reordering or inserting
// a field here means changing that struct in the same step.
const uint32_t s_chSend15[] = {15, MSGW_DW, MSGW_I4, MSGW_I4};
const uint32_t s_chSend16[] = {16, MSGW_DW, MSGW_VAR(2, 16), MSGW_VAR(2, 16)};
const uint32_t s_chSend17[] = {17, MSGW_I4};
const uint32_t s_chSend18[] = {18, MSGW_I4};
// A layout with the id alone describes a message without fields; its record is a single word.
const uint32_t s_chSend19[] = {19};
const uint32_t s_chSend20[] = {20, MSGW_I4, MSGW_I1};
const uint32_t s_chSend21[] = {21, MSGW_DW, MSGW_I4};
const uint32_t s_chSend22[] = {22, MSGW_DW, MSGW_DW};
const uint32_t s_chSend23[] = {23, MSGW_DW};
const uint32_t s_chSend24[] = {24, MSGW_I4};
const uint32_t s_chSend25[] = {25, MSGW_DW, MSGW_I4};
const uint32_t s_chSend26[] = {26, MSGW_DW, MSGW_DW2, MSGW_I4};
const uint32_t s_chSend27[] = {27, MSGW_DW2, MSGW_I4};
const uint32_t s_chSend28[] = {28, MSGW_DW, MSGW_I4, MSGW_I4, MSGW_DW};
const uint32_t s_chSend29[] = {29, MSGW_DW, MSGW_I4, MSGW_I4};
const uint32_t s_chSend30[] = {30, MSGW_I2};
const uint32_t s_chSend31[] = {31, MSGW_I2};
const uint32_t s_chSend32[] = {32, MSGW_I1};
// Filled from CharMsgBuffRequest in CharBuff.cpp: id, agent and buffId, three words or 12 bytes.
const uint32_t s_chSend33[] = {33, MSGW_DW, MSGW_I4};
// Same shape as 33 and sent from the same struct, but the last word is a skill rather than a
// buffId. Only the id tells the two apart.
const uint32_t s_chSend34[] = {34, MSGW_DW, MSGW_I4};
const uint32_t s_chSend35[] = {35, MSGW_I1, MSGW_DW};
const uint32_t s_chSend36[] = {36, MSGW_DW, MSGW_I4};
const uint32_t s_chSend37[] = {37, MSGW_DW, MSGW_I4, MSGW_I4};
const uint32_t s_chSend38[] = {38, MSGW_DW, MSGW_I1};
const uint32_t s_chSend39[] = {39, MSGW_DW, MSGW_I4, MSGW_I4, MSGW_I1};
const uint32_t s_chSend40[] = {40};
// CharCliBuffSendMsg41 sends this as a bare array of two words, 8 bytes in all.
const uint32_t s_chSend41[] = {41, MSGW_I4};
const uint32_t s_chSend42[] = {42, MSGW_I4};
const uint32_t s_chSend43[] = {43, MSGW_I4, MSGW_VAR(2, 16)};
const uint32_t s_chSend44[] = {44, MSGW_I4, MSGW_I1};
// There is no row for id 45, so a row's position stops being its id minus 14 here: 44 sits at
// index 30 and 46 at index 31. Look rows up by their first word, not by arithmetic on the id.
const uint32_t s_chSend46[] = {46};
const uint32_t s_chSend47[] = {47, MSGW_I4};
const uint32_t s_chSend48[] = {48, MSGW_I4};
const uint32_t s_chSend49[] = {49, MSGW_DW, MSGW_I4};
const uint32_t s_chSend50[] = {50, MSGW_I1};
const uint32_t s_chSend51[] = {51, MSGW_DW};
const uint32_t s_chSend52[] = {52, MSGW_I4, MSGW_I1, MSGW_VAR(2, 4)};
const uint32_t s_chSend53[] = {53, MSGW_I4, MSGW_I1, MSGW_I4};
const uint32_t s_chSend54[] = {54, MSGW_I4, MSGW_WS(32), MSGW_WS(6)};
const uint32_t s_chSend55[] = {55, MSGW_I4, MSGW_VAR(2, 4)};
const uint32_t s_chSend56[] = {56, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I2, MSGW_I1};
const uint32_t s_chSend57[] = {57, MSGW_DW, MSGW_I1};
const uint32_t s_chSend58[] = {58, MSGW_I4, MSGW_VAR(2, 4)};
const uint32_t s_chSend59[] = {59, MSGW_I4};
const uint32_t s_chSend60[] = {60, MSGW_I4};
const uint32_t s_chSend61[] = {61, MSGW_DW2, MSGW_I4, MSGW_DW2, MSGW_I4};
const uint32_t s_chSend62[] = {62, MSGW_DW2, MSGW_I4};
// Sent and received ids are separate number ranges that overlap. This 63 carries two fields, while
// the received 63 carries five and adds a buff source, so an id means nothing without its
// direction.
const uint32_t s_chSend63[] = {63, MSGW_DW, MSGW_I1};
const uint32_t s_chSend64[] = {64, MSGW_I4, MSGW_I4};
const uint32_t s_chSend65[] = {65, MSGW_DW, MSGW_I1};
const uint32_t s_chSend66[] = {66, MSGW_DW};
const uint32_t s_chSend67[] = {67, MSGW_I1};
const uint32_t s_chSend68[] = {68, MSGW_I4};
// Built by CharCliSendPrefData. In the record this one field code takes a count word followed by a
// full 256-byte buffer, which is why that function's struct has two members for it.
const uint32_t s_chSend69[] = {69, MSGW_VAR(0, 256)};
const uint32_t s_chSend70[] = {70, MSGW_I4, MSGW_I4, MSGW_DW, MSGW_I1};
const uint32_t s_chSend71[] = {71, MSGW_DW2, MSGW_I4};
const uint32_t s_chSend72[] = {72, MSGW_DW2, MSGW_I4};
const uint32_t s_chSend73[] = {73, MSGW_DW};
const uint32_t s_chSend74[] = {74, MSGW_I1, MSGW_I4, MSGW_VAR(2, 16), MSGW_I4, MSGW_VAR(2, 16)};
const uint32_t s_chSend75[] = {75, MSGW_I1};
const uint32_t s_chSend76[] = {76, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_VAR(2, 16), MSGW_I4, MSGW_VAR(2, 16)};
const uint32_t s_chSend77[] = {77, MSGW_I1, MSGW_I4, MSGW_VAR(2, 16), MSGW_VAR(0, 16), MSGW_I4, MSGW_VAR(2, 16), MSGW_VAR(0, 16)};
const uint32_t s_chSend78[] = {78, MSGW_I1, MSGW_WS(122)};
const uint32_t s_chSend79[] = {79, MSGW_I1, MSGW_I2, MSGW_I1};
const uint32_t s_chSend80[] = {80, MSGW_DW, MSGW_I1, MSGW_I2, MSGW_I1};
const uint32_t s_chSend81[] = {81, MSGW_DW, MSGW_I1};
const uint32_t s_chSend82[] = {82, MSGW_DW, MSGW_I4};
const uint32_t s_chSend83[] = {83, MSGW_I4};
const uint32_t s_chSend84[] = {84, MSGW_I4, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1};
const uint32_t s_chSend85[] = {85, MSGW_I4};
const uint32_t s_chSend86[] = {86, MSGW_I2, MSGW_I4};
const uint32_t s_chSend87[] = {87, MSGW_I4, MSGW_I4};
const uint32_t s_chSend88[] = {88, MSGW_I4};
const uint32_t s_chSend89[] = {89};
const uint32_t s_chSend90[] = {90};
const uint32_t s_chSend91[] = {91, MSGW_I4};
const uint32_t s_chSend92[] = {92, MSGW_DW, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chSend93[] = {93, MSGW_DW, MSGW_VAR(2, 8)};
const uint32_t s_chSend94[] = {94, MSGW_DW, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chSend95[] = {95, MSGW_DW, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chSend96[] = {96, MSGW_I1, MSGW_I1};
const uint32_t s_chSend97[] = {97, MSGW_WS(32)};
const uint32_t s_chSend98[] = {98, MSGW_WS(32), MSGW_I1};
// The ids jump from 98 to 192. In the table 98 is at index 83 and this row at index 84.
const uint32_t s_chSend192[] = {192, MSGW_WS(32), MSGW_I1};
const uint32_t s_chSend193[] = {193, MSGW_DW, MSGW_DW};

// Messages the character client receives, in id order.
const uint32_t s_chRecv48[] = {48, MSGW_WS(32), MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
// The receive layouts follow the same form as the send layouts. A handler casts the decoded record
// straight to its own struct with no check of its own, so the layout and the struct have to agree
// field by field.
const uint32_t s_chRecv49[] = {49, MSGW_WS(32)};
const uint32_t s_chRecv50[] = {50, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv51[] = {51, MSGW_WS(64)};
const uint32_t s_chRecv52[] = {52, MSGW_I2, MSGW_DW};
const uint32_t s_chRecv53[] = {53, MSGW_DW, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv54[] = {54, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv55[] = {55, MSGW_DW, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv56[] = {56, MSGW_DW, MSGW_I1};
const uint32_t s_chRecv57[] = {57, MSGW_DW, MSGW_I1};
const uint32_t s_chRecv58[] = {58, MSGW_DW, MSGW_VAR(2, 48)};
const uint32_t s_chRecv59[] = {59, MSGW_DW, MSGW_I1, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv60[] = {60, MSGW_I2, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv61[] = {61, MSGW_WS(8), MSGW_WS(128), MSGW_I1, MSGW_I4};
const uint32_t s_chRecv62[] = {62, MSGW_DW};
// Read as CharMsgBuffSourceAdd: target agent, agent, skill, value, buffId. The skill has a
// narrower code than the value, yet the struct reads it as a full 32-bit word, so the decoded
// record is wider than the field code suggests.
const uint32_t s_chRecv63[] = {63, MSGW_DW, MSGW_DW, MSGW_I2, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv64[] = {64, MSGW_DW, MSGW_I4};
// Same field codes as 63, but CharMsgBuffTargetAdd reads the first two the other way round: here
// the first agent is the one whose list changes and the second is the source.
const uint32_t s_chRecv65[] = {65, MSGW_DW, MSGW_DW, MSGW_I2, MSGW_I4, MSGW_I4};
// The last field is declared as an integer but holds the bits of a float duration, which the
// handler turns back with IFloat. The fields before it are agent, skill, value and buffId.
const uint32_t s_chRecv66[] = {66, MSGW_DW, MSGW_I2, MSGW_I4, MSGW_I4, MSGW_I4};
// Unlike 66 this has no skill field, so the value follows the agent directly. That is why
// CharMsgBuffExtend is a struct of its own and cannot share CharMsgBuffTimed.
const uint32_t s_chRecv67[] = {67, MSGW_DW, MSGW_I4, MSGW_I4, MSGW_I4};
// Agent and buffId, the same shape as 64; both are read through CharMsgBuffPair.
const uint32_t s_chRecv68[] = {68, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv69[] = {69, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv70[] = {70, MSGW_I4, MSGW_I4, MSGW_DW};
const uint32_t s_chRecv71[] = {71, MSGW_I4, MSGW_I4, MSGW_DW2, MSGW_I2};
const uint32_t s_chRecv72[] = {72, MSGW_DW, MSGW_I1};
const uint32_t s_chRecv73[] = {73, MSGW_I4, MSGW_DW2, MSGW_I2, MSGW_I2, MSGW_I4, MSGW_WS(8), MSGW_WS(8), MSGW_WS(8), MSGW_I2};
const uint32_t s_chRecv74[] = {74, MSGW_I4};
const uint32_t s_chRecv75[] = {75, MSGW_VAR(2, 64)};
const uint32_t s_chRecv76[] = {76, MSGW_I4, MSGW_WS(128), MSGW_WS(128)};
const uint32_t s_chRecv77[] = {77, MSGW_I4, MSGW_DW2, MSGW_I2, MSGW_I2};
const uint32_t s_chRecv78[] = {78, MSGW_I4, MSGW_I4, MSGW_I4};
// Id 79 has no row: 78 is at index 30 and 80 at index 31, so from here the index is the id minus
// 49.
const uint32_t s_chRecv80[] = {80, MSGW_I4, MSGW_I4, MSGW_WS(8), MSGW_WS(8), MSGW_WS(8), MSGW_I2};
const uint32_t s_chRecv81[] = {81, MSGW_I4, MSGW_DW2, MSGW_I2, MSGW_I2};
const uint32_t s_chRecv82[] = {82, MSGW_I4};
const uint32_t s_chRecv83[] = {83, MSGW_I4, MSGW_DW2, MSGW_I2, MSGW_I2};
const uint32_t s_chRecv84[] = {84, MSGW_I4, MSGW_WS(128)};
// Id 85 has no row either, which shifts the index by one more: 84 is at index 35 and 86 at index
// 36.
const uint32_t s_chRecv86[] = {86, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_WS(8)};
const uint32_t s_chRecv87[] = {87, MSGW_I4, MSGW_VAR(2, 8)};
const uint32_t s_chRecv88[] = {88, MSGW_I4, MSGW_WS(32)};
const uint32_t s_chRecv89[] = {89, MSGW_I4, MSGW_DW, MSGW_I4, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_WS(32)};
const uint32_t s_chRecv90[] = {90, MSGW_I4};
const uint32_t s_chRecv91[] = {91, MSGW_I4};
const uint32_t s_chRecv92[] = {92, MSGW_DW, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv93[] = {93, MSGW_WS(122)};
const uint32_t s_chRecv94[] = {94, MSGW_I2, MSGW_I1};
const uint32_t s_chRecv95[] = {95, MSGW_DW, MSGW_I1, MSGW_WS(8)};
const uint32_t s_chRecv96[] = {96, MSGW_I1, MSGW_WS(32), MSGW_WS(6)};
const uint32_t s_chRecv97[] = {97, MSGW_I2, MSGW_I1};
const uint32_t s_chRecv98[] = {98, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv99[] = {99, MSGW_DW, MSGW_DW};
const uint32_t s_chRecv100[] = {100, MSGW_DW, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv101[] = {101, MSGW_DW, MSGW_I1};
const uint32_t s_chRecv102[] = {102, MSGW_DW, MSGW_DW2, MSGW_I2};
const uint32_t s_chRecv103[] = {103, MSGW_DW2, MSGW_I2};
const uint32_t s_chRecv104[] = {104, MSGW_DW, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv105[] = {105, MSGW_DW};
const uint32_t s_chRecv106[] = {106, MSGW_I4};
const uint32_t s_chRecv107[] = {107, MSGW_I1, MSGW_I4};
const uint32_t s_chRecv108[] = {108, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv109[] = {109, MSGW_DW, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv110[] = {110, MSGW_DW, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv111[] = {111, MSGW_DW, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv112[] = {112, MSGW_I1};
const uint32_t s_chRecv113[] = {113, MSGW_DW};
const uint32_t s_chRecv114[] = {114, MSGW_I2, MSGW_DW, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv115[] = {115, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv116[] = {116, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I1, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_WS(32)};
const uint32_t s_chRecv117[] = {117, MSGW_DW};
const uint32_t s_chRecv118[] = {118, MSGW_I2};
const uint32_t s_chRecv119[] = {119, MSGW_I2};
const uint32_t s_chRecv120[] = {120, MSGW_I1, MSGW_ST(32), MSGW_I2, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I1};
const uint32_t s_chRecv121[] = {121, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv122[] = {122, MSGW_I4, MSGW_WS(8), MSGW_WS(8), MSGW_WS(8), MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv123[] = {123, MSGW_I4};
const uint32_t s_chRecv124[] = {124, MSGW_I4};
const uint32_t s_chRecv125[] = {125, MSGW_I4};
const uint32_t s_chRecv126[] = {126, MSGW_I1, MSGW_WS(128), MSGW_I4, MSGW_I4};
// After the last gap, at 127, the index is the id minus 51: this row is at 77 and the final one,
// 253, at 202.
const uint32_t s_chRecv128[] = {128, MSGW_WS(122)};
const uint32_t s_chRecv129[] = {129, MSGW_DW};
const uint32_t s_chRecv130[] = {130, MSGW_DW, MSGW_I2};
const uint32_t s_chRecv131[] = {131, MSGW_DW, MSGW_I1, MSGW_I4};
const uint32_t s_chRecv132[] = {132, MSGW_VAR(2, 16)};
const uint32_t s_chRecv133[] = {133, MSGW_I1};
const uint32_t s_chRecv134[] = {134, MSGW_I1};
const uint32_t s_chRecv135[] = {135, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I2, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv136[] = {136, MSGW_I1};
const uint32_t s_chRecv137[] = {137, MSGW_I1, MSGW_DW3, MSGW_DW2};
const uint32_t s_chRecv138[] = {138, MSGW_VAR(2, 64)};
const uint32_t s_chRecv139[] = {139, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv140[] = {140, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv141[] = {141, MSGW_I4, MSGW_DW2, MSGW_I2, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_WS(8)};
const uint32_t s_chRecv142[] = {142, MSGW_I4};
const uint32_t s_chRecv143[] = {143, MSGW_I4, MSGW_I1};
const uint32_t s_chRecv144[] = {144, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv145[] = {145, MSGW_I2, MSGW_I4, MSGW_VAR(2, 16)};
const uint32_t s_chRecv146[] = {146, MSGW_I4, MSGW_I4};
// Agent and value. The handler reads it through CharMsgBuffPair, where the value arrives in the
// member called buffId.
const uint32_t s_chRecv147[] = {147, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv148[] = {148, MSGW_VAR(2, 32), MSGW_VAR(2, 32), MSGW_VAR(2, 32), MSGW_VAR(2, 32), MSGW_VAR(2, 32)};
const uint32_t s_chRecv149[] = {149, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv150[] = {150, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv151[] = {151, MSGW_I1, MSGW_WS(128)};
const uint32_t s_chRecv152[] = {152, MSGW_I1, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv153[] = {153, MSGW_I2, MSGW_I1};
const uint32_t s_chRecv154[] = {154, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv155[] = {155, MSGW_DW, MSGW_WS(32)};
const uint32_t s_chRecv156[] = {156, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv157[] = {157, MSGW_DW, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv158[] = {158, MSGW_DW, MSGW_WS(32), MSGW_I1, MSGW_WS(122)};
const uint32_t s_chRecv159[] = {159, MSGW_I4, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv160[] = {160, MSGW_I4, MSGW_DW, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv161[] = {161, MSGW_DW2, MSGW_I2, MSGW_DW, MSGW_I2, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv162[] = {162, MSGW_I4, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv163[] = {163, MSGW_I4, MSGW_DW, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv164[] = {164, MSGW_DW, MSGW_DW2, MSGW_I2, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I1};
const uint32_t s_chRecv165[] = {165, MSGW_DW, MSGW_WS(122)};
const uint32_t s_chRecv166[] = {166, MSGW_DW, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv167[] = {167, MSGW_DW, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv168[] = {168, MSGW_DW2, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv169[] = {169, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv170[] = {170, MSGW_DW, MSGW_I4, MSGW_I4};
// With no fields, the arrival itself is all that this message tells; a handler would find nothing
// behind the id word.
const uint32_t s_chRecv171[] = {171};
const uint32_t s_chRecv172[] = {172, MSGW_DW, MSGW_I1};
const uint32_t s_chRecv173[] = {173, MSGW_I4, MSGW_I1};
const uint32_t s_chRecv174[] = {174, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv175[] = {175, MSGW_WS(32)};
const uint32_t s_chRecv176[] = {176, MSGW_I2, MSGW_I1};
const uint32_t s_chRecv177[] = {177, MSGW_I2, MSGW_I2};
const uint32_t s_chRecv178[] = {178, MSGW_DW, MSGW_DW, MSGW_WS(32), MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv179[] = {179, MSGW_DW};
const uint32_t s_chRecv180[] = {180, MSGW_DW, MSGW_WS(32)};
const uint32_t s_chRecv181[] = {181, MSGW_VAR(0, 256)};
const uint32_t s_chRecv182[] = {182, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv183[] = {183, MSGW_DW, MSGW_I1, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv184[] = {184};
const uint32_t s_chRecv185[] = {185, MSGW_WS(128), MSGW_I4};
const uint32_t s_chRecv186[] = {186};
const uint32_t s_chRecv187[] = {187, MSGW_I4, MSGW_I4, MSGW_WS(128)};
const uint32_t s_chRecv188[] = {188, MSGW_I4};
const uint32_t s_chRecv189[] = {189, MSGW_I4, MSGW_WS(128)};
const uint32_t s_chRecv190[] = {190, MSGW_DW};
const uint32_t s_chRecv191[] = {191, MSGW_VAR(2, 64)};
const uint32_t s_chRecv192[] = {192, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_WS(128), MSGW_WS(128)};
const uint32_t s_chRecv193[] = {193, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv194[] = {194, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv195[] = {195, MSGW_I1, MSGW_I4};
const uint32_t s_chRecv196[] = {196, MSGW_DW};
const uint32_t s_chRecv197[] = {197, MSGW_I1, MSGW_WS(122)};
const uint32_t s_chRecv198[] = {198, MSGW_I1, MSGW_I4};
const uint32_t s_chRecv199[] = {199, MSGW_I1, MSGW_I4, MSGW_VAR(2, 16)};
const uint32_t s_chRecv200[] = {200, MSGW_I1, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv201[] = {201, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv202[] = {202, MSGW_I1, MSGW_I4};
const uint32_t s_chRecv203[] = {203, MSGW_I1};
const uint32_t s_chRecv204[] = {204, MSGW_I1};
const uint32_t s_chRecv205[] = {205, MSGW_I1, MSGW_I4, MSGW_I1, MSGW_I1};
const uint32_t s_chRecv206[] = {206, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv207[] = {207, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv208[] = {208, MSGW_DW};
const uint32_t s_chRecv209[] = {209, MSGW_DW, MSGW_I2, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv210[] = {210, MSGW_DW, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv211[] = {211, MSGW_VAR(2, 128)};
const uint32_t s_chRecv212[] = {212};
const uint32_t s_chRecv213[] = {213};
const uint32_t s_chRecv214[] = {214, MSGW_I2, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv215[] = {215, MSGW_VAR(2, 8)};
const uint32_t s_chRecv216[] = {216, MSGW_VAR(2, 4)};
const uint32_t s_chRecv217[] = {217, MSGW_DW, MSGW_I1, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv218[] = {218, MSGW_DW, MSGW_VAR(2, 8), MSGW_VAR(2, 8), MSGW_I1};
const uint32_t s_chRecv219[] = {219, MSGW_VAR(2, 128)};
const uint32_t s_chRecv220[] = {220, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv221[] = {221, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv222[] = {222, MSGW_I2};
const uint32_t s_chRecv223[] = {223, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv224[] = {224, MSGW_I1, MSGW_VAR(2, 16)};
const uint32_t s_chRecv225[] = {225, MSGW_I1};
const uint32_t s_chRecv226[] = {226, MSGW_DW, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv227[] = {227, MSGW_DW, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv228[] = {228, MSGW_DW, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv229[] = {229, MSGW_DW, MSGW_I2, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv230[] = {230, MSGW_DW, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv231[] = {231, MSGW_DW, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv232[] = {232, MSGW_DW, MSGW_I2, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv233[] = {233, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv234[] = {234, MSGW_I4};
const uint32_t s_chRecv235[] = {235, MSGW_I4};
const uint32_t s_chRecv236[] = {236, MSGW_I4};
const uint32_t s_chRecv237[] = {237, MSGW_I4};
const uint32_t s_chRecv238[] = {238, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv239[] = {239, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv240[] = {240, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv241[] = {241, MSGW_DW, MSGW_I4};
const uint32_t s_chRecv242[] = {242, MSGW_I4};
const uint32_t s_chRecv243[] = {243, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_WS(8)};
const uint32_t s_chRecv244[] = {244, MSGW_I2, MSGW_I4};
const uint32_t s_chRecv245[] = {245, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv246[] = {246, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_I4, MSGW_WS(8), MSGW_WS(8)};
const uint32_t s_chRecv247[] = {247, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv248[] = {248, MSGW_DW};
const uint32_t s_chRecv249[] = {249, MSGW_VAR(2, 16)};
const uint32_t s_chRecv250[] = {250, MSGW_VAR(2, 32)};
const uint32_t s_chRecv251[] = {251, MSGW_I2, MSGW_I4, MSGW_I4};
// Two plain numbers and no agent, although the handler also reads them through CharMsgBuffPair:
// the first becomes mapCounter and the second mapShown.
const uint32_t s_chRecv252[] = {252, MSGW_I4, MSGW_I4};
const uint32_t s_chRecv253[] = {253, MSGW_WS(32), MSGW_I1};

// The layouts that are registered for sending. Defining an s_chSend array is not enough: without a
// row here the message layer is never told about it. MsgSendRow gets the array itself, so a change
// in the number of field codes needs no edit in this table.
const MsgSendDesc s_charSend[] = {
    MsgSendRow(s_chSend14),
    MsgSendRow(s_chSend15),
    MsgSendRow(s_chSend16),
    MsgSendRow(s_chSend17),
    MsgSendRow(s_chSend18),
    MsgSendRow(s_chSend19),
    MsgSendRow(s_chSend20),
    MsgSendRow(s_chSend21),
    MsgSendRow(s_chSend22),
    MsgSendRow(s_chSend23),
    MsgSendRow(s_chSend24),
    MsgSendRow(s_chSend25),
    MsgSendRow(s_chSend26),
    MsgSendRow(s_chSend27),
    MsgSendRow(s_chSend28),
    MsgSendRow(s_chSend29),
    MsgSendRow(s_chSend30),
    MsgSendRow(s_chSend31),
    MsgSendRow(s_chSend32),
    MsgSendRow(s_chSend33),
    MsgSendRow(s_chSend34),
    MsgSendRow(s_chSend35),
    MsgSendRow(s_chSend36),
    MsgSendRow(s_chSend37),
    MsgSendRow(s_chSend38),
    MsgSendRow(s_chSend39),
    MsgSendRow(s_chSend40),
    MsgSendRow(s_chSend41),
    MsgSendRow(s_chSend42),
    MsgSendRow(s_chSend43),
    MsgSendRow(s_chSend44),
    MsgSendRow(s_chSend46),
    MsgSendRow(s_chSend47),
    MsgSendRow(s_chSend48),
    MsgSendRow(s_chSend49),
    MsgSendRow(s_chSend50),
    MsgSendRow(s_chSend51),
    MsgSendRow(s_chSend52),
    MsgSendRow(s_chSend53),
    MsgSendRow(s_chSend54),
    MsgSendRow(s_chSend55),
    MsgSendRow(s_chSend56),
    MsgSendRow(s_chSend57),
    MsgSendRow(s_chSend58),
    MsgSendRow(s_chSend59),
    MsgSendRow(s_chSend60),
    MsgSendRow(s_chSend61),
    MsgSendRow(s_chSend62),
    MsgSendRow(s_chSend63),
    MsgSendRow(s_chSend64),
    MsgSendRow(s_chSend65),
    MsgSendRow(s_chSend66),
    MsgSendRow(s_chSend67),
    MsgSendRow(s_chSend68),
    MsgSendRow(s_chSend69),
    MsgSendRow(s_chSend70),
    MsgSendRow(s_chSend71),
    MsgSendRow(s_chSend72),
    MsgSendRow(s_chSend73),
    MsgSendRow(s_chSend74),
    MsgSendRow(s_chSend75),
    MsgSendRow(s_chSend76),
    MsgSendRow(s_chSend77),
    MsgSendRow(s_chSend78),
    MsgSendRow(s_chSend79),
    MsgSendRow(s_chSend80),
    MsgSendRow(s_chSend81),
    MsgSendRow(s_chSend82),
    MsgSendRow(s_chSend83),
    MsgSendRow(s_chSend84),
    MsgSendRow(s_chSend85),
    MsgSendRow(s_chSend86),
    MsgSendRow(s_chSend87),
    MsgSendRow(s_chSend88),
    MsgSendRow(s_chSend89),
    MsgSendRow(s_chSend90),
    MsgSendRow(s_chSend91),
    MsgSendRow(s_chSend92),
    MsgSendRow(s_chSend93),
    MsgSendRow(s_chSend94),
    MsgSendRow(s_chSend95),
    MsgSendRow(s_chSend96),
    MsgSendRow(s_chSend97),
    MsgSendRow(s_chSend98),
    MsgSendRow(s_chSend192),
    MsgSendRow(s_chSend193),
};
// Holds layouts without handlers, hence the send descriptor type for received messages.
// CharCliRegister pairs each row with its handler, taking the id from the first word of the
// layout.
const MsgSendDesc s_charRecvDescs[] = {
    MsgSendRow(s_chRecv48),
    MsgSendRow(s_chRecv49),
    MsgSendRow(s_chRecv50),
    MsgSendRow(s_chRecv51),
    MsgSendRow(s_chRecv52),
    MsgSendRow(s_chRecv53),
    MsgSendRow(s_chRecv54),
    MsgSendRow(s_chRecv55),
    MsgSendRow(s_chRecv56),
    MsgSendRow(s_chRecv57),
    MsgSendRow(s_chRecv58),
    MsgSendRow(s_chRecv59),
    MsgSendRow(s_chRecv60),
    MsgSendRow(s_chRecv61),
    MsgSendRow(s_chRecv62),
    MsgSendRow(s_chRecv63),
    MsgSendRow(s_chRecv64),
    MsgSendRow(s_chRecv65),
    MsgSendRow(s_chRecv66),
    MsgSendRow(s_chRecv67),
    MsgSendRow(s_chRecv68),
    MsgSendRow(s_chRecv69),
    MsgSendRow(s_chRecv70),
    MsgSendRow(s_chRecv71),
    MsgSendRow(s_chRecv72),
    MsgSendRow(s_chRecv73),
    MsgSendRow(s_chRecv74),
    MsgSendRow(s_chRecv75),
    MsgSendRow(s_chRecv76),
    MsgSendRow(s_chRecv77),
    MsgSendRow(s_chRecv78),
    MsgSendRow(s_chRecv80),
    MsgSendRow(s_chRecv81),
    MsgSendRow(s_chRecv82),
    MsgSendRow(s_chRecv83),
    MsgSendRow(s_chRecv84),
    MsgSendRow(s_chRecv86),
    MsgSendRow(s_chRecv87),
    MsgSendRow(s_chRecv88),
    MsgSendRow(s_chRecv89),
    MsgSendRow(s_chRecv90),
    MsgSendRow(s_chRecv91),
    MsgSendRow(s_chRecv92),
    MsgSendRow(s_chRecv93),
    MsgSendRow(s_chRecv94),
    MsgSendRow(s_chRecv95),
    MsgSendRow(s_chRecv96),
    MsgSendRow(s_chRecv97),
    MsgSendRow(s_chRecv98),
    MsgSendRow(s_chRecv99),
    MsgSendRow(s_chRecv100),
    MsgSendRow(s_chRecv101),
    MsgSendRow(s_chRecv102),
    MsgSendRow(s_chRecv103),
    MsgSendRow(s_chRecv104),
    MsgSendRow(s_chRecv105),
    MsgSendRow(s_chRecv106),
    MsgSendRow(s_chRecv107),
    MsgSendRow(s_chRecv108),
    MsgSendRow(s_chRecv109),
    MsgSendRow(s_chRecv110),
    MsgSendRow(s_chRecv111),
    MsgSendRow(s_chRecv112),
    MsgSendRow(s_chRecv113),
    MsgSendRow(s_chRecv114),
    MsgSendRow(s_chRecv115),
    MsgSendRow(s_chRecv116),
    MsgSendRow(s_chRecv117),
    MsgSendRow(s_chRecv118),
    MsgSendRow(s_chRecv119),
    MsgSendRow(s_chRecv120),
    MsgSendRow(s_chRecv121),
    MsgSendRow(s_chRecv122),
    MsgSendRow(s_chRecv123),
    MsgSendRow(s_chRecv124),
    MsgSendRow(s_chRecv125),
    MsgSendRow(s_chRecv126),
    MsgSendRow(s_chRecv128),
    MsgSendRow(s_chRecv129),
    MsgSendRow(s_chRecv130),
    MsgSendRow(s_chRecv131),
    MsgSendRow(s_chRecv132),
    MsgSendRow(s_chRecv133),
    MsgSendRow(s_chRecv134),
    MsgSendRow(s_chRecv135),
    MsgSendRow(s_chRecv136),
    MsgSendRow(s_chRecv137),
    MsgSendRow(s_chRecv138),
    MsgSendRow(s_chRecv139),
    MsgSendRow(s_chRecv140),
    MsgSendRow(s_chRecv141),
    MsgSendRow(s_chRecv142),
    MsgSendRow(s_chRecv143),
    MsgSendRow(s_chRecv144),
    MsgSendRow(s_chRecv145),
    MsgSendRow(s_chRecv146),
    MsgSendRow(s_chRecv147),
    MsgSendRow(s_chRecv148),
    MsgSendRow(s_chRecv149),
    MsgSendRow(s_chRecv150),
    MsgSendRow(s_chRecv151),
    MsgSendRow(s_chRecv152),
    MsgSendRow(s_chRecv153),
    MsgSendRow(s_chRecv154),
    MsgSendRow(s_chRecv155),
    MsgSendRow(s_chRecv156),
    MsgSendRow(s_chRecv157),
    MsgSendRow(s_chRecv158),
    MsgSendRow(s_chRecv159),
    MsgSendRow(s_chRecv160),
    MsgSendRow(s_chRecv161),
    MsgSendRow(s_chRecv162),
    MsgSendRow(s_chRecv163),
    MsgSendRow(s_chRecv164),
    MsgSendRow(s_chRecv165),
    MsgSendRow(s_chRecv166),
    MsgSendRow(s_chRecv167),
    MsgSendRow(s_chRecv168),
    MsgSendRow(s_chRecv169),
    MsgSendRow(s_chRecv170),
    MsgSendRow(s_chRecv171),
    MsgSendRow(s_chRecv172),
    MsgSendRow(s_chRecv173),
    MsgSendRow(s_chRecv174),
    MsgSendRow(s_chRecv175),
    MsgSendRow(s_chRecv176),
    MsgSendRow(s_chRecv177),
    MsgSendRow(s_chRecv178),
    MsgSendRow(s_chRecv179),
    MsgSendRow(s_chRecv180),
    MsgSendRow(s_chRecv181),
    MsgSendRow(s_chRecv182),
    MsgSendRow(s_chRecv183),
    MsgSendRow(s_chRecv184),
    MsgSendRow(s_chRecv185),
    MsgSendRow(s_chRecv186),
    MsgSendRow(s_chRecv187),
    MsgSendRow(s_chRecv188),
    MsgSendRow(s_chRecv189),
    MsgSendRow(s_chRecv190),
    MsgSendRow(s_chRecv191),
    MsgSendRow(s_chRecv192),
    MsgSendRow(s_chRecv193),
    MsgSendRow(s_chRecv194),
    MsgSendRow(s_chRecv195),
    MsgSendRow(s_chRecv196),
    MsgSendRow(s_chRecv197),
    MsgSendRow(s_chRecv198),
    MsgSendRow(s_chRecv199),
    MsgSendRow(s_chRecv200),
    MsgSendRow(s_chRecv201),
    MsgSendRow(s_chRecv202),
    MsgSendRow(s_chRecv203),
    MsgSendRow(s_chRecv204),
    MsgSendRow(s_chRecv205),
    MsgSendRow(s_chRecv206),
    MsgSendRow(s_chRecv207),
    MsgSendRow(s_chRecv208),
    MsgSendRow(s_chRecv209),
    MsgSendRow(s_chRecv210),
    MsgSendRow(s_chRecv211),
    MsgSendRow(s_chRecv212),
    MsgSendRow(s_chRecv213),
    MsgSendRow(s_chRecv214),
    MsgSendRow(s_chRecv215),
    MsgSendRow(s_chRecv216),
    MsgSendRow(s_chRecv217),
    MsgSendRow(s_chRecv218),
    MsgSendRow(s_chRecv219),
    MsgSendRow(s_chRecv220),
    MsgSendRow(s_chRecv221),
    MsgSendRow(s_chRecv222),
    MsgSendRow(s_chRecv223),
    MsgSendRow(s_chRecv224),
    MsgSendRow(s_chRecv225),
    MsgSendRow(s_chRecv226),
    MsgSendRow(s_chRecv227),
    MsgSendRow(s_chRecv228),
    MsgSendRow(s_chRecv229),
    MsgSendRow(s_chRecv230),
    MsgSendRow(s_chRecv231),
    MsgSendRow(s_chRecv232),
    MsgSendRow(s_chRecv233),
    MsgSendRow(s_chRecv234),
    MsgSendRow(s_chRecv235),
    MsgSendRow(s_chRecv236),
    MsgSendRow(s_chRecv237),
    MsgSendRow(s_chRecv238),
    MsgSendRow(s_chRecv239),
    MsgSendRow(s_chRecv240),
    MsgSendRow(s_chRecv241),
    MsgSendRow(s_chRecv242),
    MsgSendRow(s_chRecv243),
    MsgSendRow(s_chRecv244),
    MsgSendRow(s_chRecv245),
    MsgSendRow(s_chRecv246),
    MsgSendRow(s_chRecv247),
    MsgSendRow(s_chRecv248),
    MsgSendRow(s_chRecv249),
    MsgSendRow(s_chRecv250),
    MsgSendRow(s_chRecv251),
    MsgSendRow(s_chRecv252),
    MsgSendRow(s_chRecv253),
};
// Adding or removing a row must go with a change of the constant, or the build stops. Here 14 to
// 44 give 31 rows, 46 to 98 give 53, and 192 and 193 make 86. The check counts rows only, so a row
// entered twice in place of another would pass.
static_assert(sizeof(s_charSend) / sizeof(s_charSend[0]) == CHAR_SEND_MESSAGES);
// CharCliRegister sizes its receive array and runs its loop by this constant, so a table shorter
// than it would be read past its end. The rows are 48 to 253 without 79, 85 and 127, which makes
// 203.
static_assert(sizeof(s_charRecvDescs) / sizeof(s_charRecvDescs[0]) == CHAR_RECV_MESSAGES);

// Messages whose topic is not kept by this client yet are decoded, checked by the message layer
// and accepted unchanged.
int ICharRecvAccept(const void*, void*)
{
    // The buff handlers return the same 1, even for records they log and drop.
    return 1;
}

// Finds the handler for a received id by walking the topic tables in the order listed; the first
// match wins, so an id claimed by two tables goes to the earlier one. For example 66 is found in
// the buff table and yields ICharRecvBuffTimed. The search runs once for each layout during
// registration, not for each message, so a linear walk is enough.
MsgDispatchProc ICharHandler(uint32_t id)
{
    // A new handler table must be added to this list. If it is left out nothing fails: its ids
    // fall through to ICharRecvAccept and their messages are accepted without effect.
    for (const CharRecvHandlers* table :
         {&g_charStatHandlers, &g_charPlayerHandlers, &g_charAttribHandlers, &g_charBuffHandlers, &g_charAgentHandlers,
          &g_charSkillHandlers, &g_charHeroHandlers, &g_charTextHandlers, &g_charDialogHandlers,
          &g_charQuestHandlers, &g_charMapHandlers, &g_charScoreHandlers, &g_charObserveHandlers})
        for (unsigned at = 0; at < table->count; ++at)
            if (table->rows[at].id == id)
                return table->rows[at].proc;
    return ICharRecvAccept;
}

// Passes the slot's untyped pointer on unchanged; the cast and the actual release happen in
// CharCliContextDestroy.
void ICharContextDestroy(void* context)
{
    CharCliContextDestroy(context);
}
} // namespace

// Creates no context itself. It hands the create and destroy functions to the property slot, and
// the context exists only once the factory has been run.
void CharCliRegister()
{
    PropRegisterFactory(PROP_SLOT_CHARACTER, CharCliContextCreate);
    PropRegisterDestroy(PROP_SLOT_CHARACTER, ICharContextDestroy);
    // Static storage keeps the array valid after this function returns, so the message layer can
    // go on using the pointer it is given. A local array would leave it dangling. A second call
    // would fill the same array again with the same rows.
    static MsgRecvDesc recv[CHAR_RECV_MESSAGES];
    // The walk follows the layouts, not the handler tables. A handler whose id has no layout is
    // therefore never picked up, while a layout without a handler still gets the accepting
    // default.
    for (unsigned at = 0; at < CHAR_RECV_MESSAGES; ++at)
        recv[at] = {s_charRecvDescs[at].cmds, s_charRecvDescs[at].count,
                    ICharHandler(s_charRecvDescs[at].cmds[0])};
    MsgChannelRegister(0, nullptr, s_charSend, CHAR_SEND_MESSAGES, recv, CHAR_RECV_MESSAGES);
}

// Lends out the static table: the caller must not free it, and count is written without a null
// check.
const MsgSendDesc* CharCliGetSendTable(unsigned* count)
{
    *count = CHAR_SEND_MESSAGES;
    return s_charSend;
}

// These descriptors carry the layouts only. The handlers are in the array inside CharCliRegister
// and cannot be had from here.
const MsgSendDesc* CharCliGetRecvDescs(unsigned* count)
{
    *count = CHAR_RECV_MESSAGES;
    return s_charRecvDescs;
}

// The record must start with its message id and match the layout of that id, and bytes is the size
// of the whole record including the id word. Without a game connection the record is dropped and
// the caller is not told, so state must not be changed on the assumption that a message went out.
void CharCliSend(const void* record, unsigned bytes)
{
    if (MsgConn* conn = GcGameCmdGetConn())
        MsgConnSend(conn, bytes, record);
}

// Sends up to 256 bytes as message 69. Returns 1 once the record is handed to the connection and 0
// if the data is too long or there is no connection; in both failing cases nothing is sent. The
// record has a fixed size, so count is what tells real data from padding.
int CharCliSendPrefData(unsigned bytes, const void* data)
{
    struct
    {
        uint32_t id;
        uint32_t count;
        uint8_t data[256];
    } msg;
    // Two 4-byte words and 256 bytes of data give 264. The assertion guards against padding or a
    // changed member, since the struct is sent as raw memory.
    static_assert(sizeof(msg) == 264);
    MsgConn* conn = GcGameCmdGetConn();
    // This has to come before the copy: 256 bytes still fit, while 257 would overrun the buffer
    // and make the padding length below wrap round to a huge number.
    if (bytes > sizeof(msg.data) || !conn)
        return 0;
    msg.id = 69;
    msg.count = bytes;
    memcpy(msg.data, data, bytes);
    // Clears the rest of the buffer, because the whole struct is sent and would otherwise carry
    // leftover stack contents. With 100 bytes of data, 156 are zeroed; with the full 256 the
    // length is 0 and nothing is written.
    memset(msg.data + bytes, 0, sizeof(msg.data) - bytes);
    MsgConnSend(conn, sizeof(msg), &msg);
    return 1;
}

// ---- Context ----------------------------------------------------------------------------------

namespace
{
// Stands for a coordinate that is not set. Zero would be a usable coordinate, and infinity, unlike
// NaN, compares equal to itself, so it can be tested with a plain comparison.
constexpr float kNone = std::numeric_limits<float>::infinity();

// Brings the session state back to its starting values, both for a new context and on a reset. It
// takes the context as an argument because during creation the slot cannot hold it yet and
// CharCliGetContext would assert. The character list, the observer and hideOwnGuildTag are left
// alone, so they survive a reset. A new session field needs a line here, or its old value carries
// over.
void ICharContextClear(CharCliContext* ctx)
{
    ctx->mapTarget = {kNone, kNone, 0};
    ctx->mapTargetWord = 0;
    ctx->clientFlags = 0;
    memset(ctx->agentValues, 0, sizeof(ctx->agentValues));
    ctx->agentEventValue = 0;
    ctx->reportedPosition = {kNone, kNone, 0};
    ctx->reportedWord = 0;
    ctx->pendingStat = 0;
    ctx->controlledPlayerId = 0;
    // The flag on the object and the pointer in the context describe the same fact, so they are
    // dropped together. The flag has to go first: once the pointer is null there is no way from
    // here to the object, and it would stay marked as controlled.
    if (CCharacter* controlled = (CCharacter*)ctx->playerControlledChar)
        controlled->m_flags &= ~CHAR_FLAG_CONTROLLED;
    ctx->playerControlledChar = nullptr;
    ctx->partyWindowFlag = 0;
    ctx->summaryValue = 0;
    ctx->event64Agent = 0;
    ctx->playerTeamToken = 0;
    memset(ctx->stat, 0, sizeof(ctx->stat));
    memset(ctx->factionValues, 0, sizeof(ctx->factionValues));
    ctx->displayFlags = 0;
    // This is a pair of numbers in the context itself, not the list of agent values with the same
    // name in tables, which is emptied by the next line.
    ctx->effectValues[0] = ctx->effectValues[1] = 0;
    // Replaces all tables at once, including the buff states, the agent effect values and the two
    // map effect numbers. Pointers obtained earlier from the buff enumerators are invalid after
    // this. No removal messages are broadcast for the buffs that disappear.
    ctx->tables = CharCliTables{};
}
} // namespace

// Factory for the character slot; the caller owns the result and gives it back through
// CharCliContextDestroy. The object factory for character agents is registered only if the agent
// slot is filled at this moment, so that slot has to be set up before this one.
void* CharCliContextCreate()
{
    // The braces matter: ICharContextClear reads playerControlledChar before it writes it, and an
    // uninitialised pointer there would be followed. They also give a start value to the members
    // which the clear does not touch.
    CharCliContext* ctx = new CharCliContext{};
    ICharContextClear(ctx);
    ctx->observer = CharObserverCreate();
    // Character agents get their objects from this context's factory.
    if (PropGetSlot(PROP_SLOT_AGENT))
        AgentRegisterDef(VY_AGENTDEF_CHAR, CharObjectFactory);
    return ctx;
}

// Deletes the remaining character objects, then the observer, then the context itself. The context
// must not be null, as its list is used at once.
void CharCliContextDestroy(void* context)
{
    CharCliContext* ctx = (CharCliContext*)context;
    // The agents outlive this context by a step of the teardown: their objects go now.
    std::vector<CCharacter*> characters;
    // The objects are deleted from a local list while the context's own list is already empty. A
    // destructor that takes its object out of the context's list therefore cannot disturb the
    // loop.
    characters.swap(ctx->characters);
    for (CCharacter* character : characters)
        delete character;
    // The observer goes after the characters and before the context, whose memory holds the
    // pointer to it.
    CharObserverDestroy(ctx->observer);
    delete ctx;
}

// Reads the slot on each call and keeps no copy, so a replaced context is seen at once. An empty
// slot is a caller's error and trips the assertion; the functions here that go through it are for
// use between creation and destruction of the context.
CharCliContext* CharCliGetContext()
{
    CharCliContext* ctx = (CharCliContext*)PropGetSlot(PROP_SLOT_CHARACTER);
    ASSERT(ctx);
    return ctx;
}

// Starts a new session in the same context: the context and observer objects stay at their
// addresses and only their contents are reset. Character objects are not deleted here, although
// the controlled one loses its flag.
void CharCliReset()
{
    ICharContextClear(CharCliGetContext());
    CharObserverReset(CharCliGetContext()->observer);
}

// Returns a copy, so changing it does not move the target. After a clear both coordinates are
// infinite, so callers should test for that before doing arithmetic with them.
CharMapPoint CharCliGetMapTarget()
{
    return CharCliGetContext()->mapTarget;
}

// Uses the same infinite coordinates as the map target while no position has been stored since the
// last clear.
CharMapPoint CharCliGetReportedPosition()
{
    return CharCliGetContext()->reportedPosition;
}

uint32_t CharCliGetClientFlags()
{
    return CharCliGetContext()->clientFlags;
}

// Reads 0 after creation or a reset, until a player id is stored.
uint32_t CharCliGetControlledPlayerId()
{
    return CharCliGetContext()->controlledPlayerId;
}

bool CharCliHideOwnGuildTag()
{
    return CharCliGetContext()->hideOwnGuildTag;
}

// The setting is not part of the cleared session state, so it stays in force across CharCliReset
// and is lost only with the context.
void CharCliSetHideOwnGuildTag(bool hide)
{
    CharCliGetContext()->hideOwnGuildTag = hide;
}

uint32_t CharCliGetPendingStat()
{
    return CharCliGetContext()->pendingStat;
}

// The index must be below CHAR_STATS, which the assertion checks before the array is read. The
// result is the entry's shown member, which is 0 after a clear.
uint32_t CharCliGetStat(unsigned stat)
{
    ASSERT(stat < CHAR_STATS);
    return CharCliGetContext()->stat[stat].shown;
}

// Prices the next skill by how many points have been spent, that is earned minus unspent. With 12
// earned and 5 unspent, 7 are spent and the entry at index 7 gives 150. It uses only its
// arguments, so it can be called without a context.
uint32_t CharCliSkillGoldCost(uint32_t earned, uint32_t unspent)
{
    static const uint32_t costs[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                     300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
    // Taken from the array, so adding a price moves the limit along with it. With 21 prices the
    // last index is 20.
    constexpr uint32_t last = sizeof(costs) / sizeof(costs[0]) - 1;
    // More unspent than earned cannot be; it reads as nothing spent.
    const uint32_t spent = earned > unspent ? earned - unspent : 0;
    // From 20 spent points on the price stays at 1000. The guard against a negative difference
    // matters for this limit: 3 earned and 5 unspent would otherwise wrap to a huge number and
    // cost 1000 instead of 50.
    return costs[spent < last ? spent : last];
}

// Stat 14 supplies the earned points and stat 13 the unspent ones. The order counts: swapped, the
// guard would turn the usual case into nothing spent and return 50.
uint32_t CharCliGetSkillGoldCost()
{
    return CharCliSkillGoldCost(CharCliGetStat(14), CharCliGetStat(13));
}

// The index must be below CHAR_FACTION_VALUES. Values read 0 after a clear.
uint32_t CharCliGetFactionValue(unsigned index)
{
    ASSERT(index < CHAR_FACTION_VALUES);
    return CharCliGetContext()->factionValues[index];
}

uint32_t CharCliGetDisplayFlags()
{
    return CharCliGetContext()->displayFlags;
}

