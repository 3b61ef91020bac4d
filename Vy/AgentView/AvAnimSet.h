// Animation sets: the per-model index of a character model's sequences that the character view
// looks animations up in, shared by every view whose model comes from the same file.
//
// A set holds the model's sequences grouped by id, one entry {id, first index, variant count}
// per run of equal ids in the model's (ascending) order, the model's sorted bone ids (the keys of
// its action points, which links attach to), a lookup cache for the character view and, when
// asked for at build, the model's idle emotes. Sets are kept in one cache by model file name,
// letter case ignored, for the whole program: AvCharAnimSetGetOrCreate finds or builds one (O(1)
// by hash, a build is O(n log n) in the model's sequences and bones) and adds a reference; the
// last user's AvCharAnimSetRelease leaves it idle in the cache, and a later get takes it back.
// Every get and release first sweeps: at most every 15 s, idle sets released more than 60 s ago
// are deleted. AvCharAnimSetClear (the agent view's shutdown) deletes every idle set now.
//
// Programming errors assert: more than 65535 sequence groups ("m_dataArray.Count() < (1 << 16)"),
// deleting a set still referenced ("!m_refCount"), clearing an idle set someone holds.
// Threads: the main thread; only the reference counts are atomic.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"

#include <atomic>
#include <string>

constexpr unsigned AV_CHAR_STANCES = 12;
constexpr unsigned AV_CHAR_ANIMATIONS = 63;
constexpr unsigned AV_ANIM_SET_CACHE = AV_CHAR_STANCES * AV_CHAR_ANIMATIONS;
constexpr unsigned AV_STANCE_PREFERENCES = 8;
constexpr unsigned AV_IDLE_EMOTES = 6;
constexpr uint32_t AV_ANIM_SET_SWEEP_MS = 15000;
constexpr uint32_t AV_ANIM_SET_IDLE_MS = 60000;

struct AvCharStance
{
    char letter;
    uint32_t letterValue;                       // in the sequence key (AvSeqLetterKey)
    uint8_t tried[AV_STANCE_PREFERENCES];       // the stances whose letters are tried first, in order
};
// Stances 0 to 11 (asserted).
const AvCharStance& AvCharGetStance(unsigned stance);
// The fixed, sorted idle-emote sequence ids.
const uint32_t* AvCharGetIdleEmoteIds();

// The key of a set in the cache: its model file name, compared ignoring letter case.
struct AvAnimSetName
{
    const char16_t* name = nullptr;
    bool operator==(const AvAnimSetName& other) const;
};

class CAvCharAnimSet : public AvAnimSetName
{
public:
    struct Entry
    {
        uint32_t id, first, count;
    };

    CAvCharAnimSet(HModel model, const char16_t* name, bool wantIdleEmotes);
    ~CAvCharAnimSet();
    CAvCharAnimSet(const CAvCharAnimSet&) = delete;
    CAvCharAnimSet& operator=(const CAvCharAnimSet&) = delete;

    // The first sequence index of base's key for the stance's own letter, its second and third
    // preferred stances' letters, then "u"; 0 and false when none is in the set.
    bool FindFirstIndex(unsigned stance, uint32_t base, uint32_t* outIndex) const;
    // The entry of the sequence id, or null.
    const Entry* FindEntry(uint32_t id) const;
    bool HasBone(uint32_t bone) const;

    uint32_t GetRefCount() const { return m_refCount.load(); }
    void AddRef() { m_refCount.fetch_add(1); }
    // Deletes the set when the count reaches 0; answers the count left.
    uint32_t Release();

    std::atomic<uint32_t> m_refCount{0};
    std::u16string m_name;
    TArray<uint16_t> m_cache;
    TArray<Entry> m_dataArray;
    TArray<uint32_t> m_idleEmotes;
    TArray<uint32_t> m_boneIds;
    uint32_t m_releaseTime = 0;
    THashLink m_hashLink;
    TLink m_idleLink;
};

CAvCharAnimSet* AvCharAnimSetGetOrCreate(HModel model, bool wantIdleEmotes);
void AvCharAnimSetRelease(CAvCharAnimSet* set);
void AvCharAnimSetSweep();
void AvCharAnimSetClear();
unsigned AvCharAnimSetGetCachedCount();
