// A greyed page picture, read back from the graphics core: the colour mostly taken out and the
// whole picture dimmed. The expectations follow from the adjustment's meaning alone: a grey
// texel has no colour to lose and keeps four fifths of its brightness; a pure red texel keeps
// about three tenths of its spread between channels.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/Gr/GrTexels.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Ui/Book/BkFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

constexpr uint32_t PICTURE = 0x7200;

class BkArtGreyed : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        // Left half mid grey, right half pure red.
        m_archive->Put(PICTURE, ddsfile::Argb(64, 64,
                                              [](unsigned x, unsigned)
                                              { return x < 32 ? 0xFF808080u : 0xFFFF0000u; }));
    }
    void TearDown() override
    {
        m_archive.reset();
        GrCoreTest::TearDown();
        ExeIoShutdown();
    }

    TempDir m_dir;
    std::unique_ptr<CTestArchive> m_archive;
};

int IChannel(uint32_t argb, int shift)
{
    return (int)((argb >> shift) & 0xFF);
}

} // namespace

TEST_F(BkArtGreyed, APictureLosesMostOfItsColourAndAFifthOfItsBrightness)
{
    const HGrTexture texture = BkArtGreyedTexture(PICTURE);
    ASSERT_TRUE(texture);
    Coord2u dims{};
    const std::vector<uint32_t> texels = GrTestReadTexels(texture, &dims);
    HandleClose(texture);
    ASSERT_EQ(dims.x, 64u);
    ASSERT_EQ(texels.size(), 64u * 64u);

    const uint32_t grey = texels[(size_t)20 * 64 + 10], red = texels[(size_t)20 * 64 + 50];
    for (const int shift : {0, 8, 16})
        EXPECT_NEAR(IChannel(grey, shift), 0x80 * 8 / 10, 4) << std::hex << grey;
    const int r = IChannel(red, 16), g = IChannel(red, 8), b = IChannel(red, 0);
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    EXPECT_GT(r, g) << std::hex << red << ": still reddish";
    EXPECT_NEAR(spread, 255 * 3 / 10, 20) << std::hex << red;
    EXPECT_EQ(red >> 24, 0xFFu) << "the alpha stays";
}
