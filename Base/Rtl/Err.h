// Assertions and error staging.
//
// ASSERT checks an invariant of the program. A failed assertion never returns: it writes the
// crash report (the "Crash" section holds "Assertion: <expression>\r\n<path>(<line>)\r\n") and
// ends the process with exit code 1, without running exit routines. Assertions are always
// compiled in.
//
// Bad data from files or the network is never asserted on: use VY_CHECK, which logs the failed
// condition with its source position at severity Error and returns the given failure value.
//
// Any thread may call everything here.
#pragma once

#include "Base/Rtl/Types.h"

// The one error stop of the program. A null path stands for the reporter's own source path.
[[noreturn]] void ErrAssertFail(const char* expression, const char* path, int line);

// Appends "*--> title <--*\r\n" and "text\r\n" to the sections copied into every later crash
// report.
void ErrLogSection(const char* title, const char* text);

// Copies the staged sections (for the crash reporter).
const char* ErrGetStagedText();

// Logs "<path>(<line>): check failed: <condition>" at severity Error.
void ErrCheckFailed(const char* condition, const char* path, int line);

#define ASSERT(expr) ((expr) ? (void)0 : ErrAssertFail(#expr, __FILE__, __LINE__))
// An assertion whose report text differs from the checked expression.
#define ASSERT_TEXT(expr, text) ((expr) ? (void)0 : ErrAssertFail(text, __FILE__, __LINE__))
#define ASSERT_FAIL(text) ErrAssertFail(text, __FILE__, __LINE__)

// Checks data that came from outside; on failure logs and returns `ret` from the function.
#define VY_CHECK(cond, ret)                                                                        \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
        {                                                                                          \
            ErrCheckFailed(#cond, __FILE__, __LINE__);                                             \
            return ret;                                                                            \
        }                                                                                          \
    } while (0)
#define VY_CHECK_VOID(cond) VY_CHECK(cond, )
