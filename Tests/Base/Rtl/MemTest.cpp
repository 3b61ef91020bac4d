/*
 * Checks the memory functions at their edges: null blocks, resizing in place, zeroed and oversized
 * requests, byte comparison and running out of memory. Blocks are filled with a known byte first,
 * so that lost contents or missing zeroing shows. The last two tests expect the call to fail by
 * assertion or by ending the process.
 */
#include "Base/Rtl/Mem.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

TEST(MemRealloc, NullBlockIsAnAllocationEvenInPlace)
{
    void* block = MemRealloc(nullptr, 40, MEM_FLAG_INPLACE | MEM_FLAG_ZERO, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    // The reported size may exceed the request, so it is compared with "at least"; byte 39 is the
    // last one asked for.
    EXPECT_GE(MemSize(block), 40u);
    EXPECT_EQ(((const uint8_t*)block)[39], 0);
    MemFree(block);
    MemFree(nullptr); // ignored
}

TEST(MemRealloc, InPlaceBeyondReachReturnsNullAndKeepsTheBlock)
{
    uint8_t* block = (uint8_t*)MemAlloc(64, 0, __FILE__, __LINE__);
    memset(block, 0x5A, 64);
    // Null here does not mean the block is gone: the caller still owns it, with its contents
    // unchanged.
    EXPECT_EQ(MemRealloc(block, 1 << 20, MEM_FLAG_INPLACE, __FILE__, __LINE__), nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0x5A);
    // Shrinking can always stay where it is.
    EXPECT_EQ(MemRealloc(block, 16, MEM_FLAG_INPLACE, __FILE__, __LINE__), block);
    // After shrinking to 16 bytes no more than those 16 can be expected to survive the move.
    uint8_t* moved = (uint8_t*)MemRealloc(block, 1 << 20, 0, __FILE__, __LINE__);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(moved[i], 0x5A);
    MemFree(moved);
}

TEST(MemAlloc, ZeroFlagZeroesReusedBlocks)
{
    // Freeing a dirty block just before asking for the same size makes reuse likely, and the
    // rounds repeat that chance.
    for (int round = 0; round < 50; ++round)
    {
        uint8_t* dirty = (uint8_t*)MemAlloc(200, 0, __FILE__, __LINE__);
        memset(dirty, 0xEE, 200);
        MemFree(dirty);
        uint8_t* clean = (uint8_t*)MemAlloc(200, MEM_FLAG_ZERO, __FILE__, __LINE__);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(clean[i], 0) << i;
        MemFree(clean);
    }
}

TEST(MemCmp, FirstDifferingByteDecidesAsUnsigned)
{
    struct Case
    {
        const char* a;
        const char* b;
        size_t bytes;
        int expected;
    };
    const Case cases[] = {
        {"abcd", "abcd", 4, 0},
        {"ab\x80x", "ab\x7Fx", 4, 1},         // third byte of a word, 0x80 > 0x7F
        {"ab\x7Fx", "ab\x80x", 4, -1},
        {"abcdefgh1", "abcdefgh2", 9, -1},    // a trailing byte after whole words
        {"abcdXfgh", "abcdAfgh", 8, 1},       // the second word
        {"zzz", "aaa", 0, 0},                 // nothing to compare
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemCmp(c.a, c.b, c.bytes), c.expected) << c.a << " " << c.b;
}

TEST(MemAllocDeathTest, RequestsOfMaxAllocAreAssertions)
{
    // The limit is exclusive: a request of exactly this size already fails.
    EXPECT_ASSERT(MemAlloc(MAX_ALLOC, 0, __FILE__, __LINE__), "bytes < MAX_ALLOC");
}

// Either thread may report first, so the pattern accepts both positions. The call must end the
// process without returning, because the second thread is never joined and destroying it in that
// state would abort.
TEST(MemOutOfMemoryDeathTest, OneReportNamesTheCaller)
{
    // Two threads run out at once: exactly one reports, against its own source position.
    EXPECT_EXIT(
        {
            std::thread other([] { MemOutOfMemory("Tests/Other", 7); });
            MemOutOfMemory("Tests/Caller", 42);
        },
        testing::ExitedWithCode(1), "Assertion: Out of memory\r\nTests/(Caller\\(42\\)|Other\\(7\\))");
}
