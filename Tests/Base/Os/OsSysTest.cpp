/*
 * Checks the facts gathered about the machine and its user, mostly with tables of inputs and
 * expected results. Processor detection is fed by a replaceable CPUID function that reads from
 * s_cpu, so s_cpu must be set before each such call; other tests compare with what the running
 * system reports. Video and sound facts are deposited first and then read back through the system
 * record. Some tests change state shared by the process, such as the locale environment or the
 * media shell's presence, and the order of their calls matters.
 */
#include "Base/Os/OsSys.h"

#include "Base/Os/Exe/ExeCpu.h"
#include "Base/Rtl/Str.h"
#include "Platform/MediaShell/MediaShell.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A processor described by four leaves: 0, 1, 0x80000000 and 0x80000001.
struct FakeCpu
{
    // One row for each leaf in the order above, holding EAX, EBX, ECX and EDX.
    uint32_t leaves[4][4];
};
// The CPUID callback has no context argument, so the processor is passed through this pointer. It
// points to a local of the test loop and is valid only within that round.
const FakeCpu* s_cpu;

void FakeCpuId(uint32_t leaf, uint32_t regs[4])
{
    // Leaves other than the first three fall to the last row.
    const unsigned index = leaf == 0 ? 0 : leaf == 1 ? 1 : leaf == 0x80000000 ? 2 : 3;
    memcpy(regs, s_cpu->leaves[index], 16);
}

// Vendor text as CPUID leaf 0 gives it: EBX, EDX, ECX.
void SetVendor(uint32_t regs[4], const char* vendor)
{
    // "GenuineIntel" is split into "Genu" for EBX, "ineI" for EDX and "ntel" for ECX.
    memcpy(&regs[1], vendor, 4);
    memcpy(&regs[3], vendor + 4, 4);
    memcpy(&regs[2], vendor + 8, 4);
}

} // namespace

TEST(OsSystemInfoFillCpu, FeatureBitsFollowTheLeaves)
{
    const uint32_t everyEdx = 1u << 4 | 1u << 15 | 1u << 18 | 1u << 23 | 1u << 25 | 1u << 26 | 1u << 28;
    struct Case
    {
        const char* vendor;
        uint32_t maxLeaf, leaf1Eax, ecx, edx, maxExtended, extendedEdx;
        uint16_t features;
        uint16_t signature;
    };
    // In the first row the seven EDX bits and the two bits of ECX 0x81 give nine features, the
    // nine bits of 0x3FE. The signature keeps the low 12 bits of leaf 1's EAX: 0x306A9 becomes
    // 0x6A9. The last two rows set bits in leaves that the reported maximum rules out, and these
    // must be ignored.
    const Case cases[] = {
        {"GenuineIntel", 1, 0x306A9, 0x81, everyEdx, 0x80000008, 1u << 31, 0x3FE, 0x6A9},
        {"AuthenticAMD", 1, 0xF21, 0, 0, 0x80000001, 1u << 31, OS_CPU_3DNOW, 0xF21},
        {"AuthenticAMD", 1, 0xF21, 0, 0, 0x80000000, 1u << 31, 0, 0xF21}, // no extended leaf
        {"GenuineIntel", 0, 0x6A9, 0x81, everyEdx, 0, 0, 0, 0},           // no leaf 1
    };
    for (const Case& c : cases)
    {
        FakeCpu cpu = {};
        cpu.leaves[0][0] = c.maxLeaf;
        SetVendor(cpu.leaves[0], c.vendor);
        cpu.leaves[1][0] = c.leaf1Eax;
        cpu.leaves[1][2] = c.ecx;
        cpu.leaves[1][3] = c.edx;
        cpu.leaves[2][0] = c.maxExtended;
        cpu.leaves[3][3] = c.extendedEdx;
        s_cpu = &cpu;
        OsSystemInfo info = {};
        OsSystemInfoFillCpu(&info, FakeCpuId, 0);
        EXPECT_EQ(info.cpuFeatures, c.features) << c.vendor << " " << c.maxLeaf;
        EXPECT_EQ(info.cpuSignature, c.signature);
        EXPECT_EQ(std::string(info.cpuVendor, 12), c.vendor);
        EXPECT_EQ(info.cpuMhz, 0);
    }

    // A processor without CPUID.
    OsSystemInfo info;
    // Filled with a pattern, so the zeros expected below can only come from the function writing
    // them.
    memset(&info, 0xAA, sizeof(info));
    OsSystemInfoFillCpu(&info, nullptr, 1);
    EXPECT_EQ(info.cpuFeatures, 0);
    EXPECT_EQ(info.cpuMhz, 0);
    EXPECT_EQ(std::string(info.cpuVendor, 12), std::string(12, '\0'));
    EXPECT_GE(info.processors, 1);
}

TEST(OsGetSystemInfo, FillsTheRecordWithTheDepositedFacts)
{
    OsVideoInfo video = {0x1234, 0x10DE, 2048, "Adapter", "31.0.15"};
    OsSetVideoInfo(&video);
    // The three numbers are packed into one: 0x1234 in the upper 16 bits, 0xABC in the next 12 and
    // 0x5 in the lowest 4, giving 0x1234ABC5.
    OsSetSoundInfo("Speakers (High Definition Audio)", "Driver", 0xABC, 0x1234, 0x5);

    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.version, 3);
    EXPECT_EQ(info.size, 180);
    EXPECT_EQ(info.processors, sysconf(_SC_NPROCESSORS_ONLN));
    char vendor[12];
    ExeCpuGetVendor(vendor);
    EXPECT_EQ(memcmp(info.cpuVendor, vendor, 12), 0);
    // The clock rate is checked only where the processor reports a time-stamp counter.
    if (info.cpuFeatures & OS_CPU_TSC)
    {
        EXPECT_GT(info.cpuMhz, 100);
    }
    EXPECT_GT(info.memoryMb, 0u);
    EXPECT_EQ(info.directXLevel, 0x9020);
    // The back end's ids are stored the other way round.
    EXPECT_EQ(info.videoId1, 0x1234u);
    EXPECT_EQ(info.videoId2, 0x10DEu);
    EXPECT_EQ(info.videoMemoryMb, 2048u);
    EXPECT_STREQ(info.videoName, "Adapter");
    EXPECT_STREQ(info.videoName2, "31.0.15");
    EXPECT_STREQ(info.soundName, "Speakers (High Definiti"); // 23 characters and the terminator
    EXPECT_STREQ(info.soundName2, "Driver");
    EXPECT_EQ(info.soundInfo, 0x1234ABC5u);
}

TEST(OsDirectXLevel, ComparesWithinAMajorVersion)
{
    struct Case
    {
        uint64_t d3d9, d3d8, ddraw;
        uint16_t level;
    };
    // The rows sit on both sides of each limit: build 1157 gives 0x8161, 1156 down to 881 give
    // 0x8120, and 880 leaves the decision to the ddraw version. Major version 4 has limits of its
    // own.
    const Case cases[] = {
        {OsFileVersion(5, 3, 2600, 5512), 0, 0, 0x9020},
        {0, OsFileVersion(5, 1, 2600, 1157), 0, 0x8161},
        {0, OsFileVersion(5, 1, 2600, 1156), 0, 0x8120},
        {0, OsFileVersion(5, 1, 2600, 881), 0, 0x8120},
        {0, OsFileVersion(5, 1, 2600, 880), OsFileVersion(5, 1, 2258, 400), 0x8020},
        {0, OsFileVersion(4, 8, 1, 901), 0, 0x8161},
        {0, OsFileVersion(4, 8, 1, 881), 0, 0x8120},
        {0, OsFileVersion(4, 8, 1, 880), OsFileVersion(4, 8, 0, 400), 0x8020},
        {0, OsFileVersion(6, 0, 0, 0), OsFileVersion(4, 8, 0, 399), 0}, // another major counts for nothing
        {0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsDirectXLevel(c.d3d9, c.d3d8, c.ddraw), c.level) << std::hex << c.d3d8 << " " << c.ddraw;
}

TEST(OsLocale, LanguageAndCountryClasses)
{
    // The low 10 bits of an LCID are the language, the rest the variant. Chinese needs both:
    // 0x0404, 0x0C04 and 0x1404 are class 6, 0x0804 and 0x1004 class 7, and plain 0x0004 falls to
    // 0, as does the unlisted 0x0413.
    const struct
    {
        uint32_t lcid;
        int language;
    } languages[] = {{0x0409, 0}, {0x0412, 1}, {0x040C, 2}, {0x0407, 3}, {0x0410, 4}, {0x0C0A, 5},
                     {0x0403, 5}, {0x042D, 5}, {0x0456, 5}, {0x0404, 6}, {0x0C04, 6}, {0x1404, 6},
                     {0x0804, 7}, {0x1004, 7}, {0x0004, 0}, {0x0411, 8}, {0x0415, 9}, {0x0419, 10},
                     {0x0413, 0}};
    for (const auto& c : languages)
        EXPECT_EQ(OsLanguageFromLcid(c.lcid), c.language) << std::hex << c.lcid;

    // Encoding and modifier after the name do not matter. A name without an entry, such as nl_NL,
    // gets 0x0409, the same as "C".
    const struct
    {
        const char* locale;
        uint32_t lcid;
    } locales[] = {{"zh_HK.UTF-8", 0x0C04}, {"zh_SG", 0x1004}, {"zh_TW.Big5", 0x0404}, {"ca_ES.UTF-8@valencia", 0x0403},
                   {"ko_KR.UTF-8", 0x0412}, {"C", 0x0409},       {"POSIX", 0x0409},      {"nl_NL.UTF-8", 0x0409},
                   {"zh", 0x0004}};
    for (const auto& c : locales)
        EXPECT_EQ(OsLcidFromLocale(c.locale), c.lcid) << c.locale;

    const struct
    {
        unsigned codePage;
        int cls;
    } codePages[] = {{932, 5}, {936, 4}, {949, 2}, {950, 3}, {1250, 6}, {1251, 7}, {1252, 1}, {1253, 0}};
    for (const auto& c : codePages)
        EXPECT_EQ(OsCodePageClass(c.codePage), c.cls) << c.codePage;
    EXPECT_EQ(OsGetCodePageClass(), 1);

    {
        // LC_ALL outranks the other locale variables, so the result does not depend on the
        // machine's settings. zh_HK becomes 0x0C04 and so language class 6.
        ScopedEnv all("LC_ALL", "zh_HK.UTF-8");
        EXPECT_EQ(OsGetUserLanguage(), 6);
        EXPECT_EQ(OsGetCountryClass(), -1);
    }
    {
        ScopedEnv all("LC_ALL", "ko_KR.UTF-8");
        EXPECT_EQ(OsGetUserLanguage(), 1);
        EXPECT_EQ(OsGetCountryClass(), 1);
    }
    {
        ScopedEnv all("LC_ALL", "fr_CA.UTF-8");
        EXPECT_EQ(OsGetUserLanguage(), 2);
        EXPECT_EQ(OsGetCountryClass(), 0);
    }
}

TEST(OsGetNames, MatchTheSystem)
{
    char host[64] = {};
    // The zeroed buffer and the size less one keep the name terminated even if it is cut.
    gethostname(host, sizeof(host) - 1);
    char16_t name[64];
    OsGetComputerName(name, 64);
    char narrow[64];
    StrToUtf8(narrow, name, sizeof(narrow));
    // The computer name is held to 15 characters, so a longer host name is compared by its
    // beginning.
    EXPECT_EQ(std::string(narrow), std::string(host).substr(0, 15));

    OsGetUserName(name, 64);
    StrToUtf8(narrow, name, sizeof(narrow));
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_STREQ(narrow, pw->pw_name);
}

// Files the program writes beside itself may be read and run by everyone, changed by their owner
// only: never writable by the world.
TEST(OsFileGrantAll, TakesAwayWritesOfOthers)
{
    TempDir dir;
    const struct
    {
        // The result is the old mode with 0644 added and the write bits of group and others
        // removed. Run bits are not added: 0700 becomes 0744.
        mode_t before, after;
    } cases[] = {{0666, 0644}, {0777, 0755}, {0600, 0644}, {0700, 0744}, {0644, 0644}};
    for (const auto& c : cases)
    {
        const std::string path = dir.File("file");
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fclose(file);
        // Set explicitly, because the mode of a newly created file depends on the umask.
        chmod(path.c_str(), c.before);
        const std::u16string wide(path.begin(), path.end());
        EXPECT_EQ(OsFileGrantAll(wide.c_str()), 1);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // The mask drops the file-type bits that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
        remove(path.c_str());
    }
    EXPECT_EQ(OsFileGrantAll(u"/no/such/file"), 0);
}

TEST(OsLaunchMediaCenter, OpensTheShellOnlyOnAMediaCentre)
{
    MediaShellSetPresentForTests(0);
    OsLaunchMediaCenter();
    // The open count is not reset here, so the test relies on nothing having opened the shell
    // earlier in the process.
    EXPECT_EQ(MediaShellGetOpenCount(), 0u);
    MediaShellSetPresentForTests(1);
    OsLaunchMediaCenter();
    EXPECT_EQ(MediaShellGetOpenCount(), 1u);
    // Puts the presence back to 0 for tests that run later in the same process.
    MediaShellSetPresentForTests(0);
}
