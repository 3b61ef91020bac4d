// The client character object (module-internal): one per character agent (agent def 1), made and
// destroyed by the agent system through the factory the context registers. It keeps the agent's
// class id, status bits and held items and, for the character the player controls, the client-side
// steering: a path of up to nine knots to a clicked point, walking in a direction, turning, and two
// timers (facing update, velocity check) sharing the object's one agent timer.
//
// Times are milliseconds of the agents' synchronised clock, compared by signed difference, so a
// clock that wrapped still orders correctly.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Engine/Agent/Agent.h"
#include "Vy/Char/CharCli.h"

constexpr unsigned CHAR_HELD_ITEMS = 9;
constexpr unsigned CHAR_PATH_KNOTS = 8;
constexpr uint32_t CHAR_CARRY_NONE = 46;
constexpr float CHAR_TURN_RATE = 2.0943952f; // 2 pi / 3 radians a second

enum : uint32_t
{
    CHAR_FLAG_LOCKED = 0x1,
    CHAR_FLAG_CONTROLLED = 0x2,
    CHAR_FLAG_AUTO_FACE = 0x4,
    CHAR_FLAG_NO_TURN = 0x20,
    CHAR_FLAG_PLAYER_AGENT = 0x40,
    CHAR_STATUS_DEAD = 0x10,
    CHAR_STATUS_HALT = 0x100,
};

// Queues the timer at the earliest due time of its pending bits (0 .. count - 1, the lower bit
// first among equal times), or takes it out of its queue when none is pending.
void CharTimerSchedule(CAgentTimer* timer, uint32_t pending, unsigned count, const uint32_t* due);

class CCharacter : public CAgentTimer
{
public:
    CCharacter(uint32_t agent, uint32_t classId);
    ~CCharacter() override;
    void OnTimer() override;

    static void OnNotify(const AgentNotifyData* data);

    // Steering of the controlled character: false when the request failed (locked, halted, dead).
    bool MoveToPoint(const CharMapPoint& point);
    bool MoveInDirection(const Vec2& direction, uint32_t facingCode);
    void Rotate(float rate);
    void Stop();
    int SetDirection(const Vec2& direction);
    void SetAutoFace(bool on);
    void SetHeldItem(unsigned slot, uint32_t item);
    void SetStatus(uint32_t bits);
    void OnAgentValue(uint32_t kind, uint32_t agent, uint32_t value);
    void OnAgentFloat(uint32_t kind, float value);

    bool IsPlayer() const { return (m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE; }
    bool IsAlive() const { return !(m_status & CHAR_STATUS_DEAD); }
    uint32_t EffectiveClass() const { return m_appearanceClass ? m_appearanceClass : m_classId; }

    uint32_t m_agent;
    uint32_t m_classId;
    uint32_t m_appearanceClass = 0;
    uint32_t m_compositeMask = 0;
    uint32_t m_held[CHAR_HELD_ITEMS] = {};
    uint32_t m_carryKind = CHAR_CARRY_NONE;
    Vec2 m_moveDir = {0, 0};
    Vec2 m_inputDir = {0, 0};
    uint32_t m_facingCode = 1;
    uint32_t m_moveMode = 1;
    uint32_t m_flags = 0;
    uint32_t m_pathSequence = 0;
    float m_speedFactor = 1.0f;
    CharMapPoint m_path[CHAR_PATH_KNOTS];
    CharMapPoint m_targetPoint;
    float m_rotationInput = 0;
    float m_lastTurn[2] = {0, 0};
    uint32_t m_status = 0;
    uint32_t m_pending = 0;
    uint32_t m_due[2] = {0, 0};
    uint32_t m_targetTime = 0;
    uint32_t m_lastInput = 0;
    float m_agentValue = 0;

private:
    void ResetPath();
    void Schedule();
    void ScheduleFacing();
    void NoteInput();
    void FacingUpdate();
    void VelocityCheck();
    void SendTurn(float angle, float fraction);
    bool FollowPath(unsigned count, const CharMapPoint* knots, const AgentPoint& from, float speed);
    float InputSpeed(const AgentPoint& from, const CharMapPoint& knot) const;
    void OnCreate();
    void OnControl(uint32_t bits);
};

// The factory the context registers for agent def 1.
void* CharObjectFactory(uint32_t agent, uint32_t classId, uint32_t reserved, AgentNotifyFunc* notify, float* radii,
                        uint32_t* masks);
// The character object of an agent: null when the agent does not exist or is no character.
CCharacter* CharObjectFind(uint32_t agent);
CCharacter* CharObjectControlled();
// Turns a character towards an agent at the turning rate (nothing when it may not turn, the agent
// is gone or both stand on the same spot).
void CharCliFaceAgent(CCharacter* character, uint32_t agent);
