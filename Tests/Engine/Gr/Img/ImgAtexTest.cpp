#include "Tests/Engine/Gr/Img/ImgFileTestUtil.h"

#include "Engine/Gr/Img/ImgDxt.h"
#include "Tests/Support/AtexWriter.h"

namespace
{

const TestCodec s_atex = {"atex", ImgAtexProbe, ImgAtexRead, ImgAtexWrite};
const TestCodec s_attx = {"attx", ImgAtexProbe, ImgAtexRead, ImgAttxWrite};

std::vector<uint8_t> Write(const TestCodec& codec, const TestImg& img)
{
    TArray<uint8_t> array(0x10000);
    EXPECT_TRUE(codec.write(img.bits, nullptr, img.format, img.dims, img.levels, &array));
    return TestBytes(array);
}

// An image of `format` encoded from a test picture with flat areas: a transparent band, an
// opaque band of one colour and a band of one half-transparent colour, so every section has
// work, next to detail that stays raw.
void MakeMixed(TestImg* img, unsigned format, Coord2u dims, unsigned levels, uint32_t seed)
{
    img->Alloc(format, dims, levels, false);
    for (unsigned k = 0; k < levels; ++k)
    {
        const Coord2u d = {dims.x >> k ? dims.x >> k : 1, dims.y >> k ? dims.y >> k : 1};
        std::vector<uint32_t> argb = TestMakeImage(TEST_IMAGE_SHAPES, d.x, d.y, true, seed + k);
        for (unsigned y = 0; y < d.y; ++y)
            for (unsigned x = 0; x < d.x; ++x)
            {
                uint32_t& p = argb[y * d.x + x];
                if (y < d.y / 4)
                    p = 0x00000000;
                else if (y < d.y / 2 && x < d.x / 2)
                    p = 0xFF4080C0;
                else if (y < d.y / 2)
                    p = 0x80224466;
            }
        TestImg source(GR_FORMAT_ARGB8888, d);
        memcpy(source.Level(), argb.data(), argb.size() * 4);
        void* dest[1] = {img->bits[k]};
        ASSERT_TRUE(ImgBltLevels(dest, nullptr, format, nullptr, source.bits, nullptr,
                                 GR_FORMAT_ARGB8888, nullptr, d, 1, 0, nullptr));
    }
}

// Reads a file written by us back into a new image.
void ReadBack(const std::vector<uint8_t>& f, TestImg* out)
{
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgAtexProbe(f.data(), f.size(), &format, &dims, &levels));
    out->Alloc(format, dims, levels, false);
    ASSERT_TRUE(ImgAtexRead(f.data(), f.size(), format, dims, levels, out->bits, nullptr));
}

std::vector<uint32_t> DecodeLevel(const TestImg& img, unsigned level = 0)
{
    const Coord2u d = {img.dims.x >> level ? img.dims.x >> level : 1,
                       img.dims.y >> level ? img.dims.y >> level : 1};
    TestImg argb(GR_FORMAT_ARGB8888, d);
    void* source[1] = {img.bits[level]};
    EXPECT_TRUE(ImgBltLevels(argb.bits, nullptr, GR_FORMAT_ARGB8888, nullptr, source, nullptr,
                             img.format, nullptr, d, 1, 0, nullptr));
    const uint32_t* p = (const uint32_t*)argb.Level();
    return std::vector<uint32_t>(p, p + d.x * d.y);
}

} // namespace

TEST(ImgAtex, RandomBlocksReadBackExactlyInEveryFormat)
{
    // Random words hold no uniform halves worth coding: every level is stored raw.
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format)
    {
        SCOPED_TRACE(TestFmtName(format));
        TestImg img(format, {37, 21}, 6);
        img.FillRandom(format);
        TestImg back;
        TestRoundTrip(s_atex, img, &back);
        TestExpectSameLevels(img, back);
    }
}

TEST(ImgAtex, CodedLevelsDecodeToTheSameTexelsAndCodeAgainToTheSameBytes)
{
    for (unsigned format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format)
    {
        SCOPED_TRACE(TestFmtName(format));
        TestImg img;
        MakeMixed(&img, format, {64, 48}, 4, format);
        const std::vector<uint8_t> first = Write(s_atex, img);
        TestImg back;
        ReadBack(first, &back);
        for (unsigned k = 0; k < img.levels; ++k)
        {
            const std::vector<uint32_t> a = DecodeLevel(img, k), b = DecodeLevel(back, k);
            for (size_t i = 0; i < a.size(); ++i)
            {
                if (!(a[i] >> 24) && !(b[i] >> 24))
                    continue; // transparent: the colour is not kept
                ASSERT_EQ(a[i] >> 24, b[i] >> 24) << "level " << k << " texel " << i;
                for (unsigned c = 0; c < 24; c += 8) // solid colours are re-coded to one unit
                    ASSERT_LE(abs((int)(a[i] >> c & 0xFF) - (int)(b[i] >> c & 0xFF)), 8)
                        << "level " << k << " texel " << i;
            }
        }
        // A decoded file codes again to exactly its own bytes (the archive relies on it), and the
        // writer gives the same bytes every time.
        EXPECT_EQ(Write(s_atex, back), first);
        EXPECT_EQ(Write(s_atex, img), first);
        // Some section was used on the first level.
        EXPECT_NE(Le32(first, 16), 0u);
    }
}

TEST(ImgAtex, LevelWithoutSectionsHoldsTheRawHalvesGrouped)
{
    TestImg img(GR_FORMAT_DXT5, {8, 4});
    img.FillRandom(12);
    const uint32_t* w = (const uint32_t*)img.Level();
    const std::vector<uint8_t> f = Write(s_atex, img);
    ASSERT_EQ(f.size(), 12u + 8 + 32);
    EXPECT_EQ(0, memcmp(f.data(), "ATEXDXT5", 8));
    EXPECT_EQ(Le32(f, 12), 40u);
    EXPECT_EQ(Le32(f, 16), 0u);
    const uint32_t expect[8] = {w[0], w[1], w[4], w[5], w[2], w[6], w[3], w[7]};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(Le32(f, 20 + 4 * i), expect[i]) << i;
}

// Files assembled from the layout by the test-side writer decode as the layout says: each pair
// settles its run of halves by class, and the raw words fill the other halves in block order
// (first halves, then every colour half's end points, then their indices).
TEST(ImgAtex, ReadsSectionsAssembledFromTheLayout)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<uint32_t> words; // the decoded level
    } cases[] = {
        {"transparent halves, DXT1",
         AtexWriter("ATEX", "DXT1", 16, 4)
             .BeginLevel(AtexWriter::TRANSPARENT)
             .Pair(2, 1, false)
             .Pair(1, 0, false)
             .Pair(1, 1, false)
             .Raw(0x11112222)
             .Raw(0x33334444)
             .EndLevel()
             .File(),
         {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF, 0x11112222, 0x33334444, 0xFFFFFFFE,
          0xFFFFFFFF}},
        {"one interpolated alpha, DXT5",
         AtexWriter("ATEX", "DXT5", 16, 4)
             .BeginLevel(AtexWriter::ALPHA_BYTE)
             .Bits(8, 0x80)
             .Pair(1, 2, true)
             .Pair(2, 1, true)
             .Pair(1, 0, true)
             .Raw(0xA1A1A1A1)
             .Raw(0xA2A2A2A2)
             .Raw(0xC0)
             .Raw(0xC1)
             .Raw(0xC2)
             .Raw(0xC3)
             .Raw(0x10)
             .Raw(0x11)
             .Raw(0x12)
             .Raw(0x13)
             .EndLevel()
             .File(),
         {0x8080, 0, 0xC0, 0x10, 0, 0, 0xC1, 0x11, 0, 0, 0xC2, 0x12, 0xA1A1A1A1, 0xA2A2A2A2, 0xC3,
          0x13}},
        {"one explicit alpha over a run of 18, DXT3",
         [] {
             AtexWriter w("ATEX", "DXT3", 76, 4);
             w.BeginLevel(AtexWriter::ALPHA_NIBBLE).Bits(4, 7).Pair(18, 2, true).Pair(1, 0, true);
             w.Raw(0xB0).Raw(0xB1);
             for (uint32_t k = 0; k < 19; ++k)
                 w.Raw(0xC00 + k);
             for (uint32_t k = 0; k < 19; ++k)
                 w.Raw(0x100 + k);
             return w.EndLevel().File();
         }(),
         [] {
             std::vector<uint32_t> words;
             for (uint32_t k = 0; k < 19; ++k)
             {
                 words.push_back(k < 18 ? 0x77777777 : 0xB0);
                 words.push_back(k < 18 ? 0x77777777 : 0xB1);
                 words.push_back(0xC00 + k);
                 words.push_back(0x100 + k);
             }
             return words;
         }()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestImg back;
        ReadBack(c.file, &back);
        const uint32_t* w = (const uint32_t*)back.Level();
        EXPECT_EQ(std::vector<uint32_t>(w, w + back.LevelBytes(0) / 4), c.words);
    }
}

TEST(ImgAtex, TransparentBlocksCodeAsRunsOfEighteenAndOne)
{
    // 19 fully transparent DXT1 blocks: runs 18 and 1, each of class 1: 01 1 1 1.
    TestImg img(GR_FORMAT_DXT1, {76, 4});
    uint32_t* w = (uint32_t*)img.Level();
    for (unsigned i = 0; i < 19; ++i)
    {
        w[2 * i] = 0x80001234u + i; // c0 = 0x1234 + i, c1 above it: a three-colour block
        w[2 * i + 1] = 0xFFFFFFFFu;
    }
    const std::vector<uint8_t> f = Write(s_atex, img);
    ASSERT_EQ(f.size(), 12u + 8 + 4);
    EXPECT_EQ(Le32(f, 16), (uint32_t)IMG_ATEX_TRANSPARENT);
    EXPECT_EQ(Le32(f, 20), 0x78000000u);
    TestImg back;
    ReadBack(f, &back);
    const uint32_t* b = (const uint32_t*)back.Level();
    for (unsigned i = 0; i < 19; ++i)
    {
        EXPECT_EQ(b[2 * i], 0xFFFFFFFEu);
        EXPECT_EQ(b[2 * i + 1], 0xFFFFFFFFu);
    }
}

TEST(ImgAtex, OpaqueAlphaCodesAsTheSectionValue)
{
    // A DXT5 level whose alpha is 255 everywhere, through differently coded halves.
    TestImg img(GR_FORMAT_DXT5, {16, 16});
    img.FillRandom(3);
    uint8_t* blocks = img.Level();
    for (unsigned i = 0; i < 16; ++i)
    {
        uint8_t* half = blocks + 16 * i;
        half[0] = 255;
        half[1] = (i & 1) ? 255 : 3;
        memset(half + 2, 0, 6); // every index 0: alpha a0
    }
    const std::vector<uint8_t> f = Write(s_atex, img);
    const uint32_t flags = Le32(f, 16);
    EXPECT_TRUE(flags & IMG_ATEX_ALPHA_BYTE);
    EXPECT_EQ(f[23], 0xFF); // the value field opens the section (most significant bits first)
    TestImg back;
    ReadBack(f, &back);
    for (unsigned i = 0; i < 16; ++i)
    {
        const uint8_t* half = back.Level() + 16 * i;
        const uint8_t expect[8] = {255, 255, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(0, memcmp(half, expect, 8)) << i;
        EXPECT_EQ(0, memcmp(half + 8, img.Level() + 16 * i + 8, 8)) << i;
    }
}

TEST(ImgAtex, AlternatingAlphaNibblesAreNotTakenForUniform)
{
    // Halves whose bytes are all equal but whose two nibbles differ hold two alphas; coding them
    // as one value would change the texture.
    TestImg img(GR_FORMAT_DXT3, {64, 4});
    img.FillRandom(9);
    for (unsigned i = 0; i < 16; ++i)
    {
        uint32_t* b = (uint32_t*)(img.Level() + 16 * i);
        b[0] = b[1] = (i < 8) ? 0x21212121u : 0x77777777u;
    }
    TestImg back;
    TestRoundTrip(s_atex, img, &back);
    TestExpectSameLevels(img, back);
}

TEST(ImgAtex, TerrainTileBordersAreRebuiltByMirroring)
{
    TestImg img(GR_FORMAT_DXT3, {256, 256}, 3);
    img.FillRandom(21);
    const std::vector<uint8_t> attx = Write(s_attx, img);
    // Flag 0x10 on the first level only; 3,136 of its 4,096 blocks stored.
    EXPECT_EQ(Le32(attx, 16), (uint32_t)IMG_ATEX_TERRAIN_BORDERS);
    EXPECT_EQ(Le32(attx, 12), 8u + 3136 * 16);
    EXPECT_EQ(Le32(attx, 12 + Le32(attx, 12) + 4), 0u);
    TestImg back;
    ReadBack(attx, &back);
    // Inside the bands the blocks are the originals; the smaller levels are untouched.
    for (unsigned l = 1; l < 3; ++l)
        EXPECT_EQ(0, memcmp(back.Level(l), img.Level(l), img.LevelBytes(l)));
    // In texels: within each 128 quarter, u < 8 mirrors 15 - u and u >= 120 mirrors 239 - u.
    const std::vector<uint32_t> orig = DecodeLevel(img), tex = DecodeLevel(back);
    auto mirror = [](unsigned c) {
        const unsigned u = c & 127, base = c - u;
        return base + (u < 8 ? 15 - u : u >= 120 ? 239 - u : u);
    };
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x)
        {
            const unsigned mx = mirror(x), my = mirror(y);
            if (mx == x && my == y)
                ASSERT_EQ(tex[y * 256 + x], orig[y * 256 + x]) << x << "," << y;
            else
                ASSERT_EQ(tex[y * 256 + x], orig[my * 256 + mx]) << x << "," << y;
        }
    // The same tile as ATEX stores every block.
    const std::vector<uint8_t> atex = Write(s_atex, img);
    EXPECT_EQ(Le32(atex, 16), 0u);
    TestImg whole;
    ReadBack(atex, &whole);
    TestExpectSameLevels(img, whole);
}

TEST(ImgAtex, ProbeCountsTheRecordsPresent)
{
    TestImg img(GR_FORMAT_DXT1, {256, 256}, 1);
    img.FillRandom(2);
    std::vector<uint8_t> f = Write(s_atex, img);
    unsigned format, levels;
    Coord2u dims;
    ASSERT_TRUE(ImgAtexProbe(f.data(), f.size(), &format, &dims, &levels));
    EXPECT_EQ(format, (unsigned)GR_FORMAT_DXT1);
    EXPECT_EQ(levels, 1u);

    // Small images: 1 x 1 has one block per level, 5 x 3 two blocks in its first level.
    TestImg one(GR_FORMAT_DXT1, {1, 1});
    one.FillRandom(1);
    EXPECT_EQ(Write(s_atex, one).size(), 12u + 8 + 8);
    TestImg odd(GR_FORMAT_DXT1, {5, 3}, 3);
    odd.FillRandom(1);
    const std::vector<uint8_t> g = Write(s_atex, odd);
    EXPECT_EQ(Le32(g, 12), 8u + 16);
    ASSERT_TRUE(ImgAtexProbe(g.data(), g.size(), &format, &dims, &levels));
    EXPECT_EQ(levels, 3u);

    EXPECT_FALSE(ImgAtexProbe(f.data(), 19, &format, &dims, &levels));
    std::vector<uint8_t> bad = f;
    bad[12] = 8, bad[13] = bad[14] = bad[15] = 0;
    EXPECT_FALSE(ImgAtexProbe(bad.data(), bad.size(), &format, &dims, &levels));
    bad = f;
    bad[16] = 32;
    EXPECT_FALSE(ImgAtexProbe(bad.data(), bad.size(), &format, &dims, &levels));
    bad = f;
    memcpy(&bad[4], "DXT9", 4);
    EXPECT_FALSE(ImgAtexProbe(bad.data(), bad.size(), &format, &dims, &levels));
}

TEST(ImgAtex, WriterRefusesWhatTheFormatCannotHold)
{
    TestImg argb(GR_FORMAT_ARGB8888, {4, 4});
    TArray<uint8_t> array;
    EXPECT_FALSE(ImgAtexWrite(argb.bits, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, &array));
    TestImg dxt(GR_FORMAT_DXT1, {4, 4});
    EXPECT_FALSE(ImgAtexWrite(dxt.bits, nullptr, GR_FORMAT_DXT1, {65536, 4}, 1, &array));
    EXPECT_FALSE(ImgAtexWrite(dxt.bits, nullptr, GR_FORMAT_DXT1, {4, 4}, 0, &array));
}

TEST(ImgAtex, BloatExpandsTheStoredLevelIntoTheWholeChain)
{
    for (unsigned format : {GR_FORMAT_DXT1, GR_FORMAT_DXT5})
    {
        SCOPED_TRACE(TestFmtName(format));
        TestImg img;
        MakeMixed(&img, format, {64, 32}, 1, 40 + format);
        const std::vector<uint8_t> stored = Write(s_atex, img);
        TArray<uint8_t> once(0x10000);
        ASSERT_EQ(ImgAtexBloat(stored.size(), stored.data(), &once, nullptr), 1);
        const std::vector<uint8_t> full = TestBytes(once);
        // The expanded file begins with the stored one, byte for byte.
        ASSERT_GT(full.size(), stored.size());
        EXPECT_EQ(0, memcmp(full.data(), stored.data(), stored.size()));
        unsigned f, levels;
        Coord2u dims;
        ASSERT_TRUE(ImgAtexProbe(full.data(), full.size(), &f, &dims, &levels));
        EXPECT_EQ(levels, 7u);

        // Stepwise: 1 while work remains, then the writer's result; the same bytes.
        TArray<uint8_t> stepped(0x10000);
        ImgAtexBloatState* state = nullptr;
        unsigned calls = 0;
        int result;
        do
        {
            result = ImgAtexBloat(stored.size(), stored.data(), &stepped, &state);
            ++calls;
        } while (state);
        EXPECT_EQ(result, 1);
        EXPECT_GT(calls, 6u);
        EXPECT_EQ(TestBytes(stepped), full);
    }
    // A stored file that does not decode.
    const uint8_t junk[24] = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '1', 4, 0, 4, 0, 4};
    TArray<uint8_t> array(0x10000);
    ImgAtexBloatState* state = nullptr;
    EXPECT_EQ(ImgAtexBloat(sizeof(junk), junk, &array, &state), 0);
    EXPECT_EQ(state, nullptr);
}

TEST(ImgAtex, HostileFilesAreRefusedWithoutFault)
{
    for (unsigned format : {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5})
    {
        TestImg img;
        MakeMixed(&img, format, {32, 32}, 3, format);
        TestHostileVariants(s_atex, Write(s_atex, img), 600);
    }
    // A header-only level that would stand for a huge texture.
    const uint8_t tiny[24] = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '1', 0, 0x80, 0, 0x80, 12, 0, 0, 0};
    unsigned format, levels;
    Coord2u dims;
    EXPECT_FALSE(ImgAtexProbe(tiny, sizeof(tiny), &format, &dims, &levels));
}
