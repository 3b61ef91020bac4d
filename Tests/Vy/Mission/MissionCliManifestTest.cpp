// Map manifests: the byte format, the priority and restriction of the manifest types, and the
// per-mission record in the data archive with its save, load and failed writes.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Time.h"
#include "Tests/Support/CompositeDataWriter.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliGame.h"
#include "Vy/Mission/MissionCliLocal.h"
#include "Vy/Mission/MissionCliManifest.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Realm;

namespace
{
std::vector<std::string> Mans_download;
int (*Mans_idleProc)();
int Mans_restricted;

const MissionCliDownload MankDownload = {
    [](unsigned count, const uint32_t* ids, uint32_t flags) -> uint32_t
    {
        std::string line = "request " + std::to_string(flags) + ":";
        for (unsigned i = 0; i < count; ++i)
            line += " " + std::to_string(ids[i]);
        Mans_download.push_back(line);
        return 1;
    },
    [](int (*proc)(), int onComplete) -> int
    {
        Mans_download.push_back("when idle " + std::to_string(onComplete));
        Mans_idleProc = proc;
        return 0;
    },
    [](int (*)()) { Mans_download.push_back("cancel callback"); },
    [] { Mans_download.push_back("cancel all"); },
    [] { return Mans_restricted; },
};

bool Mans_failWrites;
unsigned Mans_writes;
bool ManIWriter(uint32_t fileId, const void* data, unsigned bytes)
{
    ++Mans_writes;
    if (Mans_failWrites)
        return false;
    HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    FileWrite(file, data, bytes);
    HandleClose(file);
    return true;
}

struct ManManifestSession : GameSession
{
    ManManifestSession() : GameSession({})
    {
        Mans_download.clear();
        Mans_idleProc = nullptr;
        Mans_restricted = 0;
        Mans_failWrites = false;
        MissionCliSetDownload(&MankDownload);
        MissionCliSetFileWriter(ManIWriter);
        TimeUseContextClock();
        TimeContextStart(TimeSeconds2001ToFileTime(700000000), 1000);
    }
    ~ManManifestSession()
    {
        TimeUseOsClock();
        MissionCliSetDownload(nullptr);
        MissionCliSetFileWriter(nullptr);
    }
    std::vector<std::string> Download()
    {
        std::vector<std::string> out;
        out.swap(Mans_download);
        return out;
    }
    // A manifest: phase 1 holds the file ids, phase 0 nothing.
    void Manifest(uint32_t type, uint32_t mission, uint32_t value, std::vector<uint8_t> files)
    {
        ASSERT_TRUE(Send(408, {W(0)}));
        ASSERT_TRUE(Send(408, {W(1)}));
        ASSERT_TRUE(Send(406, {B(files)}));
        ASSERT_TRUE(Send(407, {W(type), W(mission), W(value)}));
    }
    void Enter(uint32_t map)
    {
        ASSERT_TRUE(Send(409, {W(1), W(4), W(map), W(1), W(0), W(0)}));
    }
};

const std::vector<uint8_t> MankTenEleven = {2, 0, 10, 0, 0, 0, 0};

std::vector<std::string> ManIIds(const std::vector<Message>& sent)
{
    std::vector<std::string> out;
    for (const Message& m : sent)
        out.push_back(std::to_string(m.id) + (m.values.empty() || m.values[0].words.empty()
                                                  ? ""
                                                  : " " + std::to_string(m.values[0].words[0])));
    return out;
}
} // namespace

TEST(MissionCliManifest, StepBytesDecode)
{
    std::vector<uint32_t> ids;
    const uint8_t bytes[] = {2, 0, 10, 0, 0, 0, 0x00, 0xFE, 1, 0, 0xFF, 0x10, 0, 0, 0};
    EXPECT_TRUE(MissionCliManifestDecode(bytes, sizeof(bytes), &ids));
    EXPECT_EQ(ids, (std::vector<uint32_t>{10, 11, 267, 283}));
    EXPECT_TRUE(MissionCliManifestDecode(bytes, 0, &ids));
    EXPECT_TRUE(ids.empty());
    const uint8_t zeroCount[] = {0, 0, 10, 0, 0, 0};
    EXPECT_TRUE(MissionCliManifestDecode(zeroCount, sizeof(zeroCount), &ids));
    EXPECT_TRUE(ids.empty());
    // A step cut by the end of the bytes ends the list there.
    const struct
    {
        unsigned cut;
        std::vector<uint32_t> ids;
    } cuts[] = {{4, {}}, {9, {10, 11}}, {13, {10, 11, 267}}};
    for (const auto& c : cuts)
    {
        EXPECT_FALSE(MissionCliManifestDecode(bytes, c.cut, &ids)) << c.cut;
        EXPECT_EQ(ids, c.ids) << c.cut;
    }
}

TEST(MissionCliManifest, PriorityAndRestrictionOfTheTypes)
{
    ManManifestSession s;
    s.Enter(MISSION_MAP_OUTPOST);
    struct Case
    {
        const char* what;
        uint32_t running; // 4: none
        uint32_t type;
        int restricted;
        std::vector<std::string> download;
    } cases[] = {
        {"type 0 alone", 4, 0, 0, {"request 3: 10 11", "when idle 1"}},
        {"type 2 has no callback", 4, 2, 0, {"request 1: 10 11"}},
        {"type 3 restricted", 4, 3, 1, {}},
        {"type 3 unrestricted", 4, 3, 0, {"request 9: 10 11", "when idle 0"}},
        {"type 3 while type 0 runs", 0, 3, 0, {}},
        {"type 1 while type 0 runs", 0, 1, 0, {}},
        {"type 0 while type 3 runs", 3, 0, 0,
         {"cancel callback", "cancel all", "request 3: 10 11", "when idle 1"}},
        {"type 2 while type 0 runs: equal priority", 0, 2, 0, {"request 1: 10 11"}},
        // A type-2 manifest has no completion to wait for: it does not hold back later ones.
        {"type 3 after a type-2 manifest", 2, 3, 0, {"request 9: 10 11", "when idle 0"}},
        {"type 1 while type 3 runs", 3, 1, 0, {"cancel callback", "cancel all", "request 17: 10 11", "when idle 1"}},
    };
    for (const Case& c : cases)
    {
        MissionCliManifestReset();
        if (c.running != 4)
            s.Manifest(c.running, 20, 1, MankTenEleven);
        s.Download();
        Mans_restricted = c.restricted;
        s.Manifest(c.type, 21, 2, MankTenEleven);
        EXPECT_EQ(s.Download(), c.download) << c.what;
        Mans_restricted = 0;
    }
}

// Phase 0's composite items bring their model files (textures as they are); an outpost's type-0
// manifest first brings every composite item's, textures by their half-resolution companions.
TEST(MissionCliManifest, CompositeItemsBringTheirFiles)
{
    CompositeDataWriter w;
    std::array<uint32_t, 11> helm{}, chest{};
    helm[0] = 100;
    helm[1] = 200; // a texture
    chest[5] = 300;
    w.AddItem(CompositeDataWriter::Header(17, 1), helm);
    w.AddItem(CompositeDataWriter::Header(15, 1), chest);
    const std::vector<uint8_t> data = w.Bytes();
    ASSERT_TRUE(CompositeDataParse(data.data(), (unsigned)data.size()));
    MissionCliSetCompositeFilesProc(CompositeAddManifestFiles);
    ManManifestSession s;
    // Phase 0: item 2 alone.
    const std::vector<uint8_t> items = {1, 0, 2, 0, 0, 0};
    struct Case
    {
        uint32_t map, type;
        const char* request;
    } cases[] = {
        {MISSION_MAP_OUTPOST, 0, "request 3: 10 11 100 201 300 300"},
        {MISSION_MAP_OUTPOST, 2, "request 1: 10 11 300"},
        {MISSION_MAP_GAME, 0, "request 3: 10 11 300"},
    };
    for (const Case& c : cases)
    {
        MissionCliManifestReset();
        s.Enter(c.map);
        s.Download();
        ASSERT_TRUE(s.Send(408, {W(0)}));
        ASSERT_TRUE(s.Send(406, {B(items)}));
        ASSERT_TRUE(s.Send(408, {W(1)}));
        ASSERT_TRUE(s.Send(406, {B(MankTenEleven)}));
        ASSERT_TRUE(s.Send(407, {W(c.type), W(21), W(2)}));
        const std::vector<std::string> download = s.Download();
        ASSERT_FALSE(download.empty()) << c.map << " " << c.type;
        EXPECT_EQ(download[0], c.request) << c.map << " " << c.type;
    }
    MissionCliSetCompositeFilesProc(nullptr);
    CompositeDataFree();
}

TEST(MissionCliManifest, ValuesQueueAndTheRecordInTheArchive)
{
    ManManifestSession s;
    s.Enter(MISSION_MAP_OUTPOST);
    ASSERT_TRUE(s.Send(398, {})); // nothing stored: the whole (empty) mask goes out
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 146);
    EXPECT_EQ(sent[0].values[0].bytes, std::vector<uint8_t>(112, 0));
    EXPECT_EQ(MissionCliManifestGetFlags(), (uint32_t)(MISSION_MANIFEST_LOADED | MISSION_MANIFEST_DIRTY));

    // Values that differ are asked for one at a time; an equal one is recorded at once.
    ASSERT_TRUE(s.Send(415, {W(3), W(12), W(0), W(13), W(5), W(14), W(6)}));
    EXPECT_EQ(ManIIds(s.Sent()), std::vector<std::string>{"147 13"});
    EXPECT_EQ(MissionCliManifestIsCurrent(12), 1);
    s.Manifest(3, 13, 5, MankTenEleven);
    ASSERT_NE(Mans_idleProc, nullptr);
    Mans_idleProc(); // the download is complete: recorded, saved, the next one asked for
    EXPECT_EQ(ManIIds(s.Sent()), std::vector<std::string>{"147 14"});
    EXPECT_EQ(MissionCliManifestGetValue(13), 5u);
    EXPECT_EQ(MissionCliManifestGetType(), (uint32_t)MANIFEST_TYPES);

    // A failed write keeps the record dirty; the next save writes it.
    Mans_failWrites = true;
    s.Manifest(3, 14, 6, MankTenEleven);
    Mans_idleProc();
    EXPECT_EQ(MissionCliManifestGetFlags() & MISSION_MANIFEST_DIRTY, (uint32_t)MISSION_MANIFEST_DIRTY);
    Mans_failWrites = false;
    EXPECT_TRUE(MissionCliManifestSave());
    EXPECT_EQ(MissionCliManifestGetFlags() & MISSION_MANIFEST_DIRTY, 0u);
    const unsigned writes = Mans_writes;
    EXPECT_TRUE(MissionCliManifestSave()); // clean: nothing written
    EXPECT_EQ(Mans_writes, writes);
    sent = s.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 146);
    EXPECT_EQ(sent[0].values[0].bytes[1], 0x70); // missions 12, 13 and 14

    // Leaving clears the record in memory; the next use loads it from the file. The mask was
    // never reset (time 0, over a day ago), so it comes back empty with the values kept.
    MissionCliManifestReset();
    EXPECT_EQ(MissionCliManifestGetFlags(), (uint32_t)MISSION_MANIFEST_DIRTY);
    EXPECT_EQ(MissionCliManifestGetValue(14), 6u);
    EXPECT_EQ(MissionCliManifestIsCurrent(14), 0);
    EXPECT_EQ(MissionCliManifestGetFlags(), (uint32_t)(MISSION_MANIFEST_LOADED | MISSION_MANIFEST_DIRTY));
    ASSERT_TRUE(s.Send(415, {W(1), W(14), W(6)}));
    s.Sent();
    MissionCliManifestReset();
    EXPECT_EQ(MissionCliManifestIsCurrent(14), 1);
    EXPECT_EQ(MissionCliManifestGetFlags(), (uint32_t)MISSION_MANIFEST_LOADED);

    // A record whose mask was reset 25 hours ago keeps its values and loses its mask.
    MissionCliManifestReset();
    TimeContextAdvance(25 * 3600 * 1000u);
    EXPECT_EQ(MissionCliManifestGetValue(14), 6u);
    EXPECT_EQ(MissionCliManifestIsCurrent(14), 0);
    EXPECT_NE(MissionCliManifestGetFlags() & MISSION_MANIFEST_DIRTY, 0u);
}

TEST(MissionCliManifest, LanguageChangeEmptiesTheMask)
{
    ManManifestSession s;
    s.Enter(MISSION_MAP_OUTPOST);
    ASSERT_TRUE(s.Send(415, {W(1), W(12), W(0)}));
    s.Sent();
    EXPECT_EQ(MissionCliManifestIsCurrent(12), 1);
    MissionCliSetTextLanguage(11); // ignored
    EXPECT_EQ(MissionCliManifestIsCurrent(12), 1);
    MissionCliSetTextLanguage(3); // not connected: nothing sent
    EXPECT_EQ(MissionCliManifestIsCurrent(12), 0);
    EXPECT_TRUE(s.Sent().empty());
    MissionCliGetContext()->playerFlags |= PLAYER_FLAG_CONNECTED;
    MissionCliSetAudioLanguage(2);
    EXPECT_EQ(ManIIds(s.Sent()), std::vector<std::string>{"149 2"});
    MissionCliSetTextLanguage(4);
    EXPECT_EQ(ManIIds(s.Sent()), std::vector<std::string>{"148 4"});
}

TEST(MissionCliManifest, RecordFilesOfAnotherShapeAreIgnored)
{
    MissionManifestRecord r{};
    r.savedTime = 0x0123456789ABCDEFull;
    r.values[876] = 77;
    r.mask[111] = 0x10;
    TArray<uint8_t> image;
    MissionCliManifestRecordBuild(r, &image);
    MissionManifestRecord back{};
    ASSERT_TRUE(MissionCliManifestRecordParse(image.Ptr(), image.Count(), &back));
    EXPECT_EQ(back.savedTime, r.savedTime);
    EXPECT_EQ(back.values[876], 77u);
    EXPECT_EQ(back.mask[111], 0x10);
    EXPECT_FALSE(MissionCliManifestRecordParse(image.Ptr(), 3, &back));
    EXPECT_FALSE(MissionCliManifestRecordParse(image.Ptr(), image.Count() - 1, &back)); // values cut
    std::vector<uint8_t> other(image.Ptr(), image.Ptr() + image.Count());
    // The mission count of the header chunk (after the 5-byte header, 8 bytes of chunk header and
    // the 8-byte time).
    other[5 + 8 + 8] = 0x6E;
    EXPECT_FALSE(MissionCliManifestRecordParse(other.data(), (unsigned)other.size(), &back));
}
