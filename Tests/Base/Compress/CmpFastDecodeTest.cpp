// The decoder's fast loop against its careful loop: the same result and the same bytes on
// streams of every length near the loop's limits and the copy chunk widths, whole and damaged.
#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

struct FastDecoded
{
    bool ok;
    Bytes out;
};

FastDecoded DecodeWith(bool slow, const Bytes& packed, size_t bytes, const Bytes& old)
{
    CmpSetSlowDecodeForTests(slow);
    FastDecoded d{false, Bytes(bytes, 0x5A)};
    d.ok = CmpDecompress(d.out.data(), (unsigned)bytes, packed.data(), (unsigned)packed.size(),
                         old.empty() ? nullptr : old.data(), (unsigned)old.size());
    CmpSetSlowDecodeForTests(false);
    return d;
}

// Literal runs and copies of earlier bytes at distances 1 to 40 (below, at and above the chunk
// widths) and lengths 3 to 300, so that the stream holds matches of every kind the copy handles.
Bytes Source(size_t bytes, TestRng& rng)
{
    Bytes out;
    out.reserve(bytes);
    while (out.size() < bytes)
    {
        if (out.empty() || rng.Next() % 3 == 0)
        {
            const size_t run = 1 + rng.Next() % 12;
            for (size_t k = 0; k < run && out.size() < bytes; ++k)
                out.push_back((uint8_t)(rng.Next() % 24));
            continue;
        }
        const size_t dist = 1 + rng.Next() % std::min<size_t>(40, out.size());
        const size_t length = rng.Next() % 8 ? 3 + rng.Next() % 30 : 3 + rng.Next() % 298;
        for (size_t k = 0; k < length && out.size() < bytes; ++k)
            out.push_back(out[out.size() - dist]);
    }
    return out;
}

Bytes FastCompress(const Bytes& source, const Bytes& old)
{
    Bytes out(source.size());
    unsigned bytes = 0;
    CmpCompress(out.data(), &bytes, source.data(), (unsigned)source.size(),
                old.empty() ? nullptr : old.data(), (unsigned)old.size(), 0);
    out.resize(bytes);
    return out;
}

void ExpectSameDecoding(const Bytes& packed, size_t bytes, const Bytes& old, const char* what,
                        size_t size)
{
    const FastDecoded fast = DecodeWith(false, packed, bytes, old);
    const FastDecoded slow = DecodeWith(true, packed, bytes, old);
    ASSERT_EQ(fast.ok, slow.ok) << what << " " << size;
    if (fast.ok)
    {
        ASSERT_EQ(fast.out, slow.out) << what << " " << size;
    }
}

} // namespace

// Whole streams decode to the source either way; damaged ones (bits flipped, cut short) give the
// same verdict, and the same bytes where both succeed. Sizes run across the fast loop's output
// limit (about 300 bytes) and on in steps, plain and delta.
TEST(CmpFastDecode, MatchesTheCarefulLoopOnEveryLength)
{
    LogResetForTests();
    TestRng rng(0xC0FFEE);
    std::vector<size_t> sizes;
    for (size_t n = 8; n <= 700; ++n)
        sizes.push_back(n);
    for (size_t n = 701; n <= 70000; n += 997)
        sizes.push_back(n);
    for (size_t size : sizes)
    {
        const Bytes source = Source(size, rng);
        Bytes old;
        if (size % 3 == 0)
        {
            old = source;
            for (size_t k = 0; k < 1 + size / 64; ++k)
                old[rng.Next() % old.size()] ^= (uint8_t)(1 + rng.Next() % 255);
        }
        const Bytes packed = FastCompress(source, old);
        if (packed.size() == source.size())
            continue;
        const FastDecoded fast = DecodeWith(false, packed, size, old);
        ASSERT_TRUE(fast.ok) << size;
        ASSERT_EQ(fast.out, source) << size;
        ExpectSameDecoding(packed, size, old, "whole", size);

        Bytes damaged = packed;
        for (unsigned k = 0; k < 1 + rng.Next() % 3; ++k)
            damaged[rng.Next() % damaged.size()] ^= (uint8_t)(1u << (rng.Next() % 8));
        ExpectSameDecoding(damaged, size, old, "flipped", size);
        damaged = packed;
        damaged.resize(rng.Next() % damaged.size());
        ExpectSameDecoding(damaged, size, old, "cut", size);
        // A longer output than the stream was made for: the stream runs out of symbols or bits.
        ExpectSameDecoding(packed, size + 1 + rng.Next() % 64, old, "longer", size);
    }
    LogResetForTests();
}
