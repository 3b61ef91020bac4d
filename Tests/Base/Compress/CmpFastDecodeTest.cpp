// The decoder's fast loop against its careful loop: the same result and the same bytes on
// streams of every length near the loop's limits and the copy chunk widths, whole and damaged.
#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Log.h"
#include "Tests/Base/Compress/CmpTestStream.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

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

namespace
{

// A match as the format defines it: each byte copied from dist bytes back, one after the other.
void AppendMatch(Bytes* out, size_t dist, unsigned length)
{
    for (unsigned k = 0; k < length; ++k)
        out->push_back((*out)[out->size() - dist]);
}

} // namespace

// The fast loop must leave to the careful loop every symbol that could write past the output,
// whatever the header's minimum lengths make of the longest match. Each stream runs long matches
// of the longest length the header allows (in the output, or in delta mode in the old data),
// then ends with a match of a distance from 1 to 40 that ends at each of the output's last 64
// bytes, and literals up to the end, followed by unused words. The output lies at the start of a larger block whose bytes
// past it must stay as they were; both loops must produce the bytes the format defines.
TEST(CmpFastDecode, MatchesEndingInTheLastBytesStayInsideTheOutput)
{
    LogResetForTests();
    const std::string letters = "abcdefgh";
    std::vector<uint8_t> plainLengths(285, 0), deltaLengths(314, 0);
    for (char c : letters)
        plainLengths[(uint8_t)c] = deltaLengths[(uint8_t)c] = 7;
    for (unsigned k = 256; k < 314; ++k)
        deltaLengths[k] = 7;
    for (unsigned k = 256; k < 285; ++k)
        plainLengths[k] = 7;
    const std::vector<uint8_t> distances(32, 5), offsets(124, 7);
    Bytes old(4096);
    TestRng(77).Fill(old.data(), old.size());
    std::string prefix;
    for (unsigned i = 0; i < 48; ++i)
        prefix += letters[(i * 5 + i / 8) % 8];

    const size_t guard = 64;
    for (unsigned mode : {0u, 1u})
        for (unsigned minLength : {3u, 16u})
        {
            const unsigned longest = minLength + 255;
            for (unsigned length : {minLength, minLength + 13, longest})
                for (size_t dist = 1; dist <= 40; ++dist)
                    for (size_t tail = 0; tail < 64; ++tail)
                    {
                        TestStreamBuilder builder(mode, minLength, minLength);
                        builder.Block(mode ? deltaLengths : plainLengths, distances, 0,
                                      mode ? offsets : std::vector<uint8_t>{});
                        builder.Literals(prefix);
                        Bytes expect(prefix.begin(), prefix.end());
                        for (unsigned m = 0; m < 6; ++m)
                            if (mode)
                            {
                                // At the predicted position, which is the output's.
                                builder.OldMatch(longest, 0);
                                expect.insert(expect.end(), old.begin() + expect.size(),
                                              old.begin() + expect.size() + longest);
                            }
                            else
                            {
                                builder.Match(longest, (uint32_t)dist - 1);
                                AppendMatch(&expect, dist, longest);
                            }
                        builder.Match(length, (uint32_t)dist - 1);
                        AppendMatch(&expect, dist, length);
                        for (size_t k = 0; k < tail; ++k)
                        {
                            builder.Literal((uint8_t)letters[k % 8]);
                            expect.push_back((uint8_t)letters[k % 8]);
                        }
                        // Words past the stream's end, which the decoder never reaches, keep the
                        // input far from its end, so that input room does not stop the fast loop.
                        Bytes packed = builder.Finish();
                        packed.insert(packed.end(), 64, 0);
                        ASSERT_LT(packed.size(), expect.size());
                        for (bool slow : {false, true})
                        {
                            CmpSetSlowDecodeForTests(slow);
                            Bytes block(expect.size() + guard, 0xA5);
                            const bool ok = CmpDecompress(
                                block.data(), (unsigned)expect.size(), packed.data(),
                                (unsigned)packed.size(), mode ? old.data() : nullptr,
                                mode ? (unsigned)old.size() : 0);
                            CmpSetSlowDecodeForTests(false);
                            const Bytes written(block.begin(), block.begin() + expect.size());
                            const Bytes past(block.begin() + expect.size(), block.end());
                            ASSERT_TRUE(ok && written == expect && past == Bytes(guard, 0xA5))
                                << (slow ? "careful" : "fast") << " loop, mode " << mode
                                << ", minimum " << minLength << ", length " << length
                                << ", distance " << dist << ", ending " << tail
                                << " bytes before the end";
                        }
                    }
        }
    LogResetForTests();
}
