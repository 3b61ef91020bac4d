// Keyboard focus and keys: which frame receives each key press, release and typed character,
// key registrations and character hooks with their ranking, the modal stack that keeps keys
// inside the topmost modal frame, the remap table and the input-method messages of the focus.
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Event/Event.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"

#include <new>

namespace
{

// Marks a hook node in a frame's register list, which mixes hooks and key registrations. Passed to
// IBeats as the key, it lies outside the F1 to F12 range, so that rule does not touch hooks.
constexpr uint32_t KEY_HOOK = 0xFFFFFFFF;
constexpr uint32_t KEY_ALT = 0;
constexpr uint32_t KEY_CTRL = 1;
constexpr uint32_t KEY_SHIFT = 2;
constexpr uint32_t KEY_F1 = 32;
constexpr uint32_t KEY_F12 = 43;
// A gamepad unused this long gives way to the keyboard.
constexpr uint32_t KEY_GAMEPAD_IDLE_MS = 2000;

// The state behind every function here, kept in one object so that IFrameKeyShutdown can rebuild
// it in place.
struct IFrameKeyState
{
    // Null for no focus. It may point to a disabled frame, so delivery tests it with IShownEnabled
    // first.
    FrameObject* focus = nullptr;
    // Taken from the last key or character event; registrations are matched against this value,
    // not against a fresh query of the keyboard.
    uint32_t modifiers = 0;
    uint32_t imeState = 0;
    // Indexed by physical key, giving a second key whose registrations also compete for the press.
    // An entry equal to its own index means no remap.
    uint32_t remap[KEYS];
    TList<FrameKeyNode> registrations[FRAME_KEY_CODES];
    // Indexed by the physical key, while a node's own key is the code that was delivered. With
    // remap[50] = 60, the node can sit in pressed[50] and carry 60, so the release of 50 is sent
    // as 60.
    TList<FrameKeyNode> pressed[FRAME_KEY_CODES];
    // Set from the first press to the release, even when no frame took the press. It drops
    // duplicate presses and releases that had no press.
    bool isPressed[FRAME_KEY_CODES] = {};
    TList<FrameKeyNode> hooks{LinkOffsetOf(&FrameKeyNode::keyLink)};
    // The last entry is the topmost modal frame. savedFocus runs parallel to it: the same index
    // holds the focus at the time that modal frame was created, so both must be added to and
    // deleted from together.
    TArray<FrameObject*> modalStack{8};
    TArray<FrameObject*> savedFocus{8};

    IFrameKeyState()
    {
        for (uint32_t key = 0; key < KEYS; ++key)
            remap[key] = key;
        // Array elements are default constructed, so their link offset is set here, before any
        // node is linked.
        for (uint32_t key = 0; key < FRAME_KEY_CODES; ++key)
        {
            registrations[key].SetLinkOffset(LinkOffsetOf(&FrameKeyNode::keyLink));
            pressed[key].SetLinkOffset(LinkOffsetOf(&FrameKeyNode::keyLink));
        }
    }
};

IFrameKeyState& IKeys()
{
    static IFrameKeyState s_keys;
    return s_keys;
}

// Deleting the node also takes it out of both its lists through its links. The loops that free
// Head() until a list is empty depend on this, and a walk over a list must fetch the next node
// before calling it.
void IFreeNode(FrameKeyNode* node)
{
    delete node;
}

bool IShownEnabled(const FrameObject* frame)
{
    return frame && IFrameIsShown(frame) && IFrameIsEnabledInTree(frame);
}

// With no modal frame open, every frame passes.
bool IInsideModal(const FrameObject* frame)
{
    const IFrameKeyState& s = IKeys();
    return !s.modalStack.Count() || IFrameIsInside(frame, *s.modalStack.Top());
}

// Whether the rival registration beats the best one so far.
bool IBeats(const FrameObject* best, uint32_t bestFlags, const FrameObject* rival,
            uint32_t rivalFlags, uint32_t key)
{
    // A rival that is hidden, disabled or outside the topmost modal frame loses at once. The focus
    // is exempt from the modal test, but not from the shown and enabled test.
    const IFrameKeyState& s = IKeys();
    if (!IShownEnabled(rival) || (rival != s.focus && !IInsideModal(rival)))
        return false;
    // A null best fails IShownEnabled, so the first acceptable rival wins without a special case
    // in the callers.
    if (!IShownEnabled(best) || (best != s.focus && !IInsideModal(best)))
        return true;
    // Holds the flags in which the two differ; a rule below that tests d applies when exactly one
    // side has the flag.
    const uint32_t d = bestFlags ^ rivalFlags;
    // On F1 to F12 a registration beats the focus receiving the key by default, which FrameKeyDown
    // enters with flags 0. On other keys that focus yields just to a registration with
    // FRAME_KEY_PRIORITY.
    if (key >= KEY_F1 && key <= KEY_F12 && (d & FRAME_KEY_REGISTERED))
        return (rivalFlags & FRAME_KEY_REGISTERED) != 0;
    if (d & FRAME_KEY_PRIORITY)
        return (rivalFlags & FRAME_KEY_PRIORITY) != 0;
    // Past the priority rule the focus holds against any rival. This test must stay before the
    // next one, so that a focus compared with itself keeps the earlier entry.
    if (best == s.focus)
        return false;
    if (rival == s.focus)
        return true;
    // The exact registration wins: when best accepts any modifiers and the rival does not, the
    // rival takes its place.
    if (d & FRAME_KEY_ANY_MODIFIERS)
        return (bestFlags & FRAME_KEY_ANY_MODIFIERS) != 0;
    // The last resort is the frame order, where the higher value wins. On a tie the earlier node
    // in the list stays.
    return FrameCacheGetOrder(rival) > FrameCacheGetOrder(best);
}

// The modifiers a registration of the key requires (a modifier key requires itself).
uint32_t IRequiredModifiers(uint32_t key, uint32_t flags)
{
    // The match in IFindReg is exact, so the key's own bit has to be included: pressing Ctrl
    // arrives with the Ctrl modifier already set, and a plain registration of key 1 would
    // otherwise not match it.
    uint32_t required = 0;
    if ((flags & FRAME_KEY_ALT) || key == KEY_ALT)
        required |= EVENT_MOD_ALT;
    if ((flags & FRAME_KEY_CTRL) || key == KEY_CTRL)
        required |= EVENT_MOD_CTRL;
    if ((flags & FRAME_KEY_SHIFT) || key == KEY_SHIFT)
        required |= EVENT_MOD_SHIFT;
    return required;
}

// Best registration in the list of key, or null. pressedKey is the physical key and serves the
// ranking alone: for a remapped press the list is that of the target key, while the F1 to F12 rule
// looks at the key really pressed.
FrameKeyNode* IFindReg(uint32_t key, uint32_t modifiers, uint32_t pressedKey)
{
    IFrameKeyState& s = IKeys();
    FrameKeyNode* best = nullptr;
    TList<FrameKeyNode>& list = s.registrations[key];
    for (FrameKeyNode* node = list.Head(); node; node = list.Next(node))
    {
        ASSERT_TEXT(node->key == key, "regNode->key == key");
        // Modifiers must be equal, not just contained: a Ctrl registration does not answer
        // Ctrl+Shift.
        if (!(node->flags & FRAME_KEY_ANY_MODIFIERS) &&
            IRequiredModifiers(key, node->flags) != modifiers)
            continue;
        if (IBeats(best ? best->frame : nullptr, best ? best->flags : 0, node->frame, node->flags,
                   pressedKey))
            best = node;
    }
    return best;
}

FrameKeyNode* IFindHook()
{
    IFrameKeyState& s = IKeys();
    FrameKeyNode* best = nullptr;
    for (FrameKeyNode* node = s.hooks.Head(); node; node = s.hooks.Next(node))
    {
        ASSERT_TEXT(node->key == KEY_HOOK, "regNode->key == (unsigned)-1");
        if (IBeats(best ? best->frame : nullptr, best ? best->flags : 0, node->frame, node->flags,
                   KEY_HOOK))
            best = node;
    }
    return best;
}

// The message lives on this call's stack, so a receiver must copy what it wants to keep.
void ISendKey(FrameObject* frame, uint32_t msgId, uint32_t key, uint32_t repeat, uint32_t mods)
{
    FrameKeyMsg msg = {key, repeat, mods};
    IFrameSend(frame, msgId, (uintptr_t)&msg, 0);
}

// The frame's delivered presses end with a release {key, 0, 0}.
void IReleasePresses(FrameObject* frame)
{
    // The id is taken up front because a handler may destroy the frame; after each send it tells
    // whether the frame's list can still be read.
    const unsigned id = IFrameId(frame);
    while (FrameKeyNode* node = frame->key.dispatchList.Head())
    {
        ASSERT_TEXT(node->frame == frame, "node->frame == frame");
        const uint32_t key = node->key;
        // Freed before the send, so a handler that releases presses again does not find this one.
        // isPressed stays set, so the key must physically go up before a new press counts.
        IFreeNode(node);
        ISendKey(frame, FRAME_MSG_KEY_UP, key, 0, 0);
        if (!IFrameValidate(id))
            return;
    }
}

void IClearFocus()
{
    IFrameKeyState& s = IKeys();
    if (FrameObject* old = s.focus)
    {
        // Cleared before the state change and the message, so code that runs inside them sees no
        // focus and a nested IClearFocus does nothing.
        s.focus = nullptr;
        FrameSetState(old, 0, FRAME_STATE_FOCUS, 0);
        if (IFrameValidate(IFrameId(old)))
            IFrameSend(old, FRAME_MSG_FOCUS, 0, 0);
    }
}

// Focus messages of the input method: only to a focus frame that is shown and enabled.
FrameObject* IImeTarget()
{
    FrameObject* focus = IKeys().focus;
    return IShownEnabled(focus) ? focus : nullptr;
}

// Reads the 32-bit word at byte offset 4 * index. The copy avoids any alignment demand on the
// event data; the caller checks the length beforehand.
uint32_t IKeyWord(const void* data, unsigned index)
{
    uint32_t value;
    MemCopy(&value, (const uint8_t*)data + 4 * index, sizeof(value));
    return value;
}

void IKeyEvent(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->bytes == sizeof(EventKeyMsg), "hdr.bytes == sizeof(*data)");
    EventKeyMsg msg;
    MemCopy(&msg, data, sizeof(msg));
    IKeys().modifiers = msg.modifiers;
    // The remap table has KEYS entries, so higher codes are refused from the keyboard. The
    // modifiers of the dropped event have already been taken over.
    if (msg.key >= KEYS)
    {
        LogMsg(LOG_ERROR, "Key event for key %u dropped", msg.key);
        return;
    }
    if (hdr->id == EVENT_KEY_DOWN)
        FrameKeyDown(msg.key, msg.repeat != 0);
    else
        FrameKeyUp(msg.key);
}

void ICharEvent(const EventHandlerHdr* hdr, const void* data)
{
    ASSERT_TEXT(hdr->bytes == sizeof(EventCharMsg), "hdr.bytes == sizeof(*data)");
    EventCharMsg msg;
    MemCopy(&msg, data, sizeof(msg));
    IFrameKeyState& s = IKeys();
    s.modifiers = msg.modifiers;
    // Input-method characters go straight to the focus, past the hooks and past the held key test
    // below.
    if (hdr->id == EVENT_IME_CHAR)
    {
        if (FrameObject* focus = IImeTarget())
            ISendKey(focus, FRAME_MSG_CHAR, msg.ch, msg.repeat, msg.modifiers);
        return;
    }
    // The best hook takes the character away from the focus. A repeat the hook did not ask for is
    // dropped, not passed on.
    if (FrameKeyNode* hook = IFindHook())
    {
        if (!msg.repeat || (hook->flags & FRAME_KEY_REPEAT))
            ISendKey(hook->frame, FRAME_MSG_CHAR, msg.ch, msg.repeat, msg.modifiers);
        return;
    }
    // Only a focus that took the press of a key still held types it.
    FrameObject* focus = s.focus;
    // A press that went to another frame's registration leaves this list empty, so a shortcut does
    // not also type its letter into the focus.
    if (IShownEnabled(focus) && !focus->key.dispatchList.IsEmpty())
        ISendKey(focus, FRAME_MSG_CHAR, msg.ch, msg.repeat, msg.modifiers);
}

// The variable input-method records carry their lengths; one that does not hold them is dropped.
bool IImeFits(const EventHandlerHdr* hdr, unsigned header, uint32_t dataBytes)
{
    // The header is compared first, so the subtraction cannot wrap. With 40 bytes and a header of
    // 36, up to 4 data bytes fit.
    if (hdr->bytes >= header && dataBytes <= hdr->bytes - header)
        return true;
    LogMsg(LOG_ERROR, "Input-method event %u of %u bytes dropped", hdr->id, hdr->bytes);
    return false;
}

void IKeyImeEvent(const EventHandlerHdr* hdr, const void* data)
{
    // Null when no frame may receive the message. The records are still checked in that case, and
    // nothing is sent.
    FrameObject* focus = IImeTarget();
    switch (hdr->id)
    {
        case EVENT_IME_CANDIDATE_CHANGE:
        case EVENT_IME_CANDIDATE_OPEN:
        {
            if (!IImeFits(hdr, 32, 0))
                return;
            FrameImeCandidateMsg msg;
            MemCopy(msg.block, data, sizeof(msg.block));
            // Points into the event data, so it is valid for the duration of the send.
            msg.text = (const uint8_t*)data + 32;
            if (focus)
                IFrameSend(focus,
                           hdr->id == EVENT_IME_CANDIDATE_CHANGE ? FRAME_MSG_IME_CANDIDATE_CHANGE
                                                                 : FRAME_MSG_IME_CANDIDATE_OPEN,
                           (uintptr_t)&msg, 0);
            break;
        }
        case EVENT_IME_CANDIDATE_CLOSE:
            if (focus)
                IFrameSend(focus, FRAME_MSG_IME_CANDIDATE_CLOSE, 0, 0);
            break;
        case EVENT_IME_READING:
        {
            if (!IImeFits(hdr, 16, 0))
                return;
            FrameImeReadingMsg msg;
            MemCopy(msg.header, data, sizeof(msg.header));
            msg.data = (const uint8_t*)data + 16;
            // Word 3 of the header is the length of the data behind it, so it can be checked only
            // after the header has been copied.
            if (!IImeFits(hdr, 16, msg.header[3]))
                return;
            if (focus)
                IFrameSend(focus,
                           msg.header[1] ? FRAME_MSG_IME_READING : FRAME_MSG_IME_READING_CLOSE,
                           msg.header[1] ? (uintptr_t)&msg : 0, 0);
            break;
        }
        case EVENT_IME_READING_CLOSE:
            if (focus)
                IFrameSend(focus, FRAME_MSG_IME_READING_CLOSE, 0, 0);
            break;
        case EVENT_IME_CURSOR:
        {
            ASSERT_TEXT(hdr->bytes == 12, "hdr.bytes == sizeof(*data)");
            uint32_t words[3] = {IKeyWord(data, 0), IKeyWord(data, 1), IKeyWord(data, 2)};
            if (focus)
                IFrameSend(focus, FRAME_MSG_IME_CURSOR, (uintptr_t)words, 0);
            break;
        }
        case EVENT_IME_COMPOSITION:
        {
            if (!IImeFits(hdr, 36, 0))
                return;
            const uint32_t textBytes = IKeyWord(data, 6);
            const uint32_t extraBytes = IKeyWord(data, 7);
            // The first test keeps 36 + textBytes from wrapping in 32 bits. For 8 text bytes and 4
            // extra bytes the event needs 48 bytes: the text starts at 36, counts 4 characters,
            // and the extra data starts at 44.
            if (textBytes > hdr->bytes || !IImeFits(hdr, 36, textBytes) ||
                !IImeFits(hdr, 36 + textBytes, extraBytes))
                return;
            FrameImeCompositionMsg msg;
            MemCopy(msg.block, data, sizeof(msg.block));
            msg.text = (const char16_t*)((const uint8_t*)data + 36);
            msg.textChars = textBytes / 2;
            msg.extra = IKeyWord(data, 5);
            // Word 5 governs the pointer: when it is zero the extra data is withheld, even if a
            // length was given.
            msg.extraData = msg.extra ? (const uint8_t*)data + 36 + textBytes : nullptr;
            if (focus)
                IFrameSend(focus, FRAME_MSG_IME_COMPOSITION, (uintptr_t)&msg, 0);
            break;
        }
        default:
            break;
    }
}

// The gamepad stops being the active input when the keyboard is used long after it.
void IKeyboardUse()
{
    if (FrameGamepadIsActive() && IFrameGamepadIdleTime() >= KEY_GAMEPAD_IDLE_MS)
        FrameGamepadSetActive(false, 0);
}

} // namespace

// ---- Components -------------------------------------------------------------------------------

CFrameKey::CFrameKey()
    : dispatchList(LinkOffsetOf(&FrameKeyNode::frameLink)),
      registerList(LinkOffsetOf(&FrameKeyNode::frameLink))
{
}

// The nodes point back to the frame, so IFrameKeyRelease must have emptied both lists before the
// frame's record goes.
CFrameKey::~CFrameKey()
{
    ASSERT_TEXT(dispatchList.IsEmpty(), "!m_dispatchList.Head()");
    ASSERT_TEXT(registerList.IsEmpty(), "!m_registerList.Head()");
}

// ---- Delivery ---------------------------------------------------------------------------------

void FrameKeyDown(uint32_t key, bool repeat)
{
    ASSERT_TEXT(key < FRAME_KEY_CODES, "key < FRAME_KEY_CODES");
    // A key used by either hook ends here without being marked as pressed, so FrameKeyUp later
    // finds nothing to release.
    if (FrameMouseEscape(key) || FrameGamepadKeyDownHook(key))
        return;
    IKeyboardUse();
    IFrameKeyState& s = IKeys();
    if (!repeat)
    {
        if (s.isPressed[key])
            return;
        s.isPressed[key] = true;
    }
    // Three candidates compete in turn: the focus, the best registration of the key and the best
    // registration of its remap target. Each later one must beat the current receiver.
    FrameObject* receiver = IShownEnabled(s.focus) ? s.focus : nullptr;
    uint32_t flags = 0;
    // KEYS is a placeholder for no receiver; it is replaced together with receiver, and the
    // function returns before using it if none is found.
    uint32_t delivered = receiver ? key : KEYS;
    if (FrameKeyNode* best = IFindReg(key, s.modifiers, key))
        if (IBeats(receiver, 0, best->frame, best->flags, key))
        {
            receiver = best->frame;
            flags = best->flags;
            delivered = key;
        }
    // Only physical keys have remap entries; a key action pressed by a gamepad binding is itself.
    const uint32_t remapped = key < KEYS ? s.remap[key] : key;
    // The remap adds a candidate and does not replace the key: with remap[50] = 60, registrations
    // of both 50 and 60 compete, and the winner is told the code it registered.
    if (remapped != key && remapped < FRAME_KEY_CODES)
        if (FrameKeyNode* best = IFindReg(remapped, s.modifiers, key))
            if (IBeats(receiver, flags, best->frame, best->flags, key))
            {
                receiver = best->frame;
                flags = best->flags;
                delivered = remapped;
            }
    if (!receiver)
        return;
    // The focus gets repeats unasked; another frame needs FRAME_KEY_REPEAT. The receiver is chosen
    // anew for each repeat, so it can differ from the one that took the press.
    if (repeat && receiver != s.focus && !(flags & FRAME_KEY_REPEAT))
        return;
    if (!repeat)
    {
        // Recorded before the message is sent, so that a handler which disables or destroys the
        // receiver finds the press and ends it. Repeats add no node, which keeps one release for
        // one press.
        FrameKeyNode* node = new FrameKeyNode{delivered, flags, receiver, {}, {}};
        s.pressed[key].Link(node, LIST_LINK_BEFORE);
        receiver->key.dispatchList.Link(node, LIST_LINK_BEFORE);
    }
    ISendKey(receiver, FRAME_MSG_KEY_DOWN, delivered, repeat ? 1 : 0, s.modifiers);
}

void FrameKeyUp(uint32_t key)
{
    ASSERT_TEXT(key < FRAME_KEY_CODES, "key < FRAME_KEY_CODES");
    if (FrameGamepadKeyUpHook(key))
        return;
    IKeyboardUse();
    IFrameKeyState& s = IKeys();
    if (!s.isPressed[key])
        return;
    // Released to whoever took the press, whatever the focus is now.
    while (FrameKeyNode* node = s.pressed[key].Head())
    {
        FrameObject* frame = node->frame;
        const uint32_t delivered = node->key;
        // The needed values are copied out and the node freed before the send, since the handler
        // may destroy frames and with them other nodes. The loop therefore starts again from
        // Head() each time.
        IFreeNode(node);
        // The 1 in the repeat field marks a real release; IReleasePresses sends 0 there for a
        // press that was cut short.
        ISendKey(frame, FRAME_MSG_KEY_UP, delivered, 1, s.modifiers);
    }
    // Cleared last, so a nested press of the same key from a release handler is still ignored.
    s.isPressed[key] = false;
}

uint32_t FrameKeyGetModifiers()
{
    return IKeys().modifiers;
}

uint32_t FrameKeyGetImeState()
{
    return IKeys().imeState;
}

FrameObject* IFrameKeyFocus()
{
    return IKeys().focus;
}

void IFrameKeyImeMode(uint32_t, uint32_t b, uint32_t state)
{
    IKeys().imeState = state;
    if (FrameObject* focus = IImeTarget())
    {
        FrameMsgPair msg = {b, state};
        IFrameSend(focus, FRAME_MSG_IME_MODE, (uintptr_t)&msg, 0);
    }
}

// ---- Public -----------------------------------------------------------------------------------

int FrameSetFocus(unsigned frameId)
{
    IFrameKeyState& s = IKeys();
    FrameObject* frame = frameId ? IFrameGet(frameId) : nullptr;
    if (frame == s.focus)
        return 0;
    // Tested before the old focus is cleared, so a refused call leaves the focus where it was.
    if (frame && !IFrameIsShown(frame))
        return 0;
    if (s.focus)
    {
        IClearFocus();
        // Handlers run by IClearFocus may have set another focus or destroyed the frame. The newer
        // focus then stands.
        if (s.focus || (frameId && !IFrameValidate(frameId)))
            return 0;
    }
    if (!frame)
        return 0;
    s.focus = frame;
    FrameSetState(frame, FRAME_STATE_FOCUS, 0, 0);
    if (IFrameValidate(frameId))
        IFrameSend(frame, FRAME_MSG_FOCUS, 1, 0);
    return 1;
}

unsigned FrameGetFocus()
{
    return IFrameId(IKeys().focus);
}

// Keeps one rule per frame and key: either one registration for any modifiers, or several that
// differ in their flags.
void FrameRegisterKey(unsigned frameId, uint32_t key, uint32_t flags)
{
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(key < FRAME_KEY_CODES, "key < FRAME_KEY_CODES");
    IFrameKeyState& s = IKeys();
    TList<FrameKeyNode>& list = s.registrations[key];
    for (FrameKeyNode* node = list.Head(); node;)
    {
        FrameKeyNode* next = list.Next(node);
        if (node->frame == frame)
        {
            // An identical registration, or one that already accepts any modifiers, makes the call
            // do nothing, whatever the other flags are.
            if (node->flags == (flags | FRAME_KEY_REGISTERED) ||
                (node->flags & FRAME_KEY_ANY_MODIFIERS))
                return;
            // A registration for any modifiers replaces the frame's narrower ones for this key.
            if (flags & FRAME_KEY_ANY_MODIFIERS)
                IFreeNode(node);
        }
        node = next;
    }
    FrameKeyNode* node = new FrameKeyNode{key, flags | FRAME_KEY_REGISTERED, frame, {}, {}};
    frame->key.registerList.Link(node, LIST_LINK_BEFORE);
    list.Link(node, LIST_LINK_BEFORE);
}

void FrameUnregisterKey(unsigned frameId, uint32_t key, uint32_t flags)
{
    FrameObject* frame = IFrameGet(frameId);
    ASSERT_TEXT(key < FRAME_KEY_CODES, "key < FRAME_KEY_CODES");
    TList<FrameKeyNode>& list = IKeys().registrations[key];
    for (FrameKeyNode* node = list.Head(); node;)
    {
        FrameKeyNode* next = list.Next(node);
        // The flags must be the ones given at registration, apart from the internal
        // FRAME_KEY_REGISTERED: a Ctrl registration is not removed by flags 0.
        if (node->frame == frame && (node->flags & ~FRAME_KEY_REGISTERED) == flags)
            IFreeNode(node);
        node = next;
    }
}

// The register list also holds the frame's hook, so that goes too.
void FrameUnregisterAllKeys(unsigned frameId)
{
    FrameObject* frame = IFrameGet(frameId);
    while (FrameKeyNode* node = frame->key.registerList.Head())
        IFreeNode(node);
}

void FrameRegisterKeyHook(unsigned frameId, uint32_t flags)
{
    FrameObject* frame = IFrameGet(frameId);
    // A frame has at most one hook; a new one replaces the old with its flags.
    FrameUnregisterKeyHook(frameId);
    FrameKeyNode* node = new FrameKeyNode{KEY_HOOK, flags, frame, {}, {}};
    frame->key.registerList.Link(node, LIST_LINK_BEFORE);
    IKeys().hooks.Link(node, LIST_LINK_BEFORE);
}

void FrameUnregisterKeyHook(unsigned frameId)
{
    FrameObject* frame = IFrameGet(frameId);
    TList<FrameKeyNode>& list = frame->key.registerList;
    for (FrameKeyNode* node = list.Head(); node;)
    {
        FrameKeyNode* next = list.Next(node);
        if (node->key == KEY_HOOK)
            IFreeNode(node);
        node = next;
    }
}

void FrameGetKeyRemapTable(unsigned count, uint32_t* table)
{
    IFrameKeyState& s = IKeys();
    ASSERT_TEXT(count == arrsize(s.remap), "count == arrsize(s_remapTable)");
    ASSERT_TEXT(table, "table");
    MemCopy(table, s.remap, sizeof(s.remap));
}

void FrameSetKeyRemapTable(unsigned count, const uint32_t* table)
{
    IFrameKeyState& s = IKeys();
    ASSERT_TEXT(count == arrsize(s.remap), "count == arrsize(s_remapTable)");
    ASSERT_TEXT(table, "table");
    MemCopy(s.remap, table, sizeof(s.remap));
    // Keys held now are not disturbed: their nodes keep the code that was delivered, so the
    // release still matches the press.
    IFrameBroadcast(FRAME_MSG_KEY_REMAP, 0, 0);
}

// Steps through the physical keys that map to key; start with *enumIndex at 0. If remap[5],
// remap[7] and remap[9] are 9, calls for 9 give 5, 7 and 9, leaving the index at 6, 8 and 10, then
// return 0 with the index at KEYS.
int FrameEnumRemappedKeys(uint32_t key, unsigned* enumIndex, uint32_t* osKey)
{
    ASSERT_TEXT(enumIndex, "enumIndex");
    ASSERT_TEXT(osKey, "osKey");
    const IFrameKeyState& s = IKeys();
    for (unsigned i = *enumIndex; i < KEYS; ++i)
        if (s.remap[i] == key)
        {
            *enumIndex = i + 1;
            *osKey = i;
            return 1;
        }
    *enumIndex = KEYS;
    return 0;
}

bool FrameIsRemappedKeyDown(uint32_t key)
{
    unsigned at = 0;
    uint32_t osKey = 0;
    while (FrameEnumRemappedKeys(key, &at, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}

bool FrameIsKeyDown(uint32_t key)
{
    ASSERT_TEXT(key < KEYS, "key < KEYS");
    // Asks the event system rather than isPressed, so a key swallowed by a hook in FrameKeyDown is
    // reported as well.
    return EventIsKeyDown(key);
}

// ---- Frame hooks ------------------------------------------------------------------------------

void IFrameKeyOnState(FrameObject* frame, uint32_t newState, uint32_t changed)
{
    IFrameKeyState& s = IKeys();
    if ((changed & FRAME_STATE_CREATED) && (newState & FRAME_STATE_CREATED) &&
        (frame->styles & FRAME_STYLE_MODAL))
    {
        s.modalStack.Add(frame);
        // Saved before IClearFocus, which sets the focus to null.
        s.savedFocus.Add(s.focus);
        IClearFocus();
        return;
    }
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED))
    {
        // The focus is not taken from a disabled frame; the IShownEnabled tests keep keys from it
        // meanwhile.
        IReleasePresses(frame);
        return;
    }
    // Tests the focus and not the frame that changed, since hiding an ancestor hides the focus
    // too.
    if ((changed & FRAME_STATE_NOT_VISIBLE) && s.focus && !IFrameIsShown(s.focus))
        IClearFocus();
}

void IFrameKeyRelease(FrameObject* frame)
{
    IFrameKeyState& s = IKeys();
    if (frame->styles & FRAME_STYLE_MODAL)
    {
        ASSERT_TEXT(s.modalStack.Count(), "s_modalStack.Count()");
        unsigned index = (unsigned)-1;
        // Modal frames need not close in the order they opened, so the entry is searched for, from
        // the top down.
        for (unsigned i = s.modalStack.Count(); i--;)
            if (s.modalStack[i] == frame)
            {
                index = i;
                break;
            }
        ASSERT_TEXT(index != (unsigned)-1, "index != (unsigned)-1");
        FrameObject* saved = s.savedFocus[index];
        // Both entries go before FrameSetFocus, whose handlers may already send keys and must not
        // be held inside the closing frame.
        s.modalStack.DeleteOrdered(index);
        s.savedFocus.DeleteOrdered(index);
        FrameSetFocus(IFrameId(saved));
    }
    if (frame == s.focus)
        IClearFocus();
    // The frame may be the saved focus of a modal frame still open; the pointer would dangle when
    // that one closes.
    for (FrameObject*& saved : s.savedFocus)
        if (saved == frame)
            saved = nullptr;
    while (FrameKeyNode* node = frame->key.registerList.Head())
        IFreeNode(node);
    IReleasePresses(frame);
    ASSERT_TEXT(frame != s.focus, "Frame::FromKey(this)!= s_focus");
}

// ICharEvent and IKeyEvent serve two events each and tell them apart by the id in the header.
void IFrameKeyRegisterHandlers()
{
    EventRegisterHandler(EVENT_CHAR, ICharEvent, 0);
    for (unsigned id :
         {EVENT_IME_CANDIDATE_CLOSE, EVENT_IME_CANDIDATE_CHANGE, EVENT_IME_CANDIDATE_OPEN})
        EventRegisterHandler(id, IKeyImeEvent, 0);
    EventRegisterHandler(EVENT_IME_CHAR, ICharEvent, 0);
    for (unsigned id :
         {EVENT_IME_READING, EVENT_IME_READING_CLOSE, EVENT_IME_CURSOR, EVENT_IME_COMPOSITION})
        EventRegisterHandler(id, IKeyImeEvent, 0);
    EventRegisterHandler(EVENT_KEY_DOWN, IKeyEvent, 0);
    EventRegisterHandler(EVENT_KEY_UP, IKeyEvent, 0);
}

// Frees the nodes without telling the frames, unlike IFrameKeyRelease, which sends releases.
void IFrameKeyShutdown()
{
    IFrameKeyState& s = IKeys();
    for (uint32_t key = 0; key < FRAME_KEY_CODES; ++key)
    {
        while (FrameKeyNode* node = s.registrations[key].Head())
            IFreeNode(node);
        while (FrameKeyNode* node = s.pressed[key].Head())
            IFreeNode(node);
    }
    while (FrameKeyNode* node = s.hooks.Head())
        IFreeNode(node);
    // Destroyed and built again in place, so a restart begins with an identity remap table and no
    // focus, and the static's own destructor at exit still finds a live object.
    s.~IFrameKeyState();
    new (&s) IFrameKeyState;
}
