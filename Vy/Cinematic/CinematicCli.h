// The cinematic client: the in-engine cut scenes that the game server sends. The server streams a
// compiled script (CiScript.h) in chunks, binds its character tokens to world agents, and starts,
// steers and ends playback; while a cinematic plays the client drives the game camera, puts the
// map and the agent view in their cinematic modes, suspends background downloads and tells the
// interface. One cinematic plays at a time per property context (slot PROP_SLOT_CINEMATIC).
//
// CinematicCliRegister, once at start-up, registers the slot and the messages: send 99, receive
// 254-261. Messages that need a script (256, 258, 259, 261) are logged and dropped without one;
// a script's bytes are capped (CINE_SCRIPT_BYTES_LIMIT, further chunks logged and dropped).
//
// Threads: the thread of the game client's event context; no locks.
#pragma once

#include "Base/Rtl/Types.h"

enum : uint32_t
{
    CINEMATIC_SEND_MESSAGES = 1,
    CINEMATIC_RECV_MESSAGES = 8,
    CINE_MSG_VALUES = 0x10000075,  // {a, b}
    CINE_MSG_STARTED = 0x10000076, // 0 started by message 257, 1 by 259 (by value)
    CINE_MSG_ENDED = 0x1000007A,
    CINE_MSG_BEGIN_FLAG = 0x1000007B,
    CINE_FLAG_ENDED = 1,      // CinematicCliUpdate: playback ended in this update
    CINE_FLAG_LOOK_MOVING = 2,
};

void CinematicCliRegister();
void* CinematicCliContextCreate();
void CinematicCliContextDestroy(void* context);

bool CinematicCliIsActive();
// Advances the playing script and reports the camera (CINE_FLAG_*); a script must play.
void CinematicCliUpdate(float seconds, float position[3], float lookAt[3], float* fov, uint32_t* flags);
void CinematicCliRequestSkip();
// Ends a playing script without telling anyone and forgets the received bytes (leaving a map).
void CinematicCliReset();
uint32_t CinematicCliGetAgent();

// Message tables (for servers of tests and tools).
struct MsgSendDesc;
const MsgSendDesc* CinematicCliGetSendTable(unsigned* count);
const MsgSendDesc* CinematicCliGetRecvDescs(unsigned* count);
