// Event throughput: one thread posts 10 million small events, another dispatches them to a
// handler. Ours: EventPost into the live context, which the consumer runs through the scheduler
// as an I/O worker would (no pads attached). Theirs: a plain queue under a mutex and a condition
// variable carrying the same 16-byte events; and, as "EventPostVsConcurrentQueue", moodycamel's
// lock-free ConcurrentQueue carrying them between the same two threads, the consumer polling, the
// two sides alternating within the benchmark (Bench/Support/BenchPair.h) so that both meet the
// machine's same load.
#include "Engine/Event/Event.h"

#include "Base/Os/OsGamepad.h"
#include "Base/Rtl/Time.h"
#include "Bench/Support/BenchPair.h"

#include <benchmark/benchmark.h>
#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace
{

constexpr unsigned EVENT_BENCH_COUNT = 10000000;

std::atomic<unsigned> s_received;
uint64_t s_checksum;

void IOnPost(const EventHandlerHdr*, const void* data)
{
    uint32_t code;
    memcpy(&code, data, sizeof(code));
    s_checksum += code;
    s_received.fetch_add(1, std::memory_order_relaxed);
}

void ICreate(const EventHandlerHdr*, const void*)
{
    EventRegisterHandler(EVENT_POST, IOnPost, 0);
}

class INoPads : public OsGamepadSource
{
public:
    bool Read(unsigned, OsGamepadRaw*) override { return false; }
};

// One run of ours: a live context created, EVENT_BENCH_COUNT posts carried to its handler, the
// context closed.
void IRunOurs()
{
    EventResetForTests();
    s_received = 0;
    s_checksum = 0;
    EventContext* context = EventCreateContext(ICreate, 0, nullptr, nullptr);
    EventSchedule(TimeGetOsMs(), 1); // starts it
    std::thread producer([context] {
        const uint32_t payload = 0x12345678;
        for (unsigned i = 0; i < EVENT_BENCH_COUNT; ++i)
            EventPost(context, 1, i, &payload, sizeof(payload));
    });
    while (s_received.load(std::memory_order_relaxed) < EVENT_BENCH_COUNT)
        EventSchedule(TimeGetOsMs(), 1);
    producer.join();
    EventQuit();
    EventSchedule(TimeGetOsMs(), 1);
    benchmark::DoNotOptimize(s_checksum);
}

// The scheduler runs on this thread only (real clocks), with no pads.
class IOursScope
{
public:
    IOursScope()
    {
        static const EventTestClock realClocks = {nullptr, nullptr};
        EventSetTestModeForTests(&realClocks);
        OsGamepadSetSource(&m_noPads);
    }
    ~IOursScope()
    {
        EventResetForTests();
        EventSetTestModeForTests(nullptr);
        OsGamepadSetSource(nullptr);
    }

private:
    INoPads m_noPads;
};

void EventPostOurs(benchmark::State& state)
{
    IOursScope scope;
    for (auto _ : state)
        IRunOurs();
    state.SetItemsProcessed((int64_t)state.iterations() * EVENT_BENCH_COUNT);
}

struct IPlainEvent
{
    uint32_t code;
    uint32_t target;
    uint32_t bytes;
    uint32_t payload;
};

class IPlainQueue
{
public:
    void Post(const IPlainEvent& event)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(event);
        }
        m_ready.notify_one();
    }

    IPlainEvent Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_events.empty(); });
        const IPlainEvent event = m_events.front();
        m_events.pop_front();
        return event;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<IPlainEvent> m_events;
};

void EventPostTheirs(benchmark::State& state)
{
    for (auto _ : state)
    {
        IPlainQueue queue;
        uint64_t checksum = 0;
        std::thread producer([&queue] {
            for (unsigned i = 0; i < EVENT_BENCH_COUNT; ++i)
                queue.Post({i, 1, 4, 0x12345678});
        });
        for (unsigned i = 0; i < EVENT_BENCH_COUNT; ++i)
            checksum += queue.Wait().code;
        producer.join();
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * EVENT_BENCH_COUNT);
}

// One run of the lock-free queue: EVENT_BENCH_COUNT records carried between two threads.
void IRunConcurrentQueue()
{
    moodycamel::ConcurrentQueue<IPlainEvent> queue;
    uint64_t checksum = 0;
    std::thread producer([&queue] {
        moodycamel::ProducerToken token(queue);
        for (unsigned i = 0; i < EVENT_BENCH_COUNT; ++i)
            queue.enqueue(token, {i, 1, 4, 0x12345678});
    });
    IPlainEvent event;
    for (unsigned i = 0; i < EVENT_BENCH_COUNT;)
        if (queue.try_dequeue(event))
        {
            checksum += event.code;
            ++i;
        }
    producer.join();
    benchmark::DoNotOptimize(checksum);
}

void EventPostVsConcurrentQueue(benchmark::State& state)
{
    IOursScope scope;
    BenchInterleaved(state, EVENT_BENCH_COUNT, BenchUnit::ITEMS, IRunOurs, IRunConcurrentQueue);
}

} // namespace

BENCHMARK(EventPostVsConcurrentQueue)
    ->Name("EventPostVsConcurrentQueue")
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EventPostOurs)->Name("EventPost/ours")->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EventPostTheirs)
    ->Name("EventPost/theirs")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
