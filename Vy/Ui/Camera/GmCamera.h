// The game camera: the one camera of the world view. It follows an agent (or, for observers, an
// agent or a map marker), owns one controller chosen by its mode flags, feeds it the player's
// camera input, and once a frame gives the eye, the look-at point and the field of view that the
// game view turns into its view transform.
//
// One module-level camera for the whole process; GmCamReset (leaving a map) clears it. Cheap but
// GmCamUpdate (one rig update, GmCamRig.h). Threads: the interface's frame thread only.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

// Settings.
void GmCamSetFovDegrees(float degrees);
void GmCamSetSensitivity(float value); // never below 0.001

// Per frame: one camera update; the outputs stay untouched when the controller cannot update.
void GmCamUpdate(float dt, Vec3* eye, Vec3* target, float* fov);
// The transform with the reverse view allowed (null pointers assert "position", "target", "fov").
void GmCamGetTransform(Vec3* eye, Vec3* target, float* fov);
// target - eye; the reverse view only with allowReverse.
Vec3* GmCamGetViewVector(Vec3* out, bool allowReverse);
// The world point the ray through a screen point of the current view hits first (props and
// terrain of the map) and its plane; false when it hits nothing.
bool GmCamScreenRayHit(const Vec2& screen, Vec3* hit, uint32_t* plane);
// A fixed view of a point without any camera state.
void GmCamGetDefaultView(const Vec2& point, float yaw, Vec3* eye, Vec3* target);

// Subject, look-at agent and mode flags (0..10; the first set flag of the priority table picks
// the controller: 2 free, 8 group, 7 watch, 0 cinematic, 1 orbit, 10 pair, 6 steer, 3 stick,
// 4 key move, else follow). Out-of-range modes assert "mode < arrsize(s_mode)".
void GmCamSetAgent(uint32_t agent);
void GmCamOnAgentRemoved(uint32_t agent);
void GmCamSetMarker(uint32_t marker);
void GmCamSetLookAtAgent(uint32_t agent);
void GmCamSetModeFlag(unsigned mode, bool on);
int32_t GmCamGetModeFlag(unsigned mode);
int32_t GmCamGetKind();
void GmCamReset();

// Effects on the controlled character {code, word, instance id}.
struct GmCamEffect
{
    uint32_t code, word, instanceId;
};
void GmCamAddEffect(const GmCamEffect& effect);
void GmCamRemoveEffect(uint32_t instanceId);

// Input.
void GmCamSetRotateRates(const Vec2& rates);
void GmCamInput(uint32_t code, const Vec2& data); // bit 0x04 rotates, bit 0x02 zooms
void GmCamZoom(float steps);                      // positive steps zoom in
void GmCamSetMoveVector(const Vec2& v);
void GmCamSetReverse(bool on);
void GmCamSetFreeLook(bool on);
bool GmCamIsFreeLook();
void GmCamSetInvertPitch(bool on);
void GmCamResetTurnTimer();
void GmCamResetInteractTimer();
void GmCamResetSelectTimer();

// Shake: random jitter, or a smooth curve through random offsets drawn every period.
void GmCamShake(float amplitude, float duration);
void GmCamShakeSmooth(float magnitude, float period, float duration);

// The fade of the controlled character near the eye: the agent faded and its opacity.
uint32_t GmCamGetFadedAgent();
uint8_t GmCamGetFadeAlpha();

// The free developer camera's keys, registered on the view frame: W, S, A, D move, 27 and 26 rise
// and sink, Q, E, 2, Z turn and pitch, 0 logs the position, 7 and 8 slow down and speed up.
// Keys of a pair clear each other on press; *handled tells whether the key was the camera's.
void GmCamRegisterDebugKeys(unsigned frameId);
void GmCamDebugKeyDown(uint32_t key, int* handled);
void GmCamDebugKeyUp(uint32_t key, int* handled);
void GmCamResetDebugKeys();
