// The interface's start and end, the UI context and the interface's small services.
//
// The client's start calls UiInitialize with its start record once the network is up: it keeps
// a copy of the record, creates the UI context, opens the render device on the main window with
// a display mode chosen from the preferences (full screen, else windowed, else a chain of
// smaller modes), warns about adapters known to misbehave, starts the frame system on the device
// and applies the record's detail and audio settings. After the sound layer is up the start calls
// UiCreateRoot, which creates the root frame ("Root", UiRoot.h) and with it the interface state
// machine. UiShutdown undoes both; it may run when UiInitialize failed or never ran.
//
// Failure: a device or display mode that cannot be had, or an adapter warning the user declines,
// shows a message box (a window, or the terminal without a display) and asks the client to end
// (EventQuit); UiInitialize then answers 0 and nothing else was started.
//
// Threads: the client's event context only; nothing is locked. The UI context exists from
// UiInitialize to UiShutdown; UiContextGet and UiContextSetAccount before or after that are
// assertions.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

// The start record, 1144 bytes: what the start read from the parameters and the preferences for
// the interface.
struct UiStartRecord
{
    uint32_t flags;
    uint32_t prefFlag54;
    uint32_t prefFlag78;
    char16_t email[256];
    uint32_t safeStart; // Alt, Ctrl and Shift were held: the device opens at 800 x 600
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    uint32_t softwareSound3d;
    char16_t password[256];
    char16_t securityCharacterName[20];
    uint32_t reflections;
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};
static_assert(sizeof(UiStartRecord) == 1144);

// A device profile chosen by the "mock" parameter.
struct UiMockProfile
{
    const char16_t* name;
    uint32_t windowWidth, windowHeight;
    uint32_t dpi;
    uint32_t uiScale;
    uint32_t mobileLayout;
};

// 1, or 0 when the program is ending (see the failure rule above).
int UiInitialize(const UiStartRecord* record);
// Creates the device (interface 0, or the OpenGL ES back end with start flag 11) and selects a
// mode that validates; 1 with the device in *device, else 0 (*device may still hold a device the
// caller closes).
int UiCreateDevice(HGrDevice* device, uint32_t safeStart, const UiMockProfile* profile);
void UiCreateRoot();
void UiShutdown();

// The profile of that name (ignoring case), or null.
const UiMockProfile* UiFindMockProfile(const char16_t* name);

// ---- Gamepad settings ------------------------------------------------------------------------

// The gamepad's tuning, read from the gamepad settings file (archive file 382125, keys under the
// empty section name) with these defaults.
struct UiGamepadSettings
{
    float autorunCancelCos = 0.70710678f; // cosine of the angle (45 degrees)
    float cursorAccelerationTime = 0.5f;  // seconds
    float cursorMaxSnapArea = 10000;
    uint32_t cursorDiameter = 40;         // pixels
    uint32_t cursorOverlaySize = 14;
    float cursorSpeeds[3] = {1, 1, 1};
    float deadZoneX = 0.05f;
    float deadZoneY = 0.05f;
    float flickThreshold = 0.8f;
    float flickTimeout = 0.3f; // seconds
};

// Reads the file into the settings and hands them to the frame system's gamepad; a file that
// cannot be loaded keeps the settings as they were and logs its name (or its archive id).
void UiLoadGamepadSettings(const char16_t* file);
const UiGamepadSettings& UiGamepadGetSettings();
// With the Gamepad feature: gamepad support on, the built-in bindings of the three modifier rows
// (the shoulders are the modifiers), toggle mode from the EnableGamepad preference.
void UiGamepadStart();
// The cursor art (archive file 382127) at the settings' diameter; only while support is on.
void UiGamepadSetCursorArt();
float UiGamepadGetDefaultCursorSpeed(); // the middle of the three speeds
float UiGamepadSpeedFromPref(uint32_t value);  // (value - 1) / 100
uint32_t UiGamepadPrefFromSpeed(float speed);  // speed x 100 rounded, plus 1

// ---- UI context -------------------------------------------------------------------------------

struct UiContext
{
    uint32_t accountKey[4];
    uint32_t createMinutes;     // minutes since 2001-01-01
    uint32_t lastNoticeMinutes; // the play-time notice's last showing
};

// Creating and destroying the context also create and destroy the game interface's own context
// (UiContextSetGameProcs, set once at start; none by default).
void UiContextCreate();
void UiContextDestroy();
void UiContextSetGameProcs(void (*create)(), void (*destroy)());
UiContext* UiContextGet();
// A key other than the stored one starts the account's times again.
void UiContextSetAccount(const uint32_t key[4]);

// ---- Services ---------------------------------------------------------------------------------

// The frame-rate cap from a requested rate (0 none), the FpsLimit preference, the device's
// refresh rate and vertical sync, and the "fps" parameter; handed to the event system and
// answered (0: no cap).
unsigned UiSetFrameRateLimit(unsigned fps);
// The copy UiInitialize keeps; zeroes before it.
const UiStartRecord* UiGetStartRecord();

// The territory and language of the district to prefer for a mission (not UI_MISSION_NONE): the
// last visited district's, each replaced where the current or the account's territory does not
// offer it; a mission of type 19 prefers the international districts when the account may use
// them.
void UiGetPreferredDistrict(uint32_t mission, int32_t* territory, uint32_t* language);
// The image file of a skill's icon: its regional icon in territories 5 and 6 when it has one, its
// large icon when asked for and the HdUi preference is on.
uint32_t UiSkillGetIconFileId(uint32_t skill, bool highDetail);
// The value list of an interface-owned enumerated preference: none is built yet, so empty.
void UiPrefGetEnumList(unsigned enumId, const uint32_t** list, unsigned* count);
// Plays an interface sound (sound flags 0x2042, 0x2062 with the flag).
HSound UiPlaySound(const char16_t* name, bool flag);
// Tests: the interface's sounds go to the hook instead of the sound layer (null: back to it).
using UiSoundHook = void (*)(const char16_t* name, bool flag);
void UiSetSoundHookForTests(UiSoundHook hook);

// Tests: forget the start record, the context and the device flags.
void UiStartResetForTests();
