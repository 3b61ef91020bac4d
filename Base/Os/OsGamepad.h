// Gamepads: up to four controllers, read when polled (nothing here is event-driven).
//
// A pad source delivers each pad's raw report (signed 16-bit sticks, 8-bit triggers, a button
// word); this module turns it into normalised floats with a round dead zone and the game's button
// bits. The default source reads the kernel's event devices (/dev/input/event*) of every
// joystick with gamepad buttons; tests install a source of their own.
//
// Called from the event layer's thread; the first-use set-up is not locked.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned OS_INPUT_MAX_GAMEPADS = 4;

struct OsGamepadState
{
    float leftX, leftY;   // -1..1, up and right positive
    float rightX, rightY; // -1..1
    float leftTrigger;    // 0..1
    float rightTrigger;   // 0..1
    uint32_t buttons;     // OS_PAD_*
};

enum : uint32_t
{
    OS_PAD_A = 0x2,
    OS_PAD_B = 0x4,
    OS_PAD_X = 0x8,
    OS_PAD_Y = 0x10,
    OS_PAD_START = 0x20,
    OS_PAD_BACK = 0x40,
    OS_PAD_LEFT_SHOULDER = 0x80,
    OS_PAD_RIGHT_SHOULDER = 0x100,
    OS_PAD_LEFT_TRIGGER = 0x200,  // trigger value non-zero
    OS_PAD_RIGHT_TRIGGER = 0x400, // trigger value non-zero
    OS_PAD_LEFT_THUMB = 0x800,
    OS_PAD_RIGHT_THUMB = 0x1000,
    OS_PAD_DPAD_DOWN = 0x2000,
    OS_PAD_DPAD_LEFT = 0x4000,
    OS_PAD_DPAD_UP = 0x8000,
    OS_PAD_DPAD_RIGHT = 0x10000,
};

// A pad's raw report.
struct OsGamepadRaw
{
    uint16_t buttons; // OS_PAD_RAW_*
    uint8_t leftTrigger;
    uint8_t rightTrigger;
    int16_t thumbLX, thumbLY; // up and right positive
    int16_t thumbRX, thumbRY;
};

enum : uint16_t
{
    OS_PAD_RAW_DPAD_UP = 0x0001,
    OS_PAD_RAW_DPAD_DOWN = 0x0002,
    OS_PAD_RAW_DPAD_LEFT = 0x0004,
    OS_PAD_RAW_DPAD_RIGHT = 0x0008,
    OS_PAD_RAW_START = 0x0010,
    OS_PAD_RAW_BACK = 0x0020,
    OS_PAD_RAW_LEFT_THUMB = 0x0040,
    OS_PAD_RAW_RIGHT_THUMB = 0x0080,
    OS_PAD_RAW_LEFT_SHOULDER = 0x0100,
    OS_PAD_RAW_RIGHT_SHOULDER = 0x0200,
    OS_PAD_RAW_A = 0x1000,
    OS_PAD_RAW_B = 0x2000,
    OS_PAD_RAW_X = 0x4000,
    OS_PAD_RAW_Y = 0x8000,
};

// Where raw reports come from.
class OsGamepadSource
{
public:
    // Fills the report of pad `index` (0..3); false when no pad is connected there.
    virtual bool Read(unsigned index, OsGamepadRaw* raw) = 0;

protected:
    ~OsGamepadSource() = default;
};

// 2 when a pad source exists, 1 when not.
int OsGamepadGetSupport(unsigned index);
// Fills the state of a connected pad and returns true; false (state untouched) otherwise.
bool OsGamepadGetState(unsigned index, OsGamepadState* state);

// Replaces the pad source (tests); null goes back to the event-device source.
void OsGamepadSetSource(OsGamepadSource* source);

// The stick rule alone: raw x, y to a dead-zoned direction scaled to 0..1 outside the dead zone.
void OsGamepadNormaliseStick(int16_t x, int16_t y, float* outX, float* outY);

// The event-device source's decoding, for tests: applies one kernel input event (type, code,
// value) to a report, given the axis ranges of the device (index by ABS_* code; 0..0 = unknown).
struct OsGamepadAxisRange
{
    int32_t min, max;
};
void OsGamepadEvdevApply(OsGamepadRaw* raw, const OsGamepadAxisRange* ranges, unsigned rangeCount,
                         uint16_t type, uint16_t code, int32_t value);
