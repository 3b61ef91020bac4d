// Deterministic pseudo-random data for tests and benchmarks: xorshift32 (shifts 13, 17, 5), and
// byte strings written in hex. Header-only, so that benchmark programs can use it without the
// GoogleTest support library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TestRng
{
    uint32_t state;
    // A zero seed would stay zero forever; it starts from 1 instead.
    explicit TestRng(uint32_t seed) : state(seed ? seed : 1) {}

    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // A float in [lo, hi), from the low 24 bits of the next number.
    float Range(float lo, float hi)
    {
        return lo + (hi - lo) * (float)(Next() & 0xFFFFFF) / 16777216.0f;
    }
    // Fills `count` bytes, each the low byte of the next number.
    void Fill(void* bytes, size_t count)
    {
        uint8_t* p = (uint8_t*)bytes;
        for (size_t i = 0; i < count; ++i)
            p[i] = (uint8_t)Next();
    }
    // A lower-case word of 2 to 1 + `spread` letters, as UTF-16.
    std::u16string Word(unsigned spread)
    {
        std::u16string word;
        const unsigned letters = 2 + Next() % spread;
        for (unsigned i = 0; i < letters; ++i)
            word += (char16_t)(u'a' + Next() % 26);
        return word;
    }
    std::string ByteString(size_t count)
    {
        std::string data(count, 0);
        Fill(data.data(), count);
        return data;
    }
};

// `bytes` bytes of a pattern numbered `seed`: different seeds give unrelated patterns.
inline std::string TestPattern(size_t bytes, uint32_t seed)
{
    return TestRng(seed * 2654435761u + 1).ByteString(bytes);
}

// The bytes of a hex string ("0a1b 2c..."); spaces between byte pairs are skipped.
inline std::vector<uint8_t> FromHex(const char* hex)
{
    std::vector<uint8_t> out;
    for (const char* p = hex; *p;)
    {
        if (*p == ' ')
        {
            ++p;
            continue;
        }
        out.push_back((uint8_t)std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return out;
}
