/*
 * Tests the process helpers (command line, single-instance lock, GUIDs) and the store for one
 * login. The two fixtures point an XDG directory variable at a temporary directory, so the tests
 * can predict a file's path and then hold, write or inspect that file directly. Results come back
 * through return values, out parameters and callbacks, and the tests check that these agree.
 */
#include "Base/Os/Exe/OsCred.h"
#include "Base/Os/Exe/OsProcess.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

TEST(OsCmdGetLine, HoldsTheProgramAndItsArguments)
{
    const char16_t* line = OsCmdGetLine();
    ASSERT_TRUE(line);
    EXPECT_TRUE(StrStr(line, u"TestsBaseOsExe")) << "the program comes first";
    // Compares pointers, not text: a second call must hand back the same buffer.
    EXPECT_EQ(OsCmdGetLine(), line) << "captured once";
}

class OsSingleInstanceTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The finder and the instance state outlive a single call, so both are cleared before the
        // next test.
        OsSingleInstanceSetFindProc(nullptr);
        OsSingleInstanceResetForTests();
    }
    std::string LockFile(const char* title) const
    {
        return m_dir.Path() + "/TS-Mutex-Window-" + title + ".lock";
    }

    // Must stay declared before m_runtime, whose initializer calls m_dir.Path(); members are built
    // in declaration order.
    TempDir m_dir;
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_dir.Path()};
};

std::atomic<int> s_finds;
int FindWindow(const char* title)
{
    ++s_finds;
    return std::string(title) == "Orrendel Quenmar";
}

TEST_F(OsSingleInstanceTest, TheFirstCopyHoldsTheLockAndASecondFindsItsWindow)
{
    int failed = -1;
    EXPECT_EQ(OsSingleInstance("Orrendel Quenmar", &failed), 0);
    EXPECT_EQ(failed, 0);
    s_finds = 0;
    OsSingleInstanceSetFindProc(FindWindow);
    // Same title, same process: the lock taken above makes this call return 1. As failed stays 0,
    // that means "already running", not an error.
    EXPECT_EQ(OsSingleInstance("Orrendel Quenmar", &failed), 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(s_finds, 1);
}

TEST_F(OsSingleInstanceTest, ALockReleasedNormallyIsTaken)
{
    // Another copy holds the lock and lets go of it the ordinary way.
    const int other = open(LockFile("Game").c_str(), O_RDWR | O_CREAT, 0600);
    // flock locks belong to the open file description, so this separate open conflicts with the
    // call below even within one process.
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        flock(other, LOCK_UN);
        close(other);
    });
    const auto start = std::chrono::steady_clock::now();
    int failed = -1;
    EXPECT_EQ(OsSingleInstance("Game", &failed), 0);
    EXPECT_EQ(failed, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Joining is required, as destroying a joinable std::thread ends the program. The checks above
    // are EXPECTs, so a failure still gets here.
    release.join();
}

TEST_F(OsSingleInstanceTest, ALockThatCannotBeMadeFails)
{
    // Overrides the fixture's value with a directory that doesn't exist, so the lock file can't be
    // created there.
    ScopedEnv missing("XDG_RUNTIME_DIR", m_dir.Path() + "/missing");
    int failed = 0;
    EXPECT_EQ(OsSingleInstance("Game", &failed), 1);
    EXPECT_EQ(failed, 1);
}

TEST(OsCreateGuid, MakesDistinctRandomGuids)
{
    Guid a, b;
    ASSERT_EQ(OsCreateGuid(&a), 1);
    ASSERT_EQ(OsCreateGuid(&b), 1);
    EXPECT_NE(memcmp(&a, &b, sizeof(a)), 0);
    // The version is the top four bits of data3: 0x4abc >> 12 is 4. The variant is the top two
    // bits of data4[0], so 0x80 to 0xBF give 2.
    EXPECT_EQ(a.data3 >> 12, 4) << "version 4";
    EXPECT_EQ(a.data4[0] >> 6, 2) << "variant 10";
}

// ----- The stored login.

struct Read
{
    int calls = 0;
    bool present = false;
    std::u16string user, password;
};

// A null credential means no login. The strings are copied here, so Read doesn't depend on the
// credential after the callback.
void OnRead(const OsCredential* credential, void* userData)
{
    Read* read = (Read*)userData;
    ++read->calls;
    read->present = credential != nullptr;
    if (credential)
    {
        read->user = credential->userName;
        read->password = credential->password;
    }
}

void OnResult(int succeeded, void* userData)
{
    *(int*)userData = succeeded;
}

class OsCredTest : public ::testing::Test
{
protected:
    std::string File() const { return m_dir.Path() + "/Orrendel/Credential"; }
    void WriteRaw(const std::string& bytes)
    {
        // Fails harmlessly when the directory is left from an earlier case; "wb" then truncates
        // the old file.
        mkdir((m_dir.Path() + "/Orrendel").c_str(), 0700);
        FILE* f = fopen(File().c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // The callback writes to a local, so it must run before OsCredRead returns, and exactly once.
    Read DoRead()
    {
        Read read;
        OsCredRead(OnRead, &read);
        EXPECT_EQ(read.calls, 1);
        return read;
    }

    TempDir m_dir;
    ScopedEnv m_data{"XDG_DATA_HOME", m_dir.Path()};
};

// Little-endian: 18 becomes the bytes 12 00 00 00 in hex.
std::string U32(uint32_t v)
{
    return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}
std::string Utf16(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += std::string{(char)c, (char)(c >> 8)};
    return out;
}

TEST_F(OsCredTest, WritesReadsAndDeletesTheLogin)
{
    EXPECT_FALSE(DoRead().present);
    int result = -1;
    EXPECT_EQ(OsCredWrite(u"player@example.com", u"p\u00E4ssw\u00F6rd", OnResult, &result), 1);
    EXPECT_EQ(result, 1);

    // The first two lengths count UTF-16 units (8 and 18), but the password's counts bytes: 8
    // characters give 16.
    const std::string expected = "OCRD" + U32(1) + U32(8) + Utf16(u"Orrendel") + U32(18) +
                                 Utf16(u"player@example.com") + U32(16) +
                                 Utf16(u"p\u00E4ssw\u00F6rd");
    EXPECT_EQ(ReadFileBytes(File()), expected);
    struct stat st;
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((m_dir.Path() + "/Orrendel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const Read read = DoRead();
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.user, u"player@example.com");
    EXPECT_EQ(read.password, u"p\u00E4ssw\u00F6rd");

    EXPECT_EQ(OsCredDelete(nullptr, nullptr), 1);
    EXPECT_FALSE(DoRead().present);
    // Nothing is left to delete. result still holds 1 from the write, so the 0 must come from this
    // callback.
    EXPECT_EQ(OsCredDelete(OnResult, &result), 0);
    EXPECT_EQ(result, 0);
}

TEST_F(OsCredTest, DamagedOrOddFilesReadAsNoLogin)
{
    // A valid start up to the user name; each case adds or damages the rest.
    const std::string head = "OCRD" + U32(1) + U32(8) + Utf16(u"Orrendel") + U32(1) + Utf16(u"u");
    const std::string cases[] = {
        head + U32(3) + "abc",                 // a secret of an odd size
        head + U32(0),                         // an empty secret
        head + U32(4) + "ab",                  // cut short
        head.substr(0, 10),                    // cut in the header
        "XXXX" + head.substr(4) + U32(2) + "ab", // not this format
    };
    for (const std::string& bytes : cases)
    {
        WriteRaw(bytes);
        EXPECT_FALSE(DoRead().present);
    }
    // The same head with a whole two-byte secret does read, so the rejections above come from the
    // damage. Bytes 61 62 form the single unit 0x6261.
    WriteRaw(head + U32(2) + "ab");
    const Read read = DoRead();
    EXPECT_TRUE(read.present);
    EXPECT_EQ(read.password, u"\u6261");
}

} // namespace
