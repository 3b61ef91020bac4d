// Impostors: distant models drawn as a flat quad showing a picture of the model from one of eight
// view angles. Pictures (targets) are rectangles of 256 x 256 render-target sheets, captured on
// demand by drawing a temporary copy of the model into them; a target set holds the eight
// pictures of one model file seen with one facing octant and is shared by every impostor of that
// key. When the sheets run out, the periodic check (every half second of model time) takes the
// rectangles of targets unused in the current frame for used angles that have none.
//
// An impostor fades between model and quad over 150,000 units (1.5 s) of model time; the quad
// turns about the vertical to face the viewer and tilts with the view.
//
// Ids: impostors and target sets are numbered from 1 (0 is none); released records are reused.
// Everything exists only on devices that can render into textures (capability 0x200000); without
// one ImpostorIsEnabled is 0 and models draw themselves. Threads: the model context.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

struct MdlGeom;
struct MdlSkel;

constexpr unsigned MODEL_IMPOSTOR_ANGLES = 8;
constexpr unsigned IMPOSTOR_SHEETS = 14;
constexpr unsigned IMPOSTOR_SHEET_SIZE = 256;
constexpr int32_t IMPOSTOR_FADE_FULL = 150000;
constexpr uint32_t IMPOSTOR_CHECK_PERIOD = 50000;

enum : uint32_t
{
    IMP_STATUS_NOT_AVAILABLE = 0,
    IMP_STATUS_READY = 1,
};

// Update flags (the model's update flags).
enum : uint32_t
{
    IMPOSTOR_UPDATE_NO_REQUEST = 0x1, // within the switch distance: not drawn, nothing requested
    IMPOSTOR_UPDATE_FROZEN = 0x2,     // neither the fade nor the use statistics change
};

// Statistics counters.
enum : unsigned
{
    IMP_COUNTER_NO_LAYERED = 0,
    IMP_COUNTER_OTHER = 1,
    IMP_COUNTER_CAPTURES = 2,
    IMP_COUNTER_32 = 3,
    IMP_COUNTER_64 = 4,
    IMP_COUNTER_OTHER_SIZE = 5,
    IMP_COUNTER_TARGETS = 6,
    IMP_COUNTERS = 7,
};

// ---- Manager and targets ---------------------------------------------------------------------

// Makes the 14 sheets when the device renders into textures.
void ImpostorStartup();
void ImpostorShutdown();
int ImpostorIsEnabled();
void ImpostorFrameUpdate(uint32_t now);
uint32_t ImpostorGetCounter(unsigned counter);

// The octant (0-7) of a horizontal direction.
unsigned ImpostorOctant(float x, float y);
// The target size for bounds of half width w and heights h1, h2.
void ImpostorTargetSize(float w, float h1, float h2, uint32_t* width, uint32_t* height);

// Target sets by id.
int ImpostorTargetAlloc(uint32_t targetId, unsigned angle);
void ImpostorTargetFree(uint32_t targetId, unsigned angle);
void ImpostorCapture(uint32_t targetId, unsigned angle, uint32_t variant);
// The status of the impostor's target for an angle; 1 when a rectangle of its size would fit.
int ImpostorTargetStatus(uint32_t impostorId, unsigned angle, uint32_t* status);

struct ImpostorTargetInfo
{
    uint32_t setId, count, octant;
    uint32_t width, height, status;
    Vec3 camera;
    float rect[4]; // texture rectangle u0, v0, u1, v1
    HGrTexture renderTarget;
};
bool ImpostorGetTargetInfo(uint32_t impostorId, unsigned angle, ImpostorTargetInfo* info);
uint32_t ImpostorGetTargetSetId(uint32_t impostorId);
// Sheets that still take rectangles (the free list) and full ones.
unsigned ImpostorGetFreeSheetCount();
HGrTextureSheet ImpostorGetSheet(unsigned index);

// The eviction's ordering: entries by weight, largest first (the order of equal weights is not
// fixed). Linear in the entries.
struct ImpostorEvictEntry
{
    uint32_t weight;
    uint32_t setId;
    uint32_t angle;
};
void ImpostorSortByWeight(ImpostorEvictEntry* entries, unsigned count);
void ImpostorEvict(uint32_t now);

// ---- Instances -------------------------------------------------------------------------------

uint32_t ImpostorCreate(MdlGeom* geom, MdlSkel* skel, const Vec3& position, const Vec3& facing, const Vec3& up,
                        unsigned angles, uint32_t variant);
int ImpostorRelease(uint32_t id);
void ImpostorMove(uint32_t id, const Vec3& position, float facingX, float facingY, uint32_t ignored, const Vec3& up);
// 1 to draw the impostor this frame; *seen is set when the impostor was considered.
int ImpostorUpdate(uint32_t id, const Vec3& viewer, float thresholdSq, uint32_t now, uint32_t flags, int* seen);
void ImpostorSetTransform(uint32_t id, const float axes[3][4], const Vec2& viewDir, float scale);
// 1 when the fade is complete (the model is not drawn).
int ImpostorSetAlpha(uint32_t id, float alpha, float* modelAlpha);
int32_t ImpostorGetFade(uint32_t id);
HGrModel ImpostorGetModel(uint32_t id);
// The impostor's two tilt quaternions (x, y, z, w each).
void ImpostorGetTilt(uint32_t id, float first[4], float second[4]);

// Tests: every record, sheet and counter back to the start (no impostor may be in use).
void ImpostorResetForTests();
