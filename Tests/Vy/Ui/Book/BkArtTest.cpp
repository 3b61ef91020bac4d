// A greyed page picture, read back from the graphics core: the colour mostly taken out and the
// whole picture dimmed. The expectations follow from the adjustment's meaning alone: a grey
// texel has no colour to lose and keeps four fifths of its brightness; a pure red texel keeps
// about three tenths of its spread between channels.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/Gr/GrTexels.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Ui/Book/BkFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>
#include <memory>

namespace
{

constexpr uint32_t PICTURE = 0x7200;
constexpr uint32_t UI_PICTURE = 0x7201; // a model file whose UI picture differs from its archive texture
constexpr uint32_t UI_PICTURE_STREAM = 1;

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
        m_archive->Put(UI_PICTURE, ddsfile::Argb(64, 64, [](unsigned, unsigned) { return 0xFF0000FFu; }));
        const std::vector<uint8_t> picture =
            ddsfile::Argb(64, 64, [](unsigned x, unsigned) { return x < 32 ? 0xFF808080u : 0xFFFF0000u; });
        const HFile file = FileOpenArchiveId(HArchive(), UI_PICTURE, UI_PICTURE_STREAM, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, picture.data(), (unsigned)picture.size());
        HandleClose(file);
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

// Two texels of a picture: at the left half's middle row and the right half's.
std::pair<uint32_t, uint32_t> ITwoTexels(HGrTexture texture)
{
    Coord2u dims{};
    const std::vector<uint32_t> texels = GrTestReadTexels(texture, &dims);
    HandleClose(texture);
    if (texels.size() != 64u * 64u)
        return {0, 0};
    return {texels[(size_t)20 * 64 + 10], texels[(size_t)20 * 64 + 50]};
}

} // namespace

TEST_F(BkArtGreyed, APictureLosesMostOfItsColourAndAFifthOfItsBrightness)
{
    const HGrTexture texture = BkArtPictureTexture(PICTURE, false, true);
    ASSERT_TRUE(texture);
    const auto [grey, red] = ITwoTexels(texture);
    for (const int shift : {0, 8, 16})
        EXPECT_NEAR(IChannel(grey, shift), 0x80 * 8 / 10, 4) << std::hex << grey;
    const int r = IChannel(red, 16), g = IChannel(red, 8), b = IChannel(red, 0);
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    EXPECT_GT(r, g) << std::hex << red << ": still reddish";
    EXPECT_NEAR(spread, 255 * 3 / 10, 20) << std::hex << red;
    EXPECT_EQ(red >> 24, 0xFFu) << "the alpha stays";
}

// A page whose picture is a UI texture takes the UI texture loader's picture of the file (its
// model's picture), not the archive texture of that id, plain and greyed alike.
TEST_F(BkArtGreyed, AUiTexturePictureComesFromTheUiTextureLoader)
{
    EXPECT_EQ(ITwoTexels(BkArtPictureTexture(UI_PICTURE, false, false)).second, 0xFF0000FFu);
    const auto [plainGrey, plainRed] = ITwoTexels(BkArtPictureTexture(UI_PICTURE, true, false));
    EXPECT_EQ(plainGrey, 0xFF808080u);
    EXPECT_EQ(plainRed, 0xFFFF0000u);
    const auto [grey, red] = ITwoTexels(BkArtPictureTexture(UI_PICTURE, true, true));
    EXPECT_NEAR(IChannel(grey, 8), 0x80 * 8 / 10, 4) << std::hex << grey;
    EXPECT_GT(IChannel(red, 16), IChannel(red, 8)) << std::hex << red;
    EXPECT_LT(IChannel(red, 16), 0xF0) << std::hex << red << ": dimmed";
    // The loader's shared picture is left as it was.
    EXPECT_EQ(ITwoTexels(BkArtPictureTexture(UI_PICTURE, true, false)).second, 0xFFFF0000u);
}
