/*
 * Takes the music library adapter through three setups: no registry value, a folder without a
 * module, and a folder with a fake library. The fixture redirects both registry roots to files in
 * a temporary folder, so the outcome depends only on what the test writes. A path has to be set
 * before ArtistryInit, and the state is then checked after each step.
 */
#include "Engine/Sound/SndArtistry.h"

#include "Base/Os/Install/OsReg.h"
#include "Platform/Registry/Reg.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Registry roots in a temporary folder; "Software\DirectSong\MusicPath" names `folder` when given.
class ArtistryAdapter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegSetRootFile(REG_ROOT_CURRENT_USER, m_dir.File("user.reg").c_str());
        RegSetRootFile(REG_ROOT_LOCAL_MACHINE, m_dir.File("machine.reg").c_str());
    }
    // A failed ASSERT leaves the test body early, so the shutdown is done here, before the roots
    // are changed.
    void TearDown() override
    {
        ArtistryShutdown();
        RegSetRootFile(REG_ROOT_CURRENT_USER, nullptr);
        RegSetRootFile(REG_ROOT_LOCAL_MACHINE, nullptr);
    }
    void SetMusicPath(const std::string& folder)
    {
        RegKey* key = OsRegCreateKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"Software\\DirectSong",
                                     REG_KEY_ALL_ACCESS);
        OsRegSetString(key, u"MusicPath", ProgramPathOf(folder).c_str());
        OsRegCloseKey(key);
    }
    TempDir m_dir;
};

TEST_F(ArtistryAdapter, AbsentWithoutMusicPath)
{
    EXPECT_EQ(ArtistryInit(), 0);
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_STATE_ABSENT);
    int context[6] = {1};
    EXPECT_EQ(ArtistryOpen(context), 0u);
}

TEST_F(ArtistryAdapter, FolderWithoutModuleIsUnusable)
{
    SetMusicPath(m_dir.Path());
    EXPECT_EQ(ArtistryInit(), 0);
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_STATE_UNUSABLE);
    ArtistryShutdown();
    // Shutting down does not turn the unusable state back into absent.
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_STATE_UNUSABLE);
}

TEST_F(ArtistryAdapter, DrivesTheLibrary)
{
    SetMusicPath(FAKE_ARTISTRY_DIR);
    ASSERT_EQ(ArtistryInit(), 1);
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_STATE_READY);
    int context[6] = {1, 0, 0, 0, 0, 0};
    uint32_t a = ArtistryOpen(context);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_STATE_STREAMING);
    WAVEFORMATEX fmt{};
    ASSERT_EQ(ArtistryQueryFormat(a, &fmt), 1);
    EXPECT_EQ(fmt.nSamplesPerSec, 22050u);
    EXPECT_EQ(fmt.nChannels, 2);
    std::vector<uint8_t> buf(4096);
    // A read may return less than asked: 2000 of the 4096 bytes here.
    EXPECT_EQ(ArtistryRead(a, buf.data(), 4096), 2000u);
    EXPECT_EQ(ArtistryQueryVolume(a), -300);
    ArtistryClose(a);
    EXPECT_EQ(ArtistryGetState(), ARTISTRY_STATE_READY);
    // A stale id reads nothing; the next stream gets the next id.
    EXPECT_EQ(ArtistryRead(a, buf.data(), 4096), 0u);
    EXPECT_EQ(ArtistryQueryFormat(a, &fmt), 0);
    // Ids are not reused: stream 1 is closed, yet the next one is 2, which keeps the old id stale.
    EXPECT_EQ(ArtistryOpen(context), 2u);
}

} // namespace
