// The pregame camera: each mode's targets, the jump out of the login camera path, the springs and
// the overview's turn, the mouse, zoom limits and the framing of short and tall characters.
#include "Vy/Ui/UiPregameCamera.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTransform.h"
#include "Vy/Ui/UiPregameBackdrop.h"
#include "Vy/Ui/UiPregameScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr float PI = 3.14159265f;

class CFlatScene : public PreEnvironment
{
public:
    explicit CFlatScene(bool path, bool locks = false) : m_path(path), m_locks(locks) {}
    HGrLightZone LightZone() override { return HGrLightZone(); }
    void StandPoint(Vec3* position, Vec3* facing) override
    {
        if (position)
            *position = {0, 0, 0};
        if (facing)
            *facing = {1, 0, 0};
    }
    bool LocksCamera() const override { return m_locks; }

protected:
    void ChapterLoad() override {}
    void ChapterUnload() override {}
    void ChapterActivate() override {}
    void ChapterRender(float, const Vec3&, const Vec3&) override {}
    bool ChapterCameraPath(float, Vec3* eye, Vec3* lookAt, float* fov) override
    {
        *eye = {0, -500, -100};
        *lookAt = {0, -501, -100};
        *fov = 1;
        return m_path;
    }

private:
    bool m_path, m_locks;
};

// A pregame record on a 640 x 480 frame with a flat scene and one character slot.
struct Pregame
{
    Pregame(bool path = false, float full = 0, float small = 0, float large = 0)
    {
        FrameInitializeForTests(640, 480);
        scene = new UiPregameScene(FrameCreate(0, 0, 5, FrameDefProc, 0, nullptr));
        scene->chapter = new CFlatScene(path);
        model = new CUiChModel;
        model->IncRef();
        model->m_heightsForTests = true;
        model->m_testHeights[0] = full;
        model->m_testHeights[1] = small;
        model->m_testHeights[2] = large;
        UiPregameSlotAppend(scene)->model = model;
    }
    ~Pregame()
    {
        delete scene;
        FrameShutdown();
    }
    UiPregameScene* scene;
    CUiChModel* model;
};

} // namespace

TEST(UiPregameCamera, EachModeSetsItsOwnTargets)
{
    // Targets start away from every mode's values; NAN in a row means "left as it was".
    struct Row
    {
        uint32_t from, to;
        float pitch, distance, fov, yaw;
        uint32_t controls;
    };
    const Row rows[] = {
        {1, 0, 0, 100, 1.308997f, NAN, 0},
        {0, 1, 0.0190058f, 120.000008f, 1.308997f, NAN, 2},
        {0, 2, 0.0190058f, 85, 0.8726647f, 0, 7},
        {0, 3, 0.0190058f, 100, 1.308997f, 0, 7},
        {1, 3, NAN, NAN, 1.308997f, NAN, 7}, // only the fov when not entered from the overview
        {1, 9, NAN, NAN, NAN, NAN, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        Pregame pregame;
        UiPregameScene* scene = pregame.scene;
        scene->cameraMode = row.from;
        scene->pitch.target = 0.5f;
        scene->distance.target = 200;
        scene->fov.target = 1.0f;
        scene->yaw.target = 0.7f;
        UiPregameSetCameraMode(scene, row.to);
        EXPECT_EQ(scene->cameraMode, row.to);
        EXPECT_FLOAT_EQ(scene->pitch.target, std::isnan(row.pitch) ? 0.5f : row.pitch);
        EXPECT_FLOAT_EQ(scene->distance.target, std::isnan(row.distance) ? 200 : row.distance);
        EXPECT_FLOAT_EQ(scene->fov.target, std::isnan(row.fov) ? 1.0f : row.fov);
        EXPECT_FLOAT_EQ(scene->yaw.target, std::isnan(row.yaw) ? 0.7f : row.yaw);
        EXPECT_EQ(UiPregameCameraControls(row.to), row.controls);
        // The springs carry the camera: nothing current moved.
        EXPECT_FLOAT_EQ(scene->distance.current, 100);
    }
}

TEST(UiPregameCamera, LeavingTheLoginWhileTheScenePathPlaysJumpsToTheNewView)
{
    for (bool path : {false, true})
    {
        SCOPED_TRACE(path);
        Pregame pregame(path);
        UiPregameScene* scene = pregame.scene;
        UiPregameSetCameraMode(scene, PREGAME_CAMERA_MODE_FULL);
        EXPECT_FLOAT_EQ(scene->distance.current, path ? 120.000008f : 100);
        EXPECT_FLOAT_EQ(scene->pitch.current, path ? 0.0190058f : 0);
        EXPECT_FLOAT_EQ(scene->lookAtOffset.current.y, path ? scene->lookAtOffset.target.y : 75);
        // From another mode than the overview the path does not matter.
        scene->distance.current = 111;
        UiPregameSetCameraMode(scene, PREGAME_CAMERA_MODE_CLOSE);
        EXPECT_FLOAT_EQ(scene->distance.current, 111);
    }
}

TEST(UiPregameCamera, SpringsAdvanceAndTheOverviewTurnsSlowly)
{
    Pregame pregame;
    UiPregameScene* scene = pregame.scene;
    scene->yaw.current = PI - 0.001f;
    scene->distance.target = 200;
    UiPregameCameraUpdate(scene, 0.5f);
    // 0.005 rad in half a second, past the half turn: wrapped by a whole turn, target alike.
    EXPECT_NEAR(scene->yaw.current, 0.004f - PI, 1e-5);
    EXPECT_FLOAT_EQ(scene->yaw.target, scene->yaw.current);
    // The critically damped step with omega 2 over 0.5 s: x = 1.
    const double decay = 1 / (1 + 1 + 0.5 + 1.0 / 6), change = -100, temp = (2 * change) * 0.5;
    EXPECT_NEAR(scene->distance.current, 200 + (change + temp) * decay, 1e-3);
    EXPECT_NEAR(scene->distance.velocity, (-2 * temp) * decay, 1e-3);

    // Outside the overview the yaw does not turn by itself.
    scene->cameraMode = PREGAME_CAMERA_MODE_SELECT;
    scene->yaw = {1, 0.25f, 0.25f, 0};
    UiPregameCameraUpdate(scene, 1);
    EXPECT_FLOAT_EQ(scene->yaw.current, 0.25f);
}

TEST(UiPregameCamera, TheMouseTurnsTiltsAndZoomsWithinLimits)
{
    Pregame pregame;
    UiPregameScene* scene = pregame.scene;
    // The overview: the mouse does nothing.
    UiPregameCameraDrag(scene, 100, 100, 0x4);
    UiPregameCameraWheel(scene, -120);
    EXPECT_FLOAT_EQ(scene->yaw.current, 0);
    EXPECT_FLOAT_EQ(scene->pitch.current, 0);
    EXPECT_FLOAT_EQ(scene->distance.current, 100);

    scene->cameraMode = PREGAME_CAMERA_MODE_SELECT;
    UiPregameCameraDrag(scene, 0, -10000, 0x4); // far up: the tilt stops
    EXPECT_FLOAT_EQ(scene->pitch.current, UI_PREGAME_PITCH_MAX);
    EXPECT_FLOAT_EQ(scene->pitch.target, UI_PREGAME_PITCH_MAX);
    UiPregameCameraDrag(scene, 0, 10000, 0x4);
    EXPECT_FLOAT_EQ(scene->pitch.current, UI_PREGAME_PITCH_MIN);
    scene->yaw.current = 3.0f;
    UiPregameCameraDrag(scene, 200, 0, 0x4); // 3.0 + 0.279: past pi, wrapped
    EXPECT_NEAR(scene->yaw.current, 3.0f + 200 * 0.0013962634f - 2 * PI, 1e-5);
    EXPECT_FLOAT_EQ(scene->yaw.target, scene->yaw.current);

    UiPregameCameraWheel(scene, -120); // one notch towards the player: 13.75 further
    EXPECT_FLOAT_EQ(scene->distance.current, 113.75f);
    UiPregameCameraDrag(scene, 0, -1, 0x2); // the second button: 750 a unit, to the far limit
    EXPECT_FLOAT_EQ(scene->distance.current, UI_PREGAME_ZOOM_MAX);
    UiPregameZoom(scene, -1000);
    EXPECT_FLOAT_EQ(scene->distance.current, UI_PREGAME_ZOOM_MIN);
    EXPECT_FLOAT_EQ(scene->distance.target, UI_PREGAME_ZOOM_MIN);

    // The full view turns but neither tilts nor zooms.
    scene->cameraMode = PREGAME_CAMERA_MODE_FULL;
    scene->yaw.current = 0;
    UiPregameCameraDrag(scene, 10, 10, 0x4);
    UiPregameCameraWheel(scene, 120);
    UiPregameCameraDrag(scene, 0, 1, 0x2);
    EXPECT_NEAR(scene->yaw.current, 10 * 0.0013962634f, 1e-6);
    EXPECT_FLOAT_EQ(scene->pitch.current, UI_PREGAME_PITCH_MIN);
    EXPECT_FLOAT_EQ(scene->distance.current, UI_PREGAME_ZOOM_MIN);
}

TEST(UiPregameCamera, ShortCharactersAreCentredOnHalfTheirHeight)
{
    // Heights {full, smallest body, largest body}: the full view frames the largest body, the
    // others the full height; a model without reference heights counts as 70 tall.
    struct Row
    {
        uint32_t mode;
        float heights[3];
        float offset;
    };
    const Row rows[] = {
        {0, {10, 5, 20}, 75},
        {1, {10, 5, 20}, 10},
        {2, {10, 5, 20}, 5},
        {3, {10, 5, 20}, 5},
        {3, {10, 0, 0}, 35},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        Pregame pregame(false, row.heights[0], row.heights[1], row.heights[2]);
        pregame.scene->selectedSlot = 0;
        pregame.scene->cameraMode = row.mode;
        UiPregameReframe(pregame.scene, false);
        EXPECT_FLOAT_EQ(pregame.scene->lookAtOffset.target.y, row.offset);
        EXPECT_FLOAT_EQ(pregame.scene->lookAtOffset.target.x, row.mode ? 0 : -50);
    }
}

TEST(UiPregameCamera, ATallCharacterIsFramedFromItsTop)
{
    Pregame pregame(false, 1000, 900, 1100);
    UiPregameScene* scene = pregame.scene;
    scene->selectedSlot = 0;
    scene->cameraMode = PREGAME_CAMERA_MODE_SELECT;
    scene->pitch.target = 0.0190058f;
    UiPregameReframe(scene, false);
    // The offset is the height less half the visible span: between half the height and the
    // height, and the span is what a 75-degree view shows 100 units away (some 100 to 200 tall).
    const float span = 2 * (1000 - scene->lookAtOffset.target.y);
    EXPECT_GT(span, 100);
    EXPECT_LT(span, 200);
    // Without a selected slot or creation slot the stored heights serve.
    scene->selectedSlot = -1;
    UiPregameReframe(scene, false);
    EXPECT_FLOAT_EQ(scene->lookAtOffset.target.y, 1000 - span / 2);
}

TEST(UiPregameCamera, TheCreationModelIsMeasuredOnlyWhenItHasHeights)
{
    Pregame pregame(false, 80, 60, 90);
    UiPregameScene* scene = pregame.scene;
    EXPECT_EQ(UiPregameCreationHeight(scene), 0); // no creation slot
    EXPECT_EQ(UiPregameCreationScreenSpan(scene).x, 0);
    scene->charCreation = 0;
    scene->cameraMode = PREGAME_CAMERA_MODE_FULL;
    EXPECT_FLOAT_EQ(UiPregameCreationHeight(scene), 80);
    const Vec2 span = UiPregameCreationScreenSpan(scene);
    // The taller body's top stands higher on screen; both lie inside the view.
    EXPECT_LT(span.x, span.y);
    EXPECT_GT(span.x, -1);
    EXPECT_LT(span.y, 1);
    pregame.model->m_testHeights[1] = pregame.model->m_testHeights[2] = 0;
    EXPECT_EQ(UiPregameCreationHeight(scene), 0);
    EXPECT_EQ(UiPregameCreationScreenSpan(scene).y, 0);
}

TEST(UiPregameCamera, OnlyALockingSceneUsesTheFirstPerspective)
{
    Pregame pregame;
    EXPECT_EQ(UiPregamePerspectiveFlags(pregame.scene), 2u);
    pregame.scene->chapter->Release();
    pregame.scene->chapter = new CFlatScene(false, true);
    EXPECT_EQ(UiPregamePerspectiveFlags(pregame.scene), 1u);
}

TEST(UiPregameCamera, TheSelectionShowsACharacterAsAPinholeCameraAtItsPoseWould)
{
    // A character of the reference height, 70, selected on a laid-out 640 x 480 frame: the
    // selection's camera stands 100 from its middle, and its 75 degrees span the diagonal of a
    // 4:3 view, a vertical half-angle whose tangent is 0.6 tan(37.5 degrees). Head and feet
    // land where a pinhole camera at that pose puts them: the character fills about three
    // quarters of the view's height, centred on its middle.
    Pregame pregame(false, 70, 70, 70);
    UiPregameScene* scene = pregame.scene;
    FrameSetRect(scene->frameId, {0, 0}, {640, 480});
    FrameLayoutPass();
    scene->selectedSlot = 0;
    UiPregameSetCameraMode(scene, PREGAME_CAMERA_MODE_SELECT);
    EXPECT_FLOAT_EQ(scene->lookAtOffset.target.y, 35);
    Vec3 eye, lookAt;
    UiPregameGetCameraPose(scene, true, &eye, &lookAt);
    UiPregameSetTargetView(scene, eye, lookAt);

    const double pitch = 0.0190058, tanHalf = 0.6 * std::tan(37.5 * PI / 180);
    // The pinhole: forward from the eye to the look-at point (0, 0, -35) and up, both unit.
    const double forward[3] = {0, -std::cos(pitch), std::sin(pitch)}, up[3] = {0, -std::sin(pitch), -std::cos(pitch)};
    const double from[3] = {0, 100 * std::cos(pitch), -35 - 100 * std::sin(pitch)};
    for (float height : {0.0f, 70.0f})
    {
        SCOPED_TRACE(height);
        const double p[3] = {0 - from[0], 0 - from[1], -height - from[2]};
        const double expected = (p[0] * up[0] + p[1] * up[1] + p[2] * up[2]) /
                                (p[0] * forward[0] + p[1] * forward[1] + p[2] * forward[2]) / tanHalf;
        Vec3 point = {0, 0, -height};
        GrTransformPoints(1, 0, 1, &point);
        float clip[4] = {point.x, point.y, point.z, 1};
        GrTransformProjectPoints(1, clip);
        EXPECT_NEAR(clip[1] / clip[3], expected, 1e-3);
        EXPECT_NEAR(std::fabs(expected), 0.76, 0.01);
    }
}
