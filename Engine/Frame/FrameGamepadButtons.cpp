// Gamepad buttons: a few are interface actions (click, back, the four directions), every button
// may stand for engine keys (a key while held, a tap key and a hold key), frames that listen get
// the raw button and stick messages, and two buttons act as modifiers selecting another row of
// bindings.
#include "Engine/Frame/FrameGamepadLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Time.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace
{

// Button numbers are bit positions in the pad's button word, as IFrameGamepadButtonEvent decodes
// them: word 0x2 is button 1, this one.
constexpr uint32_t BUTTON_A = 1;
constexpr uint32_t KEY_ESCAPE = 9;
constexpr uint32_t HOLD_MS = 250;
constexpr uint32_t DOUBLE_PRESS_MS = 399;
// The mouse must have been idle for longer than this before pad use takes the pointer; exactly
// 2000 ms is not enough.
constexpr uint32_t MOUSE_IDLE_MS = 2000;

// Indexed by button number, with 0 meaning no interface action. Word 0x2000 has bit 13 set, so it
// selects the down action.
const uint32_t ACTION_MAPPING[GAMEPAD_BUTTON_COUNT] = {
    0,
    FRAME_GAMEPAD_ACTION_CLICK,
    FRAME_GAMEPAD_ACTION_BACK,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    FRAME_GAMEPAD_ACTION_DOWN,
    FRAME_GAMEPAD_ACTION_LEFT,
    FRAME_GAMEPAD_ACTION_UP,
    FRAME_GAMEPAD_ACTION_RIGHT,
    0,
    0,
    0,
    0,
};

// Finds which modifier a key stands for. Index 0 is skipped because it is the unmodified row, and
// a zero entry means that modifier has no key, so key 0 never matches.
uint32_t IModifierOf(uint32_t key)
{
    const IFrameGamepadState& s = IFrameGamepad();
    for (uint32_t m = 1; m < OS_GAMEPAD_MODIFIER_COUNT; ++m)
        if (s.modifierKeys[m] && s.modifierKeys[m] == key)
            return m;
    return FRAME_GAMEPAD_MODIFIER_NONE;
}

void IBroadcastModifier(uint32_t modifier, uint32_t down)
{
    FrameMsgPair msg = {modifier, down};
    IFrameBroadcast(FRAME_MSG_GAMEPAD_MODIFIER, (uintptr_t)&msg, 0);
}

// Drops every modifier, telling the frames that the current one went up.
void IResetModifiers()
{
    IFrameGamepadState& s = IFrameGamepad();
    const uint32_t old = IFrameGamepadModifier();
    // Entry 0 is the permanent FRAME_GAMEPAD_MODIFIER_NONE that IFrameGamepadModifier relies on,
    // so the stack is cut to one entry, not emptied. The cut comes before the broadcast, so a
    // frame that asks during the message already sees no modifier.
    s.modifierStack.SetCount(1);
    if (old != FRAME_GAMEPAD_MODIFIER_NONE)
        IBroadcastModifier(old, 0);
}

// Makes a modifier current while keeping the others beneath it. With 1 and then 2 stacked, pushing
// 1 removes its old entry and leaves 2, 1; frames hear 2 go up, then 1 go down, so at most one
// modifier is announced as down at a time.
void IPushModifier(uint32_t modifier)
{
    ASSERT_TEXT(modifier != FRAME_GAMEPAD_MODIFIER_NONE,
                "modifierIndex != FRAME_GAMEPAD_MODIFIER_NONE");
    IFrameGamepadState& s = IFrameGamepad();
    const uint32_t old = IFrameGamepadModifier();
    if (modifier == old)
        return;
    // Walks from the top and stops before index 0, so the base entry survives and deleting does
    // not disturb the indexes still to visit.
    for (unsigned i = s.modifierStack.Count(); i-- > 1;)
        if (s.modifierStack[i] == modifier)
            s.modifierStack.DeleteOrdered(i);
    if (old != FRAME_GAMEPAD_MODIFIER_NONE)
        IBroadcastModifier(old, 0);
    s.modifierStack.Add(modifier);
    IBroadcastModifier(modifier, 1);
}

// Sends the message to the listeners with every bit of the mask inside the top modal frame, by
// depth (highest first), until one handles it.
bool IToListeners(uint32_t mask, uint32_t msgId, uintptr_t wparam)
{
    IFrameGamepadState& s = IFrameGamepad();
    struct Entry
    {
        unsigned id;
        int32_t depth;
    };
    // Ids are collected first and looked up again just before each send, because a handler may
    // destroy frames or change the listener list while the message is going round.
    TArray<Entry> entries;
    for (CFrameGamepad* g = s.listeners.Head(); g; g = s.listeners.Next(g))
        if ((g->flags & mask) == mask && IFrameGamepadInsideModal(g->frame))
            entries.Add({IFrameId(g->frame), g->frame->relation.depth});
    // The stable sort keeps listeners of equal depth in list order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.depth > b.depth; });
    for (const Entry& entry : entries)
        if (FrameObject* frame = IFrameLookup(entry.id))
        {
            uintptr_t handled = 0;
            IFrameSend(frame, msgId, wparam, (uintptr_t)&handled);
            if (handled)
                return true;
        }
    return false;
}

// Offers an action to one frame, which must have opted in through FRAME_GAMEPAD_ACTIONS. The frame
// reports that it took the action by writing a nonzero value through the last message parameter.
bool ISendAction(FrameObject* frame, uint32_t pad, uint32_t action)
{
    if (!(frame->gamepad.flags & FRAME_GAMEPAD_ACTIONS))
        return false;
    FrameGamepadButtonMsg msg = {pad, action, 0};
    uintptr_t handled = 0;
    IFrameSend(frame, FRAME_MSG_GAMEPAD_ACTION, (uintptr_t)&msg, (uintptr_t)&handled);
    return handled != 0;
}

// The gamepad focus frame, then its descendants (each before its children, in child order).
bool IActionToFocusTree(uint32_t pad, uint32_t action)
{
    FrameObject* focus = IFrameGamepad().focusFrame;
    if (!focus)
        return false;
    // The tree is flattened to ids before anything is sent, so a handler that destroys or moves
    // frames cannot upset the walk.
    TArray<unsigned> order;
    TArray<FrameObject*> stack;
    stack.Add(focus);
    while (stack.Count())
    {
        FrameObject* f = stack.Pop();
        order.Add(IFrameId(f));
        TArray<FrameObject*> children;
        TList<FrameObject>& list = f->relation.childList;
        for (FrameObject* c = list.Head(); c; c = list.Next(c))
            children.Add(c);
        // Children are pushed last to first so that the first child is popped next. A focus frame
        // F with children A and B, where A has a child A1, gives the order F, A, A1, B.
        for (unsigned i = children.Count(); i--;)
            stack.Add(children[i]);
    }
    for (unsigned id : order)
        if (FrameObject* frame = IFrameLookup(id))
            if (ISendAction(frame, pad, action))
                return true;
    return false;
}

// Offers an action in a fixed order and stops at the first taker: back goes to the mouse escape
// handling, then come the key focus frame, the gamepad focus tree and, for directions, cursor
// navigation. False tells IButtonDown to treat the press as an ordinary button.
bool ITakeAction(uint32_t pad, uint32_t action)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (action == FRAME_GAMEPAD_ACTION_BACK && FrameMouseEscape(KEY_ESCAPE))
        return true;
    if (FrameObject* focus = IFrameKeyFocus())
        if (ISendAction(focus, pad, action))
            return true;
    if (IActionToFocusTree(pad, action))
        return true;
    // Directions navigate only while the cursor is on and has users. The subtraction below relies
    // on the four direction actions being consecutive, in the order of the table.
    if (s.cursorOn && s.cursorUserCount && action >= FRAME_GAMEPAD_ACTION_LEFT)
    {
        static const uint32_t DIRECTION[] = {0, 1, 2, 3}; // left, right, up, down
        return FrameGamepadNavigate(DIRECTION[action - FRAME_GAMEPAD_ACTION_LEFT]);
    }
    return false;
}

// A binding naming a key beyond the key codes (a bindings file of another version) is dropped.
void IPressKey(uint32_t key)
{
    if (key < FRAME_KEY_CODES)
        FrameKeyDown(key, false);
    else
        LogMsg(LOG_ERROR, "Gamepad binding to key %u dropped", key);
}

void IReleaseKey(uint32_t key)
{
    if (key < FRAME_KEY_CODES)
        FrameKeyUp(key);
}

// Settles what a press means, in order: a mouse click with the cursor on, an interface action,
// then a listener message together with the key binding. What was done is kept in keySlot for
// IButtonUp: -1 for a press taken as an action, a positive value for a key to release, 0 for
// nothing.
void IButtonDown(uint32_t pad, uint32_t button)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (button == BUTTON_A && s.cursorOn)
    {
        // A repeated down without an up between is ignored, so the mouse sees one press per
        // release.
        if (s.aHeld)
            return;
        const uint32_t now = TimeGetMs();
        // A double press uses up the pending one, so a third quick press starts afresh: presses at
        // 0, 300 and 600 ms give single, double, single. The unsigned subtraction stays right when
        // the millisecond clock wraps.
        const bool doublePress = s.aPending && now - s.aTime <= DOUBLE_PRESS_MS;
        s.aPending = !doublePress;
        s.aTime = now;
        s.aHeld = true;
        FrameMouseButtonDown(IFrameGamepadMousePoint(), FRAME_MOUSE_BUTTON_LEFT, doublePress);
        return;
    }
    ASSERT_TEXT(button < arrsize(ACTION_MAPPING), "button < arrsize(ACTION_MAPPING)");
    const uint32_t action = ACTION_MAPPING[button];
    // Interface actions apply only without a modifier; with one held, the same button goes to the
    // listeners and to that modifier's row.
    if (action && IFrameGamepadModifier() == FRAME_GAMEPAD_MODIFIER_NONE &&
        ITakeAction(pad, action))
    {
        // Marks the press as consumed, so IButtonUp swallows the release and listeners don't get
        // an up without a down.
        s.keySlot[button] = -1;
        return;
    }
    FrameGamepadButtonMsg msg = {pad, button, 0};
    // The result is not used: a listener that handles the message does not stop the key binding
    // below.
    IToListeners(FRAME_GAMEPAD_BUTTON_LISTENER, FRAME_MSG_GAMEPAD_BUTTON_DOWN, (uintptr_t)&msg);

    uint32_t key = 0;
    // A button bound to a modifier key in the unmodified row keeps that meaning in every row.
    // Otherwise a second modifier button could not be pressed while the first one is held.
    const uint32_t base = s.current[FRAME_GAMEPAD_MODIFIER_NONE][button].key;
    if (base && IModifierOf(base) != FRAME_GAMEPAD_MODIFIER_NONE)
        key = base;
    else
    {
        const FrameGamepadBinding& entry = s.current[IFrameGamepadModifier()][button];
        // With a tap or hold key nothing is pressed yet, and the entry's plain key is not used.
        // The hold record waits in the list until IButtonUp finds a short press or
        // FrameGamepadAdvanceHolds finds a long one; whichever comes first deletes it.
        if (entry.tapKey || entry.holdKey)
            s.holds.Link(new FrameGamepadHold{button, entry.holdKey, entry.tapKey, 0, {}},
                         LIST_LINK_BEFORE);
        else
            key = entry.key;
    }
    if (key)
    {
        // The pressed key is remembered because the modifier or the bindings may change before the
        // release, and a fresh lookup could then release a different key.
        s.keySlot[button] = (int32_t)key;
        IPressKey(key);
    }
}

void IButtonUp(uint32_t pad, uint32_t button)
{
    IFrameGamepadState& s = IFrameGamepad();
    // Tests aHeld and not cursorOn, so a click begun with the cursor on is still finished if the
    // cursor has been turned off since.
    if (button == BUTTON_A && s.aHeld)
    {
        s.aHeld = false;
        FrameMouseButtonUp(IFrameGamepadMousePoint(), FRAME_MOUSE_BUTTON_LEFT);
        // A move put off until the release becomes movedByCode only after the mouse button has
        // gone up.
        if (s.moveAfterRelease)
        {
            s.moveAfterRelease = false;
            s.movedByCode = true;
        }
        return;
    }
    if (s.keySlot[button] == -1)
    {
        s.keySlot[button] = 0;
        return;
    }
    FrameGamepadButtonMsg msg = {pad, button, 0};
    IToListeners(FRAME_GAMEPAD_BUTTON_LISTENER, FRAME_MSG_GAMEPAD_BUTTON_UP, (uintptr_t)&msg);
    for (FrameGamepadHold* hold = s.holds.Head(); hold; hold = s.holds.Next(hold))
        if (hold->button == button)
        {
            // The fields are read before the record is deleted. A button released after 100 ms is
            // still in the list, so its tap key goes down and up at once; after a long press the
            // record is gone and the hold key is released through keySlot below.
            const uint32_t tap = hold->tapKey;
            const bool shortPress = hold->heldMs <= HOLD_MS;
            delete hold;
            if (shortPress)
            {
                if (tap)
                {
                    IPressKey(tap);
                    IReleaseKey(tap);
                }
                return;
            }
            break;
        }
    const int32_t key = s.keySlot[button];
    // The slot is cleared before the key is released, so the same key cannot be released twice
    // from it.
    s.keySlot[button] = 0;
    if (key > 0)
        IReleaseKey((uint32_t)key);
}

// Reads the 32-bit word at the given index, so index 1 is bytes 4 to 7. Copying avoids assuming
// that the event data is aligned.
uint32_t IPadWord(const void* data, unsigned index)
{
    uint32_t value;
    MemCopy(&value, (const uint8_t*)data + 4 * index, sizeof(value));
    return value;
}

// Gamepad use: the pad becomes the active input and, once the mouse has rested, takes the
// pointer.
void IGamepadUse(uint32_t pad)
{
    IFrameGamepadState& s = IFrameGamepad();
    FrameGamepadSetActive(true, (int)pad);
    s.used = true;
    s.lastUse = s.tickTime;
    if (FrameMouseGetIdleTime() > MOUSE_IDLE_MS)
    {
        FrameMouseHideForOtherInput();
        s.wanted = true;
        FrameGamepadUpdateCursor();
    }
}

} // namespace

uint32_t IFrameGamepadModifier()
{
    // The stack is never empty: the state's constructor adds the base entry, and the removals in
    // the modifier functions here stop above it.
    return *IFrameGamepad().modifierStack.Top();
}

// Entry point for the pad's input events. It checks the raw data, notes the pad as in use and
// passes the input on: sticks to the cursor or the axis listeners, buttons to IButtonDown and
// IButtonUp. Without gamepad support it ignores everything.
void IFrameGamepadButtonEvent(const EventHandlerHdr* hdr, const void* data)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    switch (hdr->id)
    {
        case EVENT_GAMEPAD_CONNECTED:
        case EVENT_GAMEPAD_DISCONNECTED:
        {
            ASSERT_TEXT(hdr->bytes == 4, "hdr.bytes == sizeof(*data)");
            uint32_t pad = IPadWord(data, 0);
            const bool connected = hdr->id == EVENT_GAMEPAD_CONNECTED;
            IFrameBroadcast(connected ? FRAME_MSG_GAMEPAD_CONNECTED
                                      : FRAME_MSG_GAMEPAD_DISCONNECTED,
                            (uintptr_t)&pad, 0);
            // Losing a pad other than the active one leaves the gamepad input active.
            if (!connected && s.active && (int32_t)pad == s.activePad)
                FrameGamepadSetActive(false, 0);
            break;
        }
        case EVENT_GAMEPAD_AXIS:
        {
            ASSERT_TEXT(hdr->bytes == sizeof(EventGamepadAxisMsg), "hdr.bytes == sizeof(*data)");
            EventGamepadAxisMsg axis;
            MemCopy(&axis, data, sizeof(axis));
            if (axis.axis >= GAMEPAD_AXIS_COUNT)
            {
                LogMsg(LOG_ERROR, "Gamepad axis %u dropped", axis.axis);
                return;
            }
            // Runs before cursorOn is read, here and for buttons, so this same event already sees
            // any change it makes to the cursor.
            IGamepadUse(axis.pad);
            // With the cursor on, axes 0 and 1 only store the stick position in the shared state,
            // other axes are swallowed, and listeners get no axis message.
            if (s.cursorOn)
            {
                if (axis.axis == 0)
                    s.leftStick = {axis.x, axis.y};
                else if (axis.axis == 1)
                    s.rightStick = {axis.x, axis.y};
                return;
            }
            // A binding of 0 means the axis is unbound in the current modifier's row. Listeners
            // receive the binding value, not the axis number.
            if (const uint32_t binding = s.axes[IFrameGamepadModifier()][axis.axis])
            {
                FrameGamepadAxisMsg msg = {axis.pad, binding, axis.x, axis.y};
                IToListeners(FRAME_GAMEPAD_AXIS_LISTENER, FRAME_MSG_GAMEPAD_AXIS, (uintptr_t)&msg);
            }
            break;
        }
        case EVENT_GAMEPAD_BUTTON_DOWN:
        case EVENT_GAMEPAD_BUTTON_UP:
        {
            ASSERT_TEXT(hdr->bytes == 8, "hdr.bytes == sizeof(*data)");
            const uint32_t pad = IPadWord(data, 0);
            // The event carries the button's bit in the pad's button word.
            const uint32_t bit = IPadWord(data, 1);
            // A zero word has no lowest set bit, so it is mapped to an out-of-range button and
            // dropped below. Word 0x4 gives button 2; 0x3 has two bits set and is dropped as well.
            const uint32_t button = bit ? (uint32_t)std::countr_zero(bit) : GAMEPAD_BUTTON_COUNT;
            if (!std::has_single_bit(bit) || button >= GAMEPAD_BUTTON_COUNT)
            {
                LogMsg(LOG_ERROR, "Gamepad button word 0x%x dropped", bit);
                return;
            }
            IGamepadUse(pad);
            if (hdr->id == EVENT_GAMEPAD_BUTTON_DOWN)
                IButtonDown(pad, button);
            else
                IButtonUp(pad, button);
            break;
        }
        default:
            break;
    }
}

// Turns presses that have lasted long enough into their hold key. The caller passes the
// milliseconds elapsed, and the key goes down while the button is still held: at 240 ms, a step of
// 16 gives 256 and fires.
void FrameGamepadAdvanceHolds(uint32_t ms)
{
    IFrameGamepadState& s = IFrameGamepad();
    for (FrameGamepadHold* hold = s.holds.Head(); hold;)
    {
        FrameGamepadHold* next = s.holds.Next(hold);
        hold->heldMs += ms;
        if (hold->heldMs >= HOLD_MS)
        {
            const uint32_t button = hold->button;
            const uint32_t key = hold->holdKey;
            // The record goes before the key is pressed, so the later release cannot find it and
            // send the tap key too.
            delete hold;
            // From here the hold key is like any held key: IButtonUp releases it from the slot. A
            // hold key of 0 leaves nothing to release.
            s.keySlot[button] = (int32_t)key;
            if (key)
                IPressKey(key);
            next = s.holds.Head(); // pressing may have changed the list
        }
        hold = next;
    }
}

// Rebuilds the live bindings for a new focus frame: the defaults are copied back first, which
// removes the previous frame's overrides, then the new frame's are laid on top. Passing null just
// restores the defaults.
void FrameGamepadSetFocusFrame(FrameObject* frame)
{
    IFrameGamepadState& s = IFrameGamepad();
    // Must be read before focusFrame is replaced. It looks into the previous focus frame, which
    // therefore still has to exist at this point.
    const bool before = s.focusFrame && s.focusFrame->gamepad.overrideCount;
    s.focusFrame = frame;
    MemCopy(s.current, s.defaults, sizeof(s.current));
    if (frame)
        for (unsigned i = 0; i < frame->gamepad.overrideCount; ++i)
        {
            const FrameGamepadOverride& o = frame->gamepad.overrides[i];
            // Overrides touch the unmodified row only and clear the tap and hold keys, so an
            // overridden button presses its key at once.
            if (o.button < GAMEPAD_BUTTON_COUNT)
                s.current[FRAME_GAMEPAD_MODIFIER_NONE][o.button] = {o.key, 0, 0};
        }
    const bool now = frame && frame->gamepad.overrideCount;
    if (before != now)
        IFrameBroadcast(FRAME_MSG_GAMEPAD_BINDINGS, 0, 0);
}

// Returns true when the key is a modifier key and has been dealt with here, false for any other
// key. Outside toggle mode modifiers stack up while held; in toggle mode each press replaces the
// last one, and pressing the current one again turns it off.
bool FrameGamepadKeyDownHook(uint32_t key)
{
    IFrameGamepadState& s = IFrameGamepad();
    const uint32_t modifier = s.support ? IModifierOf(key) : FRAME_GAMEPAD_MODIFIER_NONE;
    if (modifier == FRAME_GAMEPAD_MODIFIER_NONE)
        return false;
    if (s.toggleMode)
    {
        // The current modifier is read before the reset, which would otherwise hide that this key
        // was the one already on.
        const uint32_t old = IFrameGamepadModifier();
        IResetModifiers();
        if (old == modifier)
            return true; // toggled off
    }
    IPushModifier(modifier);
    return true;
}

bool FrameGamepadKeyUpHook(uint32_t key)
{
    IFrameGamepadState& s = IFrameGamepad();
    const uint32_t modifier = s.support ? IModifierOf(key) : FRAME_GAMEPAD_MODIFIER_NONE;
    if (modifier == FRAME_GAMEPAD_MODIFIER_NONE)
        return false;
    // A toggled modifier outlives its key, so the release is consumed without changing anything.
    if (s.toggleMode)
        return true;
    const bool wasCurrent = IFrameGamepadModifier() == modifier;
    for (unsigned i = s.modifierStack.Count(); i-- > 1;)
        if (s.modifierStack[i] == modifier)
            s.modifierStack.DeleteOrdered(i);
    // Releasing the current modifier uncovers the one below: with 1 and then 2 held, letting go of
    // 2 sends 2 up and 1 down. Releasing 1 first removes it silently, as frames were already told
    // it was up.
    if (wasCurrent)
    {
        IBroadcastModifier(modifier, 0);
        if (const uint32_t now = IFrameGamepadModifier())
            IBroadcastModifier(now, 1);
    }
    return true;
}

void IFrameGamepadResetButtons()
{
    IFrameGamepadState& s = IFrameGamepad();
    // Pending holds are dropped without pressing their tap or hold key. The loop ends because
    // deleting a record also takes it off the list.
    while (FrameGamepadHold* hold = s.holds.Head())
        delete hold;
}

// ---- Public -----------------------------------------------------------------------------------

void FrameGamepadSetBindings(unsigned modifierIndex, unsigned buttonsCount,
                             const FrameGamepadBinding* buttons, unsigned axisCount,
                             const uint32_t* axes)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    ASSERT_TEXT(modifierIndex < OS_GAMEPAD_MODIFIER_COUNT,
                "modifierIndex >= 0 && modifierIndex < OS_GAMEPAD_MODIFIER_COUNT");
    ASSERT_TEXT(buttonsCount == GAMEPAD_BUTTON_COUNT, "buttonsCount == GAMEPAD_BUTTON_COUNT");
    ASSERT_TEXT(axisCount == GAMEPAD_AXIS_COUNT, "axisCount == GAMEPAD_AXIS_COUNT");
    // Both tables are written: current is what presses read, and defaults is what
    // FrameGamepadSetFocusFrame rebuilds it from. A whole row is copied, so the caller's array
    // must hold GAMEPAD_BUTTON_COUNT entries.
    MemCopy(s.defaults[modifierIndex], buttons, sizeof(s.defaults[modifierIndex]));
    MemCopy(s.current[modifierIndex], buttons, sizeof(s.current[modifierIndex]));
    MemCopy(s.axes[modifierIndex], axes, sizeof(s.axes[modifierIndex]));
}

void FrameGamepadSetModifierKeys(unsigned modifierKeyCount, const uint32_t* keys)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    ASSERT_TEXT(modifierKeyCount == OS_GAMEPAD_MODIFIER_COUNT,
                "modifierKeyCount == OS_GAMEPAD_MODIFIER_COUNT");
    MemCopy(s.modifierKeys, keys, sizeof(s.modifierKeys));
}

uint32_t FrameGamepadGetModifierKey(unsigned modifierIndex)
{
    ASSERT_TEXT(modifierIndex > 0 && modifierIndex < OS_GAMEPAD_MODIFIER_COUNT,
                "modifierIndex > 0 && modifierIndex < OS_GAMEPAD_MODIFIER_COUNT");
    return IFrameGamepad().modifierKeys[modifierIndex];
}

// Only the top of the stack counts as down, so a modifier held beneath another one reports false.
// FRAME_GAMEPAD_MODIFIER_NONE reports true at all times.
bool FrameGamepadIsModifierDown(unsigned modifierIndex)
{
    ASSERT_TEXT(modifierIndex < OS_GAMEPAD_MODIFIER_COUNT,
                "modifierIndex >= 0 && modifierIndex < OS_GAMEPAD_MODIFIER_COUNT");
    return modifierIndex == FRAME_GAMEPAD_MODIFIER_NONE || modifierIndex == IFrameGamepadModifier();
}

void FrameGamepadSetMode(uint32_t toggle)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    s.toggleMode = toggle;
    // Without toggle mode a modifier ends with its key release, and a toggled one has no release
    // to come, so it is cleared here.
    if (!toggle)
        IResetModifiers();
}

// Searches the live bindings, focus overrides included, from the position in desc onward, and
// writes the match back there. The start is inclusive, so a caller wanting the next match must
// raise slot first: after a match at button 5, slot 1, setting slot 2 resumes at that button's
// hold key and then goes on to button 6.
int FrameGamepadFindBinding(uint32_t key, FrameGamepadBindingDesc* desc)
{
    ASSERT_TEXT(desc, "bindingDesc");
    const IFrameGamepadState& s = IFrameGamepad();
    for (uint32_t m = desc->modifier; m < OS_GAMEPAD_MODIFIER_COUNT; ++m)
    {
        // The starting button and slot apply only to the first row and first button visited; later
        // ones are searched from 0.
        for (uint32_t b = m == desc->modifier ? desc->button : 0; b < GAMEPAD_BUTTON_COUNT; ++b)
        {
            const FrameGamepadBinding& entry = s.current[m][b];
            const uint32_t slots[3] = {entry.key, entry.tapKey, entry.holdKey};
            const bool first = m == desc->modifier && b == desc->button;
            for (uint32_t slot = first ? desc->slot : 0; slot < 3; ++slot)
                if (slots[slot] == key)
                {
                    *desc = {key, b, m, slot};
                    return 1;
                }
        }
    }
    // When nothing is found only the key is cleared; the rest of desc keeps the starting position.
    desc->key = 0;
    return 0;
}

void FrameGamepadSetBindingOverrides(unsigned frameId, unsigned count,
                                     const FrameGamepadOverride* overrides)
{
    if (!IFrameGamepad().support)
        return;
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(!count || overrides, "!count || overrides");
    frame->gamepad.overrideCount = count;
    // The pointer is kept, not the entries, so the caller's array must stay valid while it is set.
    // The live table is not changed here; FrameGamepadSetFocusFrame copies the entries in when the
    // frame gets the focus.
    frame->gamepad.overrides = count ? overrides : nullptr;
}

void FrameGamepadAddListener(unsigned frameId)
{
    IFrameGamepadState& s = IFrameGamepad();
    if (!s.support)
        return;
    FrameObject* frame = IFrameGet(frameId);
    // The back pointer must be set before linking, since IToListeners reaches the frame through
    // it. Being in the list is not enough to get messages: the frame's flags must also include the
    // listener bit for that kind.
    frame->gamepad.frame = frame;
    s.listeners.Link(&frame->gamepad, LIST_LINK_BEFORE);
}
