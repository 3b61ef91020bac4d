// Helpers of the texture and image entry point tests: pictures, files written by the tests' own
// TGA and DDS writers (from the file layouts, not our codecs), and a fixture with a device on the
// recording back end, a temporary folder and a log reader.
#pragma once

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTextureLocal.h"

#include "Engine/Gr/Img/ImgFile.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <cstring>
#include <string>
#include <vector>

// Opaque or translucent ARGB 8888 noise.
inline std::vector<uint32_t> TestPixels(Coord2u dims, uint32_t seed, bool opaque = false)
{
    std::vector<uint32_t> p((size_t)dims.x * dims.y);
    TestRng rng(seed);
    for (uint32_t& c : p)
        c = rng.Next() | (opaque ? 0xFF000000u : 0);
    return p;
}

inline void TestPut16(std::vector<uint8_t>* f, size_t at, uint32_t v)
{
    (*f)[at] = (uint8_t)v;
    (*f)[at + 1] = (uint8_t)(v >> 8);
}
inline void TestPut32(std::vector<uint8_t>* f, size_t at, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        (*f)[at + i] = (uint8_t)(v >> (8 * i));
}

// An uncoded 32-bit TGA, rows top first: 18 header bytes and 4 per texel, nothing else.
inline std::vector<uint8_t> TestTga32(Coord2u dims, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> f(18 + argb.size() * 4, 0);
    f[2] = 2; // true colour
    TestPut16(&f, 12, dims.x);
    TestPut16(&f, 14, dims.y);
    f[16] = 32;
    f[17] = 0x28; // 8 alpha bits, top-left origin
    for (size_t i = 0; i < argb.size(); ++i)
        TestPut32(&f, 18 + 4 * i, argb[i]);
    return f;
}

// A DDS file of ARGB 8888 noise written by the DDS writer: with `faces` 6 the other five faces are
// appended (each with all its levels) and the header marked a cube map; `volume` marks a plain
// file a volume instead. `texels` receives every face's levels in file order.
inline std::vector<uint8_t> TestDds(Coord2u dims, unsigned levels, unsigned faces, uint32_t seed,
                                    bool volume = false,
                                    std::vector<std::vector<uint32_t>>* texels = nullptr)
{
    TestRng rng(seed);
    std::vector<uint8_t> f;
    for (unsigned face = 0; face < faces; ++face)
    {
        void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
        for (unsigned level = 0; level < levels; ++level)
        {
            const size_t n = ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, dims, level) / 4;
            std::vector<uint32_t> t(n);
            for (uint32_t& c : t)
                c = rng.Next();
            memcpy(bits[level], t.data(), n * 4);
            if (texels)
                texels->push_back(t);
        }
        TArray<uint8_t> array;
        EXPECT_TRUE(ImgDdsWrite(bits, nullptr, GR_FORMAT_ARGB8888, dims, levels, &array));
        const size_t skip = face ? 128 : 0;
        f.insert(f.end(), array.Ptr() + skip, array.Ptr() + array.Count());
        MemFree(bits);
    }
    if (faces == 6)
        TestPut32(&f, 112, 0x200 | 0xFC00);
    if (volume)
    {
        TestPut32(&f, 112, 0x200000);
        TestPut32(&f, 24, 1); // depth
        TestPut32(&f, 8, f[8] | (f[9] << 8) | (f[10] << 16) | (f[11] << 24) | 0x800000);
    }
    return f;
}

// A device on the recording back end, a folder and a log reader. Files are named in the program's
// path form; the I/O engine stops at the end.
class GrTextureCoreTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_log = LogQueueCreate(0);
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        m_recorder->TakeDump();
    }
    void TearDown() override
    {
        if (m_device)
            HandleClose(m_device);
        LogQueueDestroy(m_log);
        ExeIoShutdown();
        GrCoreTest::TearDown();
    }

    std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        WriteFileBytes(m_dir.File(name), bytes);
        return ProgramPathOf(m_dir.File(name));
    }
    std::u16string PathOf(const std::string& name) { return ProgramPathOf(m_dir.File(name)); }

    void Present() { GrDevicePresent(m_device); }
    const DdiCallbacks& Callbacks() { return m_recorder->Callbacks(1); }
    // Whether a line holding `text` was logged since the last look.
    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }

    static CIGrTexture2dData* Data(HGrTexture texture)
    {
        return static_cast<CIGrTexture2dData*>(IGrTextureFromHandle(texture)->m_data);
    }
    static uint32_t Id(HGrTexture texture) { return IGrTextureGetId(IGrTextureFromHandle(texture)); }

    TempDir m_dir;
    HGrDevice m_device;
    LogQueue* m_log = nullptr;
};
