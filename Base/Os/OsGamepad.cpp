// Gamepad state: normalisation of the raw report and the choice of source.
#include "Base/Os/OsGamepad.h"
#include "Base/Os/OsGamepadLocal.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

namespace
{
// Holds the choice of pad source. loaded is kept apart from source so that a null default is
// remembered as well and not asked for again.
struct GamepadModule
{
    bool loaded = false;
    OsGamepadSource* source = nullptr;
    OsGamepadSource* testSource = nullptr;
};

GamepadModule& IModule()
{
    static GamepadModule s_module;
    return s_module;
}

// An installed test source wins, and while it is set the default source isn't created.
OsGamepadSource* ISource()
{
    GamepadModule& m = IModule();
    if (m.testSource)
        return m.testSource;
    if (!m.loaded)
    {
        m.loaded = true;
        m.source = OsGamepadEvdevSource();
    }
    return m.source;
}

// Radius of the dead zone as a share of full deflection, measured over both axes together.
constexpr float kDeadZone = 0.24f;

float IClamp(float v)
{
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

void OsGamepadNormaliseStick(int16_t x, int16_t y, float* outX, float* outY)
{
    // -32768 and 32767 map to -1 and 1.
    const float nx = ((float)x + 0.5f) / 32767.5f;
    const float ny = ((float)y + 0.5f) / 32767.5f;
    const float s = nx * nx + ny * ny;
    // Comparing squares saves the root for a resting stick, and returning here keeps m well above
    // zero for the divisions below.
    if (s < kDeadZone * kDeadZone)
    {
        *outX = *outY = 0.0f;
        return;
    }
    // MathSqrt works in place. With nx = 0.62 and ny near 0, m is 0.62 and t is (0.62 - 0.24) /
    // 0.76 = 0.5. In a full corner m is about 1.41, t is held at 1 and each axis gives about 0.71.
    float m = s;
    MathSqrt(&m);
    // The magnitude rises from 0 at the dead zone's edge to 1 at full deflection.
    const float t = ((m < 1.0f ? m : 1.0f) - kDeadZone) / (1.0f - kDeadZone);
    *outX = IClamp(nx / m * t);
    *outY = IClamp(ny / m * t);
}

// The answer is the same for every index and doesn't tell whether a pad is connected.
int OsGamepadGetSupport(unsigned index)
{
    ASSERT(index < OS_INPUT_MAX_GAMEPADS);
    return ISource() ? 2 : 1;
}

bool OsGamepadGetState(unsigned index, OsGamepadState* state)
{
    ASSERT(index < OS_INPUT_MAX_GAMEPADS);
    OsGamepadSource* source = ISource();
    OsGamepadRaw raw;
    // state is written only after a successful read.
    if (!source || !source->Read(index, &raw))
        return false;

    OsGamepadNormaliseStick(raw.thumbLX, raw.thumbLY, &state->leftX, &state->leftY);
    OsGamepadNormaliseStick(raw.thumbRX, raw.thumbRY, &state->rightX, &state->rightY);
    state->leftTrigger = (float)raw.leftTrigger / 255.0f;
    state->rightTrigger = (float)raw.rightTrigger / 255.0f;

    // The raw word and the game's bits are ordered differently, so each button is mapped by a
    // pair.
    static constexpr struct
    {
        uint16_t raw;
        uint32_t bit;
    } kButtons[] = {
        {OS_PAD_RAW_A, OS_PAD_A},
        {OS_PAD_RAW_B, OS_PAD_B},
        {OS_PAD_RAW_X, OS_PAD_X},
        {OS_PAD_RAW_Y, OS_PAD_Y},
        {OS_PAD_RAW_START, OS_PAD_START},
        {OS_PAD_RAW_BACK, OS_PAD_BACK},
        {OS_PAD_RAW_LEFT_SHOULDER, OS_PAD_LEFT_SHOULDER},
        {OS_PAD_RAW_RIGHT_SHOULDER, OS_PAD_RIGHT_SHOULDER},
        {OS_PAD_RAW_LEFT_THUMB, OS_PAD_LEFT_THUMB},
        {OS_PAD_RAW_RIGHT_THUMB, OS_PAD_RIGHT_THUMB},
        {OS_PAD_RAW_DPAD_DOWN, OS_PAD_DPAD_DOWN},
        {OS_PAD_RAW_DPAD_LEFT, OS_PAD_DPAD_LEFT},
        {OS_PAD_RAW_DPAD_UP, OS_PAD_DPAD_UP},
        {OS_PAD_RAW_DPAD_RIGHT, OS_PAD_DPAD_RIGHT},
    };
    uint32_t buttons = 0;
    for (const auto& b : kButtons)
        if (raw.buttons & b.raw)
            buttons |= b.bit;
    // Any pull of a trigger counts as pressed: there is no trigger threshold.
    if (raw.leftTrigger)
        buttons |= OS_PAD_LEFT_TRIGGER;
    if (raw.rightTrigger)
        buttons |= OS_PAD_RIGHT_TRIGGER;
    state->buttons = buttons;
    return true;
}

void OsGamepadSetSource(OsGamepadSource* source)
{
    // The pointer is borrowed: the source must outlive its use here, and nothing deletes it.
    IModule().testSource = source;
}
