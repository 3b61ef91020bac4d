// The gamepad settings file and its accessors, the built-in button bindings and the cursor art.
#include "Vy/Ui/UiStart.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <cmath>

namespace
{

constexpr unsigned UI_PREF_VALUE_GAMEPAD_CURSOR_SPEED = 42;
constexpr unsigned UI_PREF_FLAG_ENABLE_GAMEPAD = 93;
constexpr float UI_PI = 3.14159265358979f;
constexpr uint32_t UI_GAMEPAD_CURSOR_ART = 382127;

// Buttons by their bit in the pad's button word (OsGamepad.h): A 1 (click) and the pad's
// directions 13-16 (navigation) are the frame system's own and stay unbound.
enum : unsigned
{
    PAD_B = 2,
    PAD_X = 3,
    PAD_Y = 4,
    PAD_START = 5,
    PAD_BACK = 6,
    PAD_LEFT_SHOULDER = 7,
    PAD_RIGHT_SHOULDER = 8,
    PAD_LEFT_TRIGGER = 9,
    PAD_RIGHT_TRIGGER = 10,
    PAD_DPAD_DOWN = 13,
    PAD_DPAD_UP = 15,
};

// The gamepad's keys and the key actions the bindings press.
enum : uint32_t
{
    KEY_GAME_MENU = 135,
    KEY_OPTIONS = 141,
    KEY_PAD_BACK = 302,
    KEY_PAD_MODIFIER_1 = 307,
    KEY_PAD_MODIFIER_2 = 308,
    KEY_PAD_INTERACT = 311,
    KEY_PAD_NEXT = 312,
    KEY_PAD_ZOOM_IN = 313,
    KEY_PAD_ZOOM_OUT = 314,
};

// Axis values of the frame messages: the left stick moves, the right stick turns the view.
enum : uint32_t
{
    AXIS_MOVE = 1,
    AXIS_LOOK = 2,
};

// Row 0 with no modifier held; rows 1 and 2 while the left or right shoulder is held. The
// shoulders keep their modifier keys in every row (the frame system reads them from row 0).
struct IGamepadRow
{
    FrameGamepadBinding buttons[GAMEPAD_BUTTON_COUNT];
    uint32_t axes[GAMEPAD_AXIS_COUNT];
};
constexpr IGamepadRow IMakeRow(unsigned modifier)
{
    IGamepadRow row = {};
    row.buttons[PAD_LEFT_SHOULDER] = {KEY_PAD_MODIFIER_1, 0, 0};
    row.buttons[PAD_RIGHT_SHOULDER] = {KEY_PAD_MODIFIER_2, 0, 0};
    row.axes[0] = AXIS_MOVE;
    row.axes[1] = AXIS_LOOK;
    if (modifier == 0)
    {
        row.buttons[PAD_B] = {KEY_PAD_BACK, 0, 0};
        row.buttons[PAD_X] = {KEY_PAD_INTERACT, 0, 0};
        row.buttons[PAD_Y] = {KEY_PAD_NEXT, 0, 0};
        row.buttons[PAD_START] = {KEY_GAME_MENU, 0, 0};
        row.buttons[PAD_BACK] = {KEY_OPTIONS, 0, 0};
        row.buttons[PAD_LEFT_TRIGGER] = {KEY_PAD_ZOOM_OUT, 0, 0};
        row.buttons[PAD_RIGHT_TRIGGER] = {KEY_PAD_ZOOM_IN, 0, 0};
    }
    else if (modifier == 1)
    {
        row.buttons[PAD_DPAD_UP] = {KEY_PAD_ZOOM_IN, 0, 0};
        row.buttons[PAD_DPAD_DOWN] = {KEY_PAD_ZOOM_OUT, 0, 0};
    }
    return row;
}
constexpr IGamepadRow s_gamepadRows[OS_GAMEPAD_MODIFIER_COUNT] = {IMakeRow(0), IMakeRow(1), IMakeRow(2)};
constexpr uint32_t s_gamepadModifierKeys[OS_GAMEPAD_MODIFIER_COUNT] = {0, KEY_PAD_MODIFIER_1, KEY_PAD_MODIFIER_2};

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

void UiGamepadStart()
{
    if (!FeatureIsEnabled(FEATURE_GAMEPAD))
        return;
    FrameGamepadEnable();
    for (unsigned m = 0; m < OS_GAMEPAD_MODIFIER_COUNT; ++m)
        FrameGamepadSetBindings(m, GAMEPAD_BUTTON_COUNT, s_gamepadRows[m].buttons, GAMEPAD_AXIS_COUNT,
                                s_gamepadRows[m].axes);
    FrameGamepadSetModifierKeys(OS_GAMEPAD_MODIFIER_COUNT, s_gamepadModifierKeys);
    FrameGamepadSetMode(PrefGetFlag(UI_PREF_FLAG_ENABLE_GAMEPAD));
}

void UiGamepadSetCursorArt()
{
    const float d = (float)s_gamepad.cursorDiameter;
    if (!d || !s_gamepad.cursorOverlaySize)
    {
        LogMsg(LOG_ERROR, "Interface: the gamepad cursor has no size; it is not shown");
        return;
    }
    char16_t art[32];
    FileMakeArchivePath(UI_GAMEPAD_CURSOR_ART, art);
    FrameGamepadSetCursorArt(art, {d, d}, {d / 2, d / 2}, (float)s_gamepad.cursorOverlaySize);
}
