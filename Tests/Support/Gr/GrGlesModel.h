// The OpenGL ES fixture of tests that draw models from files: the graphics core on the real back
// end (GrGlesCore.h), a device of the test's size on a Mesa pbuffer and an archive in a temporary
// folder that the model layer reads its files from. Tear-down empties the model layer's caches
// and closes the device and the archive, so each test starts from nothing. Header-only; the test
// links EngineModel and EngineGrGles3.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTex.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

class GrGlesModelTest : public GrGlesCoreTest
{
protected:
    // Opens the device and the archive; a failure is the test's (check HasFatalFailure()).
    void OpenModelDevice(unsigned width, unsigned height)
    {
        m_device = OpenDevice(width, height);
        ASSERT_TRUE(m_device);
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(m_dir.File("Vy.dat")));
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

    TempDir m_dir;
    HGrDevice m_device;
    std::unique_ptr<CTestArchive> m_archive;
};
