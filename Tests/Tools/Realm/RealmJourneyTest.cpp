// The client program as scripts/run starts it, against the realm program: it patches a fresh
// archive with the realm's whole store (every file as the store holds it, verified by the client
// against its checksum and linked under its base id), goes on as far as the client goes and ends
// with status 0 and no crash report; on an X display its patch window at the end of patching
// matches its golden picture.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/Xvfb.h"
#include "Tests/Support/XvfbUser.h"
#include "Tests/Tools/Realm/RealmSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

namespace
{

constexpr unsigned kJourneyLimitMs = 240000;

// Runs the client from its own folder in `root` (where it keeps its archive, beside the empty
// snapshot archive that makes it run there rather than as the installer), headless without a
// display, and checks that it patched and ended cleanly.
void IExpectPatchedRun(const std::string& root, const std::string& display)
{
    const std::string program = root + "/client/Vy";
    std::filesystem::create_directories(root + "/client");
    std::error_code linked;
    std::filesystem::create_hard_link(VY_CLIENT, program, linked);
    if (linked)
        std::filesystem::copy_file(VY_CLIENT, program);
    std::filesystem::copy_file(VY_REALM_SNAPSHOT, root + "/client/Vy.snapshot");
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
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name != "Tessaryn.log" && name != "Crash.dmp") << entry.path();
    }
    // As far as the client goes today: up to date, then the interface it does not have yet.
    EXPECT_NE(run.output.find("is up to date"), std::string::npos) << run.output;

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
        EXPECT_TRUE(std::string(got.begin(), got.end()) == expected)
            << row.name << " (" << got.size() << " bytes)";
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

TEST(RealmJourney, TheHeadlessClientPatchesAFreshArchiveFromTheRealmAndEndsCleanly)
{
    TempDir root;
    IExpectPatchedRun(root.Path(), "");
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

TEST(RealmJourney, OnAnXDisplayThePatchWindowAtTheEndOfPatchingMatchesItsGolden)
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
    const RgbImage expectedStatus = IRowsFrom(expected, kStatusTop);
    std::atomic<bool> ended{false};
    RgbImage last, end;
    unsigned looks = 0;
    std::thread user(
        [&]
        {
            XvfbUser screen;
            XvfbUser::Shown window;
            RgbImage status;
            while (screen.Ok() && !ended && !end.width)
            {
                if (screen.Find("Orrendel Quenmar", 0, &window) &&
                    window.height > (int)kStatusTop &&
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
        });
    IExpectPatchedRun(root.Path(), XvfbDisplayName());
    ended = true;
    user.join();
    ASSERT_GT(looks, 0u) << "the patch window never showed";
    if (remake)
    {
        ASSERT_TRUE(PngWrite(golden, last));
        return;
    }
    ASSERT_TRUE(end.width) << "the patch window never showed the end of patching";
    EXPECT_TRUE(ImageMatchesGolden(end, golden, "PatchWindowDone.png"));
}

} // namespace
