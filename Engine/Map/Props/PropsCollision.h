// The collision build of the props expansion: every prop's model collision polylines moved into
// map space, each prop given its own range of collision layers and portal ids, the props' 2-D
// outlines added as ground polylines, nearly straight runs simplified and the portal segments
// extracted. Each model file's collision data is read once per build.
//
// Only PropsBloat and tests use it. One call at a time (the source hook is process-wide).
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Props/Props.h"

// Model collision vertex (16 bytes of the collision file's shape chunk).
struct PropsCollisionVertex
{
    uint8_t layer;  // 0 ground
    uint8_t flags;  // 0x01 never dropped, 0x02 ends a polyline
    uint8_t portal; // 0 none
    uint8_t link;   // link layer, 0 none
    float x, y, z;
};
static_assert(sizeof(PropsCollisionVertex) == 16);

// Bounding cylinder record (16 bytes).
struct PropsCylinder
{
    uint32_t slot;
    float radius, top, bottom;
};
static_assert(sizeof(PropsCylinder) == 16);

enum : unsigned
{
    PROPS_COLLISION_READ = 0,    // vertices and cylinders filled (maybe none)
    PROPS_COLLISION_MISSING = 1, // the model file is not in the archive yet
};

// Reads a model file's collision vertices and cylinders (the arrays come empty).
using PropsCollisionSource = unsigned (*)(const char16_t* fileName, TArray<PropsCollisionVertex>* vertices,
                                          TArray<PropsCylinder>* cylinders);
// Null: the model's collision file in the archive.
void PropsSetCollisionSource(PropsCollisionSource source);

constexpr float PROPS_SIMPLIFY_DISTANCE = 2.0f;

// Runs over `count` consecutive 48-byte records with their outlines (writing each record's radius
// field). Outputs: ground points then layered points; the owner prop of every global layer (empty
// without layered models, else entry 0 is 0 and layers 1 and up follow); two points per portal
// segment. False (outputs untouched) when a record does not fit or names a file outside `names`.
// *missing counts the props whose model file is not in the archive (their collision is skipped,
// logged).
bool PropsCollisionBuild(unsigned count, unsigned recordBytes, uint8_t* records, const TArray<const char16_t*>& names,
                         MsProgress* progress, TArray<PropCollisionPoint>* points, TArray<uint16_t>* layerProps,
                         TArray<Vec3>* portalPairs, unsigned* missing);
