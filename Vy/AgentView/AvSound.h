// The agent view's one-shot sounds at points of the world: footsteps chosen by surface,
// profession and foot from the model's own keyed sound list, the armour layer of a step, hits by
// hit class and target bit (with a crowd sound when many hits come at once), the flight of a shot,
// a model's keyed sounds (index 0 is the impact), a fixed effect and plain files.
//
// Every sound is fire and forget: played at once, or (when keys must reach it first) played, given
// its keys and let go. The controlled character's sounds carry the sound layer's important flag.
// Sounds go out through one table of procedures, the sound layer by default; tests record them
// with AvSoundSetOutForTests (null restores the layer).
//
// A footstep on surface 0 (a prop without surface flags) plays nothing. Missing files or keys
// play nothing. Threads: the agent view's frame thread only.
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"
#include "Base/Rtl/Types.h"

constexpr unsigned AV_SOUND_HIT_CLASSES = 15;
constexpr unsigned AV_SOUND_TARGET_BITS = 10;
constexpr unsigned AV_SOUND_FOOTSTEP_KEYS = 240;
constexpr unsigned AV_SOUND_MODEL_KEYS = 6;
constexpr unsigned SOUND_EFFECTS = 1;
constexpr unsigned AV_SOUND_HIT_SLOTS = 4;
constexpr float AV_SOUND_HIT_SLOT_SECONDS = 1.5f;
constexpr unsigned AV_SOUND_CROWD_HITS = 16;

enum : uint32_t
{
    AV_SOUND_PLAY_NOW = 0x41,  // an effect sound without a handle
    AV_SOUND_PLAY_KEYED = 0x1, // an effect sound with a handle, for keys before it is let go
    AV_SOUND_PLAY_CONTROLLED = 0x2000,
    AV_SOUND_KEY_HIT_HEAVY = 0xD2064289,
    AV_SOUND_KEY_HIT_FATAL = 0xD204D98E,
    AV_SOUND_KEY_FLIGHT_DELAY = 0xF604410C,
    AV_SOUND_KEY_HIT_FALLBACK = 0x371374D6,
    AV_SOUND_FILE_FLIGHT = 301114,
    AV_SOUND_FILE_KEYED = 276806,
};

struct AvSoundOut
{
    HSound (*playAt)(const char16_t* name, uint32_t flags, const Vec3* position, float parameter);
    void (*setKey)(HSound sound, uint32_t key, int32_t value);
    void (*release)(HSound sound); // the sound plays on without its handle
    int (*quality)();              // 0 .. 4
};

void AvSoundSetOutForTests(const AvSoundOut* out);

void AvSoundInitialize();
void AvSoundShutdown();

// The hit class of an attack type (the character's sound class comes from it).
unsigned AvSoundHitClass(uint32_t type);
// The model sound key of a footstep; 0 for an index past the table.
uint32_t AvSoundFootstepKey(unsigned foot, unsigned profession, unsigned surface);

// One of the model's files for the key, chosen at random; null without any.
const char16_t* AvSoundPickModelFile(HModel model, uint32_t key);
void AvSoundPlayFootstep(HModel model, unsigned foot, unsigned profession, unsigned surface,
                         const Vec3* position, bool controlled);
void AvSoundPlayStepLayer(unsigned foot, uint32_t armorFlags, const Vec3* position,
                          bool controlled);
void AvSoundPlayHit(HModel model, unsigned hitClass, uint32_t targets, const Vec3* position,
                    float parameter, bool heavy, bool fatal, bool controlled);
void AvSoundPlayFlight(float flightTime, const Vec3* from, const Vec3* to, bool controlled);
// Nothing for a null model or a model without a file for the index's key.
void AvSoundPlayModelKey(HModel model, unsigned index, const Vec3* position, bool controlled);
void AvSoundPlayEffect(unsigned effect, const Vec3* position, bool controlled);
void AvSoundPlayFileId(uint32_t fileId, const Vec3* position, bool controlled);
void AvSoundPlayFile(const char16_t* file, const Vec3* position, bool controlled);
void AvSoundPlayKeyed(uint32_t a, uint32_t b, uint32_t c, const Vec3* position, bool controlled);
