// The pad source over the kernel's event devices.
#include "Base/Os/OsGamepadLocal.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

// Maps range.min..range.max linearly onto -32768..32767, rounding to nearest. For 0..255 the value
// 128 gives (128 * 65535 + 127) / 255 = 32896, less 32768 = 128. Without a usable range (max <=
// min) the raw value passes through and is only clamped. The product is 64-bit because a wide axis
// times 65535 does not fit in 32 bits.
int16_t IStick(const OsGamepadAxisRange& range, int32_t value)
{
    int64_t v = value;
    if (range.max > range.min)
        v = ((int64_t)(value - range.min) * 65535 + (range.max - range.min) / 2) /
                (range.max - range.min) - 32768;
    return (int16_t)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// The same rounded scaling as IStick, onto 0..255: with a range of 0..1023, 512 gives (130560 +
// 511) / 1023 = 128.
uint8_t ITrigger(const OsGamepadAxisRange& range, int32_t value)
{
    int64_t v = value;
    if (range.max > range.min)
        v = ((int64_t)(value - range.min) * 255 + (range.max - range.min) / 2) / (range.max - range.min);
    return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The kernel's axes point down; the pad's point up.
int16_t IFlip(int16_t v)
{
    // Plain negation would turn -32768 into 32768, which does not fit; -1 - v swaps the two ends
    // exactly, at the cost of 0 becoming -1.
    return (int16_t)(-1 - v);
}

void ISetBit(OsGamepadRaw* raw, uint16_t bit, bool on)
{
    raw->buttons = (uint16_t)(on ? (raw->buttons | bit) : (raw->buttons & ~bit));
}

// One period for all slots together, so polling empty slots every frame does not probe up to
// kMaxEventDevices nodes each time.
constexpr unsigned kScanPeriodMs = 2000;
constexpr unsigned kMaxEventDevices = 64;

// Keeps up to OS_INPUT_MAX_GAMEPADS open devices. Read drains the kernel's waiting events into the
// slot's accumulated state and hands out a copy; an empty slot makes it call Scan first, at most
// once per period.
class EvdevSource final : public OsGamepadSource
{
public:
    // Returns false when the slot has no pad. The index must be below OS_INPUT_MAX_GAMEPADS.
    bool Read(unsigned index, OsGamepadRaw* raw) override
    {
        Pad& pad = m_pads[index];
        if (pad.fd < 0)
        {
            // Look for newly plugged pads now and then.
            const uint32_t now = ExeTimeGetMs();
            // The unsigned difference stays right when the millisecond counter wraps; m_scanned
            // lets the very first call scan whatever the clock reads.
            if (m_scanned && (uint32_t)(now - m_lastScan) < kScanPeriodMs)
                return false;
            m_scanned = true;
            m_lastScan = now;
            Scan();
            // Scan fills the lowest free slot, so a single new pad may have gone to another index
            // than this one.
            if (pad.fd < 0)
                return false;
        }
        input_event events[64];
        for (;;)
        {
            const ssize_t bytes = read(pad.fd, events, sizeof(events));
            if (bytes < 0)
            {
                if (errno == EINTR)
                    continue;
                // EAGAIN just means the queue is drained. Any other error, such as an unplugged
                // device, gives up the slot.
                if (errno != EAGAIN)
                {
                    LogMsg(LOG_ERROR, "Gamepad %u: %s, closed", index, strerror(errno));
                    close(pad.fd);
                    // Sets fd back to -1 and clears the held buttons and axes, so the next pad in
                    // this slot does not inherit them.
                    pad = Pad{};
                    return false;
                }
                break;
            }
            const size_t count = (size_t)bytes / sizeof(input_event);
            for (size_t i = 0; i < count; ++i)
                OsGamepadEvdevApply(&pad.raw, pad.ranges, ABS_CNT, events[i].type, events[i].code,
                                    events[i].value);
            // A short read means the queue is empty; a full buffer may have left events behind, so
            // read again.
            if (count < sizeof(events) / sizeof(events[0]))
                break;
        }
        *raw = pad.raw;
        return true;
    }

private:
    struct Pad
    {
        // Negative marks a free slot.
        int fd = -1;
        unsigned device = 0;
        OsGamepadAxisRange ranges[ABS_CNT] = {};
        // Events carry only changes, so the state has to persist between calls to Read.
        OsGamepadRaw raw = {};
    };

    // The kernel fills its bit sets as arrays of unsigned long: with 64-bit words, bit 304 is bit
    // 48 of word 4.
    static bool ITestBit(const unsigned long* bits, unsigned bit)
    {
        const unsigned width = 8 * sizeof(unsigned long);
        return (bits[bit / width] >> (bit % width)) & 1;
    }

    // An event node can be opened more than once, so without this check one pad would fill several
    // slots.
    bool IsOpen(unsigned device) const
    {
        for (const Pad& pad : m_pads)
            if (pad.fd >= 0 && pad.device == device)
                return true;
        return false;
    }

    // Pads already open keep their slots; new ones take the lowest free slot in order of device
    // number.
    void Scan()
    {
        for (unsigned device = 0; device < kMaxEventDevices; ++device)
        {
            // Searched again for each device, since the previous one may have taken the slot.
            Pad* slot = nullptr;
            for (Pad& pad : m_pads)
                if (pad.fd < 0)
                {
                    slot = &pad;
                    break;
                }
            if (!slot)
                return;
            if (IsOpen(device))
                continue;
            char path[32];
            snprintf(path, sizeof(path), "/dev/input/event%u", device);
            // O_NONBLOCK makes read report EAGAIN instead of stalling the caller. Device numbers
            // can have gaps, so a failed open moves on to the next one.
            const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            unsigned long keys[KEY_CNT / (8 * sizeof(unsigned long)) + 1] = {};
            unsigned long types[1] = {};
            // Only a device with absolute axes and the gamepad button counts as a pad, which
            // leaves out keyboards and mice.
            if (ioctl(fd, EVIOCGBIT(0, sizeof(types)), types) < 0 ||
                ioctl(fd, EVIOCGBIT(EV_KEY, sizeof(keys)), keys) < 0 ||
                !ITestBit(types, EV_ABS) || !ITestBit(keys, BTN_GAMEPAD))
            {
                close(fd);
                continue;
            }
            Pad pad;
            pad.fd = fd;
            pad.device = device;
            for (unsigned code = 0; code < ABS_CNT; ++code)
            {
                input_absinfo info;
                if (ioctl(fd, EVIOCGABS(code), &info) == 0)
                {
                    // The range must be stored before the apply call, which scales with it.
                    // Seeding the current position matters because the kernel reports an axis only
                    // when it changes: a trigger already held would otherwise read 0 until it
                    // moved.
                    pad.ranges[code] = {info.minimum, info.maximum};
                    OsGamepadEvdevApply(&pad.raw, pad.ranges, ABS_CNT, EV_ABS, (uint16_t)code,
                                        info.value);
                }
            }
            *slot = pad;
            LogMsg(LOG_DEBUG, "Gamepad on %s", path);
        }
    }

    Pad m_pads[OS_INPUT_MAX_GAMEPADS];
    bool m_scanned = false;
    uint32_t m_lastScan = 0;
};

} // namespace

// Folds one event into the state, for live events and for the starting positions set by Scan. Axis
// codes at or past rangeCount are treated as having no range.
void OsGamepadEvdevApply(OsGamepadRaw* raw, const OsGamepadAxisRange* ranges, unsigned rangeCount,
                         uint16_t type, uint16_t code, int32_t value)
{
    if (type == EV_KEY)
    {
        uint16_t bit;
        switch (code)
        {
            case BTN_SOUTH: bit = OS_PAD_RAW_A; break;
            case BTN_EAST: bit = OS_PAD_RAW_B; break;
            case BTN_X: bit = OS_PAD_RAW_X; break; // the left face button on common pads
            case BTN_Y: bit = OS_PAD_RAW_Y; break; // the top face button
            case BTN_TL: bit = OS_PAD_RAW_LEFT_SHOULDER; break;
            case BTN_TR: bit = OS_PAD_RAW_RIGHT_SHOULDER; break;
            case BTN_SELECT: bit = OS_PAD_RAW_BACK; break;
            case BTN_START: bit = OS_PAD_RAW_START; break;
            case BTN_THUMBL: bit = OS_PAD_RAW_LEFT_THUMB; break;
            case BTN_THUMBR: bit = OS_PAD_RAW_RIGHT_THUMB; break;
            case BTN_DPAD_UP: bit = OS_PAD_RAW_DPAD_UP; break;
            case BTN_DPAD_DOWN: bit = OS_PAD_RAW_DPAD_DOWN; break;
            case BTN_DPAD_LEFT: bit = OS_PAD_RAW_DPAD_LEFT; break;
            case BTN_DPAD_RIGHT: bit = OS_PAD_RAW_DPAD_RIGHT; break;
            default: return;
        }
        // Any non-zero value counts as held, the kernel's auto-repeat value 2 included.
        ISetBit(raw, bit, value != 0);
        return;
    }
    if (type != EV_ABS)
        return;
    static const OsGamepadAxisRange kNone = {0, 0};
    const OsGamepadAxisRange& range = code < rangeCount ? ranges[code] : kNone;
    switch (code)
    {
        case ABS_X: raw->thumbLX = IStick(range, value); break;
        case ABS_Y: raw->thumbLY = IFlip(IStick(range, value)); break;
        case ABS_RX: raw->thumbRX = IStick(range, value); break;
        case ABS_RY: raw->thumbRY = IFlip(IStick(range, value)); break;
        // Pads differ in which axis carries a trigger; both codes write the same field, so the
        // latest event wins.
        case ABS_Z:
        case ABS_BRAKE: raw->leftTrigger = ITrigger(range, value); break;
        case ABS_RZ:
        case ABS_GAS: raw->rightTrigger = ITrigger(range, value); break;
        // The hat reports -1, 0 or 1. Both bits are written each time, so a jump from -1 to 1
        // releases left as it presses right, and 0 releases both.
        case ABS_HAT0X:
            ISetBit(raw, OS_PAD_RAW_DPAD_LEFT, value < 0);
            ISetBit(raw, OS_PAD_RAW_DPAD_RIGHT, value > 0);
            break;
        case ABS_HAT0Y:
            ISetBit(raw, OS_PAD_RAW_DPAD_UP, value < 0);
            ISetBit(raw, OS_PAD_RAW_DPAD_DOWN, value > 0);
            break;
        default: break;
    }
}

OsGamepadSource* OsGamepadEvdevSource()
{
    static EvdevSource s_source;
    return &s_source;
}
