// The archive engine over an in-memory file whose flushes and markers the test completes by hand,
// checked with the test-side reader (ArchiveFixture.h).
#include "Base/Rtl/Exe/Archive.h"
#include "Tests/Base/Rtl/Exe/ArchiveFixture.h"
#include "Tests/Support/TestRng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace
{

// The file: writes land at once; `durable` is the image as of the last completed flush.
struct MemFile
{
    // Holds every write as soon as it is made, flushed or not. Together with `durable` it gives
    // the two extremes a crash can leave: all writes landed, or just those covered by a completed
    // flush.
    std::string image;
    std::string durable;
    std::deque<unsigned> pending; // completion codes in issue order (0 flush, 2 marker)
    unsigned flushCalls = 0;
};

// Writing past the end first grows the image with zeros, so a gap between the old end and `offset`
// reads as zeros.
void IWrite(MemFile* file, uint64_t offset, const void* data, uint32_t bytes)
{
    if (file->image.size() < offset + bytes)
        file->image.resize(offset + bytes, 0);
    memcpy(&file->image[offset], data, bytes);
}

// The callbacks keep no state of their own: `owner` is the MemFile given to ExeArchiveOpen, so
// several archives can run side by side.
ArchiveCallbacks MemCallbacks()
{
    ArchiveCallbacks cb{};
    // Only records the request. The engine hears of its completion when Step pops the code, which
    // lets a test write more or inspect the images in between.
    cb.flush = [](void* owner)
    {
        MemFile* file = (MemFile*)owner;
        ++file->flushCalls;
        file->pending.push_back(0);
    };
    cb.marker = [](void* owner) { ((MemFile*)owner)->pending.push_back(2); };
    // The range must lie inside the image; unlike readSync, nothing here fills in for bytes past
    // the end.
    cb.readActive = [](void* owner, uint64_t offset, void* buffer, uint32_t bytes)
    { memcpy(buffer, ((MemFile*)owner)->image.data() + offset, bytes); };
    cb.readSync = [](void* owner, uint64_t offset, void* buffer, uint32_t bytes)
    {
        const std::string& image = ((MemFile*)owner)->image;
        // Zeroed first so that a read across the end is still fully defined: 512 bytes at offset
        // 900 of a 1000-byte image give 100 stored bytes and 412 zeros.
        memset(buffer, 0, bytes);
        if (offset < image.size())
            memcpy(buffer, image.data() + offset, std::min<uint64_t>(bytes, image.size() - offset));
    };
    cb.writeSync = [](void* owner, uint64_t offset, const void* data, uint32_t bytes)
    { IWrite((MemFile*)owner, offset, data, bytes); };
    // Nothing is queued for an asynchronous write: its bytes are in the image when the call
    // returns, and only flushes and markers wait for Step.
    cb.writeAsync = cb.writeSync;
    return cb;
}

// Completes the oldest pending flush or marker; false when none is pending.
bool Step(MemFile* file, CArchiveMgr* archive)
{
    if (file->pending.empty())
        return false;
    const unsigned code = file->pending.front();
    // Removed before the engine is notified, because the notification may issue new flushes or
    // markers into the same queue.
    file->pending.pop_front();
    // Copied before the notification, so that whatever the engine writes in answer to it does not
    // count as flushed. Writes that landed between the flush call and this point are included.
    if (code == 0)
        file->durable = file->image;
    ExeArchiveNotify(archive, code);
    return true;
}

// Also completes what the notifications themselves queue, so it returns only once the engine has
// stopped asking for flushes and markers.
void Drain(MemFile* file, CArchiveMgr* archive)
{
    while (Step(file, archive))
    {
    }
}

// What the reader sees: file id -> {stream -> stored bytes}.
using Model = std::map<uint32_t, std::map<unsigned, std::string>>;

// Ids linked to one chain each get their own copy of its streams, so links show up as equal
// content. Pass contents that were read successfully: a failed read can list ids whose streams
// were not collected.
Model ReadModel(const TaContents& contents)
{
    Model model;
    for (const auto& [id, head] : contents.ids)
        for (const TaStream& s : contents.files.at(head))
            model[id][s.stream] = s.stored;
    return model;
}

// The engine receives the addresses of `callbacks` and `file`, so both have to outlive it. The
// destructor body closes the archive before the members are destroyed.
struct Engine
{
    MemFile file;
    ArchiveCallbacks callbacks = MemCallbacks();
    CArchiveMgr* archive = nullptr;

    explicit Engine(bool drain = true)
    {
        // The first argument is the length of what the file already holds: 0 for a new archive,
        // the cut length in the last test.
        archive = ExeArchiveOpen(0, true, &callbacks, &file);
        if (drain)
            Drain(&file, archive);
    }
    ~Engine() { ExeArchiveClose(archive); }
};

} // namespace

TEST(ArchiveEngine, AFreshArchiveHoldsTheHeaderThenTheFirstMft)
{
    Engine e;
    const TaContents contents = TaRead(e.file.image);
    ASSERT_TRUE(contents.ok) << contents.error;
    EXPECT_EQ(contents.blockSize, 512u);
    // The 32-byte header takes up the first 512-byte block, so the MFT starts at the second. Its
    // 384 bytes are 16 entries of 24 bytes.
    EXPECT_EQ(TaGet64(e.file.image, 16), 512u);
    EXPECT_EQ(TaGet32(e.file.image, 24), 384u);
    EXPECT_EQ(contents.flags, 0u); // no longer modifying once the flush is through
    EXPECT_EQ(contents.generation, 1u);
    EXPECT_TRUE(contents.ids.empty());
    EXPECT_TRUE(ExeArchiveIsClean(e.archive));
}

TEST(ArchiveEngine, StreamsChainLinkAndDelete)
{
    Engine e;
    const std::string a = TaPattern(700, 1);
    const std::string b = TaPattern(40, 2);
    const uint32_t head = ExeArchiveWrite(e.archive, 100, 3, a.data(), (uint32_t)a.size(), 0);
    const uint32_t second = ExeArchiveWrite(e.archive, 100, 0, b.data(), (uint32_t)b.size(), 0);
    // An empty stream still gets an entry in the chain, but no extent: its size, offset and CRC
    // are all 0, as checked below.
    ExeArchiveWrite(e.archive, 100, 7, nullptr, 0, 0);
    // Rewriting a stream that exists keeps its entry index.
    EXPECT_EQ(ExeArchiveWrite(e.archive, 100, 0, b.data(), (uint32_t)b.size(), 0), second);
    ASSERT_TRUE(ExeArchiveLink(e.archive, 200, 100));
    Drain(&e.file, e.archive);

    TaContents contents = TaRead(e.file.image);
    ASSERT_TRUE(contents.ok) << contents.error;
    const TaEntry& first = contents.entries[head];
    EXPECT_EQ(first.flags, 3u);
    EXPECT_EQ(first.stream, 3u); // the first stream written heads the chain
    // The streams were written in the order 3, 0, 7, and each new one goes in behind the head, so
    // the chain reads 3, 7, 0.
    const TaEntry& empty = contents.entries[contents.entries[head].nextStream];
    EXPECT_EQ(empty.stream, 7u); // new streams are linked right after the head
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.offset, 0u);
    EXPECT_EQ(empty.crc, 0u);
    EXPECT_EQ(ReadModel(contents)[200], (std::map<unsigned, std::string>{{0, b}, {3, a}, {7, ""}}));

    uint32_t low = 0, high = 0;
    ASSERT_TRUE(ExeArchiveGetLinkRange(e.archive, 200, &low, &high));
    EXPECT_EQ(low, 100u);
    EXPECT_EQ(high, 200u);
    TArray<ArchiveEnumRecord> records;
    ExeArchiveEnumerate(e.archive, &records);
    // One record for each stream, not for each id and stream: two ids naming three streams give 3
    // records, and the ids appear as the range 100 to 200.
    ASSERT_EQ(records.Count(), 3u);
    EXPECT_EQ(records[0].stream, 3u);
    EXPECT_EQ(records[0].size, 700u);
    EXPECT_EQ(records[0].lowestFileId, 100u);
    EXPECT_EQ(records[0].highestFileId, 200u);

    // One of two ids goes: the data stays. The last one goes: the chain is freed.
    ASSERT_TRUE(ExeArchiveDelete(e.archive, 100));
    EXPECT_EQ(ExeArchiveFindStream(e.archive, 200, 3), head);
    EXPECT_FALSE(ExeArchiveDelete(e.archive, 100));
    ASSERT_TRUE(ExeArchiveDelete(e.archive, 200));
    Drain(&e.file, e.archive);
    contents = TaRead(e.file.image);
    ASSERT_TRUE(contents.ok);
    EXPECT_TRUE(contents.ids.empty());
    ASSERT_LE(contents.entries.size(), 17u); // freed entries at the end shrink the MFT
    for (size_t i = 16; i < contents.entries.size(); ++i)
        EXPECT_EQ(contents.entries[i].flags, 0u);
}

// Random operations run while flushes complete a few at a time. Every tenth step both images must
// read as the last committed state or, during a cycle, as the one being flushed.
TEST(ArchiveEngine, EveryCrashPointLeavesTheLastCommittedOrTheNewerState)
{
    Engine e;
    // Linked ids share one stored file.
    std::map<uint32_t, std::shared_ptr<std::map<unsigned, std::string>>> files;
    // Copies the stream maps themselves, so later writes do not change `committed` or `inFlight`.
    auto snapshot = [&]
    {
        Model m;
        for (const auto& [id, file] : files)
            m[id] = *file;
        return m;
    };
    Model model;     // what the engine has been told
    Model committed; // the state of the last flush that completed
    Model inFlight;  // the state being flushed
    bool cycle = false;
    // Starts at the calls made while opening, so those do not count as a new cycle.
    unsigned flushes = e.file.flushCalls;
    // The first flush call outside a cycle starts one, with the state of that moment.
    auto noteFlushStart = [&]
    {
        // Further flush calls inside a running cycle only move the counter; the state being
        // committed stays the one from the cycle's first call.
        if (e.file.flushCalls != flushes && !cycle)
        {
            cycle = true;
            inFlight = snapshot();
        }
        flushes = e.file.flushCalls;
    };
    TestRng rng(99);
    for (int step = 0; step < 800; ++step)
    {
        const uint32_t x = rng.Next();
        // Just 40 ids, so that overwrites, deletes and links often hit ids that exist.
        const uint32_t id = 1 + x % 40;
        switch (x % 7)
        {
            case 0:
            case 1:
            case 2:
            {
                const std::string data = TaPattern(1 + (x >> 8) % 3000, x);
                const unsigned stream = (x >> 20) % 3;
                ExeArchiveWrite(e.archive, id, stream, data.data(), (uint32_t)data.size(), 0);
                if (!files.count(id))
                    files[id] = std::make_shared<std::map<unsigned, std::string>>();
                (*files[id])[stream] = data;
                break;
            }
            case 3:
                if (ExeArchiveDelete(e.archive, id))
                    files.erase(id);
                break;
            case 4:
            {
                const uint32_t other = 1 + (x >> 10) % 40;
                // Mirrors only links the engine accepted. The id's former content loses this name
                // and lives on if another id shares it.
                if (ExeArchiveLink(e.archive, id, other))
                    files[id] = files[other];
                break;
            }
            case 5:
                ExeArchiveSetAutoFlush(e.archive, (x >> 9) % 4 != 0);
                break;
            default:
            {
                const unsigned steps = (x >> 11) % 4;
                for (unsigned i = 0; i < steps && !e.file.pending.empty(); ++i)
                {
                    // Looked up before Step, which removes the code from the queue.
                    const bool markerDone = e.file.pending.front() == 2;
                    Step(&e.file, e.archive);
                    // A completed marker ends the cycle. This has to come before noteFlushStart,
                    // since the same notification may already have issued the next cycle's first
                    // flush, which would be missed while `cycle` is still true.
                    if (markerDone && cycle)
                    {
                        committed = inFlight;
                        cycle = false;
                    }
                    noteFlushStart();
                }
                break;
            }
        }
        model = snapshot();
        // Runs after `files` was updated, so an operation that set off the flush belongs to the
        // state being flushed.
        noteFlushStart();
        if (step % 10)
            continue;
        for (const std::string* image : {&e.file.durable, &e.file.image})
        {
            const TaContents contents = TaRead(*image);
            ASSERT_TRUE(contents.ok) << "step " << step << ": " << contents.error;
            const Model seen = ReadModel(contents);
            ASSERT_TRUE(seen == committed || (cycle && seen == inFlight)) << "step " << step;
        }
    }
    // Auto-flush may have been left off by the random steps. With it on and the queue drained, the
    // image must hold everything the engine was told.
    ExeArchiveSetAutoFlush(e.archive, true);
    Drain(&e.file, e.archive);
    EXPECT_EQ(ReadModel(TaRead(e.file.image)), model);
}

TEST(ArchiveEngine, RequestedRepairReachesTheHeaderOnDisk)
{
    Engine e;
    ExeArchiveRequestRepair(e.archive);
    // Checked without a Drain: the request must be in the header as soon as the call returns.
    EXPECT_EQ(TaGet32(e.file.image, 28) & 2u, 2u);
    // A later flush cycle keeps the request.
    const std::string data = TaPattern(10, 3);
    ExeArchiveWrite(e.archive, 5, 0, data.data(), 10, 0);
    Drain(&e.file, e.archive);
    // Compares the whole field, so after the cycle the repair bit must be the only one set.
    EXPECT_EQ(TaGet32(e.file.image, 28), 2u);
}

// Several hundred files written one after another with auto-flush (a download), the flushes
// completing now after each write, now after two, then the file cut at points from 5 % to 99 %:
// the repair keeps exactly the files whose every stream lies wholly inside the kept bytes, each
// with its bytes as written.
TEST(ArchiveEngine, ACutAnywhereKeepsEveryFileWhollyInsideTheKeptBytes)
{
    Engine e;
    TestRng rng(7);
    Model written;
    for (uint32_t n = 0; n < 600; ++n)
    {
        const uint32_t r = rng.Next();
        // A third of the sizes stay below 1000 bytes and the rest go up to 12099; about one file
        // in fifty is replaced by one of 60000 to 149999 bytes.
        size_t size = 100 + r % (r % 3 ? 12000 : 900);
        if (r % 50 == 0)
            size = 60000 + r % 90000;
        const uint32_t id = 1000 + n;
        written[id][0] = TaPattern(size, n + 1);
        if (n % 7 == 0)
            written[id][2] = TaPattern(50 + r % 3000, n + 5000);
        for (const auto& [stream, data] : written[id])
            ExeArchiveWrite(e.archive, id, stream, data.data(), (uint32_t)data.size(), 0);
        // Skips the drain for n = 1, 4, 7 and so on: file 0 is drained alone, files 1 and 2
        // together, file 3 alone.
        if (n % 3 != 1)
            Drain(&e.file, e.archive);
    }
    Drain(&e.file, e.archive);
    const std::string whole = e.file.image;
    const TaContents all = TaRead(whole);
    ASSERT_TRUE(all.ok) << all.error;
    ASSERT_EQ(ReadModel(all), written);

    for (const unsigned percent : {5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99})
    {
        SCOPED_TRACE(percent);
        const size_t cut = whole.size() * percent / 100;
        // Worked out from the uncut archive's entries, so the expectation does not depend on what
        // the repair finds.
        std::set<uint32_t> inside;
        for (const auto& [id, head] : all.ids)
        {
            bool within = true;
            // A stream ending exactly at the cut still counts as inside. Index 0 ends the chain.
            for (uint32_t i = head; i; i = all.entries[i].nextStream)
                within = within && all.entries[i].offset + all.entries[i].size <= cut;
            if (within)
                inside.insert(id);
        }
        MemFile file;
        file.image = whole.substr(0, cut);
        ArchiveCallbacks callbacks = MemCallbacks();
        // The header among the kept bytes was written for the whole file, so the MFT it names may
        // lie past the cut.
        CArchiveMgr* archive = ExeArchiveOpen(cut, true, &callbacks, &file);
        Drain(&file, archive);
        ExeArchiveClose(archive);
        const TaContents repaired = TaRead(file.image);
        ASSERT_TRUE(repaired.ok) << repaired.error;
        const Model kept = ReadModel(repaired);
        std::set<uint32_t> keptIds;
        for (const auto& [id, streams] : kept)
        {
            keptIds.insert(id);
            EXPECT_TRUE(streams == written[id]) << id;
        }
        // Comparing the sets catches both a lost file and one kept although part of it was cut
        // off.
        EXPECT_EQ(keptIds, inside)
            << inside.size() << " files wholly inside, " << kept.size() << " kept";
    }
}
