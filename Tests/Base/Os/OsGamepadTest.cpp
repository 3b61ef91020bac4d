// Gamepads from a fake pad source: dead zone, scaling, buttons and triggers; and the decoding of
// kernel input events.
#include "Base/Os/OsGamepad.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>
#include <linux/input.h>

namespace
{

// Tests the gamepad layer without hardware. The fixture installs a fake source whose raw reports
// the tests fill in, and OsGamepadGetState then turns such a report into the state that is
// checked. The stick curve and the decoding of kernel events are called directly, with no source
// in between. The source lives inside the fixture, so it has to be taken out again before the
// fixture is destroyed.
struct FakePads : OsGamepadSource
{
    bool connected[OS_INPUT_MAX_GAMEPADS] = {};
    OsGamepadRaw raw[OS_INPUT_MAX_GAMEPADS] = {};
    bool Read(unsigned index, OsGamepadRaw* out) override
    {
        // The index is not checked here, so the caller must keep it below OS_INPUT_MAX_GAMEPADS. A
        // disconnected pad leaves out unwritten.
        if (!connected[index])
            return false;
        *out = raw[index];
        return true;
    }
};

class GamepadTest : public ::testing::Test
{
protected:
    FakePads pads;
    void SetUp() override { OsGamepadSetSource(&pads); }
    void TearDown() override { OsGamepadSetSource(nullptr); }
};

TEST_F(GamepadTest, SticksHaveARoundDeadZoneAndReachFullDeflection)
{
    // Tolerance: the table square root is good to about 1/256.
    constexpr float kRoot = 0.005f;
    struct Case
    {
        int16_t x, y;
        float ex, ey, tolerance;
    };
    // Both axes at full give a magnitude of about 1.414; scaled back to 1, each axis keeps
    // 1/sqrt(2).
    const float diag = 0.70710678f;
    // Outside the dead zone a magnitude r becomes (r - 0.24) / 0.76 and the direction is kept, so
    // the output grows from 0 without a jump. For 16384 that is 0.26002 / 0.76, about 0.342. The
    // last row has r near 0.7116, which becomes about 0.620, split into x = -0.532 and y = 0.319.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {3000, 0, 0, 0, 0},                 // noise at rest
        {5000, -5000, 0, 0, 0},             // radius 0.216: inside
        {7863, 0, 0, 0, 0},                 // just inside the edge (0.23996)
        {7865, 0, 0.0000f, 0, 0.002f},      // just outside: starts from 0
        {32767, 0, 1, 0, kRoot},
        {-32768, 0, -1, 0, kRoot},
        {0, 32767, 0, 1, kRoot},
        {16384, 0, (0.50002f - 0.24f) / 0.76f, 0, kRoot},
        {32767, 32767, diag, diag, kRoot},  // beyond the unit circle: clipped to magnitude 1
        {-32768, -32768, -diag, -diag, kRoot},
        {-20000, 12000, -20000.5f / 32767.5f / 0.71157f * (0.71157f - 0.24f) / 0.76f,
         12000.5f / 32767.5f / 0.71157f * (0.71157f - 0.24f) / 0.76f, kRoot},
    };
    for (const Case& c : cases)
    {
        // 9 lies outside the output range, so a result that was never written fails the checks.
        float x = 9, y = 9;
        OsGamepadNormaliseStick(c.x, c.y, &x, &y);
        EXPECT_NEAR(x, c.ex, c.tolerance) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.ey, c.tolerance) << c.x << "," << c.y;
        // The tolerance alone would accept 1.004; these four limits are strict.
        EXPECT_LE(x, 1.0f);
        EXPECT_GE(x, -1.0f);
        EXPECT_LE(y, 1.0f);
        EXPECT_GE(y, -1.0f);
    }
    // Full deflection along one axis leaves the other at 0 within 1e-4.
    float x, y;
    // The tolerance in the loop would hide a small drift of the resting axis; this limit is fifty
    // times tighter.
    OsGamepadNormaliseStick(32767, 0, &x, &y);
    EXPECT_NEAR(y, 0.0f, 0.0001f);
}

TEST_F(GamepadTest, StateCarriesButtonsTriggersAndBothSticks)
{
    // A pad other than the first shows that the index reaches the source.
    pads.connected[2] = true;
    pads.raw[2] = {(uint16_t)(OS_PAD_RAW_A | OS_PAD_RAW_Y | OS_PAD_RAW_START | OS_PAD_RAW_DPAD_LEFT |
                              OS_PAD_RAW_RIGHT_SHOULDER | OS_PAD_RAW_LEFT_THUMB),
                   1, 0, 0, 0, -32768, 0};
    OsGamepadState state;
    ASSERT_TRUE(OsGamepadGetState(2, &state));
    // The left trigger bit comes from the analogue value: 1 of 255 is already enough to set it.
    EXPECT_EQ(state.buttons, OS_PAD_A | OS_PAD_Y | OS_PAD_START | OS_PAD_DPAD_LEFT |
                                 OS_PAD_RIGHT_SHOULDER | OS_PAD_LEFT_THUMB | OS_PAD_LEFT_TRIGGER);
    EXPECT_FLOAT_EQ(state.leftTrigger, 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(state.rightTrigger, 0.0f);
    EXPECT_EQ(state.leftX, 0.0f);
    EXPECT_NEAR(state.rightX, -1.0f, 0.005f);

    // Every raw button lands on its own bit; bit 0 is never set.
    const uint16_t rawBits[] = {OS_PAD_RAW_A, OS_PAD_RAW_B, OS_PAD_RAW_X, OS_PAD_RAW_Y,
                                OS_PAD_RAW_START, OS_PAD_RAW_BACK, OS_PAD_RAW_LEFT_SHOULDER,
                                OS_PAD_RAW_RIGHT_SHOULDER, OS_PAD_RAW_LEFT_THUMB,
                                OS_PAD_RAW_RIGHT_THUMB, OS_PAD_RAW_DPAD_DOWN, OS_PAD_RAW_DPAD_LEFT,
                                OS_PAD_RAW_DPAD_UP, OS_PAD_RAW_DPAD_RIGHT};
    // Paired with rawBits by index. Plain numbers pin the values of the bits, so renumbering the
    // constants fails here. A new button needs an entry in both arrays and a higher loop bound.
    const uint32_t bits[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x800, 0x1000,
                             0x2000, 0x4000, 0x8000, 0x10000};
    for (unsigned i = 0; i < 14; ++i)
    {
        // Replaces the whole report, so no button of the previous round stays set. The right
        // trigger is held at 255 and adds its bit to every expected value.
        pads.raw[2] = {rawBits[i], 0, 255, 0, 0, 0, 0};
        ASSERT_TRUE(OsGamepadGetState(2, &state));
        EXPECT_EQ(state.buttons, bits[i] | OS_PAD_RIGHT_TRIGGER) << i;
        EXPECT_FLOAT_EQ(state.rightTrigger, 1.0f);
    }
}

TEST_F(GamepadTest, DisconnectedPadLeavesTheStateAlone)
{
    EXPECT_EQ(OsGamepadGetSupport(0), 2);
    // Distinct values in advance: the first and the last field must survive the refused reads.
    OsGamepadState state = {1, 2, 3, 4, 5, 6, 7};
    for (unsigned i = 0; i < OS_INPUT_MAX_GAMEPADS; ++i)
        EXPECT_FALSE(OsGamepadGetState(i, &state));
    EXPECT_EQ(state.leftX, 1.0f);
    EXPECT_EQ(state.buttons, 7u);
}

TEST_F(GamepadTest, IndexBeyondTheLastPadIsRefused)
{
    OsGamepadState state;
    // The first index out of range. It must be stopped before the source is asked, because
    // FakePads::Read would index past its arrays.
    EXPECT_ASSERT(OsGamepadGetState(OS_INPUT_MAX_GAMEPADS, &state), "index < OS_INPUT_MAX_GAMEPADS");
}

TEST(GamepadEvdev, KernelEventsBuildTheRawReport)
{
    OsGamepadAxisRange ranges[ABS_CNT] = {};
    // Each axis reports in its own range and is rescaled to the raw report: 1023 of 1023 becomes
    // 255 on the right trigger. The hat axes are left with an empty range and must still set the
    // d-pad bits.
    ranges[ABS_X] = {-32768, 32767};
    ranges[ABS_Y] = {0, 255}; // a pad with 8-bit sticks
    ranges[ABS_RZ] = {0, 1023};
    ranges[ABS_Z] = {0, 255};
    OsGamepadRaw raw = {};
    struct Step
    {
        uint16_t type, code;
        int32_t value;
    };
    // The left shoulder is pressed and released, so it must end up clear. KEY_A is no pad button
    // and EV_SYN carries no input; neither may change the report.
    const Step steps[] = {
        {EV_KEY, BTN_SOUTH, 1}, {EV_KEY, BTN_START, 1}, {EV_KEY, BTN_TL, 1}, {EV_KEY, BTN_TL, 0},
        {EV_ABS, ABS_X, -32768}, {EV_ABS, ABS_Y, 0}, {EV_ABS, ABS_RZ, 1023}, {EV_ABS, ABS_Z, 1},
        {EV_ABS, ABS_HAT0X, 1}, {EV_ABS, ABS_HAT0Y, -1}, {EV_KEY, KEY_A, 1}, {EV_SYN, 0, 0},
    };
    for (const Step& s : steps)
        OsGamepadEvdevApply(&raw, ranges, ABS_CNT, s.type, s.code, s.value);
    EXPECT_EQ(raw.buttons, OS_PAD_RAW_A | OS_PAD_RAW_START | OS_PAD_RAW_DPAD_RIGHT | OS_PAD_RAW_DPAD_UP);
    EXPECT_EQ(raw.thumbLX, -32768);
    EXPECT_EQ(raw.thumbLY, 32767); // pushed fully up (the kernel's minimum)
    EXPECT_EQ(raw.rightTrigger, 255);
    EXPECT_EQ(raw.leftTrigger, 1);
    // A hat reports its centre as 0 and does not name the direction that was let go, so 0 has to
    // clear both.
    OsGamepadEvdevApply(&raw, ranges, ABS_CNT, EV_ABS, ABS_HAT0X, 0);
    EXPECT_EQ(raw.buttons & (OS_PAD_RAW_DPAD_LEFT | OS_PAD_RAW_DPAD_RIGHT), 0);
}

} // namespace
