/*
 * Checks the descriptor and folder helpers against real kernel objects: a pipe, /dev/full and a
 * temporary folder tree. The pipe test needs a second thread, because a writer with more data than
 * the pipe holds blocks until somebody reads. The folder cases run in order on one tree, so later
 * rows rely on what earlier ones made.
 */
#include "Base/Os/Exe/ExeFd.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// More than a pipe holds: the writer is cut short many times and the reader gets partial reads.
TEST(ExeFd, MovesWholeBuffersThroughAPipeAndStopsAtItsEnd)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<uint8_t> sent(300000);
    TestRng(2463534242u).Fill(sent.data(), sent.size());
    bool written = false;
    std::thread writer([&] {
        written = ExeFdWriteAll(fds[1], sent.data(), sent.size());
        // Gives the reader its end of file. The buffer below asks for 100 bytes more than are
        // sent, so without this the read would never finish.
        close(fds[1]);
    });
    std::vector<uint8_t> got(sent.size() + 100);
    const size_t n = ExeFdReadAll(fds[0], got.data(), got.size());
    writer.join();
    close(fds[0]);
    EXPECT_TRUE(written);
    ASSERT_EQ(n, sent.size());
    got.resize(n);
    EXPECT_EQ(got, sent);
}

TEST(ExeFd, WriteReportsTheDevicesError)
{
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_FALSE(ExeFdWriteAll(fd, "abc", 3));
    EXPECT_EQ(errno, ENOSPC);
    // Writing nothing succeeds even on a device that is full.
    EXPECT_TRUE(ExeFdWriteAll(fd, "", 0));
    close(fd);
}

TEST(ExeMakeFolders, MakesMissingParentsAndRefusesWhatIsNoFolder)
{
    TempDir dir;
    const std::string base = dir.Path();
    ASSERT_TRUE(SaveFileBytes(base + "/file", "x", 1));
    const struct
    {
        std::string path;
        int error;
    } cases[] = {
        {base + "/a/b/c", 0},
        {base + "/a/b/c", 0},        // there already
        {base + "/a//d/e/", 0},      // doubled and trailing separators
        {base + "/file", ENOTDIR},   // a file where the folder should be
        {base + "/file/x", ENOTDIR}, // a file as a parent
        {"", ENOENT},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ExeMakeFolders(c.path.c_str(), 0700), c.error) << c.path;
        struct stat st;
        if (!c.error)
        {
            EXPECT_TRUE(!stat(c.path.c_str(), &st) && S_ISDIR(st.st_mode)) << c.path;
        }
    }
    struct stat st;
    // This folder was made only as a missing parent, so the mode must reach parents too.
    ASSERT_EQ(stat((base + "/a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
