// Shared set-up of the model file fuzz targets: an interactive property context and a data
// archive in a temporary folder as the default archive, made once per process.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/ProgramPath.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

inline void MdlFuzzSetUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/MdlFuzzXXXXXX";
    if (!mkdtemp(path.data()))
        abort();
    path += "/Vy.dat";
    const std::u16string name = ProgramPathOf(path);
    static HArchive s_archive;
    s_archive = FileOpenArchive(name.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!s_archive)
        abort();
    FileSetDefaultArchive(s_archive);
    static PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    // The process ends on the default context with the archive closed.
    atexit(
        []
        {
            PropContextSet(nullptr);
            FileSetDefaultArchive(HArchive());
            HandleClose(s_archive);
        });
}
