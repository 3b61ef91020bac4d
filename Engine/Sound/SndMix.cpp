/*
 * Holds the arithmetic behind the mix: conversion between linear volume and millibels, timed
 * faders, sound categories with their voice limits, and a filter that follows the loudness of
 * samples. Categories live in a hash table that owns them and are created on first request or from
 * a profile file. Their limits follow the free-voice level, but only when SndCategoryUpdateLimits
 * runs. Filters form chains: sample blocks pass through every member, and levels are read back
 * later from a ring.
 */
#include "Engine/Sound/SndMix.h"

#include "Engine/Sound/SndClock.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr unsigned kCategoryBuckets = 64;

// Chains of categories, owned here; pointers handed out stay valid until SndCategoryDestroyAll.
CSndCategory* s_sndCategories[kCategoryBuckets];
// Set as soon as one loaded category is solo, and cleared only by SndCategoryDestroyAll.
bool s_sndSolo;
bool s_sndNoCategoryFile = true;
float s_sndFreeVoiceLevel = 1.0f;

unsigned ICategoryBucket(uint32_t id)
{
    return (id ^ (id >> 16)) % kCategoryBuckets;
}

// Voice limit: zero when muted or when another category is solo; else the share of the range
// given by the free-voice level, changed only when it moves by more than one.
void IUpdateLimit(CSndCategory* c)
{
    if ((s_sndSolo && !c->m_solo) || c->m_mute)
    {
        c->m_limit = 0;
        return;
    }
    // With 4 to 12 sounds, level 0.5 gives 8. Level 0.6 gives 8.8, rounded to 9, which is only one
    // away, so the limit stays at 8 and does not flicker with small changes.
    float n =
        (float)c->m_minSounds + (float)(c->m_maxSounds - c->m_minSounds) * s_sndFreeVoiceLevel;
    int32_t limit = (int32_t)MathRoundF(n);
    int32_t diff = limit - c->m_limit;
    if (diff > 1 || diff < -1)
        c->m_limit = limit;
}

} // namespace

// Takes 0 to 1 and returns 0 or less: 0.5 gives -602. Below 0.01, where the formula would give
// about -4000, the result jumps to -10000 as silence, which also keeps zero away from the
// logarithm.
int32_t SndVolumeToMb(float volume)
{
    ASSERT_TEXT(volume >= 0.0f, "volume >= 0.0f");
    ASSERT_TEXT(volume <= 1.0f, "volume <= 1.0f");
    if (volume < 0.01f)
        return -10000;
    int32_t result = (int32_t)(2000.0f * log10f(volume));
    ASSERT_TEXT(result <= 0, "result <= 0");
    return result;
}

// Not an exact inverse: -10000 comes back as 0.00001 and not as 0.
float SndMbToVolume(int32_t millibels)
{
    return powf(10.0f, (float)millibels / 2000.0f);
}

// Only sets up the fade; the value changes at the next SndFaderUpdate. Starting from the current
// value lets a fade be redirected midway.
void SndFaderFadeTo(SndFader* fader, float target, uint32_t ms)
{
    uint32_t now = SndNow();
    fader->start = now;
    fader->end = now + ms;
    fader->from = SndMbToVolume(fader->value);
    fader->to = target;
    fader->active = 1;
}

void SndFaderSetScale(SndFader* fader, float scale)
{
    fader->scale = scale;
    // Marks the fader active so that the next update applies the scale even when no fade is
    // running.
    fader->active = 1;
}

void SndFaderUpdate(SndFader* fader)
{
    uint32_t now = SndNow();
    // Signed differences keep the comparison right when the clock wraps. The second test fails for
    // a fade of 0 ms, which therefore goes straight to its target. With scale 1, a fade from 1 to
    // 0 over 2000 ms stands at 0.75, or -249, after 500 ms.
    if ((int32_t)(now - fader->end) <= 0 && (int32_t)(fader->start - fader->end) < 0)
    {
        uint32_t span = fader->end - fader->start;
        float t = (float)(now - fader->start) / (float)(span ? span : 1);
        float v = fader->from + t * (fader->to - fader->from);
        v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
        float scaled = fader->scale * v;
        fader->value = SndVolumeToMb(scaled < 0.0f ? 0.0f : scaled > 1.0f ? 1.0f : scaled);
        return;
    }
    float scaled = fader->to * fader->scale;
    fader->value = SndVolumeToMb(scaled < 0.0f ? 0.0f : scaled > 1.0f ? 1.0f : scaled);
    fader->active = 0;
}

// Packs up to seven characters into a number in base 23, the first letter being the lowest digit:
// "ab" gives 23 and so 0x30000017, "ba" gives 0x30000001. Characters other than lower-case a to z
// add nothing. The largest result still fits 32 bits.
uint32_t SndCategoryIdFromName(const char* name)
{
    char c[SND_CATEGORY_NAME_CHARS] = {};
    for (unsigned k = 0; k < SND_CATEGORY_NAME_CHARS && name[k]; ++k)
        c[k] = name[k];
    auto digit = [](char ch) -> uint32_t
    {
        if (ch < 'a' || ch > 'z')
            return 0;
        // Maps 26 letters to 23 digits: k shares 9 with j, v shares 15 with q, and z shares 21
        // with x, so names that differ only in these letters get the same id.
        return (uint32_t)(ch - 'a') - (ch >= 'k') - (ch >= 'v') - 4 * (ch == 'v') - (ch == 'z') -
               (ch >= 'z');
    };
    auto weight = [](char ch) -> uint32_t { return ch >= 'a' && ch <= 'z' ? 23u : 1u; };
    uint32_t acc = digit(c[6]);
    for (int k = 5; k >= 0; --k)
        acc = acc * weight(c[k]) + digit(c[k]);
    return 0x30000000u + acc;
}

// Finds or creates, so it never returns null. The built-in limits apply only while no category
// file is loaded; otherwise the loader fills them in.
CSndCategory* SndCategoryGet(uint32_t id)
{
    CSndCategory** bucket = &s_sndCategories[ICategoryBucket(id)];
    for (CSndCategory* c = *bucket; c; c = c->m_next)
        if (c->m_id == id)
            return c;
    CSndCategory* c = new CSndCategory;
    c->m_id = id;
    if (s_sndNoCategoryFile)
    {
        c->m_minSounds = 4;
        c->m_limit = 8;
        c->m_maxSounds = 12;
    }
    c->m_next = *bucket;
    *bucket = c;
    return c;
}

// An unknown id yields the default category, itself created on first need, so the result is never
// null.
CSndCategory* SndCategoryFind(uint32_t id)
{
    CSndCategory* bucket = s_sndCategories[ICategoryBucket(id)];
    for (CSndCategory* c = bucket; c; c = c->m_next)
        if (c->m_id == id)
            return c;
    return SndCategoryGet(SND_CATEGORY_DEFAULT);
}

void SndCategoryUpdateLimits()
{
    for (CSndCategory* bucket : s_sndCategories)
        for (CSndCategory* c = bucket; c; c = c->m_next)
            IUpdateLimit(c);
}

void SndCategoryDestroyAll()
{
    for (CSndCategory*& bucket : s_sndCategories)
    {
        while (bucket)
        {
            CSndCategory* next = bucket->m_next;
            delete bucket;
            bucket = next;
        }
    }
    s_sndSolo = false;
    s_sndNoCategoryFile = true;
}

void SndLoadCategories(const char16_t* path)
{
    // Cleared before reading so that categories created below do not get the built-in limits; each
    // failure path sets it again.
    s_sndNoCategoryFile = false;
    if (!path || !path[0])
    {
        s_sndNoCategoryFile = true;
        return;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileLoadFile(profile, path))
    {
        LogMsgW(LOG_ERROR, u"Sound: Failed to load category init file %s", path);
        s_sndNoCategoryFile = true;
        HandleClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
    {
        // Longer names are skipped and not cut, because a cut name could take the id of another
        // category.
        if (StrLen(section) > SND_CATEGORY_NAME_CHARS)
        {
            LogMsg(LOG_ERROR, "Sound: Category name '%S' is longer than seven characters", section);
            continue;
        }
        int32_t volume = ProfileGetInt(profile, section, u"Volume", 0, 0);
        int32_t effects = ProfileGetInt(profile, section, u"Effects", -10000, 0);
        int32_t minSounds = ProfileGetInt(profile, section, u"MinSounds", 4, 0);
        int32_t maxSounds = ProfileGetInt(profile, section, u"MaxSounds", 8, 0);
        int32_t soundType = ProfileGetInt(profile, section, u"SoundType", 0, 0);
        int32_t mode3d = ProfileGetInt(profile, section, u"3DMode", 0, 0);
        int32_t solo = ProfileGetInt(profile, section, u"Solo", 0, 0);
        int32_t mute = ProfileGetInt(profile, section, u"Mute", 0, 0);
        char name[SND_CATEGORY_NAME_CHARS + 1] = {};
        StrToAnsi(name, section, sizeof(name));
        CSndCategory* c = SndCategoryGet(SndCategoryIdFromName(name));
        c->m_volume = volume;
        c->m_effects = effects;
        c->m_minSounds = minSounds;
        c->m_maxSounds = maxSounds;
        // Starting at the maximum gives IUpdateLimit a sensible value to measure its tolerance of
        // one against.
        c->m_limit = maxSounds;
        // Out-of-range values are bad data: they fall back to the defaults.
        c->m_soundType = soundType >= 0 && soundType < 5 ? (uint32_t)soundType : 0;
        c->m_3dMode = mode3d >= 0 && mode3d <= 2 ? (uint32_t)mode3d : 0;
        c->m_solo = solo;
        // Sections read before the solo one keep their limits until SndCategoryUpdateLimits runs.
        if (solo)
            s_sndSolo = true;
        c->m_mute = mute;
        memcpy(c->m_name, name, sizeof(c->m_name));
        IUpdateLimit(c);
    }
    HandleClose(sections);
    HandleClose(profile);
}

float SndGetFreeVoiceLevel()
{
    return s_sndFreeVoiceLevel;
}

// Takes effect on the categories at the next SndCategoryUpdateLimits.
void SndSetFreeVoiceLevel(float level)
{
    s_sndFreeVoiceLevel = level;
}

// ---- Level filter ----

SndFilter::~SndFilter()
{
    FREE(m_ring);
}

void SndFilter::Init(const WAVEFORMATEX* wfx, uint32_t ringSize)
{
    ASSERT(wfx);
    m_format = *wfx;
    // At least one slot, since positions are taken modulo the size.
    m_ringSize = ringSize ? ringSize : 1;
    m_steps = SndNow();
    Reset();
    FREE(m_ring);
    m_ring = (float*)ALLOCZERO(m_ringSize * sizeof(float));
    // Rounds down: 44100 Hz gives 44 samples for each level entry.
    m_samplesPerMs = wfx->nSamplesPerSec / 1000;
}

// Writes one smoothed level to the ring for every m_samplesPerMs samples. The peak and the sample
// count carry over between calls, so block sizes do not matter; an odd last byte is ignored.
void SndFilter::Process(const int16_t* samples, uint32_t bytes)
{
    uint32_t count = bytes / 2;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (m_counted == m_samplesPerMs)
        {
            float target = m_peak / 32768.0f * 0.9f;
            float a = (target - m_level) - m_velocity;
            // Limits how fast the speed may change, with a quicker rise than fall. From rest under
            // loud input the level goes 0.00009, then 0.00027, as the speed grows by 0.00009 each
            // time.
            a = a < -0.00004f ? -0.00004f : a > 0.00009f ? 0.00009f : a;
            m_velocity += a;
            m_level += m_velocity;
            // At either bound the speed is dropped as well, so the level can turn round without
            // first working off old momentum.
            if (m_level < 0.0f)
                m_level = 0.0f, m_velocity = 0.0f;
            else if (m_level > 0.4f)
                m_level = 0.4f, m_velocity = 0.0f;
            if (m_ring)
            {
                m_ring[m_write] = m_level;
                m_write = (m_write + 1) % m_ringSize;
            }
            m_peak = 0.0f;
            m_counted = 0;
        }
        float v = fabsf((float)samples[i]);
        if (v > m_peak)
            m_peak = v;
        ++m_counted;
    }
    m_ready = 1;
}

// Returns the entry at the read position, then moves on by m_steps entries but never past the
// writer. Until samples have been processed, or with zero steps, it gives the current level; an
// emptied ring gives 0.
void SndFilter::ReadLevel(float* out)
{
    if (!m_steps || !m_ready || !m_ring)
    {
        *out = m_level;
        return;
    }
    if (m_read % m_ringSize == m_write)
    {
        *out = 0.0f;
        return;
    }
    m_read %= m_ringSize;
    *out = m_ring[m_read];
    for (uint32_t s = 0; s < m_steps && m_read != m_write; ++s)
        m_read = (m_read + 1) % m_ringSize;
}

SndFilter* SndFilterCreate(int kind)
{
    if (kind != 0)
    {
        ASSERT_TEXT(false, "0");
        return nullptr;
    }
    return new SndFilter;
}

// A chain's reference count is kept in its last filter, so any member leads to the same count. The
// filter must not be null.
static SndFilter* ILastOfChain(SndFilter* filter)
{
    while (filter->m_next)
        filter = filter->m_next;
    return filter;
}

void SndFilterAddRef(SndFilter* filter)
{
    ILastOfChain(filter)->m_refs++;
}

void SndFilterRelease(SndFilter* filter)
{
    SndFilter* last = ILastOfChain(filter);
    ASSERT_TEXT(last->m_refs > 0, "prevCount");
    if (--last->m_refs == 0)
        delete last;
}

// Every filter sees the same unaltered samples. A null chain is allowed here and does nothing.
void SndFilterChainProcess(SndFilter* chain, const int16_t* samples, uint32_t bytes)
{
    for (SndFilter* f = chain; f; f = f->m_next)
        f->Process(samples, bytes);
}

void SndFilterChainReset(SndFilter* chain)
{
    for (SndFilter* f = chain; f; f = f->m_next)
        f->Reset();
}

// An entry covers about a millisecond, so the step count should roughly match the milliseconds
// between two reads.
void SndFilterChainSetSteps(SndFilter* chain, uint32_t steps)
{
    for (SndFilter* f = chain; f; f = f->m_next)
        f->m_steps = steps;
}
