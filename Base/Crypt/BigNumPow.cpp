// Big integers: modular exponentiation and the seeded random value.
#include "Base/Crypt/BigNumLocal.h"
#include "Base/Rtl/Cpu.h"

#include <algorithm>
#include <cstring>

namespace
{

// -m0^-1 mod 2^64 of an odd m0: Newton's steps double the correct low bits from the 3 that
// m0 * m0 = 1 (mod 8) gives.
Limb IMontInverse(Limb m0)
{
    Limb x = m0;
    for (int step = 0; step < 5; ++step)
        x *= 2 - m0 * x;
    return 0 - x;
}

// out = a * b / 2^(64 k) mod m for a, b < m (Montgomery's product, operand scanning); out may be
// a or b. K is the limb count when known at compile time (the loops then unroll), else 0 and k
// gives it.
template <unsigned K>
void IMontMul(Limb* out, const Limb* a, const Limb* b, const Limb* m, unsigned k, Limb minv)
{
    const unsigned n = K ? K : k;
    Limb t[(K ? K : BIGNUM_LOCAL_LIMBS) + 2];
    memset(t, 0, (n + 2) * sizeof(Limb));
    for (unsigned i = 0; i < n; ++i)
    {
        const Limb ai = a[i];
        Limb carry = 0;
        for (unsigned j = 0; j < n; ++j)
        {
            const Wide p = (Wide)ai * b[j] + t[j] + carry;
            t[j] = (Limb)p;
            carry = (Limb)(p >> 64);
        }
        Wide sum = (Wide)t[n] + carry;
        t[n] = (Limb)sum;
        t[n + 1] = (Limb)(sum >> 64);
        const Limb u = t[0] * minv;
        Wide p = (Wide)u * m[0] + t[0];
        carry = (Limb)(p >> 64);
        for (unsigned j = 1; j < n; ++j)
        {
            p = (Wide)u * m[j] + t[j] + carry;
            t[j - 1] = (Limb)p;
            carry = (Limb)(p >> 64);
        }
        sum = (Wide)t[n] + carry;
        t[n - 1] = (Limb)sum;
        t[n] = t[n + 1] + (Limb)(sum >> 64);
    }
    // t < 2m: subtract m once when t >= m.
    Limb diff[(K ? K : BIGNUM_LOCAL_LIMBS)];
    Limb borrow = 0;
    for (unsigned j = 0; j < n; ++j)
    {
        const Wide d = (Wide)t[j] - m[j] - borrow;
        diff[j] = (Limb)d;
        borrow = (Limb)(d >> 64) & 1;
    }
    const bool keep = !t[n] && borrow;
    memcpy(out, keep ? t : diff, n * sizeof(Limb));
}

// The kernels of Montgomery's form the exponentiation runs on: Mul(out, a, b, m, k, minv) and
// Square(out, a, m, k, minv), out = a * b / 2^(64 k) mod m for a, b < m.
template <unsigned K> struct IMontPortable
{
    static void Mul(Limb* out, const Limb* a, const Limb* b, const Limb* m, unsigned k, Limb minv)
    {
        IMontMul<K>(out, a, b, m, k, minv);
    }
    static void Square(Limb* out, const Limb* a, const Limb* m, unsigned k, Limb minv)
    {
        IMontMul<K>(out, a, a, m, k, minv);
    }
};

#if defined(__x86_64__)
struct IMontAdx8
{
    static void Mul(Limb* out, const Limb* a, const Limb* b, const Limb* m, unsigned, Limb minv)
    {
        BigNumMontMul8Adx(out, a, b, m, minv);
    }
    static void Square(Limb* out, const Limb* a, const Limb* m, unsigned, Limb minv)
    {
        BigNumMontSquare8Adx(out, a, m, minv);
    }
};
#endif

// base^exponent mod an odd modulus above 1 of at most BIGNUM_LOCAL_LIMBS limbs, in Montgomery's
// form with a sliding window over the exponent's bits and a table of the base's odd powers.
template <class Kernels>
void IModPowOddWith(BigNum* result, const BigNum& base, const BigNum& exponent,
                    const BigNum& modulus)
{
    const unsigned words = exponent.Count();
    const unsigned bits = words ? 32 * words - (unsigned)__builtin_clz(exponent[words - 1]) : 0;
    if (!bits)
    {
        BigNumSetWord(result, 1);
        return;
    }
    const unsigned k = BigNumLimbCount(modulus);
    Limb m[BIGNUM_LOCAL_LIMBS];
    BigNumToLimbs(m, k, modulus);
    const Limb minv = IMontInverse(m[0]);

    // R^2 mod m with R = 2^(64 k), and the base reduced below m.
    BigNum r2, reduced;
    BigNumSetBitRange(&r2, 128 * k, 1);
    BigNumDivide(r2, modulus, &r2, nullptr);
    BigNumDivide(base, modulus, &reduced, nullptr);
    Limb r2Limbs[BIGNUM_LOCAL_LIMBS], one[BIGNUM_LOCAL_LIMBS] = {1};
    BigNumToLimbs(r2Limbs, k, r2);

    // table[i] = base^(2i + 1) in Montgomery's form, i < 2^(window - 1).
    const unsigned window = bits > 672   ? 6
                            : bits > 240 ? 5
                            : bits > 80  ? 4
                            : bits > 24  ? 3
                            : bits > 6   ? 2
                                         : 1;
    BigNumTemp tableTemp(k << (window - 1));
    Limb* table = tableTemp.Ptr();
    BigNumToLimbs(table, k, reduced);
    Kernels::Mul(table, table, r2Limbs, m, k, minv);
    if (window > 1)
    {
        Limb square[BIGNUM_LOCAL_LIMBS];
        Kernels::Square(square, table, m, k, minv);
        for (unsigned i = 1; i < (1u << (window - 1)); ++i)
            Kernels::Mul(table + i * k, table + (i - 1) * k, square, m, k, minv);
    }

    // From the top bit down: a zero bit between windows is one squaring; a window starts at a
    // set bit and ends at the lowest set bit within reach, so its value is odd.
    const auto bit = [&exponent](unsigned i) { return (exponent[i / 32] >> (i % 32)) & 1; };
    Limb x[BIGNUM_LOCAL_LIMBS];
    bool started = false;
    for (unsigned at = bits; at;)
    {
        if (!bit(at - 1))
        {
            Kernels::Square(x, x, m, k, minv); // the top bit is set: x is started here
            --at;
            continue;
        }
        unsigned low = at > window ? at - window : 0;
        while (!bit(low))
            ++low;
        unsigned v = 0;
        for (unsigned b = at; b-- > low;)
            v = v << 1 | bit(b);
        const Limb* power = table + (v >> 1) * k;
        if (started)
        {
            for (unsigned b = low; b < at; ++b)
                Kernels::Square(x, x, m, k, minv);
            Kernels::Mul(x, x, power, m, k, minv);
        }
        else
            memcpy(x, power, k * sizeof(Limb));
        started = true;
        at = low;
    }
    Kernels::Mul(x, x, one, m, k, minv); // out of Montgomery's form
    BigNumFromLimbs(result, x, k);
}

bool s_bigNumPowPortable;
bool s_bigNumPowSlowKernels;

void IModPowOdd(BigNum* result, const BigNum& base, const BigNum& exponent, const BigNum& modulus)
{
    const unsigned k = BigNumLimbCount(modulus);
#if defined(__x86_64__)
    if (k == 8 && !s_bigNumPowSlowKernels && CpuHas(CPU_ADX))
    {
        IModPowOddWith<IMontAdx8>(result, base, exponent, modulus);
        return;
    }
#endif
    if (k == 8)
        IModPowOddWith<IMontPortable<8>>(result, base, exponent, modulus);
    else if (k == 4)
        IModPowOddWith<IMontPortable<4>>(result, base, exponent, modulus);
    else if (k == 16)
        IModPowOddWith<IMontPortable<16>>(result, base, exponent, modulus);
    else
        IModPowOddWith<IMontPortable<0>>(result, base, exponent, modulus);
}

} // namespace

void BigNumSetPortablePowForTests(bool portable)
{
    s_bigNumPowPortable = portable;
}

bool BigNumSetPowKernelsForTests(bool fast)
{
    s_bigNumPowSlowKernels = !fast;
#if defined(__x86_64__)
    return fast && CpuHas(CPU_ADX);
#else
    return false;
#endif
}

void BigNumModPow(BigNum* result, const BigNum& base, const BigNum& exponent, const BigNum& modulus)
{
    ASSERT_TEXT(modulus.Count() && modulus[modulus.Count() - 1], "b.Count() && b[b.Count() - 1]");
    if (!s_bigNumPowPortable && (modulus[0] & 1) && (modulus.Count() > 1 || modulus[0] > 1) &&
        BigNumLimbCount(modulus) <= BIGNUM_LOCAL_LIMBS / 2)
    {
        IModPowOdd(result, base, exponent, modulus);
        return;
    }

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
