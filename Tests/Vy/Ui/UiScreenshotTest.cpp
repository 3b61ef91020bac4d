// Screenshot names: the next number after the largest present, the lowest free one once 999 is
// taken, stems that are not three digits, and a folder that cannot be made.
#include "Vy/Ui/UiScreenshot.h"

#include "Base/Os/Path.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Puts one small file per given name into Screens, asks for the next screenshot path and returns
// its file name, or "(none)" when the call fails. Only the names matter, not the contents.
std::string INextShotName(const TempDir& dir, const std::vector<std::string>& present)
{
    std::filesystem::create_directories(dir.File("Screens"));
    for (const std::string& name : present)
        std::ofstream(dir.File("Screens/" + name)) << "x";
    char16_t path[MAX_PATH];
    if (!UiScreenshotMakePath(ProgramPathOf(dir.Path()).c_str(), MAX_PATH, path))
        return "(none)";
    char16_t name[MAX_PATH];
    PathGetFilename(name, path, MAX_PATH);
    // Narrows each character to a char, which loses nothing for the plain ASCII names compared
    // here.
    return std::string(name, name + std::char_traits<char16_t>::length(name));
}

TEST(UiScreenshotMakePath, NumbersAfterTheLargestAndThenFillsTheGaps)
{
    std::vector<std::string> all;
    for (unsigned n = 1; n <= 999; ++n)
    {
        char name[16];
        snprintf(name, sizeof(name), "vy%03u.jpg", n);
        all.push_back(name);
    }
    std::vector<std::string> allBut17 = all;
    // The list starts at number 1, so index 16 holds vy017.jpg.
    allBut17.erase(allBut17.begin() + 16);
    struct Case
    {
        const char* what;
        std::vector<std::string> present;
        // With 999 present the search starts from the bottom: 1 and 2 are taken, the latter by a
        // .bmp, so 3 is next. Both extensions use up a number.
        std::string next;
    } const cases[] = {
        {"empty folder", {}, "vy001.jpg"},
        {"after the largest, gaps kept", {"vy001.jpg", "vy007.bmp"}, "vy008.jpg"},
        {"998 present", {"vy998.jpg"}, "vy999.jpg"},
        {"999 present: lowest free", {"vy999.jpg", "vy001.jpg", "vy002.bmp"}, "vy003.jpg"},
        {"two digits read as 0", {"vy12.jpg"}, "vy001.jpg"},
        {"letters read as 0", {"vyabc.jpg", "vy004.jpg"}, "vy005.jpg"},
        {"only 17 free", allBut17, "vy017.jpg"},
        {"all taken", all, "(none)"},
    };
    for (const Case& c : cases)
    {
        // A new folder for each case, since files left from one would change the next number of
        // another.
        TempDir dir;
        EXPECT_EQ(INextShotName(dir, c.present), c.next) << c.what;
    }
}

TEST(UiScreenshotMakePath, MakesTheFolderOrFailsWhenItCannot)
{
    TempDir dir;
    char16_t path[MAX_PATH];
    // Screens does not exist yet, so the call has to create it.
    EXPECT_EQ(UiScreenshotMakePath(ProgramPathOf(dir.Path()).c_str(), MAX_PATH, path), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("Screens")));
    // A file where the folder would be.
    TempDir blocked;
    // A plain file already holds the folder's name, so the directory cannot be made and the call
    // must answer 0.
    std::ofstream(blocked.File("Screens")) << "x";
    EXPECT_EQ(UiScreenshotMakePath(ProgramPathOf(blocked.Path()).c_str(), MAX_PATH, path), 0);
}

} // namespace
