#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/OsSys.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/Profile.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Param/Param.h"
#include "Vy/Pref/PrConst.h"
#include "Vy/Pref/PrData.h"
#include "Vy/Pref/Pref.h"

#include <string>

namespace
{

// A data archive in a temporary folder, the default archive while the test runs.
class PrefLocalFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = ProgramPathOf(m_dir.File("Vy.dat"));
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
        ParamParseTextForTests(u"");
    }

    void TearDown() override
    {
        FileSetDefaultArchive(HArchive());
        HandleClose(m_archive);
        EXPECT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(m_path.c_str()); }, 10000));
        ParamParseTextForTests(u"");
        ExeIoShutdown();
    }

    TempDir m_dir;
    std::u16string m_path;
    HArchive m_archive;
};

TEST_F(PrefLocalFile, DefaultsThenTheLocalFileThenTheParameters)
{
    PrefInit();
    EXPECT_EQ(PrefGetValue(14), 1024u); // ScreenSizeX
    EXPECT_EQ(PrefGetValue(39), 100u);  // VolMaster
    EXPECT_EQ(PrefGetValue(3), 18u);    // DistrictLastVisitedLanguage
    EXPECT_EQ(PrefGetValue(10), (uint32_t)OsGetUserLanguage());
    EXPECT_EQ(PrefGetEnum(3), 3u);      // ShaderQuality
    EXPECT_EQ(PrefGetEnum(6), 0u);      // UiScale: the value 0, index 1
    EXPECT_EQ(PrefGetEnumIndex(6), 1u);
    EXPECT_EQ(PrefGetFlag(23), 1u);     // account flag set by default
    EXPECT_EQ(PrefGetFlag(11), 1u);     // character flag set by default
    EXPECT_EQ(PrefGetFlag(49), 0u);
    EXPECT_EQ(PrefGetFlag(46), 1u);     // Windowed, local
    EXPECT_EQ(PrefGetValue(41), 2u);    // MobileUiScale

    // Local rows go to archive file 3 and come back; server rows do not.
    PrefSetFlagRaw(46, 0, 0);
    PrefSetEnumIndex(6, 4, 0);
    PrefSetValueRaw(27, 33, 0);
    PrefSetValueRaw(41, (uint32_t)-1, 0);
    PrefSetStringRaw(0, u"ann@example.com", 0);
    PrefSetFlagRaw(23, 0, 0);
    PrefDataSaveLocal();
    PrefInit();
    EXPECT_EQ(PrefGetFlag(46), 0u);
    EXPECT_EQ(PrefGetEnumIndex(6), 4u);
    EXPECT_EQ(PrefGetValue(27), 33u);
    EXPECT_EQ(PrefGetValue(41), (uint32_t)-1);
    EXPECT_EQ(std::u16string(PrefGetString(0)), u"ann@example.com");
    EXPECT_EQ(PrefGetFlag(23), 1u);

    // The file as text: the section and the keys named after the rows.
    HProfile profile = ProfileCreate();
    char16_t name[8];
    FileMakeArchivePath(3, name);
    ASSERT_TRUE(ProfileLoadFile(profile, name));
    EXPECT_EQ(ProfileGetUnsigned(profile, u"Prefs", u"VolMusic", 0, 0), 33u);
    EXPECT_EQ(ProfileGetUnsigned(profile, u"Prefs", u"UiScale", 0, 0), 4u);
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"Prefs", u"Email", u"", 0)), u"ann@example.com");
    EXPECT_EQ(ProfileGetUnsigned(profile, u"Prefs", u"Windowed", 7, 0), 0u);
    HandleClose(profile);

    // uisizenormal overrides the stored scales; prefresetlocal skips the file.
    ParamParseTextForTests(u"-uisizenormal");
    PrefInit();
    EXPECT_EQ(PrefGetEnum(6), 0u);
    EXPECT_EQ(PrefGetValue(41), 2u);
    EXPECT_EQ(PrefGetValue(27), 33u);
    ParamParseTextForTests(u"-prefresetlocal");
    PrefInit();
    EXPECT_EQ(PrefGetValue(27), 75u);
    EXPECT_EQ(PrefGetFlag(46), 1u);
}

} // namespace
