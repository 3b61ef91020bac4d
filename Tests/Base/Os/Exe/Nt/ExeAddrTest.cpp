/*
 * Checks IPv4 address parsing, printing and comparing, then name lookups that answer through a
 * procedure on another thread. RecordProc copies each answer into an Answers list, which the test
 * polls by count. Cancelling and shutdown are tested with HeldResolve in place of the real
 * resolver: it blocks until `s_release` is set, so a test knows which lookup is being resolved and
 * which still wait behind it. TearDown removes that resolver and shuts the I/O down.
 */
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/TestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Uses the platform's own parser for the expected value, so the code under test is not compared
// with itself. The result is in network byte order, as ExeNetAddr stores it.
uint32_t Dotted(const char* text)
{
    in_addr in{};
    inet_pton(AF_INET, text, &in);
    return in.s_addr;
}

struct ParseCase
{
    const char16_t* text;
    unsigned defaultPort;
    const char* host; // null: the parse fails
    unsigned port;
};

TEST(ExeAddrFromString, ParsesDottedAddressesAndPorts)
{
    const ParseCase cases[] = {
        {u" 10.0.0.1:2000", 80, "10.0.0.1", 2000},
        {u"\t10.0.0.1", 80, "10.0.0.1", 80},
        {u"10.0.0.1 trailing", 6112, "10.0.0.1", 6112},
        {u"0x7f.0.0.1", 80, "127.0.0.1", 80},
        {u"10.1", 80, "10.1.0.0", 80},
        {u"010.0.0.1", 80, "8.0.0.1", 80},
        {u"10.0.0.1", 0, nullptr, 0},
        {u"0.0.0.0:80", 80, nullptr, 0},
        {u"256.1.1.1", 80, nullptr, 0},
        {u"1.2.3.4.5", 80, nullptr, 0},
        {u"1.2.3.4x", 80, nullptr, 0},
        {u"10.0.0.1:70000", 80, nullptr, 0},
        {u"10.0.0.1:0", 80, nullptr, 0},
        {u"host.example", 80, nullptr, 0},
        {u"", 80, nullptr, 0},
    };
    for (const ParseCase& c : cases)
    {
        ExeNetAddr addr;
        const int ok = ExeAddrFromString(&addr, c.text, c.defaultPort);
        char label[64];
        StrToAnsi(label, c.text, sizeof(label));
        SCOPED_TRACE(label);
        if (!c.host)
        {
            EXPECT_EQ(ok, 0);
            continue;
        }
        ASSERT_EQ(ok, 1);
        // 2 is the value of AF_INET.
        EXPECT_EQ(addr.family, 2);
        EXPECT_EQ(addr.addr, Dotted(c.host));
        // The field holds the port in network order, while ExeAddrGetPort gives it back in host
        // order.
        EXPECT_EQ(addr.port, htons((uint16_t)c.port));
        EXPECT_EQ(ExeAddrGetPort(&addr), c.port);
        // `addr` starts out uninitialised, so the parser has to clear the padding itself.
        for (uint8_t zero : addr.zero)
            EXPECT_EQ(zero, 0);
    }
}

TEST(ExeAddrToString, PrintsHostAndPort)
{
    ExeNetAddr addr;
    ASSERT_TRUE(ExeAddrFromString(&addr, u"10.0.0.1:2000", 0));
    char16_t text[32];
    ExeAddrToString(&addr, text, 32, EXE_ADDR_FORMAT_HOST_PORT);
    EXPECT_EQ(StrCmp(text, u"10.0.0.1:2000"), 0);
    ExeAddrToString(&addr, text, 32, EXE_ADDR_FORMAT_HOST);
    EXPECT_EQ(StrCmp(text, u"10.0.0.1"), 0);
}

TEST(ExeAddrCompare, OrdersByStoredAddressThenPort)
{
    ExeNetAddr a, b, c;
    ExeAddrFromString(&a, u"10.0.0.1:2000", 0);
    ExeAddrFromString(&b, u"10.0.0.1:2001", 0);
    ExeAddrFromString(&c, u"11.0.0.0:1", 0);
    EXPECT_EQ(ExeAddrCompare(&a, &a), 0);
    // Ports compare as stored (network order): 2000 = 07 D0, 2001 = 07 D1.
    const int ports = (int)a.port < (int)b.port ? -1 : 1;
    // On a little-endian machine the stored ports read as 0xD007 and 0xD107, so `ports` is -1
    // there; taking it from the fields keeps the check right for either byte order.
    EXPECT_EQ(ExeAddrCompare(&a, &b), ports);
    EXPECT_EQ(ExeAddrCompare(&b, &a), -ports);
    // Addresses compare as stored 32-bit words: 10.0.0.1 is 0x0100000A, 11.0.0.0 is 0x0000000B.
    EXPECT_EQ(ExeAddrCompare(&a, &c), 1);
    // The ports differ here, so this also shows that the host comparison leaves them out.
    EXPECT_TRUE(ExeAddrEqualHost(&a, &b));
    EXPECT_FALSE(ExeAddrEqualHost(&a, &c));
    ExeAddrSetPort(&a, 6112);
    EXPECT_EQ(ExeAddrGetPort(&a), 6112u);
    EXPECT_EQ(a.port, htons(6112));
}

// What one lookup procedure call brought.
struct Answer
{
    std::string name;
    std::string thread;
    std::vector<ExeNetAddr> addrs;
};

// Shared between the thread that answers and the test; `lock` guards `list`.
struct Answers
{
    std::mutex lock;
    std::vector<Answer> list;
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return list.size();
    }
};

// Copies the name and the addresses into its own strings and vector, so nothing depends on the
// caller's memory afterwards. A cancelled lookup comes with a count of 0 and leaves `addrs` empty.
// The thread name has to be read here, on the calling thread.
void RecordProc(void* param, const char16_t* name, unsigned count, const ExeNetAddr* addrs)
{
    Answers* answers = (Answers*)param;
    Answer answer;
    char ansi[128];
    StrToAnsi(ansi, name, sizeof(ansi));
    answer.name = ansi;
    answer.thread = CurrentThreadName();
    answer.addrs.assign(addrs, addrs + count);
    std::lock_guard<std::mutex> guard(answers->lock);
    answers->list.push_back(answer);
}

class ExeAddrLookupTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The resolver is a global setting, so it is taken back before another test can start
        // lookups with it.
        ExeAddrSetResolveProcForTests(nullptr);
        ExeIoShutdown();
    }
};

TEST_F(ExeAddrLookupTest, ResolvesLocalhostWithDefaultOrGivenPort)
{
    struct Case
    {
        const char16_t* name;
        const char* reported;
        unsigned port;
    } cases[] = {
        {u"localhost", "localhost", 80},
        {u"localhost:6112", "localhost:6112", 6112},
        {u"localhost:0", "localhost:0", 80},
    };
    // The answer repeats the name as it was asked for, port included, and a port of 0 in the text
    // falls back to the default of 80.
    for (const Case& c : cases)
    {
        Answers answers;
        unsigned cancelId = 0;
        ExeAddrLookup(&cancelId, RecordProc, c.name, 80, &answers);
        // An odd id cannot be 0, the value that ExeAddrCancelLookup takes to mean every lookup of
        // the procedure.
        EXPECT_EQ(cancelId & 1, 1u);
        ASSERT_TRUE(WaitUntil([&] { return answers.Count() == 1; }));
        const Answer& answer = answers.list[0];
        EXPECT_EQ(answer.name, c.reported);
        EXPECT_EQ(answer.thread, "ExeLookup");
        ASSERT_FALSE(answer.addrs.empty());
        // The name may have several addresses; one of them has to be 127.0.0.1.
        bool loopback = false;
        for (const ExeNetAddr& addr : answer.addrs)
        {
            EXPECT_EQ(addr.family, 2);
            EXPECT_EQ(ExeAddrGetPort(&addr), c.port);
            loopback |= addr.addr == Dotted("127.0.0.1");
        }
        EXPECT_TRUE(loopback);
    }
    EXPECT_EQ(IoPerfGetCounter(IOPERF_LOOKUPS_PENDING), 0u);
}

// A resolver that holds every lookup until released and answers 192.0.2.1.
std::atomic<bool> s_release;
// Counts the resolver calls begun and is not lowered when one ends; the tests set it back to 0
// themselves.
std::atomic<int> s_resolving;
std::mutex s_namesLock;
std::vector<std::string> s_names;
// The state is global because the resolver gets no user parameter. The name is stored before the
// counter goes up, so a test that has seen the count can rely on the name being there.
unsigned HeldResolve(const char* name, uint32_t* addrs, unsigned)
{
    {
        std::lock_guard<std::mutex> guard(s_namesLock);
        s_names.push_back(name);
    }
    ++s_resolving;
    while (!s_release)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    addrs[0] = Dotted("192.0.2.1");
    return 1;
}

TEST_F(ExeAddrLookupTest, CancelledLookupsAnswerWithoutAddresses)
{
    s_release = false;
    s_resolving = 0;
    s_names.clear();
    ExeAddrSetResolveProcForTests(HeldResolve);
    Answers answers;
    unsigned first, second, third;
    ExeAddrLookup(&first, RecordProc, u"one", 1, &answers);
    // From here the first lookup sits inside the resolver, so the next two have to wait in the
    // queue.
    ASSERT_TRUE(WaitUntil([] { return s_resolving == 1; }));
    ExeAddrLookup(&second, RecordProc, u"two:7", 1, &answers);
    ExeAddrLookup(&third, RecordProc, u"three", 1, &answers);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);

    ExeAddrCancelLookup(RecordProc, second); // waiting in the queue
    ExeAddrCancelLookup(RecordProc, first);  // being resolved
    s_release = true;
    ASSERT_TRUE(WaitUntil([&] { return answers.Count() == 3; }));
    ExeAddrCancelLookup(RecordProc, third); // already answered: nothing happens

    std::lock_guard<std::mutex> guard(answers.lock);
    // A cancelled lookup is still answered once, without addresses, and the answers keep the order
    // of the requests.
    EXPECT_EQ(answers.list[0].name, "one");
    EXPECT_TRUE(answers.list[0].addrs.empty());
    EXPECT_EQ(answers.list[1].name, "two:7");
    EXPECT_TRUE(answers.list[1].addrs.empty());
    EXPECT_EQ(answers.list[2].name, "three");
    ASSERT_EQ(answers.list[2].addrs.size(), 1u);
    EXPECT_EQ(answers.list[2].addrs[0].addr, Dotted("192.0.2.1"));
    std::lock_guard<std::mutex> names(s_namesLock);
    // "two:7" was cancelled while queued and so never reached the resolver; "one" had already been
    // handed over.
    EXPECT_EQ(s_names, (std::vector<std::string>{"one", "three"}));
}

TEST_F(ExeAddrLookupTest, CancelAllAndShutdownAnswerEveryLookup)
{
    s_release = false;
    s_resolving = 0;
    ExeAddrSetResolveProcForTests(HeldResolve);
    Answers answers;
    unsigned id;
    ExeAddrLookup(&id, RecordProc, u"a", 1, &answers);
    ASSERT_TRUE(WaitUntil([] { return s_resolving == 1; }));
    ExeAddrLookup(&id, RecordProc, u"b", 1, &answers);
    ExeAddrLookup(&id, RecordProc, u"c", 1, &answers);
    // Covers "a", "b" and "c". The lookup of "d" is made afterwards, so the cancel does not touch
    // it.
    ExeAddrCancelLookup(RecordProc, 0);
    ExeAddrLookup(&id, RecordProc, u"d", 1, &answers); // still pending at shutdown
    // "d" is answered by the shutdown only if the stop is seen before "a" lets go.
    std::thread stopper([] { ExeAddrShutdown(~0u); });
    // Shutdown runs on its own thread because this one must let the resolver go in the meantime.
    // The result is kept and checked after the join: a failed ASSERT returns from the test, and
    // destroying a std::thread that is still joinable ends the process.
    const bool stopping = WaitUntil([] { return ExeAddrIsStoppingForTests() != 0; });
    s_release = true;
    stopper.join();
    ASSERT_TRUE(stopping);
    ASSERT_EQ(answers.Count(), 4u);
    for (const Answer& answer : answers.list)
        EXPECT_TRUE(answer.addrs.empty()) << answer.name;
}

} // namespace
