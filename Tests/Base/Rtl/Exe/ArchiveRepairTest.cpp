// Archives built and damaged by the test-side writer, opened through the File API.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"
#include "Tests/Support/TestSupport.h"

#include <functional>

namespace
{

const std::string A0 = TaPattern(1500, 10);
const std::string A1 = TaPattern(20, 11);
const std::string B0 = TaPattern(4000, 12);
const std::string C0 = TaPattern(700, 13);

// File A (ids 10 and 11, streams 0 and 1) and file B (id 20).
void AddAB(TaWriter* w)
{
    w->AddFile({10, 11}, {{0, A0}, {1, A1}});
    w->AddFile({20}, {{0, B0}});
}

class ArchiveRepair : public TaTest
{
protected:
    // Opens the image, checks which of A, B and C came through, closes, and answers the log.
    std::vector<std::string> Check(const std::string& image, bool a, bool b, bool c,
                                   unsigned flags = FILE_OPEN_READ | FILE_OPEN_WRITE)
    {
        WriteFileBytes(m_path, image);
        unsigned error = 0;
        HArchive archive = TaOpen(m_path, flags, &error);
        EXPECT_TRUE(archive) << error;
        if (!archive)
            return {};
        bool found = false;
        EXPECT_TRUE(TaReadStream(archive, 10, 0, &found) == (a ? A0 : ""));
        EXPECT_EQ(found, a);
        EXPECT_TRUE(TaReadStream(archive, 11, 1, &found) == (a ? A1 : ""));
        EXPECT_EQ(found, a);
        EXPECT_TRUE(TaReadStream(archive, 20, 0, &found) == (b ? B0 : ""));
        EXPECT_EQ(found, b);
        EXPECT_TRUE(TaReadStream(archive, 30, 0, &found) == (c ? C0 : ""));
        EXPECT_EQ(found, c);
        TaClose(archive, m_path);
        return TaLogLines(m_log);
    }

    // After a writable repair the file is a clean archive that reopens without repair.
    void ExpectCleanOnDisk()
    {
        const TaContents contents = TaRead(ReadFileBytes(m_path));
        ASSERT_TRUE(contents.ok) << contents.error;
        EXPECT_EQ(contents.flags, 0u);
        HArchive archive = TaOpen(m_path, FILE_OPEN_READ);
        ASSERT_TRUE(archive);
        TaClose(archive, m_path);
        EXPECT_FALSE(TaLogged(TaLogLines(m_log), "Repairing corrupt archive"));
    }
};

} // namespace

TEST_F(ArchiveRepair, AWellFormedArchiveOpensWithoutRepair)
{
    TaWriter w;
    AddAB(&w);
    w.AddFile({30}, {{0, C0}});
    const uint64_t mft = w.WriteMft(7);
    w.SetHeader(mft, w.MftBytes());
    const auto log = Check(w.image, true, true, true, FILE_OPEN_READ);
    EXPECT_FALSE(TaLogged(log, "Repairing corrupt archive"));
}

TEST_F(ArchiveRepair, AnMftPointerPastTheEndFindsTheNewestCopyByGeneration)
{
    struct Case
    {
        uint32_t fullGeneration;  // A, B and C, written first
        uint32_t laterGeneration; // A only, written after it
        bool newestIsFull;
    };
    const Case cases[] = {
        {5, 4, true}, {4, 5, false}, {1, 0xFFFFFFFF, true}, {0xFFFFFFFF, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fullGeneration);
        TaWriter w;
        AddAB(&w);
        w.AddFile({30}, {{0, C0}});
        w.WriteMft(c.fullGeneration);
        w.directory.resize(2); // B and C deleted
        w.entries.resize(18);
        const uint64_t later = w.WriteMft(c.laterGeneration);
        w.SetHeader(later + (1u << 20), w.MftBytes());
        const auto log = Check(w.image, true, c.newestIsFull, c.newestIsFull);
        EXPECT_TRUE(TaLogged(log, "Repairing corrupt archive"));
        ExpectCleanOnDisk();
    }
}

// An archive cut short (a full disk, a copy that stopped) after B was rewritten: the newest MFT
// copy before the cut names A, C and B's new bytes, which lay past the cut. That record of B is
// dropped and B keeps its record of the older copy, whose bytes are whole; A and C are kept.
TEST_F(ArchiveRepair, ACutArchiveKeepsEachFileByItsNewestWholeRecord)
{
    const std::string b1 = TaPattern(3000, 14);
    TaWriter w;
    AddAB(&w);
    w.WriteMft(1); // A and B
    w.AddFile({30}, {{0, C0}});
    // B's new bytes come after the newest copy before the cut.
    const uint64_t bOffset = (w.image.size() + 64 * 1024) / w.blockSize * w.blockSize;
    TaEntry& b = w.entries[18];
    b.offset = bOffset;
    b.size = (uint32_t)b1.size();
    b.crc = TaCrc(b1);
    const uint64_t copy = w.WriteMft(2); // A, B's new bytes and C
    const uint64_t cut = copy + w.MftBytes();
    ASSERT_LT(cut, bOffset);
    w.image.resize(bOffset, 0);
    w.image += b1;
    const uint64_t last = w.WriteMft(3);
    w.SetHeader(last, w.MftBytes());
    w.image.resize(cut);

    const auto log = Check(w.image, true, true, true);
    EXPECT_TRUE(TaLogged(log, "Repairing corrupt archive"));
    EXPECT_TRUE(TaLogged(log, "Entry 18 lies past the end of the file"));
    EXPECT_TRUE(TaLogged(log, "File 0x14 keeps its record of generation 1"));
    EXPECT_FALSE(TaLogged(log, "fails its CRC"));
    ExpectCleanOnDisk();
}

// An archive written in six rounds, each adding five files and then an MFT copy, cut at many
// points: the files kept are exactly those named by the newest copy that lies, with everything it
// names, before the cut; every one of them reads back whole. Of the files wholly inside the kept
// bytes, only those written after that copy are lost: no record of them survives.
TEST_F(ArchiveRepair, ACutAnywhereKeepsEveryFileOfTheNewestWholeCopy)
{
    TaWriter w;
    std::vector<std::pair<uint32_t, std::string>> files; // in the order written
    std::vector<uint64_t> copyEnds;                      // where each round's copy ends
    std::vector<uint64_t> fileEnds;
    uint64_t lastCopy = 0;
    for (uint32_t round = 1; round <= 6; ++round)
    {
        for (uint32_t n = 0; n < 5; ++n)
        {
            const uint32_t id = round * 100 + n;
            files.push_back({id, TaPattern(300 + (id * 2654435761u) % 9000, id)});
            w.AddFile({id}, {{0, files.back().second}});
            fileEnds.push_back(w.image.size());
        }
        lastCopy = w.WriteMft(round);
        copyEnds.push_back(w.image.size());
    }
    w.SetHeader(lastCopy, w.MftBytes());
    const std::string whole = w.image;

    std::vector<uint64_t> cuts;
    for (uint64_t end : copyEnds)
        cuts.insert(cuts.end(), {end - 1, end, end + 700});
    for (uint64_t end : fileEnds)
        cuts.push_back(end - 100);
    for (const uint64_t cut : cuts)
    {
        if (cut >= whole.size())
            continue;
        SCOPED_TRACE(cut);
        size_t named = 0; // files named by the newest copy before the cut
        for (size_t round = 0; round < copyEnds.size(); ++round)
            if (copyEnds[round] <= cut)
                named = 5 * (round + 1);
        size_t inside = 0;
        for (uint64_t end : fileEnds)
            inside += end <= cut;
        ASSERT_LE(named, inside);
        ASSERT_LE(inside - named, 5u);

        WriteFileBytes(m_path, whole.substr(0, cut));
        HArchive archive = TaOpen(m_path, FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(archive);
        size_t kept = 0;
        for (size_t i = 0; i < files.size(); ++i)
        {
            bool found = false;
            const std::string data = TaReadStream(archive, files[i].first, 0, &found);
            kept += found;
            EXPECT_EQ(found, i < named) << files[i].first;
            EXPECT_TRUE(!found || data == files[i].second) << files[i].first;
        }
        TaClose(archive, m_path);
        EXPECT_EQ(kept, named) << "of " << inside << " wholly inside";
        EXPECT_TRUE(TaLogged(TaLogLines(m_log), "Repairing corrupt archive"));
        ExpectCleanOnDisk();
    }
}

TEST_F(ArchiveRepair, DamageIsRepairedOrTheLastGoodCopyWins)
{
    struct Case
    {
        const char* name;
        std::function<void(TaWriter*)> entries; // damage to the newest copy's entries
        std::function<void(TaWriter*)> image;   // damage to the file after it is written
        bool a, b, c;
    };
    const auto none = [](TaWriter*) {};
    const std::vector<Case> cases = {
        // The header's CRC fails: the scan still finds the newest copy.
        {"bad header crc", none,
         [](TaWriter* w) { w->SetHeader(TaGet64(w->image, 16), TaGet32(w->image, 24), 0, false); },
         true, true, true},
        // C's extent overlaps B's: that copy fails, the older one (A and B) loads.
        {"overlapping extents",
         [](TaWriter* w)
         {
             w->entries[19].offset = w->entries[18].offset;
             w->entries[19].crc =
                 TaCrc(w->image.substr(w->entries[18].offset, w->entries[19].size));
         },
         none, true, true, false},
        // C's chain loops back to its head.
        {"looping chain", [](TaWriter* w) { w->entries[19].nextStream = 19; }, none, true, true,
         false},
        // B's bytes no longer match its CRC: B is dropped with all its ids.
        {"damaged data", none, [](TaWriter* w) { w->image[w->entries[18].offset + 5] ^= 1; }, true,
         false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TaWriter w;
        AddAB(&w);
        w.WriteMft(1);
        w.AddFile({30}, {{0, C0}});
        c.entries(&w);
        const uint64_t mft = w.WriteMft(2);
        w.SetHeader(mft, w.MftBytes(), 2); // the repair scan runs
        c.image(&w);
        const auto log = Check(w.image, c.a, c.b, c.c);
        EXPECT_TRUE(TaLogged(log, "Repairing corrupt archive"));
        ExpectCleanOnDisk();
    }
}

TEST_F(ArchiveRepair, OrphanEntriesAreFreed)
{
    TaWriter w;
    AddAB(&w);
    TaEntry orphan;
    orphan.offset = w.Append(C0);
    orphan.size = (uint32_t)C0.size();
    orphan.flags = 1; // used, but no chain reaches it
    orphan.stream = 4;
    orphan.crc = TaCrc(C0);
    w.entries.push_back(orphan);
    w.AddFile({40}, {{0, A1}});
    const uint64_t mft = w.WriteMft(3);
    w.SetHeader(mft, w.MftBytes());
    // Such an entry needs no repair scan: read-only opens leave the file as it is, each of them
    // without a scan, and the first writable open frees the entry.
    for (int open = 0; open < 2; ++open)
    {
        const auto log = Check(w.image, true, true, false, FILE_OPEN_READ);
        EXPECT_TRUE(TaLogged(log, "Entry 19 belongs to no file"));
        EXPECT_FALSE(TaLogged(log, "Repairing corrupt archive"));
        EXPECT_TRUE(ReadFileBytes(m_path) == w.image);
    }
    const auto log = Check(w.image, true, true, false);
    EXPECT_TRUE(TaLogged(log, "Freeing orphan entry 19"));
    EXPECT_FALSE(TaLogged(log, "Repairing corrupt archive"));
    const TaContents contents = TaRead(ReadFileBytes(m_path));
    ASSERT_TRUE(contents.ok) << contents.error;
    EXPECT_EQ(contents.entries[19].flags, 0u);
    EXPECT_EQ(contents.entries[19].size, 0u);
    EXPECT_EQ(contents.ids.count(40), 1u);
    ExpectCleanOnDisk();
}

TEST_F(ArchiveRepair, TheRepairFlagVerifiesEveryFileAndIsCleared)
{
    TaWriter w;
    AddAB(&w);
    const uint64_t mft = w.WriteMft(3);
    w.SetHeader(mft, w.MftBytes(), 2);
    const auto log = Check(w.image, true, true, false);
    EXPECT_TRUE(TaLogged(log, "Repairing corrupt archive"));
    ExpectCleanOnDisk();
}

TEST_F(ArchiveRepair, DirectoryRecordsOfNonFilesAreDropped)
{
    TaWriter w;
    AddAB(&w);
    w.directory.push_back({99, 5});   // a reserved entry
    w.directory.push_back({98, 500}); // past the table
    const uint64_t mft = w.WriteMft(3);
    w.SetHeader(mft, w.MftBytes());
    const auto log = Check(w.image, true, true, false, FILE_OPEN_READ);
    EXPECT_TRUE(TaLogged(log, "Entry 5 exists in directory but not mft"));
    EXPECT_TRUE(TaLogged(log, "Entry 500 exists in directory but not mft"));
}

TEST_F(ArchiveRepair, UnreadableArchivesAreRecreatedForWritingAndRefusedForReading)
{
    std::string wrongSignature = TaWriter().image;
    wrongSignature[1] = 'X';
    std::vector<std::pair<const char*, std::string>> cases = {
        {"short", std::string(10, 'x')}, {"signature", wrongSignature}, {"empty", ""}};
    for (uint32_t blockSize : {0u, 3u, 131072u})
    {
        TaWriter w(512);
        w.blockSize = blockSize;
        w.SetHeader(0, 0);
        cases.push_back({"block size", w.image});
    }
    {
        // A loop in the only MFT there is.
        TaWriter w;
        AddAB(&w);
        w.entries[17].nextStream = 16;
        const uint64_t mft = w.WriteMft(1);
        w.SetHeader(mft, w.MftBytes());
        cases.push_back({"only copy loops", w.image});
    }
    for (const auto& [name, image] : cases)
    {
        SCOPED_TRACE(name);
        WriteFileBytes(m_path, image);
        unsigned error = 0;
        EXPECT_FALSE(TaOpen(m_path, FILE_OPEN_READ, &error));
        EXPECT_EQ(error, (unsigned)FILE_ERROR_ARCHIVE);
        EXPECT_TRUE(TaLogged(TaLogLines(m_log), "Repairing corrupt archive"));

        HArchive archive = TaOpen(m_path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(archive);
        EXPECT_TRUE(TaLogged(TaLogLines(m_log), "Repairing corrupt archive"));
        EXPECT_FALSE(FileIdExists(archive, 10, 0));
        TaClose(archive, m_path);
        const TaContents contents = TaRead(ReadFileBytes(m_path));
        ASSERT_TRUE(contents.ok) << contents.error;
        EXPECT_TRUE(contents.ids.empty());
        EXPECT_EQ(TaGet64(ReadFileBytes(m_path), 16), 512u);
    }
}
