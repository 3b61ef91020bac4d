// Shared test support: temporary folders and files, environment variables kept for a scope, log
// searches, and running a program to its end or a time limit (RunProgram).
#pragma once

#include "Tests/Support/FileBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A fresh, empty temporary folder for one test, removed with its contents on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Where a test puts what it produces to be looked at (screenshots): `name` in the build folder's
// "TestOutput" folder, made when missing, whatever folder the test runs in. Name the path in the
// failure message.
std::string TestOutputFile(const std::string& name);

// Keeps an environment variable for the length of a scope: puts its old value back, or unsets it,
// on destruction. The second form also sets it.
class ScopedEnv
{
public:
    explicit ScopedEnv(const char* name);
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_had;
    std::string m_old;
};

// Writes a whole file, replacing what was there; a failure fails the running test.
void WriteFileBytes(const std::string& path, const std::string& bytes);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A regular expression matching the report line of a failed assertion with exactly this text.
std::string AssertPattern(const char* text);

// Expects `statement` to stop the process through the assertion with `text` (exit code 1).
#define EXPECT_ASSERT(statement, text)                                                             \
    EXPECT_EXIT(statement, ::testing::ExitedWithCode(1), AssertPattern(text))

// Each byte of the text as one UTF-16 unit (the Latin-1 reading).
std::u16string Widen(const char* text);

// The UTF-16 form of UTF-8 text.
std::u16string FromUtf8(const std::string& utf8);

struct LogQueue;

// Reads `reader` up to the first line that holds `text`; false when the queue ran out first.
bool ReadLogUntil(LogQueue* reader, const char16_t* text);

// Polls `done` every millisecond until it holds or `timeoutMs` passed; answers its last value.
bool WaitUntil(const std::function<bool()>& done, unsigned timeoutMs = 5000);

// Name of the calling thread, as the system knows it.
std::string CurrentThreadName();

// Runs a program to its end in folder `cwd` (empty: the caller's) with `env` (NAME=value entries)
// replacing or adding to the caller's environment; a name with no '=' removes that variable.
// Standard output and error go to *output. Answers the wait status, or -1 when it could not start.
// With a time limit (ms, 0: none) a program still running at the limit is killed (SIGKILL).
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& cwd, std::string* output, unsigned timeoutMs = 0);

// A child process left running while the test acts on it (signals it, takes its display away):
// a program started as RunProgram starts it, or a function run in a fork of the test (its
// answer the exit status). Standard output and error go to a file read by Output. A child still
// running when the object goes is killed (SIGKILL) and reaped.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& cwd);
    bool StartFunction(const std::function<int()>& body);
    int Pid() const { return m_pid; }
    // Waits up to timeoutMs (0: for ever) for the end: true with the wait status when it ended.
    bool Wait(unsigned timeoutMs, int* status);
    std::string Output() const;

private:
    TempDir m_dir;
    int m_pid = -1;
};
