// Big integers: modular exponentiation and the seeded random value.
#include "Base/Crypt/BigNumLocal.h"

#include <algorithm>
#include <cstring>

void BigNumModPow(BigNum* result, const BigNum& base, const BigNum& exponent, const BigNum& modulus)
{
    ASSERT_TEXT(modulus.Count() && modulus[modulus.Count() - 1], "b.Count() && b[b.Count() - 1]");

    // The window table {base, base^2, base^3} for the bit pairs 1 to 3; base is not reduced.
    BigNum power2, power3;
    BigNumSquare(&power2, base);
    BigNumDivide(power2, modulus, &power2, nullptr);
    BigNumMul(&power3, power2, base);
    BigNumDivide(power3, modulus, &power3, nullptr);
    const unsigned k = BigNumLimbCount(modulus);
    const unsigned widest = std::max(k, BigNumLimbCount(base));
    BigNumTemp t1(widest), t2(k), t3(k);
    const unsigned counts[4] = {0, BigNumLimbCount(base), BigNumLimbCount(power2),
                                BigNumLimbCount(power3)};
    BigNumToLimbs(t1.Ptr(), counts[1], base);
    BigNumToLimbs(t2.Ptr(), counts[2], power2);
    BigNumToLimbs(t3.Ptr(), counts[3], power3);
    const Limb* table[4] = {nullptr, t1.Ptr(), t2.Ptr(), t3.Ptr()};

    // The running value r holds (x mod modulus) * 2^s below m' = modulus * 2^s, whose top bit is
    // set, so every reduction is a division by m' without further shifting.
    BigNumTemp mt(k + 1), rt(k), work(k + widest + 1);
    Limb* m = mt.Ptr();
    BigNumToLimbs(m, k, modulus);
    const unsigned s = (unsigned)__builtin_clzll(m[k - 1]);
    BigNumShiftLimbsLeft(m, m, k, s);
    const BigNumDivisor divisor = BigNumMakeDivisor(m, k);
    Limb* r = rt.Ptr();
    Limb* w = work.Ptr();
    memset(r, 0, (size_t)k * sizeof(Limb));
    // x = 1, which is 0 modulo 1.
    if (modulus.Count() > 1 || modulus[0] > 1)
        r[0] = (Limb)1 << s;

    // Bit pairs from the top of the exponent down; leading zero pairs are skipped.
    bool started = false;
    for (unsigned word = exponent.Count(); word--;)
        for (int shift = 30; shift >= 0; shift -= 2)
        {
            const unsigned v = (exponent[word] >> shift) & 3;
            if (!started && !v)
                continue;
            if (started)
                for (unsigned square = 0; square < 2; ++square)
                {
                    // r = (r^2 / 2^s) mod m'
                    BigNumSquareLimbs(w, r, k);
                    BigNumShiftLimbsRight(w, w, 2 * k, s);
                    BigNumDivLimbs(w, 2 * k, divisor, nullptr);
                    memcpy(r, w, (size_t)k * sizeof(Limb));
                }
            started = true;
            if (!v)
                continue;
            if (!counts[v])
            {
                memset(r, 0, (size_t)k * sizeof(Limb));
                continue;
            }
            BigNumMulLimbs(w, r, k, table[v], counts[v]);
            BigNumDivLimbs(w, k + counts[v], divisor, nullptr);
            memcpy(r, w, (size_t)k * sizeof(Limb));
        }

    BigNumShiftLimbsRight(r, r, k, s);
    BigNumFromLimbs(result, r, k);
}

// One step of the seed generator; the product wraps at 2^32 before the sum is taken mod 2^31.
static inline uint32_t IRandomStep(uint32_t x)
{
    return (x * 48271u + x / 44488u) & 0x7FFFFFFFu;
}

void BigNumRandom(BigNum* result, unsigned bits, BigNum* seed)
{
    ASSERT_TEXT(seed != result, "seed != this");
    if (!seed->Count())
        seed->m_val.Add(0);
    const unsigned count = seed->Count();
    const unsigned words = (bits + 31) / 32;
    result->m_val.SetCount(words);
    unsigned cursor = 0;
    for (unsigned k = 0; k < words; ++k)
    {
        uint32_t x = seed->m_val[cursor];
        // Until the cursor has gone round the seed once.
        if (cursor == k)
            x ^= 123459876u;
        x = IRandomStep(x);
        const uint32_t low = x & 0xFFFF;
        x = IRandomStep(x);
        result->m_val[k] = low | (x << 16);
        seed->m_val[cursor] = x;
        cursor = cursor + 1 < count ? cursor + 1 : 0;
    }
    if (words && bits % 32)
        result->m_val[words - 1] &= ((Val)1 << (bits % 32)) - 1;
    unsigned used = words;
    while (used && !result->m_val[used - 1])
        --used;
    result->m_val.SetCount(used);
    // The next call continues where this one stopped.
    if (cursor)
        std::rotate(seed->m_val.begin(), seed->m_val.begin() + cursor, seed->m_val.end());
}
