// The game window binding: every window and composite control of the game interface is a frame
// whose behaviour lives in an object bound to it. A window class derives from UiCtlInstance,
// overrides the handlers it needs and is created by passing UiCtlInstance::FrameProc<T> to
// FrameCreate (or FrameAddClass); the create parameter reaches OnFrameCreate.
//
// The frame procedure of class T:
//   1. Messages the class answers itself (control messages from FRAME_MSG_EX and the game-wide
//      broadcasts it subscribed to) go to T::OnControlMsg when T has one:
//        bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam,
//                          uintptr_t* result)
//      Returning true answers the message there: neither the handlers nor the lower classes see
//      it. Returning false passes it on.
//   2. FRAME_MSG_CREATE makes the object (the slot must be empty: "!*hdr.param"), sets m_frameId
//      and calls OnFrameCreate, then OnFrameCreateStyles with the class flags.
//   3. Every message of the table below reaches its handler, then FrameDefProc (so the lower
//      classes, for example the engine control the window dresses, always see it too); other
//      messages reach only FrameDefProc. Messages without an object are dropped.
//   4. After FRAME_MSG_DESTROY (and OnFrameDestroy) the object is deleted and the slot cleared.
//
// Messages 68, 69, 75, 76, 79 and 81 are engine broadcasts: a window gets them only after
// subscribing with FrameRegisterMsg. The three reserved handlers are reached by no message; they
// keep the table's order fixed.
//
// Interface thread only; nothing is locked. Asking for the object of a frame class without one
// asserts ("hdr.param", "ptr").
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"

#include "Base/Rtl/Err.h"

class UiCtlInstance
{
public:
    UiCtlInstance() = default;
    virtual ~UiCtlInstance() = default;
    UiCtlInstance(const UiCtlInstance&) = delete;
    UiCtlInstance& operator=(const UiCtlInstance&) = delete;

    // The handlers, in table order, with the frame message that reaches each.
    virtual void OnFrameRenderTick(const FrameMsgRenderTick&) {}                 // 68
    virtual void OnFrameTick(const FrameMsgUpdateTick&) {}                       // 69
    virtual void OnFrameElement(const FrameElementMsg&) {}                       // 1
    virtual void OnFrameKeyInput(const FrameKeyMsg&) {}                          // 3
    virtual void OnFrameCloseQuery(uintptr_t* veto) { (void)veto; }              // 7
    virtual void OnFramePaint(const FrameMsgContent&) {}                         // 8
    virtual void OnFrameCreateStyles(uintptr_t createParam, uint32_t classFlags) // 9, second
    {
        (void)createParam;
        (void)classFlags;
    }
    virtual void OnFrameCreate(uintptr_t createParam) { (void)createParam; } // 9, first
    virtual void OnFrameReserved1() {}
    virtual void OnFrameDestroy() {}                                     // 11
    virtual void OnFrameEnable(bool enabled) { (void)enabled; }          // 12
    virtual void OnFrameGamepadQuery(uintptr_t wparam, uintptr_t lparam) // 15
    {
        (void)wparam;
        (void)lparam;
    }
    virtual void OnFrameFocusQuery(const Vec2& point, FrameGamepadPointMsg* answer) // 19
    {
        (void)point;
        (void)answer;
    }
    virtual void OnFrameQueryRect(Rect* insets) { (void)insets; } // 21
    virtual void OnFrameReserved2(uintptr_t) {}
    virtual void OnFrameReserved3(uintptr_t) {}
    virtual void OnFrameKeyDown(const FrameKeyMsg&) {}                 // 32
    virtual void OnFrameKeyRemap() {}                                  // 75
    virtual void OnFrameScale(uintptr_t wparam) { (void)wparam; }      // 76
    virtual void OnFrameMouseDown(const FrameMouseMsg&) {}             // 36
    virtual void OnFrameMouseHover(bool entered) { (void)entered; }    // 37
    virtual void OnFrameMouseMove(const FrameMouseMsg&) {}             // 44
    virtual void OnFrameMouseUp(const FrameMouseMsg&) {}               // 46
    virtual void OnFrameMouseWheel(const FrameMouseMsg&) {}            // 47
    virtual void OnFrameMouseWheelH(const FrameMouseMsg&) {}           // 48
    virtual void OnFrameNet(const FrameMsgNetEvent&) {}                // 79
    virtual void OnFrameNotify(const FrameNotifyMsg&) {}               // 49
    virtual void OnFrameSelfNotify(uintptr_t wparam, uintptr_t lparam) // 50
    {
        (void)wparam;
        (void)lparam;
    }
    virtual void OnFramePlace(const FrameMsgMoved&) {}               // 52
    virtual void OnFramePrepare(float elapsed) { (void)elapsed; }    // 81, at most 1 s
    virtual void OnFrameRender3d(uintptr_t wparam) { (void)wparam; } // 53
    virtual void OnFrameShow(bool shown) { (void)shown; }            // 54
    virtual void OnFrameLayout(const FrameMsgLayout&) {}             // 55
    virtual void OnFrameMeasure(FrameMsgMeasure*) {}                 // 56
    virtual void OnFrameTextReady(const FrameMsgTextDecoded&) {}     // 58
    virtual void OnFrameTimer(const FrameMsgTimer&) {}               // 59

    // The handler of the message, then the lower classes; their answer.
    static uintptr_t DispatchFrameMsg(UiCtlInstance* object, const FrameMsgHdr& hdr,
                                      uintptr_t wparam, uintptr_t lparam);

    template <typename T> static T* Ptr(const FrameMsgHdr& hdr)
    {
        ASSERT_TEXT(hdr.param, "hdr.param");
        T* ptr = (T*)(UiCtlInstance*)*hdr.param;
        ASSERT_TEXT(ptr, "ptr");
        return ptr;
    }

    template <typename T>
    static uintptr_t FrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if constexpr (requires(T & t, uintptr_t * r) { t.OnControlMsg(hdr, wparam, lparam, r); })
            if (hdr.msgId >= FRAME_MSG_EX && hdr.param && *hdr.param)
            {
                uintptr_t result = 0;
                if (Ptr<T>(hdr)->OnControlMsg(hdr, wparam, lparam, &result))
                    return result;
            }
        if (hdr.msgId == FRAME_MSG_CREATE)
        {
            ASSERT_TEXT(!*hdr.param, "!*hdr.param");
            T* object = new T;
            *hdr.param = (uintptr_t)(UiCtlInstance*)object;
            Ptr<T>(hdr)->m_frameId = hdr.frameId;
        }
        if (!hdr.param || !*hdr.param)
            return hdr.param ? 0 : FrameDefProc(hdr, wparam, lparam);
        UiCtlInstance* object = (UiCtlInstance*)*hdr.param;
        const uintptr_t result = DispatchFrameMsg(object, hdr, wparam, lparam);
        if (hdr.msgId == FRAME_MSG_DESTROY)
        {
            delete Ptr<T>(hdr);
            *hdr.param = 0;
        }
        return result;
    }

    unsigned m_frameId = 0;
};
