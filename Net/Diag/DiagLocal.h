// Internals of the network diagnostic, shared by its files only.
#pragma once

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/ExeEvent.h"
#include "Base/Rtl/Array.h"
#include "Net/Diag/Diag.h"

#include <atomic>

struct ExeThread;

enum : unsigned
{
    DIAG_TESTS = 5,
    DIAG_TEXT_RESERVE = 65536,
};

// Dialog states.
enum : unsigned
{
    DIAG_STATE_RUNNING = 0,
    DIAG_STATE_CANCELLING = 1,
    DIAG_STATE_FINISHED = 2,
};

// A growing text that several threads append to under its lock.
struct DiagText
{
    CritSect lock;
    TArray<char> bytes{DIAG_TEXT_RESERVE};
};
void DiagTextInit(DiagText* text);
void DiagTextDestroy(DiagText* text);
void DiagTextAppend(DiagText* text, const char* data, size_t bytes);
void DiagTextPrintf(DiagText* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What the test thread tells the dialog (posted; the dialog's loop takes them).
struct DiagNotice
{
    unsigned kind; // DIAG_NOTICE_*
    unsigned a;
    unsigned b;
};
enum : unsigned
{
    DIAG_NOTICE_END = 0,        // the run was cancelled: the dialog ends with 0
    DIAG_NOTICE_TEST_STATE = 1, // a: test, b: 1 complete, 0 testing
    DIAG_NOTICE_STATE = 2,      // a: dialog state
};

// The dialog's side of the run: its mailbox, the cancel event and flag.
struct DiagRunState
{
    CritSect lock;
    TArray<DiagNotice> notices{16};
    ExeEvent cancelEvent; // manual reset
    ExeEvent testEvent;   // auto reset: a network step's callbacks are done
    std::atomic<bool> cancelled{false};
    char16_t reportPath[260];
    ExeThread* thread = nullptr;
};

void DiagPost(DiagRunState* run, unsigned kind, unsigned a, unsigned b);
void DiagSetTestState(DiagRunState* run, unsigned test, bool done);

// The test thread: starts "Diag" on the run, and waits for it.
void DiagTestsStart(DiagRunState* run);
void DiagTestsStop(DiagRunState* run);
// The labels of the tests, in order.
const char* DiagTestLabel(unsigned test);

// Child processes: runs the command line (words split at spaces, the program looked up on PATH)
// and appends "*--> command <--*", its output and error as they come, and failures to `output`.
// Ends the child (and its process group) when cancelEvent is set. On the calling thread, or on a
// thread "Exec" of its own (the caller waits for it with ExeThreadWaitClose).
void DiagExecRun(const char* commandLine, DiagText* output, ExeEvent* cancelEvent);
ExeThread* DiagExecStart(const char* commandLine, DiagText* output, ExeEvent* cancelEvent);

// The targets and the step wait now in force.
const DiagTargets& DiagGetTargets();
unsigned DiagGetStepWait();
