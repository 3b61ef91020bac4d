// The main of every test program: GoogleTest's, after pointing the user's data folder at
// DataHome beside the program (the folder ctest and scripts/tsan name too). Crash logs and dumps
// of death tests, the registry's files and whatever else the code under test keeps in the data
// folder stay in the build folder when a test program is run by hand, never in the user's real
// one. A test that needs a folder of its own sets the variable itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        setenv("XDG_DATA_HOME", (program.parent_path() / "DataHome").c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
