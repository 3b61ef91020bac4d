// Shared by the camera module's own files only.
#pragma once

#include "Vy/Ui/Camera/GmCamController.h"

enum : unsigned
{
    GM_CAM_MODE_CINEMATIC = 0,
    GM_CAM_MODES = 11,
};

// Run at the start of the follow and key-move cameras' update: leaves first person once more
// than two zoom-out steps are outstanding, else drains them at 0.5 a second.
void GmCamFirstPersonStep(GmCamController* controller, GmCamRig* rig, float dt);
// A mode flag a controller turns off from inside its update: applied by the camera after the
// update returns, since the change may replace the controller.
void GmCamDeferModeOff(unsigned mode);
// The orbit, free, watch and group cameras; null for those not built.
GmCamController* GmCamSpecialCreate(GmCamKind kind, GmCamRig* rig, uint32_t agent, uint32_t marker);

// The free camera's key bits (GmCamDebugKeyDown), speed factor and field of view.
uint32_t GmCamFreeKeys();
float GmCamFreeSpeedFactor();
float GmCamFreeFov();
