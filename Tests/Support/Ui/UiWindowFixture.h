// Harness of the interface's window picture tests: the frame window fixture (private X server,
// OpenGL ES 3 back end) with a data archive in a temporary folder that holds every art file of
// the kit as the content writer paints it, and the window shown and read back once the frame
// system draws it at one unit a pixel. Include it first (it includes FrameWindowSupport.h).
#pragma once

#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Tests/Support/Png.h"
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

    // The ground's picture, kept among the test's output under the golden's name, against the
    // golden of the folder (remade with the variable set): the picture tests' allowance, and at
    // most `beyond2` pixels more than 2 off and none more than `most` off.
    static void ExpectGoldenWithin(const frwin::GroundFrame& ground, const std::string& dir, const char* name,
                             const char* remakeVariable, size_t beyond2, unsigned most)
    {
        const RgbImage got = ground.picture.Rgb();
        PngWrite(TestOutputFile(name), got);
        EXPECT_TRUE(ground.picture.MatchesGolden(dir, name, remakeVariable));
        RgbImage golden;
        ASSERT_TRUE(PngRead(dir + "/" + name, &golden));
        EXPECT_LE(ImageCountDiffering(got, golden, 2), beyond2);
        EXPECT_EQ(ImageCountDiffering(got, golden, most), 0u);
    }

    TempDir m_dir;
    CTestArchive m_archive;
};

} // namespace uiwin
