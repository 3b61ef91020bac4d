/*
 * Makes processes fail on purpose and checks the text log and the binary dump they leave behind.
 * In most tests a death-test child points the reporter at a temporary folder and then fails; the
 * parent waits for it to end, reads Tessaryn.log and Crash.dmp from that folder and compares
 * section titles, section texts and registers. The folders have to be set before the failure,
 * since the report is written while the child is going down. The breakpoint test runs in the test
 * process itself, and the last test starts a separate probe program to see which folders are used
 * when none is set.
 */
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include "Tests/Base/Os/Exe/ErrDump/EdTestUtil.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{

using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;

// The sections of a failure report, in order, up to the staged ones.
const std::vector<std::string> FAILURE_TITLES = {"Crash", "System", "DllList", "<thread>", "Code",
                                                 "Trace", "Stack", "Error Logs"};

// Thread ids differ from run to run, so a title such as "Thread 0x1a2b" is replaced by the fixed
// "<thread>" that FAILURE_TITLES holds. The prefix is 9 characters long, hence the search from 9:
// a title with no digits after it, or with anything but lower-case hex, stays as it is and fails
// the comparison.
std::vector<std::string> NormalisedTitles(const std::string& log)
{
    std::vector<std::string> titles = SectionTitles(log);
    for (std::string& title : titles)
        if (title.rfind("Thread 0x", 0) == 0 && title.size() > 9 &&
            title.find_first_not_of("0123456789abcdef", 9) == std::string::npos)
            title = "<thread>";
    return titles;
}

// Takes the 16 digits after the first "name=" in the whole log. A missing register gives an empty
// string, which cannot equal the 16-digit text the tests compare with.
std::string RegisterValue(const std::string& log, const std::string& name)
{
    const size_t at = log.find(name + "=");
    return at == std::string::npos ? "" : log.substr(at + name.size() + 1, 16);
}

void Crash(void (*statement)())
{
    statement();
}

int s_depth;

// Uses up the stack. Adding frame[0] after the inner call returns keeps this from being a tail
// call that could become a loop, and the volatile array keeps at least 256 bytes in each frame.
// The INT32_MAX end is out of reach in practice: 2^31 frames of 256 bytes would need 512 GiB.
int Recurse(int depth)
{
    volatile char frame[256];
    frame[depth & 255] = (char)depth;
    s_depth = depth;
    if (depth == INT32_MAX)
        return 0;
    return Recurse(depth + 1) + frame[0];
}

// Addresses nothing is mapped at.
volatile uintptr_t s_low16 = 0x10;
// Volatile makes the compiler load the address at run time instead of folding in a constant bad
// access. The values 0x10 and 0x20 come back as the addresses in the expected reports.
volatile uintptr_t s_low32 = 0x20;

uint32_t OverflowProc(ExeThreadRec*)
{
    return (uint32_t)Recurse(0);
}

} // namespace

TEST(ErrReportDeathTest, AssertionWritesEverySectionInOrder)
{
    TempDir dir;
    const std::u16string folder = FromUtf8(dir.Path());
    // The child is a copy of this process and shares the folder made above. gtest matches the
    // pattern against the child's stderr, so this also checks that the report is printed there and
    // not just written to the log.
    EXPECT_EXIT(
        {
            ErrSetLogFolder(folder.c_str());
            ErrSetDumpFolder(folder.c_str());
            LogQueueCreate(0);
            for (int i = 0; i < 5; ++i)
                LogMsg(LOG_ERROR, "disk %s", "full");
            LogMsg(LOG_DEBUG, "two\nlines");
            ErrLogSection("Open files", "a.txt");
            ErrAssertFail("x == 1\nand more", "Base/Rtl/Str.cpp", 42);
        },
        ExitedWithCode(1), "\\*--> Crash <--\\*\r\nAssertion: x == 1 and more\r\nBase/Rtl/Str\\.cpp\\(42\\)\r\nApp: Vy\r\n");

    const std::string log = ReadFileBytes(dir.File("Tessaryn.log"));
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    ASSERT_EQ(log.rfind("*--> Crash <--*\r\nAssertion: x == 1 and more\r\nBase/Rtl/Str.cpp(42)\r\nApp: Vy\r\n"
                        "BaseAddr: ",
                        0),
              0u);
    // Staged sections come after the fixed ones, in the same report.
    std::vector<std::string> expected = FAILURE_TITLES;
    expected.push_back("Open files");
    EXPECT_EQ(NormalisedTitles(log), expected);
    EXPECT_NE(log.find("ProgramId: 1\r\nBuild: 38024\r\n"), std::string::npos);
    EXPECT_NE(log.find("DumpFile: Crash.dmp\r\n"), std::string::npos);
    const std::string system = SectionText(log, "System");
    EXPECT_NE(system.find("\r\nProcessors: "), std::string::npos) << system;
    EXPECT_NE(system.find(" bit)\r\n\r\n"), std::string::npos) << system;
    // The three standard register lines in order, then the extra 64-bit registers.
    const std::vector<std::string> titles = SectionTitles(log);
    // Guards titles[3] below. The thread section is looked up by its real title, because
    // SectionText needs the exact text and would not find "<thread>".
    ASSERT_GT(titles.size(), 3u);
    const std::string thread = SectionText(log, titles[3]);
    const char* const registerLines[] = {"rax=", "\r\nrip=", "\r\ncs=", "\r\nr8=", "\r\n\r\n"};
    size_t at = 0;
    for (const char* line : registerLines)
    {
        const size_t found = thread.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " after " << at << ":\n" << thread;
        // Moving past each match makes the next search enforce the order. When a line is missing
        // the position stays, so the remaining lines are still checked from the last good place.
        at = found == std::string::npos ? at : found + 1;
    }
    EXPECT_EQ(thread.rfind("rax=", 0), 0u);
    // "efl=" is 4 characters and its value 8 digits, so the extra registers must begin exactly 12
    // characters on, with nothing between.
    EXPECT_EQ(thread.find("\r\nr8="), thread.find("efl=") + 12) << thread;
    // Memory around the registers: six lines each, from 32 bytes below to 48 above.
    EXPECT_NE(log.find("\r\nrbx-32 "), std::string::npos);
    // Six lines from -32 to +48 means steps of 16 bytes; the first, the zero and the last offset
    // are checked.
    EXPECT_NE(log.find("\r\nrbx +0 "), std::string::npos);
    EXPECT_NE(log.find("\r\nrbx+48 "), std::string::npos);
    // A message repeated in a row shows once; a line feed in a message becomes a space.
    const std::string errors = SectionText(log, "Error Logs");
    // The number in brackets goes with the level of the message: 2 for LOG_ERROR and 0 for
    // LOG_DEBUG.
    EXPECT_NE(errors.find("(2) disk full\r\n(0) two lines\r\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("(2) disk full\r\n(2) disk full"), std::string::npos);
    EXPECT_EQ(SectionText(log, "Open files"), "a.txt\r\n");
    EXPECT_NE(SectionText(log, "Trace").find("Pc:"), std::string::npos);
    // Only a lower bound of 420 bytes, because the code bytes themselves change with each build.
    EXPECT_EQ(SectionText(log, "Code").size() >= 6 * 70, true);

    // The dump holds the failing thread with the registers the report shows.
    const DumpView dump = ParseDump(ReadFileBytes(dir.File("Crash.dmp")));
    // ParseDump returns early or fills fields with zeros when the file is short, so nothing else
    // in the view means anything unless ok is set.
    ASSERT_TRUE(dump.ok);
    EXPECT_EQ(dump.version, 1u);
    // An assertion has no exception block. The signal test below expects flag 1, which makes
    // ParseDump read one.
    EXPECT_EQ(dump.flags, 0u);
    EXPECT_EQ(dump.build, 38024u);
    ASSERT_EQ(dump.threads.size(), 1u);
    EXPECT_EQ(dump.threads[0].flags, 1u);
    // Room for 16 digits and the terminator; zero-padded lower-case hex is how the report prints
    // the register.
    char rip[17];
    snprintf(rip, sizeof(rip), "%016llx", (unsigned long long)dump.threads[0].regs[DUMP_REG_RIP]);
    EXPECT_EQ(RegisterValue(log, "rip"), rip);
    EXPECT_GT(dump.ranges, 0u);
    EXPECT_FALSE(dump.modules.empty());
}

// Reports of several failures collect in one log, each with its own sections; a report without a
// path names the reporter's own source.
TEST(ErrReportDeathTest, ReportsFollowEachOtherInOneLog)
{
    TempDir dir;
    const std::u16string folder = FromUtf8(dir.Path());
    // This child writes two reports: the deadlock report returns to its caller, and only the
    // assertion after it ends the process.
    EXPECT_EXIT(
        {
            ErrSetLogFolder(folder.c_str());
            ErrLogSection("Game Context", "map 7");
            TList<ExeThreadRec> none(offsetof(ExeThreadRec, link));
            ErrReportDeadlock(none);
            ErrAssertFail("first", nullptr, 7);
        },
        ExitedWithCode(1), "Assertion: first\r\nBase/Os/Exe/ErrDump/EdError\\.cpp\\(7\\)\r\n");
    // A new child copied from the parent, so the section staged in the first child is unknown
    // here. It appends to the same log file.
    EXPECT_EXIT(
        {
            ErrSetLogFolder(folder.c_str());
            ErrAssertFail("second", "B.cpp", 2);
        },
        ExitedWithCode(1), "Assertion: second");

    const std::string log = ReadFileBytes(dir.File("Tessaryn.log"));
    const size_t deadlock = log.find("*--> Crash <--*\r\nCheck Deadlock\r\nApp: Vy\r\n");
    const size_t first = log.find("*--> Crash <--*\r\nAssertion: first\r\n");
    const size_t second = log.find("*--> Crash <--*\r\nAssertion: second\r\nB.cpp(2)\r\n");
    EXPECT_EQ(deadlock, 0u);
    EXPECT_LT(deadlock, first);
    EXPECT_LT(first, second);
    // The comparison above would also hold if the second report were missing, since npos is the
    // largest value. This check rules that out before second is used as a position.
    ASSERT_NE(second, std::string::npos);
    // The deadlock report carries no log lines and no staged sections; the first failure does.
    const std::string head = log.substr(0, first);
    EXPECT_EQ(head.find("Error Logs"), std::string::npos);
    EXPECT_EQ(head.find("Game Context"), std::string::npos);
    EXPECT_EQ(SectionText(log.substr(first, second - first), "Game Context"), "map 7\r\n");
    EXPECT_EQ(log.find("Game Context", second), std::string::npos);
}

// Each case dies in its own child with its own folder. The child must still end by the original
// signal, so the reporter has to write its files and then let the signal take its usual effect.
TEST(ErrReportDeathTest, FatalSignalsWriteTheExceptionReport)
{
    struct Case
    {
        const char* name;
        void (*statement)();
        int signal;
        // The text expected directly after the "Crash" title. Only the two memory faults have a
        // line with the address and the kind of access; the others go straight from the code to
        // the application line.
        const char* crash;
    };
    const Case cases[] = {
        {"read", [] { (void)*(volatile int*)s_low16; }, SIGSEGV,
         "Exception: c0000005 \r\nMemory at address 0000000000000010 could not be read\r\nApp: Vy\r\n"},
        {"write", [] { *(volatile int*)s_low32 = 1; }, SIGSEGV,
         "Exception: c0000005 \r\nMemory at address 0000000000000020 could not be written\r\nApp: Vy\r\n"},
        {"abort", [] { abort(); }, SIGABRT, "Exception: 40000015 \r\nApp: Vy\r\n"},
        {"illegal", [] { asm volatile("ud2"); }, SIGILL, "Exception: c000001d \r\nApp: Vy\r\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::u16string folder = FromUtf8(dir.Path());
        // The pattern on stderr is kept loose because the exact text is compared in the log below.
        EXPECT_EXIT(
            {
                ErrSetLogFolder(folder.c_str());
                ErrSetDumpFolder(folder.c_str());
                ErrLogSection("Staged", "yes");
                Crash(c.statement);
            },
            KilledBySignal(c.signal), "Exception: ");
        const std::string log = ReadFileBytes(dir.File("Tessaryn.log"));
        EXPECT_EQ(log.rfind(std::string("*--> Crash <--*\r\n") + c.crash, 0), 0u) << log.substr(0, 200);
        std::vector<std::string> expected = FAILURE_TITLES;
        expected.push_back("Staged");
        EXPECT_EQ(NormalisedTitles(log), expected);

        const DumpView dump = ParseDump(ReadFileBytes(dir.File("Crash.dmp")));
        ASSERT_TRUE(dump.ok);
        EXPECT_EQ(dump.flags, 1u);
        ASSERT_EQ(dump.threads.size(), 1u);
        EXPECT_EQ(dump.exceptionTid, dump.threads[0].tid);
        // The exception address, the dumped instruction pointer and the report's "rip" must all
        // agree, so that log and dump describe the same moment.
        EXPECT_EQ(dump.exceptionAddress, dump.threads[0].regs[DUMP_REG_RIP]);
        char rip[17];
        snprintf(rip, sizeof(rip), "%016llx", (unsigned long long)dump.exceptionAddress);
        EXPECT_EQ(RegisterValue(log, "rip"), rip);
        // The trace starts at the failing instruction.
        EXPECT_EQ(SectionText(log, "Trace").rfind(std::string("Pc:") + rip, 0), 0u);
    }
}

// A stack overflow is caught on the thread's alternate stack; its report has no register memory.
TEST(ErrReportDeathTest, StackOverflowIsReported)
{
    // In this style the child is a fresh run of the test program, which repeats the test body up
    // to the death test. A plain TempDir would then differ between parent and child, hence
    // SharedTempDir. gtest restores its flags after each test, so the style does not carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SharedTempDir dir;
    const std::u16string folder = FromUtf8(dir.Path());
    // Waiting for the thread keeps the child alive until the overflow kills the whole process.
    EXPECT_EXIT(
        {
            ErrSetLogFolder(folder.c_str());
            ExeThreadWaitClose(ExeThreadCreate(OverflowProc, nullptr, u"Deep"));
        },
        KilledBySignal(SIGSEGV), "Exception: c00000fd ");
    const std::string log = ReadFileBytes(dir.File("Tessaryn.log"));
    EXPECT_EQ(log.rfind("*--> Crash <--*\r\nException: c00000fd \r\nApp: Vy\r\n", 0), 0u);
    // Nothing was staged, so the fixed sections stand alone.
    EXPECT_EQ(NormalisedTitles(log), FAILURE_TITLES);
    EXPECT_EQ(log.find("\r\nrbx +0 "), std::string::npos);
    EXPECT_EQ(log.find("\r\nrsi +0 "), std::string::npos);
    EXPECT_EQ(SectionText(log, "Trace").rfind("Pc:", 0), 0u);
}

// A breakpoint instruction left in the program is stepped over.
TEST(ErrReportTest, StrayBreakpointDoesNotEndTheProcess)
{
    // Volatile forces the store and the load to happen after the breakpoint. SIGTRAP ends a
    // process by default, so getting here shows that it was handled; int3 leaves the instruction
    // pointer already past itself, so execution can simply go on.
    volatile int after = 0;
    asm volatile("int3");
    after = 1;
    EXPECT_EQ(after, 1);
}

// Until the start sets the folders, the log and the dump go to the client's folder in the user's
// data folder, made owner-only, and nothing to the current folder.
TEST(ErrReportFolder, UnsetFoldersAreTheClientsDataFolder)
{
    struct Case
    {
        const char* xdgDataHome; // nullptr: unset
        bool inTemp;             // XDG_DATA_HOME names a folder in the temporary folder
        const char* expected;    // relative to the temporary folder
    };
    const Case cases[] = {
        {"data", true, "data/Orrendel"},
        {nullptr, false, "home/.local/share/Orrendel"},
        {"", false, "home/.local/share/Orrendel"},
        {"relative/data", false, "home/.local/share/Orrendel"}, // not absolute: ignored
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xdgDataHome ? c.xdgDataHome : "(unset)");
        TempDir root;
        const std::string cwd = root.File("cwd");
        std::filesystem::create_directories(cwd);
        // The last entry is a bare name for the unset case and gets "=value" added otherwise:
        // "data" becomes a path inside the temporary folder, while the empty string gives
        // "XDG_DATA_HOME=", set but empty.
        std::vector<std::string> env = {"HOME=" + root.File("home"), "XDG_DATA_HOME"};
        if (c.xdgDataHome)
            env.back() += "=" + (c.inTemp ? root.File(c.xdgDataHome) : std::string(c.xdgDataHome));
        std::string output;
        // A separate program is used so that no folder has been set and the environment is exactly
        // the one under test.
        const int status = RunProgram({VY_EXE_PROBE, "assert"}, env, cwd, &output);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 1) << output;

        const std::string folder = root.File(c.expected);
        EXPECT_NE(ReadFileBytes(folder + "/Tessaryn.log").find("Assertion: probe\r\n"), std::string::npos);
        EXPECT_TRUE(ParseDump(ReadFileBytes(folder + "/Crash.dmp")).ok);
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // The current folder was made empty just for this run, so a single stray file would show.
        EXPECT_TRUE(std::filesystem::is_empty(cwd));
    }
}
