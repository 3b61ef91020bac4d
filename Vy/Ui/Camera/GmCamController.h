// Camera controllers: what the rig looks at each frame, with which tension, zoom limits and
// automatic turns, and how it answers camera input. The camera (GmCamera.h) owns one at a time
// and replaces it when its kind changes; GmCamControllerCreate is the table of kinds.
//
// Effect codes the character cameras react to: 2504 (large form: further away and higher) and
// 3401 (raised look-at point). Threads: the interface's frame thread only.
#pragma once

#include "Vy/Ui/Camera/GmCamRig.h"

enum GmCamKind : int32_t
{
    GM_CAM_KIND_FOLLOW = 0,
    GM_CAM_KIND_CINEMATIC = 1,
    GM_CAM_KIND_ORBIT = 2,
    GM_CAM_KIND_FREE = 3,
    GM_CAM_KIND_STICK = 4,
    GM_CAM_KIND_KEY_MOVE = 5,
    GM_CAM_KIND_STEER = 6,
    GM_CAM_KIND_WATCH = 7,
    GM_CAM_KIND_GROUP = 8,
    GM_CAM_KIND_PAIR = 9,
    GM_CAM_KINDS = 10,
};

constexpr uint32_t GM_CAM_EFFECT_LARGE_FORM = 2504;
constexpr uint32_t GM_CAM_EFFECT_RAISED_VIEW = 3401;

class GmCamController
{
public:
    virtual ~GmCamController() = default;
    // One frame; false when there is no valid agent to follow (the camera keeps its output).
    virtual bool Update(GmCamRig* rig, float dt, uint32_t agent) = 0;
    virtual void OnEffectAdded(uint32_t code) {}
    virtual void OnDetach(GmCamRig* rig) {}
    virtual void OnMoveVector(const Vec2& v) {}
    virtual void OnInput(GmCamRig* rig, uint32_t code, const float data[2])
    {
        GmCamRigInput(rig, code, data);
    }
    virtual void OnZoom(GmCamRig* rig, float steps) { GmCamRigZoomSteps(rig, steps); }
    virtual void OnEffectRemoved(uint32_t code) {}
};

// A controller of the kind for the rig: the look-at agent serves kinds 0 and 4, the followed
// agent and the marker kinds 7 and 8. Null for a watch or group camera of a marker that does not
// exist (logged).
GmCamController* GmCamControllerCreate(GmCamKind kind, GmCamRig* rig, uint32_t lookAtAgent,
                                       uint32_t agent, uint32_t marker);

// First person, shared by the follow and key-move cameras; it outlives controllers.
bool GmCamIsFirstPerson();
void GmCamResetFirstPerson();
