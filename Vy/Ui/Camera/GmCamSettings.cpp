// The camera's global settings: field of view and input sensitivity.
#include "Vy/Ui/Camera/GmCamRig.h"
#include "Vy/Ui/Camera/GmCamera.h"

namespace
{
constexpr float DEFAULT_FOV = 1.3089970f; // 75 degrees
constexpr float MIN_SENSITIVITY = 0.001f;

float s_fov = DEFAULT_FOV;
float s_sensitivity = 1.0f;
} // namespace

float GmCamGetFov()
{
    return s_fov;
}

float GmCamGetSensitivity()
{
    return s_sensitivity;
}

void GmCamSetFovDegrees(float degrees)
{
    s_fov = degrees * 3.1415927410125732f / 180;
}

void GmCamSetSensitivity(float value)
{
    s_sensitivity = value > MIN_SENSITIVITY ? value : MIN_SENSITIVITY;
}
