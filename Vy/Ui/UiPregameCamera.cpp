// The pregame camera: modes, framing, springs, mouse and the 3-D render.
#include "Vy/Ui/UiPregameCamera.h"

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Snd.h"
#include "Vy/Param/Param.h"
#include "Vy/Ui/UiPregameBackdrop.h"
#include "Vy/Ui/UiPregameScene.h"

#include <cmath>

namespace
{

// The angles here are radians and the distances world units. CLOSE_DISTANCE equals
// UI_PREGAME_ZOOM_MIN, so the close view starts at the near end of the zoom range and can only be
// zoomed outwards.
constexpr float CAMERA_PI = 3.14159265f;
constexpr float SELECT_PITCH = 0.0190058f;
constexpr float FULL_DISTANCE = 120.000008f;
constexpr float CLOSE_DISTANCE = 85;
constexpr float CLOSE_FOV = 0.8726647f; // 50 degrees
constexpr float OVERVIEW_DISTANCE = 100;
// At this rate a full turn takes about 628 seconds.
constexpr float OVERVIEW_TURN = 0.01f;  // rad a second
// 0.08 degrees for each unit of drag: a drag of 100 turns the camera by 8 degrees.
constexpr float DRAG_ANGLE = 0.0013962634f;
constexpr float DRAG_ZOOM = 750;
constexpr float WHEEL_NOTCH = 120;
constexpr float WHEEL_ZOOM = 13.75f;
constexpr Vec2 OVERVIEW_OFFSET = {-50, 75};
constexpr float FRAMED_HEIGHT = 35;
constexpr float DEFAULT_HEIGHT = 70;
constexpr float FULL_SPAN_SHARE = 0.8f;
constexpr unsigned CAMERA_VIEW = 1;
// Up is negative z, which is why heights are subtracted from z wherever a world point is built.
constexpr Vec3 CAMERA_UP = {0, 0, -1};

Vec3 IStandPoint(const UiPregameScene* scene)
{
    Vec3 point = {0, 0, 0};
    if (scene->chapter)
        scene->chapter->StandPoint(&point, nullptr);
    return point;
}

// Asks with a time step of 0 and throws the pose away; only the yes or no counts.
bool IPathRuns(const UiPregameScene* scene)
{
    Vec3 eye, lookAt;
    float fov;
    return scene->chapter && scene->chapter->CameraPath(0, &eye, &lookAt, &fov);
}

// The selected slot's model, or the creation slot's when none is selected.
CUiChModel* IFramedModel(const UiPregameScene* scene)
{
    // Slot 0 is a valid choice, so the test is for negative numbers; -1 stands for none in both
    // fields.
    int32_t index = scene->selectedSlot >= 0 ? scene->selectedSlot : scene->charCreation;
    if (index < 0 || (unsigned)index >= scene->charSlots.Count())
        return nullptr;
    return scene->charSlots[(unsigned)index].model;
}

CUiChModel* ICreationModel(const UiPregameScene* scene)
{
    if (scene->charCreation < 0 || (unsigned)scene->charCreation >= scene->charSlots.Count())
        return nullptr;
    return scene->charSlots[(unsigned)scene->charCreation].model;
}

// A vector without length gives the zero vector instead of a division by zero.
Vec3 ICameraNormal(const Vec3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 0)
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

// Corrects by one turn at most, so the angle must not be more than a full turn outside the range.
// Example: 3.14 plus a drag of 10 gives 3.15396, which becomes -3.12922. Staying within half a
// turn of 0 keeps the way short when a mode change sets the yaw target back to 0.
float ICameraWrap(float angle)
{
    if (angle > CAMERA_PI)
        angle -= 2 * CAMERA_PI;
    else if (angle < -CAMERA_PI)
        angle += 2 * CAMERA_PI;
    return angle;
}

// Copies the targets as they stand, so the targets must be final before this is called.
void ISnapAll(UiPregameScene* scene)
{
    scene->pitch.current = scene->pitch.target;
    scene->lookAtOffset.current = scene->lookAtOffset.target;
    scene->distance.current = scene->distance.target;
    scene->fov.current = scene->fov.target;
    scene->yaw.current = scene->yaw.target;
}

} // namespace

uint32_t UiPregameCameraControls(uint32_t mode)
{
    switch (mode)
    {
    case PREGAME_CAMERA_MODE_FULL:
        return PREGAME_CAMERA_YAW;
    case PREGAME_CAMERA_MODE_CLOSE:
    case PREGAME_CAMERA_MODE_SELECT:
        return PREGAME_CAMERA_PITCH | PREGAME_CAMERA_YAW | PREGAME_CAMERA_ZOOM;
    default:
        return 0;
    }
}

void UiPregameSetCameraMode(UiPregameScene* scene, uint32_t mode)
{
    switch (mode)
    {
    case PREGAME_CAMERA_MODE_OVERVIEW:
        scene->pitch.target = 0;
        scene->distance.target = OVERVIEW_DISTANCE;
        scene->fov.target = UI_PREGAME_FOV;
        break;
    // The yaw target is left alone, so the figure stays turned as the user had it.
    case PREGAME_CAMERA_MODE_FULL:
        scene->pitch.target = SELECT_PITCH;
        scene->distance.target = FULL_DISTANCE;
        scene->fov.target = UI_PREGAME_FOV;
        break;
    case PREGAME_CAMERA_MODE_CLOSE:
        scene->pitch.target = SELECT_PITCH;
        scene->distance.target = CLOSE_DISTANCE;
        scene->fov.target = CLOSE_FOV;
        scene->yaw.target = 0;
        break;
    case PREGAME_CAMERA_MODE_SELECT:
        scene->fov.target = UI_PREGAME_FOV;
        // The old mode is still in the record here. Only arriving from the overview resets pitch,
        // distance and yaw; coming from another mode keeps the view the user has set up.
        if (scene->cameraMode == PREGAME_CAMERA_MODE_OVERVIEW)
        {
            scene->pitch.target = SELECT_PITCH;
            scene->distance.target = OVERVIEW_DISTANCE;
            scene->yaw.target = 0;
        }
        break;
    default:
        break;
    }
    // Must be worked out before the new mode is stored. While a camera path runs, the overview
    // draws the path's pose and not the springs', so a glide from the springs' current values
    // would start at a view that was not on screen.
    const bool jump = scene->cameraMode == PREGAME_CAMERA_MODE_OVERVIEW &&
                      mode != PREGAME_CAMERA_MODE_OVERVIEW && IPathRuns(scene);
    // Stored before the re-framing, which chooses its rule by scene->cameraMode.
    scene->cameraMode = mode;
    UiPregameReframe(scene, true);
    // Comes last because the re-framing has only now set the look-at offset target.
    if (jump)
        ISnapAll(scene);
}

void UiPregameGetCameraPose(const UiPregameScene* scene, bool targets, Vec3* eye, Vec3* lookAt)
{
    UiPregameCameraCompute(scene, targets, eye, lookAt);
}

void UiPregameSetTargetView(const UiPregameScene* scene, const Vec3& eye, const Vec3& lookAt)
{
    // Uses the field of view target, not its current value, so measurements hold for the view the
    // springs will settle in. The projection and view are left changed; UiPregameCameraRender sets
    // both again before it draws.
    FrameSetPerspectiveTransform(scene->frameId, scene->fov.target, UI_PREGAME_FAR_PLANE,
                                 UiPregamePerspectiveFlags(scene));
    UiPregameSetViewLookAt(eye, lookAt, CAMERA_UP);
}

void UiPregameReframe(UiPregameScene* scene, bool resetComposites)
{
    if (scene->cameraMode == PREGAME_CAMERA_MODE_OVERVIEW)
    {
        scene->lookAtOffset.target = OVERVIEW_OFFSET;
        return;
    }
    // A provisional target: the pose below is computed from the targets, so a fixed offset keeps
    // the measurement independent of the previous framing.
    scene->lookAtOffset.target = {0, FRAMED_HEIGHT};
    const Vec3 stand = IStandPoint(scene);
    Vec3 eye, lookAt;
    UiPregameGetCameraPose(scene, true, &eye, &lookAt);
    UiPregameSetTargetView(scene, eye, {stand.x, stand.y, FRAMED_HEIGHT});

    // Two points on the vertical middle line of the screen, at its opposite edges y = -1 and y =
    // 1. They depend on the projection and view set just above.
    Vec3 p1, p2;
    GrTransformScreenToWorld(&p1, 0, -1, 0);
    GrTransformScreenToWorld(&p2, 0, 1, 0);
    const Vec3 d1 = ICameraNormal({p1.x - eye.x, p1.y - eye.y, p1.z - eye.z});
    const Vec3 d2 = ICameraNormal({p2.x - eye.x, p2.y - eye.y, p2.z - eye.z});
    // The horizontal distance from the first point to the stand point, used as the length to
    // follow both edge rays. The difference in z between the two ends is the height visible there.
    // Example: ray slopes 0.6 and -0.6 with h = 60 add 72 to the points' own difference in z.
    const float h = std::sqrt((p1.x - stand.x) * (p1.x - stand.x) + (p1.y - stand.y) * (p1.y - stand.y));
    const float span = (p1.z + d1.z * h) - (p2.z + d2.z * h);

    if (CUiChModel* model = IFramedModel(scene))
    {
        if (resetComposites)
            UiChModelUpdateComposites(model);
        UiChModelGetHeights(model, scene->modelSize);
        // Both values at zero count as no heights yet; the default keeps the camera from aiming at
        // the ground. Without a framed model, modelSize keeps what it held before.
        if (scene->modelSize[1] == 0 && scene->modelSize[2] == 0)
            scene->modelSize[0] = scene->modelSize[1] = scene->modelSize[2] = DEFAULT_HEIGHT;
    }
    float height, visible;
    if (scene->cameraMode == PREGAME_CAMERA_MODE_FULL)
    {
        // The full view measures by a different height entry than the other modes and counts only
        // 80 percent of the span as usable, which leaves a margin around the figure.
        height = scene->modelSize[2];
        visible = FULL_SPAN_SHARE * span;
    }
    else
    {
        height = scene->modelSize[0];
        visible = span;
    }
    // Height 70 with 90 visible aims at 35, the middle. Height 70 with 60 visible aims at 40, so
    // the view covers 10 to 70: the top stays in view and the feet are cut off.
    scene->lookAtOffset.target = {0, height > visible ? height - visible / 2 : height / 2};
}

void UiPregameZoom(UiPregameScene* scene, float delta)
{
    if (!(UiPregameCameraControls(scene->cameraMode) & PREGAME_CAMERA_ZOOM))
        return;
    // Starts from the current distance, so zooming during a glide continues from what is on screen
    // and drops the rest of the glide.
    float distance = scene->distance.current + delta;
    distance = distance < UI_PREGAME_ZOOM_MIN ? UI_PREGAME_ZOOM_MIN
               : distance > UI_PREGAME_ZOOM_MAX ? UI_PREGAME_ZOOM_MAX
                                                : distance;
    scene->distance.current = scene->distance.target = distance;
}

void UiPregameCameraUpdate(UiPregameScene* scene, float dt)
{
    if (scene->cameraMode == PREGAME_CAMERA_MODE_OVERVIEW)
    {
        // The yaw only grows here, so only the upper end needs wrapping. Current and target move
        // together, which leaves the yaw spring nothing to catch up.
        float yaw = scene->yaw.current + OVERVIEW_TURN * dt;
        if (yaw > CAMERA_PI)
            yaw -= 2 * CAMERA_PI;
        scene->yaw.current = scene->yaw.target = yaw;
    }
    UiSmoothDampStep(&scene->pitch, dt);
    UiSmoothDampStep2(&scene->lookAtOffset, dt);
    UiSmoothDampStep(&scene->distance, dt);
    UiSmoothDampStep(&scene->fov, dt);
    UiSmoothDampStep(&scene->yaw, dt);
}

void UiPregameCameraDrag(UiPregameScene* scene, float dx, float dy, uint32_t flags)
{
    const uint32_t controls = UiPregameCameraControls(scene->cameraMode);
    // Flag 0x4 wins: with both flags set the drag turns and tilts but does not zoom.
    if (flags & 0x4)
    {
        if ((controls & PREGAME_CAMERA_YAW) && dx != 0)
            scene->yaw.current = scene->yaw.target = ICameraWrap(scene->yaw.current + dx * DRAG_ANGLE);
        if ((controls & PREGAME_CAMERA_PITCH) && dy != 0)
        {
            // A positive dy lowers the pitch. Example: from 0.0190 a dy of 200 gives -0.2602, held
            // at -0.2450.
            float pitch = scene->pitch.current - dy * DRAG_ANGLE;
            pitch = pitch < UI_PREGAME_PITCH_MIN ? UI_PREGAME_PITCH_MIN
                    : pitch > UI_PREGAME_PITCH_MAX ? UI_PREGAME_PITCH_MAX
                                                   : pitch;
            scene->pitch.current = scene->pitch.target = pitch;
        }
    }
    else if ((flags & 0x2) && dy != 0)
        UiPregameZoom(scene, -dy * DRAG_ZOOM);
}

void UiPregameCameraWheel(UiPregameScene* scene, float delta)
{
    if (delta == 0 || scene->cameraMode == PREGAME_CAMERA_MODE_OVERVIEW)
        return;
    // A positive turn moves closer: from distance 100 one notch gives 86.25, and the next is held
    // at 85. Modes without zoom are filtered out by UiPregameZoom.
    UiPregameZoom(scene, (-delta / WHEEL_NOTCH) * WHEEL_ZOOM);
}

uint32_t UiPregamePerspectiveFlags(const UiPregameScene* scene)
{
    // The scene's lock is asked first, so it overrides the command-line flag.
    if (scene->chapter && scene->chapter->LocksCamera())
        return 1;
    return ParamGetFlag(PARAM_OLDFOV) ? 0 : 2;
}

void UiPregameCameraRender(UiPregameScene* scene, float t)
{
    Vec3 eye, lookAt;
    float fov;
    // The path is asked only in the overview, and its outputs are used only when it answers true;
    // otherwise all three values come from the springs' current state.
    if (!(scene->cameraMode == PREGAME_CAMERA_MODE_OVERVIEW && scene->chapter &&
          scene->chapter->CameraPath(t, &eye, &lookAt, &fov)))
    {
        UiPregameGetCameraPose(scene, false, &eye, &lookAt);
        fov = scene->fov.current;
    }
    scene->eye = eye;
    scene->lookAt = lookAt;
    const Vec3 facing = ICameraNormal({lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z});
    SndSetListener(&eye, &facing);
    FrameSetPerspectiveTransform(scene->frameId, fov, UI_PREGAME_FAR_PLANE, UiPregamePerspectiveFlags(scene));
    UiPregameSetViewLookAt(eye, lookAt, CAMERA_UP);
    // The centre point and ray are read back from the transforms, so this must follow the
    // projection and view calls.
    Vec3 centre, ray;
    GrTransformScreenToWorld(&centre, 0, 0, 0);
    GrTransformGetScreenRay(&ray, 0, 0);
    ModelSetView(centre.x, centre.y, centre.z, ray.x, ray.y, ray.z);
    if (scene->chapter)
        scene->chapter->Render(t, eye, lookAt);
}

float UiPregameCreationHeight(UiPregameScene* scene)
{
    CUiChModel* model = ICreationModel(scene);
    if (!model)
        return 0;
    float heights[3];
    UiChModelGetHeights(model, heights);
    // Zero tells the caller there is nothing to measure; unlike the re-framing, no default height
    // is put in.
    return heights[1] == 0 && heights[2] == 0 ? 0 : heights[0];
}

Vec2 UiPregameCreationScreenSpan(UiPregameScene* scene)
{
    CUiChModel* model = ICreationModel(scene);
    if (!model)
        return {0, 0};
    float heights[3];
    UiChModelGetHeights(model, heights);
    if (heights[1] == 0 && heights[2] == 0)
        return {0, 0};
    Vec3 eye, lookAt;
    // Measured in the target pose, so the answer does not change while the camera is still
    // gliding.
    UiPregameGetCameraPose(scene, true, &eye, &lookAt);
    UiPregameSetTargetView(scene, eye, lookAt);
    const Vec3 stand = IStandPoint(scene);
    Vec3 points[2] = {{stand.x, stand.y, stand.z - heights[1]}, {stand.x, stand.y, stand.z - heights[2]}};
    GrTransformPoints(CAMERA_VIEW, 0, 2, points);
    float clip[8] = {points[0].x, points[0].y, points[0].z, 1, points[1].x, points[1].y, points[1].z, 1};
    GrTransformProjectPoints(2, clip);
    // Each point takes four floats, so y and w sit at 1 and 3, then at 5 and 7. A w of 0 yields 0
    // instead of a division. Example: 0.5 / 2 and -3 / 4 give {-0.75, 0.25}.
    const float a = clip[3] != 0 ? clip[1] / clip[3] : 0;
    const float b = clip[7] != 0 ? clip[5] / clip[7] : 0;
    return {a < b ? a : b, a < b ? b : a};
}
