// Lights, zones, the per-device light slot tables and the collection of a part's lights.
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrCmd.h"
#include "Engine/Gr/GrPartition.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

// Keeps each zone's lights where a part can find them, and hands those that reach the part slots
// on a device. A setter that changes a light calls Invalidate, which frees its slots so that the
// next collection sends it again; changes to range, position or enabling also call Place, which
// picks the zone's list, its partition or neither. IGrLightCollect gathers candidates from both,
// tests them against the bound and passes them to GiveSlot, which queues a command only for a
// light that holds no slot on that device. Zones, slot tables and the frame maximum live in one
// LightState.
class CGrLight;

// Lights hold a reference to their zone, while the list and the partition hold plain pointers
// back. ~CGrLight takes itself out of both before it drops its reference.
class CGrLightZone final : public CRefObject
{
public:
    ~CGrLightZone() override;

    std::list<CGrLight*> m_lights; // enabled lights outside the partition: directional first
    // GR_LIGHTZONE_EXCLUSIVE stops IGrLightCollect from adding the default zone's lights.
    uint32_t m_flags = 0;
    // Null until GrLightZoneSetPartition. From then on enabled point lights with a finite far
    // distance live here and the other enabled ones in m_lights.
    std::unique_ptr<IGrPartition> m_partition;
};

// An enabled light is in its zone's list or partition, a disabled one in neither; Place restores
// this after each change that could break it.
class CGrLight final : public CRefObject
{
public:
    ~CGrLight() override;

    bool IsOmni() const { return m_type != GR_LIGHT_DIRECTIONAL; }

    CGrLightZone* m_zone = nullptr; // reference held
    uint32_t m_type = 0;
    float m_color[3] = {};
    float m_secondaryColor[3] = {};
    // Doubles as the direction of a directional light, which GrLightSetDirection stores here.
    Vec3 m_position = {0, 0, 0};
    // With both distances infinite a new light passes Reaches for any bound and stays in the list.
    // Directional lights keep these values, since GrLightSetRange asserts on them.
    float m_nearDist = UNATTENUATING_NEAR_DIST;
    float m_farDist = std::numeric_limits<float>::infinity();
    uint32_t m_enabled = 1;
    // Slot last given on any device. It is only a hint: GiveSlot checks it against the device's
    // own table.
    uint32_t m_slot = 0;
    bool m_inList = false;
    GrPartitionTag m_tag;
};

namespace
{

// One device's slots in least-recently-used order: order[0] is the front.
struct SlotTable
{
    // Indexed by slot, null when free. ~CGrLight clears its entries through Invalidate, so no
    // pointer here outlives its light.
    CGrLight* light[GR_LIGHT_SLOTS] = {};
    // A permutation of the slot numbers. Giving a slot moves it to the back and freeing one moves
    // it to the front, so the free slots stay together at the front.
    uint32_t order[GR_LIGHT_SLOTS];

    SlotTable()
    {
        for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i)
            order[i] = i;
    }
    // Rotates only the part between the slot and the chosen end, so the others keep their relative
    // order. With 0 1 2 3, moving 1 to the back gives 0 2 3 1; moving 2 to the front gives 2 0 1
    // 3.
    void Move(uint32_t slot, bool toBack)
    {
        uint32_t* at = std::find(order, order + GR_LIGHT_SLOTS, slot);
        if (toBack)
            std::rotate(at, at + 1, order + GR_LIGHT_SLOTS);
        else
            std::rotate(order, at, at + 1);
    }
};

struct LightState
{
    CGrLightZone* defaultZone = nullptr; // reference held
    // No reference is held; the zone's destructor repoints this to the default zone.
    CGrLightZone* currentZone = nullptr;
    std::unordered_map<uint32_t, SlotTable> slots; // by device id
    std::vector<void*> found;
    // Most lights that one zone gave a single part since the last IGrLightReportStats.
    uint32_t frameMax = 0;
};

LightState& State()
{
    static LightState state;
    return state;
}

bool IsInfinite(float value)
{
    return value == std::numeric_limits<float>::infinity();
}

// A light can hold a slot on several devices, so all tables are searched. Freed slots go to the
// front, where they are reused before any occupied one is evicted.
void Invalidate(CGrLight* light)
{
    for (auto& entry : State().slots)
    {
        SlotTable& table = entry.second;
        for (uint32_t slot = 0; slot < GR_LIGHT_SLOTS; ++slot)
            if (table.light[slot] == light)
            {
                table.light[slot] = nullptr;
                table.Move(slot, false);
            }
    }
}

void Unlink(CGrLight* light)
{
    if (light->m_inList)
    {
        light->m_zone->m_lights.remove(light);
        light->m_inList = false;
    }
}

// The partition works in x and y only; the z extent is left to Reaches.
Rect LightBox(const CGrLight* light)
{
    const float r = light->m_farDist;
    return {light->m_position.x - r, light->m_position.y - r, light->m_position.x + r,
            light->m_position.y + r};
}

// Moves the light to where its type, range and enabled state put it. Callers set the new values
// first, and calling it again without a change leaves the light in the same container.
void Place(CGrLight* light)
{
    CGrLightZone* zone = light->m_zone;
    if (!light->m_enabled)
    {
        Unlink(light);
        if (light->IsOmni() && zone->m_partition)
            zone->m_partition->Remove(&light->m_tag);
        return;
    }
    if (light->IsOmni() && zone->m_partition && !IsInfinite(light->m_farDist))
    {
        zone->m_partition->Update(&light->m_tag, LightBox(light));
        Unlink(light);
        return;
    }
    // An infinite range has no box to enter, so a light whose far distance became infinite leaves
    // the partition for the list.
    if (light->IsOmni() && zone->m_partition)
        zone->m_partition->Remove(&light->m_tag);
    // Unlinking first keeps a light that was already listed from appearing twice.
    Unlink(light);
    if (light->IsOmni())
        zone->m_lights.push_back(light);
    else
        zone->m_lights.push_front(light);
    light->m_inList = true;
}

CGrLight* LightFrom(HGrLight light)
{
    CGrLight* ptr = static_cast<CGrLight*>(HandleGetObject(light));
    ASSERT(ptr);
    return ptr;
}

// Nothing is clamped: byte 255 at intensity 2 gives 2.0.
void SetColor(float* out, const uint8_t* color, float intensity)
{
    for (int i = 0; i < 3; ++i)
        out[i] = (float)((double)color[i] * (double)intensity / 255.0);
}

CGrLightZone* DefaultZone()
{
    // The reference taken here keeps the zone alive without any light in it, until
    // GrLightResetForTests.
    LightState& state = State();
    if (!state.defaultZone)
    {
        state.defaultZone = new CGrLightZone;
        state.defaultZone->IncRef();
        if (!state.currentZone)
            state.currentZone = state.defaultZone;
    }
    return state.defaultZone;
}

// Slot for the light on the device, or GR_LIGHT_SLOTS.
uint32_t GiveSlot(uint32_t device, CGrLight* light, uint32_t batchMask)
{
    // The first use of a device id creates its table here, with all slots free.
    SlotTable& table = State().slots[device];
    uint32_t slot = light->m_slot;
    // Already on the device: no command is needed, only the move to the back that marks the slot
    // as recently used.
    if (table.light[slot] == light)
    {
        table.Move(slot, true);
        return slot;
    }
    // Already placed in another slot of this device (it was given one on another device since).
    for (uint32_t s = 0; s < GR_LIGHT_SLOTS; ++s)
        if (table.light[s] == light)
        {
            light->m_slot = s;
            table.Move(s, true);
            return s;
        }
    // The hinted slot belongs to another light, so the least recently used slot outside batchMask
    // is taken. Slots in the mask are needed by parts already batched and must keep their lights;
    // when all 32 are in it, GR_LIGHT_SLOTS is returned and nothing changes.
    if (table.light[slot])
    {
        slot = GR_LIGHT_SLOTS;
        for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i)
            if (!(batchMask & (1u << table.order[i])))
            {
                slot = table.order[i];
                break;
            }
        if (slot == GR_LIGHT_SLOTS)
            return slot;
    }
    table.light[slot] = light;
    table.Move(slot, true);
    light->m_slot = slot;
    DdiCmdSetLight* cmd = (DdiCmdSetLight*)IGrDeviceQueueAllocById(device, 2, sizeof(DdiCmdSetLight));
    cmd->hdr.type = DDI_CMD_SET_LIGHT;
    cmd->slot = slot;
    cmd->lightType = light->m_type;
    for (int i = 0; i < 3; ++i)
    {
        cmd->color[i] = light->m_color[i];
        cmd->secondaryColor[i] = light->m_secondaryColor[i];
    }
    cmd->position[0] = light->m_position.x;
    cmd->position[1] = light->m_position.y;
    cmd->position[2] = light->m_position.z;
    cmd->nearDist = light->m_nearDist;
    cmd->farDist = light->m_farDist;
    return slot;
}

bool Reaches(const CGrLight* light, const GrBound& bound)
{
    // This also covers directional lights, whose m_position is a direction and must not be used
    // for a box.
    if (light->m_nearDist == UNATTENUATING_NEAR_DIST)
        return true;
    const float r = light->m_farDist;
    const Vec3 lo = {light->m_position.x - r, light->m_position.y - r, light->m_position.z - r};
    const Vec3 hi = {light->m_position.x + r, light->m_position.y + r, light->m_position.z + r};
    return GrBoundIntersectsBox(bound, lo, hi) != 0;
}

// Gathers the zone's lights that reach the bound, then gives them slots. On 0 the masks may
// already hold the bits of lights placed before the slots ran out.
int CollectZone(uint32_t device, CGrLightZone* zone, const GrBound& bound, uint32_t* lightMask,
                uint32_t* batchMask)
{
    LightState& state = State();
    state.found.clear();
    for (CGrLight* light : zone->m_lights)
    {
        // With a partition present, a ranged point light in the list would mean that Place was
        // skipped after a change.
        if (zone->m_partition)
            ASSERT_TEXT(!light->IsOmni() || light->m_farDist == UNATTENUATING_NEAR_DIST,
                        "!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
        if (Reaches(light, bound))
            state.found.push_back(light);
    }
    if (zone->m_partition)
    {
        // The square around the bound's sphere picks candidates in x and y; Reaches then makes the
        // test that includes z.
        const float r = bound.m_sphereRadius;
        const Rect box = {bound.m_center.x - r, bound.m_center.y - r, bound.m_center.x + r,
                          bound.m_center.y + r};
        std::vector<void*> cells;
        zone->m_partition->Query(box, &cells);
        for (void* owner : cells)
            if (Reaches(static_cast<CGrLight*>(owner), bound))
                state.found.push_back(owner);
    }
    const std::vector<void*> lights = state.found;
    uint32_t given = 0;
    for (void* owner : lights)
    {
        const uint32_t slot = GiveSlot(device, static_cast<CGrLight*>(owner), *batchMask);
        if (slot == GR_LIGHT_SLOTS)
            return 0;
        *lightMask |= 1u << slot;
        *batchMask |= 1u << slot;
        ++given;
    }
    state.frameMax = std::max(state.frameMax, given);
    return 1;
}

} // namespace

CGrLightZone::~CGrLightZone()
{
    // The default zone is cleared first, so a current zone equal to this one falls back to null
    // and not to the zone being destroyed.
    LightState& state = State();
    if (state.defaultZone == this)
        state.defaultZone = nullptr;
    if (state.currentZone == this)
        state.currentZone = state.defaultZone;
    for (CGrLight* light : m_lights)
        light->m_inList = false;
    m_lights.clear();
    m_partition.reset();
}

CGrLight::~CGrLight()
{
    // The reference is dropped last because the steps before it still use the zone, which this may
    // destroy.
    Invalidate(this);
    Unlink(this);
    if (IsOmni() && m_zone->m_partition)
        m_zone->m_partition->Remove(&m_tag);
    m_zone->DecRef();
}

namespace
{

HGrLight CreateInZone(CGrLightZone* zone, uint32_t type, const uint8_t* color, float intensity)
{
    CGrLight* light = new CGrLight;
    // Must be set before Place can enter the light in a partition, since Query hands back owners.
    light->m_tag.owner = light;
    zone->IncRef();
    light->m_zone = zone;
    light->m_type = type;
    SetColor(light->m_color, color, intensity);
    Place(light);
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrLight>(light);
}

} // namespace

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t* color, float intensity)
{
    ASSERT_TEXT(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
    return CreateInZone(IGrLightZoneFromHandle(zone), type, color, intensity);
}

HGrLight GrLightCreate(uint32_t type, const uint8_t* color, float intensity)
{
    ASSERT_TEXT(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
    return CreateInZone(DefaultZone(), type, color, intensity);
}

void GrLightEnable(HGrLight light)
{
    CGrLight* ptr = LightFrom(light);
    if (ptr->m_enabled)
        return;
    // Place reads m_enabled, so it is set first.
    ptr->m_enabled = 1;
    Invalidate(ptr);
    Place(ptr);
}

void GrLightDisable(HGrLight light)
{
    CGrLight* ptr = LightFrom(light);
    if (!ptr->m_enabled)
        return;
    ptr->m_enabled = 0;
    Invalidate(ptr);
    Place(ptr);
}

void GrLightSetColor(HGrLight light, const uint8_t* color, float intensity)
{
    CGrLight* ptr = LightFrom(light);
    // Colour has no part in where a light is kept, so Place is not needed.
    SetColor(ptr->m_color, color, intensity);
    Invalidate(ptr);
}

void GrLightSetSecondaryColor(HGrLight light, const uint8_t* color, float intensity)
{
    CGrLight* ptr = LightFrom(light);
    SetColor(ptr->m_secondaryColor, color, intensity);
    Invalidate(ptr);
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist)
{
    CGrLight* ptr = LightFrom(light);
    ASSERT_TEXT(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    // An unchanged range returns early, which keeps the light's slots and avoids sending it again.
    if (nearDist == ptr->m_nearDist && farDist == ptr->m_farDist)
        return;
    ptr->m_nearDist = nearDist;
    ptr->m_farDist = farDist;
    Invalidate(ptr);
    Place(ptr);
}

void GrLightSetPosition(HGrLight light, const Vec3* position, int transform)
{
    CGrLight* ptr = LightFrom(light);
    ASSERT_TEXT(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    Vec3 p = *position;
    if (transform)
    {
        const GrMatrix& m = *IGrTransformGetCurrent(GR_TRANSFORM_WORLD);
        // A point takes the translation in the fourth column; GrLightSetDirection leaves it out.
        p = {m.m[0][0] * position->x + m.m[0][1] * position->y + m.m[0][2] * position->z + m.m[0][3],
             m.m[1][0] * position->x + m.m[1][1] * position->y + m.m[1][2] * position->z + m.m[1][3],
             m.m[2][0] * position->x + m.m[2][1] * position->y + m.m[2][2] * position->z + m.m[2][3]};
    }
    if (p.x == ptr->m_position.x && p.y == ptr->m_position.y && p.z == ptr->m_position.z)
        return;
    ptr->m_position = p;
    Invalidate(ptr);
    Place(ptr);
}

void GrLightSetDirection(HGrLight light, const Vec3* direction, int transform)
{
    CGrLight* ptr = LightFrom(light);
    ASSERT_TEXT(ptr->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
    Vec3 d = *direction;
    if (transform)
    {
        const GrMatrix& m = *IGrTransformGetCurrent(GR_TRANSFORM_WORLD);
        d = {m.m[0][0] * direction->x + m.m[0][1] * direction->y + m.m[0][2] * direction->z,
             m.m[1][0] * direction->x + m.m[1][1] * direction->y + m.m[1][2] * direction->z,
             m.m[2][0] * direction->x + m.m[2][1] * direction->y + m.m[2][2] * direction->z};
    }
    MathVec3NormalizeInPlace(&d);
    // Directional lights are in the list whatever their direction, so only the slots are dropped.
    ptr->m_position = d;
    Invalidate(ptr);
}

HGrLightZone GrLightZoneCreate(uint32_t flags)
{
    CGrLightZone* zone = new CGrLightZone;
    zone->m_flags = flags;
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrLightZone>(zone);
}

CGrLightZone* IGrLightZoneFromHandle(HGrLightZone zone)
{
    CGrLightZone* zonePtr = static_cast<CGrLightZone*>(HandleGetObject(zone));
    ASSERT_TEXT(zonePtr, "zonePtr");
    return zonePtr;
}

void GrLightZoneSetCurrent(HGrLightZone zone)
{
    State().currentZone = IGrLightZoneFromHandle(zone);
}

void GrLightZoneResetCurrent()
{
    State().currentZone = State().defaultZone;
}

void GrLightZoneSetPartition(HGrLightZone zone, const Rect* world, unsigned tilesPerChunk)
{
    CGrLightZone* ptr = zone ? IGrLightZoneFromHandle(zone) : State().defaultZone;
    ASSERT(ptr);
    // Lights entered in the old partition go back to the list first, then every ranged point
    // light moves into the new one.
    std::vector<CGrLight*> entered;
    if (ptr->m_partition)
    {
        std::vector<void*> owners;
        // The unbounded rectangle fetches all the lights entered, which must happen before the old
        // partition is destroyed below.
        ptr->m_partition->Query(Rect{-INFINITY, -INFINITY, INFINITY, INFINITY}, &owners);
        for (void* owner : owners)
            entered.push_back(static_cast<CGrLight*>(owner));
    }
    ptr->m_partition = std::make_unique<GrGridPartition>(*world, tilesPerChunk);
    // A copy, because Place changes m_lights during the loop.
    std::vector<CGrLight*> lights(ptr->m_lights.begin(), ptr->m_lights.end());
    lights.insert(lights.end(), entered.begin(), entered.end());
    for (CGrLight* light : lights)
        if (light->IsOmni() && light->m_enabled)
        {
            // The cells noted in the tag belong to the partition just replaced, so they are
            // dropped before the light enters the new one. Disabled lights are skipped and enter
            // when GrLightEnable calls Place.
            light->m_tag.cells.clear();
            Place(light);
        }
}

CGrLightZone* IGrLightZoneGetCurrent()
{
    return State().currentZone;
}

void IGrLightZoneAddRef(CGrLightZone* zone)
{
    zone->IncRef();
}

void IGrLightZoneRelease(CGrLightZone* zone)
{
    zone->DecRef();
}

int IGrLightCollect(uint32_t device, CGrLightZone* zone, const GrBound* bound, uint32_t* lightMask,
                    uint32_t* batchMask)
{
    *lightMask = 0;
    LightState& state = State();
    // A null zone means the current one. With no current zone either, the part is unlit and that
    // counts as success.
    if (!zone)
        zone = state.currentZone;
    if (!zone)
        return 1;
    if (!CollectZone(device, zone, *bound, lightMask, batchMask))
        return 0;
    // The test against the default zone keeps its lights from being collected twice.
    if (zone != state.defaultZone && !(zone->m_flags & GR_LIGHTZONE_EXCLUSIVE) && state.defaultZone)
        return CollectZone(device, state.defaultZone, *bound, lightMask, batchMask);
    return 1;
}

void IGrLightResetSlots(uint32_t device)
{
    auto found = State().slots.find(device);
    if (found == State().slots.end())
        return;
    SlotTable& table = found->second;
    // Occupied slots are together at the back of the order, so the first free one met from there
    // ends the work.
    for (int i = GR_LIGHT_SLOTS - 1; i >= 0; --i)
    {
        const uint32_t slot = table.order[i];
        if (!table.light[slot])
            break;
        table.light[slot] = nullptr;
    }
}

void IGrLightDeviceDestroy(uint32_t device)
{
    // Should the id be used again, GiveSlot starts with an empty table.
    State().slots.erase(device);
}

void IGrLightReportStats()
{
    IGrPerfAdd(GR_COUNTER_LIGHTS, State().frameMax);
    State().frameMax = 0;
}

void GrLightGetInfoForTests(HGrLight light, GrLightInfoForTests* info)
{
    const CGrLight* ptr = LightFrom(light);
    info->type = ptr->m_type;
    for (int i = 0; i < 3; ++i)
    {
        info->color[i] = ptr->m_color[i];
        info->secondaryColor[i] = ptr->m_secondaryColor[i];
    }
    info->directionOrPosition = ptr->m_position;
    info->zone = ptr->m_zone;
}

void GrLightResetForTests()
{
    LightState& state = State();
    // Lights may still hold references, so the zone can outlive this call; the pointers are
    // cleared either way.
    if (state.defaultZone)
        state.defaultZone->DecRef();
    state.defaultZone = nullptr;
    state.currentZone = nullptr;
    state.slots.clear();
    state.frameMax = 0;
}
