// Sound scripts: a sound file may hold byte code for a small stack machine (32 stack entries, 32
// variables) instead of a sample. The code picks sample files from its string table, sets their
// parameters, plays them as child sounds, waits, loops, reads and writes sound keys and fades
// type volumes.
//
// Script file: a chunk container of type 8; chunk 1 the string table (UTF-16 strings, each ended
// by a 0), chunk 2 the byte code. Names from a loose file are taken relative to its folder.
//
// Threads: main thread only. Failure: scripts are hostile data: a bad opcode or a truncated
// instruction ends the script, bad operands take fallback values, more than 499 instructions in
// one run end it; nothing is logged and nothing is asserted.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

#include <cstdint>

enum : uint32_t
{
    SND_SCRIPT_RIFF_TYPE = 8,
    SND_SCRIPT_CHUNK_STRINGS = 1,
    SND_SCRIPT_CHUNK_CODE = 2,
    SND_SCRIPT_OPCODES = 48,
    SND_SCRIPT_STACK = 32,
    SND_SCRIPT_VARIABLES = 32,
    SND_SCRIPT_MAX_STEPS = 499,
};

// Builds the code object from the container's two chunks (either may be missing).
HSndScriptCode SndScriptLoad(const char16_t* name, HRiff riff);
HSndScriptContext SndScriptContextCreate(HSndScriptCode code, const Vec3* position,
                                         float distanceScale, uint32_t ownerFlags);
// Runs the script; the delay in ms until the next run, 0 when it ended with nothing left playing.
uint32_t SndScriptRun(HSndScriptContext context);
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
void SndScriptReset(HSndScriptContext context);
void SndScriptSetPosition(HSndScriptContext context, const Vec3* position);
void SndScriptSetVolume(HSndScriptContext context, float volume);
float SndScriptGetLevel(HSndScriptContext context);
int32_t SndScriptGetEnvironment(HSndScriptContext context);
int SndScriptTakeEnvRequest(HSndScriptContext context);
void SndScriptSetKey(HSndScriptContext context, uint32_t key, int32_t value);
void SndScriptSeedRandom(uint32_t seed);

// Test seams: the program counter and the children still referenced.
int32_t SndScriptGetPcForTests(HSndScriptContext context);
uint32_t SndScriptChildCountForTests(HSndScriptContext context);
