// Crash reports from inside a context run carry the live context's "Game Context" section.
#include "EventTestSupport.h"

#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Rtl/Err.h"
#include "Tests/Support/TestSupport.h"

#include <csignal>

using namespace evtest;

namespace
{

using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;

// Being volatile, the address is read at run time, so the compiler cannot treat the access as one
// through a known constant and drop or change it.
volatile uintptr_t s_unmapped = 0x18;

class EventCrashDeathTest : public EventFixture
{
protected:
    // Reports go to the folder; a live context is started, then runs after 1 h 2 min 3 s.
    static void StartLive(const std::u16string& folder)
    {
        ErrSetLogFolder(folder.c_str());
        ErrSetDumpFolder(folder.c_str());
        s_context = EventCreateContext(ICreateHandler, 0, nullptr, nullptr);
        Schedule();
        // 3723000 ms = 3600000 + 2 * 60000 + 3000, which the section prints as 01:02:03. The clock
        // moves after the starting run, so the whole span counts as elapsed.
        s_ms += 3723000;
    }
};

TEST_F(EventCrashDeathTest, FailuresInsideALiveRunNameTheContext)
{
    // Used as a regular expression, hence the escaped asterisks in the heading.
    const std::string live = "\\*--> Game Context <--\\*\r\nMapId: 7\r\nFlags: 0x341\r\n"
                             "ElapsedTime: 01:02:03\r\n\r\n";
    struct Case
    {
        const char* name;
        void (*crash)();
        // True if the process dies of SIGSEGV, false if it exits with code 1 after a failed
        // assertion.
        bool signal;
        const char* section; // regular expression; null: no section
    };
    const Case cases[] = {
        // A posted action of the live context: live, started, from the queue, produced live.
        {"assertion in a run",
         []
         {
             IRunInContext(
                 []
                 {
                     EventSetMapId(7);
                     ASSERT_FAIL("boom");
                 });
             // The action was only posted above; it runs, and the process ends, inside this call.
             Schedule();
         },
         false, live.c_str()},
        {"fault in a run",
         []
         {
             IRunInContext(
                 []
                 {
                     EventSetMapId(7);
                     (void)*(volatile int*)s_unmapped;
                 });
             Schedule();
         },
         true, live.c_str()},
        // The render hook runs while the quitting context is being freed.
        {"assertion while the context goes",
         []
         {
             // The map id is set in a run of its own, before quitting, so that the report made
             // while the context goes can still show 9.
             IRunInContext([] { EventSetMapId(9); });
             Schedule();
             EventSetGrHook([] { ASSERT_FAIL("boom"); });
             EventQuit();
             Schedule();
         },
         false,
         "\\*--> Game Context <--\\*\r\nMapId: 9\r\nFlags: 0x2c1\r\nElapsedTime: 01:02:03\r\n"},
        {"assertion between runs",
         []
         {
             // The run is over when the assertion fails, so the report must have no section
             // although a live context exists.
             Schedule();
             ASSERT_FAIL("boom");
         },
         false, nullptr},
        {"assertion in a background run",
         []
         {
             EventQuit();
             Schedule();
             // Quitting is one-way, so the state is reset before another context is made. That one
             // is created and queued directly, not through EventCreateContext, and does not count
             // as the live one.
             EventResetForTests();
             const EventCreateRecord record = {0, ICreateHandler, 0, nullptr, nullptr, nullptr};
             s_context = EventContextQueue(EventContextCreateImpl(record));
             Schedule();
             IRunInContext([] { ASSERT_FAIL("boom"); });
             Schedule();
         },
         false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the log read below can only come from that case.
        TempDir dir;
        const std::u16string folder = FromUtf8(dir.Path());
        // EXPECT_EXIT runs this in a child process. The context, the moved clock and the crash
        // stay there, and the next case starts from an untouched parent.
        auto run = [&]
        {
            StartLive(folder);
            c.crash();
        };
        if (c.signal)
            EXPECT_EXIT(run(), KilledBySignal(SIGSEGV), c.section);
        else
            EXPECT_EXIT(run(), ExitedWithCode(1), c.section ? c.section : "Assertion: boom");
        // The death test sees only what the child wrote to its error stream. The log file is read
        // here as well, and a case without a section must not have the heading in it.
        const std::string log = ReadFileBytes(dir.File("Tessaryn.log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.find("Game Context") != std::string::npos, c.section != nullptr) << log;
    }
}

} // namespace
