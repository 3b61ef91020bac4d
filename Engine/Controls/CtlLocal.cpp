// Helpers shared by the controls' own files.
#include "Engine/Controls/CtlLocal.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrBuild.h"

#include "Base/Rtl/Handle.h"

#include <cmath>

void CtlAddSolidQuad(unsigned frameId, const Rect& rect, uint32_t argb, unsigned layer,
                     HGrModel* model)
{
    if (!argb || !(rect.x0 < rect.x1 && rect.y0 < rect.y1))
        return;
    const HGrMaterial material = GrMaterialCreateSolidColorEx(&argb, CTL_SOLID_MATERIAL_FLAGS, 0);
    FrameAddTextureQuad(frameId, rect, material, {1, 1}, {0, 0}, layer, model);
    HandleClose(material);
}

int32_t CtlNearest(double x)
{
    if (!(x == x))
        return 0;
    const double r = x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)r;
}
