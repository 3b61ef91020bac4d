// A fixture for tests of the store's models as the client loads them: a device, an archive for
// the expanded files and the store's content ids; Load writes a row's model as the realm serves
// it, expands it as the client expands a download and opens it from the archive.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTex.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Content/Content.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class StoreModelGlesTest : public GrGlesCoreTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        m_device = OpenDevice(16, 16);
        ASSERT_TRUE(m_device);
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
        std::string error;
        ASSERT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &m_rows, &error)) << error;
    }
    void TearDown() override
    {
        ModelFlushUnused();
        ModelResetForTests();
        ModelTexResetForTests();
        MdlLoadResetForTests();
        HandleCloseSafe(m_device);
        m_archive.reset();
        GrGlesCoreTest::TearDown();
        ExeIoShutdown();
    }
    // The store's model of a base id, as the client makes it; null when the store has no row.
    HModel Load(uint32_t base)
    {
        for (const ContentRow& row : m_rows)
            if (row.base == base && row.Stored())
            {
                const ContentWriter* writer = ContentFindWriter(row.writer);
                std::vector<uint8_t> packed;
                std::string error;
                EXPECT_TRUE(writer && writer->write({"", &m_rows}, row, &packed, &error)) << error;
                EXPECT_TRUE(MdlBloat(base, (unsigned)packed.size(), packed.data(), nullptr));
                return ModelCreateFromFile(mdlfile::ArchiveName(base).c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
            }
        return {};
    }
    uint32_t Base(const std::string& name) const
    {
        for (const ContentRow& row : m_rows)
            if (row.name == name)
                return row.base;
        return 0;
    }

    TempDir m_dir;
    HGrDevice m_device;
    std::unique_ptr<CTestArchive> m_archive;
    std::vector<ContentRow> m_rows;
};

