// The pregame's backdrop scenes: the shared base, the chapter content and the four chapters.
#include "Vy/Ui/UiPregameBackdrop.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Water/MapWater.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Vy/Ui/UiPregameScene.h"

#include <cmath>

namespace
{

constexpr unsigned BACKDROP_VIEW = 1;
constexpr Vec3 BACKDROP_UP = {0, 0, -1};
constexpr uint32_t SEQ_CAMERA = 0x300016BD;
constexpr uint32_t SEQ_MARKER = 0x3001B0A7;
constexpr uint32_t MARKER_PLAY_FLAGS = 6;
constexpr float MARKER_POSE_TIME = 100;
constexpr unsigned MARKER_STAND_INDEX = 3; // the fourth marker point
constexpr uint32_t POINT_HEAD = 0x9A20;
constexpr float SLOW_MODEL_RATE = 0.05f;
constexpr float BIRD_SCALE_BASE = 0.75f;
constexpr uint32_t FILE_FLAGS_PLAIN = 0xA2;
constexpr uint32_t FILE_FLAGS_SHOWN = 0x22;
constexpr uint32_t BIRD_FLAGS_CHAPTER1 = 2;
constexpr float DEPTH_NEAR = 4999;
constexpr float DEPTH_FAR = 5000;

struct PreLight
{
    uint32_t color;
    float intensity;
};

// The water's look in a scene: the default record with these changes.
struct PreWaterLook
{
    float fields[8]; // pattern scale to reflect scale
    uint8_t absorptionAlpha, tintAlpha;
};

// What a chapter's scene is made of.
struct PreContent
{
    unsigned chapter;
    uint32_t environment;
    uint32_t birdPath;     // 0: no birds
    uint32_t birdPathPlay; // play flags of the path sequence
    uint32_t sky;
    uint32_t pedestal;     // 0: none; placed at the stand point
    uint32_t standModel;   // another model placed at the stand point, 0: none
    uint32_t decoration[3];
    uint32_t glass[2];     // drawn over the finished scene with it as their texture 5; 0: none
    PreLight main, secondary;
    float alpha, beta;
    uint32_t fogColor;
    float fogNear, fogFar;
    bool camera; // the login camera path and the camera lock
    bool ownZone;
    PreLight zoneA, zoneASecondary, zoneB;
    Vec3 zoneADirection;
    bool water;
    PreWaterLook waterLook;
    float postValue;    // the post-processing's bloom
    uint32_t postColor; // its tint colour (0xRRGGBB), 0: none
    bool postEveryFrame;
};

const PreContent CONTENT[4] = {
    {1, 386733, 386736, 0, 0, 0, 0, {386743, 0, 0}, {0, 0}, {0xD1A486, 0.347f}, {0x626270, 1.0f}, 5.480334f,
     0.1396263f, 0xFF242A2A, 0, 26000, true, false, {}, {}, {}, {}, false, {}, 0.337f, 0xF79C43, false},
    {2, 386797, 164367, 2, 386815, 386747, 164374, {0, 0, 0}, {0, 0}, {0xD1A486, 1.0f}, {0x626270, 1.0f}, 0.103212f,
     2.063604f, 0xFF242A2A, 0, 26000, false, false, {}, {}, {}, {}, true,
     {{4.084084f, 1.69f, 1.409409f, 0.802803f, 0.802803f, 0.01f, 0.3f, 0.992993f}, 255, 30}, 0.48f, 0xF79C43, false},
    {3, 164364, 164367, 2, 301044, 164377, 164374, {229377, 229431, 0}, {229360, 229361}, {0xF5DCD2, 0.8f},
     {0x623458, 0.3f}, 0.278309f, 0, 0xFF0E162B, 1190, 13503, false, true, {0xD1A486, 0.25f}, {0x505050, 0.79f},
     {0xF5DCD2, 0.4f}, {0.155885f, -0.935601f, 0.316783f}, true,
     {{1.761762f, 0.736737f, 0.8008f, 0.638639f, 1.0f, 0.1001f, 0.3f, 0.992993f}, 219, 22}, 0.5f, 0, false},
    {4, 301007, 0, 0, 301069, 164377, 0, {301016, 301026, 0}, {229360, 0}, {0x504946, 0.8f}, {0x344D63, 0.35f},
     0.278309f, 0, 0xFF111523, 1190, 13503, false, true, {0xB79257, 0.553554f}, {0x2B558B, 0.503504f},
     {0x504946, 0.618218f}, {-0.263263f, -0.801802f, -0.177177f}, false, {}, 0.5f, 0, true},
};

// The water's record: the map layer's default look, the still surface at the ground (level 0, no
// waves, so the mirrored view meets it) and the scene's own pattern, waves, fresnel, specular and
// colour strengths.
WaterParams PreWaterLookOf(const PreWaterLook& look)
{
    WaterParams p = MapWaterGetDefaultParams();
    p.level = 0;
    p.waveAmplitude = 0;
    float* const fields[8] = {&p.patternScale, &p.pattern2Scale, &p.patternSpeed, &p.waveScale,
                              &p.waveSpeed,    &p.fresnel,       &p.specular,     &p.reflectScale};
    for (unsigned i = 0; i < 8; ++i)
        *fields[i] = look.fields[i];
    p.absorption[3] = look.absorptionAlpha;
    p.tint[3] = look.tintAlpha;
    return p;
}

// Chapter 1's own models that the table's columns do not hold.
constexpr uint32_t CHAPTER1_CAMERA = 386737;
constexpr uint32_t CHAPTER1_MARKER = 386738;
constexpr uint32_t CHAPTER4_HALO = 301072;
constexpr uint32_t WATER_PATTERN = 154525;
constexpr uint32_t WATER_PERTURBATION = 157020;
constexpr uint32_t WATER_REFLECT_QUALITY = 1;
constexpr uint8_t WATER_SUN_COLOR[3] = {0x98, 0xFF, 0xFF};
constexpr unsigned GLASS_SURFACE_SLOT = 5;

HModel IBackdropModel(uint32_t fileId, uint32_t flags)
{
    if (!fileId)
        return HModel();
    char16_t path[8];
    FileMakeArchivePath(fileId, path);
    return ModelCreateFromFile(path, {0, 0, 0}, flags, nullptr);
}

void IBackdropColor(uint32_t rgb, uint8_t out[3])
{
    out[0] = (uint8_t)(rgb >> 16);
    out[1] = (uint8_t)(rgb >> 8);
    out[2] = (uint8_t)rgb;
}

HGrLight IDirectional(HGrLightZone zone, const PreLight& light, const PreLight& secondary, const Vec3& direction)
{
    uint8_t color[3], second[3];
    IBackdropColor(light.color, color);
    IBackdropColor(secondary.color, second);
    HGrLight handle = zone ? GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, color, light.intensity)
                           : GrLightCreate(GR_LIGHT_DIRECTIONAL, color, light.intensity);
    GrLightSetSecondaryColor(handle, second, secondary.intensity);
    GrLightSetDirection(handle, &direction, 0);
    GrLightEnable(handle);
    return handle;
}

Vec3 IFlatNormal(Vec3 v)
{
    v.z = 0;
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 ? Vec3{v.x / length, v.y / length, 0} : Vec3{0, 0, 0};
}

// A facing the model layer takes: a direction of length 1; a model cannot face nowhere, so a
// zero facing becomes +x.
Vec3 IPlacingFacing(const Vec3& facing)
{
    const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y + facing.z * facing.z);
    if (!(length > 0))
        return {1, 0, 0};
    return {facing.x / length, facing.y / length, facing.z / length};
}

// The view of a pass: mirrored below the water line for the reflection, and without sideways
// movement for the sky.
void IBackdropView(const Vec3& eye, const Vec3& lookAt, bool mirror, bool sky)
{
    Vec3 e = eye, l = lookAt;
    if (sky)
    {
        l.x -= e.x;
        l.y -= e.y;
        e.x = e.y = 0;
    }
    if (mirror)
    {
        e.z = -e.z;
        l.z = -l.z;
    }
    GrTransformSetIdentity(BACKDROP_VIEW);
    GrTransformLookAt(BACKDROP_VIEW, e, l, BACKDROP_UP);
}

void IBackdropModelView()
{
    Vec3 centre, ray;
    GrTransformScreenToWorld(&centre, 0, 0, 0);
    GrTransformGetScreenRay(&ray, 0, 0);
    ModelSetView(centre.x, centre.y, centre.z, ray.x, ray.y, ray.z);
}

// A chapter's scene from its content.
class CPreChapter : public PreEnvironment
{
public:
    explicit CPreChapter(const PreContent& content) : m_content(content) {}

    HGrLightZone LightZone() override { return m_content.ownZone ? m_zone : HGrLightZone(); }

    void StandPoint(Vec3* position, Vec3* facing) override
    {
        IFindStand();
        if (position)
            *position = m_stand;
        // Without a stand heading (no stand point, or one pointing straight up or down) the
        // character faces along x, as the pedestal does: a zero heading is no direction to place
        // a model by.
        if (facing)
            *facing = IPlacingFacing(m_facing);
    }

    bool LocksCamera() const override { return m_content.camera; }
    uint32_t TextureModeWish() const override { return m_content.chapter >= 3 ? 1 : 0; }

protected:
    void ChapterLoad() override
    {
        const uint32_t flags = m_content.chapter <= 2 ? FILE_FLAGS_PLAIN : FILE_FLAGS_SHOWN;
        m_environment = IBackdropModel(m_content.environment, flags);
        m_sky = IBackdropModel(m_content.sky, FILE_FLAGS_PLAIN);
        m_pedestal = IBackdropModel(m_content.pedestal, flags);
        m_standModel = IBackdropModel(m_content.standModel, flags);
        for (unsigned i = 0; i < 3; ++i)
            m_decoration[i] = IBackdropModel(m_content.decoration[i], flags);
        for (unsigned i = 0; i < 2; ++i)
            m_glass[i] = IBackdropModel(m_content.glass[i], flags);
        if (m_content.water)
        {
            m_water = MapWaterCreateEmpty();
            char16_t path[8];
            FileMakeArchivePath(WATER_PATTERN, path);
            MapWaterSetPatternTexture(m_water, path);
            FileMakeArchivePath(WATER_PERTURBATION, path);
            MapWaterSetPerturbationTexture(m_water, path);
            MapWaterSetReflectQuality(m_water, WATER_REFLECT_QUALITY);
            m_waterLook = PreWaterLookOf(m_content.waterLook);
        }
        if (m_content.birdPath)
        {
            m_birdPath = IBackdropModel(m_content.birdPath, flags);
            ModelPlaySequenceById(m_birdPath, MdlSeqId{PRE_SEQ_BIRD_PATH}, m_content.birdPathPlay);
            const uint32_t birdFlags = m_content.chapter == 1 ? BIRD_FLAGS_CHAPTER1 : flags;
            for (HModel& bird : m_birds)
            {
                bird = IBackdropModel(m_content.birdPath, birdFlags);
                ModelPlaySequenceById(bird, MdlSeqId{PRE_SEQ_BIRD_FLAP}, 0);
                ModelSetScale(bird, BIRD_SCALE_BASE + (float)(RandomUnsigned() % 51) / 100);
                m_birdPhase[&bird - m_birds] = (float)(RandomUnsigned() % 50) * 0.01f;
            }
        }
        if (m_content.camera)
        {
            m_camera = IBackdropModel(CHAPTER1_CAMERA, flags);
            ModelPlaySequenceById(m_camera, MdlSeqId{SEQ_CAMERA}, 0);
            m_marker = IBackdropModel(CHAPTER1_MARKER, flags);
            ModelPlaySequenceById(m_marker, MdlSeqId{SEQ_MARKER}, MARKER_PLAY_FLAGS);
        }
        if (m_content.chapter == 4)
            m_halo = IBackdropModel(CHAPTER4_HALO, flags);
        ISetPostProcessing();
        m_mainDirection = PreLightDirection(m_content.alpha, m_content.beta);
        m_main = IDirectional(HGrLightZone(), m_content.main, m_content.secondary, m_mainDirection);
        if (m_content.ownZone)
        {
            m_zone = GrLightZoneCreate(0);
            m_zoneA = IDirectional(m_zone, m_content.zoneA, m_content.zoneASecondary, m_content.zoneADirection);
            m_zoneB = IDirectional(m_zone, m_content.zoneB, {0, 0}, m_mainDirection);
        }
    }

    void ChapterUnload() override
    {
        HModel* models[] = {&m_environment, &m_sky, &m_pedestal, &m_standModel, &m_birdPath,
                            &m_camera,      &m_marker, &m_halo};
        for (HModel* model : models)
            HandleCloseSafe(*model);
        for (HModel& model : m_decoration)
            HandleCloseSafe(model);
        for (HModel& model : m_glass)
            HandleCloseSafe(model);
        HandleCloseSafe(m_variant);
        m_variantFile = 0;
        m_glassSurface = HGrTexture();
        MapWaterDestroy(m_water);
        m_water = nullptr;
        for (HModel& bird : m_birds)
            HandleCloseSafe(bird);
        HandleCloseSafe(m_main);
        HandleCloseSafe(m_zoneA);
        HandleCloseSafe(m_zoneB);
        HandleCloseSafe(m_zone);
        m_standFound = false;
    }

    void ChapterActivate() override
    {
        uint8_t color[3], second[3];
        IBackdropColor(m_content.main.color, color);
        IBackdropColor(m_content.secondary.color, second);
        GrLightSetColor(m_main, color, m_content.main.intensity);
        GrLightSetSecondaryColor(m_main, second, m_content.secondary.intensity);
        GrLightSetDirection(m_main, &m_mainDirection, 0);
    }

    void ChapterRender(float t, const Vec3& eye, const Vec3& lookAt) override
    {
        IFindStand();
        const HGrDevice device;
        IChooseVariant(device);
        if (m_content.postEveryFrame)
            ISetPostProcessing();
        const uint32_t fog = m_content.fogColor;
        GrDeviceSetFog(device, &fog, m_content.fogNear, m_content.fogFar);
        GrDeviceSetDepthRange(device, DEPTH_NEAR, DEPTH_FAR);
        if (m_water)
        {
            uint32_t reflect = 0;
            MapWaterUpdate(m_water, t, eye, m_mainDirection, WATER_SUN_COLOR, m_waterLook, &reflect);
            if (reflect)
            {
                // The scene mirrored in the water line. The models have now advanced by this
                // frame's time; the main pass draws them without advancing them again.
                IPass(t, eye, lookAt, true);
                MapWaterRenderReflection(m_water, m_drawFrame.Count(), m_drawFrame.Ptr());
                m_drawFrame.Clear();
                ++m_reflections;
                t = 0;
            }
        }
        IPass(t, eye, lookAt, false);
        // The frame clears colour and depth to the fog colour before it draws: the scene stands
        // behind everything the interface shows, so nothing of an earlier frame (a closed dialog)
        // may stay where the scene's models do not reach.
        PostProcUpdate(t);
        PostProcRenderFrame(&m_drawFrame, &m_drawSecond, 1, &fog);
        m_drawFrame.Clear();
        m_drawSecond.Clear();
    }

    void ChapterOnSelect() override
    {
        if (!m_selected)
            return;
        if (m_content.chapter == 4 && m_halo)
        {
            // The default heading (1, 1, 0) and a point's direction are placed as unit
            // directions.
            Vec3 head = {0, 0, -60}, heading = {1, 1, 0};
            UiChModelGetPoint(m_selected, POINT_HEAD, &head, &heading);
            ModelSetPosition(m_halo, head, IPlacingFacing(heading));
        }
    }

    bool ChapterCameraPath(float t, Vec3* eye, Vec3* lookAt, float* fov) override
    {
        if (!m_content.camera || !m_camera)
            return false;
        ModelUpdate(m_camera, t, nullptr, MODEL_UPDATE_NO_DRAW);
        Vec3 position;
        float rotation[4];
        ModelGetCamera(m_camera, 0, &position, rotation, fov);
        *eye = {-position.x, -position.y, -position.z};
        *lookAt = {eye->x, eye->y - 1, eye->z};
        return true;
    }

private:
    // The scene's look through post-processing: its bloom and, in the first two scenes, a tint
    // towards the evening colour as strong as the bloom (saturation unchanged).
    void ISetPostProcessing()
    {
        PostProcSetBloom(m_content.postValue, 0);
        if (m_content.postColor)
            PostProcSetTintBase(m_content.postValue, 0xFF000000u | m_content.postColor, 1.0f);
    }

    // One pass of the scene into m_drawFrame (the sky first, then the main list; the water last in
    // the main pass) and the glass into the second list: the main pass or, mirrored, the
    // reflection.
    void IPass(float t, const Vec3& eye, const Vec3& lookAt, bool mirror)
    {
        IBackdropView(eye, lookAt, mirror, false);
        IBackdropModelView();
        UpdateWind(t);
        IAdvance(m_environment, t, &m_drawMain);
        for (HModel model : m_decoration)
            IAdvance(model, m_content.chapter == 1 ? t * SLOW_MODEL_RATE : t, &m_drawMain);
        IAdvance(m_variant, t, &m_drawMain);
        IAdvance(m_standModel, t, &m_drawMain);
        IAdvance(m_pedestal, t, &m_drawMain);
        if (!mirror)
            IAdvanceGlass(t);
        if (m_selected)
            UiChModelAppendModels(m_selected, &m_drawMain);
        if (m_halo && m_selected)
            IAdvance(m_halo, t, &m_drawMain);
        IAdvanceBirds(t);
        GrModelUpdateFrustums(m_drawMain.Count(), m_drawMain.Ptr());
        GrModelUpdateFrustums(m_drawSecond.Count(), m_drawSecond.Ptr());
        if (m_content.ownZone)
        {
            GrModelSetLightZone(m_drawMain.Count(), m_drawMain.Ptr(), m_zone);
            GrModelSetLightZone(m_drawSecond.Count(), m_drawSecond.Ptr(), m_zone);
        }
        m_drawFrame.Clear();
        if (m_sky)
        {
            IBackdropView(eye, lookAt, mirror, true);
            IAdvance(m_sky, t, &m_drawFrame);
            GrModelUpdateFrustums(m_drawFrame.Count(), m_drawFrame.Ptr());
            IBackdropView(eye, lookAt, mirror, false);
        }
        for (HGrModel model : m_drawMain)
            m_drawFrame.Add(model);
        m_drawMain.Clear();
        if (m_water && !mirror)
        {
            const unsigned first = m_drawFrame.Count();
            MapWaterCollectModel(m_water, &m_drawFrame);
            if (m_drawFrame.Count() > first)
                GrModelUpdateFrustums(m_drawFrame.Count() - first, m_drawFrame.Ptr() + first);
        }
    }

    // The glass shows the finished scene through it (post-processing surface 6 in its texture 5)
    // and is drawn over that scene, so only while the surface exists.
    void IAdvanceGlass(float t)
    {
        const HGrTexture surface = PostProcGetSurface(POST_SURFACE_SCENE);
        if (!(surface == m_glassSurface))
        {
            m_glassSurface = surface;
            for (HModel glass : m_glass)
                if (glass)
                    ModelSetTexture(glass, GLASS_SURFACE_SLOT, surface);
        }
        if (!surface)
            return;
        for (HModel glass : m_glass)
            IAdvance(glass, t, &m_drawSecond);
    }

    // The fourth scene's landmark in the variant the device can afford, made when first wanted
    // or when the device's answer changes.
    void IChooseVariant(HGrDevice device)
    {
        if (m_content.chapter != 4)
            return;
        const uint32_t file = PreFourthSceneVariant(GrDeviceGetMetric(device, GR_METRIC_CAPS),
                                                    GrDeviceGetMetric(device, GR_METRIC_MATERIAL_LEVEL));
        if (file == m_variantFile && m_variant)
            return;
        HandleCloseSafe(m_variant);
        m_variantFile = file;
        m_variant = IBackdropModel(file, FILE_FLAGS_SHOWN);
    }

    void IAdvance(HModel model, float t, TArray<HGrModel>* list)
    {
        if (model)
            ModelUpdate(model, t, list, 0);
    }

    void IAdvanceBirds(float t)
    {
        if (!m_birdPath || m_birdsBroken)
            return;
        ModelUpdate(m_birdPath, t, nullptr, MODEL_UPDATE_NO_DRAW);
        if (!ModelIsLoaded(m_birdPath))
            return;
        TArray<Vec3> positions(BIRD_MODELS), headingPoints(BIRD_MODELS), directions(BIRD_MODELS);
        ModelCollectPoints(m_birdPath, PRE_POINT_MARKER, &positions, nullptr);
        ModelCollectPoints(m_birdPath, PRE_POINT_HEADING, &headingPoints, &directions);
        Vec3 place[BIRD_MODELS], facing[BIRD_MODELS];
        if (!PreBirdPlaces(positions, directions, place, facing))
        {
            m_birdsBroken = true; // logged once; the path's points do not change
            return;
        }
        for (unsigned i = 0; i < BIRD_MODELS; ++i)
        {
            ModelSetPosition(m_birds[i], place[i], IPlacingFacing(facing[i]));
            float dt = t;
            if (m_birdPhase[i] > 0 && ModelIsLoaded(m_birds[i]))
            {
                // Out of step: each bird starts a share of its first flap in.
                uint32_t count = 0, first = 0;
                ModelGetSequenceRange(m_birds[i], PRE_SEQ_BIRD_FLAP, &count, &first);
                MdlSeqInfo info = {};
                if (count)
                    ModelGetSequenceInfo(m_birds[i], first, &info);
                dt += m_birdPhase[i] * info.duration;
                m_birdPhase[i] = 0;
            }
            ModelUpdate(m_birds[i], dt, &m_drawMain, 0);
        }
    }

    // The stand point, found once its model has loaded.
    void IFindStand()
    {
        if (m_standFound)
            return;
        TArray<Vec3> positions(21), directions(21);
        TArray<HGrModel> posed(8); // posing only; nothing is drawn from here
        if (m_content.camera)
        {
            if (!m_marker)
                return;
            ModelUpdate(m_marker, 0, &posed, 0);
            if (!ModelIsLoaded(m_marker))
                return;
            ModelUpdate(m_marker, MARKER_POSE_TIME, &posed, 0);
            ModelCollectPoints(m_marker, PRE_POINT_MARKER, &positions, &directions);
            m_standFound = true;
            if (positions.Count() <= MARKER_STAND_INDEX || directions.Count() <= MARKER_STAND_INDEX)
            {
                LogMsg(LOG_ERROR, "Pregame: the marker model has %u marker points, not four",
                       positions.Count());
                return;
            }
            m_stand = positions[MARKER_STAND_INDEX];
            m_facing = IFlatNormal(directions[MARKER_STAND_INDEX]);
        }
        else
        {
            if (!m_environment)
                return;
            ModelUpdate(m_environment, 0, &posed, 0);
            if (!ModelIsLoaded(m_environment))
                return;
            ModelCollectPoints(m_environment, PRE_POINT_STAND, &positions, &directions);
            m_standFound = true;
            if (positions.Count())
            {
                m_stand = positions[0];
                m_facing = directions.Count() ? IFlatNormal(directions[0]) : Vec3{0, 0, 0};
            }
        }
        HModel placed[] = {m_pedestal, m_standModel};
        for (HModel model : placed)
            if (model)
                ModelSetPosition(model, m_stand, IPlacingFacing(m_facing));
    }

    const PreContent& m_content;
    HModel m_environment, m_sky, m_pedestal, m_standModel, m_birdPath, m_camera, m_marker, m_halo;
    HModel m_decoration[3];
    HModel m_glass[2];
    HGrTexture m_glassSurface; // the surface the glass was last given (compared only)
    HModel m_variant;
    uint32_t m_variantFile = 0;
    MapWater* m_water = nullptr;
    WaterParams m_waterLook = {};
    HModel m_birds[BIRD_MODELS];
    bool m_birdsBroken = false;
    float m_birdPhase[BIRD_MODELS] = {};
    HGrLight m_main, m_zoneA, m_zoneB;
    HGrLightZone m_zone;
    Vec3 m_mainDirection = {0, 0, 0};
    bool m_standFound = false;
    Vec3 m_stand = {0, 0, 0};
    Vec3 m_facing = {0, 0, 0};
};

class CPreChapter1 : public CPreChapter
{
public:
    CPreChapter1() : CPreChapter(CONTENT[0]) {}
};

class CPreChapter2 : public CPreChapter
{
public:
    CPreChapter2() : CPreChapter(CONTENT[1]) {}
};

class CPreChapter3 : public CPreChapter
{
public:
    CPreChapter3() : CPreChapter(CONTENT[2]) {}
};

class CPreChapter4 : public CPreChapter
{
public:
    CPreChapter4() : CPreChapter(CONTENT[3]) {}
};

} // namespace

unsigned PreChapterOfScene(uint32_t scene)
{
    return scene <= 2 ? scene + 1 : 4;
}

Vec3 PreLightDirection(float alpha, float beta)
{
    const float ca = std::cos(alpha);
    return {std::cos(beta) * ca, std::sin(beta) * ca, std::sin(alpha)};
}

Vec3 PreWindAt(float phase)
{
    const float a = std::sin(2.223f * phase);
    const float b = std::sin(3.223f * phase + 0.1243123f);
    const float length = std::sqrt(a * a + b * b);
    if (length <= 0)
        return {0, 0, 0};
    return {PRE_WIND_STRENGTH * (a / length), PRE_WIND_STRENGTH * (b / length), 0};
}

bool PreBirdPlaces(const TArray<Vec3>& positions, const TArray<Vec3>& directions, Vec3* place, Vec3* facing)
{
    if (positions.Count() != BIRD_MODELS || directions.Count() != BIRD_MODELS)
    {
        LogMsg(LOG_ERROR, "Pregame: the bird path has %u positions and %u headings, not %u; no birds",
               positions.Count(), directions.Count(), BIRD_MODELS);
        return false;
    }
    for (unsigned i = 0; i < BIRD_MODELS; ++i)
    {
        place[i] = positions[i];
        facing[i] = IFlatNormal(directions[i]);
    }
    return true;
}

uint32_t PreFourthSceneVariant(uint32_t caps, uint32_t materialLevel)
{
    return (caps & GR_CAPS_PIXEL_SHADER_1_4) && materialLevel >= 2 ? PRE_FOURTH_VARIANT_HIGH : PRE_FOURTH_VARIANT_LOW;
}

PreEnvironment::~PreEnvironment() = default;

void PreEnvironment::Release()
{
    if (m_loaded)
    {
        ChapterUnload();
        m_loaded = 0;
        // The scene's post-processing look is its own: its bloom and tint go back to none, so
        // that what follows it (creation, the world) does not inherit them; fades that others
        // started are left alone.
        PostProcSetBloom(0, 0);
        PostProcSetTintBase(0, 0xFFFFFFFFu, 1.0f);
    }
    delete this;
}

void PreEnvironment::Load()
{
    ModelSetView(0, 0, 0, 0, 0, 0);
    PostProcResetEffects();
    ChapterLoad();
    m_started = 1;
    m_loaded = 1;
}

void PreEnvironment::Start()
{
    ASSERT_TEXT(m_loaded, "m_loaded");
    ChapterActivate();
}

void PreEnvironment::Render(float t, const Vec3& eye, const Vec3& lookAt)
{
    ChapterRender(t, eye, lookAt);
}

void PreEnvironment::Select(CUiChModel* model)
{
    m_selected = model;
    ChapterOnSelect();
}

bool PreEnvironment::CameraPath(float t, Vec3* eye, Vec3* lookAt, float* fov)
{
    return ChapterCameraPath(t, eye, lookAt, fov);
}

void PreEnvironment::UpdateWind(float t)
{
    m_windPhase += t;
    ModelSetWind(PreWindAt(m_windPhase));
}

PreEnvironment* PreEnvironmentCreate(uint32_t scene)
{
    switch (PreChapterOfScene(scene))
    {
    case 1:
        return new CPreChapter1;
    case 2:
        return new CPreChapter2;
    case 3:
        return new CPreChapter3;
    default:
        return new CPreChapter4;
    }
}
