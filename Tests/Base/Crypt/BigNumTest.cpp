// Big integers against GMP on random operands, and the seeded random value step for step.
#include "Base/Crypt/BigNum.h"
#include "Tests/Support/TestSupport.h"

#include <gmp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A GMP value that frees itself.
struct Mpz
{
    mpz_t z;
    Mpz() { mpz_init(z); }
    explicit Mpz(const BigNum& b) : Mpz()
    {
        unsigned bytes;
        const void* data = BigNumGetBytes(b, &bytes);
        mpz_import(z, bytes, -1, 1, 0, 0, data);
    }
    ~Mpz() { mpz_clear(z); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    std::string Hex() const
    {
        char* text = mpz_get_str(nullptr, 16, z);
        std::string s = text;
        free(text);
        return s;
    }
};

BigNum ToBig(const Mpz& value)
{
    std::vector<uint8_t> bytes(mpz_sizeinbase(value.z, 256) + 1, 0);
    size_t count = 0;
    mpz_export(bytes.data(), &count, -1, 1, 0, 0, value.z);
    return BigNum((unsigned)count, bytes.data());
}

std::string Hex(const BigNum& b)
{
    return Mpz(b).Hex();
}

// Random operands of a few sizes around those in use (512-bit exponents, 64-byte moduli).
class Operands
{
public:
    Operands()
    {
        gmp_randinit_mt(m_state);
        gmp_randseed_ui(m_state, 20240601);
    }
    ~Operands() { gmp_randclear(m_state); }
    void Bits(Mpz* out, unsigned bits)
    {
        mpz_urandomb(out->z, m_state, bits);
        // Long runs of zero and one bits now and then, where carries and borrows travel far.
        if (mpz_get_ui(out->z) % 5 == 0 && bits > 64)
        {
            mpz_setbit(out->z, bits - 1);
            for (unsigned b = bits / 3; b < bits / 2; ++b)
                mpz_clrbit(out->z, b);
        }
    }
    unsigned Pick(unsigned n) { return (unsigned)gmp_urandomm_ui(m_state, n); }

private:
    gmp_randstate_t m_state;
};

} // namespace

TEST(BigNumBytes, HoldFourBytesPerWordLeastSignificantFirst)
{
    const uint8_t one[5] = {1, 0, 0, 0, 0};
    const BigNum a(5, one);
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(a[0], 1u);
    unsigned bytes = 99;
    BigNumGetBytes(a, &bytes);
    EXPECT_EQ(bytes, 4u);

    const uint8_t three[3] = {0x01, 0x02, 0x83};
    const BigNum b(3, three);
    ASSERT_EQ(b.Count(), 1u);
    EXPECT_EQ(b[0], 0x830201u);

    const BigNum zero(4, "\0\0\0\0");
    EXPECT_EQ(zero.Count(), 0u);
    BigNumGetBytes(zero, &bytes);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(BigNum(0u).Count(), 0u);
    EXPECT_EQ(BigNum(0u, nullptr).Count(), 0u);
}

TEST(BigNumCompare, OrdersByCountThenFromTheTopWord)
{
    struct Case
    {
        uint64_t a, b;
        int expect;
    } cases[] = {{0, 0, 0},
                 {1, 0, 1},
                 {0, 1, -1},
                 {0x100000000, 0xFFFFFFFF, 1},
                 {0x200000001, 0x200000001, 0},
                 {0x200000001, 0x300000000, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(BigNumCompare(BigNum(8, &c.a), BigNum(8, &c.b)), c.expect) << c.a << " " << c.b;
}

TEST(BigNumSetBitRange, SetsExactlyTheRange)
{
    struct Case
    {
        unsigned first, count;
        uint64_t expect;
    } cases[] = {{0, 0, 0},
                 {5, 0, 0},
                 {0, 1, 1},
                 {3, 5, 0xF8},
                 {30, 4, 0x3C0000000},
                 {32, 32, 0xFFFFFFFF00000000},
                 {0, 64, ~0ull}};
    for (const Case& c : cases)
    {
        BigNum r(7);
        BigNumSetBitRange(&r, c.first, c.count);
        EXPECT_EQ(BigNumCompare(r, BigNum(8, &c.expect)), 0) << c.first << " " << c.count;
    }
}

TEST(BigNumArithmetic, ProductsAndShiftsMatchGmp)
{
    Operands rng;
    for (unsigned round = 0; round < 300; ++round)
    {
        Mpz a, b, r;
        rng.Bits(&a, 1 + rng.Pick(700));
        rng.Bits(&b, 1 + rng.Pick(700));
        const BigNum x = ToBig(a), y = ToBig(b);
        BigNum p;
        BigNumMul(&p, x, y);
        mpz_mul(r.z, a.z, b.z);
        ASSERT_EQ(Hex(p), r.Hex());
        BigNumSquare(&p, x);
        mpz_mul(r.z, a.z, a.z);
        ASSERT_EQ(Hex(p), r.Hex());
        const unsigned bits = rng.Pick(32);
        BigNumShiftLeft(&p, x, bits);
        mpz_mul_2exp(r.z, a.z, bits);
        ASSERT_EQ(Hex(p), r.Hex()) << bits;
        BigNumShiftRight(&p, x, bits);
        mpz_tdiv_q_2exp(r.z, a.z, bits);
        ASSERT_EQ(Hex(p), r.Hex()) << bits;
    }
    // Results may be the operands themselves.
    BigNum x(0xFFFFFFFF);
    BigNumMul(&x, x, x);
    BigNumSquare(&x, x);
    BigNumShiftLeft(&x, x, 31);
    Mpz r;
    mpz_set_ui(r.z, 0xFFFFFFFFu);
    mpz_pow_ui(r.z, r.z, 4);
    mpz_mul_2exp(r.z, r.z, 31);
    EXPECT_EQ(Hex(x), r.Hex());
}

TEST(BigNumDivide, MatchesGmp)
{
    Operands rng;
    for (unsigned round = 0; round < 400; ++round)
    {
        Mpz n, d, q, r;
        // 512-bit cases first, then mixed sizes.
        rng.Bits(&n, round < 200 ? 1024 : 1 + rng.Pick(900));
        rng.Bits(&d, round < 200 ? 512 : 1 + rng.Pick(600));
        if (!mpz_sgn(d.z))
            mpz_set_ui(d.z, 3);
        mpz_tdiv_qr(q.z, r.z, n.z, d.z);
        BigNum quotient, remainder;
        BigNumDivide(ToBig(n), ToBig(d), &remainder, &quotient);
        ASSERT_EQ(Hex(quotient), q.Hex()) << n.Hex() << " / " << d.Hex();
        ASSERT_EQ(Hex(remainder), r.Hex()) << n.Hex() << " / " << d.Hex();
    }
}

TEST(BigNumDivide, EdgeCases)
{
    const uint64_t small = 12345, big = 0x123456789ull;
    BigNum q, r;
    // A larger divisor: quotient 0, remainder the value itself.
    BigNumDivide(BigNum(8, &small), BigNum(8, &big), &r, &q);
    EXPECT_EQ(q.Count(), 0u);
    EXPECT_EQ(BigNumCompare(r, BigNum(8, &small)), 0);
    // A divisor whose top word already has its highest bit set.
    const uint64_t top = 0x80000000FFFFFFFFull;
    const uint64_t n[2] = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
    BigNumDivide(BigNum(16, n), BigNum(8, &top), &r, &q);
    Mpz mn, md, mq, mr;
    mpz_import(mn.z, 2, -1, 8, 0, 0, n);
    mpz_import(md.z, 1, -1, 8, 0, 0, &top);
    mpz_tdiv_qr(mq.z, mr.z, mn.z, md.z);
    EXPECT_EQ(Hex(q), mq.Hex());
    EXPECT_EQ(Hex(r), mr.Hex());
    // Outputs may alias the inputs, and either may be left out.
    BigNum a(16, n), b(8, &top);
    BigNumDivide(a, b, &a, &b);
    EXPECT_EQ(Hex(a), mr.Hex());
    EXPECT_EQ(Hex(b), mq.Hex());
    BigNum c(16, n);
    BigNumDivide(c, BigNum(8, &top), nullptr, &c);
    EXPECT_EQ(Hex(c), mq.Hex());
    // BigNumMod takes a divisor whose top bit is set.
    BigNumMod(&c, BigNum(16, n), BigNum(8, &top));
    EXPECT_EQ(Hex(c), mr.Hex());
}

TEST(BigNumDeathTest, MisuseIsAnAssertionFailure)
{
    BigNum q, a(5);
    EXPECT_ASSERT(BigNumDivide(a, BigNum(), &q, &q), "instance != remainder");
    EXPECT_ASSERT(BigNumDivide(a, BigNum(), &q, nullptr), "b.Count() && b[b.Count() - 1]");
    EXPECT_ASSERT(BigNumShiftLeft(&q, a, 32), "b < 8 * sizeof(Val)");
    EXPECT_ASSERT(BigNumSetBytes(&q, 1, nullptr), "data || !bytes");
    EXPECT_ASSERT(BigNumRandom(&q, 8, &q), "seed != this");
    a.m_val.Add(0); // an unnormalized value
    EXPECT_ASSERT(BigNumCompare(a, q), "!thisCount || (*this)[thisCount - 1]");
    EXPECT_ASSERT(BigNumCompare(q, a), "!compCount || a[compCount - 1]");
}

TEST(BigNumModPow, MatchesGmp)
{
    Operands rng;
    for (unsigned round = 0; round < 120; ++round)
    {
        Mpz base, exponent, modulus, r;
        // 512-bit exponents and moduli first, then mixed sizes and even moduli.
        const bool inUse = round < 60;
        rng.Bits(&base, inUse ? 512 : 1 + rng.Pick(800));
        rng.Bits(&exponent, inUse ? 512 : rng.Pick(300));
        rng.Bits(&modulus, inUse ? 512 : 1 + rng.Pick(600));
        if (inUse)
            mpz_setbit(modulus.z, 511), mpz_setbit(modulus.z, 0);
        if (mpz_cmp_ui(modulus.z, 2) < 0)
            mpz_set_ui(modulus.z, 97);
        mpz_powm(r.z, base.z, exponent.z, modulus.z);
        BigNum result;
        BigNumModPow(&result, ToBig(base), ToBig(exponent), ToBig(modulus));
        ASSERT_EQ(Hex(result), r.Hex())
            << base.Hex() << " ^ " << exponent.Hex() << " mod " << modulus.Hex();
    }
}

TEST(BigNumModPow, EdgeCases)
{
    const uint64_t m = 1000003, b = 5000000000ull;
    BigNum r;
    // x^0 is 1; x^1 is x mod m also when x exceeds m.
    BigNumModPow(&r, BigNum(8, &b), BigNum(), BigNum(8, &m));
    EXPECT_EQ(Hex(r), "1");
    BigNumModPow(&r, BigNum(8, &b), BigNum(1), BigNum(8, &m));
    EXPECT_EQ(Hex(r), Hex(BigNum((uint32_t)(b % m))));
    // Everything is 0 modulo 1, x^0 included.
    BigNumModPow(&r, BigNum(8, &b), BigNum(), BigNum(1));
    EXPECT_EQ(r.Count(), 0u);
    BigNumModPow(&r, BigNum(8, &b), BigNum(3), BigNum(1));
    EXPECT_EQ(r.Count(), 0u);
    // 0^e is 0.
    BigNumModPow(&r, BigNum(), BigNum(3), BigNum(8, &m));
    EXPECT_EQ(r.Count(), 0u);
    // The result may be any operand.
    Mpz expect;
    mpz_set_ui(expect.z, (unsigned long)b);
    mpz_powm_ui(expect.z, expect.z, 65537, Mpz(BigNum(8, &m)).z);
    BigNum x(8, &b), e(65537), mod(8, &m);
    BigNumModPow(&x, x, e, mod);
    EXPECT_EQ(Hex(x), expect.Hex());
    BigNum x2(8, &b);
    BigNumModPow(&e, x2, e, mod);
    EXPECT_EQ(Hex(e), expect.Hex());
    BigNum e2(65537);
    BigNumModPow(&mod, x2, e2, mod);
    EXPECT_EQ(Hex(mod), expect.Hex());
}

TEST(BigNumRandom, FollowsTheSeedStepForStep)
{
    // Expected words from an independent model of the generator.
    const uint8_t seedBytes[20] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                   11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    BigNum seed(20, seedBytes), r;
    BigNumRandom(&r, 512, &seed);
    const uint32_t words[16] = {0xe5f89a99, 0x9e16f610, 0x0bb312ce, 0xc3d26e45,
                                0x316e8b03, 0xb196ace7, 0xfbd60cec, 0x317634af,
                                0xd3985143, 0xb156bc77, 0x647c8be5, 0x690bde82,
                                0x4ba764e6, 0xa1b4d6ca, 0x32d23de6, 0xe90d7b4d};
    ASSERT_EQ(r.Count(), 16u);
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(r[k], words[k]) << k;
    // The seed advanced, rotated so that the next call goes on where this one stopped.
    const uint32_t after[5] = {0x1afb690b, 0x46e24ba7, 0x21bba1b4, 0x5b8232d2, 0x0080e90d};
    ASSERT_EQ(seed.Count(), 5u);
    for (unsigned k = 0; k < 5; ++k)
        EXPECT_EQ(seed[k], after[k]) << k;
    BigNumRandom(&r, 40, &seed);
    ASSERT_EQ(r.Count(), 2u);
    EXPECT_EQ(r[0], 0x745019e6u);
    EXPECT_EQ(r[1], 0xffu);

    // The same seed gives the same value; an empty seed starts as the single word 0.
    BigNum again(20, seedBytes), r2;
    BigNumRandom(&r2, 512, &again);
    EXPECT_EQ(BigNumCompare(r2, BigNum(64, words)), 0);
    BigNum empty;
    BigNumRandom(&r, 64, &empty);
    ASSERT_EQ(r.Count(), 2u);
    EXPECT_EQ(r[0], 0x1df7c5f3u);
    EXPECT_EQ(r[1], 0x139d973eu);
    ASSERT_EQ(empty.Count(), 1u);
    EXPECT_EQ(empty[0], 0x5a9d139du);
}

// Odd moduli go through Montgomery's form: every limb count up to 20 (those with loops unrolled
// at compile time, 4, 8 and 16, among them), exponents of every window size, against GMP and
// against the general division-based path.
TEST(BigNumModPow, OddModuliMatchGmpAndTheGeneralPath)
{
    Operands rng;
    for (unsigned limbs = 1; limbs <= 20; ++limbs)
        for (unsigned round = 0; round < 6; ++round)
        {
            Mpz base, exponent, modulus, r;
            rng.Bits(&base, 1 + rng.Pick(64 * limbs + 64));
            rng.Bits(&exponent, round == 0 ? 0 : 1 + rng.Pick(round < 3 ? 40 : 600));
            rng.Bits(&modulus, 64 * limbs);
            mpz_setbit(modulus.z, 64 * limbs - 1 - rng.Pick(40));
            mpz_setbit(modulus.z, 0);
            mpz_powm(r.z, base.z, exponent.z, modulus.z);
            BigNum result, general;
            BigNumModPow(&result, ToBig(base), ToBig(exponent), ToBig(modulus));
            BigNumSetPortablePowForTests(true);
            BigNumModPow(&general, ToBig(base), ToBig(exponent), ToBig(modulus));
            BigNumSetPortablePowForTests(false);
            ASSERT_EQ(Hex(result), r.Hex()) << base.Hex() << " ^ " << exponent.Hex() << " mod " << modulus.Hex();
            ASSERT_EQ(Hex(general), r.Hex()) << limbs;
        }
}
