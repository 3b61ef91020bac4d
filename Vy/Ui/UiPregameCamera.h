// The pregame camera: it turns slowly around the backdrop scene at login, frames the selected
// character during selection and the new character during creation, where the mouse may turn,
// tilt and zoom it. Its fields are the pregame record's springs (UiPregameScene.h); every target
// moves its current value over about a second.
//
// Modes and what the mouse may do in them (control bits 1 pitch, 2 yaw, 4 zoom):
//   0 overview   nothing   login; a slow automatic turn; the scene's camera path may take over
//   1 full       yaw       creation, whole figure
//   2 close      all       creation, close view
//   3 select     all       character selection
//
// The pose: with pitch P, yaw Y, distance D and offset (horizontal, height) around the scene's
// stand point B, the look-at point is B + (ox sin Y, ox cos Y, -oh) and the eye lies D from it
// along (cos P sin Y, cos P cos Y, -sin P); the world's up is (0, 0, -1).
//
// Interface thread only.
#pragma once

#include "Base/Rtl/MathTypes.h"

#include <cstdint>

struct UiPregameScene;

enum : uint32_t
{
    PREGAME_CAMERA_MODE_OVERVIEW = 0,
    PREGAME_CAMERA_MODE_FULL = 1,
    PREGAME_CAMERA_MODE_CLOSE = 2,
    PREGAME_CAMERA_MODE_SELECT = 3,
};

enum : uint32_t
{
    PREGAME_CAMERA_PITCH = 0x1,
    PREGAME_CAMERA_YAW = 0x2,
    PREGAME_CAMERA_ZOOM = 0x4,
};

constexpr float UI_PREGAME_FAR_PLANE = 48000;
constexpr float UI_PREGAME_ZOOM_MIN = 85;
constexpr float UI_PREGAME_ZOOM_MAX = 250;
constexpr float UI_PREGAME_PITCH_MIN = -0.24504423f;
constexpr float UI_PREGAME_PITCH_MAX = 0.9424779f;

// The control bits of a mode (0 for an unknown one).
uint32_t UiPregameCameraControls(uint32_t mode);
// Sets the mode's targets and re-frames. Leaving the overview while the scene's camera path runs
// jumps straight to the new view; otherwise the springs carry the camera over. An unknown mode
// changes no target but is stored.
void UiPregameSetCameraMode(UiPregameScene* scene, uint32_t mode);
// The offset target for the mode and the framed model: the overview looks at (-50, 75); the
// others at the model's height less half the visible span when it is taller than the span, else
// at half its height.
void UiPregameReframe(UiPregameScene* scene, bool resetComposites);
void UiPregameGetCameraPose(const UiPregameScene* scene, bool targets, Vec3* eye, Vec3* lookAt);
// Distance by delta within [85, 250] at once, only where the mode allows zoom.
void UiPregameZoom(UiPregameScene* scene, float delta);
// The overview turns the yaw by 0.01 rad a second; then every spring advances by dt.
void UiPregameCameraUpdate(UiPregameScene* scene, float dt);
// A drag as the frame system delivers it (flags 0x4: button 1 turns and tilts; 0x2: button 2
// zooms).
void UiPregameCameraDrag(UiPregameScene* scene, float dx, float dy, uint32_t flags);
// A wheel turn (120 a notch); the caller has asked the interface whether the wheel is its own.
void UiPregameCameraWheel(UiPregameScene* scene, float delta);
// 1 when the scene locks the camera, else 0 with the "oldfov" command-line flag, else 2.
uint32_t UiPregamePerspectiveFlags(const UiPregameScene* scene);
// The projection (frame perspective with the fov target) and the view from the target pose,
// looking at `lookAt`.
void UiPregameSetTargetView(const UiPregameScene* scene, const Vec3& eye, const Vec3& lookAt);
// The 3-D render: pose (from the scene's camera path in the overview when it answers), sound
// listener, projection, view, model view, then the scene's render.
void UiPregameCameraRender(UiPregameScene* scene, float t);
// The creation model's full height; 0 without one or without heights.
float UiPregameCreationHeight(UiPregameScene* scene);
// The creation model's span on screen between its smallest and largest body size (projected y
// over w), smaller first; {0, 0} without one or without heights.
Vec2 UiPregameCreationScreenSpan(UiPregameScene* scene);
