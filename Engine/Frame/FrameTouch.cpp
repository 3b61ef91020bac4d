// Touch input: touch points go to the frames they land on as touch messages; the first touch
// nobody takes drives the mouse in touch mode, so that frames made for the mouse work under a
// finger.
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Event/Event.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Time.h"

#include <cmath>
#include <new>

namespace
{

// A frame's touch state has one bit per touch, 1u << index, so an index of 32 or more has no bit;
// ITouchEvent drops such events before any shift.
constexpr uint32_t TOUCHES = 32;
constexpr uint32_t TOUCH_DOUBLE_TAP_MS = 500;

struct IFrameTouchState
{
    TList<FrameTouchPress> touches{LinkOffsetOf(&FrameTouchPress::globalLink)};
    // Index of the touch that drives the mouse, or -1 while the mouse is free for the next touch
    // nobody takes.
    int32_t primary = -1;
    // Kept after the finger lifts, so that IDown can compare the next tap with it. At -1 it
    // matches no index, so the first tap is never a double tap.
    int32_t lastPrimary = -1;
    uint32_t lastPrimaryTime = 0;
};

IFrameTouchState& ITouches()
{
    static IFrameTouchState s_touches;
    return s_touches;
}

// There is at most one record per index, since IDown adds none while this finds one.
FrameTouchPress* IFind(uint32_t index)
{
    IFrameTouchState& s = ITouches();
    for (FrameTouchPress* t = s.touches.Head(); t; t = s.touches.Next(t))
        if (t->index == index)
            return t;
    return nullptr;
}

// The frame under the touch and its element. For a new touch (fresh), a frame that holds a
// touch already takes another only with FRAME_TOUCH_MULTI.
FrameObject* ITouchHitTest(const EventTouchMsg& touch, uint32_t touchMask, uint32_t mouseMask,
                           uint32_t* element, bool fresh)
{
    ASSERT_TEXT(element, "element");
    *element = 0;
    if (!std::isfinite(touch.x) || !std::isfinite(touch.y))
        return nullptr;
    // Touch positions are fractions of the screen: x 0.5 on a screen 800 wide is looked up at 400.
    const Vec2 screen = IFrameScreenSize();
    FrameObject* frame = IFrameFindInputTarget({touch.x * screen.x, touch.y * screen.y}, touchMask,
                                               mouseMask, element);
    if (fresh && frame && frame->touch.touchState && !(frame->touch.flags & FRAME_TOUCH_MULTI))
    {
        *element = 0;
        return nullptr;
    }
    return frame;
}

// The message carries the touch state as it is now, so callers change the touch's bit first. With
// touches 0 and 2 down the state is 5; the end of touch 2 is reported with 1.
FrameTouchMsg IMsg(FrameObject* frame, const EventTouchMsg& touch, uint32_t value)
{
    const Vec2 local = IFrameMouseLocalPoint(frame, touch.x, touch.y);
    return {touch.index, 0, local.x, local.y, value, frame->touch.touchState};
}

// Removes the touch's record; its frame hears the end.
void IEnd(FrameTouchPress* record, const EventTouchMsg& touch, uint32_t msgId)
{
    FrameObject* frame = record->frame;
    // The record and its bit are gone before the message is sent. If the handler destroys the
    // frame, IFrameTouchRelease must not find this touch again and end it twice.
    delete record;
    ASSERT_TEXT(frame->touch.touchState & (1u << touch.index), "m_touchState & (1 << evt.index)");
    frame->touch.touchState &= ~(1u << touch.index);
    FrameTouchMsg msg = IMsg(frame, touch, 0);
    IFrameSend(frame, msgId, (uintptr_t)&msg, 0);
}

void IDown(const EventTouchMsg& touch)
{
    IFrameTouchState& s = ITouches();
    uint32_t element;
    // While one touch drives the mouse, another cannot become a mouse press, so it is tested
    // without the mouse mask.
    FrameObject* frame = ITouchHitTest(touch, FRAME_TOUCH_TAKES,
                                       s.primary < 0 ? FRAME_MOUSE_LEFT : 0, &element, true);
    unsigned id = IFrameId(frame);
    if (frame && element)
    {
        FrameActivatePopup(id);
        // Popup handlers may have destroyed the frame. The touch then counts as taken by nobody
        // and can still drive the mouse.
        if (!IFrameValidate(id))
            frame = nullptr, id = 0;
    }
    if (frame && IFrameIsEnabledInTree(frame) && !IFind(touch.index))
    {
        // The record stays even when nobody sets handled below, so the frame goes on hearing moves
        // and the end of a touch that also drives the mouse.
        FrameTouchPress* record = new FrameTouchPress{touch.index, frame, {}, {}};
        // The global list serves lookups by index; the frame's own list lets IFrameTouchRelease
        // end what the frame still holds.
        s.touches.Link(record, LIST_LINK_BEFORE);
        frame->touch.dispatchList.Link(record, LIST_LINK_BEFORE);
        frame->touch.touchState |= 1u << touch.index;
        FrameTouchMsg msg = IMsg(frame, touch, 1);
        // Shared by the frame and its parent: a nonzero value from either keeps the touch from the
        // mouse. It lives here, so it can be read even if the frame is gone.
        uintptr_t handled = 0;
        IFrameSend(frame, FRAME_MSG_TOUCH_DOWN, (uintptr_t)&msg, (uintptr_t)&handled);
        if (IFrameValidate(id))
            IFrameNotifyParent(frame, FRAME_NOTIFY_TAP, (uintptr_t)&msg, (uintptr_t)&handled);
        if (handled)
            return;
    }
    if (s.primary >= 0)
        return;
    const uint32_t now = TimeGetMs();
    // Subtracting as unsigned and comparing as signed carries the test over the clock's wrap: a
    // tap 100 ms before the wrap and one 100 ms after it are 200 ms apart, a double tap. The index
    // must match too, but the position is not compared.
    const bool doubleTap = (int32_t)touch.index == s.lastPrimary &&
                           (int32_t)(now - s.lastPrimaryTime) < (int32_t)TOUCH_DOUBLE_TAP_MS;
    // Set before the mouse calls, so that code they run already finds the mouse taken.
    s.primary = (int32_t)touch.index;
    s.lastPrimary = s.primary;
    s.lastPrimaryTime = now;
    FrameMouseSetInputMode(FRAME_INPUT_TOUCH);
    FrameMouseSetSuspended(false);
    FrameMouseHideForOtherInput();
    FrameMouseMove({touch.x, touch.y});
    FrameMouseButtonDown({touch.x, touch.y}, FRAME_MOUSE_BUTTON_LEFT, doubleTap);
}

void IMove(const EventTouchMsg& touch)
{
    IFrameTouchState& s = ITouches();
    if (FrameTouchPress* record = IFind(touch.index))
    {
        FrameObject* frame = record->frame;
        const unsigned id = IFrameId(frame);
        uint32_t element;
        // The touch's own frame holds it: whether the finger is still over the frame.
        FrameObject* under = ITouchHitTest(touch, FRAME_TOUCH_TAKES, 0, &element, false);
        if (IFrameValidate(id))
        {
            // The value is 1 while the finger is over the frame that holds the touch and 0 once it
            // has left; the move is sent in both cases.
            FrameTouchMsg msg = IMsg(frame, touch, under == frame ? 1 : 0);
            IFrameSend(frame, FRAME_MSG_TOUCH_MOVE, (uintptr_t)&msg, 0);
        }
    }
    if ((int32_t)touch.index == s.primary)
        FrameMouseMove({touch.x, touch.y});
}

void IUp(const EventTouchMsg& touch)
{
    IFrameTouchState& s = ITouches();
    if (FrameTouchPress* record = IFind(touch.index))
        IEnd(record, touch, FRAME_MSG_TOUCH_UP);
    if ((int32_t)touch.index == s.primary)
    {
        // Cleared before the release, so that handlers of the button find the mouse free for a new
        // touch.
        s.primary = -1;
        FrameMouseButtonUp({touch.x, touch.y}, FRAME_MOUSE_BUTTON_LEFT);
    }
}

void ITouchEvent(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->bytes == sizeof(EventTouchMsg), "hdr.bytes == sizeof(*data)");
    EventTouchMsg touch;
    MemCopy(&touch, data, sizeof(touch));
    if (touch.index >= TOUCHES)
    {
        LogMsg(LOG_ERROR, "Touch event %u for touch %u dropped", hdr->id, touch.index);
        return;
    }
    switch (hdr->id)
    {
        case EVENT_TOUCH_DOWN:
            IDown(touch);
            break;
        case EVENT_TOUCH_MOVE:
            IMove(touch);
            break;
        case EVENT_TOUCH_UP:
            IUp(touch);
            break;
        case EVENT_TOUCH_CANCEL:
            if (FrameTouchPress* record = IFind(touch.index))
                IEnd(record, touch, FRAME_MSG_TOUCH_CANCEL);
            break;
        default:
            break;
    }
}

} // namespace

CFrameTouch::CFrameTouch() : dispatchList(LinkOffsetOf(&FrameTouchPress::frameLink)) {}

// IFrameTouchRelease has to empty the list and the state before the frame's touch part is
// destroyed.
CFrameTouch::~CFrameTouch()
{
    ASSERT_TEXT(!dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_TEXT(!touchState, "!m_touchState");
}

void FrameSetTouchFlags(unsigned frameId, uint32_t set, uint32_t clear)
{
    FrameObject* frame = IFrameGet(frameId);
    // Clearing comes first, so a bit in both masks ends up set: flags 3 with clear 3 and set 2
    // give 2.
    frame->touch.flags = set | (frame->touch.flags & ~clear);
}

void IFrameTouchRelease(FrameObject* frame)
{
    const unsigned id = IFrameId(frame);
    // Records keep no position, so the touches are ended at the mouse position.
    const Vec2 pos = IFrameMousePosition();
    // IEnd removes the head on each pass, which ends the loop; its handler may also destroy the
    // frame, hence the check by id.
    while (FrameTouchPress* record = frame->touch.dispatchList.Head())
    {
        const EventTouchMsg touch = {record->index, pos.x, pos.y, 0, 0};
        IEnd(record, touch, FRAME_MSG_TOUCH_UP);
        if (!IFrameValidate(id))
            return;
    }
}

void IFrameTouchRegisterHandlers()
{
    for (unsigned id : {EVENT_TOUCH_CANCEL, EVENT_TOUCH_DOWN, EVENT_TOUCH_MOVE, EVENT_TOUCH_UP})
        EventRegisterHandler(id, ITouchEvent, 0);
}

void IFrameTouchShutdown()
{
    IFrameTouchState& s = ITouches();
    s.touches.UnlinkAll();
    // A function's static is constructed only once, so it is rebuilt in place to bring back the
    // defaults, such as primary -1, for a later start.
    s.~IFrameTouchState();
    new (&s) IFrameTouchState;
}
