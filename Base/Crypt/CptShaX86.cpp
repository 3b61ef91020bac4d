// SHA-1 and SHA-256 block functions on the x86 SHA extensions, used when the processor reports
// them (with SSSE3 and SSE4.1). Other processors get the portable functions.
#include "Base/Crypt/CptLocal.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

// Allows these instructions in the marked functions only, so CptGetShaExtensionProcs itself can
// run on a processor without them. A marked function may be called only after that check has
// succeeded.
#define CPT_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

namespace
{

// Takes whole 64-byte blocks through 80 rounds, four rounds per instruction, and updates the five
// state words in place. Padding is not done here. With zero blocks the state is stored back
// unchanged.
CPT_SHA_TARGET void ISha1Blocks(uint32_t* state, const uint8_t* data, size_t blocks)
{
    // Reverses all 16 bytes, which turns big-endian words into native ones and also puts the first
    // word in the top lane, where the SHA-1 instructions expect it. Leading input bytes 61 62 63
    // 80 become 0x61626380 in lane 3.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0x1B);
    // E sits in the top lane and the other lanes must be zero, because the first group adds the
    // message words with a plain add. The last sha1nexte of a block copies the lower lanes from
    // eSaved, which keeps them zero for the next block.
    __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);
    __m128i e1;
    __m128i msg[4];

    // Four rounds from the group g (0-19) on: the next message words are made three groups
    // ahead, and the two E registers alternate.
#define CPT_SHA1_GROUP(g, eNow, eNext)                                                             \
    eNow = _mm_sha1nexte_epu32(eNow, msg[(g) % 4]);                                                \
    eNext = abcd;                                                                                  \
    msg[((g) + 1) % 4] = _mm_sha1msg2_epu32(msg[((g) + 1) % 4], msg[(g) % 4]);                     \
    abcd = _mm_sha1rnds4_epu32(abcd, eNow, (g) / 5);                                               \
    msg[((g) + 3) % 4] = _mm_sha1msg1_epu32(msg[((g) + 3) % 4], msg[(g) % 4]);                     \
    msg[((g) + 2) % 4] = _mm_xor_si128(msg[((g) + 2) % 4], msg[(g) % 4])

    for (; blocks--; data += 64)
    {
        const __m128i abcdSaved = abcd, eSaved = e0;
        for (unsigned k = 0; k < 4; ++k)
            msg[k] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16 * k)), reverse);

        // Rounds 0-15 read the block's own words.
        e0 = _mm_add_epi32(e0, msg[0]);
        // The A from before these four rounds, rotated left by 30, is the E of the next group. The
        // old abcd is kept for that, and sha1nexte then rotates it and adds the message words in
        // one step.
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);

        e1 = _mm_sha1nexte_epu32(e1, msg[1]);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        // Each new word is W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]), built over three
        // groups. For W[16], this step gives W[0] ^ W[2], the later xor with msg[2] brings in
        // W[8], and sha1msg2 in group 3 adds W[13] and rotates.
        msg[0] = _mm_sha1msg1_epu32(msg[0], msg[1]);

        e0 = _mm_sha1nexte_epu32(e0, msg[2]);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        msg[1] = _mm_sha1msg1_epu32(msg[1], msg[2]);
        msg[0] = _mm_xor_si128(msg[0], msg[2]);

        // The group number divided by 5 picks the round function and constant, which change every
        // 20 rounds: group 4 (rounds 16-19) still gives 0, group 5 gives 1 and group 18 gives 3.
        // The E arguments must swap from call to call, since each call leaves the source of the
        // next E in its third argument.
        CPT_SHA1_GROUP(3, e1, e0);
        CPT_SHA1_GROUP(4, e0, e1);
        CPT_SHA1_GROUP(5, e1, e0);
        CPT_SHA1_GROUP(6, e0, e1);
        CPT_SHA1_GROUP(7, e1, e0);
        CPT_SHA1_GROUP(8, e0, e1);
        CPT_SHA1_GROUP(9, e1, e0);
        CPT_SHA1_GROUP(10, e0, e1);
        CPT_SHA1_GROUP(11, e1, e0);
        CPT_SHA1_GROUP(12, e0, e1);
        CPT_SHA1_GROUP(13, e1, e0);
        CPT_SHA1_GROUP(14, e0, e1);
        CPT_SHA1_GROUP(15, e1, e0);
        CPT_SHA1_GROUP(16, e0, e1);
        CPT_SHA1_GROUP(17, e1, e0);
        CPT_SHA1_GROUP(18, e0, e1);
        // Rounds 76-79 need no further message words.
        e1 = _mm_sha1nexte_epu32(e1, msg[3]);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);

        // e0 holds abcd from before the last four rounds, so this rotates its A into the final E
        // and adds the E saved at the start of the block.
        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
#undef CPT_SHA1_GROUP

    _mm_storeu_si128((__m128i*)state, _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}

// Works like ISha1Blocks on an eight-word state and 64 rounds. One sha256rnds2 does two rounds, so
// a group of four needs two of them.
CPT_SHA_TARGET void ISha256Blocks(uint32_t* state, const uint8_t* data, size_t blocks)
{
    // _mm_load_si128 requires the 16-byte alignment. Group g reads four constants from k + 4 * g,
    // so group 15 ends with k[63].
    alignas(16) static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2,
    };
    // Swaps the bytes within each 32-bit word but keeps the word order, unlike the SHA-1 mask,
    // because the SHA-256 instructions take the earliest word in the lowest lane.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);

    // The rounds instruction works on the state as ABEF and CDGH.
    __m128i t = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0xB1);        // CDAB
    __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)(state + 4)), 0x1B); // EFGH
    __m128i s0 = _mm_alignr_epi8(t, s1, 8);                                             // ABEF
    s1 = _mm_blend_epi16(s1, t, 0xF0);                                                  // CDGH
    // A ring of 16 words: group g + 4 overwrites the slot of group g. In the macro, carry supplies
    // W[t-7] and must be taken before sha256msg1 changes msg[(g + 3) % 4]. In group 3 it holds
    // W[9] to W[12], which go into W[16] to W[19].
    __m128i msg[4];

    // Four rounds of the group g (0-15); from group 3 on they also make the message words of
    // group g + 1 and start those of group g + 3.
#define CPT_SHA256_ROUNDS(g)                                                                       \
    {                                                                                              \
        __m128i m = _mm_add_epi32(msg[(g) % 4], _mm_load_si128((const __m128i*)(k + 4 * (g))));    \
        s1 = _mm_sha256rnds2_epu32(s1, s0, m);                                                     \
        if ((g) >= 3 && (g) < 15)                                                                  \
        {                                                                                          \
            const __m128i carry = _mm_alignr_epi8(msg[(g) % 4], msg[((g) + 3) % 4], 4);            \
            msg[((g) + 1) % 4] = _mm_add_epi32(msg[((g) + 1) % 4], carry);                         \
            msg[((g) + 1) % 4] = _mm_sha256msg2_epu32(msg[((g) + 1) % 4], msg[(g) % 4]);           \
        }                                                                                          \
        m = _mm_shuffle_epi32(m, 0x0E);                                                            \
        s0 = _mm_sha256rnds2_epu32(s0, s1, m);                                                     \
        if ((g) >= 1 && (g) < 13)                                                                  \
            msg[((g) + 3) % 4] = _mm_sha256msg1_epu32(msg[((g) + 3) % 4], msg[(g) % 4]);           \
    }

    for (; blocks--; data += 64)
    {
        const __m128i s0Saved = s0, s1Saved = s1;
        for (unsigned w = 0; w < 4; ++w)
            msg[w] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16 * w)), swap);
        // After two rounds the old ABEF is the new CDGH, so s0 and s1 trade roles instead of being
        // moved, and the second half of the group trades them back. Group 12 starts the last
        // message words and group 14 completes them, hence the limits in the macro.
        CPT_SHA256_ROUNDS(0)
        CPT_SHA256_ROUNDS(1)
        CPT_SHA256_ROUNDS(2)
        CPT_SHA256_ROUNDS(3)
        CPT_SHA256_ROUNDS(4)
        CPT_SHA256_ROUNDS(5)
        CPT_SHA256_ROUNDS(6)
        CPT_SHA256_ROUNDS(7)
        CPT_SHA256_ROUNDS(8)
        CPT_SHA256_ROUNDS(9)
        CPT_SHA256_ROUNDS(10)
        CPT_SHA256_ROUNDS(11)
        CPT_SHA256_ROUNDS(12)
        CPT_SHA256_ROUNDS(13)
        CPT_SHA256_ROUNDS(14)
        CPT_SHA256_ROUNDS(15)
        s0 = _mm_add_epi32(s0, s0Saved);
        s1 = _mm_add_epi32(s1, s1Saved);
    }
#undef CPT_SHA256_ROUNDS

    t = _mm_shuffle_epi32(s0, 0x1B);   // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);  // DCHG
    s0 = _mm_blend_epi16(t, s1, 0xF0); // DCBA
    s1 = _mm_alignr_epi8(s1, t, 8);    // HGFE
    _mm_storeu_si128((__m128i*)state, s0);
    _mm_storeu_si128((__m128i*)(state + 4), s1);
}

} // namespace

// Fills procs and returns true only when all the needed instruction sets are reported; on false,
// procs is left untouched.
bool CptGetShaExtensionProcs(CptShaProcs* procs)
{
    unsigned a, b, c, d;
    // Leaf 1 reports SSSE3 (byte shuffle, alignr) and SSE4.1 (blend, extract) in ECX. __get_cpuid
    // returns 0 when the processor lacks the leaf, which counts as no support.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1))
        return false;
    // The SHA bit is in EBX of leaf 7, subleaf 0, so the call that also sets the subleaf is
    // needed.
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_SHA))
        return false;
    procs->sha1 = ISha1Blocks;
    procs->sha256 = ISha256Blocks;
    return true;
}

#else

bool CptGetShaExtensionProcs(CptShaProcs*)
{
    return false;
}

#endif
