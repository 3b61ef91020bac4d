#include "Base/Os/Exe/ErrDump/ErrDump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

TEST(ErrFilterBreakpoint, StepsOverOnlyAStrayBreakpoint)
{
    struct Case
    {
        uint32_t code;
        uint8_t bytes[2];
        int expected;
    };
    const Case cases[] = {
        {ERR_EXCEPTION_ACCESS_VIOLATION, {0xCC, 0x90}, ERR_FILTER_EXECUTE_HANDLER},
        {ERR_EXCEPTION_BREAKPOINT, {0xCC, 0xC3}, ERR_FILTER_EXECUTE_HANDLER},  // a debug-break routine
        {ERR_EXCEPTION_BREAKPOINT, {0xCC, 0xCC}, ERR_FILTER_EXECUTE_HANDLER},  // a run of breakpoints
        {ERR_EXCEPTION_BREAKPOINT, {0xCC, 0x90}, ERR_FILTER_CONTINUE_EXECUTION}, // one left in the code
    };
    for (const Case& c : cases)
    {
        uint8_t code[2];
        memcpy(code, c.bytes, 2);
        ucontext_t uc;
        memset(&uc, 0, sizeof(uc));
        uc.uc_mcontext.gregs[REG_RIP] = (greg_t)(uintptr_t)(code + 1);
        ErrException ex = {c.code, SIGTRAP, (uint64_t)(uintptr_t)code, 0, 0, &uc};
        EXPECT_EQ(ErrFilterBreakpoint(&ex), c.expected) << std::hex << (int)c.bytes[1];
        // Execution resumes right after the one-byte breakpoint.
        EXPECT_EQ((uintptr_t)uc.uc_mcontext.gregs[REG_RIP], (uintptr_t)(code + 1));
    }

    // Bytes that cannot be read count as a stray breakpoint.
    ucontext_t uc;
    memset(&uc, 0, sizeof(uc));
    ErrException ex = {ERR_EXCEPTION_BREAKPOINT, SIGTRAP, 0x10, 0, 0, &uc};
    EXPECT_EQ(ErrFilterBreakpoint(&ex), ERR_FILTER_CONTINUE_EXECUTION);
    EXPECT_EQ(uc.uc_mcontext.gregs[REG_RIP], 0x11);
}

namespace
{

struct Dive
{
    uintptr_t low;
    size_t page;
    int result;
};

// Goes down the stack until its frame is between one and a half and two and a half pages above
// the stack's lowest address, then asks for the guard.
[[gnu::noinline]] int DiveDown(Dive* dive, int depth)
{
    [[maybe_unused]] volatile char frame[256];
    frame[0] = (char)depth;
    const uintptr_t sp = (uintptr_t)__builtin_frame_address(0);
    if (sp - dive->low < dive->page * 5 / 2)
        return ErrResetStackOverflow(ERR_EXCEPTION_STACK_OVERFLOW);
    const int result = DiveDown(dive, depth + 1);
    // Touching the frame after the call keeps it a real call: an optimiser that turned it into a
    // jump would loop on the same frame forever.
    frame[1] = (char)result;
    return result;
}

void* DiveProc(void* param)
{
    Dive* dive = (Dive*)param;
    dive->result = DiveDown(dive, 0);
    return nullptr;
}

} // namespace

TEST(ErrResetStackOverflow, NeedsRoomAboveTheStackBase)
{
    EXPECT_EQ(ErrResetStackOverflow(ERR_EXCEPTION_ACCESS_VIOLATION), 0);
    EXPECT_EQ(ErrResetStackOverflow(ERR_EXCEPTION_STACK_OVERFLOW), 1);

    // A thread whose stack pointer is less than three pages above its stack's base.
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t size = 256 * 1024;
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(stack, MAP_FAILED);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    Dive dive = {(uintptr_t)stack, page, -1};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, DiveProc, &dive), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    munmap(stack, size);
    EXPECT_EQ(dive.result, 0);
}
