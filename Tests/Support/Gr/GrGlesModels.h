// The GLES picture fixture for tests that load models: the real OpenGL ES 3 core of GrGlesCore.h
// with a device of the picture's size and the test's archive, torn down in the one order that
// leaves nothing behind for the next test (the models and their load cache, the device, the
// archive, the core, the file system). Header-only; the test links EngineGrGles3 and EngineModel.
#pragma once

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelTex.h"
#include "Tests/Support/Gr/GrGlesCore.h"
#include "Tests/Support/TestArchive.h"

#include <memory>
#include <string>

class GrGlesModelTest : public GrGlesCoreTest
{
protected:
    // After GrGlesCoreTest::SetUp: the device and, when a file is given, the test's archive in it
    // (a failed check when either cannot be had).
    void OpenPicture(unsigned width, unsigned height, const std::string& archive = {})
    {
        m_device = OpenDevice(width, height);
        ASSERT_TRUE(m_device);
        if (archive.empty())
            return;
        m_archive = std::make_unique<CTestArchive>();
        ASSERT_TRUE(m_archive->Open(archive));
    }
    // A fixture's own TearDown ends what it started, then calls this one last.
    void TearDown() override
    {
        ModelFlushUnused();
        ModelResetForTests();
        if (m_resetModelTextures)
            ModelTexResetForTests();
        MdlLoadResetForTests();
        HandleCloseSafe(m_device);
        m_archive.reset();
        GrGlesCoreTest::TearDown();
        ExeIoShutdown();
    }

    HGrDevice m_device;
    std::unique_ptr<CTestArchive> m_archive;
    bool m_resetModelTextures = false; // the model textures' settings were changed (art root, quality)
};
