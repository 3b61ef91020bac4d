// The interface kit's art and form file (Tests/Support/Ui/UiContent.h, as the local realm serves
// them) in a data archive of a temporary folder, the program's default archive while it lives;
// for benchmarks that draw the interface on a window. Header-only: it needs the file layer, which
// the shared entry point does not link.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/Ui/UiContent.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

struct BenchKitArchive
{
    std::string folder;
    HArchive archive;

    BenchKitArchive()
    {
        char name[] = "/tmp/vybenchkitXXXXXX";
        const char* made = mkdtemp(name);
        folder = made ? made : "/tmp";
        const std::string path = folder + "/Vy.dat";
        archive = FileOpenArchive(ProgramPathOf(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                  nullptr, nullptr);
        if (!archive)
            return;
        Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
        for (const uicontent::ArtSpec& art : uicontent::Arts())
            Put(art.id, uicontent::ArtFile(art));
        SetDefault(archive);
    }
    ~BenchKitArchive()
    {
        if (archive)
        {
            SetDefault(HArchive());
            HandleClose(archive);
        }
        unlink((folder + "/Vy.dat").c_str());
        rmdir(folder.c_str());
    }
    BenchKitArchive(const BenchKitArchive&) = delete;
    BenchKitArchive& operator=(const BenchKitArchive&) = delete;

    void Put(uint32_t id, const std::vector<uint8_t>& bytes)
    {
        if (HFile file = FileOpenArchiveId(archive, id, 0, FILE_OPEN_WRITE, nullptr))
        {
            FileWrite(file, bytes.data(), (unsigned)bytes.size());
            HandleClose(file);
        }
    }

    // The default archive changes only outside any property context.
    static void SetDefault(HArchive archive)
    {
        PropContext* context = PropContextGet();
        PropContextSet(nullptr);
        FileSetDefaultArchive(archive);
        PropContextSet(context);
    }
};
