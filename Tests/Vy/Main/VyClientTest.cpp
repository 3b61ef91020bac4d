// The client program itself, as scripts/run starts it: it starts, exits 0 and writes no crash
// report, with and without an X display.
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"

#include <sys/wait.h>

#include <filesystem>

namespace
{

// Every file below a folder, by path relative to it.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

void ExpectCleanRun(const std::vector<std::string>& env)
{
    TempDir root;
    const std::string cwd = root.File("cwd");
    std::filesystem::create_directories(cwd);
    // The program in a folder of its own, where it keeps its archive; its locks in the runtime
    // folder of this run; host lookups that fail fast where no name server answers.
    const std::string program = root.File("Vy");
    std::error_code linked;
    std::filesystem::create_hard_link(VY_CLIENT, program, linked);
    if (linked)
        std::filesystem::copy_file(VY_CLIENT, program);
    std::vector<std::string> all = {"HOME=" + root.File("home"), "XDG_DATA_HOME=" + root.File("data"),
                                    "XDG_CONFIG_HOME=" + root.File("config"),
                                    "XDG_CACHE_HOME=" + root.File("cache"), "XDG_RUNTIME_DIR=" + root.Path(),
                                    "RES_OPTIONS=timeout:1 attempts:1"};
    all.insert(all.end(), env.begin(), env.end());
    std::string output;
    const int status = RunProgram({program}, all, cwd, &output);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(output.find("Crash"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    for (const std::string& file : FilesBelow(root.Path()))
    {
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_TRUE(name != "Tessaryn.log" && name != "Crash.dmp") << file << "\n" << output;
    }
    EXPECT_TRUE(std::filesystem::is_empty(cwd));
    EXPECT_NE(output.find("Unable To Connect"), std::string::npos) << output;
}

TEST(VyClient, StartsAndExitsCleanlyWithoutADisplay)
{
    ExpectCleanRun({"DISPLAY"});
}

TEST(VyClient, StartsAndExitsCleanlyOnAnXDisplay)
{
    VY_REQUIRE_XVFB();
    ExpectCleanRun({"DISPLAY=" + XvfbDisplayName()});
}

} // namespace
