// RC4 keys behind handles, and the key derivation of keyed text records.
#include "Base/Crypt/Cpt.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// OpenSSL's RC4 through its cipher interface: in OpenSSL 3 the cipher lives in the legacy
// provider, loaded once beside the default one.
Bytes ReferenceRc4(const uint8_t* key, size_t keyBytes, const uint8_t* text, size_t bytes)
{
    // Function statics, so the first call loads both providers and later calls reuse them. The
    // default one is named too because OpenSSL stops loading it by itself once any provider is
    // loaded explicitly.
    static OSSL_PROVIDER* const s_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* const s_default = OSSL_PROVIDER_load(nullptr, "default");
    Bytes out(bytes);
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    // The cipher is set without a key first, so that the key length can be changed before the key
    // bytes are read. RC4 in OpenSSL assumes 16 bytes; the 7-byte key used below would otherwise
    // be read past its end. The chain stops at the first null or failed step.
    const bool ok = s_legacy && s_default && rc4 && context &&
                    EVP_EncryptInit_ex2(context, rc4, nullptr, nullptr, nullptr) &&
                    EVP_CIPHER_CTX_set_key_length(context, (int)keyBytes) &&
                    EVP_EncryptInit_ex2(context, nullptr, key, nullptr, nullptr) &&
                    EVP_EncryptUpdate(context, out.data(), &written, text, (int)bytes) &&
                    (size_t)written == bytes;
    // Both free functions accept null, so this also runs after a failed fetch or allocation.
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(rc4);
    // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions that
    // return void.
    EXPECT_TRUE(ok) << "OpenSSL's RC4";
    return out;
}

// Passes the input through the key in one call. The key behind the handle keeps its stream
// position, so a second call with the same handle goes on where the first one stopped.
Bytes Process(HCryptKey key, const Bytes& input)
{
    TArray<uint8_t> out;
    CptProcess(key, &out, (unsigned)input.size(), input.data());
    return Bytes(out.begin(), out.end());
}

Bytes Derive(const Bytes& data)
{
    TArray<uint8_t> key;
    key.Add(0xEE); // replaced, not appended to
    CptKeyDerive(CPT_ALG_RC4, 0, (unsigned)data.size(), data.data(), &key);
    return Bytes(key.begin(), key.end());
}

} // namespace

// RC4 XORs its key stream onto the text, so enciphering zeros yields the key stream itself, which
// is what the table lists.
TEST(CptRc4, KeyStreamMatchesTheRfcVectors)
{
    struct Case
    {
        // The stream column holds the 16 key stream bytes that start at offset; the same key
        // recurs with several offsets.
        Bytes key;
        unsigned offset;
        const char* stream;
    } cases[] = {
        {{1, 2, 3, 4, 5}, 0, "b2 39 63 05 f0 3d c0 27 cc c3 52 4a 0a 11 18 a8"},
        {{1, 2, 3, 4, 5}, 16, "69 82 94 4f 18 fc 82 d5 89 c4 03 a4 7a 0d 09 19"},
        {{1, 2, 3, 4, 5}, 240, "28 cb 11 32 c9 6c e2 86 42 1d ca ad b8 b6 9e ae"},
        {{1, 2, 3, 4, 5}, 256, "1c fc f6 2b 03 ed db 64 1d 77 df cf 7f 8d 8c 93"},
        {FromHex("0102030405060708090a0b0c0d0e0f10"), 0,
         "9a c7 cc 9a 60 9d 1e f7 b2 93 28 99 cd e4 1b 97"},
        {FromHex("0102030405060708090a0b0c0d0e0f10"), 16,
         "52 48 c4 95 90 14 12 6a 6e 8a 84 f1 1d 1a 9e 1c"},
    };
    for (const Case& c : cases)
    {
        // Each case needs a new key: a used one would start in the middle of its stream.
        const HCryptKey key = CptKeyCreate(CPT_ALG_RC4, (unsigned)c.key.size(), c.key.data());
        // The zeros cover the skipped part and the 16 bytes compared. For offset 240 that is 256
        // bytes, of which the last 16 are positions 240 to 255.
        const Bytes stream = Process(key, Bytes(c.offset + 16, 0));
        EXPECT_EQ(Bytes(stream.end() - 16, stream.end()), FromHex(c.stream)) << c.offset;
        HandleClose(key);
    }
}

TEST(CptRc4, StreamContinuesAcrossCallsAndDeciphersItself)
{
    Bytes text(70000);
    // i * 31 alone repeats every 256 bytes in a uint8_t; the shifted term breaks that. Index 0
    // gives 0, index 256 gives 0 + 2 = 2.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = (uint8_t)(i * 31 + (i >> 7));
    // The zero byte in the middle shows that the key is taken by its length and not as a
    // terminated string.
    const Bytes keyBytes = {0x4b, 0x65, 0x79, 0x21, 0x00, 0x7f, 0x80};

    // 10 bytes then 5 equal 15 at once; longer pieces against the reference.
    const Bytes expect = ReferenceRc4(keyBytes.data(), keyBytes.size(), text.data(), text.size());
    const HCryptKey key = CptKeyCreate(CPT_ALG_RC4, (unsigned)keyBytes.size(), keyBytes.data());
    Bytes cipher;
    size_t at = 0;
    // The pieces add up to 70000: the first six make 40, then 4096 and 65864. The last one is
    // larger than a 16-bit count can hold.
    for (size_t piece : {10u, 5u, 1u, 7u, 8u, 9u, 4096u, 65864u})
    {
        const Bytes part = Process(
            key, Bytes(text.begin() + (ptrdiff_t)at, text.begin() + (ptrdiff_t)(at + piece)));
        cipher.insert(cipher.end(), part.begin(), part.end());
        at += piece;
    }
    ASSERT_EQ(at, text.size());
    EXPECT_EQ(cipher, expect);
    HandleClose(key);

    // Deciphering is the same XOR from the start of the stream, so it takes a fresh key; the first
    // one already stood at position 70000.
    const HCryptKey again = CptKeyCreate(CPT_ALG_RC4, (unsigned)keyBytes.size(), keyBytes.data());
    EXPECT_EQ(Process(again, cipher), text);
    HandleClose(again);
}

TEST(CptKeyDerive, FoldsTheDataIntoTwentyBytes)
{
    // Expected values computed from the derivation's definition by an independent model.
    EXPECT_EQ(Derive({1, 2, 3, 4, 5, 6, 7, 8}),
              FromHex("a0cde7af29185cee8ebfa0856ed071c1aee8f02c"));
    EXPECT_EQ(Derive({0x5a}), FromHex("32587f585134007efee1881ba3bc14db1d17ded8"));
    Bytes long25(25);
    for (uint8_t i = 0; i < 25; ++i)
        long25[i] = i;
    EXPECT_EQ(Derive(long25), FromHex("83aa0964daf15c23a60c7cd7d327c108413c0400"));

    // An 8-byte key is repeated two and a half times; a longer one folds its tail back by XOR.
    const Bytes eight = {9, 8, 7, 6, 5, 4, 3, 2};
    // 20 bytes: 9 down to 2 twice, then 9, 8, 7, 6.
    Bytes repeated;
    for (unsigned k = 0; k < 20; ++k)
        repeated.push_back(eight[k % 8]);
    EXPECT_EQ(Derive(eight), Derive(repeated));
    Bytes folded(long25.begin(), long25.begin() + 20);
    // Bytes 20 to 24 land on bytes 0 to 4: the first becomes 0 ^ 20 = 20, the fifth 4 ^ 24 = 28.
    // The result is exactly 20 bytes long, so deriving from it neither repeats nor folds anything.
    for (unsigned k = 20; k < 25; ++k)
        folded[k - 20] ^= long25[k];
    EXPECT_EQ(Derive(long25), Derive(folded));
}

TEST(CptKeyDerive, KeyedRecordSequenceDeciphers)
{
    // Derive from the record's 8-byte key, make a key of the 20 bytes, process, close.
    const Bytes recordKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const Bytes payload = {'S', 'e', 'c', 'r', 'e', 't', ' ', 't', 'e', 'x', 't'};
    TArray<uint8_t> material;
    CptKeyDerive(CPT_ALG_RC4, 0, 8, recordKey.data(), &material);
    // Fatal, since the calls below read 20 bytes through the raw pointer.
    ASSERT_EQ(material.Count(), 20u);
    const Bytes expect = ReferenceRc4(material.Ptr(), 20, payload.data(), payload.size());

    const HCryptKey key = CptKeyCreate(CPT_ALG_RC4, 20, material.Ptr());
    EXPECT_EQ(Process(key, payload), expect);
    HandleClose(key);
}

namespace
{

// Gives the file handle in the death test an object to refer to; its content plays no part.
struct Dummy : CRefObject
{
};

} // namespace

TEST(CptRc4DeathTest, MisuseIsAnAssertionFailure)
{
    // A valid pointer, so that in the checks below only the count or the algorithm is wrong.
    const uint8_t byte = 1;
    TArray<uint8_t> out;
    EXPECT_ASSERT(CptKeyCreate(CPT_ALG_RC4, 0, &byte), "bytes");
    EXPECT_ASSERT(CptKeyCreate(CPT_ALG_SHA1, 1, &byte),
                  "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CptKeyDerive(CPT_ALG_SHA256, 0, 1, &byte, &out),
                  "No valid case for switch variable 'algorithm'");
    EXPECT_ASSERT(CptKeyDerive(CPT_ALG_RC4, 0, 0, &byte, &out), "bytes");
    // A handle of another kind fails the access-key check.
    EXPECT_DEATH(
        {
            const HFile file = HandleCreate<HFile>(new Dummy);
            CptProcess(HCryptKey(file.rec), &out, 1, &byte);
        },
        "accessKey \\(0x63727970\\) != rec->accessKey \\(0x66696c65\\)");
}
