// The player's input on the world: key commands (GmViewKeys.h), a left click or hold on the
// ground, the right button's drag turning the camera and the wheel zooming it.
#include "Engine/Frame/FrameInput.h"
#include "Vy/Ui/Camera/GmCamera.h"
#include "Vy/Ui/Camera/GmWalk.h"
#include "Vy/Ui/GameView/GmViewKeys.h"
#include "Vy/Ui/GameView/GmViewLocal.h"

namespace
{

bool s_inputRightHeld;

// A point in the view's units as the camera's screen coordinates, -1 to 1 from the lower left.
Vec2 IInputScreenPoint(unsigned view, float x, float y)
{
    const Rect client = FrameGetClientRect(view);
    const float w = client.x1 - client.x0, h = client.y1 - client.y0;
    if (!(w > 0) || !(h > 0))
        return {0, 0};
    return {2 * x / w - 1, 2 * y / h - 1};
}

// The held buttons in the order the camera and the movement input count them: 0x1 left, 0x2
// middle, 0x4 right.
uint32_t IInputButtonBits(uint32_t buttonState)
{
    return (buttonState & 0x1) | ((buttonState & 0x4) ? 0x2 : 0) | ((buttonState & 0x2) ? 0x4 : 0);
}

} // namespace

void GmViewInputRegister(unsigned view)
{
    GmViewRegisterKeys(view);
}

void GmViewInputReset()
{
    s_inputRightHeld = false;
}

uintptr_t GmViewInputKey(unsigned view, uint32_t msgId, const FrameKeyMsg& key)
{
    return msgId == FRAME_MSG_KEY_DOWN ? GmViewOnKeyCommand(view, key) : GmViewOnKeyRelease(view, key);
}

uintptr_t GmViewInputMouse(unsigned view, uint32_t msgId, const FrameMouseMsg& mouse)
{
    const Vec2 point = IInputScreenPoint(view, mouse.x, mouse.y);
    switch (msgId)
    {
        case FRAME_MSG_MOUSE_DOWN:
            if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
            {
                if (GmViewGetFlags() & GM_VIEW_FLAG_NO_CLICK_MOVE)
                    GmWalkLeftPressed();
                else
                    GmWalkClickGround(point);
            }
            else if (mouse.button == FRAME_MOUSE_BUTTON_RIGHT)
            {
                s_inputRightHeld = true;
                FrameBeginMouseCapture(FRAME_MOUSE_BUTTON_RIGHT);
            }
            GmWalkButtons(IInputButtonBits(mouse.buttonState), false);
            return 1;
        case FRAME_MSG_MOUSE_MOVE:
            GmWalkMouseMoved(point);
            return 1;
        case FRAME_MSG_MOUSE_CAPTURED_MOVE:
            // Captured motion arrives as the movement since the last event.
            GmCamInput(IInputButtonBits(mouse.buttonState), {mouse.x, mouse.y});
            return 1;
        case FRAME_MSG_MOUSE_UP:
            if (mouse.button == FRAME_MOUSE_BUTTON_LEFT)
                GmWalkLeftReleased();
            else if (mouse.button == FRAME_MOUSE_BUTTON_RIGHT)
                s_inputRightHeld = false;
            GmWalkButtons(IInputButtonBits(mouse.buttonState), false);
            return 1;
        case FRAME_MSG_MOUSE_WHEEL:
            GmCamZoom(FrameMouseMsgAmount(mouse));
            return 1;
        default:
            return 0;
    }
}
