// Combat music: whether the game counts as in combat for the music, and how strong the foes
// around the player are against the player's side, handed to the sound layer's music through
// global sound keys and music states; and the music cues the server names by index.
//
// Once a second the intensity is recounted: the levels of the foes within 2400 units of the eye
// (a third, rounded down, beyond 1200; four times for a glowing foe) over the levels of the
// player's side (at least 1); always 0 on an outpost. Combat starts with an alert present, an
// action of the player's side within 30 s and an intensity of 0.5 or more; it ends with no alert
// and 30 s without action, or at an intensity of 0.1 or less after 5 s, or when the music asks
// at 0.2 or less. Characters are read through the procedure the character view registers
// (AvMusicSetCharProc); without it no character counts. Threads: the agent view's frame thread.
#pragma once

#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

enum : uint32_t
{
    AV_CHAR_FLAG_GLOW = 0x800,
    AV_CHAR_FLAG_OWN_SIDE = 0x20000,
    AV_MUSIC_QUERY_OWN = 0x1F981,
    AV_MUSIC_QUERY_FOES = 0x1F808,
    AV_MUSIC_KEY_GLOW = 0xCCBDD8BD,
    AV_MUSIC_KEY_STRONG = 0x44F40CE5,
    AV_MUSIC_KEY_COMBAT = 0x8F249BB0,
    AV_MUSIC_KEY_VALUE = 0x4DD95B92,
    AV_MUSIC_CALLBACK_KEY = 0x4F262824,
};

// The level and character flags of a character view; false when the agent has none.
using AvMusicCharProc = bool (*)(uint32_t agent, uint32_t* level, uint32_t* charFlags);
void AvMusicSetCharProc(AvMusicCharProc proc);

void AvMusicInitialize();
void AvMusicShutdown();
void AvMusicUpdate(float seconds);
void AvMusicResetCombatTimer();
void AvMusicPlayCue(unsigned index); // 23 and more: nothing
void AvMusicNoteEvent(uint32_t agent, const Vec3* position, uint32_t animation);
void AvMusicForgetEvent(uint32_t agent);
void AvMusicSoundCallback(void* user);
bool AvMusicIsInCombat();
float AvMusicGetIntensity();
