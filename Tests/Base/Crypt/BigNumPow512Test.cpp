// The modular power of the key agreement's size (512-bit moduli): the mulx/adcx/adox kernels,
// the portable Montgomery loops and the general division-based path against GMP and OpenSSL on
// the same operands, edge values and carry-heavy limb patterns included.
#include "Base/Crypt/BigNum.h"
#include "Base/Rtl/Cpu.h"
#include "Tests/Support/TestRng.h"

#include <gmp.h>
#include <openssl/bn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr unsigned s_powBytes = 64;
using Bytes = std::vector<uint8_t>; // little-endian

BigNum IPowBig(const Bytes& v)
{
    return BigNum((unsigned)v.size(), v.data());
}

// A value as s_powBytes little-endian bytes (results are below the modulus).
Bytes IPowBytes(const BigNum& b)
{
    unsigned bytes;
    const uint8_t* data = (const uint8_t*)BigNumGetBytes(b, &bytes);
    Bytes out(s_powBytes, 0);
    EXPECT_LE(bytes, s_powBytes);
    if (bytes)
        memcpy(out.data(), data, bytes < s_powBytes ? bytes : s_powBytes);
    return out;
}

Bytes IPowGmp(const Bytes& base, const Bytes& exponent, const Bytes& modulus)
{
    mpz_t b, e, m, r;
    mpz_inits(b, e, m, r, nullptr);
    mpz_import(b, base.size(), -1, 1, 0, 0, base.data());
    mpz_import(e, exponent.size(), -1, 1, 0, 0, exponent.data());
    mpz_import(m, modulus.size(), -1, 1, 0, 0, modulus.data());
    mpz_powm(r, b, e, m);
    Bytes out(s_powBytes, 0);
    size_t count = 0;
    mpz_export(out.data(), &count, -1, 1, 0, 0, r);
    mpz_clears(b, e, m, r, nullptr);
    return out;
}

Bytes IPowOpenSsl(const Bytes& base, const Bytes& exponent, const Bytes& modulus)
{
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* b = BN_lebin2bn(base.data(), (int)base.size(), nullptr);
    BIGNUM* e = BN_lebin2bn(exponent.data(), (int)exponent.size(), nullptr);
    BIGNUM* m = BN_lebin2bn(modulus.data(), (int)modulus.size(), nullptr);
    BIGNUM* r = BN_new();
    EXPECT_EQ(BN_mod_exp(r, b, e, m, ctx), 1);
    Bytes out(s_powBytes, 0);
    EXPECT_EQ(BN_bn2lebinpad(r, out.data(), (int)out.size()), (int)s_powBytes);
    BN_free(r);
    BN_free(m);
    BN_free(e);
    BN_free(b);
    BN_CTX_free(ctx);
    return out;
}

std::string IPowHex(const Bytes& v)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = v.size(); i--;)
        s += {digits[v[i] >> 4], digits[v[i] & 15]};
    return s;
}

// Every path on the same operands; the fast kernels are compared only where the processor has
// them, the rest everywhere.
void IPowExpectAllAgree(const Bytes& base, const Bytes& exponent, const Bytes& modulus)
{
    const BigNum b = IPowBig(base), e = IPowBig(exponent), m = IPowBig(modulus);
    BigNum fast, portable, general;
    BigNumModPow(&fast, b, e, m);
    BigNumSetPowKernelsForTests(false);
    BigNumModPow(&portable, b, e, m);
    BigNumSetPowKernelsForTests(true);
    BigNumSetPortablePowForTests(true);
    BigNumModPow(&general, b, e, m);
    BigNumSetPortablePowForTests(false);

    const Bytes expect = IPowGmp(base, exponent, modulus);
    const std::string what = IPowHex(base) + " ^ " + IPowHex(exponent) + " mod " + IPowHex(modulus);
    ASSERT_EQ(IPowOpenSsl(base, exponent, modulus), expect) << what;
    ASSERT_EQ(IPowHex(IPowBytes(fast)), IPowHex(expect)) << "fast: " << what;
    ASSERT_EQ(IPowHex(IPowBytes(portable)), IPowHex(expect)) << "portable: " << what;
    ASSERT_EQ(IPowHex(IPowBytes(general)), IPowHex(expect)) << "general: " << what;
}

Bytes IPowRandom(TestRng& rng, unsigned bytes)
{
    Bytes v(bytes);
    rng.Fill(v.data(), bytes);
    return v;
}

// v with 1 added at the lowest byte (wrapping at the top) or subtracted.
Bytes IPowAdd(Bytes v, int delta)
{
    for (uint8_t& byte : v)
    {
        const uint8_t before = byte;
        byte = (uint8_t)(byte + delta);
        if (delta > 0 ? byte > before : byte < before)
            break;
    }
    return v;
}

// 512-bit moduli whose limbs are all ones or all zeros in places, where every carry runs the
// whole chain; some with the top bits clear (still eight limbs), some with the lowest limb 1 or
// all ones (the Montgomery factor's extremes).
std::vector<Bytes> IPowSpecialModuli()
{
    std::vector<Bytes> moduli;
    Bytes m(s_powBytes, 0xFF);
    moduli.push_back(m); // 2^512 - 1
    m.assign(s_powBytes, 0);
    m[0] = 1;
    m[63] = 0x80;
    moduli.push_back(m); // 2^511 + 1
    m[63] = 0x01;
    moduli.push_back(m); // 2^505 + 1: the top limb nearly empty
    m.assign(s_powBytes, 0xFF);
    for (unsigned i = 8; i < 56; ++i)
        m[i] = 0;
    moduli.push_back(m); // all-ones top and bottom limbs, zeros between
    m.assign(s_powBytes, 0);
    for (unsigned i = 0; i < 8; ++i)
        m[i] = 0xFF;
    m[63] = 0xFF;
    moduli.push_back(m); // lowest limb all ones
    m.assign(s_powBytes, 0x55);
    m[0] = 0x01;
    m[1] = 0;
    m[63] = 0xC5;
    moduli.push_back(m);
    return moduli;
}

} // namespace

// The exponentiation's edge values (exponents 0, 1, 2, all ones, the modulus less one; bases 0,
// 1, 2, the modulus less one, the modulus itself and above it) on special and random moduli.
TEST(BigNumModPow512, EdgeValuesAgreeOnEveryPath)
{
    TestRng rng(0x51D0C0DE);
    std::vector<Bytes> moduli = IPowSpecialModuli();
    for (unsigned i = 0; i < 4; ++i)
    {
        Bytes m = IPowRandom(rng, s_powBytes);
        m[0] |= 1;
        m[63] |= 0x80;
        moduli.push_back(m);
    }
    for (const Bytes& m : moduli)
    {
        const Bytes small[] = {{}, {1}, {2}, {3}};
        std::vector<Bytes> bases(std::begin(small), std::end(small));
        bases.push_back(IPowAdd(m, -1));
        bases.push_back(m);
        bases.push_back(IPowAdd(m, 1));
        bases.push_back(Bytes(s_powBytes, 0xFF));
        bases.push_back(IPowRandom(rng, 2 * s_powBytes)); // twice the modulus's length
        std::vector<Bytes> exponents(std::begin(small), std::end(small));
        exponents.push_back(IPowAdd(m, -1));
        exponents.push_back(Bytes(s_powBytes, 0xFF));
        Bytes top(s_powBytes, 0);
        top[63] = 0x80;
        exponents.push_back(top); // one set bit and 511 squarings
        exponents.push_back(IPowRandom(rng, s_powBytes));
        for (const Bytes& b : bases)
            for (const Bytes& e : exponents)
                ASSERT_NO_FATAL_FAILURE(IPowExpectAllAgree(b, e, m));
    }
}

// Random operands: odd moduli of 449 to 512 bits with exponents of every window size (1 bit to
// 1024 bits), and even moduli, which the general path takes.
TEST(BigNumModPow512, RandomOperandsAgreeOnEveryPath)
{
    TestRng rng(20261213);
    for (unsigned round = 0; round < 400; ++round)
    {
        Bytes m = IPowRandom(rng, s_powBytes);
        const unsigned topBits = 1 + rng.Next() % 8; // the top byte keeps 1 to 8 bits
        m[63] = (uint8_t)((m[63] | 0x80) >> (8 - topBits));
        if (round % 8 == 7)
            m[0] &= 0xFE;
        else
            m[0] |= 1;
        const unsigned exponentBytes = round < 300 ? s_powBytes : 1 + rng.Next() % 128;
        Bytes e = IPowRandom(rng, exponentBytes);
        if (round % 5 == 0)
            e.resize(rng.Next() % 5 + 1); // short exponents: windows of 1 to 3 bits
        const Bytes b = IPowRandom(rng, round % 3 ? s_powBytes : 1 + rng.Next() % 128);
        ASSERT_NO_FATAL_FAILURE(IPowExpectAllAgree(b, e, m));
    }
}

// The comparisons above hold the fast kernels to the rest only if they were taken: they are
// wherever the processor has the instructions (never on a VY_PORTABLE build).
TEST(BigNumModPow512, FastKernelsFollowTheProcessor)
{
    EXPECT_EQ(BigNumSetPowKernelsForTests(true), CpuHas(CPU_ADX));
    EXPECT_FALSE(BigNumSetPowKernelsForTests(false));
    BigNumSetPowKernelsForTests(true);
}
