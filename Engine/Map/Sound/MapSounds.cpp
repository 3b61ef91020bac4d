// Map sounds: emitters weighed by distance into two layers of voices.
#include "Engine/Map/Sound/MapSounds.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Sound/Snd.h"

#include <algorithm>
#include <initializer_list>

namespace
{

constexpr unsigned SOUNDS_GLOBAL_TAG = 0;
constexpr unsigned SOUNDS_EMITTERS_TAG = 1;
constexpr unsigned SOUNDS_END_TAG = 255;
constexpr unsigned SOUNDS_EMITTER_BYTES = 24;
constexpr uint32_t SOUNDS_FLAGS_A = 0;
constexpr uint32_t SOUNDS_FLAGS_B = 3;
constexpr uint32_t SOUNDS_STOP_MS = 1000;
constexpr uint32_t SOUNDS_DISABLE_MS = 500;

struct SoundsIntern
{
    // Owned copy in the spelling first interned; its address is what callers hold and later
    // release.
    char16_t* name;
    uint32_t hash;
    uint32_t refs;
};

CritSect s_internLock = CRITSECT_STATIC_INIT;
// One table serves all sets, so callers hold s_internLock while they use it.
TArray<SoundsIntern>& IInternTable()
{
    static TArray<SoundsIntern> table(16);
    return table;
}

void IStopVoice(MapSoundVoice* voice, uint32_t fadeMs)
{
    if (!voice->sound)
        return;
    SndHandleStop(voice->sound, fadeMs);
    HandleClose(voice->sound);
    voice->sound = HSound();
}

// Drops the voices as well as their sounds, so a layer enabled again starts from an empty list.
void ILayerDisable(MapSoundLayer* layer)
{
    for (MapSoundVoice& voice : layer->voices)
        IStopVoice(&voice, SOUNDS_DISABLE_MS);
    layer->voices.SetCount(0);
}

// Brings the playing sounds in line with the voices added in this frame: the others are stopped,
// new ones started, and volumes set last, once the sum of weights is complete.
void ILayerUpdate(MapSoundLayer* layer, uint32_t playFlags)
{
    if (!layer->enabled || !layer->voices.Count())
        return;
    // Puts voices from older frames first, and among those of the same frame the heavier first.
    std::sort(layer->voices.begin(), layer->voices.end(),
              [](const MapSoundVoice& a, const MapSoundVoice& b)
              { return a.lastFrame != b.lastFrame ? a.lastFrame < b.lastFrame : a.weight > b.weight; });
    float sum = 0;
    for (unsigned i = 0; i < layer->voices.Count();)
    {
        MapSoundVoice& voice = layer->voices[i];
        // A voice not added in this frame has an old `lastFrame`. After a delete `i` stays put,
        // because another voice may now occupy the slot.
        if (voice.lastFrame != layer->frame || i >= MAP_SOUNDS_MAX_VOICES)
        {
            IStopVoice(&voice, SOUNDS_STOP_MS);
            layer->voices.DeleteUnordered(i);
            continue;
        }
        sum += voice.weight;
        if (!voice.sound && !voice.failed)
        {
            voice.sound = SndPlay(voice.name, playFlags);
            // A failed start is remembered, so it is not tried again each frame while the voice
            // stays in the list.
            voice.failed = !voice.sound;
        }
        ++i;
    }
    // Weights are scaled down but never up: 0.75 and 0.75 sum to 1.5 and play at 0.5 each, while a
    // lone 0.4 stays 0.4.
    const float scale = sum > 1.0f ? sum : 1.0f;
    for (MapSoundVoice& voice : layer->voices)
        if (voice.sound)
            SndHandleSetVolume(voice.sound, voice.weight / scale);
}

// Whether the candidate (squared distance u) takes over from the dominant emitter so far.
bool ITakesOver(const MapSoundRecord& best, float dd, const MapSoundRecord& candidate, float u)
{
    // Beyond its middle radius the current emitter is weak: a candidate wins by being within its
    // own middle radius or merely by being as near.
    if (dd > best.midSq)
        return u <= candidate.midSq || u <= dd;
    // Within the inner radius it yields only to a candidate also inside its own inner radius and
    // no farther away.
    if (dd <= best.innerSq)
        return u <= candidate.innerSq && u <= dd;
    if (u > candidate.midSq)
        return false;
    // Between the two radii, a candidate inside its own inner radius wins even from farther off:
    // at distance 25 with inner radius 30 it beats one at 15 with radii 10 and 20.
    return u <= candidate.innerSq || u <= dd;
}

// The names of the dependency list, in order.
void IListNames(const char16_t* names, TArray<const char16_t*>* out)
{
    // Names lie end to end, each with its terminator, and an empty one ends the list. A null list
    // has no names.
    for (const char16_t* p = names; p && *p; p += StrLen(p) + 1)
        out->Add(p);
}

// Success with a non-null name takes an intern reference that the caller must release. The "no
// name" index succeeds with null.
bool IReadName(const uint8_t** p, const uint8_t* end, const TArray<const char16_t*>& names, const char16_t** name)
{
    uint16_t index;
    if (!MsReadU16(p, end, &index))
        return false;
    if (index == MAP_SOUNDS_NO_NAME)
    {
        *name = nullptr;
        return true;
    }
    if (index >= names.Count())
        return false;
    *name = MapSoundsIntern(names[index]);
    return true;
}

// On failure, names already stored in `set` are left to MapSoundsDestroy, which MapSoundsCreate
// calls; only a record not yet added must release its own.
bool IReadSounds(MapSounds* set, const uint8_t* p, const uint8_t* end, const TArray<const char16_t*>& names)
{
    uint32_t signature, version;
    if (!MsReadU32(&p, end, &signature) || !MsReadU32(&p, end, &version) || signature != MAP_SOUNDS_SIGNATURE ||
        version != MAP_SOUNDS_VERSION)
        return false;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &p, end, SOUNDS_GLOBAL_TAG, nullptr) ||
        !IReadName(&p, end, names, &set->global.nameA) || !IReadName(&p, end, names, &set->global.nameB))
        return false;
    uint16_t count;
    // Checking the whole array here is what lets the field reads below ignore their results. A
    // record is two 2-byte name indices and five 4-byte values, 24 bytes.
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &p, end, SOUNDS_EMITTERS_TAG, nullptr) || !MsReadU16(&p, end, &count) ||
        !MsFits(p, end, (uint64_t)count * SOUNDS_EMITTER_BYTES))
        return false;
    for (unsigned i = 0; i < count; ++i)
    {
        MapSoundRecord e;
        uint32_t inner, outer, mid;
        if (!IReadName(&p, end, names, &e.nameA))
            return false;
        if (!IReadName(&p, end, names, &e.nameB))
        {
            MapSoundsRelease(e.nameA);
            return false;
        }
        MsReadF32(&p, end, &e.x);
        MsReadF32(&p, end, &e.y);
        MsReadU32(&p, end, &inner);
        MsReadU32(&p, end, &outer);
        MsReadU32(&p, end, &mid);
        // An emitter with radii out of order is skipped without failing the load. Its bytes are
        // already consumed, so the next record still lines up.
        if (!inner || !(inner <= mid && mid <= outer))
        {
            MapSoundsRelease(e.nameA);
            MapSoundsRelease(e.nameB);
            continue;
        }
        // Converted before multiplying, since a radius of 70000 squared would overflow 32 bits.
        e.innerSq = (float)inner * (float)inner;
        e.midSq = (float)mid * (float)mid;
        e.outerSq = (float)outer * (float)outer;
        set->emitters.Add(e);
    }
    return MsChunkReadTag(MAP_STAGE_STRIP, &p, end, SOUNDS_END_TAG, nullptr);
}

} // namespace

// Names that differ only in case share one entry. Each call adds a reference, to be paired with
// one MapSoundsRelease.
const char16_t* MapSoundsIntern(const char16_t* name)
{
    CritSectScope lock(&s_internLock);
    TArray<SoundsIntern>& table = IInternTable();
    const uint32_t hash = StrHashI(name);
    for (SoundsIntern& entry : table)
        if (entry.hash == hash && !StrCmpI(entry.name, name))
        {
            ++entry.refs;
            return entry.name;
        }
    table.Add({StrDup(name), hash, 1});
    return table.Top()->name;
}

void MapSoundsRelease(const char16_t* name)
{
    if (!name)
        return;
    CritSectScope lock(&s_internLock);
    TArray<SoundsIntern>& table = IInternTable();
    // Matches by address, not by text: only a pointer from MapSoundsIntern is accepted, and an
    // equal string elsewhere reaches the assertion.
    for (unsigned i = 0; i < table.Count(); ++i)
        if (table[i].name == name)
        {
            ASSERT_TEXT(table[i].refs, "prevCount");
            if (!--table[i].refs)
            {
                MemFree(table[i].name);
                table.DeleteUnordered(i);
                if (!table.Count())
                    table.Clear();
            }
            return;
        }
    ASSERT_FAIL("obj");
}

unsigned MapSoundsInternCountForTests()
{
    CritSectScope lock(&s_internLock);
    return IInternTable().Count();
}

MapSounds* MapSoundsCreateEmpty()
{
    return new MapSounds;
}

MapSounds* MapSoundsCreate(unsigned bytes, const void* data, const char16_t* names)
{
    MapSounds* set = MapSoundsCreateEmpty();
    TArray<const char16_t*> list(16);
    IListNames(names, &list);
    const uint8_t* p = (const uint8_t*)data;
    if (data && IReadSounds(set, p, p + bytes, list))
        return set;
    MapSoundsDestroy(set);
    return nullptr;
}

void MapSoundsDestroy(MapSounds* set)
{
    if (!set)
        return;
    for (MapSoundLayer* layer : {&set->layerA, &set->layerB})
        for (MapSoundVoice& voice : layer->voices)
            if (voice.sound)
                HandleClose(voice.sound);
    MapSoundsRelease(set->global.nameA);
    MapSoundsRelease(set->global.nameB);
    for (MapSoundRecord& e : set->emitters)
    {
        MapSoundsRelease(e.nameA);
        MapSoundsRelease(e.nameB);
    }
    delete set;
}

// Note the argument order: layer B comes first.
void MapSoundsEnable(MapSounds* set, uint32_t layerBEnabled, uint32_t layerAEnabled)
{
    set->layerB.enabled = layerBEnabled;
    if (!layerBEnabled)
        ILayerDisable(&set->layerB);
    set->layerA.enabled = layerAEnabled;
    if (!layerAEnabled)
        ILayerDisable(&set->layerA);
}

// The name is stored without taking a reference, so it must outlive the voice; the set's own
// references see to that.
void MapSoundLayerAdd(MapSoundLayer* layer, int32_t key, const char16_t* name, float weight)
{
    if (!layer->enabled)
        return;
    for (MapSoundVoice& voice : layer->voices)
        if (voice.key == key)
        {
            // The first add in a frame replaces the old weight, and further adds for the same key
            // in that frame accumulate.
            voice.weight = voice.lastFrame == layer->frame ? voice.weight + weight : weight;
            voice.lastFrame = layer->frame;
            return;
        }
    layer->voices.Add({0, layer->frame, key, name, HSound(), weight});
}

void MapSoundsUpdate(MapSounds* set, const Vec3& point)
{
    // Advancing the frame makes every existing voice stale until it is added again below.
    ++set->layerA.frame;
    ++set->layerB.frame;
    float sumA = 0;
    int dominant = -1;
    float dd = 0;
    for (unsigned i = 0; i < set->emitters.Count(); ++i)
    {
        const MapSoundRecord& e = set->emitters[i];
        const float dx = point.x - e.x, dy = point.y - e.y;
        // Distances stay squared, so the fade is linear in the square: radii 10 and 20 at distance
        // 15 give (400 - 225) / 300, about 0.58.
        const float d2 = dx * dx + dy * dy;
        if (d2 > e.outerSq)
            continue;
        // Equal inner and outer radii leave no fade: the emitter is whole up to its edge.
        const float w = d2 < e.innerSq || e.outerSq <= e.innerSq ? 1.0f : (e.outerSq - d2) / (e.outerSq - e.innerSq);
        if (e.nameA)
        {
            MapSoundLayerAdd(&set->layerA, (int32_t)i, e.nameA, w);
            sumA += w;
        }
        if (e.nameB && (dominant < 0 || ITakesOver(set->emitters[dominant], dd, e, d2)))
        {
            dominant = (int)i;
            dd = d2;
        }
    }
    // The global sound fills what the emitters leave: weights 0.3 and 0.5 leave it 0.2. Key -1
    // cannot clash with an emitter index.
    if (sumA < 1.0f && set->global.nameA)
        MapSoundLayerAdd(&set->layerA, -1, set->global.nameA, 1.0f - sumA);
    if (dominant >= 0)
    {
        const MapSoundRecord& d = set->emitters[dominant];
        // Layer B plays one sound at a time. The emitter fades to 0 at its middle radius, then the
        // global sound rises from 0 there to 1 at the outer one: radii 20 and 30 at distance 25
        // give 225 / 500 = 0.45. Neither division meets zero, as equal radii never reach it.
        if (dd > d.midSq)
        {
            if (set->global.nameB)
                MapSoundLayerAdd(&set->layerB, -1, set->global.nameB, (dd - d.midSq) / (d.outerSq - d.midSq));
        }
        else
            MapSoundLayerAdd(&set->layerB, dominant, d.nameB,
                             dd <= d.innerSq ? 1.0f : (d.midSq - dd) / (d.midSq - d.innerSq));
    }
    else if (set->global.nameB)
        MapSoundLayerAdd(&set->layerB, -1, set->global.nameB, 1.0f);
    ILayerUpdate(&set->layerA, SOUNDS_FLAGS_A);
    ILayerUpdate(&set->layerB, SOUNDS_FLAGS_B);
}
