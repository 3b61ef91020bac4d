// Mouse input: the frame under the pointer, the mouse and non-client focus, the presses frames
// took, the one drag-and-drop operation, the ephemeral frame and the input modes that touch and
// the gamepad cursor drive the mouse in.
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Event/Event.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Time.h"

#include <cmath>
#include <limits>

namespace
{

// Input flags.
constexpr uint32_t MOUSE_EVALUATE = 0x1;      // find the frame under the mouse again
constexpr uint32_t MOUSE_MOVES_IGNORED = 0x2; // another input took over plain moves
constexpr uint32_t MOUSE_CURSOR_HIDDEN = 0x4; // the cursor is hidden for another input

// A gamepad used this recently keeps charge of the pointer.
constexpr uint32_t MOUSE_GAMEPAD_GRACE_MS = 1000;

// An infinite position means that the pointer is nowhere: IHitTest finds nothing for it, and the
// containment test in IFrameMouseOnPlaced fails for it.
constexpr float NO_POSITION = std::numeric_limits<float>::infinity();

// The state shared by the whole mouse code. Its frame pointers do not own their frames, so
// IFrameMouseRelease has to clear them before a frame goes away.
struct IFrameMouseState
{
    uint32_t mode = FRAME_INPUT_MOUSE;
    // One bit for each held button, by frame button number and not by OS number.
    uint32_t buttonState = 0;
    // The latest pointer position, as fractions of the screen size. Hit tests repeated without new
    // input use it.
    FrameMouseEvent last = {0, 0, NO_POSITION, NO_POSITION, 0, 0};
    FrameObject* focus = nullptr;
    FrameObject* nonclientFocus = nullptr;
    FrameObject* ephemeral = nullptr;
    FrameObject* dragSource = nullptr;
    FrameObject* dragTarget = nullptr;
    uint32_t dragButton = 0;
    uint32_t dragFlags = 0;
    uint32_t dragKind = 0;
    // The drop target's answer. Targets get a pointer to it and write through it, the source gets
    // its value; zero is a refusal.
    int32_t acceptance = 0;
    // Either a private copy or the caller's own pointer value; dragDataSize tells which, and so
    // whether it must be freed.
    uintptr_t dragData = 0;
    uint32_t dragDataSize = 0; // non-zero: dragData is a private copy
    uint32_t inputFlags = 0;
    // The mouse clock, renewed by each tick. activityTime copies it when mouse events arrive, and
    // the difference is the idle time.
    uint32_t tickTime = 0;
    uint32_t activityTime = 0;
    // The presses of all frames, in press order. Each record is also linked into its frame's
    // dispatchList, so it can be reached by button or by frame.
    TList<FrameMousePress> presses{LinkOffsetOf(&FrameMousePress::globalLink)};
};

IFrameMouseState& IMouse()
{
    static IFrameMouseState s_mouse;
    return s_mouse;
}

// The OS input numbers the middle button 1 and the right button 2.
uint32_t IFromOsButton(uint32_t button)
{
    return button == 1 ? 2 : button == 2 ? 1 : button;
}

// Any number other than left and right yields the middle mask, so callers rule out further buttons
// first.
uint32_t IButtonMask(uint32_t button)
{
    return button == FRAME_MOUSE_BUTTON_LEFT    ? FRAME_MOUSE_LEFT
           : button == FRAME_MOUSE_BUTTON_RIGHT ? FRAME_MOUSE_RIGHT
                                                : FRAME_MOUSE_MIDDLE;
}

// Wheel amounts travel as raw bits in an event's button field, so 1.0f becomes 0x3F800000.
// FrameMouseMsgAmount turns them back.
uint32_t IAmountBits(float amount)
{
    uint32_t bits;
    MemCopy(&bits, &amount, sizeof(bits));
    return bits;
}

FrameMouseEvent IBuildEvent(uint32_t button, bool doubleClick, const Vec2& pos)
{
    // The event takes a snapshot of buttonState, so press and release must update the state before
    // they build their event.
    const IFrameMouseState& s = IMouse();
    uint32_t flags = doubleClick ? FRAME_MOUSE_FLAG_DOUBLE : 0;
    if (s.mode == FRAME_INPUT_GAMEPAD)
        flags |= FRAME_MOUSE_FLAG_GAMEPAD;
    else if (s.mode == FRAME_INPUT_TOUCH)
        flags |= FRAME_MOUSE_FLAG_TOUCH;
    return {button, flags, pos.x, pos.y, s.buttonState, FrameKeyGetModifiers()};
}

uintptr_t ISendMouse(FrameObject* frame, uint32_t msgId, const FrameMouseEvent& event,
                     uint32_t value)
{
    const Vec2 local = IFrameMouseLocalPoint(frame, event.x, event.y);
    // The message carries the frame's own button state, not the global one, so a frame sees only
    // the buttons whose presses it took.
    FrameMouseMsg msg = {event.button, event.flags & 7,          local.x,        local.y,
                         value,        frame->mouse.buttonState, event.modifiers};
    return IFrameSend(frame, msgId, (uintptr_t)&msg, 0);
}

// The acceptance argument has two meanings: a target receives the address of the shared answer to
// write to, while the source receives the answer itself.
FrameDragMsg IDragMsg(FrameObject* frame, const FrameMouseEvent& event, uintptr_t acceptance)
{
    const IFrameMouseState& s = IMouse();
    const Vec2 local = IFrameMouseLocalPoint(frame, event.x, event.y);
    return {local.x,
            local.y,
            s.dragKind,
            s.dragData,
            acceptance,
            event.modifiers,
            (event.flags & FRAME_MOUSE_FLAG_DOUBLE) ? 1u : 0u};
}

// The frame under the event's position that has every bit of the mask, and its element.
FrameObject* IHitTest(const FrameMouseEvent& event, uint32_t mask, uint32_t* element)
{
    ASSERT_TEXT(element, "element");
    *element = 0;
    if (!std::isfinite(event.x) || !std::isfinite(event.y))
        return nullptr;
    const Vec2 screen = IFrameScreenSize();
    // Event positions are fractions of the screen, and frames are found in screen units: 0.5 on a
    // screen 1280 wide is 640.
    const Vec2 point = {event.x * screen.x, event.y * screen.y};
    // A gamepad cursor need not be exactly on a frame; the nearest one within the cursor radius
    // counts as hit.
    if (IMouse().mode != FRAME_INPUT_GAMEPAD)
        return IFrameFindAtPoint(point, mask, element);
    FrameFindNearestParams params = {point, IFrameGamepadCursorRadius(), mask, 0};
    FrameObject* frame = IFrameFindNearest(&params);
    *element = params.result;
    return frame;
}

FrameObject* IEnabledOrNone(FrameObject* frame)
{
    return frame && IFrameIsEnabledInTree(frame) ? frame : nullptr;
}

// Moves the focus in steps that each run frame handlers, and a handler may destroy either frame or
// move the focus itself. The ids are therefore taken first and checked again before each message.
// Callers must not pass the present focus.
void ISetFocus(FrameObject* next)
{
    IFrameMouseState& s = IMouse();
    FrameObject* old = s.focus;
    ASSERT_TEXT(old != next, "currFocus[0] != nextFocus");
    const unsigned oldId = IFrameId(old);
    const unsigned nextId = IFrameId(next);
    // Cleared before the old frame hears of its loss, so that a focus found here afterwards must
    // have been set by a handler.
    s.focus = nullptr;
    if (old)
    {
        FrameSetState(old, 0, FRAME_STATE_MOUSE, 0);
        if (IFrameValidate(oldId))
            IFrameSend(old, FRAME_MSG_MOUSE_HOVER, 0, 0);
        if (s.focus || (next && !IFrameValidate(nextId)))
            return; // the handler chose a focus itself, or the new frame went
    }
    s.focus = next;
    if (next)
    {
        FrameSetState(next, FRAME_STATE_MOUSE, 0, 0);
        if (IFrameValidate(nextId))
            IFrameSend(next, FRAME_MSG_MOUSE_HOVER, 1, 0);
    }
    // A frame that did not survive its handlers is reported as 0.
    FrameMsgPair pair = {IFrameValidate(nextId) ? nextId : 0, IFrameValidate(oldId) ? oldId : 0};
    IFrameBroadcast(FRAME_MSG_MOUSE_FOCUS, (uintptr_t)&pair, 0);
    // Uses the stored focus and not next, since the hover message or the broadcast may have
    // changed it.
    FrameCursorSetFocus(s.focus);
}

// Takes the same steps as ISetFocus for the drop target, with the same guard against handlers that
// pick a target themselves, but without a broadcast or a cursor change.
void ISetDropTarget(FrameObject* next)
{
    IFrameMouseState& s = IMouse();
    FrameObject* old = s.dragTarget;
    ASSERT_TEXT(old != next, "currFocus[0] != nextFocus");
    const unsigned oldId = IFrameId(old);
    const unsigned nextId = IFrameId(next);
    s.dragTarget = nullptr;
    if (old)
    {
        FrameSetState(old, 0, FRAME_STATE_DROP_TARGET, 0);
        if (IFrameValidate(oldId))
            IFrameSend(old, FRAME_MSG_DRAG_TARGET, 0, 0);
        if (s.dragTarget || (next && !IFrameValidate(nextId)))
            return;
    }
    s.dragTarget = next;
    if (next)
    {
        FrameSetState(next, FRAME_STATE_DROP_TARGET, 0, 0);
        if (IFrameValidate(nextId))
            IFrameSend(next, FRAME_MSG_DRAG_TARGET, 1, 0);
    }
}

void ISetNonclientFocus(FrameObject* next)
{
    IFrameMouseState& s = IMouse();
    FrameObject* old = s.nonclientFocus;
    if (old == next)
        return;
    // Stored before the callbacks, so a change made by the leaving frame's handler is noticed:
    // next is entered only while it still holds the role. Unlike ISetFocus, setting the same frame
    // again is allowed and does nothing.
    s.nonclientFocus = next;
    if (old)
        FrameNonclientLeave(old);
    if (next && s.nonclientFocus == next && IFrameValidate(IFrameId(next)))
        FrameNonclientEnter(next);
}

void IFreeDragData()
{
    IFrameMouseState& s = IMouse();
    // A size of zero means that dragData came from the caller as it is, so it is forgotten and not
    // freed.
    if (s.dragDataSize)
        MemFree((void*)s.dragData);
    s.dragData = 0;
    s.dragDataSize = 0;
}

// The source hears the final acceptance; the drag is over before it does, so that it may start
// another.
void IDragEnd(const FrameMouseEvent& event)
{
    IFrameMouseState& s = IMouse();
    FrameObject* source = s.dragSource;
    ASSERT_TEXT(source, "s_dragSource");
    s.dragSource = nullptr;
    // The data moves into locals so that a drag started by the handler can store its own without
    // losing or freeing this one. The copy is freed after the message, which still lets the source
    // read it.
    const uintptr_t data = s.dragData;
    const uint32_t dataSize = s.dragDataSize;
    s.dragData = 0;
    s.dragDataSize = 0;
    FrameDragMsg msg = IDragMsg(source, event, (uintptr_t)(intptr_t)s.acceptance);
    // IDragMsg reads the shared dragData, which is already zero, so the ended drag's data is put
    // back by hand.
    msg.data = data;
    IFrameSend(source, FRAME_MSG_DRAG_END, (uintptr_t)&msg, 0);
    if (dataSize)
        MemFree((void*)data);
    FrameDestroyDragFrame();
    // A source set at this point belongs to a new drag started by the handler, and the drop target
    // is then that drag's to keep.
    if (s.dragTarget && !s.dragSource)
        ISetDropTarget(nullptr);
    // Hover focus stands still during a drag, so the next tick must look again for what is under
    // the pointer.
    s.inputFlags |= MOUSE_EVALUATE;
}

// A press or release that drops the dragged object; true when it did.
bool IDropCheck(const FrameMouseEvent& event)
{
    IFrameMouseState& s = IMouse();
    // Tests the drag's own button, whichever button the event is about. In a drag by button 0 that
    // drops on release, letting go of button 1 leaves bit 0 set and drops nothing.
    const bool pressed = (event.buttonState >> s.dragButton) & 1;
    if (((s.dragFlags & FRAME_DRAG_DROP_ON_PRESS) != 0) != pressed)
        return false;
    s.acceptance = 0;
    if (FrameObject* target = s.dragTarget)
    {
        FrameDragMsg msg = IDragMsg(target, event, (uintptr_t)&s.acceptance);
        IFrameSend(target, FRAME_MSG_DRAG_OVER, (uintptr_t)&msg, 0);
        // The target is asked once more at the drop position, and the drop follows only if it
        // accepts, is still the target, and its handler has not ended the drag.
        if (s.acceptance && s.dragTarget == target && s.dragSource)
        {
            msg = IDragMsg(target, event, (uintptr_t)&s.acceptance);
            IFrameSend(target, FRAME_MSG_DROP, (uintptr_t)&msg, 0);
        }
    }
    // The drop handler may have cancelled the drag, in which case the source has already had its
    // end message.
    if (s.dragSource)
        IDragEnd(event);
    return true;
}

// Every frame holding one of the held buttons, in press order, each once.
void IHolders(TArray<unsigned>* ids)
{
    // Ids are collected instead of pointers because callers send messages while walking the
    // result, and a handler may destroy a frame further along. A frame holding two buttons is
    // listed once.
    IFrameMouseState& s = IMouse();
    for (FrameMousePress* p = s.presses.Head(); p; p = s.presses.Next(p))
    {
        if (!(s.buttonState & (1u << p->button)))
            continue;
        const unsigned id = IFrameId(p->frame);
        bool seen = false;
        for (unsigned other : *ids)
            seen = seen || other == id;
        if (!seen)
            ids->Add(id);
    }
}

void IMoveWhileDragging(const FrameMouseEvent& event)
{
    IFrameMouseState& s = IMouse();
    uint32_t element;
    FrameObject* hit = IHitTest(event, FRAME_MOUSE_DROP, &element);
    const unsigned hitId = IFrameId(hit);
    // Showing a tip can run handlers, so the hit frame is checked again by id, and then whether
    // there still is a drag.
    FrameTipActivate(hit && IFrameValidate(hitId) ? hit : nullptr);
    hit = IFrameValidate(hitId) ? IEnabledOrNone(hit) : nullptr;
    if (!s.dragSource)
        return;
    if (hit != s.dragTarget)
        ISetDropTarget(hit);
    // The answer starts as a refusal on every move, so without a target, or with a silent one, the
    // source hears 0.
    s.acceptance = 0;
    if (FrameObject* target = s.dragTarget)
    {
        FrameDragMsg msg = IDragMsg(target, event, (uintptr_t)&s.acceptance);
        IFrameSend(target, FRAME_MSG_DRAG_OVER, (uintptr_t)&msg, 0);
    }
    // Read again, because the target's handler may have ended the drag or started another.
    if (FrameObject* source = s.dragSource)
    {
        FrameDragMsg msg = IDragMsg(source, event, (uintptr_t)(intptr_t)s.acceptance);
        IFrameSend(source, FRAME_MSG_DRAG_MOVE, (uintptr_t)&msg, 0);
    }
}

// Removes the frame's presses (each ends with a release that is no click), its drag roles and
// its foci.
void IReleaseFrame(FrameObject* frame)
{
    IFrameMouseState& s = IMouse();
    const unsigned id = IFrameId(frame);
    // The head is read afresh each time, since a release handler can add or remove presses. After
    // every message the frame itself may be gone, and then nothing more of it may be touched.
    while (FrameMousePress* press = frame->mouse.dispatchList.Head())
    {
        const uint32_t button = press->button;
        // Deleting the record also takes it off both lists, which is what moves the loop on.
        delete press;
        frame->mouse.buttonState &= ~(1u << button);
        FrameMouseEvent event = s.last;
        event.button = button;
        // The global state is left alone: the button may still be held, and other frames may have
        // presses of it.
        event.buttonState = s.buttonState;
        ISendMouse(frame, FRAME_MSG_MOUSE_UP, event, 0);
        if (!IFrameValidate(id))
            return;
    }
    if (frame == s.dragSource)
    {
        // A source that goes away or is disabled ends its drag as refused.
        s.acceptance = 0;
        IDragEnd(s.last);
        if (!IFrameValidate(id))
            return;
    }
    if (frame == s.dragTarget)
    {
        ISetDropTarget(nullptr);
        if (!IFrameValidate(id))
            return;
    }
    if (frame == s.focus)
    {
        ISetFocus(nullptr);
        if (!IFrameValidate(id))
            return;
    }
    if (frame == s.nonclientFocus)
        ISetNonclientFocus(nullptr);
}

// Starts at the parent, so the frame itself is never the answer, even when it has the ephemeral
// style.
FrameObject* INearestEphemeralAncestor(FrameObject* frame)
{
    for (FrameObject* p = frame->relation.parent; p; p = p->relation.parent)
        if (p->styles & FRAME_STYLE_EPHEMERAL)
            return p;
    return nullptr;
}

// ---- Engine events ----------------------------------------------------------------------------

// Before every mouse event: the gamepad keeps charge of the pointer for a moment after its use.
void IMouseActivity()
{
    IFrameMouseState& s = IMouse();
    if (s.mode == FRAME_INPUT_GAMEPAD)
    {
        // Within the grace time the mode stays gamepad: 400 ms after gamepad use the mouse changes
        // nothing here, and the event handler then ignores a mouse press.
        if (IFrameGamepadIdleTime() < MOUSE_GAMEPAD_GRACE_MS)
            return;
        FrameGamepadSetActive(false, 0);
    }
    s.activityTime = s.tickTime;
    if (s.inputFlags & MOUSE_CURSOR_HIDDEN)
    {
        s.inputFlags &= ~MOUSE_CURSOR_HIDDEN;
        FrameShowCursor(true);
    }
}

void IMouseEventHandler(const EventHandlerHdr* hdr, const void* data)
{
    IFrameMouseState& s = IMouse();
    if (hdr->id == EVENT_MOUSE_LEAVE)
    {
        // Touch and gamepad positions do not depend on the OS pointer, so its leaving the window
        // matters in mouse mode only.
        if (s.mode == FRAME_INPUT_MOUSE)
        {
            s.last.x = s.last.y = NO_POSITION; // nothing is under a pointer outside the window
            if (s.focus)
                ISetFocus(nullptr);
        }
        return;
    }
    ASSERT_TEXT(hdr->bytes == sizeof(EventMouseMsg), "hdr.bytes == sizeof(*data)");
    EventMouseMsg msg;
    MemCopy(&msg, data, sizeof(msg));
    // Runs before the switch because it may give the pointer back to the mouse, and the cases
    // below look at the mode.
    IMouseActivity();
    const Vec2 pos = {msg.x, msg.y};
    switch (hdr->id)
    {
        case EVENT_MOUSE_DOWN:
            if (msg.button >= BUTTONS || s.mode == FRAME_INPUT_GAMEPAD)
                return;
            // Changing the mode releases any buttons still held in the old one, so it has to come
            // before this press is recorded.
            FrameMouseSetInputMode(FRAME_INPUT_MOUSE);
            // A real click ends the time in which plain moves are ignored.
            s.inputFlags &= ~MOUSE_MOVES_IGNORED;
            s.tickTime = TimeGetMs();
            FrameMouseButtonDown(pos, IFromOsButton(msg.button), msg.doubleClick != 0);
            break;
        case EVENT_MOUSE_UP:
            s.acceptance = 0;
            if (msg.button < BUTTONS && s.mode == FRAME_INPUT_MOUSE)
                FrameMouseButtonUp(pos, IFromOsButton(msg.button));
            break;
        case EVENT_MOUSE_MOVE:
            FrameMouseMove(pos);
            break;
        case EVENT_MOUSE_WHEEL:
        {
            float amount;
            // For wheel events the button field holds the bits of a float, not a button number.
            MemCopy(&amount, &msg.button, sizeof(amount));
            FrameMouseWheel(amount);
            break;
        }
        case EVENT_MOUSE_DELTA:
        {
            // Motion of a held (captured) cursor; without a held button there is no holder.
            if (!msg.buttons || !s.buttonState)
                return;
            // The message holds a distance and not a point, so it is only scaled to screen units,
            // 0.01 of a width of 1280 being 12.8. ISendMouse would subtract the frame's origin,
            // which is why the message is built here.
            const Vec2 screen = IFrameScreenSize();
            const FrameMouseEvent event = IBuildEvent(0, false, pos);
            TArray<unsigned> holders;
            IHolders(&holders);
            for (unsigned id : holders)
                if (FrameObject* frame = IFrameLookup(id))
                {
                    FrameMouseMsg out = {event.button,
                                         event.flags & 7,
                                         msg.x * screen.x,
                                         msg.y * screen.y,
                                         0,
                                         frame->mouse.buttonState,
                                         event.modifiers};
                    IFrameSend(frame, FRAME_MSG_MOUSE_CAPTURED_MOVE, (uintptr_t)&out, 0);
                }
            break;
        }
        default:
            break;
    }
}

} // namespace

// ---- Components -------------------------------------------------------------------------------

CFrameMouse::CFrameMouse() : dispatchList(LinkOffsetOf(&FrameMousePress::frameLink)) {}

// The frame must have passed through IFrameMouseRelease by now, as a press record left behind
// would point to a dead frame.
CFrameMouse::~CFrameMouse()
{
    ASSERT_TEXT(!buttonState, "!m_buttonState");
    ASSERT_TEXT(!dispatchList.Head(), "!m_dispatchList.Head()");
}

// ---- Public -----------------------------------------------------------------------------------

float FrameMouseMsgAmount(const FrameMouseMsg& msg)
{
    // The inverse of IAmountBits; it has meaning only for messages whose button field carries an
    // amount, such as the wheel's.
    float amount;
    MemCopy(&amount, &msg.button, sizeof(amount));
    return amount;
}

void FrameSetMouseFlags(unsigned frameId, uint32_t set, uint32_t clear)
{
    FrameObject* frame = IFrameGet(frameId);
    // Clearing comes before setting, so a bit named in both ends up set: flags 6 with set 1 and
    // clear 3 become 5.
    frame->mouse.flags = set | (frame->mouse.flags & ~clear);
}

unsigned FrameGetMouseFocus()
{
    return IFrameId(IMouse().focus);
}

void FrameDragStart(unsigned sourceFrameId, uint32_t button, uint32_t flags, uint32_t kind,
                    const void* data, uint32_t dataSize)
{
    ASSERT_TEXT(sourceFrameId, "sourceFrameId");
    FrameObject* source = IFrameLookup(sourceFrameId);
    ASSERT_TEXT(source, "sourceFrame");
    IFrameMouseState& s = IMouse();
    // There is only one drag, so a running one ends first, as refused. Its source's handler may
    // destroy the new source, hence the check that follows.
    if (s.dragSource)
    {
        s.acceptance = 0;
        IDragEnd(s.last);
        if (!IFrameValidate(sourceFrameId))
            return;
    }
    s.dragSource = source;
    s.dragButton = button;
    s.dragFlags = flags;
    s.dragKind = kind;
    s.acceptance = -1;
    // With a size, the data is copied and the caller's buffer may go. Without one, the pointer is
    // kept as it is: it may be a plain value, and whatever it points to must outlast the drag.
    if (dataSize)
    {
        ASSERT_TEXT(data, "data");
        s.dragData = (uintptr_t)MemDup(data, dataSize, 0, __FILE__, __LINE__);
        s.dragDataSize = dataSize;
    }
    else
        s.dragData = (uintptr_t)data;
    if (s.focus != source)
        ISetFocus(source);
    // The focus change may have ended the drag. If not, a move at the last position finds a drop
    // target at once, without waiting for the pointer to move.
    if (s.dragSource)
        FrameMouseMove({s.last.x, s.last.y});
}

// The source hears an end with acceptance 0, and no drop message is sent. Without a drag the call
// does nothing.
void FrameDragCancel()
{
    IFrameMouseState& s = IMouse();
    if (!s.dragSource)
        return;
    s.acceptance = 0;
    IDragEnd(s.last);
}

// Returns 1 and locks nothing when the gamepad drives the pointer, and 0 once the lock has been
// requested.
int FrameBeginMouseCapture(uint32_t button)
{
    if (IMouse().mode == FRAME_INPUT_GAMEPAD)
        return 1;
    ASSERT_TEXT(button < FRAME_MOUSE_BUTTONS, "button < FRAME_MOUSE_BUTTONS");
    EventLockMouse(IFromOsButton(button)); // the same swap takes frame numbers to the OS's
    return 0;
}

// ---- Entry points of touch, the gamepad and the keys ------------------------------------------

void FrameMouseButtonDown(const Vec2& pos, uint32_t button, bool doubleClick)
{
    if (button >= FRAME_MOUSE_BUTTONS)
    {
        // Further buttons are treated as keys, offset by 107, so number 4 would become key 111.
        // FrameMouseButtonUp must use the same offset, or the key would never be released.
        FrameKeyDown(button + 107, false);
        return;
    }
    IFrameMouseState& s = IMouse();
    s.buttonState |= 1u << button;
    const FrameMouseEvent event = IBuildEvent(button, doubleClick, pos);
    // A press tells where the pointer is even when no move came before it (a window entered and
    // clicked at once): frames found under the mouse again while the button is held are found there.
    s.last.x = pos.x, s.last.y = pos.y;
    // A press that drops the dragged object goes no further: it records no press and moves no
    // focus.
    if (s.dragSource && IDropCheck(event))
        return;

    uint32_t element;
    FrameObject* hit = IHitTest(event, IButtonMask(button), &element);
    unsigned hitId = IFrameId(hit);
    if (hit && element)
    {
        // Activating the popup runs handlers, so the hit is checked afterwards. The same check
        // follows each later step that could destroy the frame.
        FrameActivatePopup(hitId);
        if (!IFrameValidate(hitId))
            hit = nullptr, hitId = 0, element = 0;
    }
    if (FrameObject* ephemeral = s.ephemeral)
    {
        // The ephemeral frame survives a press on itself, on anything inside it or on its direct
        // parent. A press elsewhere, or on nothing, destroys it.
        const bool keeps = hit && (hit == ephemeral || IFrameIsInside(hit, ephemeral) ||
                                   hit == ephemeral->relation.parent);
        if (!keeps)
        {
            FrameDestroy(IFrameId(ephemeral));
            if (hit && !IFrameValidate(hitId))
                hit = nullptr, hitId = 0, element = 0;
        }
    }
    // Only the first button held chooses the focus. With button 0 down, pressing button 1 makes
    // the state 3 and not 2, so the second press goes to the frame that already has the focus.
    if (s.buttonState == (1u << button))
    {
        FrameObject* enabled = IEnabledOrNone(hit);
        ISetNonclientFocus(enabled);
        if (hit && !IFrameValidate(hitId))
            hit = nullptr, hitId = 0, element = 0, enabled = nullptr;
        // Only a press on the client area gives the mouse focus; on other elements the focus is
        // cleared and the non-client focus does the work.
        FrameObject* focus = element == FRAME_ELEMENT_CLIENT ? enabled : nullptr;
        if (s.focus != focus)
            ISetFocus(focus);
    }
    // The stored focus is read again, as the focus handlers may have chosen another frame than the
    // one hit.
    if (FrameObject* focus = s.focus)
    {
        const unsigned focusId = IFrameId(focus);
        // The press is recorded in both lists and in the frame's state before the message goes
        // out, so a handler that releases, disables or destroys the frame finds it complete.
        FrameMousePress* press = new FrameMousePress{button, focus, {}, {}};
        s.presses.Link(press, LIST_LINK_BEFORE);
        focus->mouse.dispatchList.Link(press, LIST_LINK_BEFORE);
        focus->mouse.buttonState |= 1u << button;
        const Vec2 local = IFrameMouseLocalPoint(focus, event.x, event.y);
        FrameMouseMsg msg = {
            event.button,   event.flags & 7, local.x, local.y, 1, focus->mouse.buttonState,
            event.modifiers};
        IFrameSend(focus, FRAME_MSG_MOUSE_DOWN, (uintptr_t)&msg, 0);
        // The parent hears of the click only if the frame outlived its own press message.
        if (IFrameValidate(focusId))
        {
            uintptr_t handled = 0;
            IFrameNotifyParent(focus, FRAME_NOTIFY_CLICK, (uintptr_t)&msg, (uintptr_t)&handled);
        }
    }
    // The non-client focus hears of every press that gets this far, but is told the element only
    // when it is itself the frame that was hit.
    if (FrameObject* nonclient = s.nonclientFocus)
        FrameNonclientButtonDown(nonclient, event,
                                 nonclient == hit && IFrameValidate(hitId) ? element : 0);
}

void FrameMouseButtonUp(const Vec2& pos, uint32_t button)
{
    if (button >= FRAME_MOUSE_BUTTONS)
    {
        FrameKeyUp(button + 107);
        return;
    }
    IFrameMouseState& s = IMouse();
    // The bit goes before the event is built, which is also how IDropCheck can tell that the
    // drag's button was let go.
    s.buttonState &= ~(1u << button);
    const FrameMouseEvent event = IBuildEvent(button, false, pos);
    // A release that drops is no click; the presses of the button still end.
    const bool dropped = s.dragSource && IDropCheck(event);
    // After a drop no hit test is made, so hitId stays 0 and none of the ended presses counts as a
    // click.
    uint32_t element = 0;
    FrameObject* hit = dropped ? nullptr : IHitTest(event, IButtonMask(button), &element);
    const unsigned hitId = IFrameId(hit);
    if (!dropped)
        if (FrameObject* nonclient = s.nonclientFocus)
            FrameNonclientButtonUp(nonclient, event,
                                   nonclient == hit && IFrameValidate(hitId) ? element : 0);

    // The list moves aside and each record goes back before its message, so that handlers may
    // press, release and destroy frames meanwhile.
    TList<FrameMousePress> pending(LinkOffsetOf(&FrameMousePress::globalLink));
    if (!s.presses.IsEmpty())
        pending.Splice(&s.presses, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    // A frame released by a handler deletes its records through its own dispatchList, including
    // those waiting here, so the head does not lead to a frame that is gone.
    while (FrameMousePress* press = pending.Head())
    {
        if (press->button != button)
        {
            // Presses of other buttons are still held and go back to the shared list.
            s.presses.Link(press, LIST_LINK_BEFORE);
            continue;
        }
        FrameObject* frame = press->frame;
        delete press;
        frame->mouse.buttonState &= ~(1u << button);
        // A click is a release over the same frame that took the press; released elsewhere, the
        // frame still gets its message, with value 0.
        const bool click = hitId && IFrameId(frame) == hitId;
        ISendMouse(frame, FRAME_MSG_MOUSE_UP, event, click ? 1 : 0);
    }
}

void FrameMouseMove(const Vec2& pos)
{
    IFrameMouseState& s = IMouse();
    // Cleared first and not last, so a request raised by the handlers below stays set for the next
    // tick.
    s.inputFlags &= ~MOUSE_EVALUATE;
    const FrameMouseEvent event = IBuildEvent(0, false, pos);
    s.last = event;
    FrameCursorMove(pos);
    if (s.dragSource)
    {
        IMoveWhileDragging(event);
        return;
    }
    // The position and the cursor have been updated by now; only the search for a frame and its
    // messages are left out.
    if ((s.inputFlags & MOUSE_MOVES_IGNORED) && s.mode == FRAME_INPUT_MOUSE)
        return;

    uint32_t element;
    FrameObject* hit = IHitTest(event, FRAME_MOUSE_MOVE, &element);
    unsigned hitId = IFrameId(hit);
    FrameTipActivate(hit);
    if (!IFrameValidate(hitId))
        hit = nullptr, hitId = 0, element = 0;
    hit = IEnabledOrNone(hit);
    if (!hit)
        hitId = 0, element = 0;

    // While a button is held the focus stays put, and moves go to the frames holding buttons. The
    // value tells each one whether the pointer is over it, so a slider can keep following a
    // pointer that has left it.
    if (s.buttonState)
    {
        TArray<unsigned> holders;
        IHolders(&holders);
        for (unsigned id : holders)
            if (FrameObject* frame = IFrameLookup(id))
                ISendMouse(frame, FRAME_MSG_MOUSE_MOVE, event, id == hitId ? 1 : 0);
    }
    else
    {
        // With no button held the focus follows the pointer, the non-client focus first. Its
        // handlers may destroy the hit frame, hence the check after it.
        ISetNonclientFocus(hit);
        if (hitId && !IFrameValidate(hitId))
            hit = nullptr, hitId = 0, element = 0;
        FrameObject* focus = element == FRAME_ELEMENT_CLIENT ? hit : nullptr;
        if (s.focus != focus)
            ISetFocus(focus);
        // Sends to the focus as it stands after the change, which a handler may have redirected or
        // cleared.
        if (FrameObject* current = s.focus)
            ISendMouse(current, FRAME_MSG_MOUSE_MOVE, event, 1);
    }
    if (FrameObject* nonclient = s.nonclientFocus)
        FrameNonclientMove(nonclient, event,
                           hitId && nonclient == hit && IFrameValidate(hitId) ? element : 0);
}

void FrameMouseWheel(float amount)
{
    IFrameMouseState& s = IMouse();
    const FrameMouseEvent event = IBuildEvent(IAmountBits(amount), false, {s.last.x, s.last.y});
    uint32_t element;
    // The wheel goes to the frame under the pointer, whatever has the focus. If that frame is
    // disabled, the event is lost and not passed to another.
    if (FrameObject* hit = IEnabledOrNone(IHitTest(event, FRAME_MOUSE_WHEEL, &element)))
        ISendMouse(hit, FRAME_MSG_MOUSE_WHEEL, event, 1);
}

void FrameMouseScroll(float x, float y)
{
    IFrameMouseState& s = IMouse();
    if (s.mode != FRAME_INPUT_GAMEPAD)
        return;
    // The vertical part is an ordinary wheel event. The horizontal part has its own hit test with
    // another mask, so the two can reach different frames.
    FrameMouseWheel(y);
    const FrameMouseEvent event = IBuildEvent(IAmountBits(x), false, {s.last.x, s.last.y});
    uint32_t element;
    if (FrameObject* hit = IEnabledOrNone(IHitTest(event, FRAME_MOUSE_HSCROLL, &element)))
        ISendMouse(hit, FRAME_MSG_MOUSE_HSCROLL, event, 1);
}

void FrameMouseSetInputMode(uint32_t mode)
{
    IFrameMouseState& s = IMouse();
    if (mode == s.mode)
        return;
    // Held buttons are released while the old mode still applies, so their events carry its flags
    // and no press waits for a release that the new input will not send. The loop runs from the
    // highest button down to 0.
    for (uint32_t button = FRAME_MOUSE_BUTTONS; button--;)
        if (s.buttonState & (1u << button))
            FrameMouseButtonUp({s.last.x, s.last.y}, button);
    s.mode = mode;
}

uint32_t FrameMouseGetInputMode()
{
    return IMouse().mode;
}

bool FrameMouseIsDragging()
{
    return IMouse().dragSource != nullptr;
}

bool FrameMouseIsGamepadMode()
{
    return IMouse().mode == FRAME_INPUT_GAMEPAD;
}

FrameObject* FrameMouseGetDragTarget()
{
    return IMouse().dragTarget;
}

FrameObject* IFrameMouseFocus()
{
    return IMouse().focus;
}

uint32_t FrameMouseGetIdleTime()
{
    const IFrameMouseState& s = IMouse();
    // Both times come from the mouse clock, so the result is as coarse as the ticks. Unsigned
    // subtraction survives the clock's wrap: 0x10 - 0xFFFFFFF0 is 32.
    return s.tickTime - s.activityTime;
}

void FrameMouseHideForOtherInput()
{
    IFrameMouseState& s = IMouse();
    // The flag keeps the cursor calls paired: however often this is called, the cursor is hidden
    // once and shown once. Mouse activity may show it before FrameMouseShowAfterOtherInput does.
    if (s.inputFlags & MOUSE_CURSOR_HIDDEN)
        return;
    s.inputFlags |= MOUSE_CURSOR_HIDDEN;
    FrameShowCursor(false);
}

void FrameMouseShowAfterOtherInput()
{
    IFrameMouseState& s = IMouse();
    if (!(s.inputFlags & MOUSE_CURSOR_HIDDEN))
        return;
    s.inputFlags &= ~MOUSE_CURSOR_HIDDEN;
    FrameShowCursor(true);
}

// The argument tells the direction: true takes plain moves up again, false starts ignoring them. A
// mouse press ends the suspension as well.
void FrameMouseSetSuspended(bool resume)
{
    IFrameMouseState& s = IMouse();
    if (resume)
    {
        s.inputFlags &= ~MOUSE_MOVES_IGNORED;
        s.tickTime = TimeGetMs();
    }
    else
        s.inputFlags |= MOUSE_MOVES_IGNORED;
}

void FrameMouseTick()
{
    IFrameMouseState& s = IMouse();
    // Requests for a new search are gathered in one flag, so many layout or visibility changes
    // between two ticks cost a single hit test here.
    if (s.inputFlags & MOUSE_EVALUATE)
        FrameMouseMove({s.last.x, s.last.y});
    s.tickTime = TimeGetMs();
}

void IFrameMouseInvalidate()
{
    IMouse().inputFlags |= MOUSE_EVALUATE;
}

// One press closes one thing, a running drag before the ephemeral frame. True means that the key
// was used up.
bool FrameMouseEscape(uint32_t key)
{
    constexpr uint32_t KEY_ESCAPE = 9;
    IFrameMouseState& s = IMouse();
    if (key != KEY_ESCAPE)
        return false;
    if (s.dragSource)
    {
        s.acceptance = 0;
        IDragEnd(s.last);
        return true;
    }
    if (s.ephemeral)
    {
        // The pointer is not cleared here; IFrameMouseRelease moves it to the nearest ephemeral
        // ancestor or to null, so the next Escape closes the one around it.
        FrameDestroy(IFrameId(s.ephemeral));
        return true;
    }
    return false; // Escape reaches the frames when there is nothing to close
}

void IFrameMouseOnPlaced(const FrameObject* frame, const Rect& before, const Rect& after)
{
    IFrameMouseState& s = IMouse();
    // Frames without mouse flags cannot change what the mouse hits, and once a search is due there
    // is nothing to add.
    if (!frame->mouse.flags || (s.inputFlags & MOUSE_EVALUATE))
        return;
    const Vec2 screen = IFrameScreenSize();
    const Vec2 p = {s.last.x * screen.x, s.last.y * screen.y};
    auto holds = [&p](const Rect& r)
    { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; };
    // Both rects count: a frame may have moved out from under the pointer or come under it.
    if (holds(before) || holds(after))
        s.inputFlags |= MOUSE_EVALUATE;
}

// The position is in fractions of the screen and is infinite while the pointer is outside the
// window, so callers must allow for that.
Vec2 IFrameMousePosition()
{
    return {IMouse().last.x, IMouse().last.y};
}

Vec2 IFrameMouseLocalPoint(FrameObject* frame, float x, float y)
{
    const Vec2 screen = IFrameScreenSize();
    const Rect& client = frame->rect.client;
    Vec2 local = {x * screen.x - client.x0, y * screen.y - client.y0};
    // Viewport frames get coordinates from -1 to 1 across the client rect. With x0 = 100, x1 = 300
    // and the pointer at 250, the offset 150 becomes 2 * 150 / 200 - 1 = 0.5. An empty side gives
    // 0 instead of a division by zero.
    if (frame->styles & FRAME_STYLE_VIEWPORT)
    {
        const float width = client.x1 - client.x0;
        const float height = client.y1 - client.y0;
        local.x = width > 0 ? 2 * local.x / width - 1 : 0;
        local.y = height > 0 ? 2 * local.y / height - 1 : 0;
    }
    return local;
}

// ---- Frame hooks ------------------------------------------------------------------------------

void IFrameMouseOnState(FrameObject* frame, uint32_t newState, uint32_t changed)
{
    IFrameMouseState& s = IMouse();
    if ((changed & FRAME_STATE_CREATED) && (newState & FRAME_STATE_CREATED) &&
        (frame->styles & FRAME_STYLE_EPHEMERAL))
    {
        FrameObject* earlier = s.ephemeral;
        // The new frame takes the role before the earlier one is destroyed, so the earlier one's
        // release leaves the pointer alone. An ephemeral frame opened inside another keeps the
        // outer one alive.
        s.ephemeral = frame;
        if (earlier && !IFrameIsInside(frame, earlier))
            FrameDestroy(IFrameId(earlier));
        return;
    }
    // A frame that becomes disabled loses its presses, drag roles and foci at once, because it
    // would otherwise go on receiving moves and releases.
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED))
    {
        IReleaseFrame(frame);
        return;
    }
    // Flipping the changed bits in the new state gives back the old one. Only a switch between
    // visible and not visible asks for a new search; a hidden frame that stays hidden does not.
    const uint32_t before = (newState ^ changed) & FRAME_STATE_NOT_VISIBLE;
    if ((before == 0) != ((newState & FRAME_STATE_NOT_VISIBLE) == 0))
        s.inputFlags |= MOUSE_EVALUATE;
}

// Must run before the frame is freed: it removes the frame from each pointer and press list of the
// mouse state. The handlers it calls must not hand any of those roles back to the frame, which the
// assertions check.
void IFrameMouseRelease(FrameObject* frame)
{
    IFrameMouseState& s = IMouse();
    IReleaseFrame(frame);
    if (frame == s.ephemeral)
        s.ephemeral = INearestEphemeralAncestor(frame);
    ASSERT_TEXT(frame != s.dragSource, "Frame::FromMouse(this) != s_dragSource");
    ASSERT_TEXT(frame != s.dragTarget, "Frame::FromMouse(this) != s_dragTarget");
    ASSERT_TEXT(frame != s.focus, "Frame::FromMouse(this) != s_focus");
    ASSERT_TEXT(frame != s.nonclientFocus, "Frame::FromMouse(this) != s_nonclientFocus");
}

void IFrameMouseRegisterHandlers()
{
    for (unsigned id : {EVENT_MOUSE_DOWN, EVENT_MOUSE_LEAVE, EVENT_MOUSE_MOVE, EVENT_MOUSE_DELTA,
                        EVENT_MOUSE_UP, EVENT_MOUSE_WHEEL})
        EventRegisterHandler(id, IMouseEventHandler, 0);
}

void IFrameMouseShutdown()
{
    IFrameMouseState& s = IMouse();
    // The state's reset below only drops the pointer, so a private copy of drag data must be freed
    // first.
    IFreeDragData();
    s.presses.UnlinkAll();
    // Destroying and rebuilding in place returns every field to its initial value, and leaves a
    // live object for the static's own destructor at exit and for any later use.
    s.~IFrameMouseState();
    new (&s) IFrameMouseState;
}
