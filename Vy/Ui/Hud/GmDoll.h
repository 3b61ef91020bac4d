// The character doll (GmDollProc): one character as a composite model (body and the items of its
// nine equipment slots) drawn in a UI frame with its own camera, two lights and, with
// DOLL_STYLE_BACKGROUND, the animated ring behind it (GmDollBackdrop.h). The player turns it with
// the mouse and zooms towards a framing preset. Windows add the class to a frame of theirs (or
// create a frame of it) and drive it with the control messages below; it handles a message and
// then passes it on to the classes below it.
//
// The model stands at the origin with up along -z. The camera looks at a smoothed target from
// 110 units away, 7 degrees above it, turned by the smoothed yaw; zooming blends the eye, the
// target and the field of view from the whole figure towards the zoom preset's point.
//
// There is no composite until a message needs one (the look, the override, the second source, the
// flags, a composite item): the doll then makes its own player composite, with the part mask kept
// until then. A composite handed over (message 88 or 89) replaces it and shows only the two hand
// slots of the doll's equipment. A preset asked for before the model is loaded waits and is applied on the
// first render after.
//
// The camera rules are pure functions over GmDollCamera so that tests check them without a model.
// Interface thread only.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Vy/Ui/Ui.h"

// Styles of the doll frame.
constexpr uint32_t DOLL_STYLE_BACKGROUND = 0x1000;          // the animated backdrop
constexpr uint32_t GM_DOLL_STYLE_VARIANT = 0x2000;          // the player composite's variant flag
constexpr uint32_t GM_DOLL_STYLE_FIT_HEIGHT = 0x4000;       // scaled to a height of 72, target height 34
constexpr uint32_t GM_DOLL_STYLE_BACKDROP_ALONE = 0x8000;   // cleared to black, backdrop drawn first on its own
constexpr uint32_t GM_DOLL_STYLE_ALT_KIND = 0x10000;        // player composite of the alternative skeleton
constexpr uint32_t GM_DOLL_STYLE_FIXED_EQUIPMENT = 0x20000; // equipment messages change nothing

// Control messages (wparam; "->" a pointer to the words or record).
enum : uint32_t
{
    GM_DOLL_CTL_FREEZE = 84,       // -> f32 seconds the model stands still
    GM_DOLL_CTL_LOOK = 85,         // the appearance word
    GM_DOLL_CTL_TINT = 86,         // -> {colour word (blue, green, red, alpha bytes), immediate}
    GM_DOLL_CTL_HIDE_PARTS = 87,   // the part mask (-1: nothing drawn)
    GM_DOLL_CTL_COMPOSITE = 88,    // -> HComposite handed over, or null
    GM_DOLL_CTL_MODEL = 89,        // -> HComposite handed over with its own framing
    GM_DOLL_CTL_EQUIP = 90,        // -> {item, slot, dye}
    GM_DOLL_CTL_INPUT = 91,        // -> {rotate enabled, rotate cursor, zoom preset}
    GM_DOLL_CTL_ALPHA = 92,        // -> f32 0..1
    GM_DOLL_CTL_OVERRIDE = 93,     // -> CompositeTabard (28 bytes) or null
    GM_DOLL_CTL_SECOND_LOOK = 94,  // -> HComposite whose look the doll shows (kept by the sender), or null
    GM_DOLL_CTL_FLAGS = 95,        // -> {clear bits, set bits}
    GM_DOLL_CTL_PRESET = 96,       // -> {preset, immediate}
    GM_DOLL_CTL_ITEM = 97,         // -> {composite item id, flags, dye}
};

// Notifications to the parent.
constexpr uint32_t GM_DOLL_NOTIFY_MOUSE_DOWN = 7; // the mouse record
constexpr uint32_t GM_DOLL_NOTIFY_HOVER = 8;      // the hover record

// Flag bits of GM_DOLL_CTL_FLAGS.
constexpr uint32_t GM_DOLL_FLAG_BASIC_LOOK = 0x1;  // the composite's own look, no override
constexpr uint32_t GM_DOLL_FLAG_SLOT_4 = 0x2;      // re-dress the head slot when it changes
constexpr uint32_t GM_DOLL_FLAG_SLOT_7 = 0x4;      // the costume body
constexpr uint32_t GM_DOLL_FLAG_SLOT_8 = 0x8;      // the costume head

constexpr unsigned GM_DOLL_SLOTS = 9;
constexpr unsigned GM_DOLL_PRESETS = 14;
constexpr uint32_t GM_DOLL_PRESET_NONE = 14;
constexpr uint32_t GM_DOLL_PRESET_FIT = 3;   // the whole figure, its field of view fitted
constexpr uint32_t GM_DOLL_PRESET_WIDE = 6;  // the default framing
constexpr uint32_t GM_DOLL_PLAYER_ITEM_LIMIT = 3803; // composite items below this go onto the body

constexpr float GM_DOLL_DISTANCE = 110;
constexpr float GM_DOLL_FOV = 0.90757126f;      // 52 degrees
constexpr float GM_DOLL_FOV_MIN = 0.17453294f;  // 10 degrees
constexpr float GM_DOLL_FAR = 250;
constexpr float GM_DOLL_TARGET_HEIGHT = 40.12f;
constexpr float GM_DOLL_TARGET_HEIGHT_FIT = 34;
constexpr float GM_DOLL_FIT_SPAN = 72;

struct GmDollPreset
{
    uint32_t pointSet; // the model's point set key
    float offset;      // lowers the point by this much (z grows downward)
    float fov;         // +infinity: fitted to the model
    float eyeHeight;   // the eye's offset at full zoom
    uint32_t face;     // turn the model to face the camera
};
const GmDollPreset& GmDollGetPreset(unsigned preset);

// What a model offers for a preset's point.
struct GmDollPointSource
{
    bool framing;       // the model has its own framing point ...
    Vec3 framingPoint;  // ... here ...
    float radius;       // ... with this radius
    Vec3 first;         // the preset's point set: the first position (0, 0, 0 when empty) ...
    Vec3 direction;     // ... and the first direction (0, 1, 0 when empty)
    float scale;        // the model's scale
    float height;       // the second value of the model's height record (entry 1)
};

struct GmDollPoint
{
    Vec3 point;
    float fov;
    float eyeHeight;
    bool face;
    float yawCurrent, yawGoal; // with `face`
};

// What a loaded and posed model offers for the preset's point: its framing point, the preset's
// point set, its scale and its head cylinder's top.
GmDollPointSource GmDollModelPointSource(HModel model, unsigned preset);
// The preset's point from what the model offers and the current yaw.
GmDollPoint GmDollPresetPoint(unsigned preset, const GmDollPointSource& source, float yaw);
// The fitted field of view for a figure of size s: max(2 atan(s / 110), 10 degrees).
float GmDollFitFov(float size);
// The goal yaw t that turns the model's direction d to the camera, taken within pi of the current
// yaw c (c modulo 2 pi on return).
float GmDollFaceYaw(float* current, const Vec3& direction);

struct GmDollCamera
{
    UiSpring3 target;
    UiSpring fov, zoom, yaw;
    float eyeHeight;
    uint32_t zoomPreset;    // GM_DOLL_PRESET_NONE: none
    uint32_t preset;        // the current framing preset
    bool supplied;          // a handed-over model with its own framing: presets at 10 degrees
};
void GmDollCameraInit(GmDollCamera* camera);
// The default target height for the frame's styles.
float GmDollTargetHeight(uint32_t styles);
// Applies a found preset point (the current framing preset becomes `preset`).
void GmDollCameraSelect(GmDollCamera* camera, uint32_t preset, const GmDollPoint& found, bool immediate);
// The zoom by `step` (zoom moves by twice the step); `found` the zoom preset's point or null.
void GmDollCameraZoom(GmDollCamera* camera, float step, const GmDollPoint* found, float targetHeight);
// Re-frames at the current zoom (the zoom preset's point or, when null, the current values).
void GmDollCameraReframe(GmDollCamera* camera, const GmDollPoint* found, float targetHeight);
void GmDollCameraStep(GmDollCamera* camera, float dt);
// The eye for the current target, yaw and zoom.
Vec3 GmDollCameraEye(const GmDollCamera& camera);
// A light's direction: the view direction for the yaw turned about the up axis by a, then about
// the axis across it by b.
Vec3 GmDollLightDirection(float yaw, float a, float b);

uintptr_t GmDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Tests: the doll's camera, equipment and composite state of a frame with the doll class.
struct GmDollStateForTests
{
    GmDollCamera camera;
    uint32_t pendingPreset;
    uint32_t items[GM_DOLL_SLOTS], dyes[GM_DOLL_SLOTS];
    uint32_t look, partMask, flags;
    bool player, basic, model, backdrop;
    float tint[4], backdropAlpha; // the backdrop's channels as now shown (0..255) and its alpha
    bool tabard;                  // a tabard is worn in place of the guild's
    uint32_t tabardWords[7];      // that tabard's seven words
};
bool GmDollGetStateForTests(unsigned frame, GmDollStateForTests* out);
