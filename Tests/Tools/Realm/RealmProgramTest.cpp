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
    // Nothing else ends it: that it ends at all shows that the closed input did (the limit only
    // ends a hang).
    close(in[1]);
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60000))
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the realm still runs 60 s after its input closed";
    }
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
    // The accounts hold password digests: the user's alone.
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(state + "/accounts.tsv").permissions() & perms::all,
              perms::owner_read | perms::owner_write);
}

// The session tells the user on the terminal, with the last lines of the realm's log, when the
// realm cannot start and when it dies while the client runs (in place of the shell's own notice
// of a killed job).
TEST(RealmSession, SaysWhenTheRealmFailsToStartOrDiesWithItsLogsLastLines)
{
    {
        SCOPED_TRACE("a store that is not there");
        TempDir root;
        std::string output;
        const int status =
            RunProgram({VY_REALM_SESSION, "--realm", VY_REALM, "--store", root.File("nowhere"),
                        "--state", root.File("state"), "--log", root.File("realm.log"), "--", "true"},
                       {}, root.Path(), &output, 120000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
        EXPECT_NE(output.find("realm-session: the realm ended before it was ready\n"
                              "realm-session: the last lines of the realm's log (" +
                              root.File("realm.log") + "):\n"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("cannot read " + root.File("nowhere") + "/ids.tsv"), std::string::npos)
            << output;
    }
    {
        SCOPED_TRACE("a realm killed while the client runs");
        TempDir root;
        // The client kills the realm (its process id is in the session's network folder), waits
        // until it has gone, and ends.
        const RealmSessionRun run = RunRealmSession(
            root.Path(),
            {"/bin/bash", "-c",
             "pid=$(cat \"$SOCKET_WRAPPER_DIR/realm.pid\"); kill -KILL $pid; "
             "while kill -0 $pid 2>/dev/null; do sleep 0.05; done"},
            {}, 120000);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n"
                                                                           << run.output;
        EXPECT_NE(run.output.find("realm-session: the realm was killed by signal 9 (KILL) while the "
                                  "client runs; the client cannot reach it\n"
                                  "realm-session: the last lines of the realm's log"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("  realm "), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Killed"), std::string::npos) << run.output;
    }
}

} // namespace
