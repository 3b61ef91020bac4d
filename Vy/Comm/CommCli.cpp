/*
 * Sends chat lines and shows coded messages. A sent text goes out cut to the message's size while
 * its full copy stays in a ring of recent texts; when the server names a slot, that copy is sent
 * through GcAuthCmdSendChatText. Texts from the server are validated, given player names and
 * broadcast to the interface.
 */
#include "Vy/Comm/CommCli.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Net/Gc/GcCmd.h"
#include "Net/Msg/MsgFieldWords.h"
#include "Vy/Char/CharCli.h"

#include <cstring>

namespace
{
const uint32_t s_commSend100[] = {100, MSGW_DW, MSGW_WS(COMM_CHAT_TEXT_CHARS)};
const uint32_t s_commRecv262[] = {262, MSGW_I4};

struct CommMsgChatText
{
    uint32_t id;
    uint32_t target;
    char16_t text[COMM_CHAT_TEXT_CHARS];
};
static_assert(sizeof(CommMsgChatText) == 284);

struct CommMsgRelay
{
    uint32_t id;
    uint32_t slot;
};

char16_t* s_sentText[COMM_SENT_TEXTS];
// The slot the next text takes; it wraps to 0 after the last one.
unsigned s_sentIndex;

void ICommFreeTexts()
{
    for (char16_t*& text : s_sentText)
    {
        MemFree(text);
        text = nullptr;
    }
}

const uint16_t* ICommPlayerName(uint32_t playerId)
{
    return CharCliPlayerGetName(playerId);
}
} // namespace

void CommCliRegister()
{
    static const MsgSendDesc send[] = {MsgSendRow(s_commSend100)};
    static const MsgRecvDesc recv[] = {MsgRecvRow(s_commRecv262, CommCliRecvTextRef)};
    MsgChannelRegister(0, nullptr, send, 1, recv, 1);
}

void CommCliSendChatText(const char16_t* text, uint32_t targetAgentId)
{
    ASSERT(text);
    // The slot is freed before the copy is made, so text must not point into it.
    MemFree(s_sentText[s_sentIndex]);
    s_sentText[s_sentIndex] = StrDup(text);
    s_sentIndex = (s_sentIndex + 1) % COMM_SENT_TEXTS;

    // The text already has its slot here, so the index moves on even without a connection.
    MsgConn* conn = GcGameCmdGetConn();
    if (!conn)
        return;
    CommMsgChatText msg;
    // The whole struct is sent, so the part behind a short text must be zero.
    memset(&msg, 0, sizeof(msg));
    msg.id = 100;
    msg.target = targetAgentId;
    StrCopy(msg.text, text, COMM_CHAT_TEXT_CHARS);
    MsgConnSend(conn, sizeof(msg), &msg);
}

int CommCliRecvTextRef(const void* msg, void*)
{
    CommCliResendRecentText(((const CommMsgRelay*)msg)->slot);
    return 1;
}

void CommCliResendRecentText(unsigned slot)
{
    if (slot >= COMM_SENT_TEXTS || !s_sentText[slot])
        return;
    GcAuthCmdSendChatText(s_sentText[slot]);
}

// Keeps s_sentIndex, so numbering goes on where it was; CommCliReset also restarts it at 0.
void CommCliClear()
{
    ICommFreeTexts();
}

void CommCliReset()
{
    s_sentIndex = 0;
    ICommFreeTexts();
}

void CommCliPostCodedMessage(unsigned channel, const uint16_t* codedText)
{
    ASSERT(channel < COMM_TYPES);
    // A bad channel is a caller's error and asserts; bad text comes from outside, so it is logged
    // and dropped before any substitution.
    if (!codedText || !TextValidateCoded(codedText))
    {
        LogMsg(2, "Invalid coded string received from server");
        return;
    }
    const TextSubstituteSpec spec = {codedText, 13, 15, ICommPlayerName};
    const uint16_t* shown = TextEncodeSubstitute(&spec);
    FrameBroadcastMsg(COMM_MSG_POST, (uintptr_t)channel, (uintptr_t)shown);
}

// Several codes may share a text (21 and 23 both give 501), and an unlisted code gives 1272, so
// the result never signals an unknown code.
uint32_t CommCliGetCodeText(uint32_t code)
{
    switch (code)
    {
    case 2:
    case 118:
        return 1646;
    case 21:
    case 23:
        return 501;
    case 28:
        return 715;
    case 31:
        return 1275;
    case 36:
        return 499;
    case 37:
        return 500;
    case 44:
        return 1268;
    case 52:
        return 1922;
    case 53:
        return 1920;
    case 54:
        return 1921;
    case 55:
        return 1918;
    case 65:
        return 1924;
    case 91:
        return 502;
    case 117:
        return 1919;
    case 123:
        return 1294;
    case 231:
        return 83574;
    default:
        return 1272;
    }
}

const char16_t* CommCliGetSentTextForTests(unsigned slot)
{
    return slot < COMM_SENT_TEXTS ? s_sentText[slot] : nullptr;
}
