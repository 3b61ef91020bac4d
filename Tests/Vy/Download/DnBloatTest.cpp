/*
 * Tests how downloaded files are classified by their first bytes and then expanded or stored.
 * DownloadBloatKind maps a tag or container type to a kind, and DownloadBloat runs the work for
 * that kind, called again with the same arguments while it leaves a continuation set. The caller
 * reads the result from three places: the failed flag, the expanded buffer (empty when the file is
 * kept as it came) and the log. The expander table is shared between tests, so the expansion tests
 * reset it before registering anything. Tests that check archive streams open a temporary archive,
 * which must be closed before ExeIoShutdown.
 */
#include "Base/Rtl/Exe/Riff.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/MdlFile.h"
#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Vy/Download/DnBloat.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes Container(unsigned type)
{
    // No chunk is added, so the saved bytes hold just the empty container of the given type. That
    // is enough for tests where the type decides the outcome.
    HRiff riff = RiffCreate(type);
    TArray<uint8_t> out;
    RiffSave(riff, &out);
    HandleClose(riff);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// An 8 x 8 DXT1 texture of one level in the compact form the servers send.
Bytes Atex()
{
    // 8 x 8 texels make 2 x 2 DXT1 blocks of 8 bytes, which is the 32 bytes the loop fills. The
    // pattern wraps at a byte: i = 7 gives 259, stored as 3.
    void** bits = GrImageAlloc(GR_FORMAT_DXT1, {8, 8}, 1, nullptr);
    for (unsigned i = 0; i < 32; ++i)
        ((uint8_t*)bits[0])[i] = (uint8_t)(i * 37);
    TArray<uint8_t> out;
    // A gtest ASSERT returns without a value, so it cannot be used in a function that returns
    // Bytes; a failed save is reported and the function goes on.
    EXPECT_TRUE(GrImageSaveToBuffer(&out, u"t.atex", bits, nullptr, GR_FORMAT_DXT1, {8, 8}, 1));
    GrImageFree(bits);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

TEST(DownloadBloatKind, FromTheFirstBytes)
{
    struct Case
    {
        Bytes bytes;
        unsigned kind;
    };
    // Three bytes are too short for a tag, and a tag spelled backwards is not accepted. The
    // containers differ in nothing but their type number, so that number alone must pick the kind.
    const Case cases[] = {
        {{'A', 'T', 'E'}, DOWNLOAD_KIND_NONE},
        {{'A', 'T', 'E', 'X', 0}, DOWNLOAD_KIND_IMAGE},
        {{'A', 'T', 'T', 'X'}, DOWNLOAD_KIND_TERRAIN},
        {{'X', 'T', 'E', 'A'}, DOWNLOAD_KIND_NONE},
        {Container(1), DOWNLOAD_KIND_SERVER_MAP},
        {Container(2), DOWNLOAD_KIND_MODEL},
        {Container(3), DOWNLOAD_KIND_MAP},
        {Container(4), DOWNLOAD_KIND_RIFF4},
        {Container(5), DOWNLOAD_KIND_MODEL5},
        {Container(6), DOWNLOAD_KIND_NONE}, // unknown container types are logged, never fatal
        {Container(7), DOWNLOAD_KIND_NONE},
        {Container(8), DOWNLOAD_KIND_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadBloatKind((unsigned)c.bytes.size(), c.bytes.data()), c.kind) << c.bytes.size();
    const Bytes map = Container(3);
    EXPECT_EQ(DownloadBloatOnContext((unsigned)map.size(), map.data()), 3u);
    const Bytes model = Container(2);
    EXPECT_EQ(DownloadBloatOnContext((unsigned)model.size(), model.data()), 0u);
}

// Drives the stepwise protocol to its end: a null continuation starts a file, and the call is
// repeated until the continuation is null again.
TEST(DownloadBloat, ImagesExpandInStepsAndKeepTheirBytesInFront)
{
    DownloadBloatResetForTests();
    DownloadBloatStartup();
    const Bytes atex = Atex();
    TArray<uint8_t> expanded;
    expanded.Add(99); // emptied on the first step
    void* continuation = nullptr;
    // Starts at the opposite of the expected result, so the test passes only if the call writes
    // the flag.
    int failed = 1;
    unsigned steps = 0;
    LogQueue* reader = LogQueueCreate(0);
    // The cap of 100 steps turns an expansion that does not finish into a failed check instead of
    // a hang.
    do
    {
        DownloadBloat(7, (unsigned)atex.size(), atex.data(), &failed, &expanded, &continuation);
        ++steps;
    } while (continuation && steps < 100);
    EXPECT_EQ(continuation, nullptr);
    EXPECT_EQ(failed, 0);
    // Has to be an ASSERT: the memcmp below reads atex.size() bytes from the expanded buffer and
    // would run past its end if that were shorter.
    ASSERT_GT(expanded.Count(), atex.size());
    EXPECT_EQ(memcmp(expanded.Ptr(), atex.data(), atex.size()), 0);
    EXPECT_FALSE(ReadLogUntil(reader, u"Bloating mismatch"));
    LogQueueDestroy(reader);

    // A texture that does not decode fails: the writer fetches it again.
    Bytes broken = {'A', 'T', 'E', 'X', 1, 2, 3};
    // The failed flag is still 0 from the good texture, so the 1 expected below must come from
    // this file.
    continuation = nullptr;
    do
        DownloadBloat(8, (unsigned)broken.size(), broken.data(), &failed, &expanded, &continuation);
    while (continuation);
    EXPECT_EQ(failed, 1);
}

TEST(DownloadBloat, FilesWithoutAnExpanderAreStoredAsTheyCame)
{
    DownloadBloatResetForTests();
    DownloadBloatStartup();
    LogQueue* reader = LogQueueCreate(0);
    // Server map, kind 4 and the other kind: success with an empty buffer tells the caller to keep
    // the original bytes.
    for (unsigned type : {1u, 4u, 8u})
    {
        const Bytes file = Container(type);
        TArray<uint8_t> expanded;
        void* continuation = nullptr;
        int failed = 1;
        DownloadBloat(9, (unsigned)file.size(), file.data(), &failed, &expanded, &continuation);
        EXPECT_EQ(failed, 0) << type;
        EXPECT_EQ(expanded.Count(), 0u) << type;
    }
    EXPECT_TRUE(ReadLogUntil(reader, u"file 0x9 is a server map"));
    LogQueueDestroy(reader);
}

// Model expansion writes its streams straight into the open archive, so the result is checked
// there and the expanded buffer stays empty.
TEST(DownloadBloat, ModelsWriteTheirStreamsAndAreStoredAsTheyCame)
{
    DownloadBloatResetForTests();
    DownloadBloatStartup();
    TempDir dir;
    {
        // The inner block closes the archive before the reset and ExeIoShutdown below, while the
        // directory, declared outside, outlives it.
        CTestArchive archive;
        ASSERT_TRUE(archive.Open(dir.File("Vy.dat")));
        LogQueue* reader = LogQueueCreate(0);
        for (uint8_t type : {2, 5})
        {
            mdlfile::Model model;
            model.type = type;
            model.skeleton = mdlfile::SimpleSkeleton(2, 1, 1);
            // Set for both types, yet just type 5 yields a UI stream, of these 3 bytes; for type 2
            // the stream reads back empty.
            model.ui1 = {1, 2, 3};
            const Bytes packed = mdlfile::Packed(model);
            // Ids 0x702 and 0x705, so the second model cannot be checked against streams the first
            // one wrote.
            const uint32_t id = 0x700 + type;
            TArray<uint8_t> expanded;
            void* continuation = nullptr;
            int failed = 1;
            unsigned steps = 0;
            do
            {
                DownloadBloat(id, (unsigned)packed.size(), packed.data(), &failed, &expanded, &continuation);
                ++steps;
            } while (continuation && steps < 10);
            // Type 5 needs a second call to finish, type 2 is done in one.
            EXPECT_EQ(steps, type == 5 ? 2u : 1u);
            EXPECT_EQ(failed, 0);
            EXPECT_EQ(expanded.Count(), 0u);
            EXPECT_EQ(ReadArchiveFile(HArchive(), id, MDL_STREAM_EXPANDED), mdlfile::Expanded(model));
            EXPECT_FALSE(ReadArchiveFile(HArchive(), id, MDL_STREAM_COLLISION).empty());
            EXPECT_EQ(ReadArchiveFile(HArchive(), id, MDL_STREAM_UI).size(), type == 5 ? 3u : 0u);
        }
        EXPECT_FALSE(ReadLogUntil(reader, u"Bloating mismatch"));
        LogQueueDestroy(reader);
    }
    DownloadBloatResetForTests();
    ExeIoShutdown();
}

TEST(DownloadBloat, AnExpansionThatDoesNotBeginWithTheFileIsLogged)
{
    DownloadBloatResetForTests();
    // DownloadBloatStartup is not called here, so this stub is what handles terrain. It finishes
    // in one call because it leaves the continuation alone.
    DownloadBloatRegister(DOWNLOAD_KIND_TERRAIN,
                          [](uint32_t, unsigned, const void*, TArray<uint8_t>* out, void**)
                          {
                              // The tag matches but the fifth byte is z where the file has a, so
                              // the comparison must look beyond the first four bytes.
                              out->Append((const uint8_t*)"ATTXzzzzzzz", 11);
                              return 1;
                          });
    const Bytes attx = {'A', 'T', 'T', 'X', 'a'};
    TArray<uint8_t> expanded;
    void* continuation = nullptr;
    int failed = 1;
    LogQueue* reader = LogQueueCreate(0);
    DownloadBloat(0x42, (unsigned)attx.size(), attx.data(), &failed, &expanded, &continuation);
    // A mismatch is reported in the log but does not fail the download.
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(continuation, nullptr);
    EXPECT_TRUE(ReadLogUntil(reader, u"Bloating mismatch 0x42 type 6"));
    LogQueueDestroy(reader);
    DownloadBloatResetForTests();
}

// A downloaded client map is handed to the map module, which writes its expansion into stream 1
// of the file id; the download keeps the map as it came (nothing comes back to compare). A map
// that does not expand is refused, so the writer fetches it again.
TEST(DownloadBloat, MapsExpandIntoStreamOne)
{
    TempDir dir;
    auto archive = std::make_unique<CTestArchive>();
    ASSERT_TRUE(archive->Open(dir.File("Vy.dat")));
    DownloadBloatResetForTests();
    DownloadBloatStartup();
    LogQueue* reader = LogQueueCreate(0);
    const Bytes stripped = mapfile::ClientMap(mapfile::STAGE_STRIP).Save();
    TArray<uint8_t> expanded;
    void* continuation = nullptr;
    int failed = 1;
    DownloadBloat(0x2345, (unsigned)stripped.size(), stripped.data(), &failed, &expanded, &continuation);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(continuation, nullptr);
    EXPECT_EQ(expanded.Count(), 0u);
    // Compares the parsed chunks of both containers, not their raw bytes.
    EXPECT_EQ(mapfile::Chunks(ReadArchiveFile(HArchive(), 0x2345, 1)),
              mapfile::Chunks(mapfile::ClientMap(mapfile::STAGE_BLOATED).Save()));
    EXPECT_FALSE(ReadLogUntil(reader, u"Bloating mismatch"));

    mapfile::Container headless = mapfile::ClientMap(mapfile::STAGE_STRIP);
    // Dropping the first chunk before saving leaves a well-formed container, so the refusal comes
    // from the map expansion and not from the check for cut or damaged files.
    headless.chunks.erase(headless.chunks.begin());
    const Bytes broken = headless.Save();
    DownloadBloat(0x2346, (unsigned)broken.size(), broken.data(), &failed, &expanded, &continuation);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(ReadLogUntil(reader, u"Map '0x002346' missing chunk 'Header Stripped Data'"));
    EXPECT_TRUE(ReadArchiveFile(HArchive(), 0x2346, 1).empty());
    LogQueueDestroy(reader);
    DownloadBloatResetForTests();
    // The archive is held by pointer so that it can be closed here, ahead of ExeIoShutdown; the
    // directory goes last, at the end of the test.
    archive.reset();
    ExeIoShutdown();
}

// A container cut short or with damaged chunk sizes is refused before any expander runs, and the
// log names the file: models and maps cut in the middle of a chunk, a map whose bytes after its
// first chunks are noise, a container with bytes after its last chunk.
TEST(DownloadBloat, CutOrDamagedContainersAreRefused)
{
    TempDir dir;
    auto archive = std::make_unique<CTestArchive>();
    ASSERT_TRUE(archive->Open(dir.File("Vy.dat")));
    DownloadBloatResetForTests();
    DownloadBloatStartup();
    mdlfile::Model model;
    model.type = 2;
    model.skeleton = mdlfile::SimpleSkeleton(2, 1, 1);
    const Bytes packed = mdlfile::Packed(model);
    const Bytes map = mapfile::ClientMap(mapfile::STAGE_STRIP).Save();
    Bytes noisyMap = map;
    // The first 64 bytes stay intact, so the file still starts as a map and the damage lies
    // further in. The noise depends on the index alone, so each run sees the same bytes.
    for (size_t i = 64; i < noisyMap.size(); ++i)
        noisyMap[i] = (uint8_t)(i * 2654435761u >> 13);
    Bytes trailing = map;
    trailing.push_back(0);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"model cut to 100 bytes", Bytes(packed.begin(), packed.begin() + 100)},
        {"model cut in half", Bytes(packed.begin(), packed.begin() + packed.size() / 2)},
        {"map cut in half", Bytes(map.begin(), map.begin() + map.size() / 2)},
        {"map of noise", noisyMap},
        {"a byte after the last chunk", trailing},
    };
    uint32_t id = 0x3000;
    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE(name);
        // Ids run from 0x3001 to 0x3005. The log line contains the id, so a line from an earlier
        // case cannot satisfy a later one.
        ++id;
        LogQueue* reader = LogQueueCreate(0);
        TArray<uint8_t> expanded;
        void* continuation = nullptr;
        // Starts at 0 because refusal is expected here, the reverse of the tests that expect
        // success.
        int failed = 0;
        DownloadBloat(id, (unsigned)bytes.size(), bytes.data(), &failed, &expanded, &continuation);
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(continuation, nullptr);
        char16_t line[96];
        StrPrintf(line, 96, u"Download: file %#x is cut or damaged", id);
        EXPECT_TRUE(ReadLogUntil(reader, line));
        LogQueueDestroy(reader);
        EXPECT_TRUE(ReadArchiveFile(HArchive(), id, 1).empty());
    }
    DownloadBloatResetForTests();
    archive.reset();
    ExeIoShutdown();
}

} // namespace
