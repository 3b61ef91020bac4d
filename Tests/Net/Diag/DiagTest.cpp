// The network diagnostic against fake ip, ss and tracepath programs first on PATH, a loopback
// web page and loopback ports, and once against the real tools: the report's contents, the
// dialog's cancel and view, and that every child ends and is reaped.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Os/Window/OsWindow.h"
#include "Net/Diag/Diag.h"
#include "Tests/Support/Loopback.h"
#include "Tests/Support/TestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

// A web server on a loopback port that answers one page: with a body naming the address (keeping
// the connection open afterwards, as HTTP/1.1 servers do), or a text without one (then closing).
class EchoServer
{
public:
    explicit EchoServer(bool withBody) : m_withBody(withBody)
    {
        m_fd = LoopbackListen(SOCK_CLOEXEC, 4, &m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~EchoServer()
    {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_thread.join();
    }
    unsigned Port() const { return m_port; }
    std::string Request() const { return m_request; }

private:
    void Serve()
    {
        const int client = accept(m_fd, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[1024];
        while (m_request.find("\r\n\r\n") == std::string::npos)
        {
            const ssize_t n = read(client, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            m_request.append(buffer, (size_t)n);
        }
        const std::string page = m_withBody ? "<html><head></head><body>203.0.113.7</body></html>" : "just text";
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
        (void)!write(client, answer.data(), answer.size());
        // Open until the client goes.
        while (m_withBody && read(client, buffer, sizeof(buffer)) > 0)
        {
        }
        close(client);
    }

    bool m_withBody;
    int m_fd = -1;
    unsigned m_port = 0;
    std::thread m_thread;
    std::string m_request;
};

unsigned ResolveForTests(const char* name, uint32_t* addrs, unsigned maxAddrs)
{
    if (!strcmp(name, "slow.test"))
        usleep(300 * 1000); // long enough for a cancel to arrive while the step waits
    if (strcmp(name, "127.0.0.1") && strcmp(name, "slow.test"))
        return 0;
    if (!maxAddrs)
        return 0;
    addrs[0] = htonl(INADDR_LOOPBACK);
    return 1;
}

// Children of this process, zombies included.
std::vector<pid_t> ChildProcesses()
{
    std::vector<pid_t> children;
    DIR* dir = opendir("/proc");
    while (dirent* entry = dir ? readdir(dir) : nullptr)
    {
        const pid_t pid = (pid_t)atol(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close != std::string::npos && atol(line.c_str() + close + 4) == getpid())
            children.push_back(pid);
    }
    if (dir)
        closedir(dir);
    return children;
}

bool IsRunning(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

std::string s_opened;
unsigned s_cancelAt = ~0u;
bool s_viewWhenDone;

void PressEnter()
{
    OsMsg msg = {};
    msg.type = OS_MSG_KEY_DOWN;
    msg.code = OS_KEY_ENTER;
    OsWindowOffscreenPost(nullptr, msg);
}

void Watch(unsigned test)
{
    if (test == s_cancelAt || (test == DIAG_WATCH_FINISHED && s_viewWhenDone))
        PressEnter();
}

class DiagRunTest : public ::testing::Test
{
protected:
    TempDir dir;
    std::string bin = dir.File("bin");
    std::string report = dir.File("NetworkDiag.log");
    ScopedEnv path{"PATH", bin};
    ScopedEnv display{"DISPLAY"};
    DiagTargets targets = {};
    std::string echoHost;

    void SetUp() override
    {
        mkdir(bin.c_str(), 0700);
        unsetenv("DISPLAY");
        ExeAddrSetResolveProcForTests(ResolveForTests);
        DiagSetOpenProcForTests([](const char* native) { s_opened = native; });
        DiagSetWatchForTests(Watch);
        DiagSetStepWaitForTests(3000);
        s_opened.clear();
        s_cancelAt = ~0u;
        s_viewWhenDone = false;
    }
    void TearDown() override
    {
        DiagSetTargetsForTests(nullptr);
        DiagSetStepWaitForTests(0);
        DiagSetOpenProcForTests(nullptr);
        DiagSetWatchForTests(nullptr);
        ExeAddrSetResolveProcForTests(nullptr);
        ExeIoShutdown();
        OsWindowOffscreenEnd();
    }

    void Script(const char* name, const std::string& body)
    {
        const std::string file = bin + "/" + name;
        WriteFileBytes(file, "#!/bin/sh\n" + body);
        chmod(file.c_str(), 0700);
    }

    // The fake tools: ip leaves a process behind in the background, ss fails with code 2.
    void FakeTools()
    {
        Script("ip", "echo \"fake ip $*\"\n/bin/sleep 30 &\necho $! > '" + dir.File("sleeper") +
                         "'\necho adapters listed\n");
        Script("ss", "echo \"fake ss $*\"\necho 'ss complains' >&2\nexit 2\n");
        Script("tracepath", "echo \"fake trace $*\"\n");
    }

    int Run()
    {
        DiagSetTargetsForTests(&targets);
        char16_t path[260];
        EXPECT_TRUE(ExePathFromNative(report.c_str(), path, 260));
        return DiagRun(path);
    }

    std::string Report() const { return ReadFileBytes(report); }

    // The section of the report under a test's title, up to the next title.
    static std::string Section(const std::string& text, const char* title)
    {
        const size_t start = text.find(std::string("= ") + title + "\r\n");
        if (start == std::string::npos)
            return "";
        const size_t end = text.find("\r\n= ", start + 1);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
};

TEST_F(DiagRunTest, ReportsEveryTestThenOpensTheReportWhenAskedAndLeavesNoChildBehind)
{
    FakeTools();
    EchoServer echo(true);
    echoHost = "127.0.0.1:" + std::to_string(echo.Port());
    unsigned openPort = 0, closedPort = 0;
    const int listener = LoopbackListen(SOCK_CLOEXEC, 8, &openPort);
    const int unused = LoopbackBind(SOCK_CLOEXEC, &closedPort); // bound, not listening: refused
    targets.echoHost = echoHost.c_str();
    targets.connectHosts[0] = "127.0.0.1";
    targets.connectHosts[1] = "nohost.invalid";
    targets.connectPorts[0] = openPort;
    targets.connectPorts[1] = closedPort;
    targets.routeHost = "127.0.0.1";

    OsWindowOffscreenBegin(1280, 1024, 96);
    s_viewWhenDone = true;
    // A step that waited for its limit would take the run past 30 s; a loaded machine running
    // the steps slowly stays far below.
    DiagSetStepWaitForTests(30000);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(), 1);
    // The page counts as whole at its body's end: no step waited for its time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(20000));
    EXPECT_EQ(s_opened, report);
    close(listener);
    close(unused);

    const std::string text = Report();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find("Tessaryn diagnostic utility ["), 0u);
    // Lines end in CR LF and nothing else.
    for (size_t i = 0; i < text.size(); ++i)
    {
        const bool lineEnd = text[i] != '\n' || (i > 0 && text[i - 1] == '\r');
        const bool pairedReturn = text[i] != '\r' || (i + 1 < text.size() && text[i + 1] == '\n');
        ASSERT_TRUE(lineEnd && pairedReturn) << i;
    }
    const std::string rule(78, '=');
    EXPECT_NE(text.find("\r\n" + rule + "\r\n= Gathering adapter settings\r\n" + rule + "\r\n"), std::string::npos);

    const std::string adapters = Section(text, "Gathering adapter settings");
    EXPECT_NE(adapters.find("*--> ip address <--*\r\nfake ip address\r\nadapters listed\r\n"), std::string::npos)
        << adapters;
    EXPECT_EQ(adapters.find("exit code"), std::string::npos);
    EXPECT_NE(adapters.find("Completed in "), std::string::npos);

    const std::string connections = Section(text, "Detecting network connections");
    EXPECT_NE(connections.find("fake ss -tun\r\n"), std::string::npos) << connections;
    EXPECT_NE(connections.find("ss complains\r\n"), std::string::npos);
    EXPECT_NE(connections.find("'ss -tun' exit code 2\r\n"), std::string::npos);

    // The page's body, although the server kept the connection open.
    const std::string external = Section(text, "Discovering external address");
    EXPECT_NE(external.find("\r\n203.0.113.7\r\n\r\n"), std::string::npos) << external;
    EXPECT_EQ(echo.Request(), "GET /index.html HTTP/1.1\r\nHost: " + echoHost + "\r\n\r\n");

    char succeeded[64], failed[64];
    snprintf(succeeded, sizeof(succeeded), "%20s - connect succeeded\r\n", ("127.0.0.1:" + std::to_string(openPort)).c_str());
    snprintf(failed, sizeof(failed), "%20s - connect failed\r\n", ("127.0.0.1:" + std::to_string(closedPort)).c_str());
    const std::string connectivity = Section(text, "Checking server connectivity");
    // The host, then its attempts in the order they ended.
    const size_t hostLine = connectivity.find("\r\n127.0.0.1\r\n");
    ASSERT_NE(hostLine, std::string::npos) << connectivity;
    const std::string attempts = connectivity.substr(hostLine + 13, strlen(succeeded) + strlen(failed));
    EXPECT_TRUE(attempts == std::string(succeeded) + failed || attempts == std::string(failed) + succeeded) << connectivity;
    EXPECT_NE(connectivity.find("nohost.invalid\r\nnohost.invalid - address lookup failed\r\n"), std::string::npos);

    const std::string route = Section(text, "Tracing network paths");
    EXPECT_NE(route.find("*--> tracepath -n 127.0.0.1 <--*\r\nfake trace -n 127.0.0.1\r\n"), std::string::npos) << route;

    const size_t result = text.rfind("= Result\r\n" + rule + "\r\n");
    ASSERT_NE(result, std::string::npos);
    EXPECT_EQ(text.substr(result + 10 + rule.size() + 2), "Test complete\r\n<EOF>\r\n");

    // The background process that ip left was ended with it; nothing is left unreaped.
    const pid_t sleeper = (pid_t)atol(ReadFileBytes(dir.File("sleeper")).c_str());
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsRunning(sleeper); }, 5000));
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST_F(DiagRunTest, CancelDuringTheConnectivityTestStopsTheRestAndNamesItInTheReport)
{
    FakeTools();
    targets.echoHost = "nohost.invalid";
    targets.connectHosts[0] = "slow.test";
    targets.connectHosts[1] = "127.0.0.1";
    targets.connectPorts[0] = 1;
    targets.connectPorts[1] = 2;
    targets.routeHost = "127.0.0.1";

    OsWindowOffscreenBegin(1280, 1024, 96);
    s_cancelAt = 3;
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(s_opened.empty());
    const std::string text = Report();
    EXPECT_NE(text.find("= Checking server connectivity\r\n"), std::string::npos);
    EXPECT_EQ(text.find("127.0.0.1\r\n"), std::string::npos) << "the second host was tried";
    EXPECT_EQ(text.find("= Tracing network paths"), std::string::npos);
    const std::string last = "Test canceled\r\n<EOF>\r\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_TRUE(ChildProcesses().empty());
}

// Each way the external address can fail, and a route tool that cannot start.
TEST_F(DiagRunTest, FailuresAreWrittenAndTheRunGoesOn)
{
    Script("ip", "exit 0\n");
    Script("ss", "exit 0\n");
    // No tracepath at all.
    unsigned refused = 0;
    const int unused = LoopbackBind(SOCK_CLOEXEC, &refused);
    const std::string refusedHost = "127.0.0.1:" + std::to_string(refused);
    struct Case
    {
        const char* name;
        int server; // -1 none, 0 no body, 1 body
        std::string host;
        const char* expected;
    };
    EchoServer plain(false);
    const std::string plainHost = "127.0.0.1:" + std::to_string(plain.Port());
    const Case cases[] = {
        {"no body", 0, plainHost, "Invalid http response\r\n"},
        {"refused", -1, refusedHost, "Connect failed\r\n"},
        {"unknown host", -1, "nohost.invalid", "nohost.invalid - address lookup failed\r\n"},
    };
    for (const Case& c : cases)
    {
        targets = {};
        targets.echoHost = c.host.c_str();
        targets.routeHost = "127.0.0.1";
        // A report left with wider rights is replaced owner-only: it holds the machine's addresses.
        WriteFileBytes(report, "old report");
        chmod(report.c_str(), 0644);
        EXPECT_EQ(Run(), 0) << c.name; // no window: nobody asks to view the results
        struct stat st;
        ASSERT_EQ(stat(report.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
        const std::string external = Section(Report(), "Discovering external address");
        EXPECT_NE(external.find(c.expected), std::string::npos) << c.name << "\n" << external;
        const std::string route = Section(Report(), "Tracing network paths");
        EXPECT_NE(route.find("Exec() failed 2\r\n"), std::string::npos) << route;
        EXPECT_NE(Report().find("Test complete\r\n<EOF>\r\n"), std::string::npos);
    }
    close(unused);
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(DiagRunReal, RunsTheSystemsIpSsAndTracepath)
{
    if (access("/usr/bin/tracepath", X_OK) && access("/bin/tracepath", X_OK))
        GTEST_SKIP() << "tracepath is not installed";
    TempDir dir;
    ScopedEnv display("DISPLAY");
    unsetenv("DISPLAY");
    DiagTargets targets = {};
    targets.echoHost = "127.0.0.1:1";
    targets.routeHost = "127.0.0.1";
    DiagSetTargetsForTests(&targets);
    const std::string report = dir.File("NetworkDiag.log");
    char16_t path[260];
    ASSERT_TRUE(ExePathFromNative(report.c_str(), path, 260));
    EXPECT_EQ(DiagRun(path), 0);
    DiagSetTargetsForTests(nullptr);
    ExeIoShutdown();

    const std::string text = ReadFileBytes(report);
    EXPECT_NE(text.find("inet 127.0.0.1"), std::string::npos) << text; // ip address lists the loopback adapter
    EXPECT_NE(text.find("Netid"), std::string::npos);                  // ss's header
    EXPECT_NE(text.find("*--> tracepath -n 127.0.0.1 <--*\r\n 1:"), std::string::npos);
    EXPECT_EQ(text.find("exit code"), std::string::npos);
    EXPECT_EQ(text.find("() failed"), std::string::npos);
    EXPECT_NE(text.find("Test complete\r\n<EOF>\r\n"), std::string::npos);
    EXPECT_TRUE(ChildProcesses().empty());
}

} // namespace
