// The golden scenes of the OpenGL ES 3 back end drawn through the Direct3D 9 back end and its
// layer match the same pictures within the same tolerance.
#include "Tests/Engine/Gr/Dx9/Dx9Fixture.h"

#include "Engine/Gr/GrDevice.h"
#include "Tests/Engine/Gr/Gles3/GlesSceneBuffer.h"

class Dx9SceneTest : public Dx9DeviceTest
{
};

TEST_F(Dx9SceneTest, OneCommandBufferDrawsEveryGoldenSceneOfTheOpenGlEsBackEnd)
{
    GlesSceneBufferSetUp();
    std::vector<GlesPixels> frames;
    CDdiWriter w;
    w.Add<DdiCmdOpen>(DDI_CMD_OPEN)->callbacks = &GlesFakeCallbacks();
    w.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = GR_DIRTY_ALL;
    const unsigned draws = GlesSceneBufferWrite(&w, &frames);
    EXPECT_EQ(Run(w), DDI_OK);
    m_open = true;
    GlesSceneBufferExpect(frames);
    EXPECT_EQ(GlesFakeCounter(2), draws);
}
