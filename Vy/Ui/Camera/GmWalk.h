// Movement input: turns the player's movement controls (the movement key commands, holding or
// clicking the left button on the ground, both buttons together, the gamepad's movement stick)
// into movement of the controlled character, relative to the camera, sending only what changed.
// It also switches the camera's movement-driven controllers (mode flags 3 stick, 4 key move and
// 6 steer, GmCamera.h).
//
// The game view enables it for the local player, forwards keys, mouse and stick, and calls
// GmWalkUpdate once a frame unless the player observes. Disabled (no player), every operation
// that needs the player does nothing. What it asks of the character client, the map and the
// clock goes through GmWalkWorld, which tests replace with a recorder and a fake clock.
//
// Threads: the interface's frame thread only. State lives in file statics.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

// Key commands of the movement input.
enum : uint32_t
{
    GM_WALK_CMD_STRAFE_PLUS = 145,  // toward the heading turned by +90 degrees
    GM_WALK_CMD_STRAFE_MINUS = 146, // toward the heading turned by -90 degrees
    GM_WALK_CMD_TURN_PLUS = 162,    // heading angle increases
    GM_WALK_CMD_TURN_MINUS = 163,
    GM_WALK_CMD_BACKWARD = 172, // double-tap turns about
    GM_WALK_CMD_FORWARD = 173,  // double-tap starts auto-run
    GM_WALK_CMD_ABOUT_FACE = 177,
    GM_WALK_CMD_AUTO_RUN = 183,
};

// A target on the map: plane -1 marks a keyboard or stick move.
struct GmWalkPoint
{
    float x, y;
    int32_t plane;
    uint32_t word;
};

// What the movement input asks of the world; the real character client, map and clock by default.
struct GmWalkWorld
{
    uint32_t (*nowMs)();
    uint32_t (*playerAgent)(uint32_t player);
    bool (*agentValid)(uint32_t agent);
    Vec2 (*agentPoint)(uint32_t agent);
    bool (*standsStill)(uint32_t agent); // no motion and no move under way
    Vec2 (*heading)();
    Vec3 (*viewVector)(); // the camera's, without the look-behind view
    // The view ray through a screen point against the map: the hit and its plane.
    bool (*castRay)(const Vec2& screenPoint, Vec3* hit, uint32_t* plane);
    bool (*isCommandHeld)(uint32_t command); // any key bound to it is down
    float (*autorunCancelDegrees)();
    // The character client.
    void (*moveDir)(const Vec2& unit, float distance, int forward, int strafe, bool remember);
    void (*moveToPoint)(const GmWalkPoint& point);
    void (*setRotation)(float turn); // [-1, 1]
    void (*stop)();
    void (*setHeading)(const Vec2& heading);
    void (*sendMapMove)(const GmWalkPoint& point);
    bool (*missionPoint)(unsigned index, Vec2* out);
    // The agent view.
    void (*showMoveTarget)(const Vec3& point);
    void (*setAimDirection)(const Vec2& direction);
};

const GmWalkWorld& GmWalkWorldGet();
void GmWalkWorldSetForTests(const GmWalkWorld* world);

void GmWalkEnable(uint32_t player);
void GmWalkDisable();
void GmWalkSetDoubleTap(bool on);
void GmWalkRegisterKeys(unsigned frameId);

void GmWalkKeyDown(uint32_t command, int* handled);
void GmWalkKeyUp(uint32_t command, int* handled);

void GmWalkSetStick(const Vec2& stick); // x right, y forward
int GmWalkClickGround(const Vec2& screenPoint);
void GmWalkLeftPressed();
void GmWalkMouseMoved(const Vec2& point);
// Bits 0x2 and 0x4 of the other buttons (0x4 turns the turn commands into strafing).
void GmWalkButtons(uint32_t bits, bool force);
void GmWalkLeftReleased();

// Walks to a point for other modules; held keys then send nothing until fresh player input.
void GmWalkMoveToPoint(const GmWalkPoint& point);
void GmWalkSuppress();
void GmWalkStopAutoRun();
void GmWalkSendMapMoveAtScreen(const Vec2& screenPoint);
void GmWalkSendMapMoveToMapPoint(unsigned index);

void GmWalkUpdate(float dt);

// The camera-relative direction of a stick vector: straight up moves along the view.
Vec2 GmWalkStickToWorld(const Vec2& stick);
bool GmWalkIsAutoRun();
