// The model benchmarks' archive: a data archive in a temporary folder as the default archive, on
// an interactive property context, with model files put into it by id and stream.
#pragma once

#include "Engine/Model/MdlLoad.h"
#include "Tests/Support/FileBytes.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/ProgramPath.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"

#include <cstdlib>
#include <string>

// An archive in a temporary folder as the default archive, on an interactive context.
struct BenchArchive
{
    HArchive archive;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    std::string folder;

    BenchArchive()
    {
        folder = TempFolder() + "/ModelBenchXXXXXX";
        if (!mkdtemp(folder.data()))
            abort();
        archive = FileOpenArchive(ProgramPathOf(folder + "/Vy.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                  nullptr, nullptr);
        FileSetDefaultArchive(archive);
        PropContextSet(context);
    }
    ~BenchArchive()
    {
        MdlLoadResetForTests();
        PropContextSet(nullptr);
        FileSetDefaultArchive(HArchive());
        HandleClose(archive);
        PropContextDestroy(context);
        ExeIoShutdown();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    static void Put(uint32_t id, unsigned stream, const mdlfile::Bytes& bytes)
    {
        HFile file = FileOpenArchiveId(HArchive(), id, stream, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
};
