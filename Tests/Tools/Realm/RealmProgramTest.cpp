// The realm program's own promises: it serves loopback addresses only, prints one ready line,
// ends when its standard input closes, and writes nothing but its state (the accounts and the
// host names) below its state folder.
#include "Tests/Tools/Realm/RealmSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace
{

TEST(RealmProgram, RefusesAddressesOutsideTheLoopbackNetwork)
{
    TempDir root;
    for (const char* address : {"10.0.0.1", "192.168.1.2", "127.255.255.254"})
    {
        SCOPED_TRACE(address);
        std::string output;
        const int status =
            RunProgram({VY_REALM, "--state", root.File("state"), "--address", address}, {},
                       root.Path(), &output, 20000);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 2) << output;
        EXPECT_NE(output.find("not a loopback address"), std::string::npos) << output;
    }
    EXPECT_FALSE(std::filesystem::exists(root.File("state")));
}

TEST(RealmProgram, PrintsOneReadyLineEndsWithItsInputAndWritesOnlyItsState)
{
    TempDir root;
    std::filesystem::create_directories(root.File("cwd"));
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    // A loopback address of this test's own: the real network, never the wrapper's.
    const std::string address = "127." + std::to_string(getpid() % 200 + 20) + ".7.2";
    const std::string state = root.File("state");
    const pid_t pid = fork();
    if (!pid)
    {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (chdir(root.File("cwd").c_str()))
            _exit(126);
        execl(VY_REALM, VY_REALM, "--state", state.c_str(), "--address", address.c_str(),
              "--account", "demo:x", (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::string said;
    char buffer[256];
    for (pollfd p{out[0], POLLIN, 0}; poll(&p, 1, 60000) > 0;)
    {
        const ssize_t got = read(out[0], buffer, sizeof(buffer));
        if (got <= 0)
            break;
        said.append(buffer, (size_t)got);
        if (said.find('\n') != std::string::npos)
            break;
    }
    EXPECT_EQ(said, "ready -portal portal.orrendel.example\n");
    const auto closed = std::chrono::steady_clock::now();
    close(in[1]);
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(5));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Nothing more on its standard output; nothing beside its state.
    EXPECT_EQ(read(out[0], buffer, sizeof(buffer)), 0);
    close(out[0]);
    EXPECT_TRUE(std::filesystem::is_empty(root.File("cwd")));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(state))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"accounts.tsv", "hosts"}));
}

} // namespace
