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
    PreLight main, secondary;
    float alpha, beta;
    uint32_t fogColor;
    float fogNear, fogFar;
    bool camera; // the login camera path and the camera lock
    bool ownZone;
    PreLight zoneA, zoneASecondary, zoneB;
    Vec3 zoneADirection;
};

const PreContent CONTENT[4] = {
    {1, 386733, 386736, 0, 0, 0, 0, {386743, 0, 0}, {0xD1A486, 0.347f}, {0x626270, 1.0f}, 5.480334f, 0.1396263f,
     0xFF242A2A, 0, 26000, true, false, {}, {}, {}, {}},
    {2, 386797, 164367, 2, 386815, 386747, 164374, {0, 0, 0}, {0xD1A486, 1.0f}, {0x626270, 1.0f}, 0.103212f,
     2.063604f, 0xFF242A2A, 0, 26000, false, false, {}, {}, {}, {}},
    {3, 164364, 164367, 2, 301044, 164377, 164374, {229377, 229360, 229431}, {0xF5DCD2, 0.8f}, {0x623458, 0.3f},
     0.278309f, 0, 0xFF0E162B, 1190, 13503, false, true, {0xD1A486, 0.25f}, {0x505050, 0.79f}, {0xF5DCD2, 0.4f},
     {0.155885f, -0.935601f, 0.316783f}},
    {4, 301007, 0, 0, 301069, 164377, 0, {300852, 229360, 301016}, {0x504946, 0.8f}, {0x344D63, 0.35f}, 0.278309f, 0,
     0xFF111523, 1190, 13503, false, true, {0xB79257, 0.553554f}, {0x2B558B, 0.503504f}, {0x504946, 0.618218f},
     {-0.263263f, -0.801802f, -0.177177f}},
};

// Chapter 1's own models that the table's columns do not hold.
constexpr uint32_t CHAPTER1_CAMERA = 386737;
constexpr uint32_t CHAPTER1_MARKER = 386738;
constexpr uint32_t CHAPTER4_HALO = 301072;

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
        IBackdropView(eye, lookAt, false, false);
        IBackdropModelView();
        UpdateWind(t);
        IAdvance(m_environment, t, &m_drawMain);
        for (HModel model : m_decoration)
            IAdvance(model, m_content.chapter == 1 ? t * SLOW_MODEL_RATE : t, &m_drawMain);
        IAdvance(m_standModel, t, &m_drawMain);
        IAdvance(m_pedestal, t, &m_drawMain);
        if (m_selected)
            UiChModelAppendModels(m_selected, &m_drawMain);
        if (m_halo && m_selected)
            IAdvance(m_halo, t, &m_drawMain);
        IAdvanceBirds(t);
        GrModelUpdateFrustums(m_drawMain.Count(), m_drawMain.Ptr());
        if (m_content.ownZone)
            GrModelSetLightZone(m_drawMain.Count(), m_drawMain.Ptr(), m_zone);
        if (m_sky)
        {
            IBackdropView(eye, lookAt, false, true);
            IAdvance(m_sky, t, &m_drawSecond);
            GrModelUpdateFrustums(m_drawSecond.Count(), m_drawSecond.Ptr());
            IBackdropView(eye, lookAt, false, false);
        }
        const uint32_t fog = m_content.fogColor;
        GrDeviceSetFog(device, &fog, m_content.fogNear, m_content.fogFar);
        GrDeviceSetDepthRange(device, DEPTH_NEAR, DEPTH_FAR);
        // The frame clears colour and depth to the fog colour before it draws: the scene stands
        // behind everything the interface shows, so nothing of an earlier frame (a closed dialog)
        // may stay where the scene's models do not reach. The sky goes first.
        m_drawFrame.Clear();
        for (HGrModel model : m_drawSecond)
            m_drawFrame.Add(model);
        for (HGrModel model : m_drawMain)
            m_drawFrame.Add(model);
        PostProcUpdate(t);
        PostProcRenderFrame(&m_drawFrame, nullptr, 1, &fog);
        m_drawFrame.Clear();
        m_drawMain.Clear();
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

PreEnvironment::~PreEnvironment() = default;

void PreEnvironment::Release()
{
    if (m_loaded)
    {
        ChapterUnload();
        m_loaded = 0;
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
