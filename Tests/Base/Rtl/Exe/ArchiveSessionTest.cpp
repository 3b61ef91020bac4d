// A whole archive session through the File API and the file layer: many streams written raw and
// compressed, links, close, reopen and read back; archive names.
#include "Base/Compress/Cmp.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"
#include "Tests/Support/TestSupport.h"

#include <map>

namespace
{

// These tests write archives through two layers, the File API and the archive object behind it,
// and check what comes back. The long session records each stream in a map as it writes it, then
// compares the map with the closed file as parsed by the test-side reader, and again with what a
// read-only reopening returns. The other tests cover the coding of ids as short UTF-16 names, and
// which archive answers when a call gets an empty archive handle.
class ArchiveSession : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the I/O layer is shut down while m_dir
    // still exists.
    void TearDown() override { ExeIoShutdown(); }

    TempDir m_dir;
    // Must stay declared after m_dir: members are initialised in declaration order, and this one
    // calls m_dir.
    std::string m_path = m_dir.File("Vy.dat");
};

struct Written
{
    std::string data;
    // True for a stream written through ExeFileStreamWrite, which must be stored without a size
    // trailer. False does not promise a trailer, since such a stream may also be stored unchanged.
    bool raw;
};

} // namespace

TEST_F(ArchiveSession, AThousandStreamsRawAndCompressedWithLinksReadBackAfterReopening)
{
    std::map<std::pair<uint32_t, unsigned>, Written> written;
    HArchive archive = TaOpen(m_path, FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    CExeArchive* exe = FileGetExeObject(archive);
    FileSetAutoFlush(archive, 0);
    for (unsigned n = 0; n < 1000; ++n)
    {
        // The first 700 turns give files 1 to 700 their stream 0; the other 300 add one more
        // stream to files 1 to 300. For example, n = 700 gives id 1 and stream 1 + 700 % 3 = 2. No
        // pair of id and stream repeats, so no map entry is overwritten.
        const uint32_t id = n < 700 ? 1 + n : 1 + (n - 700);
        const unsigned stream = n < 700 ? 0 : 1 + n % 3;
        const bool raw = n % 2 == 0;
        // Sizes stay within 0 to 8000. Since 7919 and 8000 share no factor, only n = 0 gives an
        // empty stream, and that one is written raw; n = 1 gives 7919 + 1 = 7920.
        const size_t size = (n * 7919) % 8000 + (n % 50 == 0 ? 0 : 1);
        const std::string data = TaPattern(size, n, !raw || n % 3 == 0);
        written[{id, stream}] = {data, raw};
        if (raw)
        {
            CExeStream* opened = nullptr;
            ExeFileStreamWrite(exe, id, stream, data.data(), (unsigned)data.size(), 1, &opened);
            ExeFileStreamClose(exe, id, stream, &opened);
        }
        else
        {
            HFile file = FileOpenArchiveId(archive, id, stream, FILE_OPEN_WRITE, nullptr);
            ASSERT_TRUE(file);
            FileWrite(file, data.data(), (unsigned)data.size());
            HandleClose(file);
        }
    }
    for (uint32_t id = 1; id <= 100; ++id)
        ASSERT_TRUE(ExeFileLink(exe, 5000 + id, id));
    FileSetAutoFlush(archive, 1);
    TaClose(archive, m_path);

    // Stored form: raw streams as they are, compressed ones with the size trailer.
    const TaContents contents = TaRead(ReadFileBytes(m_path));
    ASSERT_TRUE(contents.ok) << contents.error;
    unsigned compressed = 0;
    for (const auto& [key, w] : written)
    {
        // Both lookups use at, which throws on a missing key, so a lost file fails the test
        // instead of becoming an empty entry.
        const auto& streams = contents.files.at(contents.ids.at(key.first));
        const TaStream* s = nullptr;
        for (const TaStream& candidate : streams)
            if (candidate.stream == key.second)
                s = &candidate;
        ASSERT_TRUE(s);
        if (s->extraBytes)
        {
            ASSERT_FALSE(w.raw);
            ASSERT_EQ(s->extraBytes, 8u);
            // The trailer is the last 8 bytes of the stored data: the value 8 and the value 0x8001
            // in two bytes each, then the uncompressed size in four.
            const size_t at = s->stored.size() - 8;
            EXPECT_EQ(TaGet16(s->stored, at), 8u);
            EXPECT_EQ(TaGet16(s->stored, at + 2), 0x8001u);
            EXPECT_EQ(TaGet32(s->stored, at + 4), w.data.size());
            // The 8 on both sides cancels out: the stored bytes, trailer included, may not
            // outnumber the original ones.
            EXPECT_LE(s->stored.size() + 8, w.data.size() + 8);
            ++compressed;
        }
        else
            EXPECT_TRUE(s->stored == w.data);
    }
    // Only the 500 streams with odd n may be compressed, and the loop accepts plain storage for
    // them too. Without this count, a writer that never compressed would pass.
    EXPECT_GT(compressed, 300u);

    archive = TaOpen(m_path, FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    for (const auto& [key, w] : written)
    {
        bool found = false;
        ASSERT_TRUE(TaReadStream(archive, key.first, key.second, &found) == w.data)
            << key.first << ":" << key.second;
        ASSERT_TRUE(found);
    }
    for (uint32_t id = 1; id <= 100; ++id)
    {
        // Ids 1 to 100 all got a stream 0 above, so the map's operator[] finds an entry here and
        // does not insert one.
        ASSERT_TRUE(TaReadStream(archive, 5000 + id, 0) == written[std::make_pair(id, 0u)].data);
        uint32_t low = 0, high = 0;
        ASSERT_TRUE(FileGetLinkRange(archive, id, &low, &high));
        EXPECT_EQ(low, id);
        EXPECT_EQ(high, 5000 + id);
    }
    TaClose(archive, m_path);
}

TEST(FileArchiveName, EncodesAndDecodesBoundaryIds)
{
    struct Case
    {
        uint32_t fileId;
        unsigned stream;
        char16_t c0, c1, c2;
    };
    // An id is coded as id - 1 in base 65280, low digit first, with 0x100 added to each digit. So
    // 65281 gives 65280 = 1 * 65280 + 0, which is 0x100 then 0x101. A stream other than 0 adds a
    // third character, 0x100 + stream; for stream 0 the terminator stands there.
    const Case cases[] = {
        {1, 0, 0x100, 0x100, 0},     {65280, 0, 0xFFFF, 0x100, 0},
        {65281, 0, 0x100, 0x101, 0}, {65280u * 65280u, 0, 0xFFFF, 0xFFFF, 0},
        {2, 7, 0x101, 0x100, 0x107}, {65281, 255, 0x100, 0x101, 0x1FF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fileId);
        // Filled with ones so that a terminator found later must have been written by the call.
        char16_t name[4] = {1, 1, 1, 1};
        FileMakeArchiveStreamPath(c.fileId, c.stream, name);
        EXPECT_EQ(name[0], c.c0);
        EXPECT_EQ(name[1], c.c1);
        EXPECT_EQ(name[2], c.c2);
        if (c.c2)
        {
            EXPECT_EQ(name[3], 0);
        }
        unsigned stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(name, &stream), c.fileId);
        EXPECT_EQ(stream, c.stream);
    }
    // Names that must decode to 0, which is no valid id since ids start at 1: a character after
    // the stream, a digit below 0x100, a stream character below 0x100, and an ordinary path.
    const char16_t fourth[] = {0x100, 0x100, 0x105, 'x', 0};
    const char16_t low[] = {0xFF, 0x100, 0};
    const char16_t shortStream[] = {0x100, 0x100, 0x41, 0};
    EXPECT_EQ(ExtractArchiveFileId(fourth, nullptr), 0u);
    EXPECT_EQ(ExtractArchiveFileId(low, nullptr), 0u);
    EXPECT_EQ(ExtractArchiveFileId(shortStream, nullptr), 0u);
    EXPECT_EQ(ExtractArchiveFileId(u"C:\\x", nullptr), 0u);
}

TEST_F(ArchiveSession, ArchiveNamesOpenFilesOfTheDefaultArchive)
{
    HArchive archive = TaOpen(m_path, FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    FileSetDefaultArchive(archive);
    // 65280 is the last id whose second character is 0x100 and 65281 the first that moves it on;
    // the latter also uses stream 3, so its name has three characters.
    for (uint32_t id : {1u, 65280u, 65281u})
    {
        char16_t name[4];
        FileMakeArchiveStreamPath(id, id == 65281 ? 3 : 0, name);
        HFile file = FileOpen(name, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        const std::string data = TaPattern(100 + id % 7, id);
        FileWrite(file, data.data(), (unsigned)data.size());
        HandleClose(file);
        EXPECT_TRUE(FileNameIdExists(HArchive(), name));
        EXPECT_TRUE(TaReadStream(HArchive(), id, id == 65281 ? 3 : 0) == data);
        file = FileOpen(name, FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        unsigned bytes = 0;
        void* locked = FileLockData(file, &bytes);
        EXPECT_EQ(std::string((const char*)locked, bytes), data);
        FileUnlockData(file, locked);
        HandleClose(file);
        EXPECT_TRUE(FileDelete(name, nullptr));
        unsigned error = 0;
        EXPECT_FALSE(FileDelete(name, &error));
        EXPECT_EQ(error, (unsigned)FILE_ERROR_NOT_FOUND);
    }
    TaClose(archive, m_path);
}

TEST_F(ArchiveSession, AddedArchivesAreSearchedForReadingOnly)
{
    const std::string second = m_dir.File("second.dat");
    const std::string third = m_dir.File("third.dat");
    HArchive main = TaOpen(m_path, FILE_OPEN_READ | FILE_OPEN_WRITE);
    HArchive a = TaOpen(second, FILE_OPEN_READ | FILE_OPEN_WRITE);
    HArchive b = TaOpen(third, FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(main && a && b);
    auto put = [](HArchive archive, uint32_t id, const std::string& data)
    {
        HFile file = FileOpenArchiveId(archive, id, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, data.data(), (unsigned)data.size());
        HandleClose(file);
    };
    put(a, 7, "from a");
    put(b, 7, "from b");
    put(b, 8, "only b");
    ASSERT_TRUE(ExeFileLink(FileGetExeObject(a), 9, 7));
    FileSetDefaultArchive(main);
    FileAddArchive(a);
    FileAddArchive(b);

    EXPECT_TRUE(TaReadStream(HArchive(), 7, 0) == "from b"); // the one added last wins
    EXPECT_TRUE(FileIdExists(HArchive(), 8, 0));
    // Archives a and b both hold a file 7, but only the one in a is linked to 9, so high shows
    // which archive answered.
    uint32_t low = 0, high = 0;
    EXPECT_TRUE(FileGetLinkRange(HArchive(), 7, &low, &high)); // asks the first added first
    EXPECT_EQ(high, 9u);
    // Opened for writing, an id is looked for in the default archive only; a missing one opens
    // (its first write creates it) but has nothing to read.
    unsigned error = 0;
    HFile created = FileOpenId(8, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(created);
    FileWrite(created, "new", 3);
    HandleClose(created);
    EXPECT_TRUE(TaReadStream(main, 8, 0) == "new");
    EXPECT_TRUE(TaReadStream(b, 8, 0) == "only b");

    TaClose(b, third);
    TaClose(a, second);
    TaClose(main, m_path);
}
