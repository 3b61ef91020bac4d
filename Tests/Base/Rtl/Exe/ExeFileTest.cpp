// The file layer: shared stream buffers, the compression trailer, corrupt and deleted streams,
// text locks and loose-file writes.
#include "Base/Compress/Cmp.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/IoFile.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"
#include "Tests/Support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace
{

// Drives archive streams and loose files through file handles and the ExeFile calls beneath them,
// and checks both what a reader gets back and what lies on disk. Archive tests share the path
// m_path: Put stores a stream and closes its handle, and the raw bytes are parsed with TaRead only
// after a close or a finished flush, since writes may be in flight until then. Damage, deletion
// and a full disk are also checked through the lines left in m_log. A loose file may stay open for
// a while after HandleClose, so tests that need the path free poll ExeFileIsPathOpenForTests
// first.
class ExeFileTest : public TaTest
{
protected:
    // Also reopens an archive that already holds files, as the full-disk test does at its end. It
    // returns a value, so it can only use EXPECT: after a failed open the caller goes on with the
    // bad handle.
    HArchive OpenNew()
    {
        HArchive archive = TaOpen(m_path, FILE_OPEN_READ | FILE_OPEN_WRITE);
        EXPECT_TRUE(archive);
        return archive;
    }

    // Writes the stream's whole contents in one call, replacing what the id held before. A failed
    // ASSERT leaves only this helper, not the test that called it.
    static void Put(HArchive archive, uint32_t id, unsigned stream, const std::string& data)
    {
        HFile file = FileOpenArchiveId(archive, id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, data.data(), (unsigned)data.size());
        HandleClose(file);
    }

    // A failed stat gives the largest 64-bit value, so a missing file is not mistaken for an empty
    // one and a poll for a given size simply keeps waiting.
    static uint64_t FileSize(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (uint64_t)st.st_size : ~0ull;
    }
};

// Data whose compressed form is exactly `saved` bytes smaller, found by asking the compressor
// (whose output comes in whole 32-bit words, hence the four sizes).
std::string DataSaving(unsigned saved)
{
    // A longer run of one letter compresses better, while the size picks the remainder. With
    // output in multiples of 4, a saving of 7 needs a size such as 303 (303 - 296), and a saving
    // of 8 one such as 300 (300 - 292). If the output is larger than the input, the unsigned
    // difference wraps to a huge number and does not match. An empty string means no candidate
    // fitted, which callers must check.
    for (unsigned run = 80; run < 300; ++run)
        for (unsigned size = 300; size < 304; ++size)
        {
            std::string data = TaPattern(size, 5);
            for (unsigned i = 0; i < run; ++i)
                data[i] = 'q';
            std::string out(data.size(), 0);
            unsigned packed = 0;
            CmpCompress(out.data(), &packed, data.data(), (unsigned)data.size(), nullptr, 0, 0);
            if (data.size() - packed == saved)
                return data;
        }
    return std::string();
}

} // namespace

TEST_F(ExeFileTest, AMissingStreamOpenedForReadAndWriteIsCreatedByItsFirstWrite)
{
    HArchive archive = OpenNew();
    CExeArchive* exe = FileGetExeObject(archive);
    CExeStream* opened = nullptr;
    // Success with a null stream: the open is granted, but there is nothing to hand out until the
    // write below creates the stream and fills in the pointer.
    EXPECT_EQ(ExeFileStreamOpen(exe, 44, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, &opened), 1);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(ExeFileStreamOpen(exe, 44, 0, FILE_OPEN_READ, &opened), 0);
    // With no access flags the call answers whether the stream exists: 0 here, and 1 for the same
    // arguments after the write.
    EXPECT_EQ(ExeFileStreamOpen(exe, 44, 0, 0, &opened), 0);
    const std::string data = TaPattern(5000, 1, true);
    ExeFileStreamWrite(exe, 44, 0, data.data(), (unsigned)data.size(), 0, &opened);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(ExeFileStreamOpen(exe, 44, 0, 0, &opened), 1);
    // Locked while its write may still be in flight: expanded from memory.
    unsigned bytes = 0;
    void* locked = ExeFileStreamLock(exe, 44, 0, opened, &bytes);
    EXPECT_EQ(std::string((const char*)locked, bytes), data);
    ExeFileUnlock(locked);
    // Closing also clears the caller's pointer, so it cannot be used again by mistake.
    ExeFileStreamClose(exe, 44, 0, &opened);
    EXPECT_EQ(opened, nullptr);
    TaClose(archive, m_path);
}

TEST_F(ExeFileTest, TwoOpensOfAStreamShareOneBuffer)
{
    HArchive archive = OpenNew();
    const std::string data = TaPattern(3000, 2);
    Put(archive, 5, 0, data);
    // Id 6 becomes a second name of the same file, so sharing has to go by the file and not by the
    // id it was opened with.
    ASSERT_TRUE(ExeFileLink(FileGetExeObject(archive), 6, 5));
    HFile first = FileOpenArchiveId(archive, 5, 0, FILE_OPEN_READ, nullptr);
    HFile second = FileOpenArchiveId(archive, 6, 0, FILE_OPEN_READ, nullptr); // a link
    ASSERT_TRUE(first && second);
    unsigned bytes1 = 0, bytes2 = 0;
    void* a = FileLockData(first, &bytes1);
    void* b = FileLockData(second, &bytes2);
    // Equal addresses prove that both locks give out the same memory, not two equal copies.
    EXPECT_EQ(a, b);
    FileUnlockData(first, a);
    FileUnlockData(second, b);
    // The buffer must outlive the first handle: the second one is still ready and can lock the
    // full contents again.
    HandleClose(first);
    EXPECT_TRUE(FileIsReady(second));
    b = FileLockData(second, &bytes2);
    EXPECT_EQ(std::string((const char*)b, bytes2), data);
    FileUnlockData(second, b);
    HandleClose(second);
    TaClose(archive, m_path);
}

TEST_F(ExeFileTest, StreamsAroundTheBufferBlockSizesReadBackWhole)
{
    // Sizes on both sides of where buffers start taking whole blocks (64 KiB with the buffer's
    // record) and of block steps above it, raw and compressed, each read several times and in
    // alternating orders, so that every buffer after the first lands in a block another one
    // left: a block too small, or data of the previous reader showing through, fails here.
    const unsigned sizes[] = {1000,      65400,     65536,     65537,     80 << 10,  (80 << 10) + 1,
                              96 << 10,  (112 << 10) + 7, 128 << 10, (160 << 10) - 100, 300000, 1 << 20};
    HArchive archive = OpenNew();
    std::vector<std::string> data;
    for (unsigned i = 0; i < std::size(sizes); ++i)
    {
        // Even indexes get compressible data and odd ones do not. The seed 10 + i makes each
        // stream's bytes different, so data left by another stream cannot pass for the right one.
        data.push_back(TaPattern(sizes[i], 10 + i, i % 2 == 0));
        Put(archive, 100 + i, 0, data.back());
    }
    // Reopening makes the reads below come from the file instead of from buffers the writes
    // filled.
    TaClose(archive, m_path);
    archive = TaOpen(m_path, FILE_OPEN_READ);
    for (unsigned round = 0; round < 3; ++round)
        for (unsigned n = 0; n < std::size(sizes); ++n)
        {
            // Rounds 0 and 2 go up through the sizes and round 1 goes down: with 12 sizes, n = 0
            // gives i = 11, the largest.
            const unsigned i = round % 2 ? (unsigned)std::size(sizes) - 1 - n : n;
            // Comparing inside EXPECT_TRUE keeps a failure from printing up to a megabyte of data;
            // the size and round identify the case instead.
            EXPECT_TRUE(TaReadStream(archive, 100 + i, 0) == data[i]) << sizes[i] << " round " << round;
        }
    TaClose(archive, m_path);
}

TEST_F(ExeFileTest, CompressionIsKeptOnlyWhenItSavesEightBytes)
{
    // The two inputs sit on either side of the limit. Saving 7 bytes and adding an 8-byte trailer
    // would make the stored stream one byte longer than the raw data, while saving 8 breaks even.
    const std::string seven = DataSaving(7);
    const std::string eight = DataSaving(8);
    ASSERT_FALSE(seven.empty());
    ASSERT_FALSE(eight.empty());
    HArchive archive = OpenNew();
    Put(archive, 1, 0, seven);
    Put(archive, 2, 0, eight);
    TaClose(archive, m_path);
    const TaContents contents = TaRead(ReadFileBytes(m_path));
    ASSERT_TRUE(contents.ok);
    const TaStream& raw = contents.files.at(contents.ids.at(1))[0];
    const TaStream& packed = contents.files.at(contents.ids.at(2))[0];
    EXPECT_EQ(raw.extraBytes, 0u);
    EXPECT_TRUE(raw.stored == seven);
    EXPECT_EQ(packed.extraBytes, 8u);
    // For an input of 300 bytes this is 292 compressed bytes plus 8 of trailer, 300 again. The
    // size alone therefore cannot tell the two forms apart; extraBytes does.
    EXPECT_EQ(packed.stored.size(), eight.size()); // 8 saved, 8 of trailer

    // The reader gets the original bytes whichever form was stored.
    archive = TaOpen(m_path, FILE_OPEN_READ);
    EXPECT_TRUE(TaReadStream(archive, 1, 0) == seven);
    EXPECT_TRUE(TaReadStream(archive, 2, 0) == eight);
    TaClose(archive, m_path);
}

TEST_F(ExeFileTest, BadTrailersAndFailedExpansionLockAsCorruptAndAskForRepair)
{
    struct Case
    {
        const char* name;
        std::string stored;
        uint16_t extraBytes;
    };
    std::string unknownType = "payload!";
    // The explicit length of 8 is needed because the trailer contains zero bytes; without it the
    // string would end at the first one.
    unknownType += std::string("\x08\x00\x02\x80\x10\x00\x00\x00", 8);
    std::string notExpanding = TaPattern(40, 3);
    notExpanding += std::string("\x08\x00\x01\x80\x00\x01\x00\x00", 8); // 256 bytes from noise
    std::string shortRecord = "payload!";
    shortRecord += std::string("\x02\x00\x01\x00\x00\x00\x00\x00", 8);
    std::string tooLarge = "x";
    tooLarge += std::string("\x08\x00\x01\x80\xFF\xFF\xFF\x7F", 8);
    const Case cases[] = {{"type 0x8002", unknownType, 8},
                          {"does not expand", notExpanding, 8},
                          {"record too short", shortRecord, 8},
                          {"implausible size", tooLarge, 8},
                          {"trailer longer than the data", "abc", 8}};
    // Each case builds a fresh archive image by hand, since the normal write path would not
    // produce such trailers.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TaWriter w;
        w.AddFile({9}, {{0, c.stored}});
        // The trailer length is set on the entry before WriteMft puts the entries into the image.
        // In the last case it claims 8 bytes of a stream that has only 3.
        w.entries[16].extraBytes = c.extraBytes;
        // A healthy neighbour shows that the damage stays confined to the one stream.
        w.AddFile({10}, {{0, "fine"}});
        const uint64_t mft = w.WriteMft(1);
        w.SetHeader(mft, w.MftBytes());
        WriteFileBytes(m_path, w.image);
        HArchive archive = TaOpen(m_path, FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(archive);
        bool found = false;
        // A corrupt stream still opens, so found is true, but its lock yields no bytes. That is
        // how it differs from a missing stream.
        EXPECT_EQ(TaReadStream(archive, 9, 0, &found), "");
        EXPECT_TRUE(found);
        EXPECT_EQ(TaReadStream(archive, 10, 0), "fine");
        EXPECT_TRUE(TaLogged(TaLogLines(m_log), "File 0x9 stream 0x0 is corrupt"));
        TaClose(archive, m_path);
        // The bit is read from disk only after the close. Masking it keeps other bits of that word
        // from affecting the check.
        EXPECT_EQ(TaGet32(ReadFileBytes(m_path), 28) & 2u, 2u); // the next open repairs
    }
}

TEST_F(ExeFileTest, AStreamDeletedWhileOpenIsReportedGone)
{
    HArchive archive = OpenNew();
    Put(archive, 3, 0, TaPattern(2000, 4));
    // The file has two streams but only this one is open, so the log line must name stream 1.
    Put(archive, 3, 1, "second");
    HFile file = FileOpenArchiveId(archive, 3, 1, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(file);
    ASSERT_TRUE(FileDeleteId(archive, 3));
    // A deleted stream counts as ready, so a caller waiting on it is released and learns from the
    // lock that nothing is left.
    EXPECT_TRUE(FileIsReady(file));
    EXPECT_TRUE(TaLogged(TaLogLines(m_log), "File 0x3 stream 0x1 deleted while open for reading"));
    // Starting from 99 shows that the lock itself sets the count to 0.
    unsigned bytes = 99;
    void* data = FileLockData(file, &bytes);
    EXPECT_EQ(bytes, 0u);
    // Even a lock without data has to be released before the close, which asserts that no lock is
    // held.
    FileUnlockData(file, data);
    HandleClose(file);
    TaClose(archive, m_path);
}

TEST_F(ExeFileTest, TextLocksAddTheByteOrderMark)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::u16string text; // after the mark
        // Counts the mark and the text but not the terminator: "hi" gives (1 + 2) * 2 = 6, the
        // five ANSI characters give (1 + 5) * 2 = 12, and an empty file gives 2 for the mark
        // alone.
        unsigned outBytes;
    };
    const Case cases[] = {
        {"little endian", std::string("\xFF\xFEh\0i\0", 6), u"hi", 6},
        {"big endian", std::string("\xFE\xFF\0h\0i", 6), u"hi", 6},
        {"ansi", "caf\xE9!", u"caf\u00E9!", 12},
        {"one byte", "x", u"x", 4},
        {"empty", "", u"", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.File("text.txt");
        WriteFileBytes(path, c.bytes);
        HFile file = FileOpen(ProgramPathOf(path).c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        unsigned bytes = 0;
        const char16_t* text = FileLockText(file, &bytes);
        EXPECT_EQ(bytes, c.outBytes);
        EXPECT_EQ(text[0], 0xFEFF);
        // Building the string from a bare pointer stops at the first zero, so this also checks
        // that the text is terminated right after its last character.
        EXPECT_EQ(std::u16string(text + 1), c.text);
        FileUnlockData(file, text);
        HandleClose(file);
    }
}

TEST_F(ExeFileTest, OrderedWritesTruncateAtOnceAndPlainOnesAtClose)
{
    const std::string path = m_dir.File("loose.bin");
    const std::u16string wide = ProgramPathOf(path);
    for (const bool ordered : {true, false})
    {
        SCOPED_TRACE(ordered);
        // The file starts out longer than the first write, so that its size shows whether the old
        // tail has been cut off.
        WriteFileBytes(path, std::string(1000, 'a'));
        const unsigned flags =
            FILE_OPEN_READ | FILE_OPEN_WRITE | (ordered ? (unsigned)FILE_OPEN_ORDERED_WRITE : 0u);
        HFile file = FileOpen(wide.c_str(), flags, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, "short", 5);
        if (ordered)
            EXPECT_TRUE(WaitUntil([&] { return FileSize(path) == 5; }));
        else
        {
            // Nothing signals that a truncation did not happen, so the test gives the workers time
            // and then checks that the old size of 1000 is still there.
            ExeSleep(50);
            EXPECT_EQ(FileSize(path), 1000u);
        }
        // Growing writes the new tail, then the head.
        const std::string longer = TaPattern(3000, 6);
        FileWrite(file, longer.data(), (unsigned)longer.size());
        // Three writes are now queued on one handle, of 5, 3000 and 3 bytes. The lock sees the
        // last at once, whatever has reached the disk.
        FileWrite(file, "end", 3);
        unsigned bytes = 0;
        void* data = FileLockData(file, &bytes);
        EXPECT_EQ(std::string((const char*)data, bytes), "end"); // the last contents written
        FileUnlockData(file, data);
        HandleClose(file);
        // The handle is gone, but the file may still be finishing its writes and, in the plain
        // case, its truncation. Reading earlier could find the 3000-byte tail.
        EXPECT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(wide.c_str()); }));
        EXPECT_EQ(ReadFileBytes(path), "end");
    }
}

TEST_F(ExeFileTest, APathIsOpenAsOneKindOnly)
{
    const std::u16string wide = ProgramPathOf(m_path);
    HFile loose = FileOpen(wide.c_str(), FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(loose);
    unsigned error = 0;
    EXPECT_FALSE(FileOpenArchive(wide.c_str(), FILE_OPEN_READ, &error, nullptr));
    EXPECT_EQ(error, (unsigned)FILE_ERROR_SHARING);
    EXPECT_FALSE(FileDelete(wide.c_str(), &error));
    EXPECT_EQ(error, (unsigned)FILE_ERROR_SHARING);
    HandleClose(loose);
    // Without this wait the archive open below could meet the loose file still closing and be
    // refused too.
    EXPECT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(wide.c_str()); }));

    HArchive archive = OpenNew();
    EXPECT_FALSE(FileOpen(wide.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, (unsigned)FILE_ERROR_SHARING);
    // The variable still holds the sharing error from the call above, so this also checks that
    // each failure sets its own reason.
    EXPECT_FALSE(FileOpen(ProgramPathOf(m_dir.File("none")).c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, (unsigned)FILE_ERROR_NOT_FOUND);
    TaClose(archive, m_path);
}

// The open-file table knows files by their native names: two names of one folder that differ
// only in case are two files, each with its own bytes, while other spellings of one name (another
// case that resolves to it, doubled separators) find the open file.
TEST_F(ExeFileTest, NamesDifferingOnlyInCaseAreTwoFilesAndOtherSpellingsFindTheOpenOne)
{
    // This needs a file system that respects case; on another one the second write would replace
    // the first file.
    WriteFileBytes(m_dir.File("Case.bin"), "upper");
    WriteFileBytes(m_dir.File("case.bin"), "lower case");
    HFile upper = FileOpen(ProgramPathOf(m_dir.File("Case.bin")).c_str(), FILE_OPEN_READ, nullptr);
    HFile lower = FileOpen(ProgramPathOf(m_dir.File("case.bin")).c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(upper && lower);
    // Both files are open at the same time. A table that ignored case would give both handles the
    // same bytes.
    for (const auto& [file, expected] : {std::pair{upper, "upper"}, std::pair{lower, "lower case"}})
    {
        unsigned bytes = 0;
        void* data = FileLockData(file, &bytes);
        EXPECT_EQ(std::string((const char*)data, bytes), expected);
        FileUnlockData(file, data);
    }
    // Closing one of the two must not release the other's entry in the table.
    HandleClose(lower);
    ASSERT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(ProgramPathOf(m_dir.File("case.bin")).c_str()); }));
    EXPECT_TRUE(ExeFileIsPathOpenForTests(ProgramPathOf(m_dir.File("Case.bin")).c_str()));
    // "CASE.BIN" exists in neither spelling: it resolves to the smallest name, "Case.bin".
    for (const std::string& spelling : {m_dir.File("CASE.BIN"), m_dir.Path() + "//Case.bin"})
    {
        SCOPED_TRACE(spelling);
        unsigned error = 0;
        // Deleting serves as the probe: a sharing error means the spelling led to the open file. A
        // lookup that missed it would report another error or delete the file.
        EXPECT_FALSE(FileDelete(ProgramPathOf(spelling).c_str(), &error));
        EXPECT_EQ(error, (unsigned)FILE_ERROR_SHARING);
    }
    HandleClose(upper);
}

// Atomic because the test sets it while worker threads read it in the transfer procedure.
std::atomic<bool> s_diskFull{false};

// The disk as the workers meet it: once full, every write finds no room.
int64_t IFullDiskTransfer(int fd, void* buffer, size_t bytes, int64_t offset, int write)
{
    // Only writes fail. Reads still reach the file, so the archive stays readable while the disk
    // is full.
    if (write && s_diskFull)
    {
        // Mimics a failed pwrite, -1 with errno set, which the caller turns into
        // FILE_ERROR_DISK_FULL.
        errno = ENOSPC;
        return -1;
    }
    return write ? pwrite(fd, buffer, bytes, offset) : pread(fd, buffer, bytes, offset);
}

// Once a write finds the disk full, the archive writes nothing more: the file keeps the state
// its last flush made durable, every file in it whole and its header pointing at that state, and
// the next open finds it clean, without a repair.
TEST_F(ExeFileTest, AFullDiskStopsTheWritesAndKeepsTheLastFlushedStateWhole)
{
    HArchive archive = OpenNew();
    const std::string one = TaPattern(3000, 1), two = TaPattern(5000, 2);
    Put(archive, 1, 0, one);
    Put(archive, 2, 0, two);
    CExeArchive* exe = FileGetExeObject(archive);
    // The flush must be complete before the disk fills up, or there would be no known state to
    // compare with later.
    ASSERT_TRUE(WaitUntil([&] { return ExeFileArchiveIsFlushed(exe) != 0; }));
    const TaContents flushed = TaRead(ReadFileBytes(m_path));
    ASSERT_TRUE(flushed.ok) << flushed.error;

    IoFileSetTransferProcForTests(IFullDiskTransfer);
    s_diskFull = true;
    Put(archive, 3, 0, TaPattern(4000, 3));
    Put(archive, 1, 0, TaPattern(2000, 4)); // a flushed file replaced
    // Put returns before its data is written, so the error only shows up once a worker has tried.
    EXPECT_TRUE(WaitUntil([&] { return ExeFileArchiveGetWriteError(exe) == FILE_ERROR_DISK_FULL; }));
    EXPECT_FALSE(ExeFileArchiveIsFlushed(exe));
    // The archive closes while the disk is still full. Clearing the flag first would let the close
    // write, and the test would prove nothing.
    TaClose(archive, m_path);
    s_diskFull = false;
    IoFileSetTransferProcForTests(nullptr);

    const TaContents kept = TaRead(ReadFileBytes(m_path));
    ASSERT_TRUE(kept.ok) << kept.error;
    // An unchanged generation and id table show that no later state was committed, neither file 3
    // nor the replacement of file 1.
    EXPECT_EQ(kept.generation, flushed.generation);
    EXPECT_EQ(kept.ids, flushed.ids);
    EXPECT_TRUE(TaLogged(TaLogLines(m_log), "the disk is full"));
    HArchive again = OpenNew();
    // Reading the old bytes proves that the replacement did not overwrite the flushed data in
    // place.
    EXPECT_EQ(TaReadStream(again, 1, 0), one);
    EXPECT_EQ(TaReadStream(again, 2, 0), two);
    bool found = true;
    TaReadStream(again, 3, 0, &found);
    EXPECT_FALSE(found);
    const std::vector<std::string> lines = TaLogLines(m_log);
    EXPECT_FALSE(TaLogged(lines, "Repairing"));
    TaClose(again, m_path);
}

TEST_F(ExeFileTest, WriteTimeIsTheArchivesAsItWasAtOpen)
{
    HArchive archive = OpenNew();
    Put(archive, 1, 0, "one");
    HFile file = FileOpenArchiveId(archive, 1, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    const uint64_t before = FileGetWriteTime(file);
    EXPECT_EQ(before, FileGetWriteTime(archive));
    // Lets the clock move on, so that a time taken from the write would differ from the one read
    // before.
    ExeSleep(20);
    FileWrite(file, "two", 3);
    EXPECT_EQ(FileGetWriteTime(file), before);
    HandleClose(file);
    TaClose(archive, m_path);
}

TEST_F(ExeFileTest, ClosingAFileWithALockHeldIsAnAssertion)
{
    // In this style the child process runs the test binary anew instead of continuing from a fork,
    // which matters when worker threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The archive is opened inside the statement so that the whole setup happens in the child that
    // dies.
    EXPECT_ASSERT(
        {
            HArchive archive = OpenNew();
            Put(archive, 1, 0, "one");
            HFile file = FileOpenArchiveId(archive, 1, 0, FILE_OPEN_READ, nullptr);
            unsigned bytes = 0;
            FileLockData(file, &bytes);
            HandleClose(file);
        },
        "!m_lockCount");
}
