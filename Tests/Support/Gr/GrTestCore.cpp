/*
 * Gives each test a fresh property context and recorder over reset core modules, then takes them
 * down and checks that no device or texture is left.
 */
#include "Tests/Support/Gr/GrTestCore.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"

void GrCoreTest::SetUp()
{
    m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(m_context);
    TimeUseContextClock();
    TimeContextStart(TIME_FILETIME_2001, 5000);

    GrDeviceResetForTests();
    GrIdResetForTests();
    GrPerfResetForTests();
    GrTransformResetForTests();
    GrTextureResetForTests();
    GrMaterialResetForTests();
    GrMaterialFileResetForTests();
    GrMatConstResetForTests();
    GrLightResetForTests();
    GrModelResetForTests();
    m_recorder = std::make_unique<CGrRecorder>(GR_INTERFACE_GLES3);
}

void GrCoreTest::TearDown()
{
    // The recorder goes first, which withdraws its entry from the device layer before the rest is
    // taken down.
    m_recorder.reset();
    GrLightResetForTests();
    GrTransformResetForTests();
    EXPECT_EQ(IGrDeviceGetCount(), 0u) << "a test left a device open";
    EXPECT_EQ(IGrTextureGetCount() + IGrTextureCubeGetCount(), 0u) << "a test left a texture alive";
    TimeUseOsClock();
    // The context is unset before it is destroyed, so the current context never points at a
    // destroyed one.
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
}

void GrCoreTest::Advance(uint32_t ms)
{
    TimeContextAdvance(ms);
}
