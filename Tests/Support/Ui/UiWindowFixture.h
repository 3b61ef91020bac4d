// Harness of the interface's window picture tests: the frame window fixture (private X server,
// OpenGL ES 3 back end) with a data archive in a temporary folder that holds every art file of
// the kit as the content writer paints it, and the window shown and read back once the frame
// system draws it at one unit a pixel. Include it first (it includes FrameWindowSupport.h).
#pragma once

#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"

#include <functional>

namespace uiwin
{

class UiWindowFixture : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        ASSERT_TRUE(m_archive.Open(m_dir.File("Vy.dat")));
        uicontent::PutArt(&m_archive);
    }

    // The window of the size with the scene built inside the context, read back into the ground's
    // picture (FrameWindowFixture::ShowAndCapture).
    void Show(frwin::GroundFrame& ground, unsigned width, unsigned height,
              std::function<void()> build)
    {
        ShowAndCapture(&ground, width, height, std::move(build));
    }

    TempDir m_dir;
    CTestArchive m_archive;
};

} // namespace uiwin
