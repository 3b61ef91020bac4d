/*
 * Draws agent shadows as map overlays: some get a silhouette rendered from the model, the rest a
 * shared round blob. Silhouette textures come from a fixed pool sized by the quality level; one
 * module object holds the pool, the light direction and the shadow lists. Creation takes a free
 * texture or falls back to the blob, and each update fades the shadow, then places the blob or
 * measures and renders the model. The proximity update ranks shadows by distance and starts a
 * fade-out on those that must swap; after it, AvShadowEndTransition exchanges the textures and
 * fades the shadows in.
 */
#include "Vy/AgentView/AvShadow.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelMeasure.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Environment/Env.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapOverlays.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvAgent.h"
#include "Vy/AgentView/AvManager.h"
#include "Vy/Pref/Pref.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr unsigned SHADOW_MAX_GROUPS = 1;
constexpr unsigned SHADOW_SAMPLE_WINDOW = 500;
constexpr float SHADOW_REACH_MAX = 150;
constexpr float SHADOW_HEIGHT_MAX = 200;
constexpr float SHADOW_EXTENT_MARGIN = 10;
constexpr float SHADOW_FADE_NEAR = 1000;
constexpr float SHADOW_TRANSITION_RATE = 4; // a quarter second each way
constexpr uint32_t SHADOW_LAYER_FLAGS = 10;
constexpr uint32_t SHADOW_MODEL_UPDATE_FLAGS = MODEL_UPDATE_NO_DETAIL | MODEL_UPDATE_HIDE_CLOUDS;
constexpr unsigned SHADOW_SCRATCH_SIZE = 256;
constexpr float SHADOW_EYE_DISTANCE = 12500;
constexpr float SHADOW_DEPTH = 25000;
constexpr float SHADOW_LIGHT_MIN = 0.6981317f; // 40 degrees
constexpr float SHADOW_LIGHT_MAX = 1.4835298f; // 85 degrees
constexpr float SHADOW_INSET = 0.01015625f;     // keeps the silhouette off the texture's edge
constexpr float SHADOW_FOG_NEAR = 1.0f / 1024;
constexpr float SHADOW_COPY_DEPTH = 1.0f / 1024; // the near plane of the identity projection

struct ShadowGroupSpec
{
    uint32_t count, width, height;
};

struct ShadowSpec
{
    unsigned groups;
    const ShadowGroupSpec* table;
    bool operator==(const ShadowSpec&) const = default;
};

constexpr ShadowGroupSpec SHADOW_SPEC_2[] = {{1, 128, 128}};
constexpr ShadowGroupSpec SHADOW_SPEC_3[] = {{9, 128, 128}};
constexpr ShadowGroupSpec SHADOW_SPEC_4[] = {{32, 256, 256}};

ShadowSpec ISpecForLevel(unsigned level)
{
    switch (level)
    {
    case 0:
    case 1:
        return {0, nullptr};
    case 2:
        return {1, SHADOW_SPEC_2};
    case 3:
        return {1, SHADOW_SPEC_3};
    case 4:
        return {1, SHADOW_SPEC_4};
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'value'");
        return {0, nullptr};
    }
}

// Each texture is known by its index into m_texture, and that index is either in its group's free
// list or held by one shadow. m_pending counts the shadows fading towards a group that have not
// taken their texture yet.
class CShadowTexturePool
{
public:
    ShadowSpec m_spec = ISpecForLevel(AV_SHADOW_QUALITY_START);
    unsigned m_groupCount = 0; // 0 until built, and without render targets
    TArray<int32_t> m_freeIndices[SHADOW_MAX_GROUPS];
    uint32_t m_pending[SHADOW_MAX_GROUPS] = {};
    TArray<HGrTexture> m_texture;

    int32_t Pop(int32_t group)
    {
        if (group < 0)
            return -1;
        ASSERT_TEXT((unsigned)group < m_groupCount && m_freeIndices[group].Count(), "m_freeIndices[group].Count()");
        return m_freeIndices[group].Pop();
    }
    void Push(int32_t group, int32_t index)
    {
        // A blob owns no texture and passes -1 for both, which lets callers give back a shadow's
        // texture without first asking whether it has one.
        if (group == -1 && index == -1)
            return;
        ASSERT_TEXT(group >= 0 && (unsigned)group < m_groupCount, "group < m_freeIndices.Count()");
        ASSERT_TEXT(index >= 0 && (unsigned)index < m_texture.Count(), "index < m_texture.Count()");
        m_freeIndices[group].Add(index);
    }
    void Build(uint32_t caps)
    {
        if (!(caps & GR_CAPS_RENDER_TARGETS))
            return;
        m_groupCount = m_spec.groups;
        for (unsigned g = 0; g < m_groupCount; ++g)
        {
            const ShadowGroupSpec& spec = m_spec.table[g];
            m_pending[g] = 0;
            for (uint32_t i = 0; i < spec.count; ++i)
            {
                m_freeIndices[g].Add((int32_t)m_texture.Count());
                m_texture.Add(GrTextureCreateRenderTarget({spec.width, spec.height}, 0));
            }
        }
        if (m_texture.Count())
            GrDeviceMarkTexturesUsed(HGrDevice(), m_texture.Count(), m_texture.Ptr());
    }
    void Free()
    {
        for (HGrTexture texture : m_texture)
            HandleCloseSafe(texture);
        m_texture.Clear();
        for (unsigned g = 0; g < SHADOW_MAX_GROUPS; ++g)
        {
            m_freeIndices[g].Clear();
            m_pending[g] = 0;
        }
        m_groupCount = 0;
    }
};

class CShadow;

struct ShadowModule
{
    CShadowTexturePool pool;
    TArray<CShadow*> shadows;    // eligible for a silhouette texture
    TArray<CShadow*> transition; // in the running transition
    TArray<CShadow*> changed;
    TArray<HGrModel> renderModels;
    unsigned quality = AV_SHADOW_QUALITY_START;
    HGrTexture blobTexture;
    float lightCos = 0, lightSin = 1, lightCot = 0;
    HGrTexture scratchTarget;
    HGrModel scratchQuad;
    bool initialized = false;
};

ShadowModule& IModule()
{
    static ShadowModule s_module;
    return s_module;
}

uint32_t ICaps()
{
    return GrDeviceExists() ? GrDeviceGetMetric(HGrDevice(), GR_METRIC_CAPS) : 0;
}

void IRemove(TArray<CShadow*>& array, CShadow* shadow)
{
    for (unsigned i = 0; i < array.Count(); ++i)
        if (array[i] == shadow)
        {
            array.DeleteUnordered(i);
            return;
        }
}

class CShadow final : public CRefObject
{
public:
    // Returns the texture to the pool and removes the shadow from both lists. They hold raw
    // pointers without a reference, so an entry left behind would dangle at the next sort or swap.
    ~CShadow() override
    {
        ShadowModule& m = IModule();
        HandleCloseSafe(m_overlay);
        m.pool.Push(m_group, m_textureIndex);
        IRemove(m.shadows, this);
        IRemove(m.transition, this);
    }

    float m_extentReach = 0;
    float m_extentHeight = 0;
    float m_maxReach = 0;
    float m_maxHeight = 0;
    uint32_t m_sampleCount = 0;
    float m_alpha = 1;
    float m_fadeRate = 0;
    HMapOverlay m_overlay;
    Vec3 m_position = {};
    float m_distanceSq = 0;
    bool m_refresh = true;
    int32_t m_group = -1;
    int32_t m_textureIndex = -1;
    int32_t m_pendingGroup = -1;
    bool m_inProximityTransition = false;
    bool m_priority = false;
    bool m_shapeEmpty = false; // the overlay is hidden: the last measured rectangle was empty
    bool m_awaitMap = false;   // a shape was measured while no map was loaded: no overlay yet

    HGrTexture LayerTexture() const
    {
        const ShadowModule& m = IModule();
        return m_textureIndex >= 0 ? m.pool.m_texture[(unsigned)m_textureIndex] : m.blobTexture;
    }
    void ShowLayerTexture()
    {
        const HGrTexture texture = LayerTexture();
        if (m_overlay && texture)
            MapSetOverlayLayerTexture(m_overlay, 0, texture);
    }
    // An overlay cannot take an empty rectangle: while its shape is empty it is hidden instead.
    void ShowShape()
    {
        if (m_shapeEmpty)
            MapShowOverlay(m_overlay);
        m_shapeEmpty = false;
    }
    void PlaceOverlay(uint32_t plane)
    {
        if (m_overlay)
            MapSetOverlayPosition(m_overlay, {m_position.x, m_position.y, plane, 0}, {0, 1});
    }

    void UpdateBlob(HModel model, uint32_t plane);
    void Measure();
    float Fade(float seconds, float eyeDistance);
    void Render(HModel model, uint32_t plane, float seconds, float speed);
};

CShadow* IFromHandle(HShadow handle)
{
    return static_cast<CShadow*>(HandleGetObject(handle));
}

// The radius is three quarters of the scaled model radius, at most 150: a radius of 40 at scale 1
// gives 30, one of 300 gives 150 instead of 225. It is read only while m_refresh is set; on other
// frames the overlay is just moved.
void CShadow::UpdateBlob(HModel model, uint32_t plane)
{
    const ShadowModule& m = IModule();
    if (m_refresh)
    {
        float r1 = 0, top = 0, bottom = 0;
        ModelGetCylinder(model, 1, &r1, &top, &bottom);
        const float radius = std::min(0.75f * ModelGetScale(model) * r1, SHADOW_REACH_MAX);
        if (radius > 0)
        {
            if (m_overlay)
            {
                MapSetOverlayRadius(m_overlay, radius);
                ShowShape();
            }
            else if (m.blobTexture)
            {
                // The overlay lies on the map: none while no map is loaded (the refresh waits).
                if (!MapIsCreated())
                    return;
                const uint32_t flags = SHADOW_LAYER_FLAGS;
                m_overlay = MapCreateOverlayCircle(radius, 1, &m.blobTexture, &flags);
            }
        }
        m_refresh = false;
    }
    PlaceOverlay(plane);
}

// Sizes the overlay to the posed model. Growth takes effect at once and adds a margin of 10, so a
// reach of 60 gives an extent of 70, which then holds until the reach passes 70. Shrinking waits
// for 500 samples without growth, then takes the largest values seen among them; otherwise the
// overlay would be resized with every movement of the animation.
void CShadow::Measure()
{
    ShadowModule& m = IModule();
    float reach = 0, zRange[2] = {};
    GrModelsMeasure(m.renderModels.Count(), m.renderModels.Ptr(), {m_position.x, m_position.y}, &reach, zRange);
    reach = std::min(reach, SHADOW_REACH_MAX);
    const float height = std::min(m.renderModels.Count() ? m_position.z - zRange[0] : 0.0f, SHADOW_HEIGHT_MAX);
    if (m_refresh)
    {
        m_extentReach = m_extentHeight = 0;
        m_refresh = false;
    }
    bool grew = false;
    if (reach > m_extentReach)
    {
        m_extentReach = reach + SHADOW_EXTENT_MARGIN;
        grew = true;
    }
    if (height > m_extentHeight)
    {
        m_extentHeight = height + SHADOW_EXTENT_MARGIN;
        grew = true;
    }
    // A shape measured while no map was loaded takes its overlay as soon as there is a map.
    const bool mapCame = m_awaitMap && !m_overlay && MapIsCreated();
    if (!grew && !mapCame)
    {
        m_maxReach = std::max(m_maxReach, reach);
        m_maxHeight = std::max(m_maxHeight, height);
        if (++m_sampleCount < SHADOW_SAMPLE_WINDOW)
            return;
        m_extentReach = m_maxReach;
        m_extentHeight = m_maxHeight;
    }
    m_maxReach = m_maxHeight = 0;
    m_sampleCount = 0;

    const float e = m_extentReach;
    // The light comes from the -x side, so the shadow stretches towards +x by the height times the
    // cotangent. With an extent of 50, a height of 100 and a light at 40 degrees, x runs from -50
    // to about 169 and y from -50 to 50.
    const Rect rect = {-e, -e, e + m_extentHeight * m.lightCot, e};
    const bool empty = !(rect.x1 > rect.x0 && rect.y1 > rect.y0);
    if (m_overlay)
    {
        if (!empty)
        {
            MapSetOverlayRect(m_overlay, rect);
            ShowShape();
        }
        else if (!m_shapeEmpty)
        {
            MapHideOverlay(m_overlay);
            m_shapeEmpty = true;
        }
    }
    // No overlay until a measurement gives a shape, and none while no map is loaded.
    else if (!empty && m_textureIndex >= 0)
    {
        // The measured shape stays in the extents. While this flag is set, Measure looks for a map
        // each time and creates the overlay without waiting for growth.
        m_awaitMap = !MapIsCreated();
        if (m_awaitMap)
            return;
        const uint32_t flags = SHADOW_LAYER_FLAGS;
        const HGrTexture texture = LayerTexture();
        m_overlay = MapCreateOverlayRect(rect, 1, &texture, &flags);
    }
}

// Returns the smaller of the distance fade and the running timed fade, and tints the overlay to
// match. With a maximum distance of 1500, an eye at 1250 gives 0.5; with 2500 it gives about 0.83.
// m_alpha counts only while m_fadeRate is not zero: a positive rate fades out, a negative one
// fades in, and reaching 0 or 1 stops it.
float CShadow::Fade(float seconds, float eyeDistance)
{
    float f = 1;
    if (eyeDistance > SHADOW_FADE_NEAR)
    {
        const float far = AvShadowDistanceMax();
        f = std::max((far - eyeDistance) / (far - SHADOW_FADE_NEAR), 0.0f);
    }
    float a = f;
    if (m_fadeRate != 0)
    {
        m_alpha = std::clamp(m_alpha - m_fadeRate * seconds, 0.0f, 1.0f);
        a = std::min(m_alpha, f);
        if (m_alpha <= 0 || m_alpha >= 1)
            m_fadeRate = 0;
    }
    if (m_inProximityTransition && m_fadeRate == 0)
        m_inProximityTransition = false;
    if (m_overlay)
    {
        const EnvLightGroup* light = MapGetEnvLight(0);
        const float k = AvShadowDarkness(light);
        const uint8_t* c = light ? light->ambientColor : nullptr; // blue, green, red
        // The fade scales the colour and leaves the top byte at 255. With a darkness of 0.75 and
        // an ambient channel of 100, full strength gives 180 and half strength 90; without a light
        // each channel is 255 times the fade.
        const auto channel = [&](unsigned i) { return MathRoundU((255 - k * (c ? c[i] : 0)) * a); };
        MapSetOverlayColor(m_overlay, 0xFF000000u | channel(2) << 16 | channel(1) << 8 | channel(0));
    }
    return a;
}

// Advances the model, measures it, draws it as seen along the light into the shared scratch target
// and copies that into the shadow's own texture. The model is updated even when there is no
// overlay to draw on, so its animation goes on. No path may return before the device state is
// popped.
void CShadow::Render(HModel model, uint32_t plane, float seconds, float speed)
{
    ShadowModule& m = IModule();
    PlaceOverlay(plane);
    const HGrDevice device;
    GrDevicePushState(device);
    const uint32_t white = 0xFFFFFFFF;
    GrDeviceSetFog(device, &white, SHADOW_FOG_NEAR, 1 + SHADOW_FOG_NEAR);
    m.renderModels.SetCount(0);
    ModelUpdate(model, seconds * speed, &m.renderModels, SHADOW_MODEL_UPDATE_FLAGS);
    Measure();
    if (m_overlay && !m_shapeEmpty && m.scratchTarget && m.scratchQuad)
    {
        const float e = m_extentReach, h = m_extentHeight / 2;
        // Half the ground rectangle's width as seen along the light, so that the picture matches
        // the overlay. For an extent of 50, a height of 100 and 40 degrees it is 32.1 + 38.3 =
        // 70.4, the same as half of the 219 units of ground width times the sine.
        const float across = e * m.lightSin + h * m.lightCos;
        // Aiming at half the height makes the central ray meet the ground in the middle of that
        // rectangle, h times the cotangent away from the shadow's position.
        const Vec3 target = {m_position.x, m_position.y, m_position.z - h};
        const Vec3 eye = {target.x - SHADOW_EYE_DISTANCE * m.lightCos, target.y,
                          target.z - SHADOW_EYE_DISTANCE * m.lightSin};
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-across, -e, across, e}, SHADOW_DEPTH);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 1, 0});
        // The models take up the light's projection and view here, because both are popped again
        // before the models are drawn.
        GrModelUpdateFrustums(m.renderModels.Count(), m.renderModels.Ptr());
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);

        const uint32_t clear = 0;
        GrDeviceSetRenderTarget(device, m.scratchTarget, 0, HGrTexture());
        // The clear comes before the viewport is narrowed, so that the border is emptied too. The
        // inset leaves about 2.6 of the scratch target's 256 texels blank on each side.
        GrDeviceClear(device, GR_CLEAR_COLOR, &clear);
        GrDeviceSetViewport(device, {SHADOW_INSET, SHADOW_INSET, 1 - SHADOW_INSET, 1 - SHADOW_INSET});
        GrDeviceDrawModels(device, m.renderModels.Count(), m.renderModels.Ptr(), 1);
        GrDeviceFlush(device);

        const HGrTexture layer = MapOverlayGetLayerTexture(m_overlay, 0);
        GrDeviceSetRenderTarget(device, layer, 0, HGrTexture());
        GrDeviceSetViewport(device, {0, 0, 1, 1});
        GrDeviceDrawModels(device, 1, &m.scratchQuad, 1);
        GrDeviceFlush(device);
        HandleClose(layer);
        GrDeviceSetRenderTarget(device, HGrTexture(), 1, HGrTexture());
    }
    GrDevicePopState(device);
}

// Squared distances from the focus, priority shadows first.
void ISort(const Vec3& focus)
{
    ShadowModule& m = IModule();
    for (CShadow* s : m.shadows)
    {
        const float dx = s->m_position.x - focus.x, dy = s->m_position.y - focus.y, dz = s->m_position.z - focus.z;
        // The small offset keeps an ordinary shadow that stands right on the focus behind the
        // priority ones, whose key is exactly 0.
        s->m_distanceSq = s->m_priority ? 0.0f : dx * dx + dy * dy + dz * dz + 0.0001f;
    }
    std::sort(m.shadows.begin(), m.shadows.end(),
              [](const CShadow* a, const CShadow* b) { return a->m_distanceSq < b->m_distanceSq; });
}

void IJoinTransition(CShadow* s, int32_t group)
{
    ASSERT_TEXT(!s->m_inProximityTransition, "m_inProximityTransition == false");
    IModule().transition.Add(s);
    s->m_alpha = 1;
    s->m_fadeRate = SHADOW_TRANSITION_RATE;
    s->m_pendingGroup = group;
    s->m_inProximityTransition = true;
}

void IEndTransitionNow()
{
    ShadowModule& m = IModule();
    for (CShadow* s : m.transition)
    {
        s->m_pendingGroup = -1;
        s->m_inProximityTransition = false;
        s->m_alpha = 1;
        s->m_fadeRate = 0;
    }
    m.transition.SetCount(0);
}

// Gives every texture to the nearest shadows at once (a priority shadow was made).
void IReassignNow(const Vec3& focus)
{
    ShadowModule& m = IModule();
    IEndTransitionNow();
    ISort(focus);
    m.changed.SetCount(0);
    unsigned next = 0;
    // Only gives the old texture back; new ones are taken in the last loop, after all the returns.
    // With nine textures all in use, a newcomer could otherwise ask for one before the shadow it
    // displaces has let go, and Pop would fail its assertion.
    const auto move = [&](CShadow* s, int32_t group)
    {
        m.pool.Push(s->m_group, s->m_textureIndex);
        s->m_textureIndex = -1;
        if (s->m_group == -1 || group == -1)
            s->m_refresh = true;
        s->m_group = group;
        m.changed.Add(s);
    };
    for (unsigned g = 0; g < m.pool.m_groupCount; ++g)
        for (uint32_t i = 0; i < m.pool.m_spec.table[g].count && next < m.shadows.Count(); ++i, ++next)
            if (m.shadows[next]->m_group != (int32_t)g)
                move(m.shadows[next], (int32_t)g);
    for (; next < m.shadows.Count(); ++next)
        if (m.shadows[next]->m_group != -1)
            move(m.shadows[next], -1);
    for (CShadow* s : m.changed)
    {
        s->m_textureIndex = m.pool.Pop(s->m_group);
        s->ShowLayerTexture();
    }
    m.changed.SetCount(0);
}

// Every shadow holding a texture becomes a blob (the pool is about to change).
void IAllToBlobs()
{
    // This must run before the pool is freed: Push checks the index against the textures, and a
    // shadow that kept its index would look up a texture that is gone.
    ShadowModule& m = IModule();
    for (CShadow* s : m.shadows)
        if (s->m_textureIndex != -1)
        {
            m.pool.Push(s->m_group, s->m_textureIndex);
            s->m_group = s->m_textureIndex = -1;
            s->m_refresh = true;
            s->ShowLayerTexture();
        }
    IEndTransitionNow();
}

void ICreateScratch()
{
    ShadowModule& m = IModule();
    if (!m.scratchTarget)
    {
        m.scratchTarget = GrTextureCreateRenderTarget({SHADOW_SCRATCH_SIZE, SHADOW_SCRATCH_SIZE}, 0);
        if (m.scratchTarget && GrDeviceExists())
            GrDeviceMarkTexturesUsed(HGrDevice(), 1, &m.scratchTarget);
    }
    if (!m.scratchQuad && m.scratchTarget)
    {
        const int32_t op = GR_TEXOP_LOAD;
        const uint32_t texFlags = 0;
        const HGrMaterial material = GrMaterialCreate(1, &m.scratchTarget, &op, &texFlags, nullptr, nullptr, 0x100, 0);
        // The identity projection is a perspective of 90 degrees whose near plane lies at depth
        // 1/1024 (w is the depth): a square of half-width 1/1024 at that depth covers exactly
        // the whole target. A larger square would stretch the scratch picture over the target,
        // filling it with the silhouette's middle.
        const Rect rect = {-SHADOW_COPY_DEPTH, -SHADOW_COPY_DEPTH, SHADOW_COPY_DEPTH, SHADOW_COPY_DEPTH};
        for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
        {
            GrTransformPush(t);
            GrTransformSetIdentity(t);
        }
        m.scratchQuad = GrBuildRectModel(&rect, SHADOW_COPY_DEPTH, 1, material);
        GrModelSetTransform(m.scratchQuad, 0);
        GrModelUpdateFrustum(m.scratchQuad);
        for (unsigned t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
            GrTransformPop(t, 1);
        HandleCloseSafe(material);
    }
}

void IReleaseScratch()
{
    ShadowModule& m = IModule();
    HandleCloseSafe(m.scratchQuad);
    HandleCloseSafe(m.scratchTarget);
    m.scratchQuad = {};
    m.scratchTarget = {};
}

} // namespace

// ---- Module ----

void AvShadowInitialize()
{
    ShadowModule& m = IModule();
    if (m.initialized)
        return;
    const EnvLightGroup* light = MapIsCreated() ? MapGetEnvLight(1) : nullptr;
    // The angle is read once, so the light direction holds until the module is started again;
    // without a map it is 40 degrees. The clamp bounds the stretch: the cotangent lies between
    // about 1.19 at 40 degrees and 0.09 at 85, and the sine is never 0 in the division below.
    const float angle = std::clamp(light ? light->sunAngle : SHADOW_LIGHT_MIN, SHADOW_LIGHT_MIN, SHADOW_LIGHT_MAX);
    m.lightSin = std::sin(angle);
    m.lightCos = std::cos(angle);
    m.lightCot = m.lightCos / m.lightSin;
    char16_t name[8];
    FileMakeArchivePath(AV_SHADOW_BLOB_FILE, name);
    m.blobTexture = GrTextureCreateFromFile(name, 0x20);
    ICreateScratch();
    m.pool.Build(ICaps());
    m.initialized = true;
}

void AvShadowShutdown()
{
    ShadowModule& m = IModule();
    if (!m.initialized)
        return;
    IAllToBlobs();
    m.pool.Free();
    IReleaseScratch();
    HandleCloseSafe(m.blobTexture);
    m.blobTexture = {};
    m.renderModels.Clear();
    m.initialized = false;
}

unsigned AvShadowGetQuality()
{
    return IModule().quality;
}

void AvShadowSetQuality(unsigned level)
{
    ShadowModule& m = IModule();
    const ShadowSpec spec = ISpecForLevel(level);
    if (level == m.quality)
        return;
    m.quality = level;
    if (level < 2)
        IReleaseScratch();
    else if (m.initialized)
        ICreateScratch();
    if (spec == m.pool.m_spec)
        return;
    if (!m.initialized)
    {
        m.pool.m_spec = spec;
        return;
    }
    if (!(ICaps() & GR_CAPS_RENDER_TARGETS))
        return;
    // The silhouettes fall back to blobs before their textures go. The next proximity update can
    // then fade the nearest shadows into the new pool.
    IAllToBlobs();
    m.pool.Free();
    m.pool.m_spec = spec;
    m.pool.Build(ICaps());
}

float AvShadowDistanceMax()
{
    // The player's setting, not the level in force: a cinematic lowers the level to blobs only
    // but keeps the distance at which shadows end.
    return PrefGetEnum(AV_SHADOW_PREF) == 4 ? 2500.0f : 1500.0f;
}

float AvShadowDarkness(const EnvLightGroup* light)
{
    if (!light)
        return 0.75f;
    const uint8_t* l = light->sunColor; // blue, green, red
    const float lum = (0.71516f * l[1] + 0.212671f * l[2] + 0.072169f * l[0]) * light->sunIntensity;
    // A white sun at intensity 1 has a luminance of 255 and leaves only the ambient intensity, 0.2
    // for example; a black sun gives 1 plus the ambient and is cut to 0.75, the same value as
    // without a light.
    return std::min(1 - lum / 255 + light->ambientIntensity, 0.75f);
}

// ---- Shadows ----

HShadow AvShadowCreate(HModel model, const Vec3* position, bool priority)
{
    ShadowModule& m = IModule();
    CShadow* s = new CShadow;
    s->m_position = *position;
    s->m_priority = priority;
    float r = 0, top = 0, bottom = 0;
    ModelGetCylinder(model, 0, &r, &top, &bottom);
    const float scale = ModelGetScale(model);
    // A model that reaches the silhouette limits when its shadow is made stays a blob for good:
    // the shadow is not entered in the shadow list, so neither ranking nor reassignment reaches
    // it.
    const bool tooLarge = scale * r >= SHADOW_REACH_MAX || scale * (top - bottom) >= SHADOW_HEIGHT_MAX;
    if (!tooLarge)
        for (unsigned g = 0; g < m.pool.m_groupCount; ++g)
            if (m.pool.m_pending[g] < m.pool.m_freeIndices[g].Count())
            {
                // Textures promised to shadows in transition do not count as free: with three free
                // and three pending the newcomer becomes a blob, with two pending it takes one.
                s->m_group = (int32_t)g;
                s->m_textureIndex = m.pool.Pop((int32_t)g);
                break;
            }
    if (s->m_group == -1)
    {
        s->UpdateBlob(model, 0);
    }
    else
    {
        m.renderModels.SetCount(0);
        ModelUpdate(model, 0, &m.renderModels, SHADOW_MODEL_UPDATE_FLAGS);
        s->Measure();
    }
    if (!tooLarge)
        m.shadows.Add(s);
    const HShadow handle = HandleCreate<HShadow>(s);
    if (priority) // even a blob: the textures go to the figures nearest the controlled agent
        IReassignNow(*position);
    return handle;
}

// Stores the position even for an invisible shadow, since the proximity ranking reads it. True
// means that ModelUpdate has already run on the model with this frame's time; on false nothing
// here has advanced it.
bool AvShadowUpdate(HShadow shadow, HModel model, const Vec3* position, uint32_t plane, float seconds, float speed,
                    float eyeDistance)
{
    CShadow* s = IFromHandle(shadow);
    s->m_position = *position;
    if (s->Fade(seconds, eyeDistance) == 0)
        return false;
    if (s->m_textureIndex == -1)
    {
        s->UpdateBlob(model, plane);
        return false;
    }
    s->Render(model, plane, seconds, speed);
    return true;
}

void AvShadowFadeOut(HShadow shadow, float seconds)
{
    CShadow* s = IFromHandle(shadow);
    s->m_alpha = 1;
    // The rate is alpha per second, so 2 seconds give 0.5. Zero seconds starts no fade and leaves
    // the alpha at 1.
    s->m_fadeRate = seconds != 0 ? 1 / seconds : 0;
}

// ---- Proximity ----

void AvShadowUpdateProximity(uint32_t focusAgent)
{
    const CAvAgent* view = focusAgent ? ManagerFindAgent(focusAgent) : nullptr;
    AvShadowUpdateProximityAt(view ? view->m_position : Vec3{0, 0, 0});
}

void AvShadowUpdateProximityAt(const Vec3& focus)
{
    ShadowModule& m = IModule();
    // A running transition has already promised textures by group, so no new ranking starts until
    // the transition list is empty again.
    if (!m.shadows.Count() || m.transition.Count())
        return;
    ISort(focus);
    unsigned next = 0;
    // With nine textures and ten shadows, the first nine in the ranking should hold one. If a blob
    // has moved up to fifth place, it joins with group 0 and raises the pending count to 1, while
    // the texture holder now in tenth place joins with -1; both fade out at the same rate.
    for (unsigned g = 0; g < m.pool.m_groupCount; ++g)
    {
        m.pool.m_pending[g] = 0;
        for (uint32_t i = 0; i < m.pool.m_spec.table[g].count && next < m.shadows.Count(); ++i, ++next)
        {
            CShadow* s = m.shadows[next];
            if (s->m_group != (int32_t)g)
            {
                IJoinTransition(s, (int32_t)g);
                ++m.pool.m_pending[g];
            }
        }
    }
    for (; next < m.shadows.Count(); ++next)
        if (m.shadows[next]->m_textureIndex != -1)
            IJoinTransition(m.shadows[next], -1);
}

void AvShadowEndTransition()
{
    ShadowModule& m = IModule();
    // Fade drops the flag when the fade-out ends, so this returns early while the first entry is
    // still fading. From then on Fade no longer applies m_alpha, so the swap has to come before
    // the next update, or the old look would show again at its distance fade.
    if (!m.transition.Count() || m.transition[0]->m_inProximityTransition)
        return;
    // The textures go back before any is taken, since a full pool has none to offer until the
    // displaced shadows have returned theirs.
    for (CShadow* s : m.transition)
    {
        m.pool.Push(s->m_group, s->m_textureIndex);
        s->m_textureIndex = -1;
        s->m_refresh = true;
    }
    for (CShadow* s : m.transition)
    {
        s->m_textureIndex = m.pool.Pop(s->m_pendingGroup);
        s->m_group = s->m_pendingGroup;
        s->m_pendingGroup = -1;
        // The new look starts invisible, and the negative rate brings it to full strength in a
        // quarter of a second.
        s->m_alpha = 0;
        s->m_fadeRate = -SHADOW_TRANSITION_RATE;
        s->m_inProximityTransition = false;
        s->ShowLayerTexture();
    }
    for (unsigned g = 0; g < m.pool.m_groupCount; ++g)
        m.pool.m_pending[g] = 0;
    m.transition.SetCount(0);
}

// ---- Tests and diagnostics ----

AvShadowInfo AvShadowGetInfo(HShadow shadow)
{
    const CShadow* s = IFromHandle(shadow);
    const CMapOverlay* overlay = s->m_overlay ? MapOverlayFromHandle(s->m_overlay) : nullptr;
    return {s->m_group,
            s->m_textureIndex,
            s->m_alpha,
            s->m_inProximityTransition,
            overlay != nullptr,
            overlay ? overlay->color : 0,
            overlay && (overlay->flags & MAP_OVERLAY_HIDDEN)};
}

unsigned AvShadowGetPoolSize()
{
    // Counts the textures built, in use or free; it is 0 without render targets and at levels
    // below 2.
    return IModule().pool.m_texture.Count();
}

unsigned AvShadowGetTransitionCount()
{
    return IModule().transition.Count();
}
