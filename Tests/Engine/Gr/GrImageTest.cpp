// Image entry points: saving by extension and loading by probing, as round trips for every
// writer; depalettising; hostile headers; mips, resampling, blits and cube loads.
#include "Engine/Gr/GrImage.h"

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Mem.h"
#include "Tests/Engine/Gr/GrTextureTestUtil.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// An image of noise in image memory (with a palette for P 8), freed on destruction.
struct TestImage
{
    // One pointer per mip level, so bits[0] is the full-size image. The destructor passes just
    // this pointer to GrImageFree; the palette came from the same allocation call and is not freed
    // separately.
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    unsigned format;
    Coord2u dims;
    unsigned levels;

    TestImage(unsigned f, Coord2u d, unsigned l, uint32_t seed) : format(f), dims(d), levels(l)
    {
        // A palette is requested for P8 alone; for other formats it stays null and is handed to
        // the writers as null.
        bits = GrImageAlloc(f, d, l, f == GR_FORMAT_P8 ? &palette : nullptr);
        TestRng rng(seed);
        for (unsigned level = 0; level < levels; ++level)
            rng.Fill(bits[level], ImgCalcFormatLevelSize(f, d, level));
        // Every entry is made fully opaque. The palette test relies on this: it lowers one entry's
        // alpha to change the format that the file expands to.
        if (palette)
            for (unsigned i = 0; i < 256; ++i)
                palette[i] = 0xFF000000u | rng.Next();
    }
    ~TestImage() { GrImageFree(bits); }
    size_t LevelBytes(unsigned level) const { return ImgCalcFormatLevelSize(format, dims, level); }
};

// The level count is separate from the image's own, so a test can ask for fewer levels, or for 0
// or 99. The status goes to result when the caller wants it.
std::vector<uint8_t> Saved(const char16_t* name, const TestImage& image, unsigned levels, int* result = nullptr)
{
    TArray<uint8_t> array;
    const int r = GrImageSaveToBuffer(&array, name, image.bits, image.palette, image.format, image.dims, levels);
    if (result)
        *result = r;
    return std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count());
}

// Dims and levels start at nonzero values, so a refused load that leaves them untouched is told
// apart from one that clears them. Bits may still be null on destruction, as after a load that
// asked for the format alone.
struct Loaded
{
    int result = 0;
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    unsigned format = 0;
    Coord2u dims = {1, 1};
    unsigned levels = 7;

    ~Loaded() { GrImageFree(bits); }
};

// Turning a flag off passes a null output pointer, which changes what the loader does: without a
// palette output, paletted files are expanded to a direct colour format. Asking for the palette
// but not the bits breaks the loader's precondition, asserted in the last test.
void Load(const std::vector<uint8_t>& file, Loaded* out, bool wantBits = true, bool wantPalette = false)
{
    out->result = GrImageLoadFromMemory(file.size(), file.data(), wantBits ? &out->bits : nullptr,
                                        wantPalette ? &out->palette : nullptr, &out->format,
                                        &out->dims, &out->levels);
}

using GrImageDeathTest = ::testing::Test;

} // namespace

TEST(GrImage, EveryWriterRoundTripsThroughTheProbeTable)
{
    struct Case
    {
        const char16_t* name;
        unsigned format;
        Coord2u dims;
        unsigned levels; // stored
        bool lossless;
    };
    // Where several levels are stored they form the full chain down to 1 by 1: 16 by 8 has widths
    // 16, 8, 4, 2 and 1, hence 5 levels.
    const Case cases[] = {
        {u"a.atex", GR_FORMAT_DXT5, {16, 8}, 5, true},
        {u"a.attx", GR_FORMAT_DXT1, {8, 8}, 4, true},
        {u"a.bmp", GR_FORMAT_RGB888, {8, 4}, 1, true},
        {u"a.dcx", GR_FORMAT_RGB888, {8, 8}, 4, true},
        {u"a.dds", GR_FORMAT_ARGB8888, {8, 16}, 5, true},
        {u"a.pcx", GR_FORMAT_RGB888, {16, 4}, 1, true},
        {u"a.psd", GR_FORMAT_ARGB8888, {8, 8}, 1, true},
        {u"a.rle", GR_FORMAT_P8, {16, 16}, 1, true},
        {u"a.tga", GR_FORMAT_ARGB8888, {4, 8}, 1, true},
    };
    for (const Case& c : cases)
    {
        // Six characters cover all of "a.atex", or a five-character name plus its terminator, so
        // the range stays inside each literal.
        SCOPED_TRACE(std::string(c.name, c.name + 6));
        TestImage image(c.format, c.dims, c.levels, c.dims.x * 131 + c.format);
        int result = 0;
        const std::vector<uint8_t> file = Saved(c.name, image, c.levels, &result);
        ASSERT_EQ(result, 1);
        Loaded loaded;
        // The palette is requested so that the P8 case comes back as indices; otherwise it would
        // be expanded and the format check would fail.
        Load(file, &loaded, true, true);
        ASSERT_EQ(loaded.result, 1);
        EXPECT_EQ(loaded.format, c.format);
        EXPECT_EQ(loaded.dims.x, c.dims.x);
        EXPECT_EQ(loaded.dims.y, c.dims.y);
        EXPECT_EQ(loaded.levels, c.levels);
        // The memory must have room for the whole chain even when the file stored a single level.
        // The comparison below therefore stops at the stored levels.
        EXPECT_TRUE(ImgMemIsValid(loaded.bits, loaded.format, loaded.dims, 0, c.format == GR_FORMAT_P8))
            << "not laid out for the full chain";
        for (unsigned level = 0; level < c.levels; ++level)
            EXPECT_EQ(memcmp(loaded.bits[level], image.bits[level], image.LevelBytes(level)), 0)
                << "level " << level;
        if (c.format == GR_FORMAT_P8)
        {
            // 256 entries of 4 bytes each.
            EXPECT_EQ(memcmp(loaded.palette, image.palette, 1024), 0);
        }
    }

    // The two writers without a reader.
    TestImage xrgb(GR_FORMAT_XRGB8888, {8, 8}, 1, 5);
    int result = 0;
    const std::vector<uint8_t> jpeg = Saved(u"shot.jpg", xrgb, 1, &result);
    EXPECT_EQ(result, 1);
    ASSERT_GE(jpeg.size(), 2u);
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    Loaded none;
    Load(jpeg, &none);
    EXPECT_EQ(none.result, 0);
    const std::vector<uint8_t> raw = Saved(u"dump.raw", xrgb, 1, &result);
    // The raw writer emits level 0 with no header: 8 * 8 texels of 4 bytes are 256 bytes.
    EXPECT_EQ(raw, std::vector<uint8_t>((uint8_t*)xrgb.bits[0], (uint8_t*)xrgb.bits[0] + 256));
}

TEST(GrImage, TheExtensionPicksTheWriter)
{
    TestImage image(GR_FORMAT_ARGB8888, {8, 8}, 1, 9);
    const std::vector<uint8_t> tga = Saved(u"x.tga", image, 1);
    ASSERT_FALSE(tga.empty());
    // Case and directory do not matter, and a name without a dot is itself taken as the extension.
    EXPECT_EQ(Saved(u"C:\\shots\\X.TGA", image, 1), tga);
    EXPECT_EQ(Saved(u"tga", image, 1), tga);
    EXPECT_EQ(Saved(u".tga", image, 1), tga);
    int result = 0;
    TestImage xrgb(GR_FORMAT_XRGB8888, {8, 8}, 1, 9);
    const std::vector<uint8_t> jpeg = Saved(u"SHOT.JPG", xrgb, 1, &result);
    EXPECT_EQ(result, 1);
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(jpeg[0], 0xFF);
    // The last extension decides, so "x.tga.txt" is refused despite the inner one. The others name
    // no known writer: a longer spelling, a bare word and an empty extension.
    for (const char16_t* refused : {u"x.jpeg", u"x.tga.txt", u"noext", u"x."})
    {
        TArray<uint8_t> array;
        // A marker element shows that a refused save neither clears nor appends to the caller's
        // array.
        array.Add(42);
        EXPECT_EQ(GrImageSaveToBuffer(&array, refused, image.bits, nullptr, image.format, image.dims, 1), 0);
        EXPECT_EQ(array.Count(), 1u) << "the array was touched";
    }

    // A level count of 0 or beyond the full chain saves the full chain.
    TestImage chain(GR_FORMAT_ARGB8888, {16, 4}, 5, 3);
    for (unsigned levels : {0u, 99u})
    {
        Loaded loaded;
        Load(Saved(u"m.dds", chain, levels), &loaded, false);
        EXPECT_EQ(loaded.levels, 5u);
    }
}

TEST(GrImage, PalettedFilesExpandByThePalettesAlpha)
{
    for (bool translucent : {false, true})
    {
        TestImage image(GR_FORMAT_P8, {8, 8}, 1, 77);
        // A single entry below full alpha is enough to make the expansion keep an alpha channel.
        if (translucent)
            image.palette[200] = 0x80FF0000;
        const std::vector<uint8_t> file = Saved(u"p.tga", image, 1);
        const unsigned expanded = translucent ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB888;

        Loaded withPalette;
        Load(file, &withPalette, true, true);
        EXPECT_EQ(withPalette.format, (unsigned)GR_FORMAT_P8);
        ASSERT_TRUE(withPalette.palette);
        EXPECT_EQ(withPalette.palette[200], image.palette[200]);

        Loaded plain;
        Load(file, &plain);
        EXPECT_EQ(plain.format, expanded);
        EXPECT_EQ(plain.palette, nullptr);
        const uint8_t* indices = (const uint8_t*)image.bits[0];
        for (unsigned i = 0; i < 64; ++i)
        {
            const uint32_t want = image.palette[indices[i]];
            // Starting from zero matters for RGB 888: three bytes are copied, the top byte stays
            // 0, and the expected value has its alpha masked off to match.
            uint32_t got = 0;
            memcpy(&got, (const uint8_t*)plain.bits[0] + i * (translucent ? 4 : 3), translucent ? 4 : 3);
            EXPECT_EQ(got, translucent ? want : want & 0xFFFFFF) << "texel " << i;
        }

        // A query without bits must report the format that a plain load would deliver, not the
        // stored P8, so that callers can plan for the expanded data.
        Loaded formatOnly;
        Load(file, &formatOnly, false);
        EXPECT_EQ(formatOnly.result, 1);
        EXPECT_EQ(formatOnly.format, expanded);
    }
}

TEST(GrImage, RefusedDataClearsEveryOutput)
{
    const std::vector<uint32_t> pixels = TestPixels({4, 4}, 1);
    std::vector<uint8_t> zeroWide = TestTga32({4, 4}, pixels);
    // Offsets 12 and 14 of a TGA header hold the width and the height.
    TestPut16(&zeroWide, 12, 0);
    std::vector<uint8_t> huge = TestTga32({4, 4}, pixels);
    // The header now claims 30000 by 30000 texels, about 3.6 GB at 4 bytes each, over a file with
    // data for 16.
    TestPut16(&huge, 12, 30000);
    TestPut16(&huge, 14, 30000);
    std::vector<uint8_t> garbage(64, 0x77);
    for (const std::vector<uint8_t>* file : {&zeroWide, &huge, &garbage})
    {
        Loaded loaded;
        Load(*file, &loaded);
        EXPECT_EQ(loaded.result, 0);
        EXPECT_EQ(loaded.bits, nullptr);
        // GR_FORMATS, the end of the format list, stands for no format in a failed load.
        EXPECT_EQ(loaded.format, (unsigned)GR_FORMATS);
        EXPECT_EQ(loaded.dims.x, 0u);
        EXPECT_EQ(loaded.dims.y, 0u);
        EXPECT_EQ(loaded.levels, 0u);
    }
    Loaded empty;
    // Called directly because an empty vector's data() may be null; here the pointer is real and
    // the size alone is zero.
    empty.result = GrImageLoadFromMemory(0, garbage.data(), &empty.bits, nullptr, &empty.format, &empty.dims, &empty.levels);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.format, (unsigned)GR_FORMATS);
    EXPECT_EQ(empty.dims.x, 0u);
}

TEST(GrImage, OneStoredLevelComesBackWithRoomForTheChain)
{
    TestImage image(GR_FORMAT_ARGB8888, {256, 256}, 1, 4);
    Loaded loaded;
    Load(Saved(u"big.tga", image, 1), &loaded);
    EXPECT_EQ(loaded.levels, 1u);
    // A side of 256 gives 9 levels, so bits[8] is the 1 by 1 level. The reported count stays 1,
    // because it tells how many levels were stored, not how many have room.
    EXPECT_TRUE(ImgMemIsValid(loaded.bits, GR_FORMAT_ARGB8888, {256, 256}, 9, false));
    EXPECT_NE(loaded.bits[8], nullptr);
}

TEST(GrImage, GeneratedMipsAverageTheLevelAbove)
{
    const Coord2u dims = {64, 64};
    TestImage argb(GR_FORMAT_ARGB8888, dims, 7, 8);
    for (unsigned i = 0; i < 64 * 64; ++i)
        ((uint32_t*)argb.bits[0])[i] |= 0xFF000000;
    // The lower levels held noise from the constructor, so matching averages show that they were
    // really rewritten.
    GrImageGenerateMips(argb.bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0, 0.0f);
    const uint32_t* top = (const uint32_t*)argb.bits[0];
    const uint32_t* next = (const uint32_t*)argb.bits[1];
    for (unsigned y = 0; y < 32; y += 7)
        for (unsigned x = 0; x < 32; x += 5)
            for (unsigned shift : {0u, 8u, 16u})
            {
                unsigned sum = 0;
                // k walks a 2 by 2 block, k / 2 picking the row and k % 2 the column. For x = 5, y
                // = 7 the sources are columns 10 and 11 of rows 14 and 15.
                for (unsigned k = 0; k < 4; ++k)
                    sum += (top[(2 * y + k / 2) * 64 + 2 * x + k % 2] >> shift) & 0xFF;
                // Adding 2 before the division rounds to nearest: a sum of 10 gives 3. The
                // tolerance of 1 allows for a filter that rounds differently.
                EXPECT_NEAR((int)((next[y * 32 + x] >> shift) & 0xFF), (int)(sum + 2) / 4, 1);
            }

    // Through ARGB 8888 for a block format: level 0 stays as it was.
    TestImage dxt(GR_FORMAT_DXT1, dims, 7, 2);
    // Generation works in place, so level 0 has to be copied first to be compared afterwards.
    std::vector<uint8_t> before((uint8_t*)dxt.bits[0], (uint8_t*)dxt.bits[0] + dxt.LevelBytes(0));
    // A known fill in the 1 by 1 level reveals whether generation reached the end of the chain.
    memset(dxt.bits[6], 0xAB, dxt.LevelBytes(6));
    GrImageGenerateMips(dxt.bits, nullptr, GR_FORMAT_DXT1, dims, 1, 0, 0.0f);
    EXPECT_EQ(memcmp(dxt.bits[0], before.data(), before.size()), 0);
    EXPECT_NE(((uint8_t*)dxt.bits[6])[0], 0xAB) << "the last level was not written";
}

TEST(GrImage, ResamplingGoesThroughArgbInTheCallersMemory)
{
    const uint16_t blue = 0x001F;
    // A uniform source makes the filter irrelevant: each output texel must be the same blue,
    // exactly, after any conversion there and back.
    std::vector<uint16_t> source(16, blue);
    // The result takes 8 * 8 = 64 texels; the extra elements are guards that catch a write past
    // the end.
    std::vector<uint16_t> dest(64 + 4, 0xEEEE);
    GrImageResample(dest.data(), nullptr, GR_FORMAT_RGB565, {8, 8}, source.data(), nullptr,
                    GR_FORMAT_RGB565, {4, 4}, 0.5f);
    for (unsigned i = 0; i < 64; ++i)
        EXPECT_EQ(dest[i], blue) << i;
    EXPECT_EQ(dest[64], 0xEEEE);
}

TEST(GrImage, CubeLoadsTakeDdsCubeMapsOnly)
{
    std::vector<std::vector<uint32_t>> texels;
    const std::vector<uint8_t> cube = TestDds({4, 4}, 3, 6, 5, false, &texels);
    void** bits = nullptr;
    unsigned format, levels;
    Coord2u dims;
    ASSERT_EQ(GrImageLoadCubeFromMemory(cube.size(), cube.data(), &bits, &format, &dims, &levels), 1);
    EXPECT_EQ(levels, 3u);
    // A cube's bits hold one level array per face, hence the cast. The source texels are stored
    // face by face with 3 levels each, so face 2, level 1 is entry 7; that level is 2 by 2 texels,
    // or 16 bytes.
    for (unsigned face = 0; face < 6; ++face)
        EXPECT_EQ(memcmp(((void***)bits)[face][1], texels[face * 3 + 1].data(), 16), 0) << face;
    // One call on the outer pointer releases all six faces.
    GrImageFree(bits);

    for (bool volume : {false, true})
    {
        const std::vector<uint8_t> flat = TestDds({4, 4}, 1, 1, 6, volume);
        // A non-null value that is never dereferenced, so the null check proves that the refused
        // load cleared it.
        bits = (void**)&bits;
        EXPECT_EQ(GrImageLoadCubeFromMemory(flat.size(), flat.data(), &bits, &format, &dims, &levels), 0);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(format, (unsigned)GR_FORMATS);
        // A flat load of either reads its first face or slice.
        Loaded loaded;
        Load(flat, &loaded);
        EXPECT_EQ(loaded.result, 1);
    }
}

TEST(GrImage, OnlyAtexFilesBloat)
{
    TestImage image(GR_FORMAT_DXT1, {8, 8}, 1, 3);
    const std::vector<uint8_t> atex = Saved(u"t.atex", image, 1);
    const std::vector<uint8_t> attx = Saved(u"t.attx", image, 1);
    TArray<uint8_t> array;
    EXPECT_NE(GrImageBloat(atex.size(), atex.data(), &array, nullptr), 0);
    Loaded loaded;
    Load(std::vector<uint8_t>(array.Ptr(), array.Ptr() + array.Count()), &loaded, false);
    // The file was saved with one level; 8 by 8 has a full chain of 8, 4, 2 and 1.
    EXPECT_EQ(loaded.levels, 4u) << "the expansion holds the whole chain";
    // The array is emptied so that the refused calls do not start with the expanded file in it.
    array.SetCount(0);
    EXPECT_EQ(GrImageBloat(attx.size(), attx.data(), &array, nullptr), 0);
    EXPECT_EQ(GrImageBloat(3, "ATE", &array, nullptr), 0);
}

TEST(GrImage, FilesSaveAndLoadByName)
{
    TempDir dir;
    const std::u16string name = ProgramPathOf(dir.File("saved.TGA"));
    TestImage image(GR_FORMAT_ARGB8888, {8, 4}, 1, 12);
    EXPECT_EQ(GrImageSaveToFile(name.c_str(), image.bits, nullptr, image.format, image.dims, 1), 1);
    void** bits = nullptr;
    unsigned format, levels;
    Coord2u dims;
    ASSERT_EQ(GrImageLoadFromFile(name.c_str(), &bits, nullptr, &format, &dims, &levels), 1);
    EXPECT_EQ(memcmp(bits[0], image.bits[0], 128), 0);
    // Freed here because the failing load below receives the same variable as its output.
    GrImageFree(bits);
    const std::u16string missing = ProgramPathOf(dir.File("none.tga"));
    EXPECT_EQ(GrImageLoadFromFile(missing.c_str(), &bits, nullptr, &format, &dims, &levels), 0);
    EXPECT_EQ(format, (unsigned)GR_FORMATS);
    // No writer answers to "gif", so the save by name fails as the save to a buffer does.
    EXPECT_EQ(GrImageSaveToFile(ProgramPathOf(dir.File("x.gif")).c_str(), image.bits, nullptr,
                                image.format, image.dims, 1), 0);
    ExeIoShutdown();
}

TEST_F(GrImageDeathTest, BlitsAlignToTheDestinationsBlocks)
{
    TestImage argb(GR_FORMAT_ARGB8888, {8, 8}, 1, 1);
    TestImage dxt(GR_FORMAT_DXT1, {8, 8}, 1, 1);
    // An uncompressed destination has 1 by 1 blocks, so column 2 is allowed; the source rectangle
    // covers one whole DXT1 block.
    GrImageBlt(argb.bits, nullptr, GR_FORMAT_ARGB8888, {2, 0}, {8, 8}, dxt.bits, nullptr,
               GR_FORMAT_DXT1, {0, 0, 4, 4}, {8, 8}, 1, 0);
    // DXT1 blocks are 4 wide, so the mask is 3: (2 | 8) & 3 is 2, not zero, and the blit is
    // refused. A destination column of 4 would give 0 and pass this check.
    EXPECT_ASSERT(GrImageBlt(dxt.bits, nullptr, GR_FORMAT_DXT1, {2, 0}, {8, 8}, argb.bits, nullptr,
                             GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {8, 8}, 1, 0),
                  "!((destPos.x | destDims.x) & (destBlock.x - 1))");
    // The palette argument just supplies a non-null address. Indices and palette belong together,
    // so a palette cannot be requested without the bits.
    EXPECT_ASSERT(GrImageLoadFromMemory(4, "abcd", nullptr, (uint32_t**)&argb.palette, nullptr,
                                        nullptr, nullptr),
                  "bits || !palette");
}
