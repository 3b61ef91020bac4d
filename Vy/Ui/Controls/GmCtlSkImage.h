// The skill image control (GmCtlSkImageProc): one skill's icon in the frame of its kind, drawn as
// a textured quad, optionally grey, with overlay children for recharge, adrenaline, activation,
// key binding, requirement markers and short animations. Every window that shows a skill uses
// it; callers create it with FrameCreate and drive it only through its messages.
//
// The icon comes from the control texture cache the class shares (GmCtlTextureCache.h), one
// texture per icon file; the model is built on demand and kept until the skill, the grey state
// or the high-detail icon preference changes. An icon not yet in the archive draws from its
// loading texture while a small placeholder child waits for the file.
//
// Overlays are child frames of their own (the effects below), stacked by depth over the icon and
// transparent to the mouse. After any change of the dimmed, recharge, pending, adrenaline or
// requirement children, or of the overlay flag, the overlays are re-evaluated: dimmed hides the
// recharge clock, the pending animation and the adrenaline fill; the clock hides the pending
// animation; the overlay-flag image shows only when nothing else does.
//
// Requirement markers: the combo link a skill provides, the one it requires of the target and
// the weapon it requires of its agent. With GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS
// only unmet requirements are marked (and the icon gets the failed frame); the control then
// follows the target, combo, view and bag messages that can change them. What it asks of the
// world goes through GmSkImageWorld, which tests replace.
//
// Interface thread only. Misuse (a skill id past the table, a key-cap action out of range, a
// null drag-model record) asserts.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

#include <limits>

enum : uint32_t
{
    GM_CTL_SKILL_IMAGE_MSG_FLASH = 84,
    GM_CTL_SKILL_IMAGE_MSG_GET_DRAG_MODEL = 85,     // lparam -> GmSkImageDragModel
    GM_CTL_SKILL_IMAGE_MSG_SET_AGENT = 86,          // wparam agent
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE = 87,     // wparam -> GmSkImageAdrenaline or null
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER = 88, // wparam -> float seconds
    GM_CTL_SKILL_IMAGE_MSG_SHOW_HOTKEY_MARK = 89,
    GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED = 90,
    GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS = 91,       // wparam -> GmSkImageTime or null
    GM_CTL_SKILL_IMAGE_MSG_SHOW_DIMMED = 92,
    GM_CTL_SKILL_IMAGE_MSG_SHOW_CHOSEN = 93,
    GM_CTL_SKILL_IMAGE_MSG_SET_ACTION = 94,         // wparam action, 128-297 or 0
    GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT = 95,
    GM_CTL_SKILL_IMAGE_MSG_SHOW_PENDING = 96,
    GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE = 97,
    GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE = 98,       // wparam -> GmSkImageTime or null
    GM_CTL_SKILL_IMAGE_MSG_SHOW_SELECTED = 99,
    GM_CTL_SKILL_IMAGE_MSG_SET_OVERLAY_FLAG = 100,
    GM_CTL_SKILL_IMAGE_MSG_SET_SKILL = 101,         // wparam skill < SKILLS
};

constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME = 0x1000;
constexpr uint32_t GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000;

// Child codes of the overlays.
enum : uint32_t
{
    GM_SKIMG_CHILD_HOTKEY_MARK = 0,
    GM_SKIMG_CHILD_ADRENALINE = 1,
    GM_SKIMG_CHILD_FLASH = 2,
    GM_SKIMG_CHILD_PROGRESS = 3,
    GM_SKIMG_CHILD_DIMMED = 4,
    GM_SKIMG_CHILD_CHOSEN = 5,
    GM_SKIMG_CHILD_KEY_CAP = 6,
    GM_SKIMG_CHILD_PENDING_FILE = 7,
    GM_SKIMG_CHILD_HIGHLIGHT = 8,
    GM_SKIMG_CHILD_PENDING = 9,
    GM_SKIMG_CHILD_ACTIVE = 10,
    GM_SKIMG_CHILD_OVERLAY_FLAG = 11,
    GM_SKIMG_CHILD_RECHARGE = 12,
    GM_SKIMG_CHILD_REQUIREMENTS = 13,
    GM_SKIMG_CHILD_SELECTED = 14,
    GM_SKIMG_CHILDREN = 15,
};

// Archive art.
constexpr uint32_t GM_SKIMG_ART_FRAMES = 265556; // 256 x 256: 56 x 56 frames, four a row
constexpr uint32_t GM_SKIMG_ART_EMPTY = 265559;  // the icon of no skill

struct GmSkImageDragModel
{
    HGrModel model; // a clone the caller closes
    Rect rect;
};

struct GmSkImageAdrenaline
{
    uint32_t value;
    uint32_t needed;
};

struct GmSkImageTime
{
    float remaining;
    float total;
};

uintptr_t GmCtlSkImageProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The icon's geometry and colours ---------------------------------------------------------

constexpr unsigned GM_SKIMG_GEOSETS = 12;

struct GmSkImageVertex
{
    float x, y, z;
    float u0, v0; // the icon
    float u1, v1; // the frames atlas
};

// The geoset of a skill (0: none) with or without the typed frame, and its frames cell.
unsigned GmSkImageGeoset(uint32_t skillId, bool typedFrame);
unsigned GmSkImageFramesCell(unsigned geoset);
// The tint colour (ARGB) the progress child gets.
uint32_t GmSkImageTint(uint32_t skillId, bool typedFrame);
// The unit quad of a geoset: (0,0), (1,0), (0,1), (1,1).
void GmSkImageQuad(unsigned geoset, GmSkImageVertex out[4]);

// ---- Requirements ----------------------------------------------------------------------------

constexpr uint32_t GM_SKIMG_COMBO_NONE = 6;
constexpr uint32_t GM_SKIMG_WEAPON_NONE = 9;

struct GmSkImageMarks
{
    uint32_t provided; // combo link P, 6 none
    uint32_t required; // combo link R, 6 none
    uint32_t weapon;   // W, 9 none
    uint32_t failed;
};

// What the requirement evaluation asks of the world.
struct GmSkImageWorld
{
    uint32_t (*target)();
    bool (*valid)(uint32_t agent);
    uint32_t (*allegiance)(uint32_t agent);
    uint32_t (*comboStage)(uint32_t agent);
    uint32_t (*agentFlags)(uint32_t agent);
    uint32_t (*controlled)();
    bool (*observer)();
    uint32_t (*inventoryOf)(uint32_t agent);      // 0: none known
    uint32_t (*weaponTypeOf)(uint32_t inventory); // the item type in equipment slot 0, 0 none
};

// The game's (the default); tests pass their own; null restores the default.
void GmSkImageSetWorld(const GmSkImageWorld* world);
const GmSkImageWorld& GmSkImageGetWorld();

GmSkImageMarks GmSkImageEvaluate(uint32_t skillId, uint32_t agentId, bool warnStyle);

// ---- The shared icon cache (the game view preloads and trims it) ----------------------------

class CGmCtlTextureCache;

void SkillImageIconCacheAcquire();
void SkillImageIconCacheRelease();
void SkillImageIconCachePreload(unsigned count, const uint32_t* fileIds);
void SkillImageIconCacheTrim();
// The cache while referenced, else null (tests and diagnostics).
CGmCtlTextureCache* SkillImageIconCacheGet();
// A one-quad model over (x, y)-(x + w, y + h) mapping the texture rect {left, top, right,
// bottom}; layer 6. The caller closes it.
HGrModel SkillImageCreateQuadModel(const Rect& textureRect, HGrMaterial material, const Vec2& origin,
                                   const Vec2& size);

// ---- The overlay effects (created only by the skill image) ----------------------------------

uintptr_t GmCtlSkEffectHotkeyMarkProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectAdrenalineProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectProgressProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectDimmedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectChosenProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectKeyCapProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectPendingFileProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectHighlightProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectPendingProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectActiveProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectOverlayFlagProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectClockProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectRequirementsProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkEffectSelectedProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlSkCaptureProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// The art files the overlays draw their images from, with each file's size, its images' size and
// count and the texture operation its list draws with (a GrTexOp: a blending list shows the icon
// where the art is transparent, a modulating list where the art is mid-grey); the dimmed veil,
// one picture blitted whole, is not among them. For tests and the content that must hold them.
struct GmSkOverlayArt
{
    uint32_t art;
    uint32_t imageWidth, imageHeight, artWidth, artHeight;
    unsigned count;
    uint32_t texOp;
};
const GmSkOverlayArt* GmSkImageGetOverlayArts(unsigned* count);

// Messages the effects answer.
enum : uint32_t
{
    GM_SKEFFECT_MSG_84 = 84, // adrenaline: float* fill; progress: ARGB*; key cap: action;
                             // clock: GmSkImageTime*; requirements: out u32 failed
    GM_SKEFFECT_MSG_85 = 85, // adrenaline: float* timer; progress: GmSkImageTime*;
                             // requirements: GmSkImageMarks*, lparam out u32 changed
};
constexpr uint32_t GM_SKEFFECT_NOTIFY_DONE = 7; // the recharge clock has run out

// The adrenaline fill's blinking: a timer that makes the fill blink faster as it runs out and
// hides it when it ends.
struct GmSkAdrenalineBlink
{
    float timer = std::numeric_limits<float>::infinity(); // no timer
    float nextToggle = 0;
    uint32_t blink = 0;
};
void GmSkAdrenalineStart(GmSkAdrenalineBlink* blink, float seconds);
// True when the fill must be redrawn.
bool GmSkAdrenalineTick(GmSkAdrenalineBlink* blink, float elapsed);

// The capture flash at t seconds: the colour byte and each quad's scale factor (times
// 0.8 x (width + height) / 2) and angle about (0, 0, -1).
struct GmSkFlashPose
{
    uint8_t brightness;
    float scale[3];
    float angle[3];
};
GmSkFlashPose GmSkFlashPoseAt(float t);

// One requirement marker: the list (0 provided, 1 required, 2 weapon) and its image over a rect.
struct GmSkMark
{
    unsigned list;
    unsigned image;
    Rect rect;
};
// The markers of layer 0x20 over a w x h rect, in drawing order; their count.
unsigned GmSkRequirementMarks(const GmSkImageMarks& marks, float w, float h, GmSkMark out[2]);

// The progress bar's value of a range and the rate it runs down at (units a second).
void GmSkProgressValue(float remaining, float total, uint32_t range, uint32_t* value, float* rate);
