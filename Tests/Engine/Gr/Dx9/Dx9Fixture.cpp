/*
 * Resets the binding and layer around each test, and checks the layer's misuse and live-object
 * counts between teardown and the final reset.
 */
#include "Tests/Engine/Gr/Dx9/Dx9Fixture.h"

void Dx9DeviceTest::SetUp()
{
    Dx9ResetBindingForTests();
    D3d9LayerResetForTests();
    GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
    GlesFakeOfferFormats({{0, 32}});
}

void Dx9DeviceTest::TearDown()
{
    // Runs before the checks so that they also cover the base teardown.
    GlesDeviceTest::TearDown();
    if (!m_expectMisuse)
    {
        EXPECT_EQ(D3d9LayerMisuseCount(), 0u) << "the back end misused the Direct3D 9 layer";
    }
    EXPECT_EQ(D3d9LayerLiveObjects(), 0u);
    Dx9ResetBindingForTests();
    D3d9LayerResetForTests();
}
