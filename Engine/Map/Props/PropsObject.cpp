// The props object: creation, the visible lists and the queries.
#include "Engine/Map/Props/Props.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelCollision.h"
#include "Engine/Services/PostProc/PostProc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{

// PropsCreate turns this into a distance once, so a new level shows only in props objects created
// after the change.
unsigned s_drawDistanceLevel = 1;

// The range is asserted, but a slot may hold null, which is passed on as it is.
Prop* IPropsGet(Props* props, uint32_t index)
{
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(index < props->propArray.Count(), "index < props->propArray.Count()");
    return props->propArray[index];
}

// XORs the bit patterns of the five floats. The order of the values does not count and equal pairs
// cancel out, so {1, 1, 0, 0, 0} gives 0 just like five zeros. A matching hash therefore proves
// nothing alone, and PropsSetColorAdjust compares the values as well.
uint32_t IPropsAdjustHash(const float params[5])
{
    uint32_t hash = 0;
    for (unsigned i = 0; i < 5; ++i)
    {
        uint32_t word;
        std::memcpy(&word, &params[i], 4);
        hash ^= word;
    }
    return hash;
}

} // namespace

// Has to agree with NameEqual: two names that StrCmpI calls equal need the same hash, or a lookup
// would miss the stored one.
size_t Props::NameHash::operator()(const std::u16string& s) const
{
    return StrHashI(s.c_str());
}

bool Props::NameEqual::operator()(const std::u16string& a, const std::u16string& b) const
{
    return StrCmpI(a.c_str(), b.c_str()) == 0;
}

Props* PropsCreate(const Rect& mapRect)
{
    Props* props = new Props;
    // Entry 0 of both tables is a filler meaning "none". The setters search from 1 and use 0 for
    // "not found", so the fillers must go in before any real entry.
    props->colorAdjusts.Add({});
    props->textureCallbacks.Add({});
    props->drawDistance = std::min((float)s_drawDistanceLevel * PROPS_DRAW_DISTANCE_STEP, PROPS_DRAW_DISTANCE_MAX);
    PartitionInit(&props->partition);
    // The partition keeps its record inside the Prop itself and needs the offset to get from one
    // to the other.
    props->partition.m_recordOffset = (int32_t)offsetof(Prop, part);
    PartitionCreate(&props->partition, mapRect, PROPS_CELL_TILES);
    // In cells, rounded up so that a partly reached cell counts: a distance of 1000 over cells 300
    // wide gives 4.
    props->partition.m_windowRadius = MathCeilU(props->drawDistance * props->partition.m_invCellEdge);
    // The difference of two powers of two: how often the visibility data is halved until one bit
    // spans a partition cell. Cells of 32 tiles with 4 tiles per bit would give 5 - 2 = 3.
    props->partition.m_visLevel = MathHighBitPos(PROPS_CELL_TILES) - MathHighBitPos(MAP_VIS_TILES_PER_BIT_XY);
    props->sceneSurface = PostProcGetSurface(POST_SURFACE_SCENE);
    return props;
}

// Null is accepted, so the row's free callbacks can call this without a check.
void PropsDestroy(Props* props)
{
    if (!props)
        return;
    // The list and the partition both refer to the props, and the partition's records lie inside
    // them, so both are emptied before the props are deleted.
    props->alwaysVisible.Clear();
    PartitionClear(&props->partition);
    for (Prop* prop : props->propArray)
    {
        if (!prop)
            continue;
        if (prop->model)
            HandleClose(prop->model);
        delete prop;
    }
    PartitionDestroy(&props->partition);
    delete props;
}

void PropsSetDrawDistanceLevel(unsigned level)
{
    // Level 0 counts as 1, since the distance is a multiple of the level and would otherwise be
    // zero.
    s_drawDistanceLevel = level ? level : 1;
}

void PropsSetOcclusionFade(Props* props, bool enable)
{
    ASSERT_TEXT(props, "props");
    props->occlusionFadeOff = !enable;
}

uint32_t PropsGetCount(const Props* props)
{
    ASSERT_TEXT(props, "props");
    return props->propArray.Count();
}

HModel PropsGetModel(Props* props, uint32_t index)
{
    Prop* prop = IPropsGet(props, index);
    // The caller gets a handle of its own to close, while the prop keeps the one PropsDestroy
    // closes. A null slot or a prop without a model gives an empty handle.
    return prop && prop->model ? HandleDuplicate(prop->model) : HModel();
}

const char16_t* PropsGetModelFileName(Props* props, uint32_t index)
{
    Prop* prop = IPropsGet(props, index);
    // The text belongs to the model data; the caller borrows it and must not free it.
    return prop && prop->model ? prop->modelData->fileName.c_str() : nullptr;
}

// Appends to out without clearing it. Null slots are skipped, so the position in out need not
// match the prop's index, which is why each entry carries it. A prop without an id record reports
// id -1.
void PropsGetInfo(Props* props, TArray<PropInfo>* out)
{
    ASSERT_TEXT(props, "props");
    for (const Prop* prop : props->propArray)
    {
        if (!prop)
            continue;
        PropInfo info;
        info.fileName = prop->modelData->fileName.c_str();
        info.position = prop->position;
        info.forward = prop->forward;
        info.up = prop->up;
        info.scale = prop->scale;
        info.id = prop->idRecord ? (int32_t)prop->idRecord->id : -1;
        info.flags = prop->flags;
        info.index = prop->index;
        out->Add(info);
    }
}

int PropsFindById(Props* props, uint32_t id)
{
    ASSERT_TEXT(props, "props");
    auto found = props->ids.find(id);
    return found == props->ids.end() ? -1 : (int)found->second.propIndex;
}

void PropsResetTexture(Props* props, uint32_t index, uint32_t blitId)
{
    Prop* prop = IPropsGet(props, index);
    if (prop->model)
        ModelResetBlitTexture(prop->model, blitId);
}

void PropsPlaySequence(Props* props, uint32_t index, uint32_t sequenceId, uint32_t flags)
{
    Prop* prop = IPropsGet(props, index);
    // Recorded even when there is no model to play it on; a later call replaces it.
    prop->sequenceId = sequenceId;
    prop->sequenceFlags = flags;
    if (prop->model)
        ModelPlaySequenceById(prop->model, MdlSeqId{sequenceId}, flags);
}

// Props with the same five values share one table entry and store only its index. The first prop
// to ask for a new set adds the entry, and the next one with the same set finds it.
void PropsSetColorAdjust(Props* props, uint32_t index, const float params[5])
{
    Prop* prop = IPropsGet(props, index);
    const uint32_t hash = IPropsAdjustHash(params);
    unsigned entry = 0;
    for (unsigned i = 1; i < props->colorAdjusts.Count() && !entry; ++i)
    {
        const PropColorAdjust& a = props->colorAdjusts[i];
        // The hash rules out most entries cheaply; the full comparison decides, because different
        // values can share a hash.
        if (a.hash == hash && std::equal(a.params, a.params + 5, params))
            entry = i;
    }
    if (!entry)
    {
        PropColorAdjust a;
        a.hash = hash;
        std::copy(params, params + 5, a.params);
        entry = props->colorAdjusts.Add(a);
    }
    if (entry == prop->colorAdjust)
        return;
    prop->colorAdjust = (uint16_t)entry;
    if (prop->model)
        PropsApplyColorAdjust(props, prop);
}

// A userValue of 0 selects the empty entry 0 and so takes the callback off the prop. Other values
// are looked up in the table first, so that props with the same value share an entry.
void PropsSetTextureCallback(Props* props, uint32_t index, uintptr_t userValue, MapPropTextureProc callback)
{
    Prop* prop = IPropsGet(props, index);
    unsigned entry = 0;
    if (userValue)
    {
        for (unsigned i = 1; i < props->textureCallbacks.Count() && !entry; ++i)
            if (props->textureCallbacks[i].userValue == userValue)
                entry = i;
        if (!entry)
            entry = props->textureCallbacks.Add({userValue, callback});
    }
    prop->textureCallback = (uint16_t)entry;
    if (prop->model)
        PropsApplyTextureCallback(props, prop);
}

void PropsCycleVisMode(Props* props)
{
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(props->visMode < PROPS_VIS_MODES, "No valid case for switch variable 'props->visMode'");
    const unsigned old = props->visMode;
    // Wraps after the last mode: with three modes the order is 0, 1, 2, 0. Each model is told both
    // the new and the old mode, so the old one is saved first.
    props->visMode = old + 1 == PROPS_VIS_MODES ? 0 : old + 1;
    for (Prop* prop : props->propArray)
        if (prop && prop->model)
            PropsApplyVisMode(prop, props->visMode, old);
}

// The pointer leads into the object's own array and holds only until that array changes.
const uint16_t* PropsGetLayerProps(Props* props, unsigned* count)
{
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(count, "count");
    *count = props->layerProps.Count();
    return props->layerProps.Ptr();
}

// Appends to both arrays, leaving what the caller already has in them.
void PropsGetCollision(Props* props, TArray<PropCollisionPoint>* collisionPoints,
                       TArray<PropsPortalPoint>* portalPoints)
{
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(collisionPoints, "collisionPoints");
    ASSERT_TEXT(portalPoints, "portalPoints");
    collisionPoints->Append(props->collisionPoints.Ptr(), props->collisionPoints.Count());
    portalPoints->Append(props->portalPoints.Ptr(), props->portalPoints.Count());
}

// Layers count from 0 here and from 1 in the model, hence layer + 1 below. PropsIntersectVisible
// hands out the model's number, so its layer 1 is layer 0 here. The altitude stays 0 when the
// result is false.
bool PropsQueryAltitude(Props* props, uint32_t index, uint32_t layer, const Vec3& point, float maxDist,
                        float* altitude)
{
    ASSERT_TEXT(altitude, "altitude");
    *altitude = 0;
    Prop* prop = IPropsGet(props, index);
    if (!prop->model)
        return false;
    float height = 0;
    if (!ModelGetCollisionHeight(prop->model, point, layer + 1, maxDist, &height))
        return false;
    *altitude = height;
    return true;
}

// Tests the ray against an upright cylinder around the prop: first its circle in the plane, then
// its height. On entry dist is the ray's length, on a hit the distance to the circle measured in
// the plane. A level ray of length 100 towards a prop 50 ahead with a scaled radius of 10 gives t0
// = 0.4 and a distance of 40.
bool PropsIntersectBounds(Props* props, uint32_t index, const Vec3& origin, const Vec3& dir, float* dist)
{
    ASSERT_TEXT(dist, "dist");
    Prop* prop = IPropsGet(props, index);
    if (*dist < 0.1f)
        return false;
    const PropModelData* data = prop->modelData;
    const Circle circle = {prop->position.x, prop->position.y, data->radius * prop->scale};
    const Vec2 d = {dir.x * *dist, dir.y * *dist};
    float t0 = 0, t1 = 0;
    if (!MathSegmentCircle2d(circle, {origin.x, origin.y}, d, &t0, &t1))
        return false;
    const float zTop = prop->position.z - prop->scale * data->top;
    const float zBottom = prop->position.z - prop->scale * data->bottom;
    const float z0 = origin.z + t0 * dir.z * *dist, z1 = origin.z + t1 * dir.z * *dist;
    // Heights grow downwards, so zTop is the smaller number. It is a miss only if entry and exit
    // are both above the top or both below the bottom. With zTop = -20 and zBottom = 0, heights
    // -30 and -25 miss, while -30 and -10 hit.
    if ((z0 <= zTop && z1 <= zTop) || (z0 >= zBottom && z1 >= zBottom))
        return false;
    *dist = std::fabs(t0) * std::sqrt(d.x * d.x + d.y * d.y);
    return true;
}

bool PropsIntersectModel(Props* props, uint32_t index, const Vec3& origin, const Vec3& dir, float* dist)
{
    ASSERT_TEXT(dist, "dist");
    Prop* prop = IPropsGet(props, index);
    // The prop's range in grModels counts only while its stamp equals the object's; under an older
    // stamp those places may hold other props' models.
    if (!prop->model || !prop->grCount || prop->drawStamp != props->drawStamp)
        return false;
    ASSERT_TEXT(prop->grIndex + prop->grCount <= props->grModels.Count(),
                "prop->grIndex + prop->grCount <= props->grModels.Count()");
    bool hit = false;
    // There is no stop at the first hit: the models share one dist, so a later one can still be
    // nearer.
    for (uint32_t i = 0; i < prop->grCount; ++i)
        hit |= GrModelIntersectRay(props->grModels[prop->grIndex + i], &origin, &dir, 0, dist, 0) != 0;
    return hit;
}

// Searches the first list as the last PropsSetView left it, so the view has to be set beforehand.
// On a miss the index is 0, which is also a valid prop, so callers must go by the return value.
bool PropsIntersectVisible(Props* props, const Vec3& origin, const Vec3& dir, float* dist, uint32_t* propIndex,
                           uint32_t* propLayer)
{
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(propIndex, "propIndex");
    ASSERT_TEXT(propLayer, "propLayer");
    bool hit = false;
    *propIndex = 0;
    *propLayer = 0;
    for (Prop* prop : props->firstList)
    {
        if (!prop->model)
            continue;
        unsigned layer = 0;
        float d = 0;
        // dist shrinks with each hit, leaving the nearest: from 100, a hit at 60 is taken and a
        // later one at 80 refused. At equal distance the later prop wins.
        if (ModelIntersectCollision(prop->model, origin, dir, *dist, &d, &layer) && d <= *dist)
        {
            *dist = d;
            *propIndex = prop->index;
            *propLayer = layer; // 1-based, as the model reports it
            hit = true;
        }
    }
    return hit;
}

void PropsSetView(Props* props, const Vec3& eye, const Vec3& target, float maxDist)
{
    ASSERT_TEXT(props, "props");
    const Vec3 v = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    props->eye = eye;
    props->eyeToTarget = v;
    props->viewDistance = length;
    // An eye on its target has no direction: keep the last one.
    if (length > 0)
        props->viewDir = {v.x / length, v.y / length, v.z / length};

    CPartition* partition = &props->partition;
    // Replaces the radius set by PropsCreate; the shorter of the two distances rules.
    partition->m_windowRadius = MathCeilU(partition->m_invCellEdge * std::min(props->drawDistance, maxDist));
    props->firstList.SetCount(0);
    props->secondList.SetCount(0);
    const uint32_t* first = MapGetVisLevel(0, partition->m_visLevel, nullptr);
    const uint32_t* second = MapGetVisLevel(1, partition->m_visLevel, nullptr);
    PartitionCollectVisibleCells(partition, {eye.x, eye.y}, first, second);
    // A prop can be tagged in several cells. A fresh stamp per call lets it enter each list once
    // without resetting old marks. The lists need separate stamps: a prop in a cell with flags 1
    // and then one with flags 3 joins the first list at the former and the second list at the
    // latter.
    const uint32_t stamp = PartitionNextStamp(partition);
    for (PartitionCell* cell : partition->m_result)
    {
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
        {
            Prop* prop = (Prop*)tag->object;
            if ((cell->visFlags & 1) && prop->part.queryStamp != stamp)
            {
                prop->part.queryStamp = stamp;
                props->firstList.Add(prop);
            }
            if ((cell->visFlags & 2) && prop->part.secondStamp != stamp)
            {
                prop->part.secondStamp = stamp;
                props->secondList.Add(prop);
            }
        }
    }
    // These are added without a stamp check, so a prop that was also in the partition would be
    // listed twice.
    props->firstList.Append(props->alwaysVisible.Ptr(), props->alwaysVisible.Count());
    props->secondList.Append(props->alwaysVisible.Ptr(), props->alwaysVisible.Count());
}

void PropsUpdate(Props* props, unsigned second, float dt, uint32_t frameId, TArray<HGrModel>* models,
                 TArray<HGrModel>* other)
{
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(models, "models");
    const HGrTexture surface = PostProcGetSurface(POST_SURFACE_SCENE);
    // The scene surface can be replaced between updates. The models hold the handle they were
    // given, so those that use it are handed the new one, and only when it has changed.
    if (!(surface == props->sceneSurface))
    {
        props->sceneSurface = surface;
        for (Prop* prop : props->propArray)
            if (prop && prop->model && (prop->flags & PROP_FLAG_SCENE_SURFACE))
                ModelSetTexture(prop->model, 5, surface);
    }
    if (second)
        PropsAnimateSecond(props, dt, frameId, models);
    else
        PropsAnimate(props, dt, frameId, models, other);
}
