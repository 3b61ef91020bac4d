// The cinematic script's records, shared by the files of this module.
#pragma once

#include "Vy/Cinematic/CiScript.h"

#include <array>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

enum ECiTarget : uint8_t
{
    CI_TARGET_END = 0,
    CI_TARGET_TRACK,
    CI_TARGET_TIME, // milliseconds on the wire, seconds in the record
    CI_TARGET_A,
    CI_TARGET_B,
    CI_TARGET_C,
    CI_TARGET_D,
    CI_TARGET_A_FLOAT,
    CI_TARGET_B_FLOAT,
    CI_TARGET_C_FLOAT,
    CI_TARGET_D_FLOAT,
    CI_TARGET_A_ANGLE8,
    CI_TARGET_B_ANGLE16,
    CI_TARGET_C_ANGLE8,
};
enum ECiValue : uint8_t
{
    CI_VALUE_B1 = 0,
    CI_VALUE_B2 = 1,
    CI_VALUE_STRING = 3,
    CI_VALUE_B4 = 4,
};
struct CiEntry
{
    ECiTarget target;
    ECiValue type;
};
struct CiDefinition
{
    bool defined;
    bool timed;
    unsigned count;
    CiEntry entries[8];
};
// The definition of a statement id; null when the id has none.
const CiDefinition* CiCommandGetStatement(uint32_t statement);

struct CiAngle
{
    float distance, yaw, pitch;
    uint32_t mode;
};
struct CiEvent
{
    float time;
    uint32_t kind;
    uint32_t flags; // CINE_MODE_*
    uint32_t group;
    uint32_t a, b, c;
    CiAngle angle;   // angle events
    float fov;       // field-of-view events
    float point[3];  // look-at events
};
struct CiCharToken
{
    uint32_t agent;
    std::u16string name;
};

enum : uint32_t
{
    CI_FLAG_TRACK1 = 0x01,
    CI_FLAG_LOOK_MOVING = 0x02,
    CI_FLAG_VOLUME_CHANGED = 0x04,
    CI_FLAG_STARTED = 0x08,
    CI_FLAG_END = 0x10,
    CI_SOUND_TYPES = 5,
};

struct CiCliScript
{
    float heightOffset = 0;
    CiAngle angle = {}, capturedAngle = {};
    float fov = 0, capturedFov = 0;
    float lookAt[3] = {}, capturedLookAt[3] = {};
    std::vector<std::pair<uint32_t, uint32_t>> tracks; // {first statement, count}
    std::vector<uint32_t> boundTokens;
    std::vector<CiStatement> statements;
    bool hasAngle = false, hasFov = false, hasLook = false;
    CiEvent curAngle = {}, curFov = {}, curLook = {};
    std::deque<CiEvent> angles, fovs, actions, looks;
    uint32_t flags = 0;
    std::vector<std::pair<uint32_t, uint32_t>> attachedSounds; // {sound, agent}
    std::vector<uint32_t> sounds;
    float savedVolume[CI_SOUND_TYPES] = {};
    float time = 0;
    std::u16string pool;
    std::unordered_map<uint32_t, CiCharToken> characters;
    std::unordered_map<uint32_t, std::array<float, 3>> positions;
    unsigned groupEvents = 0; // scheduled by group runs so far
};

constexpr float CI_PI = 3.1415927f;
constexpr float CI_TWO_PI = 6.2831855f;
constexpr float CI_DEFAULT_FOV = 1.308997f;

// The host's procedures, with the null host's answers where none is installed.
void CiHostOp(const CinematicOp& op);
bool CiHostAgentView(uint32_t agent, float position[3], float* height);

// Camera and events (CiCamera.cpp).
uint32_t CiModeFlags(uint32_t kind, uint32_t mode);
void CiCaptureCamera(CiCliScript* script);
void CiAdvanceChannels(CiCliScript* script);
// Actions (CiActions.cpp).
void CiRunAction(CiCliScript* script, const CiEvent& action);
// Sets the module's speech text (action 41); a script's destruction empties it.
void CiSetSpeech(const std::u16string& text);
