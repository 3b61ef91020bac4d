// Random numbers: the generator of the current property context and stand-alone generators.
//
// The context generator (slot 0 of the property context) pairs two 16-bit multiply-with-carry
// streams; it needs a current context on the calling thread and a random state in it (assertion
// "context"). RandomGen is a small Lehmer-style generator owned by its user, whose exact sequence
// other parts of the program and the servers reproduce.
//
// Cheap; a context generator is used by the thread that has the context current, a RandomGen by
// its owner.
#pragma once

#include "Base/Rtl/Types.h"

constexpr uint32_t RANDOM_DEFAULT_SEED_W = 0x1F123BB5;
constexpr uint32_t RANDOM_DEFAULT_SEED_Z = 0x159A55E5;
constexpr uint32_t RANDOM_GEN_DEFAULT_SEED = 123459876;

// 0 selects the default of that seed; both streams restart from the seeds.
void RandomSeed(uint32_t wSeed, uint32_t zSeed);
uint32_t RandomUnsigned();
uint32_t RandomRange(uint32_t min, uint32_t max); // min + value mod (max - min); asserts "max > min"
float RandomFloat();                              // [0, 1)
float RandomFloatRange(float min, float max);     // min + RandomFloat() * (max - min)

struct RandomGen
{
    uint32_t seed;
    uint32_t state;
};

// Seed and state = seed, or RANDOM_GEN_DEFAULT_SEED for 0; returns the stored seed.
uint32_t RandomGenSeed(RandomGen* generator, uint32_t seed);
uint32_t RandomGenUnsigned(RandomGen* generator); // 1 .. 0x7FFFFFFF
// min + next mod (max - min + 1), both ends included; asserts "max - min + 1" (the span must not
// wrap to 0).
uint32_t RandomGenRange(RandomGen* generator, uint32_t min, uint32_t max);
float RandomGenFloat(RandomGen* generator); // next * 2^-31, kept below 1
