// The hardware self-test. Built without contracted multiply-adds: every operation of the mixing
// loop is one IEEE-754 double operation rounded to nearest, in the order written.
#include "Base/Os/Exe/ExeHwTest.h"

#include "Base/Os/Exe/ExeHwTestLocal.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

constexpr size_t HW_BUFFER_BYTES = (size_t)HW_TEST_PARTS * HW_TEST_PART_VALUES * sizeof(double);
constexpr unsigned HW_MIN_STEPS = 10;
// Any pass number from HW_TEST_PASSES up makes IStep fill, so finishing pass 1023 also leads to a
// refill.
constexpr uint32_t HW_FILL_PENDING = 0xFFFFFFFF;
constexpr unsigned HW_APP_NAME_CHARS = 256;

double* s_buffer;
std::atomic<int> s_firstUse{1};
unsigned s_part;
uint32_t s_pass = HW_FILL_PENDING;
// The last check word of each part, which seeds that part's next pass.
uint32_t s_check[HW_TEST_PARTS];
uint32_t s_failed;
uint32_t s_totalSteps;
uint32_t s_totalMs;
char s_appName[HW_APP_NAME_CHARS] = "The application";

uint32_t IHigh(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return (uint32_t)(bits >> 32);
}

// 1024 iterations of the mixing loop over one part; the indices may coincide, and the order of
// reads and writes below then decides the values.
uint32_t IMix(double* v, uint32_t m)
{
    for (unsigned i = 0; i < HW_TEST_ITERATIONS; ++i)
    {
        // Each index is the low 16 bits of m, 0 to 65535, so it cannot leave a part of 65536
        // values. The element's upper word then alters m, so a wrong value changes both the later
        // indices and the check word.
        m += 0x10293841;
        const uint32_t a = m & 0xFFFF;
        m *= IHigh(v[a]);
        const uint32_t b = m & 0xFFFF;
        m ^= IHigh(v[b]);
        const double t = v[b] + v[a];
        const uint32_t c = m & 0xFFFF;
        m -= IHigh(v[c]);
        // The store waits until v[c] has been mixed into m. If c equals a, m takes the old value,
        // while the sum u below already takes the new one. Moving this line would change the
        // expected words.
        v[a] = t;
        const double u = v[c] + v[b];
        const uint32_t d = m & 0xFFFF;
        v[b] = u;
        v[c] = v[c] + v[c];
        const double x = v[d] + v[a];
        v[d] = x;
        double q = (v[a] * v[b]) / (x + ((v[a] + v[b]) + v[c]));
        // The factor is 1/65536, a power of two, so the scaling adds no rounding at these sizes: 2
        // to the 40th becomes 2 to the 24th. It keeps stored quotients from growing without bound.
        while (q > 4294967295.0) // a NaN is not greater and stays
            q *= 1.52587890625e-05;
        v[d] = q;
    }
    return m;
}

void IFirstUse()
{
    // The exchange lets one call through to map the buffer; later calls return here until
    // HwTestResetForTests sets the flag again.
    if (!s_firstUse.exchange(0))
        return;
    void* block = mmap(nullptr, HW_BUFFER_BYTES, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        MemOutOfMemory(__FILE__, __LINE__);
    s_buffer = (double*)block;
    s_part = 0;
    s_pass = HW_FILL_PENDING;
    atexit(HwTestFree);
}

// One step: a fill of the next part, or a work step that checks it.
void IStep()
{
    double* values = s_buffer + (size_t)s_part * HW_TEST_PART_VALUES;
    if (s_pass >= HW_TEST_PASSES)
    {
        // Every part gets the same values, 1.0 to 65536.0, and starts from check word 0. All eight
        // parts must therefore give the same word in a given pass, and one table entry per pass
        // serves them all.
        for (unsigned k = HW_TEST_PART_VALUES; k--;)
            values[k] = k + 1.0;
        if (++s_part == HW_TEST_PARTS)
        {
            s_part = 0;
            s_pass = 0;
            memset(s_check, 0, sizeof(s_check));
        }
        return;
    }
    // Both the values and the seed carry over from the previous pass, so the table holds only if
    // passes run in order from a fresh fill.
    const uint32_t check = IMix(values, s_check[s_part]);
    s_check[s_part] = check;
    if (check != HW_TEST_EXPECTED[s_pass])
    {
        s_failed = 1;
        return;
    }
    // A pass visits all the parts before the next begins, so the data of one part rests in memory
    // while the other seven are worked on.
    if (++s_part == HW_TEST_PARTS)
    {
        s_part = 0;
        ++s_pass;
    }
}

unsigned IRunSteps(unsigned steps)
{
    unsigned run = 0;
    while (run < steps)
    {
        IStep();
        // The step that finds the fault is counted too.
        ++run;
        if (s_failed)
            break;
    }
    return run;
}

} // namespace

int HwTestRun(uint32_t budgetMs)
{
    IFirstUse();
    if (s_failed)
        return 0;
    ExeStopwatch stopwatch;
    ExeStopwatchStart(&stopwatch);
    const uint32_t start = ExeStopwatchRead(&stopwatch);

    uint64_t steps = HW_MIN_STEPS;
    // The budget times the measured rate: after 200 steps in 50 ms, a budget of 10 ms gives 40
    // steps. The product is taken in 64 bits so that it cannot overflow. Until some time has been
    // measured the minimum is run, whatever the budget.
    if (s_totalMs)
        steps = (uint64_t)budgetMs * s_totalSteps / s_totalMs;
    if (steps < HW_MIN_STEPS)
        steps = HW_MIN_STEPS;
    const unsigned run = IRunSteps(steps > 0xFFFFFFFF ? 0xFFFFFFFF : (unsigned)steps);

    const uint32_t elapsed = ExeStopwatchRead(&stopwatch) - start;
    // An unsigned sum smaller than its operand has wrapped. Both totals restart together, since
    // clearing one alone would falsify the rate.
    if (s_totalSteps + run < s_totalSteps || s_totalMs + elapsed < s_totalMs)
        s_totalSteps = s_totalMs = 0;
    s_totalSteps += run;
    s_totalMs += elapsed;
    return s_failed ? 0 : 1;
}

void HwTestSetAppName(const char* name)
{
    StrCopyAnsi(s_appName, name, HW_APP_NAME_CHARS);
}

void HwTestReportFailure()
{
    char text[512];
    StrPrintfAnsi(text, sizeof(text),
                  "%s detected a possible hardware malfunction. This may be due to a faulty or "
                  "overheating processor or memory chip. The application will now terminate.",
                  s_appName);
    // Until native dialog windows exist the message goes to the log and the standard error.
    LogMsg(LOG_FATAL, "%s", text);
    fprintf(stderr, "%s: %s\n", s_appName, text);
    // The exit below runs no exit routines and flushes no streams.
    fflush(stderr);
    MemSkipLeakReport();
    _exit(1);
}

void HwTestFree()
{
    if (s_buffer)
        munmap(s_buffer, HW_BUFFER_BYTES);
    // Clearing the pointer makes a second call harmless, as when the exit list runs this after an
    // earlier release.
    s_buffer = nullptr;
}

unsigned HwTestRunStepsForTests(unsigned steps)
{
    IFirstUse();
    return IRunSteps(steps);
}

void HwTestGetStateForTests(HwTestState* state)
{
    state->part = s_part;
    state->pass = s_pass;
    state->totalSteps = s_totalSteps;
    state->totalMs = s_totalMs;
    state->failed = (int)s_failed;
}

void HwTestCorruptForTests(unsigned part, unsigned value)
{
    IFirstUse();
    uint64_t bits;
    // The indices are not checked: part must be below 8 and value below 65536.
    double* slot = s_buffer + (size_t)part * HW_TEST_PART_VALUES + value;
    memcpy(&bits, slot, sizeof(bits));
    bits ^= 1ull << 44; // in the upper word, which the mixing reads at once
    memcpy(slot, &bits, sizeof(bits));
}

void HwTestResetForTests()
{
    // The buffer goes before the first-use flag is set again, because the next use maps a new one
    // over the pointer.
    HwTestFree();
    s_firstUse.store(1);
    s_part = 0;
    s_pass = HW_FILL_PENDING;
    memset(s_check, 0, sizeof(s_check));
    s_failed = 0;
    s_totalSteps = s_totalMs = 0;
    StrCopyAnsi(s_appName, "The application", HW_APP_NAME_CHARS);
}
