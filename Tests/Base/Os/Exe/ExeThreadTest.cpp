/*
 * Checks thread creation, naming and counting, the assert against blocking on a thread that must
 * not block, and the reader/writer lock CLock. The small procedures at the top run on threads made
 * by ExeThreadCreate and get their data through the record's `param`; ExeThreadWaitClose joins
 * them before the test reads what they left. The lock tests watch the status word to know that
 * another thread is really waiting before they take the next step.
 */
#include "Base/Os/Exe/ExeThread.h"

#include "Tests/Support/TestRng.h"
#include "Tests/Support/TestSupport.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Filled by the new thread and read after ExeThreadWaitClose, so it needs no lock.
struct NameSeen
{
    std::u16string stored;
    std::string osName;
    bool listed = false;
};

// Runs on the thread under test, since both the OS name and the link are to be seen while the
// thread is alive.
uint32_t RecordName(ExeThreadRec* rec)
{
    NameSeen* seen = (NameSeen*)rec->param;
    seen->stored = rec->name;
    seen->listed = rec->link.IsLinked();
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    seen->osName = name;
    return 7;
}

uint32_t ReturnAtOnce(ExeThreadRec*)
{
    return 0;
}

// Spins until the lock's status word reads `value` (a few seconds at most).
bool WaitForStatus(CLock* lock, uint32_t value)
{
    // The limit is a number of yields, not a time, so a state that never comes fails the test
    // instead of hanging it.
    for (int i = 0; i < 200000 && lock->m_status.load() != value; ++i)
        sched_yield();
    // Reads the word afresh, so this suits states that last until the caller itself changes
    // something.
    return lock->m_status.load() == value;
}

// Blocks in the enter call while a writer holds the lock, so the end of this thread proves that
// the reader was let in.
uint32_t ReadOnce(ExeThreadRec* rec)
{
    CLock* lock = (CLock*)rec->param;
    CLockEnterRead(lock);
    CLockLeaveRead(lock);
    return 0;
}

uint32_t WriteOnce(ExeThreadRec* rec)
{
    CLock* lock = (CLock*)rec->param;
    CLockEnterWrite(lock);
    CLockLeaveWrite(lock);
    return 0;
}

} // namespace

TEST(ExeThread, NameIsCutToFifteenCharactersAndGivenToTheOs)
{
    NameSeen seen;
    // The name has 19 characters; the first 15 and a terminator fill the 16 bytes Linux allows for
    // a thread name.
    ExeThread* thread = ExeThreadCreate(RecordName, &seen, u"NtWorkerWithLongNam");
    ExeThreadWaitClose(thread);
    EXPECT_EQ(seen.stored, u"NtWorkerWithLon");
    EXPECT_EQ(seen.osName, "NtWorkerWithLon");
    EXPECT_TRUE(seen.listed);
}

TEST(ExeThread, CountersFollowThreadsThatEndAtOnce)
{
    // The counters are not reset for a test, so the checks compare with their values before it.
    const uint32_t started = ExeThreadStartedCount();
    const uint32_t running = ExeThreadRunningCount();
    ExeThread* threads[8];
    for (ExeThread*& thread : threads)
        thread = ExeThreadCreate(ReturnAtOnce, nullptr, u"Quick");
    for (ExeThread* thread : threads)
        ExeThreadWaitClose(thread);
    EXPECT_EQ(ExeThreadStartedCount(), started + 8);
    // Also requires that a thread has left the running count by the time ExeThreadWaitClose
    // returns.
    EXPECT_EQ(ExeThreadRunningCount(), running);
}

TEST(ExeThreadDeathTest, BlockingOnAMustNotBlockThreadAsserts)
{
    // Must pass here first, so that the assert below can be put down to the flag set in its block.
    ExeAssertCanWait();
    EXPECT_ASSERT(
        {
            ExeThreadSetFailWait(1);
            ExeAssertCanWait();
        },
        "AssertCanWait");
    EXPECT_ASSERT(ExeFatal("WSA version %#x", 0x202), "WSA version 0x202");
}

TEST(CLock, ReadersCountInAndOut)
{
    CLock lock;
    CLockEnterRead(&lock);
    CLockEnterRead(&lock);
    // Each reader inside adds one to the word.
    EXPECT_EQ(lock.m_status.load(), 2u);
    CLockLeaveRead(&lock);
    CLockLeaveRead(&lock);
    EXPECT_EQ(lock.m_status.load(), 0u);
    EXPECT_ASSERT(CLockLeaveRead(&lock), "CLock: reader not owned");
    EXPECT_ASSERT(CLockLeaveWrite(&lock), "CLock: writer not owned");
    // The reader is still inside when the lock goes out of scope, and the destructor insists on a
    // zero status.
    EXPECT_ASSERT(
        {
            CLock held;
            CLockEnterRead(&held);
        },
        "!m_status");
}

// The status word shows waiting readers and writers in their bits, and each side admits the
// other when it leaves.
TEST(CLock, WaitersKeepTheStatusLayout)
{
    CLock lock;
    CLockEnterWrite(&lock);
    EXPECT_EQ(lock.m_status.load(), CLOCK_WRITER_INSIDE);
    ExeThread* reader = ExeThreadCreate(ReadOnce, &lock, u"Reader");
    // Without this wait the writer could leave before the reader arrives, and the waiting bit
    // would never be seen.
    ASSERT_TRUE(WaitForStatus(&lock, CLOCK_WRITER_INSIDE | CLOCK_READER_WAITING));
    CLockLeaveWrite(&lock);
    ExeThreadWaitClose(reader);
    EXPECT_EQ(lock.m_status.load(), 0u);

    // A waiting writer holds new readers back until it has had its turn.
    CLockEnterRead(&lock);
    ExeThread* writer = ExeThreadCreate(WriteOnce, &lock, u"Writer");
    // The writer must be seen waiting before the next reader starts; that reader would otherwise
    // simply join the first one. The 1 is the reader inside.
    ASSERT_TRUE(WaitForStatus(&lock, 1 | CLOCK_WRITER_WAITING));
    reader = ExeThreadCreate(ReadOnce, &lock, u"Reader");
    ASSERT_TRUE(WaitForStatus(&lock, 1 | CLOCK_WRITER_WAITING | CLOCK_READER_WAITING));
    CLockLeaveRead(&lock);
    ExeThreadWaitClose(writer);
    ExeThreadWaitClose(reader);
    EXPECT_EQ(lock.m_status.load(), 0u);
}

TEST(CLock, WritersExcludeEveryoneUnderContention)
{
    // The two inside counters are atomic, so they can catch an overlap even if the lock lets one
    // happen; `value` is plain and relies on the write lock alone.
    struct Shared
    {
        CLock lock;
        std::atomic<int> readersInside{0};
        std::atomic<int> writersInside{0};
        std::atomic<int> violations{0};
        int value = 0;
    } shared;
    auto proc = [](ExeThreadRec* rec) -> uint32_t {
        Shared* s = (Shared*)rec->param;
        // The record's address gives the threads different seeds, and the set low bit rules out a
        // seed of zero.
        TestRng rng((uint32_t)(uintptr_t)rec | 1);
        for (int i = 0; i < 3000; ++i)
        {
            const uint32_t x = rng.Next();
            // About one turn in five writes, so readers often overlap while writers still come
            // through.
            if (x % 5 == 0)
            {
                CLockEnterWrite(&s->lock);
                // fetch_add returns the count before the addition, so anything but 0 means another
                // writer was already inside.
                if (s->writersInside.fetch_add(1) || s->readersInside.load())
                    ++s->violations;
                ++s->value;
                s->writersInside.fetch_sub(1);
                CLockLeaveWrite(&s->lock);
            }
            else
            {
                CLockEnterRead(&s->lock);
                s->readersInside.fetch_add(1);
                // Other readers may be inside at the same time; a writer may not.
                if (s->writersInside.load())
                    ++s->violations;
                s->readersInside.fetch_sub(1);
                CLockLeaveRead(&s->lock);
            }
        }
        return 0;
    };
    ExeThread* threads[4];
    for (ExeThread*& thread : threads)
        thread = ExeThreadCreate(proc, &shared, u"Contend");
    for (ExeThread* thread : threads)
        ExeThreadWaitClose(thread);
    EXPECT_EQ(shared.violations.load(), 0);
    EXPECT_EQ(shared.lock.m_status.load(), 0u);
    EXPECT_GT(shared.value, 0);
}
