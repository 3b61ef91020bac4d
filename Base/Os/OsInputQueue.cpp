// The input record queue: push, pop, the per-frame compaction, and the raw-device records.
#include "Base/Os/OsInputLocal.h"
#include "Base/Os/OsInputWait.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"


// Keeps window records in one growing byte array and hands them out as events. Records of one
// fixed size are appended at the end, and OsInputGetMsg reads from readOffset, passing each
// through OsInputTranslate until one gives an event. The per-frame OsInputCompactQueue discards
// what was read or has waited too long, yet saves releases that the event layer still needs. Raw
// motion and touch become ordinary records here, so they keep their order among keys and buttons.
// The single OsInputState is shared with translation, which changes its button and relative-mode
// fields.
OsInputState& OsInputGetState()
{
    static OsInputState s_state;
    return s_state;
}

static void IQueueReset(OsInputState& s)
{
    // The close offset and both marks are byte offsets into the content, so they must go when it
    // goes.
    s.queue.SetCount(0);
    s.readOffset = 0;
    s.closeOffset = -1;
    s.marks[0] = s.marks[1] = 0;
}

static void IQueuePush(OsInputState& s, const void* record, unsigned size)
{
    ASSERT_TEXT(!s.recordSize || (size == s.recordSize), "!m_size || (size == m_size)");
    // The first push fixes the record size, and later ones must match it because offsets advance
    // by whole records.
    s.recordSize = size;
    s.queue.Append((const uint8_t*)record, size);
}

static bool IQueuePop(OsInputState& s, void* record, unsigned size)
{
    ASSERT_TEXT(!s.recordSize || (size == s.recordSize), "!m_size || (size == m_size)");
    if (s.queue.Count() - s.readOffset < size)
        return false;
    MemCopy(record, s.queue.Ptr() + s.readOffset, size);
    s.readOffset += size;
    // Starting again at offset 0 once the last record is read lets the array reuse its space
    // without waiting for a compaction.
    if (s.readOffset == s.queue.Count())
        IQueueReset(s);
    return true;
}

int OsInputPostWindowMessage(uintptr_t window, uint32_t message, uint32_t wParam, uint32_t lParam)
{
    OsInputState& s = OsInputGetState();
    // This key state changes when a record is queued, so it can run ahead of keysDelivered, which
    // changes when OsInputGetMsg hands the event out.
    if (message == OS_WM_KEYDOWN || message == OS_WM_SYSKEYDOWN)
        OsInputBitSet(s.keysConverted, OsInputScanExt(lParam), true);
    else if (message == OS_WM_KEYUP || message == OS_WM_SYSKEYUP)
        OsInputBitSet(s.keysConverted, OsInputScanExt(lParam), false);

    const OsWinMsg record = {window, message, wParam, lParam, nullptr};
    // Taken before the push, the count is the offset at which the close record will begin.
    if (message == OS_WM_CLOSE)
        s.closeOffset = (int)s.queue.Count();
    IQueuePush(s, &record, sizeof(record));
    return 0;
}

int OsInputPostMsg(const OsWinMsg& record)
{
    OsInputState& s = OsInputGetState();
    if (record.message == OS_WM_CLOSE)
        s.closeOffset = (int)s.queue.Count();
    IQueuePush(s, &record, sizeof(record));
    // Unlike OsInputPostWindowMessage, this path ends a blocked OsInputWait.
    OsInputWake();
    return 1;
}

int OsInputGetMsg(OsMsg* osMsg)
{
    ASSERT(osMsg);
    OsInputState& s = OsInputGetState();
    OsWinMsg record;
    // Records that translate to no event are consumed and the loop goes on, so a result of 0 means
    // that the queue ran empty.
    while (IQueuePop(s, &record, sizeof(record)))
    {
        if (!OsInputTranslate(record, osMsg))
            continue;
        // Remember which presses reached the event layer, so that compaction keeps their
        // releases.
        switch (osMsg->type)
        {
            case OS_MSG_KEY_DOWN: OsInputBitSet(s.keysDelivered, OsInputScanExt(record.lParam), true); break;
            case OS_MSG_KEY_UP: OsInputBitSet(s.keysDelivered, OsInputScanExt(record.lParam), false); break;
            case OS_MSG_BUTTON_DOWN: s.buttonsDelivered |= 1u << osMsg->code; break;
            case OS_MSG_BUTTON_UP: s.buttonsDelivered &= ~(1u << osMsg->code); break;
            // Translation clears buttonMask along with this event, so it stands for the release of
            // all held buttons and no later button-up needs saving.
            case OS_MSG_CAPTURE_LOST: s.buttonsDelivered = 0; break;
            default: break;
        }
        return 1;
    }
    return 0;
}

// The button of a button-release record, or -1.
static int IReleasedButton(const OsWinMsg& r)
{
    switch (r.message)
    {
        case OS_WM_LBUTTONUP: return OS_BUTTON_LEFT;
        case OS_WM_MBUTTONUP: return OS_BUTTON_MIDDLE;
        case OS_WM_RBUTTONUP: return OS_BUTTON_RIGHT;
        case OS_WM_XBUTTONUP: return (r.wParam >> 16) == 1 ? OS_BUTTON_X1 : OS_BUTTON_X2;
        default: return -1;
    }
}

void OsInputCompactQueue(uintptr_t window)
{
    OsInputState& s = OsInputGetState();
    // The marks alternate, so the one used now was set two calls ago. With 160 bytes queued at the
    // first call and nothing read, the first two calls drop nothing and the third drops those 160
    // bytes.
    s.markToggle ^= 1;
    unsigned& mark = s.marks[s.markToggle];
    const unsigned drop = mark > s.readOffset ? mark : s.readOffset;
    mark = s.queue.Count();
    if (!drop)
        return;

    // Unread releases whose press was delivered survive: dropping one would leave its key or
    // button held in the event layer for good. Walk the discarded unread records in order with a
    // copy of the delivered state, so that a release counts only once.
    static TArray<uint8_t> s_kept(1024);
    s_kept.SetCount(0);
    uint64_t keys[8];
    // A discarded press is not added to the copy, so its own release goes with it. After a
    // delivered press, a discarded run of release, press, release keeps just the first release.
    MemCopy(keys, s.keysDelivered, sizeof(keys));
    uint32_t buttons = s.buttonsDelivered;
    for (unsigned offset = s.readOffset; offset + sizeof(OsWinMsg) <= drop; offset += sizeof(OsWinMsg))
    {
        OsWinMsg r;
        MemCopy(&r, s.queue.Ptr() + offset, sizeof(r));
        bool keep = false;
        if (r.message == OS_WM_KEYUP || r.message == OS_WM_SYSKEYUP)
        {
            const unsigned scanExt = OsInputScanExt(r.lParam);
            keep = OsInputBitTest(keys, scanExt);
            OsInputBitSet(keys, scanExt, false);
        }
        else if (const int button = IReleasedButton(r); button >= 0)
        {
            keep = (buttons >> button) & 1;
            buttons &= ~(1u << button);
        }
        if (keep)
            s_kept.Append((const uint8_t*)&r, sizeof(r));
    }
    const unsigned kept = s_kept.Count();

    s.queue.DeleteRange(0, drop);
    if (kept)
    {
        const unsigned rest = s.queue.Count();
        // The kept releases go in front of the newer records, so those first move up by kept bytes
        // within the same array.
        s.queue.SetCount(rest + kept);
        s.queue.CopyWithin(kept, 0, rest);
        MemCopy(s.queue.Ptr(), s_kept.Ptr(), kept);
    }

    if (s.closeOffset >= 0)
    {
        // An offset falls by the dropped bytes and rises by the reinserted ones: with drop 96 and
        // kept 32, offset 128 becomes 64.
        if ((unsigned)s.closeOffset >= drop)
            s.closeOffset = (int)(s.closeOffset - drop + kept);
        else
        {
            // The close record was discarded unread: a close is never lost.
            s.closeOffset = -1;
            OsX11DestroyWindow(window);
        }
    }
    // Since drop is at least readOffset, reading resumes at 0, where the kept releases now lie.
    s.readOffset = s.readOffset > drop ? s.readOffset - drop : 0;
    for (unsigned& m : s.marks)
        m = m > drop ? m - drop + kept : 0;
}

void OsInputRawMotion(uintptr_t window, bool absolute, int32_t x, int32_t y)
{
    OsInputState& s = OsInputGetState();
    int32_t dx = x;
    int32_t dy = y;
    if (absolute)
    {
        if (!s.screen[0])
            OsX11GetScreenSize(&s.screen[0], &s.screen[1]);
        // Absolute positions run over 0..65535 across the screen. A step of 32768 on a 1920-pixel
        // width gives a delta of 960.
        dx = MathRound((float)(x - s.lastAbsolute[0]) / 65535.0f * (float)s.screen[0]);
        dy = MathRound((float)(y - s.lastAbsolute[1]) / 65535.0f * (float)s.screen[1]);
        s.lastAbsolute[0] = x;
        s.lastAbsolute[1] = y;
    }
    // Masking dx keeps its sign bits out of the dy half: dx -1 and dy 2 pack to 0x0002FFFF.
    OsInputPostWindowMessage(window, OS_WM_RAW_MOTION, 0,
                             ((uint32_t)dy << 16) | ((uint32_t)dx & 0xFFFF));
}

int OsInputTouch(uintptr_t window, const OsTouchInput* inputs, unsigned count)
{
    if (!count)
        return 0;
    OsInputState& s = OsInputGetState();
    for (unsigned i = 0; i < count; ++i)
    {
        const OsTouchInput& in = inputs[i];
        unsigned slot = 0;
        uint32_t message;
        if (in.flags & OS_TOUCH_DOWN)
        {
            // A new contact takes the lowest free slot, and that index, not the device's id,
            // travels in wParam.
            while (slot < s.touchSlots.Count() && s.touchSlots[slot].inUse)
                ++slot;
            if (slot == s.touchSlots.Count())
                s.touchSlots.Add({0, 0});
            s.touchSlots[slot] = {1, in.id};
            message = OS_WM_TOUCH_DOWN;
        }
        else if (in.flags & (OS_TOUCH_UP | OS_TOUCH_MOVE))
        {
            while (slot < s.touchSlots.Count() &&
                   !(s.touchSlots[slot].inUse && s.touchSlots[slot].id == in.id))
                ++slot;
            // A move or release whose id holds no slot is ignored.
            if (slot == s.touchSlots.Count())
                continue;
            if (in.flags & OS_TOUCH_UP)
            {
                // The slot is freed before the position is converted, so the contact ends even if
                // the conversion fails and no record is posted.
                s.touchSlots[slot].inUse = 0;
                message = OS_WM_TOUCH_UP;
            }
            else
                message = OS_WM_TOUCH_MOVE;
        }
        else
            continue;

        // Input positions are hundredths of a screen pixel, so 12345 becomes 123.
        int32_t x = in.x / 100;
        int32_t y = in.y / 100;
        if (!OsX11ScreenToClient(window, &x, &y))
            continue;
        const OsWinMsg record = {window, message, slot, ((uint32_t)y << 16) | ((uint32_t)x & 0xFFFF),
                                 nullptr};
        OsInputPostMsg(record);
    }
    return 1;
}

void OsInputResetForTests()
{
    OsInputState& s = OsInputGetState();
    // Relative mode and capture are undone first, while the fields that say they are active still
    // hold.
    if (s.relative)
        OsInputEndRelativeMouse();
    if (s.buttonMask)
        OsX11ReleaseCapture();
    IQueueReset(s);
    s.recordSize = 0;
    s.markToggle = 0;
    MemZero(s.keysDelivered, sizeof(s.keysDelivered));
    MemZero(s.keysConverted, sizeof(s.keysConverted));
    s.buttonsDelivered = 0;
    s.buttonMask = 0;
    s.lastAbsolute[0] = s.lastAbsolute[1] = 0;
    s.screen[0] = s.screen[1] = 0;
    s.leaveTracking = false;
    s.quitPosted = false;
    s.touchSlots.Clear();
}

// Counts unread bytes, not records; the part already read is left out.
unsigned OsInputQueueBytesForTests()
{
    const OsInputState& s = OsInputGetState();
    return s.queue.Count() - s.readOffset;
}
