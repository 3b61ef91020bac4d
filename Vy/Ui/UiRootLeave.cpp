// The root's leave prompt: asked for by UI_MSG_LEAVE_PROMPT, its value kept for the queries;
// OK leaves the game for the character selection.
#include "Vy/Ui/UiRoot.h"
#include "Vy/Ui/UiRootLocal.h"

#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vy/Ui/UiGame.h"

namespace
{

enum : unsigned
{
    LEAVE_TEXT = 87737,
    LEAVE_TEXT_OK = 23,
    LEAVE_TEXT_CANCEL = 24,
};
constexpr uint32_t LEAVE_STYLES =
    DLG_MSG_STYLE_ICON0 | DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_THIRD_BUTTON;
// Stops the build if the engine's style bits change.
static_assert(LEAVE_STYLES == 0x89000);
constexpr uint32_t LEAVE_NOTIFY_OK = 11; // button 5

uint32_t s_leaveValue;

} // namespace

void IRootLeavePrompt(unsigned rootId, uint32_t value)
{
    s_leaveValue = value;
    // Zero only stores the value; a prompt already open stays open.
    if (value)
        IRootDialogCreate(rootId, UI_ROOT_CHILD_LEAVE_PROMPT, LEAVE_STYLES,
                          TextEncodeString(LEAVE_TEXT), LEAVE_TEXT_OK, LEAVE_TEXT_CANCEL, 0);
}

uint32_t IRootLeaveValue()
{
    return s_leaveValue;
}

// Claims every notification of the prompt, not just OK, so none reaches the root's button
// handling.
bool IRootLeaveNotify(const FrameNotifyMsg& notify)
{
    if (notify.childCode != UI_ROOT_CHILD_LEAVE_PROMPT)
        return false;
    if (notify.notifyId == LEAVE_NOTIFY_OK)
    {
        s_leaveValue = 1;
        const uint32_t leave[2] = {1, 1};
        // The root receives this broadcast as well and disconnects in IRootDutyMsg. The array is
        // on the stack, so receivers must read it during the call.
        FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)leave, 0);
    }
    return true;
}

void IRootLeaveReset()
{
    s_leaveValue = 0;
}
