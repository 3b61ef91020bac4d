// Archive merge: stored copies under the source's lowest and highest ids, nothing lost from
// either archive, cancellation.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"
#include "Tests/Support/TestSupport.h"

#include <map>

namespace
{

using Streams = std::map<unsigned, std::string>;

class ArchiveMerge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_source = TaOpen(m_sourcePath, FILE_OPEN_READ | FILE_OPEN_WRITE);
        m_dest = TaOpen(m_destPath, FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(m_source && m_dest);
    }
    void TearDown() override
    {
        if (m_source)
            TaClose(m_source, m_sourcePath);
        if (m_dest)
            TaClose(m_dest, m_destPath);
        ExeIoShutdown();
    }

    static void Put(HArchive archive, uint32_t id, const Streams& streams)
    {
        for (const auto& [stream, data] : streams)
        {
            HFile file = FileOpenArchiveId(archive, id, stream, FILE_OPEN_WRITE, nullptr);
            FileWrite(file, data.data(), (unsigned)data.size());
            HandleClose(file);
        }
    }
    static Streams Get(HArchive archive, uint32_t id)
    {
        Streams streams;
        for (unsigned stream = 0; stream < 8; ++stream)
        {
            bool found = false;
            std::string data = TaReadStream(archive, id, stream, &found);
            if (found)
                streams[stream] = data;
        }
        return streams;
    }

    struct Progress
    {
        std::vector<uint64_t> done;
        uint64_t total = 0;
        size_t cancelAfter = ~(size_t)0;
    };
    static int OnProgress(void* context, uint64_t done, uint64_t total)
    {
        Progress* p = (Progress*)context;
        p->done.push_back(done);
        p->total = total;
        return p->done.size() < p->cancelAfter;
    }

    int Merge(Progress* progress, int* cancelled)
    {
        TArray<ArchiveEnumRecord> records;
        ExeFileEnumerate(FileGetExeObject(m_source), &records);
        return ExeFileMergeArchives(FileGetExeObject(m_source), FileGetExeObject(m_dest), &records,
                                    OnProgress, progress, cancelled);
    }

    bool AnyTemporaryId()
    {
        TArray<ArchiveEnumRecord> records;
        ExeFileEnumerate(FileGetExeObject(m_dest), &records);
        for (const ArchiveEnumRecord& r : records)
            if ((r.lowestFileId | r.highestFileId) & 0x80000000u)
                return true;
        return false;
    }

    TempDir m_dir;
    std::string m_sourcePath = m_dir.File("source.dat");
    std::string m_destPath = m_dir.File("dest.dat");
    HArchive m_source, m_dest;
};

} // namespace

TEST_F(ArchiveMerge, CopiesStoredFilesUnderTheirLowestAndHighestIds)
{
    const Streams a = {{0, TaPattern(9000, 1, true)}, {2, TaPattern(100, 2)}};
    const Streams b = {{0, TaPattern(3000, 3)}};
    const Streams c = {{1, "destination's own"}};
    Put(m_source, 3, a);
    ASSERT_TRUE(ExeFileLink(FileGetExeObject(m_source), 5, 3));
    ASSERT_TRUE(ExeFileLink(FileGetExeObject(m_source), 9, 3));
    Put(m_source, 20, b);
    Put(m_dest, 30, c);

    Progress progress;
    int cancelled = 1;
    EXPECT_EQ(Merge(&progress, &cancelled), 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(Get(m_dest, 3), a);
    EXPECT_EQ(Get(m_dest, 9), a);
    EXPECT_TRUE(Get(m_dest, 5).empty()); // only the lowest and highest ids come along
    EXPECT_EQ(Get(m_dest, 20), b);
    EXPECT_EQ(Get(m_dest, 30), c);
    EXPECT_FALSE(AnyTemporaryId());
    ASSERT_FALSE(progress.done.empty());
    for (size_t i = 1; i < progress.done.size(); ++i)
        EXPECT_GT(progress.done[i], progress.done[i - 1]);
    EXPECT_EQ(progress.done.back(), progress.total);

    // Stored form: the compressed stream arrives with its trailer, byte for byte. Both archives
    // are closed first, so that what is read from disk is what they flushed.
    TaClose(m_dest, m_destPath);
    m_dest = HArchive();
    TaClose(m_source, m_sourcePath);
    m_source = HArchive();
    const TaContents dest = TaRead(ReadFileBytes(m_destPath));
    const TaContents source = TaRead(ReadFileBytes(m_sourcePath));
    ASSERT_TRUE(dest.ok && source.ok);
    const TaStream& copied = dest.files.at(dest.ids.at(9))[0];
    const TaStream& original = source.files.at(source.ids.at(9))[0];
    EXPECT_EQ(copied.extraBytes, 8u);
    EXPECT_EQ(copied.extraBytes, original.extraBytes);
    EXPECT_TRUE(copied.stored == original.stored);
}

TEST_F(ArchiveMerge, ADestinationHoldingEverythingCopiesNothing)
{
    const Streams a = {{0, "same"}, {1, "also"}};
    Put(m_source, 7, a);
    Put(m_dest, 7, a);
    Progress progress;
    int cancelled = 0;
    EXPECT_EQ(Merge(&progress, &cancelled), 1);
    EXPECT_TRUE(progress.done.empty());
    EXPECT_EQ(Get(m_dest, 7), a);
}

TEST_F(ArchiveMerge, AFileHeldInPartGainsTheMissingStreamsAndLosesNone)
{
    // The destination holds stream 0 (and a stream of its own); the source has 0 and 1. Stream
    // 1 is written after 0 in the source, so the file's last record in reading order is a
    // copied one in the first case and a matched one in the second.
    for (const bool matchedLast : {false, true})
    {
        SCOPED_TRACE(matchedLast);
        const uint32_t id = matchedLast ? 60 : 50;
        if (matchedLast)
        {
            Put(m_source, id, {{1, "source one"}});
            Put(m_source, id, {{0, "shared zero"}});
        }
        else
            Put(m_source, id, {{0, "shared zero"}, {1, "source one"}});
        ASSERT_TRUE(ExeFileLink(FileGetExeObject(m_source), id + 1, id));
        Put(m_dest, id, {{0, "shared zero"}, {4, "destination four"}});

        Progress progress;
        int cancelled = 0;
        EXPECT_EQ(Merge(&progress, &cancelled), 1);
        const Streams all = {{0, "shared zero"}, {1, "source one"}, {4, "destination four"}};
        EXPECT_EQ(Get(m_dest, id), all);
        EXPECT_EQ(Get(m_dest, id + 1), all);
        EXPECT_FALSE(AnyTemporaryId());
    }
}

TEST_F(ArchiveMerge, AnIdSharedWithALowerIdInTheDestinationTakesTheSourceFileAlone)
{
    // The destination's file is named by ids 3 and 5; the source has id 5 alone, with other bytes
    // in stream 0 and a stream 2 of its own.
    const Streams three = {{0, "three's own zero"}, {1, "three's own one"}};
    const Streams five = {{0, "the source's five"}, {2, "only five has this"}};
    Put(m_dest, 3, three);
    ASSERT_TRUE(ExeFileLink(FileGetExeObject(m_dest), 5, 3));
    Put(m_source, 5, five);

    Progress progress;
    int cancelled = 0;
    EXPECT_EQ(Merge(&progress, &cancelled), 1);
    EXPECT_EQ(Get(m_dest, 5), five);
    EXPECT_EQ(Get(m_dest, 3), three);
    EXPECT_FALSE(AnyTemporaryId());
}

TEST_F(ArchiveMerge, CancellingLeavesCopiesUnderTheTemporaryIdAndRealIdsUntouched)
{
    Put(m_source, 70, {{0, TaPattern(500, 7)}, {1, TaPattern(600, 8)}});
    Put(m_dest, 70 | 0x80000000u, {{5, "left by an earlier merge"}});
    Progress progress;
    progress.cancelAfter = 1;
    int cancelled = 0;
    EXPECT_EQ(Merge(&progress, &cancelled), 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(progress.done.size(), 1u);
    EXPECT_TRUE(Get(m_dest, 70).empty());
    const Streams temp = Get(m_dest, 70 | 0x80000000u);
    EXPECT_EQ(temp.size(), 1u); // the first stream, and nothing left from before
    EXPECT_FALSE(temp.count(5));

    // A second run completes the file.
    progress = Progress();
    EXPECT_EQ(Merge(&progress, &cancelled), 1);
    EXPECT_EQ(Get(m_dest, 70), Get(m_source, 70));
    EXPECT_FALSE(AnyTemporaryId());
}
