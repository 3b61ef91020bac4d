// The chat's class on the interface root.
#include "Engine/Frame/Frame.h"
#include "Vy/Chat/ChatEdit.h"
#include "Vy/Chat/ChatLog.h"
#include "Vy/Comm/CommCli.h"

namespace
{
// The interface's messages that the chat follows (declared with the interface's game frame).
enum : uint32_t
{
    kMsgAgentSet = 0x10000070,
    kMsgGameLeave = 0x1000009d,
    kMsgPregameEntered = 0x10000148,
};
// Party, guild and friend messages after which the names to complete may differ.
constexpr uint32_t s_chatNameMsgs[] = {0x100000cb, 0x100000cc, 0x100000d8, 0x100000d9,
                                       0x100000da, 0x10000114, 0x10000123, 0x10000128};
} // namespace

// Whatever the create case registers is unregistered again by the same lists in the destroy case,
// so an id added to one loop has to go into the other. Handled or not, each message still ends in
// FrameDefProc.
uintptr_t ChatRootClassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
    case FRAME_MSG_CREATE:
        for (uint32_t msg : {(uint32_t)COMM_MSG_POST, (uint32_t)kMsgAgentSet, (uint32_t)kMsgGameLeave,
                             (uint32_t)kMsgPregameEntered})
            FrameRegisterMsg(hdr.frameId, msg);
        for (uint32_t msg : s_chatNameMsgs)
            FrameRegisterMsg(hdr.frameId, msg);
        ChatInit();
        break;
    case FRAME_MSG_DESTROY:
        for (uint32_t msg : {(uint32_t)COMM_MSG_POST, (uint32_t)kMsgAgentSet, (uint32_t)kMsgGameLeave,
                             (uint32_t)kMsgPregameEntered})
            FrameUnregisterMsg(hdr.frameId, msg);
        for (uint32_t msg : s_chatNameMsgs)
            FrameUnregisterMsg(hdr.frameId, msg);
        ChatEditDisable();
        ChatReset();
        break;
    case COMM_MSG_POST:
        // The text comes as a pointer in lparam; a post without one is dropped before it reaches
        // the log.
        if (lparam)
            ChatLogAdd((const uint16_t*)lparam, (unsigned)wparam);
        break;
    case kMsgAgentSet:
        ChatEditEnable();
        // The edit line is enabled whether or not there is a log; whispers wait for an existing
        // one.
        if (ChatLogExists())
            ChatLogEnableWhispers();
        break;
    case kMsgGameLeave:
        ChatLogDisableWhispers();
        ChatEditDisable();
        break;
    case kMsgPregameEntered:
        // Reset has to come first, or it would undo the fresh ChatInit.
        ChatReset();
        ChatInit();
        break;
    default:
        // Matching against the table used for registering means a new id needs an entry there and
        // nothing here.
        for (uint32_t msg : s_chatNameMsgs)
            if (hdr.msgId == msg)
                ChatEditRebuildNameSet();
        break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
