/*
 * Checks the text of assertion reports, on the error output and in the crash log. ErrAssertFail
 * ends the process with code 1, so each call runs in a child process through EXPECT_EXIT, and the
 * log file is what remains for the parent to read.
 */
#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Rtl/Err.h"

#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

std::u16string Wide(const std::string& text)
{
    // Widens byte by byte without decoding, so it suits ASCII paths only.
    return std::u16string(text.begin(), text.end());
}

} // namespace

TEST(ErrAssertFailDeathTest, NullPathStandsForTheReportersOwnPath)
{
    // The line number stays the caller's 7 even though the path is replaced.
    EXPECT_EXIT(ErrAssertFail("x == 1", nullptr, 7), ::testing::ExitedWithCode(1),
                "\\*--> Crash <--\\*\r\nAssertion: x == 1\r\nBase/Os/Exe/ErrDump/EdError\\.cpp\\(7\\)\r\n");
    EXPECT_EXIT(ErrAssertFail("y", "Base/Rtl/Str.cpp", 12), ::testing::ExitedWithCode(1),
                "Assertion: y\r\nBase/Rtl/Str\\.cpp\\(12\\)\r\n");
}

// Both reports land one after the other in the crash log, each with the sections staged before.
TEST(ErrAssertFailDeathTest, ReportsCarryStagedSectionsIntoTheCrashLog)
{
    TempDir dir;
    const std::u16string folder = Wide(dir.Path());
    EXPECT_EXIT(
        {
            ErrSetLogFolder(folder.c_str());
            ErrLogSection("Open files", "a.txt");
            ErrLogSection("Game Context", "map 7");
            ErrAssertFail("first", "A.cpp", 1);
        },
        ::testing::ExitedWithCode(1), "Assertion: first\r\nA\\.cpp\\(1\\)\r\n\r\n\\*--> Open files <--\\*\r\na\\.txt\r\n");
    // Sections staged in the first child ended with it, so this report carries b.txt alone.
    EXPECT_EXIT(
        {
            ErrSetLogFolder(folder.c_str());
            ErrLogSection("Open files", "b.txt");
            ErrAssertFail("second", "B.cpp", 2);
        },
        ::testing::ExitedWithCode(1), "Assertion: second");
    // The second report is appended, and sections follow their report in the order they were
    // staged.
    EXPECT_EQ(ReadFileBytes(dir.File("Tessaryn.log")),
              "*--> Crash <--*\r\nAssertion: first\r\nA.cpp(1)\r\n\r\n"
              "*--> Open files <--*\r\na.txt\r\n*--> Game Context <--*\r\nmap 7\r\n"
              "*--> Crash <--*\r\nAssertion: second\r\nB.cpp(2)\r\n\r\n"
              "*--> Open files <--*\r\nb.txt\r\n");
}
