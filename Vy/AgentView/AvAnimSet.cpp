/*
 * Indexes a model's animation sequences and bones once per model file and shares the result
 * between users through a cache. AvCharAnimSetGetOrCreate finds or builds a set by file name, and
 * each get must be paired with AvCharAnimSetRelease. The cache holds a reference of its own, so a
 * set nobody uses moves to the idle list instead of dying. A later get revives it from there, or a
 * sweep drops it once it has been idle too long.
 */
#include "Vy/AgentView/AvAnimSet.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Model/Model.h"
#include "Vy/AgentView/AvSeq.h"

#include <algorithm>

namespace
{

// The row is the stance's index, and tried begins with that same index. The later entries are rows
// to fall back on, so reordering rows means renumbering every list.
const AvCharStance s_stances[AV_CHAR_STANCES] = {
    {'u', 19, {0, 1, 9, 5, 3, 4, 8, 7}}, {'s', 17, {1, 9, 5, 0, 3, 4, 8, 7}},
    {'w', 20, {2, 1, 9, 5, 0, 3, 4, 7}}, {'h', 7, {3, 4, 2, 1, 9, 0, 8, 7}},
    {'b', 1, {4, 1, 2, 9, 0, 3, 8, 7}},  {'t', 18, {5, 1, 7, 8, 0, 4, 3, 9}},
    {'p', 14, {6, 3, 4, 0, 1, 8, 7, 9}}, {'r', 16, {7, 1, 2, 8, 9, 0, 4, 3}},
    {'c', 2, {8, 7, 1, 2, 9, 0, 3, 4}},  {'d', 3, {9, 1, 2, 5, 0, 3, 8, 4}},
    {'y', 22, {10, 3, 8, 2, 1, 0, 7, 9}}, {'a', 0, {11, 5, 1, 8, 2, 7, 3, 9}},
};
constexpr uint32_t AV_STANCE_LETTER_U = 19;

// Must stay in ascending order, because the constructor looks ids up by binary search.
const uint32_t s_idleEmotes[AV_IDLE_EMOTES] = {0x3036F616, 0x313AC9D1, 0x358F8A7B,
                                               0x48A1B171, 0x5E4178FF, 0xBEC590C6};
constexpr uint32_t AV_IDLE_EMOTE_BASE = 0x30000000;
// A cheap filter ahead of that search: 0x3036F616 less the base is 3,601,942, which is 23 *
// 156,606 + 4. An id added to the table with another remainder would never be matched.
constexpr uint32_t AV_IDLE_EMOTE_REMAINDER = 4;
constexpr unsigned AV_MODEL_NAME_CHARS = 260;

// The hash finds sets by name, in use or not; the idle list holds those on which only the cache's
// reference is left.
struct AnimSetCache
{
    uint32_t lastSweep = 0;
    TList<CAvCharAnimSet> idle{LinkOffsetOf(&CAvCharAnimSet::m_idleLink)};
    THash<CAvCharAnimSet, AvAnimSetName> hash{LinkOffsetOf(&CAvCharAnimSet::m_hashLink), 8};
};

// Made on first use and kept for the whole program.
AnimSetCache& ICache()
{
    static AnimSetCache* s_cache = [] {
        auto* cache = new AnimSetCache;
        cache->lastSweep = TimeGetMs();
        return cache;
    }();
    return *s_cache;
}

// Every get and release: idle sets older than a minute go, at most every 15 s.
void ISweep(AnimSetCache& cache)
{
    if (cache.idle.IsEmpty())
        return;
    const uint32_t now = TimeGetMs();
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
    if (now - cache.lastSweep < AV_ANIM_SET_SWEEP_MS)
        return;
    cache.lastSweep = now;
    for (CAvCharAnimSet* set = cache.idle.Head(); set;)
    {
        // Fetched first, because Release deletes the set when the cache's reference was the last.
        CAvCharAnimSet* next = cache.idle.Next(set);
        if (now - set->m_releaseTime > AV_ANIM_SET_IDLE_MS)
            set->Release();
        set = next;
    }
}

} // namespace

const AvCharStance& AvCharGetStance(unsigned stance)
{
    ASSERT_TEXT(stance < AV_CHAR_STANCES, "stance < AV_CHAR_STANCES");
    return s_stances[stance];
}

const uint32_t* AvCharGetIdleEmoteIds()
{
    return s_idleEmotes;
}

// Ignores case to agree with StrHashI: names that compare equal must also hash alike.
bool AvAnimSetName::operator==(const AvAnimSetName& other) const
{
    return StrCmpI(name, other.name) == 0;
}

CAvCharAnimSet::CAvCharAnimSet(HModel model, const char16_t* name, bool wantIdleEmotes) : m_name(name)
{
    // The key points at the set's own copy, as the caller's name is a local buffer that soon goes
    // away.
    this->name = m_name.c_str();
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    ModelGetPointKeys(model, &m_boneIds);
    std::sort(m_boneIds.begin(), m_boneIds.end());
    // Folds runs of equal ids into one entry each: 5, 5, 9 becomes {5, 0, 2} and {9, 2, 1}.
    // FindEntry searches these by halving, so it relies on the model giving its ids in ascending
    // order.
    for (unsigned i = 0; i < ids.Count();)
    {
        unsigned end = i + 1;
        while (end < ids.Count() && ids[end] == ids[i])
            ++end;
        m_dataArray.Add({ids[i], i, end - i});
        i = end;
    }
    if (wantIdleEmotes)
    {
        for (const Entry& entry : m_dataArray)
        {
            if ((entry.id - AV_IDLE_EMOTE_BASE) % 23 != AV_IDLE_EMOTE_REMAINDER)
                continue;
            const uint32_t* at = std::lower_bound(s_idleEmotes, s_idleEmotes + AV_IDLE_EMOTES, entry.id);
            if (at != s_idleEmotes + AV_IDLE_EMOTES && *at == entry.id)
                m_idleEmotes.Add(entry.id);
        }
    }
    ASSERT_TEXT(m_dataArray.Count() < (1u << 16), "m_dataArray.Count() < (1 << 16)");
    m_cache.SetCountZero(AV_ANIM_SET_CACHE);
}

CAvCharAnimSet::~CAvCharAnimSet()
{
    ASSERT_TEXT(!m_refCount.load(), "!m_refCount");
}

uint32_t CAvCharAnimSet::Release()
{
    const uint32_t left = m_refCount.fetch_sub(1) - 1;
    // The count comes from the local, since the object may be gone by the return.
    if (!left)
        delete this;
    return left;
}

const CAvCharAnimSet::Entry* CAvCharAnimSet::FindEntry(uint32_t id) const
{
    const Entry* end = m_dataArray.begin() + m_dataArray.Count();
    const Entry* at =
        std::lower_bound(m_dataArray.begin(), end, id, [](const Entry& e, uint32_t key) { return e.id < key; });
    return at != end && at->id == id ? at : nullptr;
}

// Tries the stance itself, its first two fallbacks and finally the letter u. For row 2 (w) the
// letter values are 20, 17, 3 and 19. On failure *outIndex is 0, which is also a valid index, so
// the result must be checked.
bool CAvCharAnimSet::FindFirstIndex(unsigned stance, uint32_t base, uint32_t* outIndex) const
{
    const AvCharStance& own = AvCharGetStance(stance);
    const uint32_t letters[] = {own.letterValue, s_stances[own.tried[1]].letterValue,
                                s_stances[own.tried[2]].letterValue, AV_STANCE_LETTER_U};
    for (uint32_t letter : letters)
    {
        if (const Entry* entry = FindEntry(AvSeqLetterKey(base, letter)))
        {
            *outIndex = entry->first;
            return true;
        }
    }
    *outIndex = 0;
    return false;
}

bool CAvCharAnimSet::HasBone(uint32_t bone) const
{
    return std::binary_search(m_boneIds.begin(), m_boneIds.begin() + m_boneIds.Count(), bone);
}

CAvCharAnimSet* AvCharAnimSetGetOrCreate(HModel model, bool wantIdleEmotes)
{
    AnimSetCache& cache = ICache();
    ISweep(cache);
    char16_t name[AV_MODEL_NAME_CHARS] = {};
    ModelGetFileName(model, AV_MODEL_NAME_CHARS, name);
    const uint32_t hash = StrHashI(name);
    AvAnimSetName key;
    key.name = name;
    // A cached set comes back as it was built; wantIdleEmotes counts only for the call that
    // creates it.
    if (CAvCharAnimSet* set = cache.hash.Find(hash, key))
    {
        // Off the idle list before it is handed out, or a sweep would drop the cache's reference
        // while the set is in use.
        set->m_idleLink.Unlink();
        set->AddRef();
        return set;
    }
    auto* set = new CAvCharAnimSet(model, name, wantIdleEmotes);
    cache.hash.Add(set, StrHashI(set->name));
    // One reference is for the cache and one for the caller.
    set->AddRef();
    set->AddRef();
    return set;
}

void AvCharAnimSetRelease(CAvCharAnimSet* set)
{
    AnimSetCache& cache = ICache();
    ISweep(cache);
    // One left means only the cache still holds the set, so its idle time starts now.
    if (set->Release() == 1)
    {
        set->m_releaseTime = TimeGetMs();
        cache.idle.Link(set, LIST_LINK_BEFORE);
    }
}

void AvCharAnimSetSweep()
{
    ISweep(ICache());
}

// Drops idle sets without waiting for their time; sets still in use are not on this list and stay.
void AvCharAnimSetClear()
{
    AnimSetCache& cache = ICache();
    while (CAvCharAnimSet* set = cache.idle.Head())
    {
        ASSERT_TEXT(set->GetRefCount() == 1, "ptr->GetRefCount() == 1");
        set->Release();
    }
}

unsigned AvCharAnimSetGetCachedCount()
{
    const AnimSetCache& cache = ICache();
    unsigned count = 0;
    for (const CAvCharAnimSet* set = cache.hash.Head(); set; set = cache.hash.Next(set))
        ++count;
    return count;
}
