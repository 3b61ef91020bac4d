// A data archive in a temporary folder as the program's default archive while it lives, for
// benchmarks of what reads files by archive id (the interface's art and forms, models and
// textures). Files put in by id are ready to read at once. Header-only; the user links BaseRtlExe.
//
// The default archive changes only outside any property context, so the constructor and the
// destructor take the calling thread's context off for that moment and put it back.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/ProgramPath.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

class BenchArchive
{
public:
    BenchArchive()
    {
        char name[] = "/tmp/vybenchXXXXXX";
        const char* made = mkdtemp(name);
        m_folder = made ? made : "/tmp";
        m_archive = FileOpenArchive(ProgramPathOf(Path()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                    nullptr, nullptr);
        if (m_archive)
            ISetDefault(m_archive);
    }
    ~BenchArchive()
    {
        if (m_archive)
        {
            ISetDefault(HArchive());
            HandleClose(m_archive);
        }
        unlink(Path().c_str());
        rmdir(m_folder.c_str());
    }
    BenchArchive(const BenchArchive&) = delete;
    BenchArchive& operator=(const BenchArchive&) = delete;

    bool IsOpen() const { return m_archive != HArchive(); }
    void Put(uint32_t id, const std::vector<uint8_t>& bytes)
    {
        if (HFile file = FileOpenArchiveId(m_archive, id, 0, FILE_OPEN_WRITE, nullptr))
        {
            FileWrite(file, bytes.data(), (unsigned)bytes.size());
            HandleClose(file);
        }
    }

private:
    std::string Path() const { return m_folder + "/Vy.dat"; }
    static void ISetDefault(HArchive archive)
    {
        PropContext* context = PropContextGet();
        PropContextSet(nullptr);
        FileSetDefaultArchive(archive);
        PropContextSet(context);
    }

    std::string m_folder;
    HArchive m_archive;
};
