// The movement input's state machine: keys, mouse, stick and the per-frame decision of what the
// character client must be told.
#include "Vy/Ui/Camera/GmWalk.h"

#include "Engine/Frame/FrameInput.h"
#include "Vy/Ui/Camera/GmCamera.h"

#include <cmath>

namespace
{

constexpr float MOVE_DISTANCE = 768;
constexpr float ABOUT_FACE_DISTANCE = 2;
constexpr float TURN_SPEED = 2.094395f; // 120 degrees a second
constexpr uint32_t DOUBLE_TAP_MS = 200;
constexpr uint32_t ABOUT_FACE_CAMERA_MS = 500;
constexpr uint32_t STEER_START_MS = 750, STEER_REFRESH_MS = 100;
constexpr uint32_t STICK_SEND_MS = 100, KEY_REFRESH_MS = 50;
constexpr float NEAR_TARGET = 256;
// While the second bit is set, GmWalkUpdate tracks the input but sends no steering, stick or key
// moves; a key press or stick input clears it.
constexpr uint32_t FLAG_DOUBLE_TAP = 0x1, FLAG_SUPPRESSED = 0x2;
constexpr unsigned KEYSTATES = 7, KEY_FORWARD = 1, KEY_BACKWARD = 2;
constexpr uint32_t COMMANDS[] = {173, 172, 145, 146, 162, 163, 177, 183};
constexpr unsigned MODE_STICK = 3, MODE_KEY_MOVE = 4, MODE_STEER = 6;

uint32_t s_player = 0;
uint32_t s_walkFlags = 0;
bool s_autoRun = false;
bool s_forward = false, s_backward = false, s_strafePlus = false, s_strafeMinus = false,
     s_turnPlus = false, s_turnMinus = false;
bool s_keyStates[KEYSTATES] = {};
uint32_t s_keyExpiry[KEYSTATES] = {}; // the double-tap timers: when each window closes
bool s_aboutFacePending = false;
uint32_t s_aboutFaceTime = 0;
Vec2 s_stick = {0, 0};
Vec2 s_mousePos = {0, 0};
uint32_t s_mouseButtons = 0;
uint32_t s_mouseDownTime = 0;
bool s_steering = false;
bool s_keyMoveActive = false, s_stickActive = false;
uint32_t s_lastStickSend = 0;
// Infinity equals no real target, so the first send is not taken for a repeat. Plane -1 marks a
// target made by ISendMove.
GmWalkPoint s_lastTarget = {INFINITY, INFINITY, 0, 0};
float s_lastTurnSent = 0;
float s_turnTime = 0;
uint32_t s_lastSendTime = 0;
int s_lastForward = 0, s_lastStrafe = 0;
float s_lastTurn = 0;

const GmWalkWorld& IW()
{
    return GmWalkWorldGet();
}

// Stamps such as s_mouseDownTime use 0 for "not running", so a clock reading of 0 is turned into
// 1.
uint32_t INowAtLeastOne()
{
    const uint32_t now = IW().nowMs();
    return now ? now : 1;
}

bool ISuppressed()
{
    return (s_walkFlags & FLAG_SUPPRESSED) != 0;
}

// A zero, infinite or not-a-number length gives (0, 0), so the infinite s_lastTarget can pass
// through here without spoiling the sums.
Vec2 IUnit(const Vec2& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0 && std::isfinite(length) ? Vec2{v.x / length, v.y / length} : Vec2{0, 0};
}

Vec2 IViewDirection()
{
    const Vec3 v = IW().viewVector();
    return IUnit({v.x, v.y});
}

void IStartKeyTimer(unsigned index)
{
    s_keyExpiry[index] = IW().nowMs() + DOUBLE_TAP_MS;
}

// The double-tap timers that have run out clear their windows.
void IExpireKeyStates()
{
    const uint32_t now = IW().nowMs();
    for (unsigned i = 0; i < KEYSTATES; ++i)
        if (s_keyExpiry[i] && now >= s_keyExpiry[i])
        {
            // With the 200 ms window a key pressed at 1000 closes at 1200: a second press at 1150
            // counts, one at 1200 does not.
            s_keyExpiry[i] = 0;
            if (s_walkFlags & FLAG_DOUBLE_TAP)
                s_keyStates[i] = false;
        }
}

void ISendMove(const Vec2& position, const Vec2& direction, float distance, int forward, int strafe,
               bool remember)
{
    const Vec2 u = IUnit(direction);
    const Vec2 target = {position.x + u.x * distance, position.y + u.y * distance};
    // The same spot is not sent twice; the plane check keeps a ground point from ISendPoint with
    // equal x and y from counting as a match.
    if (target.x == s_lastTarget.x && target.y == s_lastTarget.y && s_lastTarget.plane == -1)
        return;
    if (remember)
        s_lastTarget = {target.x, target.y, -1, 0};
    IW().moveDir(u, distance, forward, strafe, remember);
}

void ISendPoint(const GmWalkPoint& point)
{
    if (point.x == s_lastTarget.x && point.y == s_lastTarget.y && point.plane == s_lastTarget.plane)
        return;
    s_lastTarget = point;
    IW().moveToPoint(point);
}

void ISendTurn(float turn)
{
    if (turn == s_lastTurnSent)
        return;
    s_lastTurnSent = turn;
    IW().setRotation(turn);
}

void ISendStop()
{
    // Forgetting the target lets the same move be sent again after a stop.
    s_lastTarget = {INFINITY, INFINITY, 0, 0};
    IW().stop();
}

void IStopSteering()
{
    s_steering = false;
    // The view is read before the steer mode goes, since that switch can replace the camera's
    // controller.
    IW().setHeading(IViewDirection());
    GmCamSetModeFlag(MODE_STEER, false);
    ISendStop();
}

void ITriggerAboutFace()
{
    // Uses up the tap window, so a third tap starts a new pair. With a mouse button held nothing
    // more happens; otherwise GmWalkUpdate makes the turn.
    s_keyStates[KEY_BACKWARD] = false;
    s_keyExpiry[KEY_BACKWARD] = 0;
    if (s_mouseButtons)
        return;
    s_aboutFacePending = true;
    s_aboutFaceTime = INowAtLeastOne();
}

void IReset()
{
    s_forward = s_backward = s_strafePlus = s_strafeMinus = s_turnPlus = s_turnMinus = false;
    s_autoRun = false;
    for (unsigned i = 0; i < KEYSTATES; ++i)
        s_keyStates[i] = false, s_keyExpiry[i] = 0;
    s_aboutFacePending = false;
    s_aboutFaceTime = 0;
    // Camera modes are switched off only where this code had switched them on. s_walkFlags is left
    // alone, so the double-tap setting outlives GmWalkEnable.
    if (s_keyMoveActive)
        GmCamSetModeFlag(MODE_KEY_MOVE, false);
    s_keyMoveActive = false;
    s_mousePos = {0, 0};
    s_mouseButtons = 0;
    s_mouseDownTime = 0;
    if (s_steering)
        GmCamSetModeFlag(MODE_STEER, false);
    s_steering = false;
    s_stick = {0, 0};
    s_lastStickSend = 0;
    if (s_stickActive)
        GmCamSetModeFlag(MODE_STICK, false);
    s_stickActive = false;
    s_lastTarget = {INFINITY, INFINITY, 0, 0};
    s_lastTurnSent = 0;
    s_turnTime = 0;
    s_lastSendTime = 0;
    s_lastForward = s_lastStrafe = 0;
    s_lastTurn = 0;
}

bool ICastRay(const Vec2& screenPoint, Vec3* hit, uint32_t* plane)
{
    return IW().castRay(screenPoint, hit, plane);
}

// Step 6 of the update: the keyboard (and the both-buttons run). False when nothing at all is
// held or was held last frame: the frame then ends without touching the camera.
bool IKeyboard(float dt, uint32_t agent, const Vec2& p, Vec2 h, uint32_t now, bool* moving)
{
    const GmWalkWorld& w = IW();
    const bool strafeByTurn = (s_mouseButtons & 0x4) && !GmCamIsFreeLook();
    int forward =
        (s_autoRun || s_forward || ((s_mouseButtons & 0x1) && (s_mouseButtons & 0x4))) ? 1 : 0;
    // Opposites cancel: both mouse buttons with the backward key give 1 - 1 = 0 and no run.
    if (s_backward)
        forward -= 1;
    int strafe = (int)s_strafeMinus - (int)s_strafePlus;
    float turn = 0;
    if (strafeByTurn)
        strafe += (int)s_turnMinus - (int)s_turnPlus;
    else if (forward || strafe || w.standsStill(agent))
        turn = (float)((int)s_turnPlus - (int)s_turnMinus);
    // A strafe key and a turn key that strafes add up to 2 when held together; the clamp brings
    // that back to 1.
    strafe = strafe > 1 ? 1 : strafe < -1 ? -1 : strafe;
    // Last frame's values take part so that the frame after a release still runs and sends the
    // stop.
    if (!forward && !strafe && turn == 0 && !s_lastForward && !s_lastStrafe && s_lastTurn == 0)
        return false;
    if (turn != 0 && s_lastTurn == 0)
        GmCamResetTurnTimer();
    *moving = forward || strafe || turn != 0;
    const bool suppressed = ISuppressed();
    // On the first moving frame the character turns to where the camera looks; GmWalkUpdate then
    // sets s_keyMoveActive, and from there on the turn keys alone change the heading here.
    if (!suppressed && (forward || strafe) && !s_keyMoveActive && !GmCamIsFreeLook())
    {
        h = IViewDirection();
        w.setHeading(h);
    }
    // Turning in place ramps up over a second; turning while moving is at full speed.
    if (turn == 0)
        s_turnTime = 0;
    else if (forward || strafe)
        s_turnTime = INFINITY;
    else
    {
        // At 0.6 s the factor is 0.565, about 68 degrees a second. The INFINITY left by turning on
        // the move lands in the last step, so a halt with the turn key held keeps full speed.
        turn *= s_turnTime < 0.5f    ? 0.425f
                : s_turnTime < 0.75f ? 0.565f
                : s_turnTime < 1     ? 0.752f
                                     : 1.0f;
        s_turnTime += dt;
    }
    if (!suppressed && turn != 0)
    {
        const float angle = std::atan2(h.y, h.x) + turn * dt * TURN_SPEED;
        h = {std::cos(angle), std::sin(angle)};
        w.setHeading(h);
    }
    // Forward counts double in a forward diagonal.
    const Vec2 f = {h.x * forward, h.y * forward};
    // The heading turned a quarter: heading (1, 0) with strafe 1 gives (0, -1).
    const Vec2 s = {h.y * strafe, -h.x * strafe};
    // Heading (1, 0), forward 1 and strafe 1 give (2, -1), about 27 degrees off the heading;
    // backward with strafe is an even 45.
    Vec2 m;
    if (!forward)
        m = s;
    else if (!strafe)
        m = f;
    else if (forward > 0)
        m = IUnit({2 * f.x + s.x, 2 * f.y + s.y});
    else
        m = IUnit({f.x + s.x, f.y + s.y});

    if (!suppressed)
    {
        // turn holds the ramped value, so each new ramp step counts as a change and is sent.
        const bool turnChanged = turn != s_lastTurnSent;
        bool send = false, sent = false;
        // Same keys as last frame. A turn that has just been released falls to the other branch,
        // so the new direction goes out at once.
        if (forward == s_lastForward && strafe == s_lastStrafe && (s_lastTurn == 0 || turn != 0))
        {
            if (!forward && !strafe)
            {
                if (turnChanged)
                    ISendTurn(turn), sent = true;
            }
            else
            {
                // The target lies 768 units ahead, so it is renewed after some 512 units, before
                // the character can arrive and halt.
                const Vec2 d = {s_lastTarget.x - p.x, s_lastTarget.y - p.y};
                if (turnChanged)
                {
                    ISendTurn(turn);
                    sent = send = true;
                }
                else if (d.x * d.x + d.y * d.y < NEAR_TARGET * NEAR_TARGET)
                    send = true;
                else
                {
                    const Vec2 u = IUnit(d);
                    // Squared gap between two unit vectors: 0.0003 is about 1 degree, 0.268 about
                    // 30. Small drifts wait half a second, sharp ones a quarter.
                    const float e = (u.x - m.x) * (u.x - m.x) + (u.y - m.y) * (u.y - m.y);
                    const uint32_t elapsed = now - s_lastSendTime;
                    send = (elapsed >= 500 && e >= 0.0003f) ||
                           (elapsed >= 250 && elapsed < 500 && e >= 0.268f);
                }
            }
        }
        else
        {
            if (turnChanged)
                ISendTurn(turn), sent = true;
            send = true;
        }
        if (send)
        {
            if (!forward && !strafe)
                ISendStop();
            else
                ISendMove(p, m, MOVE_DISTANCE, forward, strafe, true);
            sent = true;
        }
        else if ((forward || strafe) && now - s_lastSendTime >= KEY_REFRESH_MS)
        {
            // The local prediction drifts from the server's target: refresh it alone.
            const Vec2 u = IUnit({s_lastTarget.x - p.x, s_lastTarget.y - p.y});
            // Sent without remember, so s_lastTarget stays the target last sent in full, and
            // s_lastSendTime is not restarted: the 250 and 500 ms limits above keep counting.
            if ((u.x - m.x) * (u.x - m.x) + (u.y - m.y) * (u.y - m.y) >= 0.0003f)
                ISendMove(p, m, MOVE_DISTANCE, forward, strafe, false);
        }
        if (sent)
            s_lastSendTime = now;
    }
    // Kept even while suppressed, so a key change made then is not taken for a new one later.
    s_lastForward = forward;
    s_lastStrafe = strafe;
    s_lastTurn = turn;
    return true;
}

} // namespace

// Adds the stick's angle to the view's, less a quarter turn, so stick (0, 1) means straight along
// the view. Length is lost, and a centred stick still yields a direction; callers handle zero
// themselves.
Vec2 GmWalkStickToWorld(const Vec2& stick)
{
    const Vec3 v = IW().viewVector();
    const float angle = std::atan2(v.y, v.x) + std::atan2(stick.y, stick.x) - 1.5707964f;
    return {std::cos(angle), std::sin(angle)};
}

bool GmWalkIsAutoRun()
{
    return s_autoRun;
}

void GmWalkEnable(uint32_t player)
{
    IReset();
    s_player = player;
}

void GmWalkDisable()
{
    IReset();
    s_walkFlags = 0;
    s_player = 0;
}

void GmWalkSetDoubleTap(bool on)
{
    if (on)
        s_walkFlags |= FLAG_DOUBLE_TAP;
    else
    {
        // Open windows are dropped here, as IExpireKeyStates does not clear them with the option
        // off.
        s_walkFlags &= ~FLAG_DOUBLE_TAP;
        for (unsigned i = 0; i < KEYSTATES; ++i)
            s_keyStates[i] = false, s_keyExpiry[i] = 0;
    }
}

void GmWalkRegisterKeys(unsigned frameId)
{
    for (uint32_t command : COMMANDS)
        FrameRegisterKey(frameId, command, 4);
}

void GmWalkKeyDown(uint32_t command, int* handled)
{
    *handled = 0;
    // Runs first so that a late second tap opens a new window instead of counting as a double tap.
    IExpireKeyStates();
    const bool doubleTap = (s_walkFlags & FLAG_DOUBLE_TAP) != 0;
    switch (command)
    {
        case GM_WALK_CMD_STRAFE_PLUS:
        case GM_WALK_CMD_STRAFE_MINUS:
            // The newest key wins over its opposite; GmWalkKeyUp brings the other back if it is
            // still held.
            s_strafePlus = command == GM_WALK_CMD_STRAFE_PLUS;
            s_strafeMinus = !s_strafePlus;
            break;
        case GM_WALK_CMD_TURN_PLUS:
        case GM_WALK_CMD_TURN_MINUS:
            s_turnPlus = command == GM_WALK_CMD_TURN_PLUS;
            s_turnMinus = !s_turnPlus;
            break;
        case GM_WALK_CMD_BACKWARD:
            if (doubleTap)
            {
                if (s_keyStates[KEY_BACKWARD])
                {
                    ITriggerAboutFace();
                    break;
                }
                s_keyStates[KEY_BACKWARD] = true;
                IStartKeyTimer(KEY_BACKWARD);
            }
            s_backward = true;
            s_autoRun = false;
            s_forward = false;
            break;
        case GM_WALK_CMD_FORWARD:
            if (doubleTap)
            {
                // A first tap at 1000 walks and opens the window; a second by 1199 switches to
                // autorun, which outlasts the key's release. The flip below closes the window, so
                // a third tap starts over.
                if (s_keyStates[KEY_FORWARD])
                {
                    s_keyExpiry[KEY_FORWARD] = 0;
                    s_autoRun = true;
                    s_forward = false;
                }
                else
                {
                    IStartKeyTimer(KEY_FORWARD);
                    s_forward = true;
                    s_autoRun = false;
                }
                s_backward = false;
                s_keyStates[KEY_FORWARD] = !s_keyStates[KEY_FORWARD];
            }
            else
            {
                s_forward = true;
                s_autoRun = false;
                s_backward = false;
            }
            break;
        case GM_WALK_CMD_ABOUT_FACE:
            ITriggerAboutFace();
            break;
        case GM_WALK_CMD_AUTO_RUN:
            s_forward = s_backward = false;
            s_autoRun = !s_autoRun;
            break;
        default:
            return;
    }
    *handled = 1;
    s_walkFlags &= ~FLAG_SUPPRESSED;
}

void GmWalkKeyUp(uint32_t command, int* handled)
{
    const GmWalkWorld& w = IW();
    struct Pair
    {
        uint32_t command, opposite;
        bool *held, *oppositeHeld;
    };
    // Releasing a key asks for its opposite: hold forward, press and release backward, and forward
    // resumes. Autorun and about face act on the press, so they have no row.
    const Pair pairs[] = {
        {GM_WALK_CMD_STRAFE_PLUS, GM_WALK_CMD_STRAFE_MINUS, &s_strafePlus, &s_strafeMinus},
        {GM_WALK_CMD_STRAFE_MINUS, GM_WALK_CMD_STRAFE_PLUS, &s_strafeMinus, &s_strafePlus},
        {GM_WALK_CMD_TURN_PLUS, GM_WALK_CMD_TURN_MINUS, &s_turnPlus, &s_turnMinus},
        {GM_WALK_CMD_TURN_MINUS, GM_WALK_CMD_TURN_PLUS, &s_turnMinus, &s_turnPlus},
        {GM_WALK_CMD_BACKWARD, GM_WALK_CMD_FORWARD, &s_backward, &s_forward},
        {GM_WALK_CMD_FORWARD, GM_WALK_CMD_BACKWARD, &s_forward, &s_backward},
    };
    *handled = 0;
    for (const Pair& pair : pairs)
        if (pair.command == command)
        {
            *pair.held = false;
            *pair.oppositeHeld = w.isCommandHeld(pair.opposite);
            *handled = 1;
        }
}

void GmWalkSetStick(const Vec2& stick)
{
    s_walkFlags &= ~FLAG_SUPPRESSED;
    s_stick = stick;
    // Pulling back ends autorun: with a limit of 60 degrees the cosine is 0.5, so y below -0.5
    // does it.
    const float cancel = std::cos(IW().autorunCancelDegrees() * 3.1415927f / 180);
    if (-stick.y > cancel)
        s_autoRun = false;
    if (s_stickActive)
        GmCamSetMoveVector(stick);
    // A centred stick must give no aim, while GmWalkStickToWorld would return a unit vector.
    const bool zero = stick.x == 0 && stick.y == 0;
    IW().setAimDirection(zero ? Vec2{0, 0} : GmWalkStickToWorld(stick));
}

int GmWalkClickGround(const Vec2& screenPoint)
{
    if (!s_player)
        return 0;
    s_walkFlags |= FLAG_SUPPRESSED;
    s_autoRun = false;
    // An update under suppression takes in the end of autorun silently; otherwise the next frame
    // would see forward drop from 1 to 0 and send a stop, ending the walk to the clicked point.
    GmWalkUpdate(0);
    s_walkFlags &= ~FLAG_SUPPRESSED;
    s_mouseButtons |= 0x1;
    s_mousePos = screenPoint;
    // Starts the hold clock: a button still down 750 ms later turns the click into steering.
    s_mouseDownTime = INowAtLeastOne();
    s_aboutFacePending = false;
    s_aboutFaceTime = 0;
    Vec3 hit;
    uint32_t plane = 0;
    if (ICastRay(screenPoint, &hit, &plane))
    {
        IW().showMoveTarget(hit);
        ISendPoint({hit.x, hit.y, (int32_t)plane, 0});
    }
    return 0;
}

void GmWalkLeftPressed()
{
    if (!s_player)
        return;
    s_walkFlags &= ~FLAG_SUPPRESSED;
    s_mouseButtons |= 0x1;
    s_mousePos = {0, 0};
    // Leaves the hold clock off, so the press alone does not steer; GmWalkMouseMoved starts it.
    s_mouseDownTime = 0;
    s_aboutFacePending = false;
    s_aboutFaceTime = 0;
    s_autoRun = false;
}

void GmWalkMouseMoved(const Vec2& point)
{
    const float dx = point.x - s_mousePos.x, dy = point.y - s_mousePos.y;
    if (dx * dx + dy * dy < 0.001f)
        return;
    s_mousePos = point;
    if (!(s_mouseButtons & 0x1))
        return;
    // Started once per press; restarting on each move would put steering off as long as the mouse
    // moves.
    if (!s_mouseDownTime)
        s_mouseDownTime = INowAtLeastOne();
    s_walkFlags &= ~FLAG_SUPPRESSED;
    s_autoRun = false;
}

void GmWalkButtons(uint32_t bits, bool force)
{
    s_mouseButtons = (s_mouseButtons & 0x1) | (bits & 0x6);
    if (force)
        s_walkFlags &= ~FLAG_SUPPRESSED;
    else if (ISuppressed())
        return;
    if ((bits & 0x6) && s_steering)
        IStopSteering();
}

void GmWalkLeftReleased()
{
    s_mouseButtons &= ~0x1u;
    s_mousePos = {0, 0};
    s_mouseDownTime = 0;
    if (!ISuppressed() && s_steering)
        IStopSteering();
}

void GmWalkMoveToPoint(const GmWalkPoint& point)
{
    if (!s_player)
        return;
    // Suppression stays on after this call, unlike in GmWalkClickGround, so keys already held do
    // not pull the character off the way.
    s_walkFlags |= FLAG_SUPPRESSED;
    s_autoRun = false;
    GmWalkUpdate(0);
    ISendPoint(point);
}

void GmWalkSuppress()
{
    s_walkFlags |= FLAG_SUPPRESSED;
    s_autoRun = false;
    GmWalkUpdate(0);
}

void GmWalkStopAutoRun()
{
    s_autoRun = false;
}

void GmWalkSendMapMoveAtScreen(const Vec2& screenPoint)
{
    if (!s_player)
        return;
    Vec3 hit;
    uint32_t plane = 0;
    if (ICastRay(screenPoint, &hit, &plane))
        IW().sendMapMove({hit.x, hit.y, (int32_t)plane, 0});
}

void GmWalkSendMapMoveToMapPoint(unsigned index)
{
    if (!s_player)
        return;
    Vec2 point;
    if (IW().missionPoint(index, &point))
        IW().sendMapMove({point.x, point.y, 0, 0});
}

void GmWalkUpdate(float dt)
{
    const GmWalkWorld& w = IW();
    if (!s_player)
        return;
    const uint32_t agent = w.playerAgent(s_player);
    if (!agent || !w.agentValid(agent))
        return;
    IExpireKeyStates();
    const uint32_t now = w.nowMs();
    const Vec2 p = w.agentPoint(agent);
    const Vec2 h = w.heading();
    bool moving = false;
    // One source acts per frame, in this order: the held left button, an about face, the stick,
    // the keyboard.
    if ((s_mouseButtons & 7) == 1 && s_mouseDownTime != 0)
    {
        // Held on the ground: steer toward the cursor; keys, stick and about face wait.
        if (now - s_mouseDownTime >= STEER_START_MS ||
            (s_steering && now - s_mouseDownTime >= STEER_REFRESH_MS))
        {
            Vec3 hit;
            uint32_t plane = 0;
            if (!ISuppressed() && ICastRay(s_mousePos, &hit, &plane))
                ISendMove(p, {hit.x - p.x, hit.y - p.y}, MOVE_DISTANCE, 1, 0, true);
            if (!s_steering)
                GmCamSetModeFlag(MODE_STEER, true);
            s_steering = true;
            // Pressed at 1000, steering starts at 1750; the stamp then moves along, so the next
            // target waits another 100 ms.
            s_mouseDownTime = now;
        }
    }
    else if (s_aboutFacePending)
    {
        s_aboutFacePending = false;
        const Vec2 v = IViewDirection();
        const Vec2 d = {-v.x, -v.y};
        // The turn is stopped first, then a step of 2 units against the view turns the character
        // round; the heading follows it.
        ISendTurn(0);
        ISendMove(p, d, ABOUT_FACE_DISTANCE, 1, 0, true);
        w.setHeading(d);
    }
    else if (s_stickActive || s_stick.x != 0 || s_stick.y != 0)
    {
        // s_stickActive lets the branch run once more after the stick is centred, to send the stop
        // and drop the camera mode.
        const bool zero = s_stick.x == 0 && s_stick.y == 0;
        const bool maySend = s_lastStickSend == 0 || now - s_lastStickSend >= STICK_SEND_MS;
        if (!ISuppressed() && maySend && !zero)
        {
            ISendMove(p, GmWalkStickToWorld(s_stick), MOVE_DISTANCE, 1, 0, true);
            s_lastStickSend = now;
        }
        if (!s_stickActive)
        {
            GmCamSetModeFlag(MODE_STICK, true);
            s_stickActive = true;
        }
        else if (zero)
        {
            w.setHeading(IViewDirection());
            GmCamSetModeFlag(MODE_STICK, false);
            ISendStop();
            s_stickActive = false;
            s_lastStickSend = 0;
        }
    }
    // Nothing held now or last frame: nothing changes, unless an about face still keeps the
    // key-move camera, whose time must run out.
    else if (!IKeyboard(dt, agent, p, h, now, &moving) && s_aboutFaceTime == 0)
        return;

    // The key-move camera stays on while moving and for a moment after an about face.
    bool keepOn = moving;
    if (s_aboutFaceTime != 0)
    {
        // An about face at 2000 holds the camera until 2500, even when no key is down.
        if (now - s_aboutFaceTime < ABOUT_FACE_CAMERA_MS)
            keepOn = true;
        else
            s_aboutFaceTime = 0;
    }
    if (keepOn && !s_keyMoveActive)
        GmCamSetModeFlag(MODE_KEY_MOVE, true);
    else if (!keepOn && s_keyMoveActive)
        GmCamSetModeFlag(MODE_KEY_MOVE, false);
    s_keyMoveActive = keepOn;
}
