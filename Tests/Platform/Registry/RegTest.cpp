/*
 * Runs the registry layer against files in a temporary folder, one file for each of the two roots.
 * The fixture sets both paths before a test and takes them back after it, because the paths are
 * shared by the whole process. Some tests stay with the key calls, while others write or read the
 * file's bytes themselves, which pins down the layout, the permissions and the reloading after a
 * change from outside. Failures are compared as plain numbers: 2 when a key or value is not found,
 * 5 when access is refused.
 */
#include "Platform/Registry/Reg.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class RegTest : public ::testing::Test
{
protected:
    // Only the paths are set here. The folders don't exist yet, so a test either lets the first
    // created key make them or makes them itself before writing a file by hand.
    void SetUp() override
    {
        m_userFile = m_dir.File("user/Orrendel/Registry");
        m_machineFile = m_dir.File("machine/Orrendel/Registry");
        RegSetRootFile(REG_ROOT_CURRENT_USER, m_userFile.c_str());
        RegSetRootFile(REG_ROOT_LOCAL_MACHINE, m_machineFile.c_str());
    }
    // Runs even after a failed ASSERT, so the roots don't go on pointing at this test's files.
    void TearDown() override
    {
        RegSetRootFile(REG_ROOT_CURRENT_USER, nullptr);
        RegSetRootFile(REG_ROOT_LOCAL_MACHINE, nullptr);
        chmod(m_dir.File("machine").c_str(), 0700);
    }

    static std::u16string ReadString(RegKey* key, const char16_t* name)
    {
        char16_t text[64];
        uint32_t type = 0, bytes = sizeof(text);
        if (RegQueryValue(key, name, &type, text, &bytes) || type != REG_TYPE_SZ)
            return u"<none>";
        // The stored size is in bytes and counts the terminator: "aaaa" is 10 bytes, and 10 / 2 -
        // 1 = 4 characters. The value must have been stored with its terminator.
        return std::u16string(text, bytes / 2 - 1);
    }
    TempDir m_dir;
    std::string m_userFile;
    std::string m_machineFile;
};

// Gives 0 for a path that can't be examined, which matches none of the modes expected below. The
// mask drops the file type and keeps the permission bits.
unsigned Mode(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) ? 0 : st.st_mode & 07777;
}

} // namespace

TEST_F(RegTest, KeysAndValuesRoundTripIgnoringCase)
{
    RegKey* key;
    ASSERT_EQ(RegCreateKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"Software\\Tessaryn\\Orrendel", REG_KEY_ALL_ACCESS,
                           &key),
              0u);
    const char16_t path[] = u"C:\\Games\\Vy";
    // sizeof counts the terminator, so the 11 characters are stored as 24 bytes. The size queries
    // below expect that same number.
    EXPECT_EQ(RegSetValue(key, u"Path", REG_TYPE_SZ, path, sizeof(path)), 0u);
    const uint32_t territory = 0x01020304;
    EXPECT_EQ(RegSetValue(key, u"Territory", REG_TYPE_DWORD, &territory, 4), 0u);
    RegCloseKey(key);

    // Every key on the way was created; names match ignoring case and separators collapse.
    ASSERT_EQ(RegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"SOFTWARE\\\\tessaryn\\", REG_KEY_READ, &key), 0u);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"software\\TESSARYN\\orrendel", REG_KEY_READ, &key),
              0u);
    EXPECT_EQ(ReadString(key, u"PATH"), u"C:\\Games\\Vy");
    uint32_t type, value = 0, bytes = 4;
    EXPECT_EQ(RegQueryValue(key, u"territory", &type, &value, &bytes), 0u);
    EXPECT_EQ(type, REG_TYPE_DWORD);
    EXPECT_EQ(value, territory);

    // Sizes: asked for, and a buffer too small.
    bytes = 0;
    // A null buffer is a question about the size and succeeds.
    EXPECT_EQ(RegQueryValue(key, u"Path", &type, nullptr, &bytes), 0u);
    EXPECT_EQ(bytes, sizeof(path));
    char16_t small[4];
    bytes = sizeof(small);
    // 8 bytes are too few for 24. The call fails, but still reports the size a second attempt
    // needs.
    EXPECT_EQ(RegQueryValue(key, u"Path", &type, small, &bytes), REG_ERROR_MORE_DATA);
    EXPECT_EQ(bytes, sizeof(path));
    EXPECT_EQ(RegQueryValue(key, u"Missing", &type, nullptr, &bytes), 2u);
    // A key opened for reading takes no changes.
    EXPECT_EQ(RegSetValue(key, u"Path", REG_TYPE_SZ, path, sizeof(path)), 5u);
    RegCloseKey(key);

    EXPECT_EQ(RegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"Software\\Other", REG_KEY_READ, &key), 2u);
    // A failed open sets the key to null, so the closed key from above doesn't linger in the
    // variable.
    EXPECT_EQ(key, nullptr);
    // The other root is apart.
    EXPECT_EQ(RegOpenKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software", REG_KEY_READ, &key), 2u);
}

TEST_F(RegTest, DeletingKeysAndValues)
{
    RegKey* root = RegGetRootKey(REG_ROOT_CURRENT_USER);
    RegKey* key;
    // Creates A and A\B on the way, which the deletions below rely on.
    ASSERT_EQ(RegCreateKey(root, u"A\\B\\C", REG_KEY_ALL_ACCESS, &key), 0u);
    const uint32_t one = 1;
    EXPECT_EQ(RegSetValue(key, u"V", REG_TYPE_DWORD, &one, 4), 0u);
    EXPECT_EQ(RegDeleteValue(key, u"v"), 0u);
    EXPECT_EQ(RegDeleteValue(key, u"v"), 2u);
    RegCloseKey(key);

    // A key with subkeys stays.
    EXPECT_EQ(RegDeleteKey(root, u"A\\B"), 5u);
    // The refused deletion must have left the key in place.
    ASSERT_EQ(RegOpenKey(root, u"A\\B", REG_KEY_READ, &key), 0u);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKey(root, u"a\\b\\c"), 0u);
    EXPECT_EQ(RegDeleteKey(root, u"A\\B"), 0u);
    EXPECT_EQ(RegOpenKey(root, u"A\\B", REG_KEY_READ, &key), 2u);
    EXPECT_EQ(RegDeleteKey(root, u"A\\B"), 2u);
    // Deleting the last subkey doesn't take the parent with it.
    ASSERT_EQ(RegOpenKey(root, u"A", REG_KEY_READ, &key), 0u);
    RegCloseKey(key);
}

// The user's file is the user's alone; the machine's is readable by all, and a root this process
// may not write refuses keys opened for writing.
TEST_F(RegTest, FilesAreNeverWritableByOthers)
{
    RegKey* key;
    ASSERT_EQ(RegCreateKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"Software", REG_KEY_ALL_ACCESS, &key), 0u);
    RegCloseKey(key);
    EXPECT_EQ(Mode(m_userFile), 0600u);
    EXPECT_EQ(Mode(m_dir.File("user/Orrendel")), 0700u);

    ASSERT_EQ(RegCreateKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software", REG_KEY_ALL_ACCESS, &key), 0u);
    RegCloseKey(key);
    EXPECT_EQ(Mode(m_machineFile), 0644u);
    EXPECT_EQ(Mode(m_dir.File("machine/Orrendel")), 0755u);

    // A root whose folder cannot be made refuses every key, whoever asks.
    WriteFileBytes(m_dir.File("blocked"), "");
    // blocked is a plain file, so no folder can be made beneath it. That stops root as well, whom
    // permission bits would not.
    RegSetRootFile(REG_ROOT_LOCAL_MACHINE, m_dir.File("blocked/Orrendel/Registry").c_str());
    EXPECT_EQ(RegCreateKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software", REG_KEY_ALL_ACCESS, &key), 5u);
    // Opening for reading finds an empty root and answers 2, while creating above had to write and
    // got 5.
    EXPECT_EQ(RegOpenKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software", REG_KEY_READ, &key), 2u);
    RegSetRootFile(REG_ROOT_LOCAL_MACHINE, m_machineFile.c_str());

    // Permission bits don't hold root back, so the refusals below can be seen only by another
    // user.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write any folder";
    // The folder is locked and not the file: a change replaces the file, and that needs write
    // permission on the folder.
    chmod(m_dir.File("machine/Orrendel").c_str(), 0555);
    EXPECT_EQ(RegCreateKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software\\New", REG_KEY_ALL_ACCESS, &key), 5u);
    // The key exists already, but asking for write access is enough to be refused.
    EXPECT_EQ(RegCreateKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software", REG_KEY_ALL_ACCESS, &key), 5u);
    EXPECT_EQ(RegOpenKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software", REG_KEY_ALL_ACCESS, &key), 5u);
    ASSERT_EQ(RegOpenKey(RegGetRootKey(REG_ROOT_LOCAL_MACHINE), u"Software", REG_KEY_READ, &key), 0u);
    RegCloseKey(key);
    chmod(m_dir.File("machine/Orrendel").c_str(), 0755);
}

// The file as its layout describes it, written by hand.
TEST_F(RegTest, ReadsTheDocumentedLayout)
{
    // The lengths are passed explicitly because the bytes contain zeros. The header is the tag,
    // the version and the number of keys, with numbers stored low byte first.
    std::string file("VREG\x01\0\0\0\x01\0\0\0", 12);
    // Names carry a 16-bit length in characters, not bytes, and no terminator: 2 + 3 * 2 = 8
    // bytes.
    file += std::string("\x03\0K\0\\\0X\0", 8);          // key "K\X"
    file += std::string("\x01\0\0\0", 4);                // one value
    file += std::string("\x01\0N\0", 4);                 // named "N"
    file += std::string("\x04\0\0\0\x04\0\0\0", 8);      // REG_DWORD, 4 bytes
    file += std::string("\x78\x56\x34\x12", 4);
    mkdir(m_dir.File("user").c_str(), 0700);
    mkdir(m_dir.File("user/Orrendel").c_str(), 0700);
    WriteFileBytes(m_userFile, file);

    RegKey* key;
    // Opened in lower case, yet the rewritten file below must still hold the name as K\X.
    ASSERT_EQ(RegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"k\\x", REG_KEY_ALL_ACCESS, &key), 0u);
    uint32_t type, value, bytes = 4;
    ASSERT_EQ(RegQueryValue(key, u"N", &type, &value, &bytes), 0u);
    EXPECT_EQ(value, 0x12345678u);
    // Rewritten, the file keeps the same bytes plus the new value.
    EXPECT_EQ(RegSetValue(key, u"E", REG_TYPE_BINARY, nullptr, 0), 0u);
    RegCloseKey(key);
    const std::string written = ReadFileBytes(m_userFile);
    // The value count goes from 1 to 2, and E comes after N, so values keep the order in which
    // they were added and are not sorted. An empty value is stored as its type and a size of 0.
    std::string want = std::string("VREG\x01\0\0\0\x01\0\0\0", 12) + std::string("\x03\0K\0\\\0X\0", 8) +
                       std::string("\x02\0\0\0", 4) + std::string("\x01\0N\0", 4) +
                       std::string("\x04\0\0\0\x04\0\0\0", 8) + std::string("\x78\x56\x34\x12", 4) +
                       std::string("\x01\0E\0", 4) + std::string("\x03\0\0\0\0\0\0\0", 8);
    EXPECT_EQ(written, want);
}

// A damaged file is logged and reads as empty; the next change replaces it.
TEST_F(RegTest, DamagedFileReadsAsEmpty)
{
    mkdir(m_dir.File("user").c_str(), 0700);
    mkdir(m_dir.File("user/Orrendel").c_str(), 0700);
    // Each entry breaks one rule of the layout. The third announces a name of 9 characters with
    // only 2 bytes left, and the last announces 0x7FFFFFFF bytes of data where the file ends.
    const std::string damaged[] = {
        std::string("VREG\x02\0\0\0\0\0\0\0", 12),                       // unknown version
        std::string("VREG\x01\0\0\0\x05\0\0\0", 12),                     // keys missing
        std::string("VREG\x01\0\0\0\x01\0\0\0\x09\0K\0", 16),            // a name past the end
        std::string("VREG\x01\0\0\0\x00\0\0\0extra", 17),                // bytes left over
        std::string("VREG\x01\0\0\0\x01\0\0\0\x01\0K\0\x01\0\0\0\x00\0\x01\0\0\0\xff\xff\xff\x7f", 30), // huge data
    };
    LogQueue* reader = LogQueueCreate(0);
    for (const std::string& bytes : damaged)
    {
        WriteFileBytes(m_userFile, bytes);
        RegKey* key;
        EXPECT_EQ(RegOpenKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"K", REG_KEY_READ, &key), 2u);
        int severity;
        bool logged = false;
        // Reads the queue until it is empty and doesn't stop at the first match, so an entry left
        // from one file can't count for the next.
        while (const char16_t* text = LogQueueRead(reader, &severity))
            logged |= severity == LOG_ERROR && StrStr(text, u"is damaged") != nullptr;
        EXPECT_TRUE(logged);
    }
    LogQueueDestroy(reader);
    RegKey* key;
    ASSERT_EQ(RegCreateKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"K", REG_KEY_ALL_ACCESS, &key), 0u);
    RegCloseKey(key);
    EXPECT_EQ(ReadFileBytes(m_userFile).substr(0, 12), std::string("VREG\x01\0\0\0\x01\0\0\0", 12));
}

// What another process writes is seen, whether it replaces the file (as this layer does) or
// rewrites it in place with the same size.
TEST_F(RegTest, AnotherProcesssWritesAreSeen)
{
    RegKey* key;
    ASSERT_EQ(RegCreateKey(RegGetRootKey(REG_ROOT_CURRENT_USER), u"K", REG_KEY_ALL_ACCESS, &key), 0u);
    ASSERT_EQ(RegSetValue(key, u"V", REG_TYPE_SZ, u"aaaa", 10), 0u);
    usleep(20000); // past the clock tick that stamped the file, so that what is read now is kept
    // This read gives the process its own view of the file before the child changes it; the later
    // reads have to notice that it is out of date.
    EXPECT_EQ(ReadString(key, u"V"), u"aaaa");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit leaves without running the parent's exit handlers or the rest of the test in the
    // child. The exit status carries the result of the write back.
    if (!child)
        _exit(RegSetValue(key, u"V", REG_TYPE_SZ, u"bbbb", 10) ? 1 : 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadString(key, u"V"), u"bbbb");
    usleep(20000);
    // Read again after the clock has moved on, so that the value is right both just after the
    // change and once the file has settled.
    EXPECT_EQ(ReadString(key, u"V"), u"bbbb");

    std::string bytes = ReadFileBytes(m_userFile);
    const std::string from("b\0b\0b\0b\0", 8), to("c\0c\0c\0c\0", 8);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
    // Opened without O_TRUNC and overwritten with the same number of bytes, so the file keeps its
    // identity and size. The change has to be noticed by other means, such as its times.
    const int fd = open(m_userFile.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
    close(fd);
    EXPECT_EQ(ReadString(key, u"V"), u"cccc");
    RegCloseKey(key);
}
