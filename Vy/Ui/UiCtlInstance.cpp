// The game window binding's dispatcher: one switch from frame message to handler.
#include "Vy/Ui/UiCtlInstance.h"

uintptr_t UiCtlInstance::DispatchFrameMsg(UiCtlInstance* object, const FrameMsgHdr& hdr,
                                          uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_RENDER_TICK:
            object->OnFrameRenderTick(*(const FrameMsgRenderTick*)wparam);
            break;
        case FRAME_MSG_UPDATE_TICK:
            object->OnFrameTick(*(const FrameMsgUpdateTick*)wparam);
            break;
        case FRAME_MSG_ELEMENT:
            object->OnFrameElement(*(const FrameElementMsg*)wparam);
            break;
        case FRAME_MSG_CHAR:
            object->OnFrameKeyInput(*(const FrameKeyMsg*)wparam);
            break;
        case FRAME_MSG_CLOSE:
            object->OnFrameCloseQuery((uintptr_t*)lparam);
            break;
        case FRAME_MSG_PAINT:
            object->OnFramePaint(*(const FrameMsgContent*)wparam);
            break;
        case FRAME_MSG_CREATE:
        {
            const uintptr_t createParam = wparam ? *(const uintptr_t*)wparam : 0;
            object->OnFrameCreate(createParam);
            object->OnFrameCreateStyles(createParam, hdr.flags & ~CLASS_FLAG_DISPATCHABLE);
            break;
        }
        case FRAME_MSG_DESTROY:
            object->OnFrameDestroy();
            break;
        case FRAME_MSG_ENABLE:
            object->OnFrameEnable(wparam != 0);
            break;
        case FRAME_MSG_GAMEPAD_ACTION:
            object->OnFrameGamepadQuery(wparam, lparam);
            break;
        case FRAME_MSG_GAMEPAD_POINT:
            object->OnFrameFocusQuery(*(const Vec2*)wparam, (FrameGamepadPointMsg*)lparam);
            break;
        case FRAME_MSG_GET_INSETS:
            object->OnFrameQueryRect((Rect*)lparam);
            break;
        case FRAME_MSG_KEY_DOWN:
            object->OnFrameKeyDown(*(const FrameKeyMsg*)wparam);
            break;
        case FRAME_MSG_KEY_REMAP:
            object->OnFrameKeyRemap();
            break;
        case FRAME_MSG_SCALE_OPTION:
            object->OnFrameScale(wparam);
            break;
        case FRAME_MSG_MOUSE_DOWN:
            object->OnFrameMouseDown(*(const FrameMouseMsg*)wparam);
            break;
        case FRAME_MSG_MOUSE_HOVER:
            object->OnFrameMouseHover(wparam != 0);
            break;
        case FRAME_MSG_MOUSE_MOVE:
            object->OnFrameMouseMove(*(const FrameMouseMsg*)wparam);
            break;
        case FRAME_MSG_MOUSE_UP:
            object->OnFrameMouseUp(*(const FrameMouseMsg*)wparam);
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            object->OnFrameMouseWheel(*(const FrameMouseMsg*)wparam);
            break;
        case FRAME_MSG_MOUSE_HSCROLL:
            object->OnFrameMouseWheelH(*(const FrameMouseMsg*)wparam);
            break;
        case FRAME_MSG_NET_EVENT:
            object->OnFrameNet(*(const FrameMsgNetEvent*)wparam);
            break;
        case FRAME_MSG_NOTIFY:
            object->OnFrameNotify(*(const FrameNotifyMsg*)wparam);
            break;
        case FRAME_MSG_NOTIFY_SELF:
            object->OnFrameSelfNotify(wparam, lparam);
            break;
        case FRAME_MSG_MOVED:
            object->OnFramePlace(*(const FrameMsgMoved*)wparam);
            break;
        case FRAME_MSG_PREPARE:
        {
            const float elapsed = *(const float*)wparam;
            object->OnFramePrepare(elapsed < 1 ? elapsed : 1);
            break;
        }
        case FRAME_MSG_RENDER_3D:
            object->OnFrameRender3d(wparam);
            break;
        case FRAME_MSG_SHOW:
            object->OnFrameShow(wparam != 0);
            break;
        case FRAME_MSG_LAYOUT:
            object->OnFrameLayout(*(const FrameMsgLayout*)wparam);
            break;
        case FRAME_MSG_MEASURE:
            object->OnFrameMeasure((FrameMsgMeasure*)wparam);
            break;
        case FRAME_MSG_TEXT_DECODED:
            object->OnFrameTextReady(*(const FrameMsgTextDecoded*)wparam);
            break;
        case FRAME_MSG_TIMER:
            object->OnFrameTimer(*(const FrameMsgTimer*)wparam);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
