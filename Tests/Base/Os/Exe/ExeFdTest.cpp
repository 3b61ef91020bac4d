#include "Base/Os/Exe/ExeFd.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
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
    EXPECT_TRUE(ExeFdWriteAll(fd, "", 0));
    close(fd);
}
