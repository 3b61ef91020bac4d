// Library loads and the notices file written out of the archive beside the program.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Net/Dll/GcDll.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

// Reads through the standard library, so the checks see the bytes on disk independently of the
// engine's file calls. A file that cannot be opened reads as an empty string.
std::string IReadNative(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns void because ASSERT_TRUE needs it; a failed open ends only this helper, and the calling
// test runs on.
void IStore(uint32_t fileId, const std::string& text)
{
    HFile file = FileOpenArchiveId({}, fileId, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, text.data(), (unsigned)text.size());
    HandleClose(file);
}

TEST(GcDll, LoadsAnswerLoadedWithTheErrorFlagClear)
{
    // Starts nonzero so that the zero expected below proves the load cleared it.
    int error = 1;
    EXPECT_EQ(GcDllLoadOpenAl(&error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(GcDllIsOpenAlLoaded());
    GcDllFreeOpenAl();
    EXPECT_FALSE(GcDllIsOpenAlLoaded());
    error = 1;
    EXPECT_EQ(GcDllLoadGles(&error), 1);
    EXPECT_EQ(error, 0);
    GcDllFreeGles();
}

TEST(GcNoticesWrite, WritesTheArchiveCopyBesideTheProgram)
{
    TempDir dir;
    unsigned error = 0;
    HArchive archive = FileOpenArchive(ProgramPathOf(dir.File("Vy.dat")).c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(archive);
    FileSetDefaultArchive(archive);
    char exe[4096];
    // readlink adds no terminator, so the string below is built from the returned length.
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(len, 0);
    std::string target(exe, (size_t)len);
    target = target.substr(0, target.rfind('/') + 1) + "THIRD-PARTY-LICENSES.md";
    // A copy left by an earlier run would fail the absence check below.
    unlink(target.c_str());

    // Without the archive file nothing is written.
    GcNoticesWrite();
    EXPECT_EQ(access(target.c_str(), F_OK), -1);

    IStore(382146, "# Notices\nzlib, libcurl\n");
    GcNoticesWrite();
    EXPECT_EQ(IReadNative(target), "# Notices\nzlib, libcurl\n");
    // A changed archive copy replaces the file, also a shorter one.
    IStore(382146, "# Notices\n");
    GcNoticesWrite();
    // The text shrinks from 24 bytes to 10, so an old tail left behind would break the equality.
    EXPECT_EQ(IReadNative(target), "# Notices\n");

    // The target lies beside the test program, outside the temporary folder, so it is removed by
    // hand.
    unlink(target.c_str());
    FileSetDefaultArchive({});
    HandleClose(archive);
    ExeIoShutdown();
}

} // namespace
