// Cinematic scripts: the compiled cut scenes that the game server streams to the cinematic client.
//
// A script is a byte stream of statements (a header byte, then statements of a statement id and its
// arguments). Parsing groups the statements into tracks and keeps the position tokens they define;
// starting a track turns its statements into timed events on four channels (camera angle, field of
// view, look-at point, actions); advancing runs the clock, moves the camera channels between their
// events and runs the due actions. What the actions do outside the script (sounds, the agent
// view's characters, the map's environment and terrain, post-processing, downloads) goes through
// the host procedures (CinematicHost); interface messages are broadcast directly. A null host
// (the default) does nothing and answers "no view", altitude 0 and volume 1.
//
// Bad script bytes are logged ("Invalid cinematic script received") and the statements parsed up
// to them are kept; a statement that cannot be played (an undefined id, a volume fade out of
// range) is refused with a log line. Scheduling by groups (action 90) is bounded per script
// (CINE_GROUP_EVENT_LIMIT): a script that asks for more is logged and finished.
//
// Costs: parsing is linear in the bytes; advancing costs the due events. Threads: the thread of
// the game client's event context; no locks.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstddef>

enum : uint32_t
{
    CINE_STATEMENTS = 95,
    CINE_SOUND_CATEGORIES = 4,
    CINE_GROUP_EVENT_LIMIT = 4096,
    CINE_SCRIPT_BYTES_LIMIT = 1u << 20,

    // Camera event mode flags.
    CINE_MODE_EASE_IN = 0x01,
    CINE_MODE_YAW_DOWN = 0x02,
    CINE_MODE_YAW_UP = 0x04,
    CINE_MODE_EASE_OUT = 0x08,
    CINE_MODE_HOLD = 0x10,
    CINE_MODE_INTERPOLATE = 0x20,
    CINE_MODE_TRACK = 0x40,
    CINE_MODE_RESOLVED = 0x80,

    // Interface messages of the script.
    CINE_MSG_CAMERA_QUERY = 0x1000006F, // CinematicCameraQuery, filled by the game view
    CINE_MSG_VALUE_71 = 0x10000071,     // {float, float}
    CINE_MSG_VALUE_72 = 0x10000072,     // {float, float, float}
    CINE_MSG_TEXT = 0x10000077,         // CinematicTextMsg
    CINE_MSG_TEXT_PAIR = 0x10000078,    // CinematicTextPairMsg
    CINE_MSG_FADE_7C = 0x1000007C,      // {seconds (float)}
    CINE_MSG_FADE = 0x1000007D,         // CinematicFadeMsg

    // Keys of the sound system.
    CINE_SOUND_KEY = 0x302FD00D,
    CINE_SOUND_CALLBACK_KEY = 0x9F04894D,
};

struct CinematicCameraQuery
{
    float position[3]; // preset to +infinity
    float* lookAt;     // 3 floats, preset to +infinity
    float* fov;        // preset to +infinity
};
struct CinematicTextMsg
{
    const char16_t* text;
    uint32_t ms;
};
struct CinematicTextPairMsg
{
    const char16_t* text1;
    const char16_t* text2;
    uint32_t value;
};
struct CinematicFadeMsg
{
    float seconds;
    uint32_t color; // 0xAARRGGBB
    uint32_t mode;
};

// What the script asks of the world, as one call each (fire and forget).
enum ECinematicOp : uint32_t
{
    CINE_OP_SOUND_TYPE_SCALE = 1, // i[0] type, f[0] scale, i[1] ms
    CINE_OP_SOUND_TYPE_VOLUME,    // i[0] type, f[0] volume
    CINE_OP_SOUND_KEY,            // i[0] key, i[1] value
    CINE_OP_SOUND_CALLBACK,       // i[0] 1 register, 0 remove (key CINE_SOUND_CALLBACK_KEY)
    CINE_OP_SOUND_VOLUME,         // i[0] sound, f[0] volume
    CINE_OP_SOUND_STOP,           // i[0] sound, i[1] fade ms: stops and closes it
    CINE_OP_SOUND_ATTACH,         // i[0] sound, agent
    CINE_OP_SOUND_DETACH,         // i[0] sound, agent
    CINE_OP_CHAR_CINE_LEVEL,      // agent, f[0] level, i[0] ms
    CINE_OP_CHAR_HIDE_WEAPONS,    // agent, i[0]
    CINE_OP_CHAR_ANIMATE,         // agent, i[0] animation, i[1] loop, i[2] offset
    CINE_OP_CHAR_ANIMATE_STOP,    // agent
    CINE_OP_CHAR_CINE_OPTION,     // agent, i[0], i[1]
    CINE_OP_CHAR_CINE_SELECT,     // agent, i[0]
    CINE_OP_CHAR_CINE_BLEND,      // agent, i[0], f[0]
    CINE_OP_ENV_FADE,             // i[0], i[1], f[0] seconds
    CINE_OP_POST_FADE_IN,         // f[0] seconds
    CINE_OP_POST_FADE_OUT,        // f[0] seconds
    CINE_OP_POST_VALUE1,          // f[0]
    CINE_OP_POST_VALUE4,          // f[0], f[1]
    CINE_OP_POST_VALUE8,          // f[0], i[0..2] red, green, blue, f[1]
    CINE_OP_TERRAIN_DETAIL,       // i[0]
    CINE_OP_MAP_CINEMATIC,        // i[0] 1 begin, 0 end (the map's forced update)
    CINE_OP_VIEW_CINEMATIC,       // i[0] 1 begin, 0 end (the agent view)
    CINE_OP_DOWNLOADS_SUSPEND,    // i[0] 1 suspend, 0 resume
};
struct CinematicOp
{
    ECinematicOp op;
    uint32_t agent;
    uint32_t i[3];
    float f[2];
};
struct CinematicHost
{
    void (*op)(const CinematicOp& op);
    // The agent's view: its position and height; false when it has none.
    bool (*agentView)(uint32_t agent, float position[3], float* height);
    float (*terrainAltitude)(float x, float y);
    float (*soundTypeVolume)(unsigned type);
    // Plays a sound file (by file id) with the flags, at the position or none; a sound id or 0.
    uint32_t (*playSound)(uint32_t fileId, uint32_t flags, const float* position);
    uint32_t (*missionId)();
};
// The host of every script (null: the null host). The client's start installs the engine's.
void CinematicSetHost(const CinematicHost* host);
const CinematicHost* CinematicGetHost();

// One parsed statement: a to d are integers or float bits as the statement's definition says.
struct CiStatement
{
    uint32_t kind, group, track;
    float time; // seconds
    uint32_t a, b, c, d;
};
static_assert(sizeof(CiStatement) == 32);

// Statement definitions: whether an id is defined, and (for tests and tools) its arguments as
// value types in wire order after the id: 0 one byte, 1 two bytes, 4 four bytes, 3 a string;
// the group byte is not listed.
bool CiCommandIsDefined(uint32_t statement);
unsigned CiCommandGetArgTypes(uint32_t statement, uint8_t types[8]);

// The yaw pair rule, exported for tests: wraps both yaws into [-pi, pi], picks the shorter turn
// when the next event names none, and moves the next yaw by 2 pi to turn the chosen way.
void CiYawPair(float* currentYaw, float* nextYaw, uint32_t* nextFlags);

struct CiCliScript;
struct CiCamera
{
    float position[3];
    float lookAt[3];
    float fov;
};

CiCliScript* CiScriptCreate(const uint8_t* bytes, size_t count);
void CiScriptDestroy(CiCliScript* script);
void CiScriptStart(CiCliScript* script);
void CiScriptStartTrack(CiCliScript* script, uint32_t track);
void CiScriptBindCharacter(CiCliScript* script, uint32_t token, uint32_t agent, const char16_t* name);
void CiScriptAdvance(CiCliScript* script, float seconds);
// The camera; bit 1 of flags is set while the look-at point moves between two events.
void CiScriptCamera(CiCliScript* script, CiCamera* camera, uint32_t* flags);
void CiScriptFinish(CiCliScript* script);
void CiScriptEnd(CiCliScript* script);

bool CiScriptHasStarted(const CiCliScript* script);
void CiScriptRequestEnd(CiCliScript* script);
// The end was requested and no action is pending.
bool CiScriptIsDone(const CiCliScript* script);
// For tests and tools.
unsigned CiScriptGetStatements(const CiCliScript* script, const CiStatement** statements);
unsigned CiScriptGetTrackCount(const CiCliScript* script);
unsigned CiScriptGetPendingActions(const CiCliScript* script);
float CiScriptGetTime(const CiCliScript* script);
bool CiScriptGetPositionToken(const CiCliScript* script, uint32_t token, float point[3]);
const char16_t* CiScriptGetPoolString(const CiCliScript* script, uint32_t offset);

// The sound system's callback of key CINE_SOUND_CALLBACK_KEY: shows the pending speech text.
void CiScriptSpeechCallback();
