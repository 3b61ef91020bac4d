/*
 * Builds an envelope from keys in time order and plays it back; the cursor only moves forward, so
 * playback runs once from start to end.
 */
#include "Engine/Sound/SndEnvelope.h"

#include "Base/Rtl/Err.h"

void SndEnvelopeAddKey(SndEnvelope* e, float value, uint32_t time)
{
    if (e->count && time < e->times[e->count - 1])
        return;
    // A first key at 500 ms becomes two keys, at 0 and 500, which hold the value until then.
    if (!e->count && time != 0)
    {
        e->values[0] = value;
        e->times[0] = 0;
        e->count = 1;
    }
    // Keys beyond the array's capacity are dropped silently.
    if (e->count < SND_ENVELOPE_MAX_KEYS)
    {
        e->values[e->count] = value;
        e->times[e->count] = time;
        e->count++;
    }
}

float SndEnvelopeAdvance(SndEnvelope* e, uint32_t ms)
{
    ASSERT_TEXT(e->count, "m_keys.Count()");
    e->elapsed += ms;
    // A long step may pass several keys at once.
    while (e->cursor + 1 < e->count)
    {
        uint32_t t0 = e->times[e->cursor], t1 = e->times[e->cursor + 1];
        if (e->elapsed < t1)
        {
            float t = t1 > t0 ? (float)(e->elapsed - t0) / (float)(t1 - t0) : 1.0f;
            return e->values[e->cursor] + (e->values[e->cursor + 1] - e->values[e->cursor]) * t;
        }
        ++e->cursor;
    }
    return e->values[e->count - 1];
}
