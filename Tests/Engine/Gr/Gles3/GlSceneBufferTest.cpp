// One command buffer through the OpenGL ES 3 back end's entry draws every golden scene
// (GlesSceneBuffer.h). Each frame is compared with the reference program's picture of the scene
// (scripts/make-gles-goldens): each channel within 2, at most 0.5% of the pixels beyond.
#include "Tests/Engine/Gr/Gles3/GlesSceneBuffer.h"

#include "Engine/Gr/GrDevice.h"

#include <GLES3/gl3.h>

class GlSceneBufferTest : public GlesDeviceTest
{
};

TEST_F(GlSceneBufferTest, OneCommandBufferDrawsEverySceneLikeTheReference)
{
    GlesSceneBufferSetUp();
    GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
    std::vector<GlesPixels> frames;
    CDdiWriter w;
    w.Add<DdiCmdOpen>(DDI_CMD_OPEN)->callbacks = &GlesFakeCallbacks();
    w.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = GR_DIRTY_ALL;
    const unsigned draws = GlesSceneBufferWrite(&w, &frames);
    EXPECT_EQ(Run(w), DDI_OK);
    m_open = true;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    GlesSceneBufferExpect(frames);
    // Every draw call was counted.
    EXPECT_EQ(GlesFakeCounter(2), draws);
}
