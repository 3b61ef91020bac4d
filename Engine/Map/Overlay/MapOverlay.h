// Map overlays: textured decals laid over the ground or over a prop, such as the markers under
// agents.
//
// Each overlay owns a conforming mesh cut from the terrain (a disc or a quadrilateral) or from
// the model of the prop under it, a stack of texture layers with per-layer animation (an alpha
// pulse, a size pulse, a rotation), one colour and a position. A map holds one overlay system,
// the list of its overlays. Geometry is rebuilt only when an overlay's position or shape changed
// or the whole system was marked dirty (the camera moved); each frame MapOverlayUpdateAll
// rebuilds what is due, animates the layers of the overlays that show and appends their models.
// An overlay that is hidden or whose alpha is 0 is neither rebuilt nor drawn, and keeps its due
// rebuild for when it shows again.
//
// The meshes come from the map's components through MapOverlayBuilders, so this module knows
// nothing of the map. Overlays are reference counted: one reference per handle (HMapOverlay) or
// holder; the last release closes the model, geoset, material and layer textures and unlinks it.
// Misuse (bad rectangles, layer or parameter indices, a layer set that does not validate) is an
// assertion: the callers are the program's own code.
//
// Threads: the map's thread only; nothing locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/MathTypes.h"

constexpr unsigned MAP_OVERLAY_PARAMS = 7;

// Layer flags.
enum : uint32_t
{
    MAP_OVERLAY_LAYER_ALPHA_PULSE = 0x01,
    MAP_OVERLAY_LAYER_ALT_BLEND = 0x02,
    MAP_OVERLAY_LAYER_SIZE_PULSE = 0x04,
    MAP_OVERLAY_LAYER_STAGE_BIT = 0x08, // passed into the layer's texture operation
    MAP_OVERLAY_LAYER_ROTATE = 0x10,
};

// Parameter indices.
enum : uint32_t
{
    MAP_OVERLAY_ALPHA_AMOUNT,    // (0, 1]
    MAP_OVERLAY_ALPHA_PHASE,     // seconds
    MAP_OVERLAY_ALPHA_FREQUENCY, // Hz, >= 0
    MAP_OVERLAY_SIZE_AMOUNT,     // (0, 1]
    MAP_OVERLAY_SIZE_PHASE,      // seconds
    MAP_OVERLAY_SIZE_FREQUENCY,  // Hz, >= 0
    MAP_OVERLAY_ROTATE_SPEED,    // radians per second
};

// Overlay flags.
enum : uint32_t
{
    MAP_OVERLAY_CIRCLE = 0x1,
    MAP_OVERLAY_DIRTY = 0x2,
    MAP_OVERLAY_HIDDEN = 0x4,
};

struct MapOverlayLayer
{
    HGrTexture texture; // the overlay's own duplicate
    uint32_t flags;
    float params[MAP_OVERLAY_PARAMS];
};

// plane 0 is the ground; any other is a prop's path plane.
struct MapOverlayPosition
{
    float x, y;
    uint32_t plane;
    uint32_t extra;
};

class CMapOverlay final : public CRefObject
{
public:
    ~CMapOverlay() override;

    uint32_t checksum = 0;     // of the geometry, kept for the mesh builders
    uint32_t color = 0xFFFFFFFF; // ARGB; alpha 0 hides the overlay
    Vec2 direction = {0, 0};
    uint32_t flags = 0;
    HGrGeoset geoset;
    TArray<MapOverlayLayer> m_layerArray{4};
    HGrMaterial material;
    HGrModel model;
    MapOverlayPosition position = {};
    float radius = 0;          // of the circle, or half the rectangle's diagonal
    Rect rect = {};            // around the position
    Vec2 textureScale = {0, 0};
    float scale = 1;           // 1 / the user's scale
    TLink link;
};

struct MapOverlaySystem
{
    TList<CMapOverlay> m_list{LinkOffsetOf(&CMapOverlay::link)};
    uint32_t rebuildAll = 0;
    double clock = 0;
};

// How the map cuts meshes. Each builder takes the overlay's geoset and checksum (both in and
// out) and answers whether the geoset changed; `user` is passed back unchanged.
struct MapOverlayBuilders
{
    void* user;
    // A geoset of the prop standing on the position's plane, of the radius around the position.
    // False (nothing changed) when the plane names no prop with a model.
    bool (*prop)(void* user, const MapOverlayPosition& position, float radius, HGrGeoset* geoset,
                 uint32_t* checksum);
    bool (*circle)(void* user, const Circle& circle, HGrGeoset* geoset, uint32_t* checksum);
    bool (*quad)(void* user, const Vec2 corners[4], HGrGeoset* geoset, uint32_t* checksum);
};

void MapOverlaySystemInit(MapOverlaySystem* system);
// Every overlay must have been released before ("!m_list.Head()").
void MapOverlaySystemDestroy(MapOverlaySystem* system);
// Every overlay's geometry is rebuilt on the next update.
void MapOverlaySystemSetDirty(MapOverlaySystem* system);

// New overlays, one reference held by the caller, linked at the tail of the system's list. Each
// layer holds a duplicate of its texture; flags may be null (all 0).
CMapOverlay* MapOverlayCreateRect(MapOverlaySystem* system, const Rect& rect, unsigned layerCount,
                                  const HGrTexture* textures, const uint32_t* layerFlags);
CMapOverlay* MapOverlayCreateCircle(MapOverlaySystem* system, float radius, unsigned layerCount,
                                    const HGrTexture* textures, const uint32_t* layerFlags);

void MapOverlaySetPosition(CMapOverlay* overlay, const MapOverlayPosition& position, const Vec2& direction);
void MapOverlaySetColor(CMapOverlay* overlay, uint32_t argb);
void MapOverlaySetAlpha(CMapOverlay* overlay, uint8_t alpha);
void MapOverlaySetScale(CMapOverlay* overlay, float scale); // 0 < scale <= 1
void MapOverlaySetRect(CMapOverlay* overlay, const Rect& rect);
void MapOverlaySetRadius(CMapOverlay* overlay, float radius);
void MapOverlaySetHidden(CMapOverlay* overlay, bool hidden);

struct MapOverlayParam
{
    uint32_t layerIndex;
    uint32_t param;
    float value;
};
void MapOverlaySetParams(CMapOverlay* overlay, unsigned count, const MapOverlayParam* params);
// Whether the layer set's parameters agree: pulse amounts in (0, 1], frequencies >= 0, and all
// alpha-pulse layers pulse alike (they drive the one model colour).
bool MapOverlayLayersValid(const CMapOverlay* overlay);
void MapOverlaySetLayerTexture(CMapOverlay* overlay, unsigned layerIndex, HGrTexture texture);
// A duplicate of the layer's texture (the caller closes it).
HGrTexture MapOverlayGetLayerTexture(const CMapOverlay* overlay, unsigned layerIndex);

// The frame's step: moves the clock on (to 0 while the list is empty), rebuilds and animates the
// overlays that show and appends their models (the handles stay the overlays').
void MapOverlayUpdateAll(MapOverlaySystem* system, const MapOverlayBuilders& builders, float dt,
                         TArray<HGrModel>* models);
