// Internals of the sound layer shared by its core, sound and cache files.
#pragma once

#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndEnvelope.h"
#include "Engine/Sound/SndMix.h"

#include "Base/Rtl/Handle.h"

#include <cstdint>

class CSndCacheImp;
class CSoundImp;

// A link of one of the layer's intrusive lists (null links: not in the list).
struct SndLink
{
    SndLink* prev = nullptr;
    SndLink* next = nullptr;
    void* owner = nullptr;
};

struct SndList
{
    SndLink head;
    SndList() { head.prev = head.next = &head; }
    bool Empty() const { return head.next == &head; }
    void PushTail(SndLink* l, void* owner)
    {
        Remove(l);
        l->owner = owner;
        l->prev = head.prev;
        l->next = &head;
        head.prev->next = l;
        head.prev = l;
    }
    static void Remove(SndLink* l)
    {
        if (!l->prev)
            return;
        l->prev->next = l->next;
        l->next->prev = l->prev;
        l->prev = l->next = nullptr;
    }
    static bool Linked(const SndLink* l) { return l->prev != nullptr; }
};

class CSoundHandle final : public CRefObject
{
public:
    ~CSoundHandle() override;
    CSoundImp* m_sound = nullptr;
};

class CSoundImp
{
public:
    SndLink m_cacheLink;    // in the cache entry's sounds
    SndLink m_playLink;     // in the playing queue
    SndLink m_endLink;      // in the end-check list
    SndLink m_loopLink;     // in the positional-loop list
    SndLink m_wakeLink;     // in the script wake list
    SndLink m_envLink;      // in the environment-source list
    SndLink m_envelopeLink; // in the envelope list
    int m_priority = 0;
    int m_rank = 0;
    SndPlayInfo m_info{};
    float m_distanceSq = 0;
    CSoundHandle* m_handle = nullptr;
    SndBuffer m_buffer = nullptr;
    CSndCacheImp* m_entry = nullptr;
    uint32_t m_startTime = 0;
    HDecodeTask m_task;
    HSndScriptContext m_context;
    uint32_t m_wakeTime = 0;
    uint32_t m_virtual = 0;
    bool m_played = false; // PlaySound was called on the current buffer
    SndSourceEnvRecord m_sourceEnv{};
    CSndCategory* m_category = nullptr;
    float m_nextOcclusionTest = 0.0f;
    float m_occlusionTarget = 1.0f;
    SndEnvelope* m_envelopes[SND_ENVELOPES] = {};
    uint32_t m_envelopeTime = 0;
    uint32_t m_filterTime = 0;

    int Start();
    int PollStream();
    bool IsAlive();
    void MakeVirtual();
    void DetachHandle();
    void AttachScript(HSndScriptCode code);
};

struct RandomGen;

// Core state read by the other files.
RandomGen* SndGetRandom(); // the sound random generator, seeded by SndInit
uint32_t SndCoreNow();
bool SndCoreAppAudible(); // active, or background play on
float SndCoreMaxDistanceFactorSq();
void SndCoreMark3DDirty();
float SndCoreMoveThresholdSq();

// Sounds.
CSoundImp* SndSoundCreate(CSndCacheImp* entry, CSoundHandle* handle, const SndPlayInfo* info,
                          uint32_t flags, const SndEnvelope* const* envelopes);
// SndPlayWithInfo with envelopes (volume, pitch, pan; each may be null), as scripts play.
HSound SndPlayWithEnvelopes(const char16_t* name, const SndPlayInfo* info,
                            const SndEnvelope* const* envelopes);
void SndSoundsStepEnvelopes();
void SndSoundDestroy(CSoundImp* sound);
void SndSoundsEndCheck();
void SndSoundsRunScripts();
void SndSoundsAssignVoices();
void SndSoundsOnTypeVolume(unsigned type);
void SndSoundsUpdateSourceEnvironments();
uint32_t SndSoundsStreamingCount();
uint32_t SndSoundsScriptCount();

// Cache.
class CSndCacheImp
{
public:
    SndLink m_pendingLink;
    SndLink m_lruLink;
    SndList m_sounds;
    SndLink m_hashLink;
    uint32_t m_hash = 0;
    HFile m_file;
    int m_valid = 1;
    WAVEFORMATEX m_format{};
    uint32_t m_flags = 0;
    SndBuffer m_buffer = nullptr;
    uint32_t m_cacheBytes = 0;
    const void* m_fileData = nullptr;
    unsigned m_fileBytes = 0;
    uint32_t m_bufferSize = 0;
    HDecodeTask m_task;
    HSndScriptCode m_script;
    SndFilter* m_filter = nullptr;
    float m_level = 0;
    char16_t m_name[260] = {};

    void AddSound(CSoundImp* sound);
    void RemoveSound(CSoundImp* sound);
    uint32_t ReleaseStreamBytes();
    void AddStreamBytes();
    SndBuffer CreatePlayBuffer();
    HDecodeTask StartStream();
    void UpdateFilter(uint32_t ms);
    void Dispatch();
};

void SndCacheCreateSound(const char16_t* name, CSoundHandle* handle, uint32_t flags,
                         const SndPlayInfo* info, const SndEnvelope* const* envelopes);
void SndCacheUpdatePending();
void SndCacheTrim();
void SndCacheUpdateTypeVolume(unsigned type);
void SndCacheDropSamples();
void SndCacheDestroyAll();
