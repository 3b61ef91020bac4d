/*
 * Sets up what a test needs around it and undoes it when the owning object goes out of scope.
 * Folders, environment variables and child processes are each taken in a constructor or start call
 * and given back in a destructor. A child's output goes to a file in a temporary folder the child
 * object owns, so no pipe has to be drained while it runs. RunProgram is a start, a timed wait
 * and, past the limit, a kill and a second wait without limit.
 */
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/FileBytes.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

TempDir::TempDir()
{
    std::string pattern = TempFolder() + "/vytest.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    char* made = mkdtemp(pattern.data());
    m_path = made ? made : "";
}

std::string TestOutputFile(const std::string& name)
{
    const std::string folder = VY_TEST_OUTPUT_DIR;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder + "/" + name;
}

TempDir::~TempDir()
{
    // The error_code overload reports failure without throwing, which would end the process from a
    // destructor.
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name) : m_name(name)
{
    const char* old = getenv(name);
    // Tells an unset variable from one set to an empty value, so the destructor knows whether to
    // restore or unset.
    m_had = old != nullptr;
    if (old)
        m_old = old;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name)
{
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

namespace
{

void IWriteFile(const std::string& path, const void* data, size_t bytes)
{
    if (!SaveFileBytes(path, data, bytes))
        ADD_FAILURE() << "cannot write " << path;
}

} // namespace

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    IWriteFile(path, bytes.data(), bytes.size());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    IWriteFile(path, bytes.data(), bytes.size());
}

std::string AssertPattern(const char* text)
{
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c)
    {
        // Escapes regular expression characters: "a.b" becomes "a\.b" and matches only a real dot.
        if (strchr("\\^$.|?*+()[]{}", *c))
            pattern += '\\';
        pattern += *c;
    }
    return pattern + "\r?\n";
}

std::u16string Widen(const char* text)
{
    std::u16string wide;
    // Without the unsigned step, byte 0xE9 would widen to 0xFFE9 instead of 0x00E9 where char is
    // signed.
    for (; *text; ++text)
        wide += (char16_t)(unsigned char)*text;
    return wide;
}

std::u16string FromUtf8(const std::string& utf8)
{
    // UTF-16 never needs more units than UTF-8 has bytes (four bytes make at most two units); the
    // extra one holds the terminator.
    std::u16string text(utf8.size() + 1, u'\0');
    StrFromUtf8(text.data(), utf8.c_str(), (unsigned)text.size());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

bool ReadLogUntil(LogQueue* reader, const char16_t* text)
{
    int severity;
    while (const char16_t* line = LogQueueRead(reader, &severity))
        if (StrStr(line, text))
            return true;
    return false;
}

bool WaitUntil(const std::function<bool()>& done, unsigned timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        // One last call at the deadline counts a condition that came true during the final sleep.
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string CurrentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

namespace
{

// The environment of the caller changed as RunProgram describes.
std::vector<std::string> IChangedEnvironment(const std::vector<std::string>& env)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        entries.emplace_back(*e);
    for (const std::string& change : env)
    {
        const std::string name = change.substr(0, change.find('='));
        // Comparing with the "=" included keeps a change to PATH from erasing PATHEXT. Erasing
        // before adding leaves one entry per changed name, the last change winning.
        std::erase_if(entries, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos)
            entries.push_back(change);
    }
    return entries;
}

} // namespace

bool ChildProcess::StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                const std::string& cwd)
{
    // Everything the child needs is built before the fork: after it only system calls run.
    std::vector<std::string> entries = IChangedEnvironment(env);
    // These arrays point into the strings of entries and argCopy, which must stay unchanged until
    // execve.
    std::vector<char*> envp, args;
    for (std::string& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& a : argCopy)
        args.push_back(a.data());
    args.push_back(nullptr);
    // Close-on-exec drops this descriptor in the new program, while the dup2 copies on 1 and 2
    // stay open.
    const int out = open(m_dir.File("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out, 1);
        dup2(out, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        // Returns only on failure and does no PATH search. The start still answers true then; the
        // failure shows as exit code 127.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(out);
    m_pid = pid;
    return pid > 0;
}

bool ChildProcess::StartFunction(const std::function<int()>& body)
{
    const int out = open(m_dir.File("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    // Text still buffered here would be copied by the fork and written a second time by the
    // child's exit.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out, 1);
        dup2(out, 2);
        close(out);
        exit(body());
    }
    close(out);
    m_pid = pid;
    return pid > 0;
}

bool ChildProcess::Wait(unsigned timeoutMs, int* status)
{
    if (m_pid <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        int got = 0;
        // With no limit waitpid blocks; otherwise it answers 0 at once while the child runs, and
        // the loop sleeps and polls.
        const pid_t ended = waitpid(m_pid, &got, timeoutMs ? WNOHANG : 0);
        if (ended == m_pid)
        {
            // Forgets the reaped child, so the destructor cannot signal a process that was later
            // given the same number.
            m_pid = -1;
            if (status)
                *status = got;
            return true;
        }
        if (ended < 0 && errno != EINTR)
            return false;
        if (ended == 0)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

std::string ChildProcess::Output() const
{
    return ReadFileBytes(m_dir.File("output"));
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& cwd, std::string* output, unsigned timeoutMs)
{
    ChildProcess child;
    if (!child.StartProgram(argv, env, cwd))
        return -1;
    int status = -1;
    // Past the time limit the program is killed, and its status says so.
    if (!child.Wait(timeoutMs, &status))
    {
        // A timed-out Wait keeps the pid, so it still names the child here; the second Wait reaps
        // it and fills in the status.
        kill(child.Pid(), SIGKILL);
        child.Wait(0, &status);
    }
    if (output)
        *output = child.Output();
    return status;
}
