/*
 * Loads reverb presets into a table, mixes those named by the registered source sounds into one
 * listener environment, and works out how occluded each sound is. SndEnvUpdate does the mixing and
 * calls the device only when the result changes. SndEnvUpdateSource handles one sound at a time
 * and depends on SndEnvBeginFrame having run earlier in the frame, since that call steps the
 * occlusion ceiling and renews the budget of sight tests. Both kinds of record are treated as
 * plain arrays of 32-bit words described by field tables.
 */
#include "Engine/Sound/SndEnv.h"

#include "Engine/Sound/SndLocal.h"
#include "Engine/Sound/SndQuality.h"
#include "Engine/Sound/SndScript.h"

#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Random.h"

#include <cmath>
#include <cstring>

namespace
{

// Describes one word of SndEnvironmentRecord: where it is read from, its type, bounds and default.
// Bounds of integer fields are held as floats and cast when used.
struct IField
{
    const char16_t* key;
    unsigned index; // value index within the key's list
    bool isInt;
    float min, max, def;
};

// Row i describes word i of the record, so the order must follow the record's layout exactly; a
// row out of place would read and clamp the wrong member. Vector values take three rows with the
// same key and indices 0 to 2.
const IField s_envFields[SND_ENV_FIELDS] = {
    {u"RoomEffect", 0, true, -10000, 0, -1000},
    {u"RoomEffectHF", 0, true, -10000, 0, -100},
    {u"RoomEffectLF", 0, true, -10000, 0, 0},
    {u"RoomRolloffFactor", 0, false, 0, 10, 0},
    {u"DecayTime", 0, false, 0.1f, 20.1f, 1.49f},
    {u"DecayHFRatio", 0, false, 0.1f, 2, 0.83f},
    {u"DecayLFRatio", 0, false, 0.1f, 2, 1},
    {u"Reflections", 0, true, -10000, 1000, -2602},
    {u"ReflectionsDelay", 0, false, 0, 0.3f, 0.007f},
    {u"ReflectionsPan", 0, false, -1, 1, 0},
    {u"ReflectionsPan", 1, false, -1, 1, 0},
    {u"ReflectionsPan", 2, false, -1, 1, 0},
    {u"EchoTime", 0, false, 0.075f, 0.25f, 0.25f},
    {u"EchoDepth", 0, false, 0, 1, 0},
    {u"ModulationTime", 0, false, 0.04f, 4, 0.25f},
    {u"ModulationDepth", 0, false, 0, 1, 0},
    {u"Reverb", 0, true, -10000, 2000, 200},
    {u"ReverbDelay", 0, false, 0, 1, 0.011f},
    {u"ReverbPan", 0, false, -1, 1, 1},
    {u"ReverbPan", 1, false, -1, 1, 0},
    {u"ReverbPan", 2, false, -1, 1, 0},
    {u"EnvironmentDiffusion", 0, false, 0, 1, 0},
    {u"AirAbsorptionHF", 0, false, -100, 0, -5},
};

struct ISourceField
{
    bool isInt;
    float min, max, def;
};

// Row i describes word i of SndSourceEnvRecord. There are no keys, as these values are set by code
// and not read from a file.
const ISourceField s_sourceFields[12] = {
    {true, -10000, 1000, 0}, {true, -10000, 0, 0}, {true, -10000, 1000, 0}, {true, -10000, 0, 0},
    {false, 0, 10, 0},       {true, -10000, 0, 0}, {false, 0, 10, 1.5f},    {false, 0, 1, 0.25f},
    {true, -10000, 0, 0},    {false, 0, 1, 0.25f}, {true, -10000, 0, 0},    {false, 0, 1, 1},
};

// One record word, seen as integer or float; isInt in the matching table row says which member is
// valid.
union IWord
{
    int32_t i;
    float f;
};

SndEnvironmentRecord* s_envTable;
uint32_t s_envCount;
uint32_t s_envCapacity;
// The last mix, kept even while effects are off, and compared with the next one to avoid needless
// device calls.
SndEnvironmentRecord s_envCurrent;
int s_envEffects;
SndFader s_envFader;
// Sight tests made since SndEnvBeginFrame.
uint32_t s_envTests;
SndList s_envSources;
SndSightQueryProc s_envSight;

IWord* IWords(void* rec)
{
    return (IWord*)rec;
}

// Fills a whole record from one column of the table, chosen by `pick`, such as all minima or all
// defaults.
void IRecordFrom(SndEnvironmentRecord* rec, float (*pick)(const IField&))
{
    IWord* w = IWords(rec);
    for (unsigned i = 0; i < SND_ENV_FIELDS; ++i)
    {
        float v = pick(s_envFields[i]);
        if (s_envFields[i].isInt)
            w[i].i = (int32_t)v;
        else
            w[i].f = v;
    }
}

// Each word of a record within its field's bounds.
template <typename Field, unsigned N>
void IClampWords(IWord* w, const Field (&fields)[N])
{
    for (unsigned i = 0; i < N; ++i)
    {
        const Field& f = fields[i];
        if (f.isInt)
            w[i].i = w[i].i < (int32_t)f.min   ? (int32_t)f.min
                     : w[i].i > (int32_t)f.max ? (int32_t)f.max
                                               : w[i].i;
        else
            w[i].f = w[i].f < f.min ? f.min : w[i].f > f.max ? f.max : w[i].f;
    }
}

void IClampRecord(SndEnvironmentRecord* rec)
{
    IClampWords(IWords(rec), s_envFields);
}

void IClampSource(SndSourceEnvRecord* rec)
{
    IClampWords(IWords(rec), s_sourceFields);
}

} // namespace

void SndEnvSetSightQuery(SndSightQueryProc query)
{
    s_envSight = query;
}

// Appends one preset per section, in file order; that position is the index scripts use. Returns
// nonzero when the table holds any preset. Values are stored as read, because SndEnvUpdate clamps
// the finished mix.
int SndLoadEnvironments(const char16_t* path)
{
    // Lifts the occlusion ceiling even when no file is given. A fade of 0 ms lands on its target
    // at the next SndEnvBeginFrame.
    SndFaderFadeTo(&s_envFader, 1.0f, 0);
    if (!path)
        return 0;
    HProfile profile = ProfileCreate();
    if (!ProfileLoadFile(profile, path))
    {
        LogMsgW(LOG_ERROR, u"Sound: Failed to load eax init file %s", path);
        HandleClose(profile);
        return 0;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
    {
        if (s_envCount == s_envCapacity)
        {
            // Doubling from 16 keeps copying rare. Growth moves the table, so pointers to presets
            // must not be held across a load.
            uint32_t capacity = s_envCapacity ? s_envCapacity * 2 : 16;
            SndEnvironmentRecord* grown =
                (SndEnvironmentRecord*)ALLOC(capacity * sizeof(SndEnvironmentRecord));
            if (s_envTable)
                memcpy(grown, s_envTable, s_envCount * sizeof(SndEnvironmentRecord));
            FREE(s_envTable);
            s_envTable = grown;
            s_envCapacity = capacity;
        }
        SndEnvironmentRecord* rec = &s_envTable[s_envCount++];
        IWord* w = IWords(rec);
        for (unsigned i = 0; i < SND_ENV_FIELDS; ++i)
        {
            const IField& f = s_envFields[i];
            if (f.isInt)
                w[i].i = ProfileGetInt(profile, section, f.key, (int32_t)f.def, f.index);
            else
                w[i].f = ProfileGetFloat(profile, section, f.key, f.def, f.index);
        }
    }
    HandleClose(sections);
    HandleClose(profile);
    return s_envCount != 0;
}

uint32_t SndEnvCount()
{
    return s_envCount;
}

const SndEnvironmentRecord* SndEnvGetCurrent()
{
    return &s_envCurrent;
}

// Also unlinks every source. Removing a link clears it, so a later SndEnvRemoveSource for the same
// sound does nothing.
void SndEnvFreeTable()
{
    FREE(s_envTable);
    s_envTable = nullptr;
    s_envCount = s_envCapacity = 0;
    while (!s_envSources.Empty())
        SndList::Remove(s_envSources.head.next);
}

int SndEnvReset(int environmentEffects)
{
    s_envEffects = environmentEffects;
    IRecordFrom(&s_envCurrent, [](const IField& f) { return f.def; });
    // With effects off the room level goes to its minimum, and this is the record the device
    // keeps, since SndEnvUpdate sends nothing in that state.
    if (!environmentEffects)
    {
        s_envCurrent.roomEffect = -10000;
        s_envCurrent.roomEffectHF = 0;
        s_envCurrent.roomEffectLF = 0;
    }
    SndGetDevice()->SetEnvironment(&s_envCurrent);
    return 1;
}

// Adding a sound again moves it to the tail. The order matters, because SndEnvUpdate looks only at
// the front of the list.
void SndEnvAddSource(CSoundImp* sound)
{
    s_envSources.PushTail(&sound->m_envLink, sound);
}

void SndEnvRemoveSource(CSoundImp* sound)
{
    SndList::Remove(&sound->m_envLink);
}

// Starts from the minima and lets each source add its weighted height above them. A RoomEffect of
// -1000 at weight 0.5 adds 4500 to -10000, giving -5500. Without presets the environment stays as
// SndEnvReset left it.
void SndEnvUpdate()
{
    if (!s_envCount)
        return;
    SndEnvironmentRecord mix;
    IRecordFrom(&mix, [](const IField& f) { return f.min; });
    SndEnvironmentRecord minRow = mix;
    IWord* m = IWords(&mix);
    const IWord* lo = IWords(&minRow);
    unsigned taken = 0;
    for (SndLink* l = s_envSources.head.next;
         l != &s_envSources.head && taken < SND_ENV_MAX_SOURCES; l = l->next)
    {
        CSoundImp* s = (CSoundImp*)l->owner;
        // Counted before the checks, so a source without a script or with a bad index still uses
        // up one of the places.
        ++taken;
        if (!s->m_context)
            continue;
        int32_t index = SndScriptGetEnvironment(s->m_context);
        if (index < 0 || (uint32_t)index >= s_envCount)
        {
            // The index comes from a script file: out of range it is bad data, not a fault.
            LogMsg(LOG_ERROR, "Sound: environment preset %d is not in the table of %u", index,
                   s_envCount);
            continue;
        }
        float weight = SndMbToVolume(s->m_info.userVolume);
        const IWord* p = IWords(&s_envTable[index]);
        for (unsigned i = 0; i < SND_ENV_FIELDS; ++i)
        {
            if (s_envFields[i].isInt)
                m[i].i += (int32_t)(weight * (float)(p[i].i - lo[i].i));
            else
                m[i].f += weight * (p[i].f - lo[i].f);
        }
    }
    // Sums can pass the upper bound: two sources with RoomEffect -1000 at full weight reach 8000,
    // which is cut to 0.
    IClampRecord(&mix);
    if (memcmp(&mix, &s_envCurrent, sizeof(mix)) != 0)
    {
        s_envCurrent = mix;
        if (s_envEffects)
            SndGetDevice()->SetEnvironment(&s_envCurrent);
    }
}

void SndEnvDefaultSource(SndSourceEnvRecord* out)
{
    IWord* w = IWords(out);
    for (unsigned i = 0; i < 12; ++i)
    {
        if (s_sourceFields[i].isInt)
            w[i].i = (int32_t)s_sourceFields[i].def;
        else
            w[i].f = s_sourceFields[i].def;
    }
}

void SndEnvBeginFrame()
{
    if (SndFaderIsActive(&s_envFader))
        SndFaderUpdate(&s_envFader);
    s_envTests = 0;
}

void SndEnvSetOcclusionCeiling(float level, uint32_t ms)
{
    SndFaderFadeTo(&s_envFader, level < 0 ? 0 : level > 1 ? 1 : level, ms);
}

// Updates one sound's source record. The caller keeps `rec`, `occlusionTarget` and `nextTest`
// between calls, as the easing starts from the last occlusion; a `nextTest` of 0 marks a sound not
// yet tested.
void SndEnvUpdateSource(const Vec3* position, int32_t roomLevel, SndSourceEnvRecord* rec,
                        float* occlusionTarget, float* nextTest)
{
    rec->room = rec->roomHF = s_envEffects ? roomLevel : -10000;
    float previous = SndMbToVolume(rec->occlusion);
    bool first = *nextTest == 0.0f;
    float now = (float)SndGetTimeMs() / 1000.0f;
    if (now > *nextTest)
    {
        Vec3 ear = SndGetListenerPosition();
        ear.z -= 120.0f;
        float dx = position->x - ear.x, dy = position->y - ear.y, dz = position->z - ear.z;
        float d2 = dx * dx + dy * dy + dz * dz;
        float target = 1.0f;
        // Tests are made only beyond 240 units (57600 is the square) and from quality level 3 up.
        // A sound's first test ignores the frame budget, so it does not start at a wrong level.
        if (s_envSight && s_envEffects && d2 > 57600.0f && SndGetQualityLevel() >= 3 &&
            (s_envTests < SND_ENV_MAX_TESTS_PER_FRAME || first))
        {
            float hit = 1.0f;
            bool occluded = s_envSight(&ear, position, SND_ENV_SIGHT_FLAGS, &hit) && hit < 0.75f;
            *nextTest = now + (float)(1500 + RandomGenUnsigned(SndGetRandom()) % 500) / 1000.0f;
            ++s_envTests;
            if (occluded)
                target = 0.4f - 0.2f * fminf(1.0f, d2 / 35942400.0f);
        }
        *occlusionTarget = target;
    }
    float value;
    if (first)
        value = *occlusionTarget;
    else
    {
        // The level moves by at most 0.5 per second, 0.008 in a 16 ms frame, so going from 1 to
        // 0.4 takes 1.2 seconds. Within one step it snaps to the target and cannot swing around
        // it.
        float step = 0.5f * (float)SndGetElapsedMs() / 1000.0f;
        float diff = *occlusionTarget - previous;
        value = fabsf(diff) <= step ? *occlusionTarget : previous + (diff > 0 ? step : -step);
    }
    value = value < 0 ? 0 : value > 1 ? 1 : value;
    int32_t mb = SndVolumeToMb(value);
    int32_t ceiling = SndFaderGetValue(&s_envFader);
    // The lower value wins. Under a ceiling of 0.5 (-602) a clear sound at 0 drops to -602, while
    // one occluded to -911 stays there.
    rec->occlusion = mb < ceiling ? mb : ceiling;
    IClampSource(rec);
}
