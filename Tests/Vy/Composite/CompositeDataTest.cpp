/*
 * Checks the parser and loader of the composite data file, which holds lists of item ids by row,
 * profession and list type, then the item records. Test bytes come from a writer or are made by
 * hand, are parsed into tables shared by the whole process, and are read back through the list and
 * item queries. A failed parse leaves those tables empty, and the fixture frees them after each
 * test. The last tests go through an archive, where a file that does not parse is also deleted.
 */
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/CompositeDataWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Composite/CompositeData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Takes type, row, profession, while the writer's SetList takes row, profession, type. The check
// holds the query to its rule that a null pointer and a count of 0 come together.
std::vector<uint16_t> IList(unsigned type, unsigned row, unsigned profession)
{
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetList(type, row, profession, &count);
    EXPECT_EQ(ids == nullptr, count == 0u);
    return ids ? std::vector<uint16_t>(ids, ids + count) : std::vector<uint16_t>{};
}

bool IParse(const std::vector<uint8_t>& bytes)
{
    return CompositeDataParse(bytes.data(), (unsigned)bytes.size());
}

struct CompositeDataTest : testing::Test
{
    void TearDown() override { CompositeDataFree(); }
};

// Two rows, items of both sexes, a sex-neutral geometry and flags.
CompositeDataWriter ISample()
{
    // AddItem hands out ids from 1, as record 0 is the empty one: skeleton 1, face 2, helm 3.
    CompositeDataWriter w;
    w.rows = 2;
    const uint16_t skeleton = w.AddItem(CompositeDataWriter::Header(0, 1), {100, 0, 0, 0, 0, 105});
    const uint16_t face = w.AddItem(CompositeDataWriter::Header(10, 1), {200, 201, 202, 203, 204});
    const uint16_t helm = w.AddItem(CompositeDataWriter::Header(17, 1, 0x4000 | 0x800),
                                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300});
    w.SetList(0, 1, COMPOSITE_LIST_SKELETON, {skeleton});
    w.SetList(1, 1, COMPOSITE_LIST_FACES_SEX0, {face, face});
    w.SetList(1, 10, COMPOSITE_LIST_EMBLEMS, {helm, face, skeleton});
    return w;
}
} // namespace

TEST_F(CompositeDataTest, WrittenFileReadsBackListsAndItems)
{
    ASSERT_TRUE(IParse(ISample().Bytes()));
    EXPECT_EQ(IList(COMPOSITE_LIST_SKELETON, 0, 1), (std::vector<uint16_t>{1}));
    EXPECT_EQ(IList(COMPOSITE_LIST_FACES_SEX0, 1, 1), (std::vector<uint16_t>{2, 2}));
    EXPECT_EQ(IList(COMPOSITE_LIST_EMBLEMS, 1, 10), (std::vector<uint16_t>{3, 2, 1}));
    EXPECT_TRUE(IList(COMPOSITE_LIST_FACES_SEX1, 1, 1).empty());
    // A row past the count gets no fallback: row 0, the home row of profession 1, does have a
    // skeleton list.
    EXPECT_TRUE(IList(COMPOSITE_LIST_SKELETON, 2, 1).empty()); // no row 2

    unsigned count = 0;
    CompositeDataGetItems(&count);
    EXPECT_EQ(count, 4u);
    const CompositeItemRecord& skeleton = CompositeDataGetItem(1);
    // 0x21 marks files in slots 0 and 5, and 0x40000 is profession 1 shifted up by 18; class 0,
    // from bit 22, adds nothing.
    EXPECT_EQ(skeleton.header, 0x00040021u);
    EXPECT_EQ(skeleton.file[0], 100u);
    EXPECT_EQ(skeleton.file[5], 105u);
    const CompositeItemRecord& helm = CompositeDataGetItem(3);
    EXPECT_EQ(CompositeItemClass(helm), 17u);
    EXPECT_EQ(CompositeItemProfession(helm), 1u);
    EXPECT_EQ(helm.header & (COMPOSITE_ITEM_OVERLAY | COMPOSITE_ITEM_SECOND_ADJUST), 0x4800u);
    EXPECT_EQ(helm.file[10], 300u);
    EXPECT_EQ(helm.file[0], 0u);
    EXPECT_EQ(CompositeDataFindItem(0), nullptr);
    EXPECT_EQ(CompositeDataFindItem(4), nullptr);
    EXPECT_EQ(CompositeDataFindItem(2), &CompositeDataGetItem(2));
}

// One row; profession 0, list type 1 holds item 1; item 1 has files in slots 0 and 3; a trailing
// two bytes are ignored.
TEST_F(CompositeDataTest, HandMadeOneRowFile)
{
    // The row count byte, list 0 as a 16-bit count of 0, then list 1 with count 1 and its id. The
    // resize adds zero counts for the other 218 of the row's 11 x 20 lists.
    std::vector<uint8_t> bytes = {0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00};
    bytes.resize(bytes.size() + (11 * 20 - 2) * 2, 0);
    // A header's low bits name the slots that have a file, and only those files follow, lowest
    // slot first: 0x09 is slots 0 and 3, so two ids. Numbers are little-endian. The two bytes left
    // over are too few for another header.
    const uint8_t items[] = {
        0x00, 0x00, 0x00, 0x00,                         // record 0, no files
        0x09, 0x00, 0x80, 0x03,                         // class 14, profession 0, slots 0 and 3
        0x44, 0x33, 0x22, 0x11, 0x78, 0x56, 0x34, 0x12, // files
        0xEE, 0xEE,                                     // remainder
    };
    bytes.insert(bytes.end(), items, items + sizeof(items));
    ASSERT_TRUE(IParse(bytes));
    EXPECT_EQ(IList(1, 0, 0), (std::vector<uint16_t>{1}));
    const CompositeItemRecord& item = CompositeDataGetItem(1);
    EXPECT_EQ(CompositeItemClass(item), 14u);
    EXPECT_EQ(item.file[0], 0x11223344u);
    EXPECT_EQ(item.file[3], 0x12345678u);
    EXPECT_EQ(item.file[1], 0u);
}

TEST_F(CompositeDataTest, EmptyFileAndItemWithoutFiles)
{
    CompositeDataWriter w;
    w.AddItem(CompositeDataWriter::Header(15, 2), {});
    ASSERT_TRUE(IParse(w.Bytes()));
    for (unsigned type = 0; type < COMPOSITE_LIST_TYPES; ++type)
        EXPECT_TRUE(IList(type, 0, 4).empty());
    EXPECT_EQ(CompositeDataGetItem(1).header, CompositeDataWriter::Header(15, 2));
}

// What makes a whole file fail: each leaves the tables empty.
TEST_F(CompositeDataTest, BrokenFilesFailTheWholeParse)
{
    const std::vector<uint8_t> good = ISample().Bytes();
    ASSERT_TRUE(IParse(good));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", {}});
    {
        // The last list of the row says two ids; the file ends after the first.
        CompositeDataWriter w;
        w.AddItem(0, {});
        w.SetList(0, 10, 19, {1, 1});
        const std::vector<uint8_t> b = w.Bytes();
        // 1 byte of row count, 220 list counts of 2 bytes and one id of 2: 443 bytes, where the
        // lists need 445.
        cases.push_back({"list one id short", std::vector<uint8_t>(b.begin(), b.begin() + 1 + 220 * 2 + 2)});
    }
    {
        std::vector<uint8_t> b = good;
        // The helm's header still names slot 10, so the cut is an error and not a remainder to
        // ignore.
        b.resize(b.size() - 4); // the last item's last file id
        cases.push_back({"file id missing", b});
    }
    {
        CompositeDataWriter w = ISample();
        w.SetList(0, 3, 3, {4}); // one past the last record
        cases.push_back({"id past the records", w.Bytes()});
    }
    {
        CompositeDataWriter w = ISample();
        w.SetList(0, 3, 3, {0});
        cases.push_back({"id 0", w.Bytes()});
    }
    {
        // 65,536 ids in the pool: offsets would no longer fit their 16 bits.
        CompositeDataWriter w;
        w.rows = 2;
        w.AddItem(0, {});
        // 32 lists of 2048 ids make 65,536. A profession has only 20 lists in a row, so lists 20
        // to 31 go to row 1 as types 0 to 11.
        for (unsigned list = 0; list < 32; ++list)
            w.SetList(list / 20, 0, list % 20, std::vector<uint16_t>(2048, 1));
        cases.push_back({"pool over 65535", w.Bytes()});
        // Dropping one id from the last list leaves 65,535. That list starts at 31 x 2048 =
        // 63,488, so reading it back also tests a high offset.
        w.lists[{1, 0, 11}].pop_back();
        ASSERT_TRUE(IParse(w.Bytes())) << "65,535 ids fit";
        EXPECT_EQ(IList(11, 1, 0).size(), 2047u);
    }
    for (const Case& c : cases)
    {
        // Filled first, so that the empty tables below show that the failed parse cleared them.
        ASSERT_TRUE(IParse(good));
        EXPECT_FALSE(IParse(c.bytes)) << c.name;
        unsigned count = 1;
        CompositeDataGetItems(&count);
        EXPECT_EQ(count, 0u) << c.name;
        EXPECT_TRUE(IList(COMPOSITE_LIST_SKELETON, 0, 1).empty()) << c.name;
    }
}

// Professions 7 and 8 belong to chapter 2 (row 1), 9 and 10 to chapter 3 (row 2); the others to
// no chapter (row 0).
TEST_F(CompositeDataTest, EmptyListFallsBackToTheHomeChapterRow)
{
    CompositeDataWriter w;
    w.rows = 3;
    for (unsigned i = 0; i < 3; ++i)
        w.AddItem(0, {});
    // Rows 0 and 1 hold ids 1 and 2, so the id read back tells which row answered; row 2 stays
    // empty.
    for (unsigned p : {1u, 7u, 9u})
        for (unsigned row = 0; row < 3; ++row)
            if (row != 2)
                w.SetList(row, p, 3, {(uint16_t)(row + 1)});
    ASSERT_TRUE(IParse(w.Bytes()));
    EXPECT_EQ(IList(3, 2, 1), (std::vector<uint16_t>{1}));
    EXPECT_EQ(IList(3, 2, 7), (std::vector<uint16_t>{2}));
    EXPECT_TRUE(IList(3, 2, 9).empty()); // its home row is the empty one
    EXPECT_EQ(IList(3, 1, 9), (std::vector<uint16_t>{2}));
    EXPECT_TRUE(IList(4, 0, 1).empty());
}

// Slots 0, 5 and 10 hold geometry, the two sexes' and the sex-neutral one.
TEST_F(CompositeDataTest, TextureSlots)
{
    const bool expected[COMPOSITE_FILE_SLOTS] = {false, true, true, true, true, false,
                                                 true,  true, true, true, false};
    for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
        EXPECT_EQ(CompositeDataIsTextureFile(slot), expected[slot]) << slot;
}

// A corrupt file is removed from the archive so that the next start fetches it again; a good one
// stays.
TEST_F(CompositeDataTest, LoadRemovesACorruptFile)
{
    TempDir dir;
    CTestArchive archive;
    ASSERT_TRUE(archive.Open(dir.File("Vy.dat")));
    archive.Put(COMPOSITE_DATA_FILE_ID, ISample().Bytes());
    EXPECT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_EQ(IList(COMPOSITE_LIST_SKELETON, 0, 1), (std::vector<uint16_t>{1}));
    EXPECT_TRUE(FileIdExists(HArchive{}, COMPOSITE_DATA_FILE_ID, 0));

    std::vector<uint8_t> bad = ISample().Bytes();
    // One row's list counts alone take 440 bytes, so the file now ends inside the first row.
    bad.resize(100);
    archive.Put(COMPOSITE_DATA_FILE_ID + 1, bad);
    LogQueue* reader = LogQueueCreate(0);
    EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID + 1));
    EXPECT_TRUE(ReadLogUntil(reader, u"Failed to parse composite data file"));
    LogQueueDestroy(reader);
    EXPECT_FALSE(FileIdExists(HArchive{}, COMPOSITE_DATA_FILE_ID + 1, 0));
    EXPECT_TRUE(IList(COMPOSITE_LIST_SKELETON, 0, 1).empty());
    EXPECT_FALSE(CompositeDataLoad(0x7777)); // missing
}

// The removal reaches the archive's file even while the archive holds its writes back (as a bulk
// writer leaves it): after a reopen the corrupt file is gone and a good one is still there.
TEST_F(CompositeDataTest, TheRemovalOfACorruptFileSurvivesAReopen)
{
    TempDir dir;
    const std::string path = dir.File("Vy.dat");
    constexpr uint32_t kGood = 0x7000;
    auto write = [](HArchive archive, uint32_t id, const std::vector<uint8_t>& bytes)
    {
        HFile file = FileOpenArchiveId(archive, id, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    };
    {
        CTestArchive archive;
        ASSERT_TRUE(archive.Open(path));
        write(archive.Get(), kGood, {1, 2, 3});
        FileSetAutoFlush(archive.Get(), 0);
        write(archive.Get(), COMPOSITE_DATA_FILE_ID, {0xDE, 0xAD});
        FileSetAutoFlush(archive.Get(), 1);
        // Writes are held back again for the load, so the removal has to reach the disk on its
        // own.
        FileSetAutoFlush(archive.Get(), 0);
        EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    }
    // The first archive was closed with its scope, so this one reads what is really in the file.
    CTestArchive reopened;
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_EQ(ReadArchiveFile(reopened.Get(), kGood), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(FileIdExists(reopened.Get(), COMPOSITE_DATA_FILE_ID, 0));
}
