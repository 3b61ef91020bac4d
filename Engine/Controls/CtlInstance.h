// The control binding: one object per frame, made on FRAME_MSG_CREATE and deleted on
// FRAME_MSG_DESTROY, kept in the class's instance slot, with a layout builder (Ui::CLayout)
// bound to the same frame. A class derives from CtlInstance<T> and gets one frame procedure,
// CtlInstance<T>::FrameProc, whose switch turns the frame's messages into calls of the members T
// defines (every member is optional):
//
//   static void OnClassCreate(FrameClassCreateMsg& msg)   message 4: styles and base procedure
//   static void OnClassInit()                             message 5: first frame of the class
//   static void OnClassShutdown()                         message 6: last frame gone
//   void OnCreate(uintptr_t createParam)                  children, texts; then SetupLayout
//   void OnDestroy()                                      before the object is deleted
//   void OnMeasure(FrameMsgMeasure* msg)                  after the template's measure
//   bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam, uintptr_t* result)
//                                                         every other message while the object
//                                                         lives; true when it gave *result
//
// Layout (55) arranges the layout's nodes inside the frame's client rect, then the lower classes
// lay out; measure (56) asks the lower classes first, then the layout, and writes the layout's
// size only when it is not 0 x 0. Every message ends in FrameDefProc (measure starts with it), so
// a control binding over an engine control never hides a message from it. The answer of a message
// is OnMessage's when it gave one, else the lower classes'.
//
// Interface thread only. A second object on one slot and a message without one are assertions
// ("!*hdr.param", "*hdr.param").
#pragma once

#include "Engine/Controls/CtlLayout.h"
#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Err.h"

class CCtlInstanceBase
{
public:
    virtual ~CCtlInstanceBase() = default;
    // Called once after OnCreate with the frame's layout, to build its nodes.
    virtual void SetupLayout(Ui::CLayout* layout) { (void)layout; }

    unsigned m_frameId = 0;
    Ui::CLayout m_layout;
};

template <typename T> class CtlInstance : public CCtlInstanceBase
{
public:
    static T* Ptr(const FrameMsgHdr& hdr)
    {
        ASSERT_TEXT(hdr.param, "hdr.param");
        ASSERT_TEXT(*hdr.param, "*hdr.param");
        return (T*)*hdr.param;
    }

    static uintptr_t FrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_CLASS_CREATE:
                if constexpr (requires(FrameClassCreateMsg & m) { T::OnClassCreate(m); })
                    T::OnClassCreate(*(FrameClassCreateMsg*)wparam);
                return FrameDefProc(hdr, wparam, lparam);
            case FRAME_MSG_CLASS_INIT:
                if constexpr (requires { T::OnClassInit(); })
                    T::OnClassInit();
                return FrameDefProc(hdr, wparam, lparam);
            case FRAME_MSG_CLASS_SHUTDOWN:
                if constexpr (requires { T::OnClassShutdown(); })
                    T::OnClassShutdown();
                return FrameDefProc(hdr, wparam, lparam);
            case FRAME_MSG_CREATE:
            {
                ASSERT_TEXT(!*hdr.param, "!*hdr.param");
                T* ptr = new T;
                *hdr.param = (uintptr_t)ptr;
                ASSERT_TEXT(Ptr(hdr) == ptr, "Ptr(hdr) == ptr");
                ptr->m_frameId = hdr.frameId;
                ptr->m_layout.SetFrame(hdr.frameId);
                if constexpr (requires(T & t) { t.OnCreate(uintptr_t()); })
                    ptr->OnCreate(wparam ? *(const uintptr_t*)wparam : 0);
                if (!FrameIsValid(hdr.frameId) || *hdr.param != (uintptr_t)ptr)
                    return 0;
                ptr->SetupLayout(&ptr->m_layout);
                return FrameDefProc(hdr, wparam, lparam);
            }
            case FRAME_MSG_DESTROY:
            {
                T* ptr = Ptr(hdr);
                if constexpr (requires(T & t) { t.OnDestroy(); })
                    ptr->OnDestroy();
                delete ptr;
                *hdr.param = 0;
                return FrameDefProc(hdr, wparam, lparam);
            }
            case FRAME_MSG_LAYOUT:
            {
                T* ptr = Ptr(hdr);
                const FrameMsgLayout& msg = *(const FrameMsgLayout*)wparam;
                ptr->m_layout.Arrange({0, 0, msg.clientWidth, msg.clientHeight});
                uintptr_t result = 0;
                const bool answered = ICallMessage(ptr, hdr, wparam, lparam, &result);
                const uintptr_t lower = FrameDefProc(hdr, wparam, lparam);
                return answered ? result : lower;
            }
            case FRAME_MSG_MEASURE:
            {
                const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
                T* ptr = Ptr(hdr);
                FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
                const Vec2 size =
                    ptr->m_layout.Measure({msg->availableWidth, msg->availableHeight});
                if (size.x != 0 || size.y != 0)
                    msg->result = size;
                if constexpr (requires(T & t) { t.OnMeasure((FrameMsgMeasure*)nullptr); })
                    ptr->OnMeasure(msg);
                return result;
            }
            default:
            {
                ASSERT_TEXT(!hdr.param || *hdr.param, "hdr.param == NULL || *hdr.param != NULL");
                uintptr_t result = 0;
                const bool answered =
                    hdr.param && ICallMessage(Ptr(hdr), hdr, wparam, lparam, &result);
                if (answered && !FrameIsValid(hdr.frameId))
                    return result;
                const uintptr_t lower = FrameDefProc(hdr, wparam, lparam);
                return answered ? result : lower;
            }
        }
    }

private:
    static bool ICallMessage(T* ptr, const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam,
                             uintptr_t* result)
    {
        if constexpr (requires(T & t, uintptr_t * r) { t.OnMessage(hdr, wparam, lparam, r); })
            return ptr->OnMessage(hdr, wparam, lparam, result);
        else
            return false;
    }
};
