// A data archive in a test's temporary folder as the program's default archive, for tests of what
// opens files by archive name (string files fetched late through a download function): files put
// in by id are ready to read at once; and any archive's file read whole by id. Header-only; the
// user links BaseRtlExe.
//
// The default archive changes only outside any property context, so Open and the destructor take
// the calling thread's context off for that moment and put it back.
#pragma once

#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a file of `archive` by id and stream; empty when it has none.
inline std::vector<uint8_t> ReadArchiveFile(HArchive archive, uint32_t id, unsigned stream = 0)
{
    unsigned error = 0;
    HFile file = FileOpenArchiveId(archive, id, stream, FILE_OPEN_READ, &error);
    if (!file)
        return {};
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)FileLockData(file, &bytes);
    std::vector<uint8_t> out(data, data + bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return out;
}

class CTestArchive
{
public:
    CTestArchive() = default;
    CTestArchive(const CTestArchive&) = delete;
    CTestArchive& operator=(const CTestArchive&) = delete;

    ~CTestArchive()
    {
        if (!m_archive)
            return;
        for (HFile reader : m_readers)
            HandleClose(reader);
        SetDefault(HArchive());
        HandleClose(m_archive);
        const std::u16string path = ProgramPathOf(m_path);
        EXPECT_TRUE(WaitUntil([&] { return !ExeFileIsPathOpenForTests(path.c_str()); }, 10000));
    }

    // Creates the archive file at the native path and makes it the default archive.
    bool Open(const std::string& path)
    {
        m_path = path;
        m_archive = FileOpenArchive(ProgramPathOf(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                    nullptr, nullptr);
        if (!m_archive)
            return false;
        SetDefault(m_archive);
        return true;
    }

    // The archive name of a file id, as string-file lists and FileOpen take it.
    static std::u16string Name(uint32_t id)
    {
        char16_t name[8];
        FileMakeArchivePath(id, name);
        return name;
    }

    // Writes the file into the archive and keeps it open until it is read, so that the next open
    // by its name finds it ready at once.
    void Put(uint32_t id, const std::vector<uint8_t>& bytes)
    {
        HFile file = FileOpenArchiveId(m_archive, id, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
        HFile reader = FileOpen(Name(id).c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(reader);
        EXPECT_TRUE(WaitUntil([&] { return FileIsReady(reader) != 0; }));
        m_readers.push_back(reader);
    }

    HArchive Get() const { return m_archive; }

private:
    static void SetDefault(HArchive archive)
    {
        PropContext* context = PropContextGet();
        PropContextSet(nullptr);
        FileSetDefaultArchive(archive);
        PropContextSet(context);
    }

    std::string m_path;
    HArchive m_archive;
    std::vector<HFile> m_readers;
};
