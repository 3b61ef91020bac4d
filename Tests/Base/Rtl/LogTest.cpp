/*
 * Sends messages into the log and checks what arrives at its two kinds of sink, reader queues in
 * memory and numbered files on disk. The log's state is shared by the whole process, so the
 * fixture resets it around the tests. Most queue tests create a reader first, log, then compare
 * what Drain collects with a list built by Texts. The file tests read the written bytes back after
 * closing the file. Repeat suppression is tested by replacing the log's clock with one that the
 * test moves by hand.
 */
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Resetting on both sides keeps a test from inheriting readers, files or a clock from an earlier
// one, even if that one stopped early at a failed ASSERT.
class Log : public ::testing::Test
{
protected:
    void SetUp() override { LogResetForTests(); }
    void TearDown() override { LogResetForTests(); }
};

// The defaulted comparison covers severity and text, which lets whole vectors of messages be
// compared in one EXPECT_EQ.
struct Message
{
    int severity;
    std::u16string text;
    bool operator==(const Message& other) const = default;
};

// Everything the reader has left to read.
std::vector<Message> Drain(LogQueue* reader)
{
    std::vector<Message> messages;
    int severity;
    // The text is copied into the vector at once, because the pointer refers to the log's own
    // storage and the message may be freed when the reader moves on.
    while (const char16_t* text = LogQueueRead(reader, &severity))
        messages.push_back({severity, text});
    // The read that returns null must also store a severity, 4, even if the queue was empty from
    // the start; the variable has no initial value of its own.
    EXPECT_EQ(severity, 4);
    return messages;
}

// Gives all the texts the same severity, so a list of mixed severities has to be written out as
// Message values.
std::vector<Message> Texts(std::initializer_list<const char16_t*> texts, int severity = LOG_DEBUG)
{
    std::vector<Message> messages;
    for (const char16_t* text : texts)
        messages.push_back({severity, text});
    return messages;
}

// Milliseconds, as the ten-second window below is crossed at 10000. Being unsigned, it wraps to 0
// when a test adds past 0xFFFFFFFF.
uint32_t s_fakeNow;
uint32_t FakeClock()
{
    return s_fakeNow;
}

} // namespace

TEST_F(Log, WithoutReadersOrFilesMessagesAreDiscarded)
{
    LogMsg(LOG_ERROR, "lost %d", 1);
    LogMsgW(LOG_ERROR, u"lost %d", 2);
    // A reader that starts at the oldest message would find the two texts if the log had stored
    // them while nobody was listening.
    LogQueue* reader = LogQueueCreate(1);
    EXPECT_TRUE(Drain(reader).empty());
    LogQueueDestroy(reader);
}

TEST_F(Log, ReadersSeeFormattedMessagesWithTheirSeverity)
{
    LogQueue* reader = LogQueueCreate(0);
    // In a narrow format %S takes a 16-bit string; in a wide format %s takes the 16-bit string and
    // %S the narrow one.
    LogMsg(LOG_ERROR, "a%d %S", 1, u"\u00E9");
    LogMsgW(LOG_PERF, u"b%s %S", u"\u20AC", "x");
    // A text of 2000 characters is cut, not rejected: its first 1023 characters arrive.
    LogMsgW(LOG_FATAL, u"%s", std::u16string(2000, u'z').c_str());
    std::vector<Message> messages = Drain(reader);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], (Message{LOG_ERROR, u"a1 \u00E9"}));
    EXPECT_EQ(messages[1], (Message{LOG_PERF, u"b\u20AC x"}));
    EXPECT_EQ(messages[2], (Message{LOG_FATAL, std::u16string(1023, u'z')}));
    LogQueueDestroy(reader);
}

TEST_F(Log, ANewReaderStartsAtTheOldestOrTheNewestMessage)
{
    // This reader reads nothing until the end and so keeps the messages alive. Without it the
    // first three would be discarded and the reader starting at the oldest would find none.
    LogQueue* keeper = LogQueueCreate(0);
    LogMsgW(LOG_DEBUG, u"one");
    LogMsgW(LOG_DEBUG, u"two");
    LogMsgW(LOG_DEBUG, u"three");

    LogQueue* oldest = LogQueueCreate(1);
    LogQueue* newest = LogQueueCreate(0);
    EXPECT_EQ(Drain(oldest), Texts({u"one", u"two", u"three"}));
    EXPECT_TRUE(Drain(newest).empty());

    LogMsgW(LOG_DEBUG, u"four");
    EXPECT_EQ(Drain(oldest), Texts({u"four"}));
    EXPECT_EQ(Drain(newest), Texts({u"four"}));
    EXPECT_EQ(Drain(keeper), Texts({u"one", u"two", u"three", u"four"}));
    LogQueueDestroy(oldest);
    LogQueueDestroy(newest);
    LogQueueDestroy(keeper);
}

TEST_F(Log, AMessageIsFreedOnlyAfterEveryReaderPassedIt)
{
    LogQueue* a = LogQueueCreate(0);
    LogQueue* b = LogQueueCreate(0);
    LogMsgW(LOG_DEBUG, u"m1");
    LogMsgW(LOG_DEBUG, u"m2");
    LogMsgW(LOG_DEBUG, u"m3");

    int severity;
    // Points into the log's storage, without a copy, so the later checks through it prove that a
    // reader's last text outlives reads by the others.
    const char16_t* last = nullptr;
    for (int i = 0; i < 3; ++i)
        last = LogQueueRead(a, &severity);
    EXPECT_EQ(std::u16string(last), u"m3");

    // b has passed nothing: a reader from the oldest message still finds all three.
    LogQueue* probe = LogQueueCreate(1);
    EXPECT_EQ(Drain(probe), Texts({u"m1", u"m2", u"m3"}));
    LogQueueDestroy(probe);

    EXPECT_EQ(std::u16string(LogQueueRead(b, &severity)), u"m1");
    EXPECT_EQ(std::u16string(LogQueueRead(b, &severity)), u"m2");
    // Both passed m1; m2 is b's last text and stays, as does a's.
    probe = LogQueueCreate(1);
    EXPECT_EQ(Drain(probe), Texts({u"m2", u"m3"}));
    LogQueueDestroy(probe);
    // Messages before m3 have been freed by now, but reader a has not moved on, so its text must
    // still be intact.
    EXPECT_EQ(std::u16string(last), u"m3");

    // Destroying the reader that holds the oldest message frees what only it kept.
    LogQueueDestroy(b);
    probe = LogQueueCreate(1);
    EXPECT_EQ(Drain(probe), Texts({u"m3"}));
    LogQueueDestroy(probe);

    EXPECT_TRUE(Drain(a).empty());
    LogQueueDestroy(a);
    // With no reader left nothing is kept.
    LogMsgW(LOG_DEBUG, u"gone");
    probe = LogQueueCreate(1);
    EXPECT_TRUE(Drain(probe).empty());
    LogQueueDestroy(probe);
}

TEST_F(Log, OnceMessagesRepeatOnlyFromAnotherPlaceOrAfterTenSeconds)
{
    LogQueue* reader = LogQueueCreate(0);
    const char* path = "Some/Source.cpp";
    // On the program's clock.
    LogMsgOnce(LOG_ERROR, path, 9, "real clock");
    LogMsgOnce(LOG_ERROR, path, 9, "real clock");
    EXPECT_EQ(Drain(reader), Texts({u"real clock"}, LOG_ERROR));

    LogSetClockForTests(FakeClock);
    s_fakeNow = 0xFFFFF000; // the clock wraps within the window

    // Of these four calls three get through. The second has the same place and the same finished
    // text as the first, though it came in through the wide form; the third differs in line number
    // and the fourth in text.
    LogMsgOnce(LOG_ERROR, path, 10, "disk %s", "full");
    LogMsgOnceW(LOG_ERROR, path, 10, u"disk %s", u"full");
    LogMsgOnce(LOG_ERROR, path, 11, "disk full");
    LogMsgOnce(LOG_ERROR, path, 10, "disk empty");
    EXPECT_EQ(Drain(reader), Texts({u"disk full", u"disk full", u"disk empty"}, LOG_ERROR));

    // From 0xFFFFF000 the clock wraps to 5903. The unsigned difference is still 9999, one short of
    // the window, whereas comparing the two times directly would go wrong here.
    s_fakeNow += 9999;
    LogMsgOnce(LOG_ERROR, path, 10, "disk full");
    EXPECT_TRUE(Drain(reader).empty());
    s_fakeNow += 1;
    LogMsgOnce(LOG_ERROR, path, 10, "disk full");
    // The loop makes both calls come from the same source line, which the macro takes as the
    // place, so a single message results.
    for (int i = 0; i < 2; ++i)
        LOG_ONCE(LOG_DEBUG, "%d%% done", 50);
    EXPECT_EQ(Drain(reader),
              (std::vector<Message>{{LOG_ERROR, u"disk full"}, {LOG_DEBUG, u"50% done"}}));

    // A text with a percent sign goes to the sinks as it is, not formatted again.
    LogMsgOnceW(LOG_DEBUG, path, 12, u"%s", u"100%d %s");
    EXPECT_EQ(Drain(reader), Texts({u"100%d %s"}));
    LogQueueDestroy(reader);
}

TEST_F(Log, FilesGetOneLinePerMessageAndRenumberOnClose)
{
    TempDir dir;
    const std::string first = dir.File("first.log");
    const std::string second = dir.File("second.log");
    {
        // An existing file with other contents and default permissions: opening it as a log must
        // drop the old text and also narrow the mode checked below.
        FILE* stale = fopen(first.c_str(), "w");
        fputs("old text\n", stale);
        fclose(stale);
    }

    // Files are numbered from 1 in the order of opening; 0 is left to mean failure.
    EXPECT_EQ(LogFileOpen(FromUtf8(first).c_str()), 1u);
    LogMsg(LOG_ERROR, "text %d", 5);
    EXPECT_EQ(LogFileOpen(FromUtf8(second).c_str()), 2u);
    LogMsgW(LOG_DEBUG, u"caf\u00E9");

    LogFileClose(1); // the second file becomes file 1
    LogMsg(LOG_FATAL, "only the second");
    LogFileClose(2); // no such file: ignored
    LogFileClose(0);
    LogMsg(LOG_PERF, "still the second");
    LogFileClose(1);
    LogMsg(LOG_ERROR, "no file");

    // A file holds what was logged while it was open, so "text 5" is missing from the second. The
    // accented letter is written as the single byte E9, not as UTF-8.
    EXPECT_EQ(ReadFileBytes(first), "Error: text 5\nDebug: caf\xE9\n");
    EXPECT_EQ(ReadFileBytes(second),
              "Debug: caf\xE9\nFatal: only the second\nPerf: still the second\n");

    // Owner-only, the replaced file included.
    for (const std::string& path : {first, second})
    {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }

    // The directory does not exist, so opening fails with 0, and logging afterwards must cope with
    // having no file.
    EXPECT_EQ(LogFileOpen(FromUtf8(dir.File("missing/x.log")).c_str()), 0u);
    LogMsg(LOG_ERROR, "no file either");
}

TEST_F(Log, AFileThatCannotBeWrittenIsSaidOnceOnStandardError)
{
    // On Linux this device opens normally but fails writes with "no space left", so the error
    // first shows when a message is written.
    ASSERT_EQ(LogFileOpen(u"/dev/full"), 1u);
    testing::internal::CaptureStderr();
    LogMsg(LOG_ERROR, "first");
    LogMsg(LOG_ERROR, "second");
    const std::string said = testing::internal::GetCapturedStderr();
    LogFileClose(1);
    EXPECT_EQ(said, "Log: the log file cannot be written (No space left on device); later messages may be lost\n");
}

TEST_F(Log, LinesFromManyThreadsStayWhole)
{
    TempDir dir;
    const std::string path = dir.File("threads.log");
    ASSERT_EQ(LogFileOpen(FromUtf8(path).c_str()), 1u);
    // Must exist before the threads start, or it would miss messages and the count of 4 x 200 =
    // 800 would fall short.
    LogQueue* reader = LogQueueCreate(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 200; ++i)
                    LogMsg(LOG_DEBUG, "thread %d message %03d %s", t, i,
                           "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Drain(reader).size(), 800u);
    LogQueueDestroy(reader);
    LogFileClose(1);

    const std::string text = ReadFileBytes(path);
    size_t lines = 0;
    for (size_t pos = 0; pos < text.size(); ++lines)
    {
        // Without the check that follows, a last line lacking its newline would make end + 1 wrap
        // to 0 and the loop would start over forever.
        const size_t end = text.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        // One-digit thread numbers and %03d give all lines the same length, 28 + 30 = 58
        // characters, so a line torn or mixed with another shows up by its length.
        EXPECT_EQ(end - pos, strlen("Debug: thread 0 message 000 ") + 30)
            << text.substr(pos, end - pos);
        pos = end + 1;
    }
    EXPECT_EQ(lines, 800u);
}

TEST_F(Log, MisuseIsAnAssertion)
{
    // The count of severities is itself one past the last valid value.
    EXPECT_ASSERT(LogMsg(LOG_NUM_LOGTYPES, "x"), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_ASSERT(LogMsgW(-1, u"x"), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_ASSERT(LogMsg(LOG_ERROR, nullptr), "format");
    int severity;
    EXPECT_ASSERT(LogQueueRead(nullptr, &severity), "node");
    EXPECT_ASSERT(LogQueueDestroy(nullptr), "logQ");
}
