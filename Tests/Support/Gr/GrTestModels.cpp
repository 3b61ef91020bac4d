// Models of the drawing tests' scenes.
#include "Tests/Support/Gr/GrTestModels.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

// The geoset and material handles are closed here once the model is made, so the caller has one
// handle to close. The world transform is set to identity on the way.
HGrModel GrTestSolidBox(const Vec3& lo, const Vec3& hi, uint32_t argb)
{
    const HGrMaterial material = GrMaterialCreateSolidColor(&argb);
    const HGrGeoset geoset = GrBuildBox(&lo, &hi);
    const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    HandleClose(geoset);
    HandleClose(material);
    return model;
}
