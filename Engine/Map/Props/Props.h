// Props: the models placed on a map (buildings, rocks, trees, doors) with their collision data,
// occlusion fading and animation.
//
// One Props object per map, built empty or from the map's props chunk. Every prop sits in a
// spatial partition of 16-tile cells (or on the always-visible list); once a frame PropsSetView
// collects the props of the cells the map's visibility bitmaps mark as seen (first list: from the
// eye; second list: the reflection pass) and PropsUpdate animates them. A prop's model is made
// the first time the prop is listed and kept until the map goes. A prop standing between the eye
// and the target fades to 0.2 after hiding it for 1.5 s and returns 0.5 s after it stops.
//
// The chunk: a 5-byte header {u32 0x39583392, byte version 17 or 18}, then tagged records: 0 the
// props (u16 count, each record followed by its outline), 1-3 the collision points, layer-to-prop
// table and portal points (bloated stage only), 4 the ids (u16 count, {u16 id, u16 prop}),
// optional 6 extra textures (byte 0, u16 count, {u16 prop, u16 name index}), 255 the end. The
// stripped stage packs rotations and scale in bytes and outlines in 16-bit offsets; PropsBloat
// expands it and computes the collision data of every prop from its model's collision file.
// Nothing read is trusted: counts, indices and lengths are checked (sizes in 64 bits) and a chunk
// that breaks them is refused with a log line (PropsImport null, PropsBloat false).
//
// Costs: the per-frame work is a partition walk within the draw distance and one model update
// per listed prop. Threads: the map's thread only; nothing locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Engine/Map/MapComponent.h"
#include "Engine/Services/Partition.h"

#include <memory>
#include <string>
#include <unordered_map>

struct MsProgress;

constexpr uint32_t PROPS_SIGNATURE = 0x39583392u;
constexpr uint8_t PROPS_VERSION = 17;
constexpr uint8_t PROPS_VERSION_ALT = 18;
constexpr float PROPS_DRAW_DISTANCE_STEP = 21504.0f;
constexpr float PROPS_DRAW_DISTANCE_MAX = 36864.0f;
constexpr unsigned PROPS_CELL_TILES = 16;
constexpr float PROPS_UNBOUND_RADIUS = 200.0f;
constexpr unsigned PROPS_VIS_MODES = 7;
constexpr unsigned PROPS_STRIP_RECORD_BYTES = 20;
constexpr unsigned PROPS_RECORD_BYTES = 48;
constexpr unsigned PROPS_COLLISION_POINT_BYTES = 24;
constexpr unsigned PROPS_BLIT_SLOTS = 6;
static_assert(PROPS_DRAW_DISTANCE_STEP < PROPS_DRAW_DISTANCE_MAX, "level 1 is below the cap");

// Fading: seconds a prop must hide the target before it fades, the floor, the wait after the
// view clears and the speeds (opacity per second).
constexpr float PROPS_FADE_DELAY = 1.5f;
constexpr float PROPS_FADE_FLOOR = 0.2f;
constexpr float PROPS_FADE_RETURN_WAIT = 0.5f;
constexpr float PROPS_FADE_OUT_RATE = 2.0f;
constexpr float PROPS_FADE_IN_RATE = 4.0f;
constexpr float PROPS_FADE_MIN_TOP = 36.0f; // models no taller never fade

// Prop flags (the chunk's flag byte, plus PROP_FLAG_HAS_ID).
enum : uint32_t
{
    PROP_FLAG_NO_COLLISION = 0x01,
    PROP_FLAG_ALWAYS_VISIBLE = 0x02,
    PROP_FLAG_NO_ID_FLAG = 0x04,
    PROP_FLAG_MODEL_VARIANT = 0x08,
    PROP_FLAG_HAS_ID = 0x10,
    PROP_FLAG_CUBE_MAP = 0x20,
    PROP_FLAG_SCENE_SURFACE = 0x40,
    PROP_FLAG_NO_VIS_EFFECT = 0x80,
};

// Model-data flags.
enum : uint32_t
{
    PROP_MODEL_BOUNDS_READ = 0x01,
    PROP_MODEL_NO_FADE = 0x02, // the model data flag 0x40
};

// Shared by every prop of one model file.
struct PropModelData
{
    std::u16string fileName;
    float radius = 0, top = 0, bottom = 0; // entry 0 of the model's bounds, once bound
    uint32_t flags = 0;
};

struct PropColorAdjust
{
    uint32_t hash; // xor of the five parameter words
    float params[5];
};

struct PropTextureCallback
{
    uintptr_t userValue;
    MapPropTextureProc callback;
};

struct PropIdRecord
{
    uint32_t id;
    uint32_t propIndex;
};

struct Prop
{
    uint16_t colorAdjust = 0;     // index into Props::colorAdjusts, 0 none
    uint16_t textureCallback = 0; // index into Props::textureCallbacks, 0 none
    PartitionRecord part;
    uint32_t index = 0;
    Vec3 position = {}, forward = {}, up = {};
    float scale = 1;
    PropModelData* modelData = nullptr;
    HModel model;
    uint32_t lastFrame = 0;
    int32_t drawStamp = 0;
    uint32_t grIndex = 0, grCount = 0; // its GrModels in Props::grModels for that draw
    uint32_t sequenceId = 0, sequenceFlags = 0;
    uint32_t flags = 0;
    float opacity = 1;
    float fadeTimer = PROPS_FADE_DELAY;
    uint32_t outlineCount = 0, outlineStart = 0;
    const PropIdRecord* idRecord = nullptr;
    std::u16string textureName; // blit slot 3; empty for none
};

struct PropInfo
{
    const char16_t* fileName;
    Vec3 position, forward, up;
    float scale;
    int32_t id; // -1 without
    uint32_t flags;
    uint32_t index;
};

// 24 bytes in the chunk.
struct PropCollisionPoint
{
    float x, y, z;
    uint32_t layer; // 0 ground
    uint32_t flags; // 0x02 ends a polyline, 0x04 starts a portal segment
    uint16_t portal;
    uint16_t link;
};
static_assert(sizeof(PropCollisionPoint) == PROPS_COLLISION_POINT_BYTES);

struct PropsPortalPoint
{
    float x, y;
};
static_assert(sizeof(PropsPortalPoint) == 8);

struct Props
{
    struct NameHash
    {
        size_t operator()(const std::u16string& s) const;
    };
    struct NameEqual
    {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };

    std::unordered_map<uint32_t, PropIdRecord> ids;
    std::unordered_map<std::u16string, std::unique_ptr<PropModelData>, NameHash, NameEqual> modelData;
    TArray<PropColorAdjust> colorAdjusts{10};
    TArray<PropTextureCallback> textureCallbacks{32};
    TArray<Vec2> outlines{64};
    float drawDistance = 0;
    bool occlusionFadeOff = false;
    unsigned visMode = PROPS_VIS_MODES - 1;
    TArray<Prop*> alwaysVisible{64};
    CPartition partition;
    TArray<Prop*> propArray{64};
    TArray<HGrModel> grModels{64};
    TArray<Prop*> secondList{64};
    int32_t drawStamp = 1;
    TArray<Prop*> firstList{64};
    TArray<PropCollisionPoint> collisionPoints{10};
    TArray<uint16_t> layerProps{128};
    TArray<PropsPortalPoint> portalPoints{32};
    HGrTexture sceneSurface; // not owned
    Vec3 eye = {}, eyeToTarget = {};
    float viewDistance = 0;
    Vec3 viewDir = {0, 1, 0};
};

// ---- The object and its queries ----------------------------------------------------------------

Props* PropsCreate(const Rect& mapRect);
void PropsDestroy(Props* props);
// Process-wide; 0 counts as 1. Read when a props object is made.
void PropsSetDrawDistanceLevel(unsigned level);
void PropsSetOcclusionFade(Props* props, bool enable);
uint32_t PropsGetCount(const Props* props);
HModel PropsGetModel(Props* props, uint32_t index); // duplicated, or null; the caller closes it
const char16_t* PropsGetModelFileName(Props* props, uint32_t index);
void PropsGetInfo(Props* props, TArray<PropInfo>* out);
int PropsFindById(Props* props, uint32_t id); // -1 when absent
void PropsResetTexture(Props* props, uint32_t index, uint32_t blitId);
void PropsPlaySequence(Props* props, uint32_t index, uint32_t sequenceId, uint32_t flags);
void PropsSetColorAdjust(Props* props, uint32_t index, const float params[5]);
// The first callback given for a user value stays in force; user value 0 removes it.
void PropsSetTextureCallback(Props* props, uint32_t index, uintptr_t userValue, MapPropTextureProc callback);
// 0 after 6, else one more.
void PropsCycleVisMode(Props* props);
const uint16_t* PropsGetLayerProps(Props* props, unsigned* count);
void PropsGetCollision(Props* props, TArray<PropCollisionPoint>* collisionPoints,
                       TArray<PropsPortalPoint>* portalPoints);
// layer: the 0-based path layer. Writes 0 first; false without a model or a surface there.
bool PropsQueryAltitude(Props* props, uint32_t index, uint32_t layer, const Vec3& point, float maxDist,
                        float* altitude);
// The segment origin + t x direction x *dist (t in 0..1) against the prop's bounding cylinder;
// on a hit *dist becomes the horizontal distance to the entry point.
bool PropsIntersectBounds(Props* props, uint32_t index, const Vec3& origin, const Vec3& dir, float* dist);
// Against the prop's render models of the current draw only.
bool PropsIntersectModel(Props* props, uint32_t index, const Vec3& origin, const Vec3& dir, float* dist);
// The props of the first visible list; names the hit prop and its 1-based collision layer.
bool PropsIntersectVisible(Props* props, const Vec3& origin, const Vec3& dir, float* dist, uint32_t* propIndex,
                           uint32_t* propLayer);
// Fills both visible lists for the frame; maxDist caps the draw distance.
void PropsSetView(Props* props, const Vec3& eye, const Vec3& target, float maxDist);
// second 0: the main view (animation, fades); else the reflection pass.
void PropsUpdate(Props* props, unsigned second, float dt, uint32_t frameId, TArray<HGrModel>* models,
                 TArray<HGrModel>* other);

// ---- One prop ----------------------------------------------------------------------------------

// From a 48-byte bloated record (the chunk import).
Prop* PropsAddProp(Props* props, uint32_t index, const char16_t* fileName, const uint8_t* record);
void PropsBindModel(Props* props, Prop* prop);
void PropsApplyColorAdjust(Props* props, Prop* prop);
void PropsApplyTextureCallback(Props* props, Prop* prop);
void PropsApplyVisMode(Prop* prop, unsigned newMode, unsigned oldMode);
void PropsAnimate(Props* props, float dt, uint32_t frameId, TArray<HGrModel>* models, TArray<HGrModel>* other);
void PropsAnimateSecond(Props* props, float dt, uint32_t frameId, TArray<HGrModel>* models);
// Occlusion fading of one animated prop.
void PropsUpdateOpacity(Props* props, float dt, Prop* prop);
// The debug effect of a vis mode for a prop's flags.
uint32_t PropsVisEffect(unsigned visMode, uint32_t flags);
// The bounds of a model file: radius, top and bottom of its first cylinder; null in the object
// and ModelGetCylinder otherwise (tests set their own).
using PropsBoundsProc = void (*)(HModel model, float* radius, float* top, float* bottom);
void PropsSetBoundsSource(PropsBoundsProc proc);

// ---- The chunk ---------------------------------------------------------------------------------

// Reads a bloated chunk; keepBuildData keeps the collision tables (right after a bloat). Null
// (logged) when refused.
Props* PropsImport(const Rect& mapRect, unsigned dataBytes, const void* data, const char16_t* names,
                   bool keepBuildData);
// Appends the bloated chunk of a stripped one to `buffer`. False when the chunk is refused or a
// model's file is not in the archive yet (the expansion is then tried again later).
bool PropsBloat(unsigned dataBytes, const void* data, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* buffer);
// Forward and up of the three angle bytes.
void PropsAnglesToAxes(uint8_t a, uint8_t b, uint8_t c, Vec3* forward, Vec3* up);
float PropsScaleFromCode(uint8_t code);
