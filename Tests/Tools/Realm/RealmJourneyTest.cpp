// The client program as scripts/run starts it, against the realm program: it patches a fresh
// archive with the realm's whole store (every file as the store holds it, verified by the client
// against its checksum and linked under its base id), expands the models and maps on their way
// in (read back through the client's model and map loaders), goes on as far as the client goes
// and ends with status 0 and no crash report; on an X display its patch window at the end of
// patching matches its golden picture.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Map/CubeMap/CubeMap.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Occluders/MapOccluders.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Sound/MapSounds.h"
#include "Engine/Model/MdlCombine.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/MdlRecord.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/MapFileWriter.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Support/Xvfb.h"
#include "Tests/Support/XvfbUser.h"
#include "Tests/Tools/Realm/RealmJourneyLook.h"
#include "Tests/Tools/Realm/RealmSession.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace
{

// The archive's file of composite items (the character parts the client dresses players from).
constexpr uint32_t kCompositeDataFile = 13290;

// A client's whole run against the realm. The sanitizer build on a loaded two-core machine
// patches, logs in and loads the vale in minutes, not seconds: the limits only stop a run that
// hangs (the test folder's own limit covers two runs).
constexpr unsigned kJourneyLimitMs = 480000;

// Runs the client from its own folder in `root` (where it keeps its archive, beside the empty
// snapshot archive that makes it run there rather than as the installer), headless without a
// display, and checks that it patched and ended cleanly.
// The client's program in <root>/<folder>, beside the snapshot archive: its path.
std::string IPlaceClient(const std::string& root, const std::string& folder = "client")
{
    const std::string program = root + "/" + folder + "/Vy";
    std::filesystem::create_directories(root + "/" + folder);
    std::error_code linked;
    std::filesystem::create_hard_link(VY_CLIENT, program, linked);
    if (linked)
        std::filesystem::copy_file(VY_CLIENT, program);
    std::filesystem::copy_file(VY_REALM_SNAPSHOT, root + "/" + folder + "/Vy.snapshot");
    return program;
}

void IExpectPatchedRun(const std::string& root, const std::string& display)
{
    const std::string program = IPlaceClient(root);
    std::vector<std::string> command = {program, "-log"};
    if (display.empty())
        command.push_back("-nopatchui");
    const RealmSessionRun run =
        RunRealmSession(root, command, RealmClientEnv(root, display), kJourneyLimitMs);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << "\n"
                                       << run.output << run.realmLog;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output << run.realmLog;
    EXPECT_EQ(run.output.find("Crash"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
    // The sound libraries keep their own error lines (a machine without a sound card) to
    // themselves, and the socket wrapper its notices.
    for (const char* noise : {"ALSA lib", "AL lib:", "SWRAP_"})
        EXPECT_EQ(run.output.find(noise), std::string::npos) << run.output;
    // The realm's log is its user's alone, as its state is.
    EXPECT_EQ(std::filesystem::status(root + "/realm.log").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name != "Tessaryn.log" && name != "Crash.dmp") << entry.path();
    }
    // Without a display the headless patch ends with the archive up to date; with one the game
    // starts and reads the composite data the patch fetched.
    if (display.empty())
    {
        EXPECT_NE(run.output.find("is up to date"), std::string::npos) << run.output;
    }
    else
    {
        std::string log;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().filename() == "Vy.log")
                log += ReadFileBytes(entry.path().string());
        EXPECT_NE(log.find("Vy: started"), std::string::npos) << "the client's log: " << log;
        EXPECT_EQ(log.find("composite data"), std::string::npos) << log;
    }

    // Every stored file came, as the store holds it, linked under its base id.
    const std::vector<ContentRow> rows = RealmStoreRows();
    unsigned stored = 0, error = 0;
    HArchive archive = FileOpenArchive(ProgramPathOf(root + "/client/Vy.dat").c_str(),
                                       FILE_OPEN_READ, &error, nullptr);
    ASSERT_TRUE(archive);
    for (const ContentRow& row : rows)
    {
        if (!row.Stored())
            continue;
        ++stored;
        const std::string expected =
            ReadFileBytes(std::string(VY_REALM_STORE) + "/" + std::to_string(row.file));
        const std::vector<uint8_t> got = ReadArchiveFile(archive, row.file);
        // A terrain tile the vale loaded has been converted in place by the terrain's loader.
        const bool converted = !display.empty() && row.name.rfind("picture.tile.", 0) == 0;
        EXPECT_TRUE(converted || std::string(got.begin(), got.end()) == expected)
            << row.name << " (" << got.size() << " bytes)";
        EXPECT_FALSE(got.empty()) << row.name;
        if (row.kind == kContentKindDepend)
            continue;
        uint32_t lo = 0, hi = 0;
        FileGetLinkRange(archive, row.file, &lo, &hi);
        EXPECT_EQ(lo, row.base) << row.name;
        EXPECT_EQ(hi, row.file) << row.name;
    }
    HandleClose(archive);
    ExeIoShutdown();
    // The realm's log tells each step: every file of the store went out.
    EXPECT_NE(run.realmLog.find("files: " + std::to_string(stored) + " files sent"),
              std::string::npos)
        << run.realmLog;
}

// The models and maps of the patched archive in `root`, as the download path left them: each
// model's expanded and collision streams (and a type-5 model's interface blocks) written when it
// arrived, loading through the client's model loader into geometry and skeleton records, with
// reduced levels where the file asks for them, and the character's parts combining on its body's
// skeleton; each map's expanded stream loading through the map loader with every component the
// map module reads.
void IExpectExpandedContent(const std::string& root)
{
    CTestArchive archive;
    ASSERT_TRUE(archive.Open(root + "/client/Vy.dat"));
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    std::map<std::string, MdlGeom*> geometry;
    std::map<std::string, MdlSkel*> skeletons;
    unsigned models = 0, maps = 0;
    for (const ContentRow& row : RealmStoreRows())
    {
        SCOPED_TRACE(row.name);
        const std::u16string name = CTestArchive::Name(row.base);
        const std::vector<uint8_t> packed = ReadArchiveFile(HArchive(), row.base, 0);
        if (row.kind == kContentKindModel)
        {
            ++models;
            const std::vector<uint8_t> expanded = ReadArchiveFile(HArchive(), row.base, MDL_STREAM_EXPANDED);
            ASSERT_GT(expanded.size(), 5u);
            EXPECT_EQ(expanded[4], packed[4]); // the packed file's container type
            EXPECT_GT(ReadArchiveFile(HArchive(), row.base, MDL_STREAM_COLLISION).size(), 5u);
            if (packed[4] == 5)
            {
                const auto chunks = mdlfile::Chunks(packed);
                EXPECT_EQ(ReadArchiveFile(HArchive(), row.base, MDL_STREAM_UI), chunks.at(4003));
                EXPECT_EQ(ReadArchiveFile(HArchive(), row.base, MDL_STREAM_UI2), chunks.at(4010));
            }
            MdlGeom* g = nullptr;
            MdlSkel* k = nullptr;
            MdlLoadModelFile(name.c_str(), &g, &k, nullptr);
            ASSERT_TRUE(g && k);
            EXPECT_TRUE(g->HasContent());
            if (row.name == "model.body")
            {
                ASSERT_TRUE(SaveFileBytes(root + "/body.mdl", expanded.data(), expanded.size()));
            }
            geometry[row.name] = g;
            skeletons[row.name] = k;
        }
        else if (row.kind == kContentKindMap)
        {
            ++maps;
            const std::vector<uint8_t> bloated = ReadArchiveFile(HArchive(), row.base, 1);
            const auto chunks = mapfile::Chunks(bloated);
            ASSERT_EQ(chunks.size(), mapfile::Chunks(packed).size());
            for (const auto& chunk : chunks)
                EXPECT_EQ(chunk.first >> MAP_CHUNK_STAGE_SHIFT, (uint32_t)mapfile::STAGE_BLOATED);
            MsProgress progress;
            MsProgressInit(&progress, nullptr, 0);
            MapData* map = MapLoadData(MAP_TYPE_CLIENT, name.c_str(), 0, (unsigned)bloated.size(),
                                       bloated.data(), &progress);
            ASSERT_TRUE(map);
            EXPECT_TRUE(map->light && map->visData && map->locations);
            EXPECT_TRUE(map->cubeMap && map->occluders && map->sound);
            EXPECT_GT(map->cubeMap->samples.Count(), 0u);
            EXPECT_GT(map->occluders->occluders.Count(), 0u);
            EXPECT_GT(map->sound->emitters.Count(), 0u);
            MapFreeData(map);
        }
    }
    EXPECT_GE(models, 5u);
    EXPECT_GE(maps, 1u);
    // The body and the crate carry skeletons and levels of detail.
    for (const char* model : {"model.body", "model.crate"})
    {
        SCOPED_TRACE(model);
        ASSERT_TRUE(geometry.count(model));
        EXPECT_TRUE(skeletons[model]->IsValid());
        const MdlGeosetHeader& grid = geometry[model]->geosets[0].hdr;
        EXPECT_LT(grid.indexCounts[1], grid.indexCounts[0]);
        EXPECT_LT(grid.indexCounts[2], grid.indexCounts[1]);
    }
    // The character: its three parts on a skeleton record of its own (the body's expanded file
    // loaded again from a loose copy), every part taken into one geoset of their one material.
    ASSERT_TRUE(geometry.count("model.head") && geometry.count("model.legs"));
    MdlSkel* own = nullptr;
    MdlLoadModelFile(ProgramPathOf(root + "/body.mdl").c_str(), nullptr, &own, nullptr);
    ASSERT_TRUE(own && own->IsValid());
    MdlGeom* character = MdlGeometryRecordCreate(u"character");
    MdlGeom* parts[3] = {geometry["model.body"], geometry["model.head"], geometry["model.legs"]};
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    uint32_t results[3] = {};
    ModelCombineGeometry(character, 3, parts, own, blits, results);
    // No part skipped: the one geoset draws the triangles of all of them.
    uint32_t triangles = 0;
    for (const MdlGeom* part : parts)
        for (const MdlGeoset& geoset : part->geosets)
            triangles += geoset.hdr.indexCounts[0];
    ASSERT_EQ(character->geosets.Count(), 1u);
    EXPECT_EQ(character->geosets[0].hdr.indexCounts[0], triangles);
    MdlRecordDestroy(character);

    MdlLoadResetForTests();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

// The composite data file (the character parts) of a patched archive in `root`, replaced by
// bytes that do not parse; false when the archive cannot be written.
bool IDamageCompositeData(const std::string& root)
{
    unsigned error = 0;
    HArchive archive = FileOpenArchive(ProgramPathOf(root + "/client/Vy.dat").c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        return false;
    FileSetDefaultArchive(archive);
    HFile file = FileOpenId(kCompositeDataFile, FILE_OPEN_WRITE, &error);
    if (file)
    {
        const std::vector<uint8_t> cut(100, 0xFF); // a list count running far past the end
        FileWrite(file, cut.data(), (unsigned)cut.size());
        HandleClose(file);
    }
    FileSetDefaultArchive(HArchive());
    HandleClose(archive);
    return file != HFile{};
}

TEST(RealmJourney, TheHeadlessClientPatchesAFreshArchiveFromTheRealmAndEndsCleanly)
{
    TempDir root;
    IExpectPatchedRun(root.Path(), "");
    IExpectExpandedContent(root.Path());

    // A composite data file damaged in the archive after the patch: the client cannot dress a
    // character, so it removes the file, says so and ends with status 1 (no crash report); the
    // next start fetches the file afresh and ends up to date.
    const auto compositeData = [&]
    {
        unsigned error = 0;
        HArchive archive = FileOpenArchive(ProgramPathOf(root.Path() + "/client/Vy.dat").c_str(), FILE_OPEN_READ, &error,
                                           nullptr);
        std::vector<uint8_t> bytes = archive ? ReadArchiveFile(archive, kCompositeDataFile) : std::vector<uint8_t>();
        HandleCloseSafe(archive);
        return bytes;
    };
    const std::vector<uint8_t> patched = compositeData();
    ASSERT_FALSE(patched.empty());
    ASSERT_TRUE(IDamageCompositeData(root.Path()));
    const std::vector<std::string> command = {root.Path() + "/client/Vy", "-log", "-nopatchui"};
    const RealmSessionRun damaged = RunRealmSession(root.Path(), command, RealmClientEnv(root.Path(), ""), kJourneyLimitMs);
    ASSERT_TRUE(WIFEXITED(damaged.status)) << damaged.output;
    EXPECT_EQ(WEXITSTATUS(damaged.status), 1) << damaged.output;
    EXPECT_NE(damaged.output.find("Damaged Data"), std::string::npos) << damaged.output;
    EXPECT_EQ(damaged.output.find("is up to date"), std::string::npos) << damaged.output;
    EXPECT_EQ(damaged.output.find("Crash"), std::string::npos) << damaged.output;
    const RealmSessionRun again = RunRealmSession(root.Path(), command, RealmClientEnv(root.Path(), ""), kJourneyLimitMs);
    ASSERT_TRUE(WIFEXITED(again.status)) << again.output;
    EXPECT_EQ(WEXITSTATUS(again.status), 0) << again.output;
    EXPECT_NE(again.output.find("is up to date"), std::string::npos) << again.output;
    EXPECT_EQ(compositeData(), patched) << "fetched afresh";
    ExeIoShutdown();
}

// The last "N files remaining" of the client's log in `root`, -1 before the first.
int ILastFilesRemaining(const std::string& root)
{
    const std::string log = ReadFileBytes(root + "/data/Orrendel/Vy.log");
    const std::string mark = " files remaining (";
    const size_t at = log.rfind(mark);
    if (at == std::string::npos)
        return -1;
    size_t begin = at;
    while (begin > 0 && isdigit((unsigned char)log[begin - 1]))
        --begin;
    return begin == at ? -1 : atoi(log.c_str() + begin);
}

// Starts the client under a realm session in `root` and waits until its patch is under way:
// the realm's process id in `realm`.
void IStartPatch(const std::string& root, ChildProcess* session, int* realm)
{
    const std::string program = IPlaceClient(root);
    // The session makes its network folder, where it keeps the realm's process id, in TMPDIR.
    const std::string net = root + "/net";
    std::filesystem::create_directories(net);
    std::vector<std::string> env = RealmClientEnv(root, "");
    env.push_back("TMPDIR=" + net);
    ASSERT_TRUE(session->StartProgram(RealmSessionArgv(root, {program, "-log", "-nopatchui"}), env, root));
    *realm = 0;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            for (const auto& entry : std::filesystem::directory_iterator(net))
                if (std::filesystem::exists(entry.path() / "realm.pid"))
                    *realm = atoi(ReadFileBytes((entry.path() / "realm.pid").string()).c_str());
            return *realm > 0 && ILastFilesRemaining(root) > 0;
        },
        120000))
        << "the patch never began: " << session->Output();
}

// The realm stopped (SIGSTOP) in the middle of a patch and continued (SIGCONT) 10 s later, well
// within the client's minute without a server: the client waits meanwhile, then finishes the
// patch from the same realm and ends with status 0, up to date.
TEST(RealmJourney, AClientWaitsForARealmStoppedInThePatchAndFinishesOnceItGoesOn)
{
    TempDir root;
    ChildProcess session;
    int realm = 0;
    ASSERT_NO_FATAL_FAILURE(IStartPatch(root.Path(), &session, &realm));
    ASSERT_EQ(kill(realm, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const int remaining = ILastFilesRemaining(root.Path());
    int status = -1;
    const bool endedWhileStopped = session.Wait(1, &status);
    ASSERT_EQ(kill(realm, SIGCONT), 0);
    EXPECT_FALSE(endedWhileStopped) << "status " << status << ": " << session.Output();
    EXPECT_GT(remaining, 0) << "the patch ended before the realm stopped";
    ASSERT_TRUE(endedWhileStopped || session.Wait(kJourneyLimitMs, &status)) << session.Output();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << session.Output() << ReadFileBytes(root.Path() + "/realm.log");
    EXPECT_NE(session.Output().find("is up to date"), std::string::npos) << session.Output();
    EXPECT_EQ(ILastFilesRemaining(root.Path()), 0);
}

// The realm stopped in the middle of a patch and left so: its connection stays open and silent.
// The client gives up once it has heard nothing for its minute without a server (not before),
// while the realm is still stopped, and ends with status 1 and the patch unfinished.
TEST(RealmJourney, AClientGivesUpOnARealmStoppedInThePatchForLongerThanItsLimit)
{
    constexpr auto kLimit = std::chrono::seconds(60);
    TempDir root;
    ChildProcess session;
    int realm = 0;
    ASSERT_NO_FATAL_FAILURE(IStartPatch(root.Path(), &session, &realm));
    ASSERT_EQ(kill(realm, SIGSTOP), 0);
    const auto stopped = std::chrono::steady_clock::now();
    const std::string log = root.Path() + "/data/Orrendel/Vy.log";
    const bool gaveUp = WaitUntil([&] { return ReadFileBytes(log).find("Download failed") != std::string::npos; },
                                  (unsigned)std::chrono::milliseconds(kLimit * 3).count());
    const auto waited = std::chrono::steady_clock::now() - stopped;
    const int remaining = ILastFilesRemaining(root.Path());
    ASSERT_EQ(kill(realm, SIGCONT), 0);
    ASSERT_TRUE(gaveUp) << "still waiting " << std::chrono::duration_cast<std::chrono::seconds>(waited).count()
                        << " s after the realm stopped: " << session.Output();
    EXPECT_GE(waited, kLimit - std::chrono::seconds(2)) << "gave up before the limit";
    EXPECT_NE(ReadFileBytes(log).find("no file server answered for 60 s"), std::string::npos);
    int status = -1;
    ASSERT_TRUE(session.Wait(kJourneyLimitMs, &status)) << session.Output();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << session.Output();
    EXPECT_EQ(session.Output().find("is up to date"), std::string::npos) << session.Output();
    EXPECT_GT(remaining, 0);
}

// Rows from `top` down of an image.
RgbImage IRowsFrom(const RgbImage& image, unsigned top)
{
    RgbImage rows;
    if (top >= image.height)
        return rows;
    rows.width = image.width;
    rows.height = image.height - top;
    rows.rgb.assign(image.rgb.begin() + (ptrdiff_t)top * image.width * 3, image.rgb.end());
    return rows;
}

// The regions of a picture whose pixels `match`, joined where they touch (eight neighbours), as
// their bounds, top to bottom; regions of fewer than `least` pixels are left out.
std::vector<JourneyBox> IFindRegions(const RgbImage& image, const std::function<bool(const uint8_t*)>& match,
                                    size_t least)
{
    std::vector<JourneyBox> regions;
    std::vector<uint8_t> seen((size_t)image.width * image.height, 0);
    std::vector<std::pair<unsigned, unsigned>> todo;
    for (unsigned y0 = 0; y0 < image.height; ++y0)
        for (unsigned x0 = 0; x0 < image.width; ++x0)
        {
            const size_t at0 = (size_t)y0 * image.width + x0;
            if (seen[at0] || !match(&image.rgb[at0 * 3]))
                continue;
            JourneyBox box;
            size_t pixels = 0;
            seen[at0] = 1;
            todo.assign(1, {x0, y0});
            while (!todo.empty())
            {
                const auto [x, y] = todo.back();
                todo.pop_back();
                ++pixels;
                box.x0 = std::min(box.x0, (int)x);
                box.y0 = std::min(box.y0, (int)y);
                box.x1 = std::max(box.x1, (int)x + 1);
                box.y1 = std::max(box.y1, (int)y + 1);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = (int)x + dx, ny = (int)y + dy;
                        if (nx < 0 || ny < 0 || nx >= (int)image.width || ny >= (int)image.height)
                            continue;
                        const size_t at = (size_t)ny * image.width + (size_t)nx;
                        if (!seen[at] && match(&image.rgb[at * 3]))
                        {
                            seen[at] = 1;
                            todo.push_back({(unsigned)nx, (unsigned)ny});
                        }
                    }
            }
            if (pixels >= least)
                regions.push_back(box);
        }
    std::stable_sort(regions.begin(), regions.end(),
                     [](const JourneyBox& a, const JourneyBox& b) { return a.y0 < b.y0; });
    return regions;
}

// The world map's location marks, round and in their lists' colours: pink to violet (the vale's
// world has no other such colour on its parchment).
bool IIsLocationMark(const uint8_t* p)
{
    return p[0] > 190 && p[1] < 130 && p[2] > 170;
}

// The faces of the kit's buttons in a picture (the art's flat middle), top to bottom.
std::vector<JourneyBox> IButtonFaces(const RgbImage& shot)
{
    constexpr uint32_t kButtonArt = 134705; // the kit's button whose flat middle is its face
    const uint32_t face = uicontent::ArtColor(kButtonArt, 0) & 0xFFFFFF;
    return IFindRegions(
        shot, [&](const uint8_t* p) { return ((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]) == face; }, 200);
}

// Character selection shows in `shot` as it did in `first`: its own buttons (the plain faces
// along its bottom edge, below four fifths of the height) are all in their places. The scene
// above them may have moved: its camera settles for a while after it opens.
bool ISelectionShows(const RgbImage& shot, const RgbImage& first)
{
    const std::vector<JourneyBox> faces = IButtonFaces(shot);
    size_t buttons = 0;
    for (const JourneyBox& want : IButtonFaces(first))
    {
        if (want.y0 < (int)first.height * 4 / 5)
            continue;
        ++buttons;
        if (std::none_of(faces.begin(), faces.end(),
                         [&](const JourneyBox& face) { return face.x0 == want.x0 && face.y0 == want.y0; }))
            return false;
    }
    return buttons > 0;
}

// The game menu's plain buttons in a picture, top to bottom: Resume, Character select and Log
// out, a column of three faces of one width (Exit below them has a colour of its own); empty when
// no such column shows.
std::vector<JourneyBox> IMenuColumn(const RgbImage& shot)
{
    const std::vector<JourneyBox> faces = IButtonFaces(shot);
    for (const JourneyBox& top : faces)
    {
        std::vector<JourneyBox> column;
        for (const JourneyBox& face : faces)
            if (face.x0 == top.x0 && face.x1 == top.x1)
                column.push_back(face);
        if (column.size() == 3)
            return column;
    }
    return {};
}

// The window once it holds still: two looks half a second apart with at most 0.5 % of the pixels
// changed at all (a blinking caret is within that; a fade or a turning camera is not). False when
// it never held still within ten seconds.
bool IStillShot(XvfbUser& screen, const XvfbUser::Shown& window, RgbImage* shot)
{
    RgbImage before;
    if (!screen.Shot(window, &before))
        return false;
    for (int look = 0; look < 20; ++look)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!screen.Shot(window, shot))
            return false;
        if (ImageCountDiffering(*shot, before, 0) * 200 <= (size_t)shot->width * shot->height)
            return true;
        before = *shot;
    }
    return false;
}

// A part of a still screen that the journey compares, in pixels of its 1280 x 1024 window.
struct IStillPart
{
    unsigned x, y, width, height;
};

// A still screen of the journey against its golden, in its 2-D parts only: the 3-D scene behind
// them (the pillars and the floor of the pregame's backdrop, the figure on creation, which differs
// from run to run by a fraction of a pixel) is left out. Every channel within 2, at most 0.5 % of
// the parts' pixels beyond (a caret's blink). With VY_REMAKE_REALM_GOLDEN set the whole look is kept
// as the golden instead (scripts/make-realm-golden; look at it before checking it in).
::testing::AssertionResult IJourneyGolden(const RgbImage& shot, const std::string& name,
                                          std::initializer_list<IStillPart> parts)
{
    const std::string path = std::string(VY_TEST_DATA_DIR) + "/" + name;
    if (getenv("VY_REMAKE_REALM_GOLDEN"))
        return shot.width && PngWrite(path, shot) ? ::testing::AssertionSuccess()
                                                  : ::testing::AssertionFailure() << "no look to keep as " << path;
    RgbImage golden;
    if (!PngRead(path, &golden))
        return ::testing::AssertionFailure() << "cannot read " << path;
    if (shot.width != golden.width || shot.height != golden.height)
        return ::testing::AssertionFailure() << name << ": the screen is " << shot.width << " x " << shot.height
                                             << ", the golden " << golden.width << " x " << golden.height
                                             << PngWrite(name, shot);
    size_t total = 0, differing = 0;
    for (const IStillPart& part : parts)
        for (unsigned y = part.y; y < part.y + part.height && y < shot.height; ++y)
            for (unsigned x = part.x; x < part.x + part.width && x < shot.width; ++x)
            {
                const size_t at = ((size_t)y * shot.width + x) * 3;
                unsigned worst = 0;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, (unsigned)std::abs((int)shot.rgb[at + k] - (int)golden.rgb[at + k]));
                ++total;
                differing += worst > 2;
            }
    if (total && differing * 200 <= total)
        return ::testing::AssertionSuccess();
    PngWrite(name, shot);
    return ::testing::AssertionFailure() << path << ": " << differing << " of " << total
                                         << " pixels of its parts differ; the picture is in " << name;
}

// Points of the 1280 x 1024 window inside the login screen's news and the agreement's text.
constexpr std::pair<int, int> kNewsAt = {190, 340};
constexpr std::pair<int, int> kAgreementAt = {640, 480};

// The middle of the game window, a fifth of its width and height, inside the login screen's
// dialog; false when it cannot be read.
bool ILoginMiddle(XvfbUser& screen, const XvfbUser::Shown& window, RgbImage* middle)
{
    return screen.ShotPart(window, window.width * 2 / 5, window.height * 2 / 5, window.width / 5, window.height / 5,
                           middle);
}

// The login screen's dialog shows in `middle` as it did in `first`: less than half of it differs
// (its fields hold what was typed meanwhile).
bool ILoginShows(const RgbImage& middle, const RgbImage& first)
{
    return middle.width && middle.width == first.width && middle.height == first.height &&
           ImageCountDiffering(middle, first, 2) * 2 < (size_t)middle.width * middle.height;
}

// The window's picture once the interface shows (`shown`) or not, as the window buttons tell
// (they go with the rest of the interface; the user watches their rows, a small read, until
// then); false when it does not within 10 s.
bool IShotWithInterface(XvfbUser& screen, const XvfbUser::Shown& window, bool shown, RgbImage* shot)
{
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    RgbImage top;
    do
    {
        if (screen.ShotPart(window, 0, 0, window.width, (int)kJourneyTextTop, &top) &&
            JourneyWindowButtons(top).empty() != shown)
            return screen.Shot(window, shot);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < by);
    return false;
}

// Shows the interface if Ctrl+Shift+H left it hidden, and waits until it stays shown for a second
// (a press the client has not handled yet would hide it again): false when it does not.
bool IShowInterface(XvfbUser& screen, const XvfbUser::Shown& window)
{
    RgbImage shot;
    for (int tries = 0; tries < 4; ++tries)
    {
        if (IShotWithInterface(screen, window, true, &shot))
        {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (screen.Shot(window, &shot) && !JourneyWindowButtons(shot).empty())
                return true;
        }
        else
            screen.KeyWith({XK_Control_L, XK_Shift_L}, XK_h);
    }
    return false;
}

// The pictures of one look at the interface's own ink: the window with the interface shown and
// hidden in turn.
struct IInterfaceLook
{
    std::vector<RgbImage> shown, hidden;
    RgbImage ink;
};

// The interface's own ink in the window (JourneyInterfaceInk) as the user sees it by hiding the
// interface with Ctrl+Shift+H and showing it again, three times shown and twice hidden. The
// first hiding is only a mark: once the client has handled it, it has handled every key before
// it too (a chat line still being typed), so the pictures after it are of one moment. False when
// the window did not follow the keys (a slow client): the interface is then shown again, or shows
// at the next call.
bool IInterfaceInk(XvfbUser& screen, const XvfbUser::Shown& window, IInterfaceLook* look)
{
    if (!IShowInterface(screen, window))
        return false;
    look->shown.assign(3, RgbImage());
    look->hidden.assign(2, RgbImage());
    RgbImage mark;
    const std::pair<RgbImage*, bool> turns[] = {{&mark, false},           {&look->shown[0], true},
                                                {&look->hidden[0], false}, {&look->shown[1], true},
                                                {&look->hidden[1], false}, {&look->shown[2], true}};
    for (const auto& [shot, shown] : turns)
    {
        screen.KeyWith({XK_Control_L, XK_Shift_L}, XK_h);
        if (!IShotWithInterface(screen, window, shown, shot))
            return false;
    }
    look->ink = JourneyInterfaceInk(look->shown, look->hidden);
    return true;
}

// The interface's own ink (IInterfaceInk) with the inventory open: I opens it, I again closes
// it. False when the look did not come.
std::vector<JourneyBox> ILowerRightChanges(const RgbImage& before, const RgbImage& after);

// The window's look is taken again until two looks agree in the lower right (the equipment
// panel's doll may still be loading at the first look; four looks at most).
bool IInventoryInk(XvfbUser& screen, const XvfbUser::Shown& window, RgbImage* ink)
{
    screen.Key(XK_i);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    IInterfaceLook look;
    RgbImage last;
    bool looked = false;
    for (int tries = 0; tries < 4; ++tries)
    {
        looked = IInterfaceInk(screen, window, &look);
        if (!looked || (tries > 0 && ILowerRightChanges(last, look.ink).empty()))
            break;
        last = look.ink;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    screen.Key(XK_i);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    *ink = look.ink;
    return looked;
}

// The drop in the inventory window, as the interface's ink shows the window before the fight
// (`before`) and after the pick-up (`after`): the window stands at the screen's right with its
// bags in its lower half, and all that changed in the screen's lower right (below the middle,
// right of two thirds: the portraits above are drawn models that move) lies in one box the size
// of a bag's item (24 to 64 pixels each way on a 1280-wide window; specks below 20 pixels left
// out).
// What changed between two looks in the screen's lower right (below the middle, right of two
// thirds), as regions of 20 pixels or more.
std::vector<JourneyBox> ILowerRightChanges(const RgbImage& before, const RgbImage& after)
{
    if (!before.width || before.width != after.width || before.height != after.height)
        return {{0, 0, (int)after.width, (int)after.height}};
    RgbImage changed{after.width, after.height, std::vector<uint8_t>(after.rgb.size(), 0)};
    for (unsigned y = after.height / 2; y < after.height; ++y)
        for (unsigned x = after.width * 2 / 3; x < after.width; ++x)
        {
            const size_t at = ((size_t)y * after.width + x) * 3;
            for (int k = 0; k < 3; ++k)
                if (std::abs((int)after.rgb[at + k] - (int)before.rgb[at + k]) > 32)
                    changed.rgb[at] = 255;
        }
    return IFindRegions(changed, [](const uint8_t* p) { return p[0] == 255; }, 20);
}

::testing::AssertionResult IDropInTheBag(const RgbImage& before, const RgbImage& after)
{
    if (!before.width || before.width != after.width || before.height != after.height)
        return ::testing::AssertionFailure() << "no two looks at the inventory";
    // The slot's frame lights up around the new picture: the two are one change.
    const std::vector<JourneyBox> regions = ILowerRightChanges(before, after);
    if (regions.empty())
        return ::testing::AssertionFailure() << "nothing changed in the inventory";
    JourneyBox slot = regions[0];
    for (const JourneyBox& region : regions)
        slot = {std::min(slot.x0, region.x0), std::min(slot.y0, region.y0), std::max(slot.x1, region.x1),
                std::max(slot.y1, region.y1)};
    if (slot.Width() < 24 || slot.Width() > 64 || slot.Height() < 24 || slot.Height() > 64)
        return ::testing::AssertionFailure() << "the change is " << slot.Width() << " x " << slot.Height()
                                             << " at " << slot.x0 << ", " << slot.y0 << ", not a slot";
    return ::testing::AssertionSuccess();
}

// The client on an X display: its patch window at the end of patching matches its golden; then
// its game window opens over the screen on the login screen with the root frame's window buttons
// in the top-right corner (each 21 units square, 2 units apart and from the edges); the realm's
// account logs in from the keyboard, its agreement (not yet accepted) shows and is accepted at the
// realm, character selection shows over its scene with the first character's name on its card,
// Enter plays that character, which enters the vale; the player walks it with W (the realm sees
// the agent move), says a line in the chat, kills the wolf and picks up what it leaves (the realm
// sees each step), travels to the meadow by the world map (M, a held press for the whole world,
// the meadow's mark and its Travel), where grass shows under the feet; the game menu's Character
// select takes it back to selection, from where Play enters the vale again, and the menu's Log
// out returns to the login screen. There the user logs in again and creates a character through
// selection's empty card, the choice of kind and creation's steps (the realm checks its messages
// and keeps it in its state); it enters the vale, with grass under its feet, and the window's
// exit button ends the client with status 0. A step that does not come leaves its last picture in
// the test's folder.
TEST(RealmJourney, OnAnXDisplayItPatchesThenOpensTheGameWindowWhoseExitButtonEndsIt)
{
    VY_REQUIRE_XVFB();
    TempDir root;
    const std::string golden = std::string(VY_TEST_DATA_DIR) + "/PatchWindowDone.png";
    const bool remake = getenv("VY_REMAKE_REALM_GOLDEN") != nullptr;
    RgbImage expected;
    ASSERT_TRUE(remake || PngRead(golden, &expected)) << golden;
    // A user watches the patch window until it goes. Its end of patching shows only while the
    // client starts its network, briefly, and a whole window is a slow read from a server the
    // client keeps busy: the user watches the status rows below the artwork (text and progress
    // bar) and looks at the whole window as soon as they show the golden's end.
    constexpr unsigned kStatusTop = 600;
    constexpr int kPatchHeight = 800;
    const RgbImage expectedStatus = IRowsFrom(expected, kStatusTop);
    std::atomic<bool> ended{false};
    RgbImage last, end, game, world, fought, meadow;
    std::vector<JourneyBox> buttons;
    unsigned looks = 0;
    bool agreed = false, entered = false, walked = false, clickWalked = false, chatted = false, struck = false, killed = false,
         picked = false, traveled = false, arrived = false, leftForSelection = false, selectionAgain = false,
         playedAgain = false, loggedOut = false, loginAgain = false, loggedInAgain = false, creating = false,
         created = false, createdEntered = false;
    RgbImage bagsBefore, bagsAfter;
    RgbImage loginShot, newsScrolledShot, agreementShot, agreementScrolledShot, selectionShot, loginMiddle, selectionAgainShot, loginAgainMiddle, creationShot, createdVale;
    std::thread user(
        [&]
        {
            XvfbUser screen;
            XvfbUser::Shown window, gameWindow;
            RgbImage status;
            Display* display = XOpenDisplay(XvfbDisplayName().c_str());
            const int height = display ? DisplayHeight(display, DefaultScreen(display)) : 0;
            if (display)
                XCloseDisplay(display);
            while (screen.Ok() && !ended && !end.width)
            {
                // Patching is over once the game window shows without the patch window.
                if (screen.Find("Orrendel Quenmar", height, &gameWindow) &&
                    !screen.Find("Orrendel Quenmar", kPatchHeight, &window))
                    break;
                if (screen.Find("Orrendel Quenmar", kPatchHeight, &window) &&
                    screen.ShotPart(window, 0, kStatusTop, window.width,
                                    window.height - (int)kStatusTop, &status))
                {
                    ++looks;
                    const bool atEnd = !remake && ImageCountDiffering(status, expectedStatus, 2) *
                                                          200 <=
                                                      (size_t)status.width * status.height;
                    RgbImage whole;
                    if ((atEnd || remake) && screen.Shot(window, &whole))
                        (atEnd ? end : last) = whole;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // The game window covers the screen and opens on the login screen: once its buttons
            // show, the user types the account, Tab, the password and Enter, and presses Enter
            // again on the agreement that shows after the login; on character selection the
            // user looks after a moment, presses Enter (Play), waits for the vale, walks with W
            // and presses exit.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
            bool loggedIn = false;
            while (screen.Ok() && !ended && std::chrono::steady_clock::now() < deadline)
            {
                RgbImage shot;
                if (!loggedIn && screen.Find("Orrendel Quenmar", height, &window) &&
                    screen.Shot(window, &shot) && !JourneyWindowButtons(shot).empty())
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    IStillShot(screen, window, &loginShot);
                    ILoginMiddle(screen, window, &loginMiddle);
                    // The user reads on down the news with the wheel.
                    screen.Wheel(window, kNewsAt.first, kNewsAt.second, 4);
                    std::this_thread::sleep_for(std::chrono::milliseconds(800));
                    IStillShot(screen, window, &newsScrolledShot);
                    JourneyTypeLogin(screen, window, kRealmAccount, kRealmPassword);
                    loggedIn = AwaitRealmLogLine(root.Path(), std::string("auth: ") + kRealmAccount +
                                                              " logged in with a portal token",
                                             ended);
                    // The agreement shows once its reply and text are in, which on a busy
                    // machine can take seconds: the user presses Enter again while it has not
                    // been taken.
                    const auto agreeBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (loggedIn && !agreed && !ended && std::chrono::steady_clock::now() < agreeBy)
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                        IStillShot(screen, window, &agreementShot);
                        // The user reads on down the agreement with the wheel and back up (a
                        // look again, when Enter is not taken, starts from the top), then accepts.
                        screen.Wheel(window, kAgreementAt.first, kAgreementAt.second, 4);
                        std::this_thread::sleep_for(std::chrono::milliseconds(800));
                        IStillShot(screen, window, &agreementScrolledShot);
                        screen.Wheel(window, kAgreementAt.first, kAgreementAt.second, -4);
                        screen.Key(XK_Return);
                        agreed = AwaitRealmLogLine(root.Path(),
                                               std::string("auth: ") + kRealmAccount +
                                                   " accepted agreement 25",
                                               ended, std::chrono::seconds(4));
                    }
                    continue;
                }
                if (loggedIn && screen.Shot(window, &shot) && !JourneyWindowButtons(shot).empty())
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                    if (!screen.Shot(window, &game))
                        break;
                    // On a busy machine the cards' captions come in after the scene: the user
                    // looks again until the first card carries a name.
                    const auto cardBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (!ended && std::chrono::steady_clock::now() < cardBy &&
                           !JourneyFirstCardReads(game, VY_FONT_DRAWINGS, "Aren Vale", {"Corvin Ashe", "Tamsin Rhee"}))
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                        if (!screen.Shot(window, &game))
                            break;
                    }
                    buttons = JourneyWindowButtons(game);
                    IStillShot(screen, window, &selectionShot);
                    screen.Key(XK_Return);
                    entered = AwaitRealmLogLine(root.Path(), "Aren Vale enters the vale as player 1, agent 10",
                                            ended, std::chrono::seconds(60));
                    // The vale loads after the realm let the character in: the user presses W
                    // until the agent walks.
                    const auto walkBy = std::chrono::steady_clock::now() + std::chrono::seconds(90);
                    while (entered && !walked && !ended && std::chrono::steady_clock::now() < walkBy)
                    {
                        screen.KeyHeld(XK_w, 500);
                        walked = AwaitRealmLogLine(root.Path(), "move along a direction: agent 10", ended,
                                               std::chrono::seconds(2));
                    }
                    // The user looks until the vale has taken selection's place (the loading
                    // screen shows over selection first): three eighths of the window changed.
                    const auto lookBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (walked && !ended && std::chrono::steady_clock::now() < lookBy &&
                           screen.Shot(window, &world) && world.width == game.width &&
                           world.height == game.height &&
                           ImageCountDiffering(world, game, 2) * 8 <= (size_t)world.width * world.height * 3)
                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    std::vector<JourneyBox> worldButtons;
                    if (screen.Shot(window, &world))
                        worldButtons = JourneyWindowButtons(world);
                    // In the vale the user says something (Enter opens the chat line, Enter
                    // sends it), targets the wolf (C) and strikes it (Space) until it dies, then
                    // targets what it left (;) and picks it up (Space), while the wolf's skill
                    // is offered in its dialog beside.
                    // The world may still be loading behind its loading screen, which takes no
                    // keys: the user tries again until the line goes.
                    const auto chatBy = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                    while (walked && !chatted && !ended && std::chrono::steady_clock::now() < chatBy)
                    {
                        screen.Key(XK_Return);
                        screen.Type("hello vale");
                        screen.Key(XK_Return);
                        chatted = AwaitRealmLogLine(root.Path(), "Aren Vale says \"hello vale\"", ended,
                                                std::chrono::seconds(5));
                    }
                    if (chatted && screen.Shot(window, &shot))
                        world = shot;
                    if (chatted)
                        IInventoryInk(screen, window, &bagsBefore);
                    const auto fightBy = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                    while (chatted && !killed && !ended && std::chrono::steady_clock::now() < fightBy)
                    {
                        screen.Key(XK_c);
                        screen.Key(XK_space);
                        struck = struck || AwaitRealmLogLine(root.Path(), "agent 10 attacks agent", ended,
                                                         std::chrono::seconds(3));
                        killed = AwaitRealmLogLine(root.Path(), "it dies and leaves item", ended,
                                               std::chrono::seconds(1));
                    }
                    if (killed)
                        screen.Shot(window, &fought);
                    const auto pickBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (killed && !picked && !ended && std::chrono::steady_clock::now() < pickBy)
                    {
                        screen.Key(XK_semicolon);
                        screen.Key(XK_space);
                        picked = AwaitRealmLogLine(root.Path(), "agent 10 picks up item", ended,
                                               std::chrono::seconds(3));
                    }
                    if (picked)
                        IInventoryInk(screen, window, &bagsAfter);
                    // With the drop taken, the user clicks the ground right of and below the
                    // character (open grass, away from the HUD's windows): the agent walks to the
                    // point, which the realm finds on the walkable area.
                    const auto clickBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    const size_t beforeClick = RealmLogSize(root.Path());
                    while (picked && !clickWalked && !ended && std::chrono::steady_clock::now() < clickBy)
                    {
                        screen.ClickSlowly(window, window.width * 7 / 10, window.height * 3 / 4);
                        clickWalked = AwaitRealmLogLine(root.Path(), "move to a point: agent 10 moves to", ended,
                                                        std::chrono::seconds(3), beforeClick);
                    }
                    // The user travels to the meadow by the world map: M shows the map close
                    // around the player, a held press the whole world, a click on its marks the
                    // close view there, a click on the lower mark (the meadow's; the vale's is
                    // above) its panel, whose Travel button travels. A step that does
                    // not come (the world still loading, a slow fade) is tried again after
                    // Escape has closed what opened.
                    const auto travelBy = std::chrono::steady_clock::now() + std::chrono::seconds(150);
                    const auto waitShot = [&](int ms, RgbImage* shot)
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                        return screen.Shot(window, shot);
                    };
                    while (picked && !traveled && !ended && std::chrono::steady_clock::now() < travelBy)
                    {
                        // The map's first press after it opened may be taken before it is
                        // ready to zoom: the user presses again while the whole world does not
                        // show.
                        screen.Key(XK_m);
                        std::vector<JourneyBox> marks;
                        for (int press = 0; press < 4 && marks.empty() && !ended; ++press)
                        {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                            screen.ClickSlowly(window, window.width / 2 + 40 * press, window.height / 3, 1000);
                            if (waitShot(2000, &shot))
                                marks = IFindRegions(shot, IIsLocationMark, 20);
                        }
                        if (!marks.empty())
                        {
                            JourneyBox all = marks[0];
                            for (const JourneyBox& mark : marks)
                                all = {std::min(all.x0, mark.x0), std::min(all.y0, mark.y0),
                                       std::max(all.x1, mark.x1), std::max(all.y1, mark.y1)};
                            screen.ClickSlowly(window, (all.x0 + all.x1) / 2, (all.y0 + all.y1) / 2);
                            marks = waitShot(2500, &shot) ? IFindRegions(shot, IIsLocationMark, 200)
                                                          : std::vector<JourneyBox>();
                        }
                        if (marks.size() >= 2)
                        {
                            // The panel's buttons are the faces that were not there before the
                            // click: Travel on the left, Cancel on the right.
                            const std::vector<JourneyBox> before = IButtonFaces(shot);
                            const JourneyBox& meadowMark = marks.back();
                            screen.ClickSlowly(window, (meadowMark.x0 + meadowMark.x1) / 2,
                                               (meadowMark.y0 + meadowMark.y1) / 2);
                            std::vector<JourneyBox> panel;
                            if (waitShot(1500, &shot))
                                for (const JourneyBox& face : IButtonFaces(shot))
                                    if (std::none_of(before.begin(), before.end(), [&](const JourneyBox& old)
                                                     { return old.x0 == face.x0 && old.y0 == face.y0; }))
                                        panel.push_back(face);
                            std::sort(panel.begin(), panel.end(),
                                      [](const JourneyBox& a, const JourneyBox& b) { return a.x0 < b.x0; });
                            if (panel.size() == 2)
                            {
                                screen.ClickSlowly(window, (panel[0].x0 + panel[0].x1) / 2,
                                                   (panel[0].y0 + panel[0].y1) / 2);
                                traveled = AwaitRealmLogLine(root.Path(), " travels to the meadow", ended,
                                                             std::chrono::seconds(10));
                            }
                        }
                        if (!traveled)
                        {
                            if (shot.width)
                                PngWrite("TravelStep.png", shot);
                            for (int i = 0; i < 3; ++i)
                                screen.Key(XK_Escape);
                            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                        }
                    }
                    arrived = traveled && AwaitRealmLogLine(root.Path(), "Aren Vale enters the vale (district 3)",
                                                        ended, std::chrono::seconds(60));
                    // The meadow shows once its loading screen and its opening have gone: the
                    // user looks until grass shows under the feet.
                    const auto meadowBy = std::chrono::steady_clock::now() + std::chrono::seconds(90);
                    while (arrived && !ended && std::chrono::steady_clock::now() < meadowBy &&
                           waitShot(1000, &meadow) && !JourneyGrassUnderFoot(meadow))
                    {
                    }
                    // Its loading screen may still be going over it: the user looks again a
                    // moment later.
                    if (arrived && !ended)
                        waitShot(5000, &meadow);
                    // The way back: F12 opens the game menu (the pointer rests at the window's
                    // left edge, away from its buttons). Its Character select takes the character
                    // out of the world (the realm hears it leave) and selection shows again; Enter
                    // plays the character once more (the realm lets it into the vale on a new
                    // connection), and there the menu's Log out logs the account out at the realm
                    // and the login screen shows again.
                    // pressMenuButton clicks button `index` of the game menu; false when the menu
                    // did not show (it is refused while the world loads: the user tries again).
                    const auto pressMenuButton = [&](size_t index)
                    {
                        const auto menuBy = std::chrono::steady_clock::now() + std::chrono::seconds(90);
                        while (!ended && std::chrono::steady_clock::now() < menuBy)
                        {
                            screen.Point(window, 2, window.height / 2);
                            screen.Key(XK_F12);
                            if (!waitShot(1000, &shot))
                                return false;
                            const std::vector<JourneyBox> menu = IMenuColumn(shot);
                            if (!menu.empty())
                            {
                                screen.ClickSlowly(window, (menu[index].x0 + menu[index].x1) / 2,
                                                   (menu[index].y0 + menu[index].y1) / 2);
                                return true;
                            }
                            PngWrite("GameMenu.png", shot);
                        }
                        return false;
                    };
                    size_t logAt = RealmLogSize(root.Path());
                    if (arrived && !ended && pressMenuButton(1))
                        leftForSelection = AwaitRealmLogLine(root.Path(), " leaves the game", ended,
                                                             std::chrono::seconds(30), logAt);
                    const auto selectionBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (leftForSelection && !selectionAgain && !ended &&
                           std::chrono::steady_clock::now() < selectionBy && waitShot(500, &selectionAgainShot))
                        selectionAgain = ISelectionShows(selectionAgainShot, game);
                    logAt = RealmLogSize(root.Path());
                    if (selectionAgain)
                    {
                        screen.Key(XK_Return);
                        playedAgain = AwaitRealmLogLine(root.Path(), "Aren Vale enters the vale as player", ended,
                                                        std::chrono::seconds(60), logAt);
                    }
                    logAt = RealmLogSize(root.Path());
                    if (playedAgain && pressMenuButton(2))
                        loggedOut = AwaitRealmLogLine(root.Path(),
                                                      std::string("auth: ") + kRealmAccount + " logged out", ended,
                                                      std::chrono::seconds(30), logAt);
                    const auto loginBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (loggedOut && !loginAgain && !ended && std::chrono::steady_clock::now() < loginBy)
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                        loginAgain = ILoginMiddle(screen, window, &loginAgainMiddle) &&
                                     ILoginShows(loginAgainMiddle, loginMiddle);
                    }
                    // A new character: the login screen kept the account, so the user types the
                    // password and Enter; on selection a click on the empty card and Enter open
                    // the choice of kind, whose Next (its rightmost button) opens creation; the
                    // creation's Next, in the same corner, goes through its steps until the name
                    // entry shows; the user clicks it, types the name and presses Create (Next's
                    // place on the last step). The realm creates the character and lets it into
                    // the vale.
                    logAt = RealmLogSize(root.Path());
                    // The screen can show before its password field takes keys (a loaded machine
                    // draws the login screen a while before it is ready): the user empties the
                    // field, types the password and presses Enter only once the field shows it
                    // (the dialog's middle changed); else, or when the login has not reached the
                    // realm after 20 s, the user types it again.
                    const auto loginAgainBy = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                    while (loginAgain && !loggedInAgain && !ended && std::chrono::steady_clock::now() < loginAgainBy)
                    {
                        screen.Point(window, window.width / 2, window.height / 2);
                        for (int i = 0; i < 24; ++i)
                            screen.Key(XK_BackSpace);
                        RgbImage emptied, typed;
                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                        if (!ILoginMiddle(screen, window, &emptied))
                            continue;
                        screen.Type(kRealmPassword);
                        bool shows = false;
                        for (int look = 0; look < 10 && !shows && !ended; ++look)
                        {
                            std::this_thread::sleep_for(std::chrono::milliseconds(300));
                            shows = ILoginMiddle(screen, window, &typed) && typed.width == emptied.width &&
                                    ImageCountDiffering(typed, emptied, 2) > 60;
                        }
                        if (!shows)
                            continue;
                        screen.Key(XK_Return);
                        loggedInAgain = AwaitRealmLogLine(root.Path(), "logged in with a portal token", ended,
                                                          std::chrono::seconds(20), logAt);
                    }
                    JourneyBox emptyCard;
                    const auto emptyBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (loggedInAgain && emptyCard.Empty() && !ended && std::chrono::steady_clock::now() < emptyBy &&
                           waitShot(1000, &shot))
                        emptyCard = JourneyFindColor(IRowsFrom(shot, shot.height * 3 / 4), uicontent::CardEmptyFace());
                    const auto middleOf = [](const JourneyBox& box)
                    { return std::pair<int, int>((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2); };
                    std::pair<int, int> next{-1, -1};
                    if (!emptyCard.Empty())
                    {
                        screen.ClickSlowly(window, middleOf(emptyCard).first,
                                           middleOf(emptyCard).second + (int)shot.height * 3 / 4);
                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                        screen.Key(XK_Return);
                        const auto kindBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                        while (next.first < 0 && !ended && std::chrono::steady_clock::now() < kindBy &&
                               waitShot(1000, &shot))
                        {
                            // The choice of kind has two buttons, Back and Next, along the bottom.
                            std::vector<JourneyBox> bottom;
                            for (const JourneyBox& face : IButtonFaces(shot))
                                if (face.y0 > (int)shot.height * 4 / 5)
                                    bottom.push_back(face);
                            if (bottom.size() == 2)
                                next = middleOf(bottom[0].x0 > bottom[1].x0 ? bottom[0] : bottom[1]);
                        }
                    }
                    if (next.first >= 0)
                    {
                        screen.ClickSlowly(window, next.first, next.second);
                        creating = AwaitRealmLogLine(root.Path(), "creation may start", ended,
                                                     std::chrono::seconds(60), logAt);
                    }
                    // The name step is the one with an edit field: its face in the kit's edit art,
                    // the focused one's art as the step opens (its entry takes the focus).
                    constexpr uint32_t kEditArt = 134716, kFocusedEditArt = 134717;
                    JourneyBox entry;
                    for (int step = 0; creating && entry.Empty() && step < 12 && !ended; ++step)
                    {
                        if (waitShot(2000, &shot))
                        {
                            entry = JourneyFindColor(shot, uicontent::ArtColor(kFocusedEditArt, 0));
                            if (entry.Empty())
                                entry = JourneyFindColor(shot, uicontent::ArtColor(kEditArt, 0));
                        }
                        if (entry.Empty() || entry.Width() < 4 * entry.Height())
                        {
                            entry = {};
                            screen.ClickSlowly(window, next.first, next.second);
                        }
                    }
                    if (!entry.Empty())
                    {
                        screen.ClickSlowly(window, middleOf(entry).first, middleOf(entry).second);
                        screen.Type("Mira Quill");
                        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                        IStillShot(screen, window, &creationShot);
                        screen.ClickSlowly(window, next.first, next.second);
                        created = AwaitRealmLogLine(root.Path(), kRealmAccount + std::string(" created Mira Quill"),
                                                    ended, std::chrono::seconds(30), logAt);
                        createdEntered = AwaitRealmLogLine(root.Path(), "Mira Quill enters the vale as player", ended,
                                                           std::chrono::seconds(60), logAt);
                    }
                    // The user looks until the vale shows with grass under the new character's feet.
                    const auto newValeBy = std::chrono::steady_clock::now() + std::chrono::seconds(90);
                    while (createdEntered && !ended && std::chrono::steady_clock::now() < newValeBy &&
                           waitShot(1000, &createdVale) && !JourneyGrassUnderFoot(createdVale))
                    {
                    }
                    if (!worldButtons.empty())
                        screen.ClickSlowly(window, (worldButtons[2].x0 + worldButtons[2].x1) / 2,
                                           (worldButtons[2].y0 + worldButtons[2].y1) / 2);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    IExpectPatchedRun(root.Path(), XvfbDisplayName());
    ended = true;
    user.join();
    ASSERT_GT(looks, 0u) << "the patch window never showed";
    // Remaking, the last look is the golden, and the journey's still screens are kept as theirs.
    if (remake)
    {
        ASSERT_TRUE(PngWrite(golden, last));
        end = last;
    }
    ASSERT_TRUE(end.width) << "the patch window never showed the end of patching";
    EXPECT_TRUE(ImageMatchesGolden(end, golden, "PatchWindowDone.png"));

    EXPECT_TRUE(agreed) << "the agreement was not accepted at the realm";
    ASSERT_EQ(buttons.size(), 3u) << "the game window's buttons never showed";
    // One unit is `scale` pixels: the exit button is 21 units square, 2 units from the top and
    // right edges, and each button 2 units left of the next.
    const JourneyBox& exit = buttons[2];
    const double scale = exit.Width() / (double)uicontent::ROOT_BUTTON_SIZE;
    const double gap = uicontent::ROOT_BUTTON_GAP * scale;
    for (const JourneyBox& box : buttons)
    {
        EXPECT_EQ(box.Width(), exit.Width());
        EXPECT_EQ(box.Height(), exit.Width());
        EXPECT_NEAR(box.y0, gap, 1.0);
    }
    EXPECT_NEAR((double)game.width - exit.x1, gap, 1.0);
    EXPECT_NEAR(buttons[2].x0 - buttons[1].x1, gap, 1.0);
    EXPECT_NEAR(buttons[1].x0 - buttons[0].x1, gap, 1.0);
    // Selection draws its scene and cards (how they look is checked by the pregame's own tests);
    // the first card, the one Enter plays, carries the character's name, not another's.
    EXPECT_TRUE(JourneyShowsAScene(game)) << PngWrite("SelectionAfterLogin.png", game);
    // The still screens, each as the user saw it: the login screen with its news, the agreement,
    // selection and creation's name step with the name typed.
    // The login dialog and the realm's news column.
    EXPECT_TRUE(IJourneyGolden(loginShot, "JourneyLogin.png", {{385, 348, 330, 330}, {30, 148, 318, 385}}));
    // The agreement's dialog with its text and buttons.
    EXPECT_TRUE(IJourneyGolden(agreementShot, "JourneyAgreement.png", {{365, 228, 550, 540}}));
    // The news and the agreement read on down with the wheel: later lines in their views (the
    // news column without the backdrop below it, which moves on meanwhile).
    EXPECT_TRUE(IJourneyGolden(newsScrolledShot, "JourneyNewsScrolled.png", {{30, 148, 318, 368}}));
    EXPECT_TRUE(IJourneyGolden(agreementScrolledShot, "JourneyAgreementScrolled.png", {{365, 228, 550, 540}}));
    // The character's lines at the top right (over the dark sky), the four cards, the six buttons
    // along the bottom.
    EXPECT_TRUE(IJourneyGolden(selectionShot, "JourneySelection.png",
                               {{1003, 63, 230, 120},
                                {414, 853, 66, 60}, {557, 862, 44, 44}, {677, 862, 44, 44}, {806, 858, 54, 54},
                                {21, 983, 90, 20}, {129, 983, 90, 20}, {845, 983, 90, 20}, {953, 983, 90, 20},
                                {1061, 983, 90, 20}, {1169, 983, 90, 20}}));
    // The name entry with the name typed, Back and the last step's button (the figure, the
    // appearance's bar above it and the words over the floor differ with the scene).
    EXPECT_TRUE(IJourneyGolden(creationShot, "JourneyCreationName.png",
                               {{490, 945, 250, 18}, {17, 980, 137, 26}, {1126, 980, 137, 26}}));
    EXPECT_TRUE(JourneyFirstCardReads(game, VY_FONT_DRAWINGS, "Aren Vale", {"Corvin Ashe", "Tamsin Rhee"}))
        << PngWrite("SelectionAfterLogin.png", game);
    EXPECT_TRUE(entered) << "the character did not enter the vale";
    EXPECT_TRUE(walked) << "the agent did not walk";
    EXPECT_TRUE(clickWalked) << "a click on the ground did not walk the agent" << PngWrite("ValeClick.png", world);
    ASSERT_EQ(world.width, game.width);
    EXPECT_TRUE(JourneyShowsAScene(world)) << PngWrite("ValeAfterPlay.png", world);
    EXPECT_GT(ImageCountDiffering(world, game, 2) * 8, (size_t)world.width * world.height * 3)
        << "the vale never took selection's place" << PngWrite("ValeAfterPlay.png", world);
    EXPECT_TRUE(chatted) << "the chat line did not reach the realm" << PngWrite("ValeChat.png", world);
    EXPECT_TRUE(struck) << "no strike reached the wolf";
    EXPECT_TRUE(killed) << "the wolf did not die";
    EXPECT_TRUE(picked) << "the wolf's drop was not picked up" << PngWrite("ValeFight.png", fought);
    if (picked)
    {
        EXPECT_TRUE(IDropInTheBag(bagsBefore, bagsAfter))
            << PngWrite("BagsBefore.png", bagsBefore) << PngWrite("BagsAfter.png", bagsAfter);
    }
    // The wolf shot back while it lived, and the client took every shot it was sent: none of
    // them was refused for its flight, its aim or its effect.
    EXPECT_NE(ReadFileBytes(root.Path() + "/realm.log").find("it shoots back"), std::string::npos);
    std::string clientLog;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path()))
        if (entry.path().filename() == "Vy.log")
            clientLog += ReadFileBytes(entry.path().string());
    EXPECT_NE(clientLog.find("Vy: started"), std::string::npos);
    EXPECT_EQ(clientLog.find("Shot of agent"), std::string::npos) << clientLog;
    EXPECT_TRUE(traveled) << "the world map's travel to the meadow did not reach the realm";
    EXPECT_TRUE(arrived) << "the character did not enter the meadow";
    EXPECT_TRUE(arrived && JourneyGrassUnderFoot(meadow)) << PngWrite("Meadow.png", meadow);
    EXPECT_TRUE(leftForSelection) << "the game menu's Character select did not take the character out";
    EXPECT_TRUE(selectionAgain) << "selection did not show again"
                                << PngWrite("SelectionAgain.png", selectionAgainShot);
    EXPECT_TRUE(playedAgain) << "Play did not enter the vale again";
    EXPECT_TRUE(loggedOut) << "the game menu's Log out did not log out at the realm";
    EXPECT_TRUE(loginAgain) << "the login screen did not show again" << PngWrite("LoginAgain.png", loginAgainMiddle)
                            << PngWrite("Login.png", loginMiddle);
    EXPECT_TRUE(loggedInAgain) << "the login after the log out did not reach the realm";
    EXPECT_TRUE(creating) << "selection's empty card and the choice of kind did not open creation";
    EXPECT_TRUE(created) << "the realm did not create the character" << PngWrite("CreationName.png", creationShot);
    EXPECT_TRUE(createdEntered) << "the new character did not enter the vale";
    EXPECT_TRUE(createdEntered && JourneyGrassUnderFoot(createdVale)) << PngWrite("CreatedVale.png", createdVale);
    // The realm keeps the new character in its state for the next run.
    EXPECT_NE(ReadFileBytes(root.Path() + "/state/accounts.tsv")
                  .find(std::string("character\t") + kRealmAccount + "\tMira Quill\t"),
              std::string::npos);
    if (const char* keepIn = getenv("VY_SCREEN_SHOTS"))
    {
        PngWrite(std::string(keepIn) + "/selection.png", game);
        PngWrite(std::string(keepIn) + "/vale.png", world);
        if (fought.width)
            PngWrite(std::string(keepIn) + "/fight.png", fought);
        if (meadow.width)
            PngWrite(std::string(keepIn) + "/meadow.png", meadow);
        if (creationShot.width)
            PngWrite(std::string(keepIn) + "/creation.png", creationShot);
        if (createdVale.width)
            PngWrite(std::string(keepIn) + "/created.png", createdVale);
        PngWrite(std::string(keepIn) + "/bags-before.png", bagsBefore);
        PngWrite(std::string(keepIn) + "/bags-after.png", bagsAfter);
    }
}

// The window buttons where the root's form puts them: 21 units square, 2 units from the window's
// top and right edges and from each other, a unit being what the exit button's width says.
// `scale` receives the pixels of a unit.
::testing::AssertionResult IButtonsInTheCorner(const RgbImage& shot, double* scale)
{
    const std::vector<JourneyBox> buttons = JourneyWindowButtons(shot);
    if (buttons.size() != 3)
        return ::testing::AssertionFailure() << "the window buttons do not all show";
    const JourneyBox& exit = buttons[2];
    *scale = exit.Width() / (double)uicontent::ROOT_BUTTON_SIZE;
    const double gap = uicontent::ROOT_BUTTON_GAP * *scale;
    std::string problems;
    const auto near = [&](double got, double want, const char* what)
    {
        if (std::abs(got - want) > 1.5)
            problems += std::string(what) + " " + std::to_string(got) + " (not " + std::to_string(want) + "); ";
    };
    for (const JourneyBox& box : buttons)
    {
        near(box.Width(), exit.Width(), "a button's width");
        near(box.Height(), exit.Width(), "a button's height");
        near(box.y0, gap, "a button's top");
    }
    near((double)shot.width - exit.x1, gap, "the exit button's right margin");
    near(buttons[2].x0 - buttons[1].x1, gap, "the gap left of exit");
    near(buttons[1].x0 - buttons[0].x1, gap, "the gap left of restore");
    if (problems.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems;
}

// What the user saw of the game window on one screen: its size and picture.
// The box of the pixels of colour (r, g, b) between x0 and x1, y0 and y1 of `shot`.
JourneyBox IColourBox(const RgbImage& shot, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b)
{
    JourneyBox box;
    for (int y = y0; y < y1 && y < (int)shot.height; ++y)
        for (int x = x0; x < x1 && x < (int)shot.width; ++x)
        {
            const uint8_t* p = &shot.rgb[((size_t)y * shot.width + (size_t)x) * 3];
            if (p[0] == r && p[1] == g && p[2] == b)
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        }
    return box;
}

// The buttons along the bottom of a selection screen in `shot`, left to right: runs of columns
// that show the buttons' face colour (66, 93, 181) in the lowest eighth of the rows (a caption never
// fills a column of its button). Where a button covers part of another only a border lies between
// their faces; between buttons side by side the scene shows.
std::vector<JourneyBox> ISelectionButtons(const RgbImage& shot)
{
    const int w = (int)shot.width, h = (int)shot.height;
    std::vector<JourneyBox> buttons;
    for (int x = 0; x < w; ++x)
    {
        const JourneyBox column = IColourBox(shot, x, h * 7 / 8, x + 1, h, 66, 93, 181);
        if (column.Empty())
            continue;
        if (buttons.empty() || buttons.back().x1 < x)
            buttons.push_back(column);
        else
            buttons.back() = {buttons.back().x0, std::min(buttons.back().y0, column.y0), x + 1,
                              std::max(buttons.back().y1, column.y1)};
    }
    return buttons;
}

struct IScreenLook
{
    std::string what;
    unsigned width, height;
    bool buttons; // whole at that size: a unit of at least 0.7 pixels keeps their outlines' colours
    RgbImage shot;
};

// The client against the realm once more in `root`, whose archive is up to date: it ends with
// status 0 and no crash.
void IExpectCleanRun(const std::string& root, const std::string& display)
{
    const RealmSessionRun run = RunRealmSession(root, {root + "/client/Vy", "-log"},
                                                RealmClientEnv(root, display), kJourneyLimitMs);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << "\n" << run.output << run.realmLog;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output << run.realmLog;
    EXPECT_EQ(run.output.find("Crash"), std::string::npos) << run.output;
}

// The realm's newcomer has chosen no territory: after its login (no user agreement: its territory
// is unknown) the account editing window opens over character selection to ask for one, as the
// client's log says, on a 640 x 480 screen; the user then ends the client by its exit button.
// VY_SCREEN_SHOTS names a folder to keep the picture of the editing window in.
TEST(RealmJourney, TheNewcomerWithoutATerritoryIsAskedForOneInAccountEditing)
{
    TempDir root;
    XvfbServer server;
    std::string why;
    if (!server.Start(&why, "640x480x24"))
        GTEST_SKIP() << "no X server of 640 x 480: " << why;
    std::atomic<bool> ended{false};
    bool loggedIn = false;
    RgbImage editing;
    std::thread user(
        [&]
        {
            XvfbUser screen(server.Display());
            XvfbUser::Shown window;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
            RgbImage shot;
            while (screen.Ok() && !ended && std::chrono::steady_clock::now() < deadline &&
                   !(screen.Find("Orrendel Quenmar", 480, &window) && screen.Shot(window, &shot) &&
                     !JourneyWindowButtons(shot).empty()))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (ended || JourneyWindowButtons(shot).empty())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            JourneyTypeLogin(screen, window, kRealmNewcomerAccount, kRealmPassword);
            loggedIn = AwaitRealmLogLine(root.Path(),
                                         std::string("auth: ") + kRealmNewcomerAccount + " logged in with a portal token",
                                         ended);
            // The editing window's pages and texts come in a moment after the login.
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            if (!screen.Shot(window, &editing))
                return;
            const std::vector<JourneyBox> buttons = JourneyWindowButtons(editing);
            if (buttons.size() == 3)
                screen.ClickSlowly(window, (buttons[2].x0 + buttons[2].x1) / 2, (buttons[2].y0 + buttons[2].y1) / 2);
        });
    IExpectPatchedRun(root.Path(), server.Display());
    ended = true;
    user.join();
    EXPECT_TRUE(loggedIn);
    ASSERT_TRUE(editing.width) << "the window never showed after the login";
    if (const char* keepIn = getenv("VY_SCREEN_SHOTS"))
        PngWrite(std::string(keepIn) + "/640 x 480, newcomer's account editing.png", editing);
    std::string log;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path()))
        if (entry.path().filename() == "Vy.log")
            log += ReadFileBytes(entry.path().string());
    EXPECT_NE(log.find("the account has no territory; account editing asks for one"), std::string::npos) << log;
}

// The game window is laid out for the screen it is on, whatever its size: on a 640 x 480 screen
// (below the 792 x 536 that the frame system lays out at least, so a unit is less than a pixel),
// in the window it opens with, after the login (character selection), in full screen (restore
// twice: a framed window, then full screen) and after the screen shrinks to 600 x 400 by XRandR
// while full screen; then, started again full screen on a 3840 x 2160 screen, at that size. Each
// time the window covers the screen and the buttons sit in its top-right corner; after the login
// selection's scene shows at every size, and full screen on the small screens its buttons and the
// online status lie clear of each other and of the character's panel. VY_SCREEN_SHOTS names a
// folder to keep the pictures in.
TEST(RealmJourney, ItsWindowIsLaidOutForSmallLargeFullAndResizedScreens)
{
    TempDir root;
    std::vector<IScreenLook> looks;
    std::mutex looked;
    const auto keep = [&](const char* what, unsigned width, unsigned height, bool buttons, RgbImage shot)
    {
        const std::lock_guard<std::mutex> lock(looked);
        looks.push_back({what, width, height, buttons, std::move(shot)});
    };
    const std::string account = std::string("auth: ") + kRealmAccount;
    // One run on a screen of `size` (begun at that size) with the user's steps at that screen.
    const auto run = [&](const char* size, bool first,
                         const std::function<void(XvfbUser&, const std::atomic<bool>&)>& steps)
    {
        XvfbServer server;
        std::string why;
        if (!server.Start(&why, size))
        {
            ADD_FAILURE() << "no X server of " << size << ": " << why;
            return;
        }
        std::atomic<bool> ended{false};
        std::thread user(
            [&]
            {
                XvfbUser screen(server.Display());
                if (screen.Ok())
                    steps(screen, ended);
            });
        if (first)
            IExpectPatchedRun(root.Path(), server.Display());
        else
            IExpectCleanRun(root.Path(), server.Display());
        ended = true;
        user.join();
    };
    // Waits for the game window of width x height and keeps a look at it; false when it does not
    // come. The server gives the window its new size at once, but a loaded machine may draw the
    // first picture at that size a second or more later, the last one still showing meanwhile:
    // where the buttons show whole at that size, the look is the first picture with them in the
    // window's corner (or the last one seen when none comes); without them, the picture a moment
    // after the window first showed at that size.
    // `seconds` bounds the wait; a look that may be tried again (`again`) keeps nothing when the
    // window does not come.
    const auto look = [&](XvfbUser& screen, const std::atomic<bool>& ended, const char* what,
                          int width, int height, bool buttons, XvfbUser::Shown* window,
                          int seconds = 120, bool again = false) -> bool
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        RgbImage last;
        while (!ended && std::chrono::steady_clock::now() < deadline)
        {
            RgbImage shot;
            if (screen.Find("Orrendel Quenmar", height, window) && window->width == width &&
                screen.Shot(*window, &shot))
            {
                double scale = 0;
                if (buttons && IButtonsInTheCorner(shot, &scale))
                {
                    keep(what, (unsigned)width, (unsigned)height, buttons, std::move(shot));
                    return true;
                }
                if (!buttons)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                    if (!screen.Shot(*window, &shot))
                        return false;
                    keep(what, (unsigned)width, (unsigned)height, buttons, std::move(shot));
                    return true;
                }
                if (!JourneyWindowButtons(shot).empty())
                    last = std::move(shot);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!again)
            keep(what, (unsigned)width, (unsigned)height, buttons, std::move(last));
        return false;
    };
    // The centre of a window button (0 minimise, 1 restore, 2 exit) as {from the right edge,
    // from the top}; {0, 0} when the buttons do not show.
    const auto buttonAt = [&](XvfbUser& screen, const XvfbUser::Shown& window, unsigned button)
    {
        RgbImage shot;
        std::vector<JourneyBox> buttons;
        if (screen.Shot(window, &shot))
            buttons = JourneyWindowButtons(shot);
        if (buttons.size() != 3)
            return std::pair<double, double>(0, 0);
        return std::pair<double, double>(window.width - (buttons[button].x0 + buttons[button].x1) / 2.0,
                                         (buttons[button].y0 + buttons[button].y1) / 2.0);
    };
    const auto press = [&](XvfbUser& screen, const XvfbUser::Shown& window, std::pair<double, double> at)
    {
        if (at.first > 0)
            screen.ClickSlowly(window, window.width - (int)std::lround(at.first), (int)std::lround(at.second));
    };
    const auto login = [&](XvfbUser& screen, const XvfbUser::Shown& window,
                           const std::atomic<bool>& ended) -> bool
    {
        JourneyTypeLogin(screen, window, kRealmAccount, kRealmPassword);
        if (!AwaitRealmLogLine(root.Path(), account + " logged in with a portal token", ended))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        screen.Key(XK_Return);
        return AwaitRealmLogLine(root.Path(), account + " accepted agreement 25", ended);
    };

    run("640x480x24", true,
        [&](XvfbUser& screen, const std::atomic<bool>& ended)
        {
            XvfbUser::Shown window;
            if (!look(screen, ended, "640 x 480, login", 640, 480, true, &window) ||
                !login(screen, window, ended) ||
                !look(screen, ended, "640 x 480, selection", 640, 480, true, &window))
                return;
            // Restore: a framed window of 3/4 of the screen. Both windows are below 792 x 536,
            // where the frame system lays out the same screen of units, so the framed window is
            // the 3/4 picture of the first: its restore button lies at 3/4 of the first's place.
            const std::pair<double, double> restore = buttonAt(screen, window, 1);
            press(screen, window, restore);
            if (!look(screen, ended, "640 x 480, framed", 480, 360, false, &window))
                return;
            // Full screen. A loaded machine may still be placing or drawing the framed window
            // when the press comes, and the press then misses: the user looks at where the
            // window stands now and presses again.
            bool full = false;
            for (int attempt = 0; attempt < 3 && !full && !ended; ++attempt)
            {
                const bool lastTry = attempt == 2;
                if (attempt && !screen.Find("Orrendel Quenmar", 360, &window))
                {
                    // No framed window any more: the first press took, late.
                    full = look(screen, ended, "640 x 480, full screen", 640, 480, true, &window);
                    break;
                }
                press(screen, window, {restore.first * 0.75, restore.second * 0.75});
                full = look(screen, ended, "640 x 480, full screen", 640, 480, true, &window,
                            lastTry ? 120 : 30, !lastTry);
            }
            if (!full)
                return;
            if (!screen.ResizeScreen(600, 400))
                ADD_FAILURE() << "the X server refused 600 x 400";
            if (look(screen, ended, "600 x 400, full screen", 600, 400, true, &window))
                press(screen, window, buttonAt(screen, window, 2));
        });
    // The client keeps the mode it ended in: full screen, now on the large screen; the login
    // screen shows with the account it remembers.
    run("3840x2160x24", false,
        [&](XvfbUser& screen, const std::atomic<bool>& ended)
        {
            XvfbUser::Shown window;
            if (look(screen, ended, "3840 x 2160, full screen, login", 3840, 2160, true, &window))
                press(screen, window, buttonAt(screen, window, 2));
        });

    const char* keepIn = getenv("VY_SCREEN_SHOTS");
    ASSERT_EQ(looks.size(), 6u);
    for (const IScreenLook& seen : looks)
    {
        SCOPED_TRACE(seen.what);
        ASSERT_TRUE(seen.shot.width) << "the window never showed at that size";
        if (keepIn)
            PngWrite(std::string(keepIn) + "/" + seen.what + ".png", seen.shot);
        double scale = 0;
        if (seen.buttons)
        {
            EXPECT_TRUE(IButtonsInTheCorner(seen.shot, &scale));
            // Below 792 x 536 pixels the frame system lays out a larger screen and draws it
            // scaled down: a unit is less than a pixel; a large screen is laid out at its size.
            if (seen.width < 792)
                EXPECT_LT(scale, 0.95);
            else
                EXPECT_GE(scale, 0.95);
        }
        if (seen.what.find("login") == std::string::npos)
        {
            EXPECT_TRUE(JourneyShowsAScene(seen.shot));
        }
        // Character selection full screen on the small screens: its seven buttons (log out,
        // account, store; rename, delete, create, play) each whole along the bottom with the scene
        // between them, and the online status's list (its light fill) clear of the character's
        // information panel above it at the right.
        if (seen.what.find("full screen") != std::string::npos && seen.what.find("login") == std::string::npos)
        {
            const std::vector<JourneyBox> buttons = ISelectionButtons(seen.shot);
            EXPECT_EQ(buttons.size(), 7u);
            for (size_t i = 1; i < buttons.size(); ++i)
                EXPECT_GE(buttons[i].x0 - buttons[i - 1].x1, 6)
                    << "buttons " << i - 1 << " and " << i << " overlap at x " << buttons[i].x0;
            const JourneyBox status = IColourBox(seen.shot, (int)seen.width / 2, (int)seen.height / 2,
                                                 (int)seen.width, (int)seen.height * 7 / 8, 181, 207, 214);
            EXPECT_GE(status.Empty() ? 0 : status.Width(), (int)seen.width / 8) << "the online status is covered";
        }
    }
}

// The agent of `name` in the realm's log of the run in `root` (its entry into the vale: "<name>
// enters the vale as player <n>, agent <id>"); 0 before it entered.
unsigned IAgentOf(const std::string& root, const std::string& name)
{
    const std::string log = ReadFileBytes(root + "/realm.log");
    const size_t at = log.find(name + " enters the vale as player ");
    const size_t agent = at == std::string::npos ? at : log.find(", agent ", at);
    return agent == std::string::npos ? 0 : (unsigned)atoi(log.c_str() + agent + 8);
}

// Where the realm last put agent `agent` in the run in `root` ("agent <id> moves to (x, y)"); false
// before it moved.
bool IPlaceOf(const std::string& root, unsigned agent, float* x, float* y)
{
    const std::string log = ReadFileBytes(root + "/realm.log");
    const size_t at = log.rfind("agent " + std::to_string(agent) + " moves to (");
    return at != std::string::npos &&
           sscanf(log.c_str() + at, "agent %*u moves to (%f, %f)", x, y) == 2;
}

// The line of `shot` between x0 and x1, y0 and y1 (light ink: every channel 180 or more; the
// party window's names are a little lavender) that reads `name` rather than `other`, as its box;
// an empty box when none does.
JourneyBox INameLine(const RgbImage& shot, int x0, int y0, int x1, int y1,
                     const std::vector<std::vector<std::string>>& glyphs, const std::string& name,
                     const std::string& other)
{
    JourneyBox best;
    double bestLike = 0.4;
    for (const JourneyBox& line :
         JourneyInkLines(shot, x0, y0, x1, y1, [](const uint8_t* p) { return std::min({p[0], p[1], p[2]}) >= 180; }))
    {
        const double like = JourneyInkLike(shot, line, glyphs, name);
        if (like >= bestLike && like > JourneyInkLike(shot, line, glyphs, other))
            best = line, bestLike = like;
    }
    return best;
}

// A picture in grey of the green ink alone (a targeted ally's name plate is green): a pixel whose
// green stands 50 over its red and its blue keeps its green, every other pixel goes black, so
// that neither the world's specks nor the interface's other colours join the plate's line.
RgbImage IGreenInk(const RgbImage& shot)
{
    RgbImage grey = shot;
    for (size_t i = 0; i + 2 < grey.rgb.size(); i += 3)
    {
        const int r = shot.rgb[i], g = shot.rgb[i + 1], b = shot.rgb[i + 2];
        grey.rgb[i] = grey.rgb[i + 1] = grey.rgb[i + 2] = g > r + 50 && g > b + 50 ? (uint8_t)g : 0;
    }
    return grey;
}

// The other's name plate in `look` between x0 and x1, y0 and y1: a line of green ink (IGreenInk,
// green 150 or more) in the interface's own ink or in the first shown picture, whichever reads
// better, that reads `name` by 0.25 at least and by 0.1 more than `other` (a plate over the
// moving world loses some of its letters' pixels to either way of looking); an empty box when
// none does.
JourneyBox IPlateLine(const IInterfaceLook& look, int x0, int y0, int x1, int y1,
                      const std::vector<std::vector<std::string>>& glyphs, const std::string& name,
                      const std::string& other)
{
    JourneyBox best;
    double bestLike = 0.25;
    std::vector<const RgbImage*> pictures = {&look.ink};
    if (!look.shown.empty())
        pictures.push_back(&look.shown[0]);
    for (const RgbImage* picture : pictures)
    {
        const RgbImage green = IGreenInk(*picture);
        for (const JourneyBox& line :
             JourneyInkLines(green, x0, y0, x1, y1, [](const uint8_t* p) { return p[1] >= 150; }))
        {
            const double like = JourneyInkLike(green, line, glyphs, name);
            if (like >= bestLike && like >= JourneyInkLike(green, line, glyphs, other) + 0.1)
                best = line, bestLike = like;
        }
    }
    return best;
}

// The marks a targeted ally has over it on the screen, in bright green (green 180 or more, red and
// blue 120 or less; the grass stays darker): the arrow over its head, its health bar, the ring at
// its feet and its name plate. Their pixels between x0 and x1, y0 and y1 of `shot`, and where
// they lie on average.
struct ITargetMarks
{
    size_t count = 0;
    double x = 0, y = 0;
};

ITargetMarks ITargetMarksOf(const RgbImage& shot, int x0, int y0, int x1, int y1)
{
    ITargetMarks marks;
    for (int y = y0; y < y1 && y < (int)shot.height; ++y)
        for (int x = x0; x < x1 && x < (int)shot.width; ++x)
        {
            const uint8_t* p = &shot.rgb[((size_t)y * shot.width + (size_t)x) * 3];
            if (p[1] >= 180 && p[0] <= 120 && p[2] <= 120)
                ++marks.count, marks.x += x, marks.y += y;
        }
    if (marks.count)
        marks.x /= (double)marks.count, marks.y /= (double)marks.count;
    return marks;
}

// The session's command for two clients (the realm appends its client arguments): the second
// client in the background on its display, the first in the foreground; the second's status is
// told once both have ended (a second client still running a minute after the first, hung, is
// killed).
constexpr const char* kTwoClients =
    "dir=$1 display=$2; shift 2\n"
    "HOME=$dir/client2/home XDG_DATA_HOME=$dir/client2/data XDG_CONFIG_HOME=$dir/client2/config "
    "XDG_CACHE_HOME=$dir/client2/cache XDG_RUNTIME_DIR=$dir/client2/runtime DISPLAY=$display "
    "\"$dir/client2/Vy\" \"$@\" >\"$dir/client2/client.log\" 2>&1 &\n"
    "other=$!\n"
    "\"$dir/client/Vy\" \"$@\"\n"
    "status=$?\n"
    "for i in $(seq 600); do kill -0 $other 2>/dev/null || break; sleep 0.1; done\n"
    "kill -9 $other 2>/dev/null\n"
    "wait $other\n"
    "echo \"second client: status $?\"\n"
    "exit $status\n";

// Both clients in `root`, the second as scripts/run --clients 2 places it (its own folder,
// archive and user folders): the second's folder.
std::string IPlaceTwoClients(const std::string& root)
{
    IPlaceClient(root);
    IPlaceClient(root, "client2");
    const std::string second = root + "/client2";
    for (const char* folder : {"home", "data", "config", "cache", "runtime"})
        std::filesystem::create_directories(second + "/" + folder);
    std::filesystem::permissions(second + "/runtime", std::filesystem::perms::owner_all);
    return second;
}

// The user of a shared realm's client logs in with `account` and accepts the agreement (Enter,
// again while the realm has not heard it); true once the realm logged the acceptance.
bool ILogInAndAgree(XvfbUser& screen, const XvfbUser::Shown& window, const std::string& root,
                    const std::string& account, const std::atomic<bool>& ended)
{
    JourneyTypeLogin(screen, window, account.c_str(), kRealmPassword);
    const std::string auth = "auth: " + account;
    bool agreed = false;
    for (int tries = 0; !agreed && tries < 30 &&
                        AwaitRealmLogLine(root, auth + " logged in with a portal token", ended);
         ++tries)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        screen.Key(XK_Return);
        agreed = AwaitRealmLogLine(root, auth + " accepted agreement", ended, std::chrono::seconds(3));
    }
    return agreed;
}

// One player of a shared realm on its own screen: the account and its first character, and what
// the user saw and did.
struct ISharedPlayer
{
    std::string account, name, line;
    unsigned agent = 0;
    bool entered = false, walked = false, chatted = false, heardOther = false;
    // On screen: the other's line in the chat log, and the other's name plate before and after
    // it walked on.
    ::testing::AssertionResult readOther = ::testing::AssertionFailure();
    ::testing::AssertionResult sawOtherWalk = ::testing::AssertionFailure() << "not looked at";
    RgbImage plates[2], platesShown[2]; // the interface's ink and the first shown picture
    RgbImage vale;
    IInterfaceLook log; // the last look at the chat log
};

// Two clients in one realm, the second started beside the first as scripts/run --clients 2
// starts it (its own folder, archive, user folders and account), each on an X server of its own
// so that their full-screen windows do not cover each other. Each user logs in with the
// account, accepts the agreement, plays the first character into the vale, walks it with W,
// watches the other walk on screen (its name plate moves) and says a line. The realm lets both into one instance and tells each
// the other's moves and line: its log shows each move while both are in and each line said to
// both players, and each user reads the other's line in its own chat log (rather than its own)
// from the interface's own ink, hiding the interface with Ctrl+Shift+H and showing it again.
// Both see the vale with grass under their feet and end with status 0 by their exit buttons (a
// texture still loading for the other's character once caught an exit with its archive open).
TEST(RealmJourney, TwoClientsInOneRealmMeetInTheVale)
{
    VY_REQUIRE_XVFB();
    XvfbServer secondServer;
    std::string why;
    ASSERT_TRUE(secondServer.Start(&why)) << why;
    TempDir root;
    const std::string second = IPlaceTwoClients(root.Path());
    const std::string secondAccount = "demo2@orrendel.test";
    ISharedPlayer players[2];
    players[0] = {kRealmAccount, "Aren Vale", "hello from the first"};
    players[1] = {secondAccount, "Aren Brook", "hello from the second"};
    std::atomic<bool> ended{false};
    std::atomic<int> ready{0}; // the users ready to watch each other walk, then to say their lines
    std::atomic<int> stages[2] = {0, 0}; // how far each round of watching has come
    const auto play = [&](const std::string& display, ISharedPlayer& me, const ISharedPlayer& other)
    {
        XvfbUser screen(display);
        XvfbUser::Shown window;
        RgbImage shot;
        const auto shows = [&](int seconds, const std::function<bool(const RgbImage&)>& what)
        {
            const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!ended && std::chrono::steady_clock::now() < by)
            {
                if (screen.Find("Orrendel Quenmar", 1024, &window) && screen.Shot(window, &shot) && what(shot))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return false;
        };
        const auto buttons = [](const RgbImage& s) { return !JourneyWindowButtons(s).empty(); };
        // Both clients patch first: the login screen shows once the window buttons do.
        if (!screen.Ok() || !shows(420, buttons))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const bool agreed = ILogInAndAgree(screen, window, root.Path(), me.account, ended);
        // Selection: Enter plays the first card's character, once its scene has come.
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        for (int tries = 0; agreed && !me.entered && tries < 10 && !ended; ++tries)
        {
            screen.Key(XK_Return);
            me.entered = AwaitRealmLogLine(root.Path(), me.name + " enters the vale as player", ended,
                                           std::chrono::seconds(10));
        }
        me.agent = IAgentOf(root.Path(), me.name);
        const auto walkBy = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (me.entered && !me.walked && !ended && std::chrono::steady_clock::now() < walkBy)
        {
            screen.KeyHeld(XK_w, 500);
            me.walked = AwaitRealmLogLine(root.Path(), "move along a direction: agent " + std::to_string(me.agent),
                                          ended, std::chrono::seconds(2));
        }
        // Once the other has walked too, both say their lines together, so that each looks at the
        // chat log while the other's line is new.
        const auto otherBy = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        for (unsigned otherAgent = 0; me.walked && !ended && std::chrono::steady_clock::now() < otherBy;
             std::this_thread::sleep_for(std::chrono::milliseconds(200)))
            if ((otherAgent = IAgentOf(root.Path(), other.name)) &&
                AwaitRealmLogLine(root.Path(), "move along a direction: agent " + std::to_string(otherAgent), ended,
                                  std::chrono::seconds(1)))
                break;
        ++ready;
        const auto readyBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ready < 2 && !ended && std::chrono::steady_clock::now() < readyBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const auto glyphs = JourneyReadGlyphs(VY_FONT_DRAWINGS);
        // Each watches the other walk, before any line is typed (letters typed into the world
        // turn a character): both entered facing +x, the way the camera looks, and walked only
        // forward. In the first round the first user watches: the second walks ahead (W) until the
        // realm has it 300 units beyond the watcher, in its view. In the second the second user
        // watches with the look-behind key (Z) held: the first walks back (S) until it stands 300
        // units behind the watcher (further back the vale's edge may refuse the next steps). The watcher targets the walker by the health bar under its
        // name in the party window (the light lines at the right edge) and looks at the
        // interface's own ink, where a targeted ally's green name plate shows over it; the walker
        // walks half a second further away (towards the watcher it would soon stand hidden behind
        // the watcher's own figure) and the watcher looks again: the bright green marks over the
        // target (its arrow, health bar, ring and name plate) in the middle of the world (the
        // screen's middle fifth across, clear of the match's green score square, from a quarter
        // of the height down) have moved up or down the screen (nearer or further along the
        // watcher's view: sideways shifts of a few pixels come from the marks' own drawing), or,
        // far off where the marks are few, its plate read as the other's name has. Where the
        // realm takes no step away (the vale's edge), the walker walks back towards the watcher
        // instead. Where the plate reads (far off it is small, near at hand a bar)
        // the report says so.
        const unsigned mine = &me == &players[0] ? 0 : 1;
        const auto awaitStage = [&](unsigned round, int stage)
        {
            const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(90);
            while (stages[round] < stage && !ended && std::chrono::steady_clock::now() < by)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return stages[round] >= stage;
        };
        // How far the walker stands beyond the watcher along the way the watcher looks.
        const auto gap = [&](unsigned round, float* out)
        {
            float wx = 0, wy = 0, ox = 0, oy = 0;
            const unsigned watcher = round == 0 ? players[0].agent : players[1].agent;
            const unsigned walker = round == 0 ? players[1].agent : players[0].agent;
            if (!IPlaceOf(root.Path(), watcher, &wx, &wy) || !IPlaceOf(root.Path(), walker, &ox, &oy))
                return false;
            *out = round == 0 ? ox - wx : wx - ox;
            return true;
        };
        for (unsigned round = 0; round < 2 && me.walked; ++round)
        {
            if (round != mine)
            {
                // The walker: into the watcher's view, then on once the watcher has looked.
                const float wanted = 300.0f;
                const KeySym away = round == 0 ? XK_w : XK_s;
                float g = 0;
                for (int tries = 0; tries < 20 && !ended && !(gap(round, &g) && g >= wanted); ++tries)
                {
                    screen.KeyHeld(away, 500);
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                }
                stages[round] = 1;
                if (awaitStage(round, 2))
                {
                    // Further away; where the realm takes no step that way (the vale's edge), back
                    // towards the watcher.
                    const unsigned self = me.agent;
                    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                    const bool before = IPlaceOf(root.Path(), self, &x0, &y0);
                    for (const KeySym key : {away, (KeySym)(round == 0 ? XK_s : XK_w)})
                    {
                        screen.KeyHeld(key, 500);
                        const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(3);
                        bool moved = false;
                        while (!moved && !ended && std::chrono::steady_clock::now() < by)
                        {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            moved = IPlaceOf(root.Path(), self, &x1, &y1) && (!before || std::abs(x1 - x0) + std::abs(y1 - y0) >= 20);
                        }
                        if (moved)
                            break;
                    }
                }
                stages[round] = 3;
                awaitStage(round, 4);
                continue;
            }
            awaitStage(round, 1);
            if (round == 1)
                screen.KeyDown(XK_z);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const int w = (int)window.width, h = (int)window.height;
            // The party window lists both once the realm has both in the vale's party; a window
            // that opened over it meanwhile (the vale's news) goes with Escape.
            JourneyBox row;
            for (int tries = 0; tries < 20 && row.Empty() && !ended; ++tries)
            {
                if (tries == 3)
                    screen.Key(XK_Escape);
                if (screen.Shot(window, &shot))
                    row = INameLine(shot, w * 41 / 50, h / 5, w, h * 3 / 4, glyphs, other.name, me.name);
                if (row.Empty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            }
            // The row's name is a check button that only marks the row; the health bar under it
            // (22 high, right below the name's button, which reaches about 10 below the name's
            // letters) selects the player's character as the target.
            if (!row.Empty())
                screen.ClickSlowly(window, (row.x0 + row.x1) / 2, row.y1 + 24);
            else
                me.plates[0] = shot;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            IInterfaceLook look;
            JourneyBox plates[2];
            ITargetMarks marks[2];
            const int mx0 = w * 2 / 5, my0 = h * 27 / 100, mx1 = w * 3 / 5, my1 = h * 17 / 20;
            // A look at the target before (0) and after (1) the walk: the interface's ink, the
            // target's green marks and its plate.
            const auto lookAtTarget = [&](int k)
            {
                if (row.Empty() || !IInterfaceInk(screen, window, &look))
                    return;
                me.plates[k] = look.ink;
                me.platesShown[k] = look.shown.empty() ? RgbImage{} : look.shown[0];
                if (!look.shown.empty())
                    marks[k] = ITargetMarksOf(look.shown[0], mx0, my0, mx1, my1);
                plates[k] = IPlateLine(look, mx0, my0, mx1, my1, glyphs, other.name, me.name);
            };
            lookAtTarget(0);
            stages[round] = 2;
            awaitStage(round, 3);
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            lookAtTarget(1);
            if (round == 1)
                screen.KeyUp(XK_z);
            IShowInterface(screen, window);
            stages[round] = 4;
            if (row.Empty())
                me.sawOtherWalk = ::testing::AssertionFailure() << "no party row reads " << other.name;
            else if (marks[0].count >= 5 && marks[1].count >= 5 && std::abs(marks[0].y - marks[1].y) >= 3)
                me.sawOtherWalk = ::testing::AssertionSuccess();
            else if (!plates[0].Empty() && !plates[1].Empty() && std::abs(plates[0].y0 - plates[1].y0) >= 3)
                me.sawOtherWalk = ::testing::AssertionSuccess(); // far off: a small plate, few marks
            else if (marks[0].count >= 5 && !plates[0].Empty() && marks[1].count == 0 && plates[1].Empty())
                me.sawOtherWalk = ::testing::AssertionSuccess() << " (out of sight)"; // a slow frame rate walks it further
            else
                me.sawOtherWalk = ::testing::AssertionFailure() << "neither the target's green marks (" << marks[0].count
                                                                << " and " << marks[1].count
                                                                << " pixels) nor its plate were seen to move";
            // The plate's name, where it reads, tells whose marks they are.
            me.sawOtherWalk << "; the marks moved from " << marks[0].x << ", " << marks[0].y << " to " << marks[1].x << ", "
                            << marks[1].y << "; the plate reads " << other.name << (plates[0].Empty() ? " not" : "")
                            << " before and" << (plates[1].Empty() ? " not" : "") << " after";
        }
        // When the realm logged the other's line (as first seen in its log).
        const std::string otherSaid = other.name + " says \"" + other.line + "\" to 2 in the vale";
        std::chrono::steady_clock::time_point otherSaidAt{};
        const auto seeOther = [&]
        {
            if (otherSaidAt == std::chrono::steady_clock::time_point{} &&
                ReadFileBytes(root.Path() + "/realm.log").find(otherSaid) != std::string::npos)
                otherSaidAt = std::chrono::steady_clock::now();
        };
        // A window that opened meanwhile (the vale's news) would take the Enter and leave the
        // letters to the game's keys: Escape closes it first.
        const auto chatBy = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (me.walked && !me.chatted && !ended && std::chrono::steady_clock::now() < chatBy)
        {
            screen.Key(XK_Escape);
            screen.Key(XK_Return);
            screen.Type(me.line.c_str());
            screen.Key(XK_Return);
            me.chatted = AwaitRealmLogLine(root.Path(), me.name + " says \"" + me.line + "\" to 2 in the vale", ended,
                                           std::chrono::seconds(5));
            seeOther();
        }
        // The user looks until the other's line shows in the chat log, and gives up 15 s after the
        // realm logged it (a line shows for 18.5 s, then fades). It reads the interface's own ink:
        // the world behind the log (a grey wolf passing) is not part of the line.
        const auto saidBy = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (seeOther(); me.chatted && !me.readOther && !ended; seeOther())
        {
            const auto now = std::chrono::steady_clock::now();
            if (otherSaidAt == std::chrono::steady_clock::time_point{} ? now > saidBy
                                                                       : now > otherSaidAt + std::chrono::seconds(15))
                break;
            if (otherSaidAt == std::chrono::steady_clock::time_point{})
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                continue;
            }
            if (screen.Find("Orrendel Quenmar", 1024, &window) && IInterfaceInk(screen, window, &me.log))
                me.readOther =
                    JourneyALineReads(me.log.ink, JourneyChatLogLines(me.log.ink), glyphs, other.line, {me.line});
        }
        IShowInterface(screen, window);
        me.heardOther = me.chatted && AwaitRealmLogLine(root.Path(), otherSaid, ended, std::chrono::seconds(60));
        shows(60, [](const RgbImage& s) { return JourneyGrassUnderFoot(s) && !JourneyWindowButtons(s).empty(); });
        me.vale = shot;
        const std::vector<JourneyBox> corner = JourneyWindowButtons(shot);
        if (!corner.empty())
            screen.ClickSlowly(window, (corner[2].x0 + corner[2].x1) / 2, (corner[2].y0 + corner[2].y1) / 2);
    };
    std::thread firstUser([&] { play(XvfbDisplayName(), players[0], players[1]); });
    std::thread secondUser([&] { play(secondServer.Display(), players[1], players[0]); });
    const RealmSessionRun run =
        RunRealmSession(root.Path(), {"/bin/sh", "-c", kTwoClients, "clients", root.Path(), secondServer.Display(), "-log"},
                        RealmClientEnv(root.Path(), XvfbDisplayName()), 2 * kJourneyLimitMs, {secondAccount});
    ended = true;
    firstUser.join();
    secondUser.join();

    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << "\n" << run.output << run.realmLog;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("second client: status 0"), std::string::npos) << run.output;
    const std::string secondOutput = ReadFileBytes(second + "/client.log");
    for (const std::string* output : {&run.output, &secondOutput})
    {
        EXPECT_EQ(output->find("Crash"), std::string::npos) << *output;
        EXPECT_EQ(output->find("Sanitizer"), std::string::npos) << *output;
    }
    // Both are in one instance: each mover's steps are logged after the later entry, when the
    // realm sends them to both.
    const std::string log = ReadFileBytes(root.Path() + "/realm.log");
    const size_t bothIn = std::max(log.find(players[0].name + " enters the vale as player"),
                                   log.find(players[1].name + " enters the vale as player"));
    for (const ISharedPlayer& p : players)
    {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(p.entered) << "did not enter the vale";
        EXPECT_NE(p.agent, 0u);
        EXPECT_TRUE(p.walked) << "did not walk";
        EXPECT_TRUE(bothIn != std::string::npos &&
                    log.find("move along a direction: agent " + std::to_string(p.agent), bothIn) != std::string::npos)
            << log;
        EXPECT_TRUE(p.chatted) << "its line did not go to both players";
        EXPECT_TRUE(p.heardOther) << "the other's line did not come to it";
        EXPECT_TRUE(JourneyGrassUnderFoot(p.vale)) << PngWrite(p.name + ".png", p.vale);
        const RgbImage none;
        if (p.sawOtherWalk)
            std::printf("%s watched the other walk%s\n", p.name.c_str(), p.sawOtherWalk.message());
        EXPECT_TRUE(p.sawOtherWalk) << PngWrite(p.name + "-plate-before.png", p.plates[0])
                                    << PngWrite(p.name + "-plate-after.png", p.plates[1])
                                    << PngWrite(p.name + "-plate-before-shown.png", p.platesShown[0])
                                    << PngWrite(p.name + "-plate-after-shown.png", p.platesShown[1]);
        EXPECT_TRUE(p.readOther) << "the other's line in the chat log"
                                 << PngWrite(p.name + "-log-shown.png", p.log.shown.empty() ? none : p.log.shown[0])
                                 << PngWrite(p.name + "-log-hidden.png", p.log.hidden.empty() ? none : p.log.hidden[0])
                                 << PngWrite(p.name + "-log-ink.png", p.log.ink);
    }
    EXPECT_NE(players[0].agent, players[1].agent);
    if (const char* keepIn = getenv("VY_SCREEN_SHOTS"))
        for (const ISharedPlayer& p : players)
        {
            if (p.vale.width)
                PngWrite(std::string(keepIn) + "/" + p.name + ".png", p.vale);
            if (p.log.ink.width)
                PngWrite(std::string(keepIn) + "/" + p.name + "-log-ink.png", p.log.ink);
            for (int k = 0; k < 2; ++k)
                if (p.plates[k].width)
                    PngWrite(std::string(keepIn) + "/" + p.name + (k ? "-plate-after.png" : "-plate-before.png"),
                             p.plates[k]);
        }
}


// The first face of colour (r, g, b) under `above` in `shot` (its columns only): the box of the
// first run of rows below it that hold that colour; an empty box when none does.
JourneyBox IFirstFaceUnder(const RgbImage& shot, const JourneyBox& above, uint8_t r, uint8_t g, uint8_t b)
{
    JourneyBox face;
    for (int y = above.y1; y < (int)shot.height; ++y)
    {
        const JourneyBox row = IColourBox(shot, above.x0, y, above.x1, y + 1, r, g, b);
        if (row.Empty() && !face.Empty())
            break;
        if (!row.Empty())
            face = {std::min(face.x0, row.x0), std::min(face.y0, y), std::max(face.x1, row.x1), y + 1};
    }
    return face;
}

// Light ink: every channel 180 or more.
bool ILightInk(const uint8_t* p)
{
    return std::min({p[0], p[1], p[2]}) >= 180;
}

// The pieces of ink (`light` picks its pixels) between x0 and x1, y0 and y1 of `shot`: its lines,
// each split where 8 or more columns hold no ink (a gap wider than a space), as boxes.
std::vector<JourneyBox> IInkPieces(const RgbImage& shot, int x0, int y0, int x1, int y1,
                                   bool (*light)(const uint8_t*) = ILightInk)
{
    std::vector<JourneyBox> pieces;
    for (const JourneyBox& line : JourneyInkLines(shot, x0, y0, x1, y1, light))
    {
        JourneyBox piece;
        int lastInk = -100;
        for (int x = line.x0; x < line.x1; ++x)
        {
            bool ink = false;
            for (int y = line.y0; y < line.y1 && !ink; ++y)
                ink = light(&shot.rgb[((size_t)y * shot.width + (size_t)x) * 3]);
            if (!ink)
                continue;
            if (x - lastInk > 8 && !piece.Empty())
                pieces.push_back(piece), piece = {};
            lastInk = x;
            piece = {std::min(piece.x0, x), line.y0, x + 1, line.y1};
        }
        if (!piece.Empty())
            pieces.push_back(piece);
    }
    return pieces;
}

// The piece of ink (IInkPieces) between x0 and x1, y0 and y1 of `shot` that reads `text`
// best, by 0.4 at least and better than each of `others`, and is about as long as the text (at
// least a third of its letters' count as wide as it is high: a speck of ink alike to anything
// stretched over it is none); an empty box when none does.
JourneyBox IPieceReading(const RgbImage& shot, int x0, int y0, int x1, int y1,
                         const std::vector<std::vector<std::string>>& glyphs, const std::string& text,
                         const std::vector<std::string>& others, bool (*light)(const uint8_t*) = ILightInk)
{
    JourneyBox best;
    double bestLike = 0.4;
    for (const JourneyBox& piece : IInkPieces(shot, x0, y0, x1, y1, light))
    {
        if (piece.Width() * 3 < (int)text.size() * piece.Height())
            continue;
        const double like = JourneyInkLike(shot, piece, glyphs, text);
        bool ahead = like >= bestLike;
        for (const std::string& other : others)
            ahead = ahead && like > JourneyInkLike(shot, piece, glyphs, other);
        if (ahead)
            best = piece, bestLike = like;
    }
    return best;
}

// Two clients of scripts/run --clients 2 in one outpost: each user plays the second card's PvP
// character (Corvin Ashe and Corvin Brook), whose vale is an outpost where each leads a party of
// its own. The first types the second's name into its party window's invite box (the green
// field under its roster) and presses Enter; the realm passes the invitation on, and the second
// user finds the inviter's name in its join panel (on the olive face of the picked entry, or
// picks the entry by its name first) and presses the accept button under it. The realm forms one
// party of both, and each party window then lists both players and is titled with the party's
// count, 6 of 7 (two players, each with two heroes), not the 3 of 7 each had alone. The leader
// then presses its party window's enter button: the realm takes the whole party to the mission,
// both clients arrive there, and each party window lists both players again. Both end with
// status 0 by their exit buttons.
TEST(RealmJourney, TwoClientsFormAPartyByInvitationInTheOutpost)
{
    VY_REQUIRE_XVFB();
    XvfbServer secondServer;
    std::string why;
    ASSERT_TRUE(secondServer.Start(&why)) << why;
    TempDir root;
    const std::string second = IPlaceTwoClients(root.Path());
    struct IPartyPlayer
    {
        std::string account, name;
        bool entered = false, invited = false, sawJoin = false, accepted = false;
        bool entered2 = false, travelled = false, rosterAfter = false; // the leader's enter, the arrival
        JourneyBox names[2], title; // own and other's name in the party window, its title
        RgbImage party, mission;    // the last look at the party window, before and after the travel
    } players[2] = {{kRealmAccount, "Corvin Ashe"}, {"demo2@orrendel.test", "Corvin Brook"}};
    std::atomic<bool> ended{false};
    std::atomic<int> in{0}, formed{0}, travelled{0};
    const auto play = [&](const std::string& display, IPartyPlayer& me, const IPartyPlayer& other, bool inviter)
    {
        XvfbUser screen(display);
        XvfbUser::Shown window;
        RgbImage shot;
        const auto shows = [&](int seconds, const std::function<bool(const RgbImage&)>& what)
        {
            const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!ended && std::chrono::steady_clock::now() < by)
            {
                if (screen.Find("Orrendel Quenmar", 1024, &window) && screen.Shot(window, &shot) && what(shot))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return false;
        };
        // The game's window, found again for each look (the patch's window goes before it comes).
        const auto snap = [&](RgbImage* image)
        { return screen.Find("Orrendel Quenmar", 1024, &window) && screen.Shot(window, image); };
        if (!screen.Ok() || !shows(420, [](const RgbImage& s) { return !JourneyWindowButtons(s).empty(); }))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const bool agreed = ILogInAndAgree(screen, window, root.Path(), me.account, ended);
        // Selection: the second card (the PvP character) is clicked, then Enter plays it, once
        // the selection's scene has come (a click before picks nothing).
        std::this_thread::sleep_for(std::chrono::milliseconds(6000));
        const int w = (int)window.width, h = (int)window.height;
        for (int tries = 0; agreed && !me.entered && tries < 10 && !ended; ++tries)
        {
            // Clicked twice a moment apart: a click while the scene still loads picks nothing, and
            // Enter would then play the first card.
            for (int click = 0; click < 2; ++click)
            {
                screen.ClickSlowly(window, w * 578 / 1280, h * 883 / 1024);
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            screen.Key(XK_Return);
            me.entered = AwaitRealmLogLine(root.Path(), me.name + " enters the vale as player", ended,
                                           std::chrono::seconds(20));
        }
        if (!me.entered)
            return;
        ++in;
        const auto awaitCount = [&](std::atomic<int>& count, int seconds)
        {
            const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (count < 2 && !ended && std::chrono::steady_clock::now() < by)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return count >= 2;
        };
        // The outpost shows once its map has loaded.
        shows(180, [](const RgbImage& s) { return JourneyGrassUnderFoot(s); });
        const auto glyphs = JourneyReadGlyphs(VY_FONT_DRAWINGS);
        // The party window's column at the right edge.
        const int px0 = w * 41 / 50, py0 = h / 6, py1 = h * 9 / 10;
        if (awaitCount(in, 300) && inviter)
        {
            // The invite box is the green field in the party window; a window that opened over
            // it meanwhile (the vale's news) goes with Escape.
            for (int tries = 0; tries < 10 && !me.invited && !ended; ++tries)
            {
                if (tries == 3)
                    screen.Key(XK_Escape);
                const JourneyBox box = snap(&shot) ? IColourBox(shot, px0, py0, w, py1, 82, 203, 90)
                                                                  : JourneyBox();
                if (box.Empty())
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                    continue;
                }
                screen.ClickSlowly(window, (box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2);
                // The box keeps what an earlier try typed: emptied first, whatever the caret's place.
                for (int k = 0; k < 40; ++k)
                {
                    screen.Key(XK_Delete);
                    screen.Key(XK_BackSpace);
                }
                screen.Type(other.name.c_str());
                screen.Key(XK_Return);
                me.invited = AwaitRealmLogLine(root.Path(), "invites party", ended, std::chrono::seconds(10));
            }
        }
        else if (in >= 2)
        {
            // The join panel lists the inviting party by its leader's name; a picked entry wears
            // the olive face, and its accept button is the first button under it. An entry not
            // picked yet is picked first by its name (read line by line, each line split where
            // the panel's columns leave a gap, so that the member count beside it and the
            // panel's borders stay out of it).
            AwaitRealmLogLine(root.Path(), "invites party", ended, std::chrono::seconds(240));
            for (int tries = 0; tries < 20 && !me.accepted && !ended; ++tries)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (!snap(&shot))
                    continue;
                me.party = shot;
                const JourneyBox face = IColourBox(shot, px0, h / 2, w, py1, 165, 158, 82);
                if (!face.Empty() &&
                    !INameLine(shot, face.x0, face.y0, face.x1, face.y1, glyphs, other.name, me.name).Empty())
                {
                    me.sawJoin = true;
                    const JourneyBox accept = IFirstFaceUnder(shot, face, 66, 93, 181);
                    if (accept.Empty())
                        continue;
                    screen.ClickSlowly(window, (accept.x0 + accept.x1) / 2, (accept.y0 + accept.y1) / 2);
                    me.accepted = AwaitRealmLogLine(root.Path(), " form the party", ended, std::chrono::seconds(5));
                    continue;
                }
                for (const JourneyBox& row : IInkPieces(shot, px0, h / 2, w, py1))
                    if (JourneyInkLike(shot, row, glyphs, other.name) >= 0.4 &&
                        JourneyInkLike(shot, row, glyphs, other.name) > JourneyInkLike(shot, row, glyphs, me.name))
                    {
                        me.sawJoin = true;
                        screen.ClickSlowly(window, (row.x0 + row.x1) / 2, (row.y0 + row.y1) / 2);
                        break;
                    }
            }
        }
        // Both rosters: each window lists both names and is titled with the party's count.
        if (AwaitRealmLogLine(root.Path(), " form the party", ended, std::chrono::seconds(240)))
            for (int tries = 0; tries < 60 && !ended; ++tries)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (!snap(&shot))
                    continue;
                me.party = shot;
                me.names[0] = INameLine(shot, px0, py0, w, py1, glyphs, me.name, other.name);
                me.names[1] = INameLine(shot, px0, py0, w, py1, glyphs, other.name, me.name);
                // The title's pale letters on the purple title bar (green 140 or more: the bar's
                // is under 100).
                const JourneyBox bar = IColourBox(shot, px0, py0, w, h / 3, 148, 97, 173);
                me.title = bar.Empty() ? JourneyBox()
                                       : IPieceReading(shot, bar.x0, bar.y0, bar.x1, bar.y1, glyphs, "Party (6 of 7)",
                                                       {"Party (3 of 7)", "Party (4 of 7)", "Party (5 of 7)"},
                                                       [](const uint8_t* p) { return p[1] >= 140; });
                if (!me.names[0].Empty() && !me.names[1].Empty() && !me.title.Empty())
                {
                    std::printf("%s: the party window reads both and 6 of 7 after %d s\n", me.name.c_str(), tries + 1);
                    break;
                }
            }
        ++formed;
        awaitCount(formed, 300);
        // The leader enters: its party window's enter button (a short caption of the column that
        // reads "Use", the word the book window's action button shares) takes the whole party to the mission, where each client
        // arrives again and its party window lists both players once more.
        const auto arrivals = [&]
        {
            const std::string log = ReadFileBytes(root.Path() + "/realm.log");
            unsigned n = 0;
            for (size_t at = log.find(me.name + " enters the vale"); at != std::string::npos;
                 at = log.find(me.name + " enters the vale", at + 1))
                ++n;
            return n;
        };
        if (inviter && formed >= 2)
            for (int tries = 0; tries < 10 && !me.entered2 && !ended; ++tries)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (!snap(&shot))
                    continue;
                JourneyBox enter;
                double best = 0.4;
                for (const JourneyBox& piece : IInkPieces(shot, px0, py0, w, py1))
                    if (const double like = JourneyInkLike(shot, piece, glyphs, "Use");
                        like > best && piece.Width() < 4 * piece.Height())
                        enter = piece, best = like;
                me.party = shot;
                if (enter.Empty())
                    continue;
                screen.ClickSlowly(window, (enter.x0 + enter.x1) / 2, (enter.y0 + enter.y1) / 2);
                me.entered2 = AwaitRealmLogLine(root.Path(), " enters the mission", ended, std::chrono::seconds(5));
            }
        if (AwaitRealmLogLine(root.Path(), " enters the mission", ended, std::chrono::seconds(120)))
        {
            const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(240);
            while (arrivals() < 2 && !ended && std::chrono::steady_clock::now() < by)
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            me.travelled = arrivals() >= 2;
            // The mission's map loads first: its world shows once the load is over.
            for (int tries = 0; me.travelled && tries < 60 && !ended; ++tries)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (!snap(&shot))
                    continue;
                me.mission = shot;
                // Still loading: the loading screen's blue band lies over the top of the view.
                const uint8_t* band = &shot.rgb[((size_t)(h * 6 / 100) * shot.width + (size_t)(w / 2)) * 3];
                if (!JourneyGrassUnderFoot(shot) || JourneyWindowButtons(shot).empty() ||
                    (band[0] == 66 && band[1] == 105 && band[2] == 206))
                    continue;
                if (!INameLine(shot, px0, py0, w, py1, glyphs, me.name, other.name).Empty() &&
                    !INameLine(shot, px0, py0, w, py1, glyphs, other.name, me.name).Empty())
                {
                    me.rosterAfter = true;
                    break;
                }
            }
        }
        ++travelled;
        awaitCount(travelled, 300);
        shows(60, [](const RgbImage& s) { return !JourneyWindowButtons(s).empty(); });
        const std::vector<JourneyBox> corner = JourneyWindowButtons(shot);
        if (!corner.empty())
            screen.ClickSlowly(window, (corner[2].x0 + corner[2].x1) / 2, (corner[2].y0 + corner[2].y1) / 2);
    };
    std::thread firstUser([&] { play(XvfbDisplayName(), players[0], players[1], true); });
    std::thread secondUser([&] { play(secondServer.Display(), players[1], players[0], false); });
    const RealmSessionRun run =
        RunRealmSession(root.Path(), {"/bin/sh", "-c", kTwoClients, "clients", root.Path(), secondServer.Display(), "-log"},
                        RealmClientEnv(root.Path(), XvfbDisplayName()), 2 * kJourneyLimitMs, {players[1].account});
    ended = true;
    firstUser.join();
    secondUser.join();

    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << "\n" << run.output << run.realmLog;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("second client: status 0"), std::string::npos) << run.output;
    const std::string secondOutput = ReadFileBytes(second + "/client.log");
    for (const std::string* output : {&run.output, &secondOutput})
        EXPECT_EQ(output->find("Crash"), std::string::npos) << *output;
    const std::string log = ReadFileBytes(root.Path() + "/realm.log");
    EXPECT_TRUE(players[0].invited) << log;
    EXPECT_TRUE(players[1].sawJoin) << PngWrite("join-panel.png", players[1].party);
    EXPECT_TRUE(players[1].accepted) << log;
    EXPECT_TRUE(players[0].entered2) << "the leader's enter did not take the party to the mission"
                                     << PngWrite("leader-enter.png", players[0].party);
    for (const IPartyPlayer& p : players)
    {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(p.entered) << "did not enter the outpost";
        EXPECT_FALSE(p.names[0].Empty() || p.names[1].Empty() || p.title.Empty())
            << "the party window's own name read: " << !p.names[0].Empty() << ", the other's: " << !p.names[1].Empty()
            << ", its title as 6 of 7: " << !p.title.Empty() << PngWrite(p.name + "-party.png", p.party) << "\n"
            << log;
        EXPECT_TRUE(p.travelled) << "did not arrive in the mission" << log;
        EXPECT_TRUE(p.rosterAfter) << "the party window after the travel does not list both"
                                   << PngWrite(p.name + "-mission.png", p.mission);
        if (const char* keepIn = getenv("VY_SCREEN_SHOTS"); keepIn && p.party.width)
            PngWrite(std::string(keepIn) + "/" + p.name + "-party.png", p.party);
        if (const char* keepIn = getenv("VY_SCREEN_SHOTS"); keepIn && p.mission.width)
            PngWrite(std::string(keepIn) + "/" + p.name + "-mission.png", p.mission);
    }
}

// Two clients of scripts/run --clients 2 in the vale, each playing its first card (Aren Vale and
// Aren Brook). The first targets the other by the health bar under the other's name in its party
// window and presses the HUD's "Trade" button, which shows while a player is the target: the
// realm opens a trade between them, the first sees its trade window ("Trade with Aren Brook") and
// the other the invitation's prompt ("Trade with Aren Vale"). Then the other user closes its
// client in the middle of the trade: the realm ends the trade, and the first's trade window
// closes. The first ends with status 0 by its exit button.
TEST(RealmJourney, TwoClientsOpenATradeByTheTradeButtonAndTheOtherLeavesInTheMiddle)
{
    VY_REQUIRE_XVFB();
    XvfbServer secondServer;
    std::string why;
    ASSERT_TRUE(secondServer.Start(&why)) << why;
    TempDir root;
    const std::string second = IPlaceTwoClients(root.Path());
    struct ITrader
    {
        std::string account, name;
        bool entered = false, asked = false, sawPrompt = false, left = false, windowClosed = false;
        JourneyBox caption, title; // the trade button, the trade window's title
        double captionLike = 0;    // how well the button's caption reads "Trade"
        RgbImage look, opened;     // the last look at the screen, the look at the open trade
    } players[2] = {{kRealmAccount, "Aren Vale"}, {"demo2@orrendel.test", "Aren Brook"}};
    std::atomic<bool> ended{false}, otherGone{false}, windowSeen{false};
    std::atomic<int> in{0};
    const auto play = [&](const std::string& display, ITrader& me, const ITrader& other, bool asker)
    {
        XvfbUser screen(display);
        XvfbUser::Shown window;
        RgbImage shot;
        const auto shows = [&](int seconds, const std::function<bool(const RgbImage&)>& what)
        {
            const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!ended && std::chrono::steady_clock::now() < by)
            {
                if (screen.Find("Orrendel Quenmar", 1024, &window) && screen.Shot(window, &shot) && what(shot))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return false;
        };
        // The game's window, found again for each look (the patch's window goes before it comes).
        const auto snap = [&](RgbImage* image)
        { return screen.Find("Orrendel Quenmar", 1024, &window) && screen.Shot(window, image); };
        if (!screen.Ok() || !shows(420, [](const RgbImage& s) { return !JourneyWindowButtons(s).empty(); }))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const bool agreed = ILogInAndAgree(screen, window, root.Path(), me.account, ended);
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        for (int tries = 0; agreed && !me.entered && tries < 10 && !ended; ++tries)
        {
            screen.Key(XK_Return);
            me.entered = AwaitRealmLogLine(root.Path(), me.name + " enters the vale as player", ended,
                                           std::chrono::seconds(10));
        }
        if (!me.entered)
            return;
        ++in;
        const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (in < 2 && !ended && std::chrono::steady_clock::now() < by)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The vale shows once its map has loaded.
        shows(180, [](const RgbImage& s) { return JourneyGrassUnderFoot(s); });
        const auto glyphs = JourneyReadGlyphs(VY_FONT_DRAWINGS);
        const int w = (int)window.width, h = (int)window.height;
        const std::string tradeWith = "Trade with " + other.name;
        // The trade window's title: pale letters on a purple title bar in the lower half, left
        // of the party window.
        const auto tradeTitle = [&](const RgbImage& s)
        {
            const JourneyBox bar = IColourBox(s, 0, h / 2, w * 41 / 50, h, 148, 97, 173);
            return bar.Empty() ? JourneyBox()
                               : IPieceReading(s, bar.x0, bar.y0, bar.x1, bar.y1, glyphs, tradeWith,
                                               {"Trade with " + me.name}, [](const uint8_t* p) { return p[1] >= 140; });
        };
        if (asker)
        {
            // The other's row in the party window; its health bar under the name's button
            // targets it, and the trade button shows beside the skill bar's upper right corner.
            for (int tries = 0; tries < 10 && !me.asked && !ended; ++tries)
            {
                if (tries == 3)
                    screen.Key(XK_Escape); // a window that opened over the party window (the vale's news)
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (!snap(&shot))
                    continue;
                me.look = shot;
                const JourneyBox row = INameLine(shot, w * 41 / 50, h / 5, w, h * 3 / 4, glyphs, other.name, me.name);
                if (row.Empty())
                    continue;
                screen.ClickSlowly(window, (row.x0 + row.x1) / 2, row.y1 + 24);
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                if (!snap(&shot))
                    continue;
                me.look = shot;
                // The button's face (the interface's blue) between the world and the skill bar,
                // left of the party window, whose caption reads "Trade" (light on the blue).
                const JourneyBox face = IColourBox(shot, w / 2, h * 3 / 4, w * 41 / 50, h * 91 / 100, 66, 93, 181);
                if (face.Empty() || face.Width() < 60 || face.Height() < 12)
                    continue;
                const auto light = [](const uint8_t* p) { return p[0] >= 150; };
                for (const JourneyBox& line : JourneyInkLines(shot, face.x0, face.y0, face.x1, face.y1, light))
                    me.captionLike = std::max(me.captionLike, JourneyInkLike(shot, line, glyphs, "Trade"));
                if (me.captionLike < 0.4)
                    continue;
                me.caption = face;
                screen.ClickSlowly(window, (me.caption.x0 + me.caption.x1) / 2, (me.caption.y0 + me.caption.y1) / 2);
                me.asked = AwaitRealmLogLine(root.Path(), "opens a trade with player", ended, std::chrono::seconds(5));
            }
            // Its trade window, titled with the partner's name.
            for (int tries = 0; me.asked && tries < 60 && me.title.Empty() && !ended; ++tries)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (snap(&shot))
                    me.look = shot, me.opened = shot,
                    me.title = tradeTitle(shot);
            }
            windowSeen = true;
            // The other leaves: the window closes.
            const auto goneBy = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!otherGone && !ended && std::chrono::steady_clock::now() < goneBy)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int tries = 0; otherGone && !me.title.Empty() && tries < 30 && !me.windowClosed && !ended; ++tries)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (snap(&shot))
                    me.look = shot, me.windowClosed = tradeTitle(shot).Empty();
            }
        }
        else
        {
            // The invitation's prompt (its window is titled "Trade with" the asker as well, over
            // "View offer" and "Decline"); then this user leaves.
            if (AwaitRealmLogLine(root.Path(), "opens a trade with player", ended, std::chrono::seconds(240)))
                for (int tries = 0; tries < 20 && !me.sawPrompt && !ended; ++tries)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                    if (snap(&shot))
                        me.look = shot,
                        me.sawPrompt = !tradeTitle(shot).Empty();
                }
            // It leaves once the asker has looked at its own trade window.
            const auto seenBy = std::chrono::steady_clock::now() + std::chrono::seconds(90);
            while (!windowSeen && !ended && std::chrono::steady_clock::now() < seenBy)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            me.left = true;
        }
        shows(60, [](const RgbImage& s) { return !JourneyWindowButtons(s).empty(); });
        const std::vector<JourneyBox> corner = JourneyWindowButtons(shot);
        if (!corner.empty())
            screen.ClickSlowly(window, (corner[2].x0 + corner[2].x1) / 2, (corner[2].y0 + corner[2].y1) / 2);
        if (!asker)
        {
            AwaitRealmLogLine(root.Path(), "left the vale", ended, std::chrono::seconds(30));
            otherGone = true;
        }
    };
    std::thread firstUser([&] { play(XvfbDisplayName(), players[0], players[1], true); });
    std::thread secondUser([&] { play(secondServer.Display(), players[1], players[0], false); });
    const RealmSessionRun run =
        RunRealmSession(root.Path(), {"/bin/sh", "-c", kTwoClients, "clients", root.Path(), secondServer.Display(), "-log"},
                        RealmClientEnv(root.Path(), XvfbDisplayName()), 2 * kJourneyLimitMs, {players[1].account});
    ended = true;
    firstUser.join();
    secondUser.join();

    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << "\n" << run.output << run.realmLog;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("second client: status 0"), std::string::npos) << run.output;
    const std::string secondOutput = ReadFileBytes(second + "/client.log");
    for (const std::string* output : {&run.output, &secondOutput})
        EXPECT_EQ(output->find("Crash"), std::string::npos) << *output;
    const std::string log = ReadFileBytes(root.Path() + "/realm.log");
    for (const ITrader& p : players)
        EXPECT_TRUE(p.entered) << p.name << " did not enter the vale";
    EXPECT_FALSE(players[0].caption.Empty()) << "no \"Trade\" button (its caption reads by " << players[0].captionLike
                                             << ")" << PngWrite("trade-button.png", players[0].look);
    EXPECT_TRUE(players[0].asked) << "the trade button opened no trade\n"
                                  << log << run.output << PngWrite("trade-asked.png", players[0].look);
    EXPECT_FALSE(players[0].title.Empty()) << PngWrite("trade-window.png", players[0].look);
    EXPECT_TRUE(players[1].sawPrompt) << PngWrite("trade-prompt.png", players[1].look);
    EXPECT_TRUE(players[0].windowClosed) << "the trade window stayed after the partner left"
                                         << PngWrite("trade-after-leave.png", players[0].look);
    if (const char* keepIn = getenv("VY_SCREEN_SHOTS"))
        for (const ITrader& p : players)
        {
            if (p.look.width)
                PngWrite(std::string(keepIn) + "/" + p.name + "-trade.png", p.look);
            if (p.opened.width)
                PngWrite(std::string(keepIn) + "/" + p.name + "-trade-open.png", p.opened);
        }
}

} // namespace
