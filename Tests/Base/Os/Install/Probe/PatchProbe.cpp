// Arguments: <log file> <action> [<image file>] [-image]. Each start appends "start <own file
// name> <arguments>" to the log, then "finish <result>" of the update step; with the action
// "install" and no "-image" it installs the image file over itself ("installed"), otherwise it
// ends with "done".
#include "Base/Os/Install/OsPatch.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

void Log(const char* path, const std::string& line)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
    close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const char* log = argv[1];
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    self[n > 0 ? n : 0] = 0;
    const char* name = strrchr(self, '/') ? strrchr(self, '/') + 1 : self;
    std::string line = std::string("start ") + name;
    bool imageSwitch = false;
    for (int i = 2; i < argc; ++i)
    {
        line += std::string(" ") + argv[i];
        imageSwitch |= !strcmp(argv[i], "-image");
    }
    Log(log, line);

    const int result = OsPatchFinish();
    Log(log, "finish " + std::to_string(result));
    if (!result)
        return 0;
    if (!strcmp(argv[2], "install") && !imageSwitch && argc > 3)
    {
        std::string image;
        if (FILE* file = fopen(argv[3], "rb"))
        {
            char chunk[65536];
            size_t got;
            while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
                image.append(chunk, got);
            fclose(file);
        }
        OsPatchInstall(image.data(), (unsigned)image.size(), nullptr, 1);
        Log(log, "installed");
        return 0;
    }
    Log(log, "done");
    return 0;
}
