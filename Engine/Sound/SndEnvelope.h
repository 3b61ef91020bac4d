// Envelopes of a sound's volume (millibels), pitch and pan: keys of a value at a time in ms,
// evaluated by linear interpolation as time advances. Key times never decrease; a list whose first
// key is not at 0 gets a key of the same value at 0 in front.
#pragma once

#include <cstdint>

enum : uint32_t
{
    SND_ENVELOPE_MAX_KEYS = 64,
    SND_ENVELOPE_VOLUME = 0,
    SND_ENVELOPE_PITCH = 1,
    SND_ENVELOPE_PAN = 2,
    SND_ENVELOPES = 3,
};

struct SndEnvelope
{
    float values[SND_ENVELOPE_MAX_KEYS];
    uint32_t times[SND_ENVELOPE_MAX_KEYS];
    uint32_t count = 0;
    uint32_t cursor = 0;
    uint32_t elapsed = 0;
};

// Adds a key; a key before the last key's time is refused.
void SndEnvelopeAddKey(SndEnvelope* e, float value, uint32_t time);
// Advances by `ms` and returns the value (the last key's once past it).
float SndEnvelopeAdvance(SndEnvelope* e, uint32_t ms);
inline bool SndEnvelopeDone(const SndEnvelope* e)
{
    return e->cursor + 1 >= e->count;
}
