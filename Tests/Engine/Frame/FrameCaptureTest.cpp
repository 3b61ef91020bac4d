// Playback into a "Capture" folder writes every drawn frame as a numbered bitmap.
#include "FrameDeviceSupport.h"

#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using frtest::IPostClientSize;
using frtest::IRecords;
using frtest::s_device;

constexpr uint32_t WIDTH = 640;
constexpr uint32_t HEIGHT = 480;

// The frame the back end hands back, ARGB 8888, top row first: every pixel its own colour.
uint32_t IPixel(uint32_t x, uint32_t y)
{
    return 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x >> 8) * 64 + (y >> 8) * 16);
}

uint32_t ILe(const std::string& f, size_t at, unsigned bytes)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v |= (uint32_t)(uint8_t)f[at + i] << (8 * i);
    return v;
}

// The pixels (0xRRGGBB, top row first) of an uncompressed 24-bit bitmap file, read by its
// layout: 14-byte file header, 40-byte info header, rows bottom-up in BGR padded to 4 bytes.
// Empty when the file is not such a bitmap of the expected size.
std::vector<uint32_t> IReadBmp24(const std::string& f, uint32_t width, uint32_t height)
{
    const uint32_t stride = (width * 3 + 3) & ~3u;
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || ILe(f, 14, 4) != 40 ||
        ILe(f, 18, 4) != width || ILe(f, 22, 4) != height || ILe(f, 26, 2) != 1 ||
        ILe(f, 28, 2) != 24 || ILe(f, 30, 4) != 0 || ILe(f, 10, 4) + stride * height > f.size())
        return {};
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y)
    {
        const size_t row = ILe(f, 10, 4) + (size_t)(height - 1 - y) * stride;
        for (uint32_t x = 0; x < width; ++x)
            pixels.push_back(ILe(f, row + 3 * x, 3));
    }
    return pixels;
}

// Waits until the file layer has closed the file (writes finish in the background).
void IWaitClosed(const std::string& native)
{
    char16_t full[MAX_PATH];
    ASSERT_TRUE(PathFromString(full, FromUtf8(native).c_str(), MAX_PATH));
    EXPECT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(full); }));
}

class FrameCaptureTest : public frtest::FrameDeviceFixture
{
protected:
    void SetUp() override
    {
        FrameDeviceFixture::SetUp();
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
        m_cwd = cwd;
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        for (uint32_t y = 0; y < HEIGHT; ++y)
            for (uint32_t x = 0; x < WIDTH; ++x)
                m_pixels.push_back(IPixel(x, y));
        m_recorder->SetPixels(m_pixels.data(), GR_FORMAT_ARGB8888, WIDTH, HEIGHT, WIDTH * 4);
    }

    void TearDown() override
    {
        FrameDeviceFixture::TearDown();
        ExeIoShutdown();
        EXPECT_EQ(chdir(m_cwd.c_str()), 0);
    }

    // A recorded session of three drawn frames; the recording then plays back.
    void RecordAndReplay()
    {
        const std::string log = m_dir.File("session.evt");
        StartLive(FromUtf8(log).c_str());
        IPostClientSize(800, 600);
        for (int i = 0; i < 3; ++i)
            ScheduleAfter(16);
        EndContext();
        IWaitClosed(log);
        m_recorder->TakeDump();
        Replay(FromUtf8(log).c_str());
    }

    TempDir m_dir;
    std::string m_cwd;
    std::vector<uint32_t> m_pixels;
};

TEST_F(FrameCaptureTest, EveryDrawnFrameBecomesANumberedBitmap)
{
    ASSERT_EQ(mkdir("Capture", 0700), 0);
    RecordAndReplay();
    // Capture runs the device at 640 x 480.
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH), WIDTH);
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT), HEIGHT);
    std::vector<std::string> records = IRecords(m_recorder->TakeDump());
    EXPECT_EQ(std::count(records.begin(), records.end(), "READ_PIXELS"), 3);
    EXPECT_EQ(std::count(records.begin(), records.end(), "PRESENT"), 3);

    for (const char* name : {"00000000.bmp", "00000001.bmp", "00000002.bmp"})
    {
        SCOPED_TRACE(name);
        const std::string path = m_dir.File(std::string("Capture/") + name);
        IWaitClosed(path);
        const std::vector<uint32_t> rgb = IReadBmp24(ReadFileBytes(path), WIDTH, HEIGHT);
        ASSERT_EQ(rgb.size(), m_pixels.size());
        unsigned wrong = 0;
        for (size_t i = 0; i < rgb.size(); ++i)
            wrong += rgb[i] != (m_pixels[i] & 0xFFFFFF);
        EXPECT_EQ(wrong, 0u);
    }
    EXPECT_TRUE(ReadFileBytes(m_dir.File("Capture/00000003.bmp")).empty());
}

TEST_F(FrameCaptureTest, WithoutACaptureFolderPlaybackOnlyDraws)
{
    RecordAndReplay();
    std::vector<std::string> records = IRecords(m_recorder->TakeDump());
    EXPECT_EQ(std::count(records.begin(), records.end(), "READ_PIXELS"), 0);
    EXPECT_EQ(std::count(records.begin(), records.end(), "PRESENT"), 3);
    EXPECT_EQ(GrDeviceGetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH), 0u);
}

} // namespace
