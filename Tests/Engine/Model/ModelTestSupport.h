// Shared fixture of the model file tests: a property context, a data archive in a temporary folder
// as the default archive, the log read from the start of each test, and sample models written by
// the test-side model writer.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Model/MdlLoad.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mdltest
{

using mdlfile::Bytes;

class ModelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        m_log = LogQueueCreate(0);
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
    }

    void TearDown() override
    {
        MdlLoadResetForTests();
        m_archive.reset();
        LogQueueDestroy(m_log);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ExeIoShutdown();
    }

    // Writes a stream of a file id into the archive.
    static void PutStream(uint32_t id, unsigned stream, const Bytes& bytes)
    {
        HFile file = FileOpenArchiveId(HArchive(), id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    static Bytes Stream(uint32_t id, unsigned stream) { return ReadArchiveFile(HArchive(), id, stream); }
    static std::u16string Name(uint32_t id) { return mdlfile::ArchiveName(id); }
    // Whether a line holding the text was logged since the last call (or the test's start).
    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }
    void SkipLog()
    {
        int severity;
        while (LogQueueRead(m_log, &severity))
            ;
    }

    TempDir m_dir;
    PropContext* m_context = nullptr;
    LogQueue* m_log = nullptr;
    std::unique_ptr<CTestArchive> m_archive;
};

// A value as the little-endian words of a chunk hold it.
inline uint32_t Word(const Bytes& b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
inline uint16_t Half(const Bytes& b, size_t at)
{
    return (uint16_t)(b[at] | b[at + 1] << 8);
}

// A model with every section (ModelFileWriter.h).
inline mdlfile::Model FullModel(uint8_t type)
{
    return mdlfile::EverySection(type);
}

} // namespace mdltest
