/*
 * Checks the single memory block that holds an image: a null-terminated table of level pointers, a
 * palette if the format has one, then the levels from smallest to largest. Tests build such
 * blocks, compare pointer distances with the expected layout, resize them, and damage them to see
 * the validity check fail. Level counts and mip chains of odd sizes are covered first, since the
 * layout depends on them. A level count of 0 asks for the full chain.
 */
#include "Engine/Gr/Img/ImgMem.h"
#include "Engine/Gr/Img/ImgMip.h"

#include "Base/Rtl/Mem.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ImgCalcLevelCount, FullChainEndsAtOneByOneForEverySize)
{
    struct Case
    {
        Coord2u dims;
        unsigned levels;
    };
    // Power-of-two sizes as before; other sizes halve rounding down with no repeated 1x1 level.
    const Case cases[] = {{{256, 64}, 9}, {{4096, 4096}, 13}, {{1, 1}, 1}, {{6, 6}, 3},
                          {{3, 1}, 2},    {{5, 5}, 3},        {{7, 3}, 3}, {{1000, 1}, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(ImgCalcLevelCount(c.dims), c.levels) << c.dims.x << "x" << c.dims.y;
    for (uint32_t x = 1; x < 300; x += 7)
        for (uint32_t y = 1; y < 300; y += 11)
        {
            const unsigned n = ImgCalcLevelCount({x, y});
            // The count is set by the long side alone: for 1000x1, 1000 >> 9 is 1, which makes 10
            // levels.
            const uint32_t mx = x > y ? x : y;
            EXPECT_EQ(mx >> (n - 1), 1u) << x << "x" << y; // the last level is 1 on its long side
        }
}

TEST(ImgMipGenerate, NonPowerOfTwoChainsAreMadeWithoutAssertion)
{
    // 6x6 ARGB 8888: 6x6, 3x3, 1x1.
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {6, 6}, 0, nullptr);
    ASSERT_TRUE(bits);
    for (unsigned i = 0; i < 36; ++i)
        ((uint32_t*)bits[0])[i] = 0xFF000000u | (i % 6) * 10 << 16 | (i / 6) * 10;
    ImgMipGenerate(bits, GR_FORMAT_ARGB8888, {6, 6}, nullptr, 1, ImgCalcLevelCount({6, 6}));
    const uint32_t* l1 = (const uint32_t*)bits[1];
    // (1, 1) of 3x3 from (2..3, 2..3) of 6x6: red (20 + 30) / 2 = 25, blue the same.
    EXPECT_EQ(l1[4], 0xFF190019u);
    // The columns of the 3x3 level hold red 5, 25 and 45. Only the first two reach the 1x1 level,
    // so the odd column is dropped; a mean over all three would be 25.
    EXPECT_EQ(((const uint32_t*)bits[2])[0], 0xFF0F000Fu); // (5 + 25 + 5 + 25 + 2) / 4 = 15
    FREE(bits);

    // 12x12 DXT5 down to 1x1 through odd sizes.
    void** dxt = ImgMemAlloc(GR_FORMAT_DXT5, {12, 12}, 0, nullptr);
    memset(dxt[0], 0, ImgCalcFormatLevelSize(GR_FORMAT_DXT5, {12, 12}, 0));
    // The sizes run 12, 6, 3, 1. No texels are compared: the chain only has to finish without an
    // assertion.
    ImgMipGenerate(dxt, GR_FORMAT_DXT5, {12, 12}, nullptr, 1, 4);
    FREE(dxt);
}

TEST(ImgMemAlloc, LayoutSlotsAndPalette)
{
    // Starts as a non-null value so that the check below proves the pointer is cleared for a
    // format without a palette.
    uint32_t* palette = (uint32_t*)1;
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {256, 256}, 0, &palette);
    EXPECT_EQ(palette, nullptr);
    unsigned n = 0;
    while (bits[n])
        ++n;
    EXPECT_EQ(n, 9u);
    // The smallest level comes first after the table, so its offset is the size of the table.
    EXPECT_EQ((uint8_t*)bits[8] - (uint8_t*)bits, (ptrdiff_t)(14 * sizeof(void*))); // 9 + 5 slots
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_ARGB8888, {256, 256}, 0, false));
    FREE(bits);

    bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {4, 4}, 0, nullptr);
    // Three levels still take 12 slots, not 3 + 5 = 8, and the five levels of the P8 image below
    // take 12 as well.
    EXPECT_EQ((uint8_t*)bits[2] - (uint8_t*)bits, (ptrdiff_t)(12 * sizeof(void*)));
    FREE(bits);

    // DXT1 64x64: levels 64 .. 1, the last three one 8-byte block each, smallest first.
    bits = ImgMemAlloc(GR_FORMAT_DXT1, {64, 64}, 0, nullptr);
    for (unsigned level = 0; level < 7; ++level)
        EXPECT_EQ((uintptr_t)bits[level] % 4, 0u);
    EXPECT_EQ((uint8_t*)bits[5] - (uint8_t*)bits[6], 8);
    EXPECT_EQ((uint8_t*)bits[4] - (uint8_t*)bits[5], 8);
    EXPECT_EQ((uint8_t*)bits[3] - (uint8_t*)bits[4], 8);
    // Level 0 follows level 1, so the distance is the size of level 1: 8 * 8 blocks of 8 bytes,
    // 512 in all.
    EXPECT_EQ((uint8_t*)bits[0] - (uint8_t*)bits[1], 32 / 4 * 32 / 4 * 8);
    FREE(bits);

    bits = ImgMemAlloc(GR_FORMAT_P8, {16, 16}, 0, &palette);
    // The palette lies between the table and the smallest level and takes 256 entries of 4 bytes.
    EXPECT_EQ((uint8_t*)palette - (uint8_t*)bits, (ptrdiff_t)(12 * sizeof(void*)));
    EXPECT_EQ((uint8_t*)bits[4] - (uint8_t*)palette, 1024);
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_P8, {16, 16}, 0, true));
    // The last argument says whether a palette is expected, and a mismatch makes an intact block
    // invalid.
    EXPECT_FALSE(ImgMemIsValid(bits, GR_FORMAT_P8, {16, 16}, 0, false));
    FREE(bits);
}

TEST(ImgMemAlloc, RefusesDimsFromOutsideBeforeAllocating)
{
    EXPECT_EQ(ImgMemAlloc(GR_FORMAT_ARGB8888, {0, 16}, 0, nullptr), nullptr);
    EXPECT_EQ(ImgMemAlloc(GR_FORMAT_ARGB8888, {IMG_MAX_DIMENSION + 1, 1}, 0, nullptr), nullptr);
    EXPECT_EQ(ImgMemAlloc(GR_FORMAT_ARGB8888, {32768, 32768}, 0, nullptr), nullptr); // 4 GiB
    EXPECT_EQ(ImgMemAllocCube(GR_FORMAT_ARGB8888, {16384, 16384}, 0), nullptr);      // 6 GiB
    EXPECT_FALSE(ImgMemCheckDims(GR_FORMAT_DXT1, {1, 0}, 0));
    // The same sides that are refused above for an ARGB cube pass here, since level 0 of DXT1
    // takes only 16384 * 16384 / 2 bytes, or 128 MiB.
    EXPECT_TRUE(ImgMemCheckDims(GR_FORMAT_DXT1, {16384, 16384}, 0));
}

TEST(ImgMemSetLevels, GrowsAndShrinksKeepingLevelBytes)
{
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, {128, 128}, 0, nullptr);
    // Each level is filled with its own number plus one, so its bytes can be recognised after they
    // move to another slot.
    for (unsigned level = 0; level < 8; ++level)
        memset(bits[level], (int)(level + 1), ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, {128, 128}, level));
    void** same = ImgMemSetLevels(bits, GR_FORMAT_ARGB8888, {128, 128}, 8);
    EXPECT_EQ(same, bits);
    // Doubling the size adds a new level on top: the old level 0, filled with 1, becomes level 1.
    // The new level 0 has no old bytes and is not checked. From here on the returned pointer is
    // the one to use and free.
    void** grown = ImgMemSetLevels(bits, GR_FORMAT_ARGB8888, {256, 256}, 9);
    EXPECT_TRUE(ImgMemIsValid(grown, GR_FORMAT_ARGB8888, {256, 256}, 9, false));
    for (unsigned level = 1; level < 9; ++level)
        EXPECT_EQ(((uint8_t*)grown[level])[0], level) << level;
    // Halving the size drops level 0 again, so every remaining level moves back to its first slot.
    void** shrunk = ImgMemSetLevels(grown, GR_FORMAT_ARGB8888, {128, 128}, 8);
    EXPECT_EQ(shrunk[8], nullptr); // shrunk in place: 8 levels, the block keeps its size
    for (unsigned level = 0; level < 8; ++level)
        EXPECT_EQ(((uint8_t*)shrunk[level])[0], level + 1) << level;
    FREE(shrunk);
}

TEST(ImgMemIsValid, RejectsForeignOrDamagedBlocks)
{
    void** bits = ImgMemAlloc(GR_FORMAT_RGB565, {32, 32}, 0, nullptr);
    EXPECT_TRUE(ImgMemIsValid(bits, GR_FORMAT_RGB565, {32, 32}, 0, false));
    EXPECT_FALSE(ImgMemIsValid(bits, GR_FORMAT_RGB565, {32, 16}, 0, false));
    // The block holds a full chain of six levels, so asking for three must fail.
    EXPECT_FALSE(ImgMemIsValid(bits, GR_FORMAT_RGB565, {32, 32}, 3, false));
    EXPECT_FALSE(ImgMemIsValid(nullptr, GR_FORMAT_RGB565, {32, 32}, 0, false));
    bits[7] = bits[0]; // a non-zero slot after the last level
    EXPECT_FALSE(ImgMemIsValid(bits, GR_FORMAT_RGB565, {32, 32}, 0, false));
    FREE(bits);
    // A block much larger than its layout.
    void** big = ImgMemAlloc(GR_FORMAT_RGB565, {32, 32}, 0, nullptr);
    void** grown = (void**)REALLOC(big, MemSize(big) + 8192);
    EXPECT_FALSE(ImgMemIsValid(grown, GR_FORMAT_RGB565, {32, 32}, 0, false));
    FREE(grown);

    void** cube = ImgMemAllocCube(GR_FORMAT_DXT5, {16, 16}, 0);
    EXPECT_TRUE(ImgMemIsValidCube(cube, GR_FORMAT_DXT5, {16, 16}, 0));
    EXPECT_FALSE(ImgMemIsValidCube(cube, GR_FORMAT_DXT5, {16, 16}, 2));
    ((void***)cube)[3] = ((void***)cube)[2];
    // Face 3 now points at the level table of face 2, which breaks the layout even though each
    // pointer is still inside the block.
    EXPECT_FALSE(ImgMemIsValidCube(cube, GR_FORMAT_DXT5, {16, 16}, 0));
    // One FREE releases all six faces, because a cube is a single block too.
    FREE(cube);
}
