/*
 * Provides two generators: a pair of streams kept in the random slot of the thread's current
 * context, and a one-word state owned by the caller. The range and float functions each take
 * exactly one draw from their generator, so its position depends only on the number of calls. A
 * zero state would stay zero for ever, so both the seeding and the step replace it with a default.
 */
#include "Base/Rtl/Random.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/PropLocal.h"

#include <bit>

namespace
{

struct RandomContext
{
    uint32_t seedW, seedZ;
    uint32_t w, z;
};

RandomContext s_defaultState = {RANDOM_DEFAULT_SEED_W, RANDOM_DEFAULT_SEED_Z,
                                RANDOM_DEFAULT_SEED_W, RANDOM_DEFAULT_SEED_Z};

// Slot 0 of the thread's current context; no default fallback.
RandomContext* IRandomContext()
{
    // PropGetSlot alone would fall back to the default context, so the current pointer is tested
    // first: a thread without a context asserts instead of sharing the static state.
    PropContext* current = PropContextGet();
    RandomContext* context = current && current != PROP_CONTEXT_RESERVED
                                 ? (RandomContext*)PropGetSlot(PROP_SLOT_RANDOM)
                                 : nullptr;
    ASSERT_TEXT(context, "context");
    return context;
}

} // namespace

void* IRandomContextCreate()
{
    RandomContext* context = (RandomContext*)ALLOC(sizeof(RandomContext));
    *context = {RANDOM_DEFAULT_SEED_W, RANDOM_DEFAULT_SEED_Z, RANDOM_DEFAULT_SEED_W,
                RANDOM_DEFAULT_SEED_Z};
    return context;
}

void IRandomContextDestroy(void* slot)
{
    if (slot != &s_defaultState)
        MemFree(slot);
}

void* IRandomDefaultState()
{
    return &s_defaultState;
}

void RandomSeed(uint32_t wSeed, uint32_t zSeed)
{
    RandomContext* context = IRandomContext();
    // Each seed falls back by itself: RandomSeed(5, 0) sets w to 5 and z to its default.
    context->seedW = context->w = wSeed ? wSeed : RANDOM_DEFAULT_SEED_W;
    context->seedZ = context->z = zSeed ? zSeed : RANDOM_DEFAULT_SEED_Z;
}

uint32_t RandomUnsigned()
{
    RandomContext* context = IRandomContext();
    // The low half is multiplied and the high half is the carry of the last step: state 0x00010002
    // gives 36969 * 2 + 1 = 73939. The sum always fits 32 bits.
    uint32_t z = 36969 * (context->z & 0xFFFF) + (context->z >> 16);
    if (!z)
        z = RANDOM_DEFAULT_SEED_Z;
    uint32_t w = 18000 * (context->w & 0xFFFF) + (context->w >> 16);
    if (!w)
        w = RANDOM_DEFAULT_SEED_W;
    context->z = z;
    context->w = w;
    return (z << 16) + w;
}

uint32_t RandomRange(uint32_t min, uint32_t max)
{
    ASSERT_TEXT(max > min, "max > min");
    // max is excluded: for 10 and 15 a draw of 23 gives 10 + 23 % 5 = 13. Equal bounds would
    // divide by zero.
    return min + RandomUnsigned() % (max - min);
}

float RandomFloat()
{
    // (1 - 2^-24) * 2^-32: the largest result, from 0xFFFFFFFF, stays below 1.
    constexpr float scale = std::bit_cast<float>(0x2F7FFFFFu);
    return (float)RandomUnsigned() * scale;
}

float RandomFloatRange(float min, float max)
{
    return min + RandomFloat() * (max - min);
}

uint32_t RandomGenSeed(RandomGen* generator, uint32_t seed)
{
    if (!seed)
        seed = RANDOM_GEN_DEFAULT_SEED;
    generator->seed = generator->state = seed;
    return seed;
}

uint32_t RandomGenUnsigned(RandomGen* generator)
{
    // Schrage's form of 48271 x mod (2^31 - 1), with this generator's own correction step
    // (2^31 is added, not 2^31 - 1); the sequence is shared with the servers.
    const uint32_t x = generator->state;
    // 44488 is (2^31 - 1) / 48271 rounded down. State 1 gives 48271; state 44488 gives -3399,
    // which wraps above 0x7FFFFFFF and is corrected to 2147480249. State 0x7FFFFFFF gives exactly
    // 0, hence the test for zero below.
    uint32_t y = x * 48271u - (x / 44488u) * 0x7FFFFFFFu;
    if (y > 0x7FFFFFFFu)
        y += 0x80000000u;
    if (!y)
        y = RANDOM_GEN_DEFAULT_SEED;
    generator->state = y;
    return y;
}

uint32_t RandomGenRange(RandomGen* generator, uint32_t min, uint32_t max)
{
    ASSERT_TEXT(max - min + 1, "max - min + 1");
    return min + RandomGenUnsigned(generator) % (max - min + 1);
}

float RandomGenFloat(RandomGen* generator)
{
    // States from 0x7FFFFFC0 up round to 2^31 as floats; those would give 1.
    const float value = (float)RandomGenUnsigned(generator) * (1.0f / 2147483648.0f);
    return value < 1.0f ? value : std::bit_cast<float>(0x3F7FFFFFu);
}
