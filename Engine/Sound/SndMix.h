// Volume conversion, faders, sound categories and the level filter: the small building blocks
// the sound layer mixes with.
//
// Volumes are integer millibels from -10000 (silent) to 0 (full); linear volumes run 0..1.
// Categories group sounds for voice limits, a volume, an effects level, a default sound type and
// a default 3-D mode; they come from the category init file or are made on first use. A fader
// gives a sound type its scripted fade and master scale. The level filter follows the loudness of
// decoded PCM so a playing sound can report a mouth-movement level.
//
// Threads: everything runs on the main thread, except that a level filter's `Process` runs on the
// decode thread while the sound cache reads it (the decode tasks hand over finished filters).
// Failure: conversions assert their ranges; a bad category file is logged and left out.
#pragma once

#include "Engine/Sound/WaveFormat.h"

#include <cstdint>

int32_t SndVolumeToMb(float volume); // 0..1; below 0.01 is -10000
float SndMbToVolume(int32_t millibels);

// ---- Faders ----

struct SndFader
{
    float scale = 1.0f;
    float from = 1.0f;
    float to = 1.0f;
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t value = 0; // mB
    uint32_t active = 0;
};

void SndFaderFadeTo(SndFader* fader, float target, uint32_t ms);
void SndFaderSetScale(SndFader* fader, float scale);
void SndFaderUpdate(SndFader* fader);
inline uint32_t SndFaderIsActive(const SndFader* fader)
{
    return fader->active;
}
inline int32_t SndFaderGetValue(const SndFader* fader)
{
    return fader->value;
}

// ---- Categories ----

enum : uint32_t
{
    SND_CATEGORY_DEFAULT = 0xD2FA8D3F,
    SND_CATEGORY_MUSIC = 0x300A2B5B,
    SND_CATEGORY_NAME_CHARS = 7,
};

class CSndCategory
{
public:
    virtual ~CSndCategory() = default;
    virtual int32_t GetVolume() const { return m_volume; }
    virtual int32_t GetEffects() const { return m_effects; }
    virtual int32_t GetLimit() const { return m_limit; }
    virtual uint32_t GetNumPlaying() const { return m_playing; }
    virtual void AddPlaying() { ++m_playing; }
    virtual void RemovePlaying() { --m_playing; }
    virtual uint32_t GetSoundType() const { return m_soundType; }
    virtual uint32_t Get3DMode() const { return m_3dMode; }
    virtual int32_t GetSolo() const { return m_solo; }
    virtual int32_t GetMute() const { return m_mute; }
    virtual const char* GetName() const { return m_name; }

    uint32_t m_id = 0;
    CSndCategory* m_next = nullptr; // the table's chain
    int32_t m_volume = 0;
    int32_t m_effects = 0;
    uint32_t m_playing = 0;
    int32_t m_maxSounds = 0;
    int32_t m_limit = 0;
    int32_t m_minSounds = 0;
    uint32_t m_soundType = 0;
    uint32_t m_3dMode = 0; // 0 2-D, 1 3-D, 2 3-D following positions
    int32_t m_solo = 0;
    int32_t m_mute = 0;
    char m_name[SND_CATEGORY_NAME_CHARS + 1] = {};
};

// The id of a category name: 0x30000000 plus the name's letters as base-23 digits.
uint32_t SndCategoryIdFromName(const char* name);
CSndCategory* SndCategoryGet(uint32_t id);  // created when absent
CSndCategory* SndCategoryFind(uint32_t id); // else the default category
void SndCategoryUpdateLimits();
void SndCategoryDestroyAll();
inline uint32_t SndGetDefaultCategory()
{
    return SND_CATEGORY_DEFAULT;
}
inline uint32_t SndGetMusicCategory()
{
    return SND_CATEGORY_MUSIC;
}
// Reads the category init file (null or empty: none).
void SndLoadCategories(const char16_t* path);

// The smoothed share of the voice budget still free (0..1), kept by the voice pass.
float SndGetFreeVoiceLevel();
void SndSetFreeVoiceLevel(float level);

// ---- Level filter ----

class SndFilter
{
public:
    virtual ~SndFilter();
    virtual void Init(const WAVEFORMATEX* wfx, uint32_t ringSize);
    virtual void ReadLevel(float* out);
    virtual void Process(const int16_t* samples, uint32_t bytes);
    virtual void Reset() { m_read = 200; }

    int m_refs = 1;
    WAVEFORMATEX m_format{};
    uint32_t m_ringSize = 0;
    uint32_t m_steps = 0;
    SndFilter* m_next = nullptr;
    float* m_ring = nullptr;
    uint32_t m_read = 200;
    uint32_t m_write = 0;
    uint32_t m_samplesPerMs = 0;
    uint32_t m_counted = 0;
    float m_peak = 0;
    float m_level = 0;
    float m_velocity = 0;
    uint32_t m_ready = 0;
};

// Kind 0 is the only kind.
SndFilter* SndFilterCreate(int kind);
void SndFilterAddRef(SndFilter* filter);
void SndFilterRelease(SndFilter* filter);
// Chain operations: every filter of the chain in order.
void SndFilterChainProcess(SndFilter* chain, const int16_t* samples, uint32_t bytes);
void SndFilterChainReset(SndFilter* chain);
void SndFilterChainSetSteps(SndFilter* chain, uint32_t steps);
