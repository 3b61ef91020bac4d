// Helpers of the image file tests: images in image memory, write-probe-read round trips, hostile
// variants of a file, and the outside decoders (stb_image, ImageMagick's convert).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Endian.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgMem.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// The display name of a format, for test traces.
inline std::string TestFmtName(unsigned format)
{
    std::string name;
    for (const char16_t* c = ImgFmtGetName(format); *c; ++c)
        name += (char)*c;
    return name;
}

// The little-endian word at `at` of a written file.
inline uint32_t Le32(const std::vector<uint8_t>& f, size_t at)
{
    return LeLoad32(f.data() + at);
}

// An image in image memory, freed on destruction.
struct TestImg
{
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    unsigned format = GR_FORMATS;
    Coord2u dims = {0, 0};
    unsigned levels = 0;

    TestImg() = default;
    TestImg(unsigned f, Coord2u d, unsigned l = 1, bool withPalette = false)
    {
        Alloc(f, d, l, withPalette);
    }
    ~TestImg() { MemFree(bits); }
    TestImg(const TestImg&) = delete;
    TestImg& operator=(const TestImg&) = delete;

    void Alloc(unsigned f, Coord2u d, unsigned l, bool withPalette)
    {
        MemFree(bits);
        palette = nullptr;
        format = f;
        dims = d;
        levels = l;
        bits = ImgMemAlloc(f, d, l, withPalette ? &palette : nullptr);
        for (unsigned k = 0; bits && k < l; ++k)
            memset(bits[k], 0, LevelBytes(k));
    }
    size_t LevelBytes(unsigned k) const { return ImgCalcFormatLevelSize(format, dims, k); }
    uint8_t* Level(unsigned k = 0) const { return (uint8_t*)bits[k]; }
    // Fills every level with bytes from a generator of the tests' own.
    void FillRandom(uint32_t seed)
    {
        TestRng rng(seed);
        for (unsigned k = 0; k < levels; ++k)
            for (size_t i = 0; i < LevelBytes(k); ++i)
                Level(k)[i] = (uint8_t)rng.Next();
        if (palette)
            for (unsigned i = 0; i < 256; ++i)
                palette[i] = rng.Next() | 0xFF000000u;
    }
};

inline std::vector<uint8_t> TestBytes(const TArray<uint8_t>& a)
{
    return std::vector<uint8_t>(a.Ptr(), a.Ptr() + a.Count());
}

struct TestCodec
{
    const char* name;
    ImgProbeProc probe;
    ImgReadProc read;
    ImgWriteProc write;
};

// Writes `img`, probes the file and reads it back into `out`. Expects the probe to report the
// image's format, dims and levels.
inline void TestRoundTrip(const TestCodec& codec, const TestImg& img, TestImg* out,
                          std::vector<uint8_t>* file = nullptr)
{
    TArray<uint8_t> array(0x10000);
    ASSERT_TRUE(codec.write(img.bits, img.palette, img.format, img.dims, img.levels, &array))
        << codec.name;
    std::vector<uint8_t> bytes = TestBytes(array);
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {};
    ASSERT_TRUE(codec.probe(bytes.data(), bytes.size(), &format, &dims, &levels)) << codec.name;
    ASSERT_EQ(format, img.format) << codec.name;
    ASSERT_EQ(dims.x, img.dims.x);
    ASSERT_EQ(dims.y, img.dims.y);
    ASSERT_EQ(levels, img.levels);
    out->Alloc(format, dims, levels, img.palette != nullptr);
    ASSERT_TRUE(codec.read(bytes.data(), bytes.size(), format, dims, levels, out->bits, out->palette))
        << codec.name;
    if (file)
        *file = std::move(bytes);
}

inline void TestExpectSameLevels(const TestImg& a, const TestImg& b)
{
    ASSERT_EQ(a.levels, b.levels);
    for (unsigned k = 0; k < a.levels; ++k)
        EXPECT_EQ(0, memcmp(a.Level(k), b.Level(k), a.LevelBytes(k))) << "level " << k;
}

// Feeds damaged copies of a valid file to a probe and reader: every truncation length and a
// series of corrupted bytes. Each copy lives in a block of exactly its size, so the sanitizer
// sees any read past the end; a reader may refuse, but must neither crash nor assert.
inline void TestHostileVariants(const TestCodec& codec, const std::vector<uint8_t>& file,
                                unsigned corruptions = 400)
{
    auto attempt = [&](const std::vector<uint8_t>& data) {
        uint8_t* copy = (uint8_t*)MemAlloc(data.size() ? data.size() : 1, 0, __FILE__, __LINE__);
        if (!data.empty())
            memcpy(copy, data.data(), data.size());
        unsigned format, levels;
        Coord2u dims;
        if (codec.probe(copy, data.size(), &format, &dims, &levels))
        {
            uint32_t* palette = nullptr;
            void** bits = ImgMemAlloc(format, dims, levels, format == GR_FORMAT_P8 ? &palette : nullptr);
            ASSERT_TRUE(bits);
            codec.read(copy, data.size(), format, dims, levels, bits, palette);
            MemFree(bits);
        }
        MemFree(copy);
    };
    const size_t step = file.size() > 600 ? file.size() / 300 : 1;
    for (size_t n = 0; n < file.size(); n += (n < 200 ? 1 : step))
        attempt(std::vector<uint8_t>(file.begin(), file.begin() + n));
    TestRng rng(0xBADF00D);
    for (unsigned i = 0; i < corruptions; ++i)
    {
        std::vector<uint8_t> damaged = file;
        const unsigned edits = 1 + rng.Next() % 4;
        for (unsigned e = 0; e < edits; ++e)
        {
            // Headers are where the interesting faults are: aim half of the edits there.
            const size_t at = (rng.Next() & 1) ? rng.Next() % (file.size() < 160 ? file.size() : 160)
                                               : rng.Next() % file.size();
            damaged[at] = (rng.Next() & 3) ? (uint8_t)rng.Next() : (uint8_t)(damaged[at] ^ 0x80);
        }
        attempt(damaged);
    }
}

// ImageMagick's convert, or empty when it is not installed. The real program is looked up by
// its Debian names; a "convert" elsewhere in the path may be something else.
inline std::string TestImageMagick()
{
    for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/convert-im7.q16", "/usr/bin/magick"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

// Decodes a file with ImageMagick into 8-bit RGBA rows (top row first). False when the tool
// failed.
inline bool TestMagickDecode(const std::string& tool, const std::vector<uint8_t>& file,
                             const char* type, unsigned width, unsigned height,
                             std::vector<uint8_t>* rgba)
{
    TempDir dir;
    const std::string in = dir.File(std::string("in.") + type), out = dir.File("out.rgba");
    WriteFileBytes(in, file);
    const std::string command = tool + " " + type + ":" + in + "[0] -depth 8 rgba:" + out + " 2>/dev/null";
    if (system(command.c_str()) != 0)
        return false;
    std::string bytes = ReadFileBytes(out);
    if (bytes.size() != (size_t)width * height * 4)
        return false;
    rgba->assign(bytes.begin(), bytes.end());
    return true;
}
