// The camera rig: the numbers behind the game camera. It keeps the current and target yaw, pitch,
// distance and height, turns a look-at point into an eye and a reverse (look-behind) eye, keeps
// the eye out of the terrain, smooths everything over time and hands out three smoothed points
// and a smoothed field of view. Controllers (GmCamController.h) set its targets and call
// GmCamRigUpdate once a frame; input handlers change the targets through the operations below.
//
// Conventions: x and y span the map plane, z points down (smaller z is higher); angles in
// radians, a yaw of 0 looks along +x and grows toward +y; a positive pitch puts the eye above the
// look-at point. +infinity in an angle or a point means "not set yet".
//
// Cheap except GmCamRigUpdate, which asks the map for a terrain profile (twice), a sight line
// and the terrain heights under a 100-unit square. The world is reached through GmCamWorld.h.
// Threads: the interface's frame thread only; no locks.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

enum : uint32_t
{
    GM_CAM_FLAG_FREE_LOOK = 0x01,    // camera input does not steer; some automatic turns pause
    GM_CAM_FLAG_INVERT_PITCH = 0x02, // vertical input negated before it reaches the rig
    GM_CAM_FLAG_NO_COLLISION = 0x04, // no sight clip, no terrain push
    GM_CAM_FLAG_GROUND_CLAMP = 0x08, // eyes at least 100 above the ground under them
    GM_CAM_FLAG_NO_TERRAIN = 0x10,   // no terrain pitch, no ground clamp
    GM_CAM_FLAG_PERSISTENT = 0x20,   // target yaw and distance copied for the next controller
};

// Tunables of the rig.
constexpr float GM_CAM_PITCH_LIMIT = 0.9424779f;     // free pitch input, +-54 degrees
constexpr float GM_CAM_INPUT_ANGLE = -0.0013962634f; // radians per input unit (-0.08 degrees)
constexpr float GM_CAM_ZOOM_STEP = 93.75f;           // one stepped zoom
constexpr float GM_CAM_ZOOM_INPUT = 750.0f;          // one unit of zoom input
constexpr float GM_CAM_TELEPORT_SQ = 250000.0f;      // a raw point 500 units away snaps
constexpr float GM_CAM_DEFAULT_TENSION = 6.0f;       // eased in rather than applied at once
constexpr float GM_CAM_LOOKAT_CEILING = -20.0f;      // look-at and eyes stay above this z
constexpr float GM_CAM_COLLIDE_DISTANCE = 55.0f;     // no collision at or below this distance
constexpr float GM_CAM_PUSH_RADIUS = 50.0f;
constexpr float GM_CAM_TERRAIN_CELL = 96.0f;

struct GmCamSmoothPoint
{
    Vec3 current; // the smoothed value the camera uses
    Vec3 last;    // the latest raw value
};

struct GmCamRig
{
    int32_t m_pitchMode = 1; // 0 the target pitch follows the distance, 1 free
    float m_pitchFar = 0.5235988f, m_pitchNear = -0.3926991f;
    float m_distFar = 900, m_distNear = 25;
    float m_yaw, m_pitch = 0, m_distance = 400, m_height = 0;
    uint32_t m_flags = 0;
    float m_persistentAngle, m_persistentDistance = 400;
    float m_tension = GM_CAM_DEFAULT_TENSION;
    float m_sinceTurn, m_sinceCamInput, m_sinceInteract, m_sinceSelect, m_sinceReset, m_sinceZoom;
    float m_targetYaw, m_targetPitch = 0.224f, m_targetDistance = 400;
    float m_maxDistance = 900, m_minDistance = 25;
    float m_targetHeight = 0;
    GmCamSmoothPoint m_eye, m_reverseEye, m_lookAt;
    float m_fov, m_targetFov;
    TArray<Vec3> m_lineList{21};

    GmCamRig();
};

// The global camera settings the rig reads (owned by the camera, GmCamera.h).
float GmCamGetFov();
float GmCamGetSensitivity();

void GmCamRigUpdate(GmCamRig* rig, float dt, float tension, const Vec3& lookAt, const Vec2& facing,
                    float fov);
// Clears free look; yaw, persistent yaw and the three points unset (so the next update snaps);
// tension 6, target height 0, m_sinceReset 0, both fovs the global one. Other fields stay.
void GmCamRigReset(GmCamRig* rig);
void GmCamRigRotateYaw(GmCamRig* rig, float delta, bool snap);
void GmCamRigRotatePitch(GmCamRig* rig, float delta, bool snap);
void GmCamRigFaceDirection(GmCamRig* rig, const Vec2& dir);
// False when either agent is 0; else faces from the first toward the other and writes tension 3.
bool GmCamRigFaceAgent(GmCamRig* rig, uint32_t agent, uint32_t otherAgent, float* outTension);
void GmCamRigZoom(GmCamRig* rig, float delta, bool snap);
void GmCamRigZoomSteps(GmCamRig* rig, float steps); // positive steps zoom in
// Default handling of camera input: code bit 0x04 rotates by data[0] (yaw) and data[1] (pitch),
// else bit 0x02 zooms by data[1]; every change snaps.
void GmCamRigInput(GmCamRig* rig, uint32_t code, const float data[2]);
bool GmCamRigIsAlignedWithHeading(const GmCamRig* rig);
void GmCamRigKeepYawNear(GmCamRig* rig);
void GmCamRigSetLimits(GmCamRig* rig, float minDistance, float maxDistance);
// Target yaw and the persistent copy when the rig is persistent.
void GmCamRigSetTargetYaw(GmCamRig* rig, float yaw);
// Yaw of the current view (current eye toward current look-at point).
float GmCamRigViewYaw(const GmCamRig* rig);

// Smoothing helpers shared with the controllers.
float GmCamWrapAngle(float a);
float GmCamSmoothAngle(float current, float target, float tension, float dt);
float GmCamSmoothLinear(float current, float target, float tension, float dt);
float GmCamPitchFromDistance(const GmCamRig* rig, float d);
void GmCamSmoothPointUpdate(GmCamSmoothPoint* point, float dt, float maxSpeed, float tension,
                            const Vec3& raw, bool snapFar);
void GmCamSmoothPointOrbit(GmCamSmoothPoint* point, float dt, const Vec3& raw, const Vec3& pivot);
void GmCamSmoothFov(GmCamRig* rig, float dt, float target);

// Terrain: the pitch that keeps the camera ray (and its 40-unit clearance) above the ground
// profile toward dir; the eye point pushed up until a sphere of radius r clears the terrain.
float GmCamTerrainPitch(GmCamRig* rig, const Vec2& dir, float pitch, float distance,
                        const Vec3& target);
float GmCamTerrainSlope(GmCamRig* rig, const Vec2& dir, float s0, float distance,
                        const Vec3& target);
Vec3 GmCamPushAboveTerrain(const Vec3& p, float r);
// The moving sphere {centre, r} along the unit d against triangle abc: the contact distance
// below maxDist, or false.
bool GmCamSweepSphereTriangle(const Vec3& centre, float r, const Vec3& d, float maxDist,
                              const Vec3& a, const Vec3& b, const Vec3& c, float* t);
