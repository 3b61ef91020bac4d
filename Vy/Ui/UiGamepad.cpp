// The gamepad settings file and its accessors.
#include "Vy/Ui/UiStart.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Pref/Pref.h"

#include <cmath>

namespace
{

constexpr unsigned UI_PREF_VALUE_GAMEPAD_CURSOR_SPEED = 42;
constexpr float UI_PI = 3.14159265358979f;

UiGamepadSettings s_gamepad;

// The archive file id a path names ("#" and the id in hex, as FileMakeArchivePath makes it), or 0.
uint32_t IArchiveId(const char16_t* path)
{
    for (uint32_t id : {382125u})
    {
        char16_t made[32];
        FileMakeArchivePath(id, made);
        if (!StrCmpI(made, path))
            return id;
    }
    return 0;
}

} // namespace

void UiLoadGamepadSettings(const char16_t* file)
{
    const HProfile profile = ProfileCreate();
    if (!ProfileLoadFile(profile, file))
    {
        // The settings file is what failed, not a form file: say which one.
        if (const uint32_t id = IArchiveId(file))
            LogMsg(LOG_ERROR, "Interface: failed to load the gamepad settings file %#08x", id);
        else
            LogMsg(LOG_ERROR, "Interface: failed to load the gamepad settings file %S", file);
        HandleClose(profile);
        return;
    }
    UiGamepadSettings g;
    const float angle = ProfileGetFloat(profile, u"", u"GamepadAutorunCancelAngle", 45, 0);
    g.autorunCancelCos = std::cos(angle * UI_PI / 180);
    g.cursorAccelerationTime = ProfileGetFloat(profile, u"", u"GamepadCursorAccelerationTime", 0.5f, 0);
    g.cursorDiameter = ProfileGetUnsigned(profile, u"", u"GamepadCursorDiameter", 40, 0);
    g.cursorMaxSnapArea = ProfileGetFloat(profile, u"", u"GamepadCursorMaxSnapArea", 10000, 0);
    g.cursorOverlaySize = ProfileGetUnsigned(profile, u"", u"GamepadCursorOverlaySize", 14, 0);
    for (unsigned i = 0; i < 3; ++i)
        g.cursorSpeeds[i] = ProfileGetFloat(profile, u"", u"GamepadCursorSpeeds", 1, i);
    g.deadZoneX = ProfileGetFloat(profile, u"", u"GamepadCursorXDeadzone", 0.05f, 0);
    g.deadZoneY = ProfileGetFloat(profile, u"", u"GamepadCursorYDeadzone", 0.05f, 0);
    g.flickThreshold = ProfileGetFloat(profile, u"", u"GamepadFlickThreshold", 0.8f, 0);
    g.flickTimeout = ProfileGetFloat(profile, u"", u"GamepadFlickTimeout", 0.3f, 0);
    HandleClose(profile);
    s_gamepad = g;

    FrameGamepadSetDeadZones({g.deadZoneX, g.deadZoneY});
    const uint32_t pref = PrefGetValue(UI_PREF_VALUE_GAMEPAD_CURSOR_SPEED);
    const float speed = pref ? UiGamepadSpeedFromPref(pref) : UiGamepadGetDefaultCursorSpeed();
    const float acceleration = g.cursorAccelerationTime > 0 ? speed / g.cursorAccelerationTime : 0;
    FrameGamepadSetStickParams(speed, acceleration);
    FrameGamepadSetFlickParams(g.flickThreshold, g.flickTimeout, g.cursorMaxSnapArea);
}

const UiGamepadSettings& UiGamepadGetSettings()
{
    return s_gamepad;
}

float UiGamepadGetDefaultCursorSpeed()
{
    return s_gamepad.cursorSpeeds[1];
}

float UiGamepadSpeedFromPref(uint32_t value)
{
    return ((float)value - 1) / 100;
}

uint32_t UiGamepadPrefFromSpeed(float speed)
{
    return (uint32_t)std::lround(speed * 100) + 1;
}
