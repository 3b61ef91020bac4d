// Digests and RC4 against OpenSSL's libcrypto on 64 MiB, and the modular power of the key
// agreement (512-bit exponent, 64-byte modulus) against GMP, the two sides alternating.
#include "Base/Crypt/BigNum.h"
#include "Base/Crypt/Cpt.h"
#include "Base/Rtl/Handle.h"
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/TestRng.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <openssl/rc4.h>
#include <openssl/sha.h>

#include <vector>

namespace
{

// Feeds one shared buffer of pseudo-random bytes to each hash and cipher, and slices the operands
// of the modular power from the same buffer. The digest and RC4 pairs are separate benchmarks that
// report bytes per second, so their two sides run one after the other. The power runs both sides
// inside one benchmark, and only after a first result from each has been compared as a number.
constexpr size_t s_bytes = 64u << 20;

const std::vector<uint8_t>& IData()
{
    // Filled once, on the first call, from a fixed seed, so both sides and repeated runs see the
    // same bytes.
    static const std::vector<uint8_t> s_data = []
    {
        std::vector<uint8_t> data(s_bytes);
        TestRng(0x9E3779B9).Fill(data.data(), s_bytes);
        return data;
    }();
    return s_data;
}

template <unsigned ALG> void BM_DigestOurs(benchmark::State& state)
{
    // Sized for SHA-256, the longer of the two digests instantiated below; SHA-1's 20 bytes fit as
    // well.
    uint8_t digest[CPT_SHA256_BYTES];
    IData(); // made before timing starts
    for (auto _ : state)
    {
        CptDigest(ALG, digest, (unsigned)IData().size(), IData().data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * s_bytes));
}

// The OpenSSL function is a template argument, which works because SHA1 and SHA256 share one
// signature.
template <unsigned char* (*DIGEST)(const unsigned char*, size_t, unsigned char*)>
void BM_DigestTheirs(benchmark::State& state)
{
    uint8_t digest[SHA256_DIGEST_LENGTH];
    IData();
    for (auto _ : state)
    {
        DIGEST(IData().data(), IData().size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * s_bytes));
}

const uint8_t s_key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void BM_Rc4Ours(benchmark::State& state)
{
    // The key is set up before the loop, so the timing covers the processing alone.
    const HCryptKey key = CptKeyCreate(CPT_ALG_RC4, sizeof(s_key), s_key);
    TArray<uint8_t> out;
    out.SetCountZero((unsigned)s_bytes); // both sides write into memory already in use
    for (auto _ : state)
    {
        CptProcess(key, &out, (unsigned)IData().size(), IData().data());
        benchmark::DoNotOptimize(out.Ptr());
    }
    HandleClose(key);
    state.SetBytesProcessed((int64_t)(state.iterations() * s_bytes));
}

void BM_Rc4Theirs(benchmark::State& state)
{
    RC4_KEY key;
    // RC4 advances the key's state, so each pass continues the keystream of the last one instead
    // of restarting it.
    RC4_set_key(&key, sizeof(s_key), s_key);
    std::vector<uint8_t> out(s_bytes);
    for (auto _ : state)
    {
        RC4(&key, IData().size(), IData().data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * s_bytes));
}

// A 64-byte odd modulus with its top bit set, a 512-bit exponent and base.
struct IPowOperands
{
    uint8_t base[64], exponent[64], modulus[64];
    IPowOperands()
    {
        // Three consecutive 64-byte slices of the shared data: base from 0, exponent from 64,
        // modulus from 128. The base is not reduced, so it may exceed the modulus.
        const std::vector<uint8_t>& data = IData();
        for (unsigned i = 0; i < 64; ++i)
        {
            base[i] = data[i];
            exponent[i] = data[64 + i];
            modulus[i] = data[128 + i];
        }
        // Byte 0 is the least significant, as the imports below read it: this bit makes the
        // modulus odd, and bit 7 of byte 63 makes it a full 512 bits long.
        modulus[0] |= 1;
        modulus[63] |= 0x80;
    }
};

// Both sides alternate within the benchmark (Bench/Support/BenchPair.h), so that both meet the
// machine's same load.
void BM_ModPow(benchmark::State& state)
{
    const IPowOperands op;
    const BigNum base(64, op.base), exponent(64, op.exponent), modulus(64, op.modulus);
    BigNum result;
    mpz_t gmpBase, gmpExponent, gmpModulus, gmpResult;
    mpz_inits(gmpBase, gmpExponent, gmpModulus, gmpResult, nullptr);
    // 64 words of one byte each, least significant first (-1), to match the byte order given to
    // BigNum.
    mpz_import(gmpBase, 64, -1, 1, 0, 0, op.base);
    mpz_import(gmpExponent, 64, -1, 1, 0, 0, op.exponent);
    mpz_import(gmpModulus, 64, -1, 1, 0, 0, op.modulus);
    // The two sides must agree before either is timed.
    BigNumModPow(&result, base, exponent, modulus);
    mpz_powm(gmpResult, gmpBase, gmpExponent, gmpModulus);
    unsigned resultBytes;
    const void* resultData = BigNumGetBytes(result, &resultBytes);
    mpz_t ours;
    mpz_init(ours);
    // Comparing as numbers makes the byte length of our result irrelevant: leading zero bytes do
    // not change the value.
    mpz_import(ours, resultBytes, -1, 1, 0, 0, resultData);
    const bool agree = !mpz_cmp(ours, gmpResult);
    mpz_clear(ours);
    if (!agree)
    {
        // SkipWithError does not leave the function, so the GMP numbers are freed and the return
        // is explicit.
        state.SkipWithError("BigNumModPow differs from mpz_powm");
        mpz_clears(gmpBase, gmpExponent, gmpModulus, gmpResult, nullptr);
        return;
    }
    BenchInterleaved(
        state, 1, BenchUnit::ITEMS,
        [&]
        {
            BigNumModPow(&result, base, exponent, modulus);
            benchmark::DoNotOptimize(result.m_val.Ptr());
        },
        [&]
        {
            mpz_powm(gmpResult, gmpBase, gmpExponent, gmpModulus);
            benchmark::DoNotOptimize(gmpResult);
        });
    mpz_clears(gmpBase, gmpExponent, gmpModulus, gmpResult, nullptr);
}

} // namespace

BENCHMARK(BM_DigestOurs<CPT_ALG_SHA1>)->Name("Sha1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestTheirs<SHA1>)->Name("Sha1/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestOurs<CPT_ALG_SHA256>)->Name("Sha256/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigestTheirs<SHA256>)->Name("Sha256/theirs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rc4Ours)->Name("Rc4/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rc4Theirs)->Name("Rc4/theirs")->Unit(benchmark::kMillisecond);
// Manual time, because a clock around the whole loop would count both sides together.
BENCHMARK(BM_ModPow)->Name("BigNumModPow")->UseManualTime()->Unit(benchmark::kMicrosecond);
