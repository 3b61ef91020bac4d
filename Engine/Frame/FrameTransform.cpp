// Drawing transforms: the projection (stack 0) and view (stack 1) under which a frame's content,
// given in its own coordinates, lands where the frame is on screen.
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Math.h"

namespace
{

// Fields of view given with a fitting type are meant for a 4:3 screen.
constexpr float FRAME_FOV_REFERENCE_ASPECT = 1.3333334f;

void ISetDrawTransforms(FrameObject* frame, const Rect& area)
{
    FrameSetOrtho(FrameSnapRectOutward(area));
    // Frame points count from the client's (x0, y0) corner, put on a whole pixel so that
    // content drawn on whole pixels stays sharp.
    const Vec2 origin = FrameSnapPoint({frame->rect.client.x0, frame->rect.client.y0});
    GrTransformTranslate(GR_TRANSFORM_VIEW, {origin.x, origin.y, 1});
}

} // namespace

void FrameSetOrtho(const Rect& rect)
{
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    if (MathRectIsEmpty(rect))
        return;
    const float width = rect.x1 - rect.x0;
    const float height = rect.y1 - rect.y0;
    Vec3 scale = {2 / width, 2 / height, 1};
    // The depth the core gives that point under the identity set up above: what a frame drawn
    // at z 1 is projected with.
    Vec3 depth;
    GrTransformScreenToWorld(&depth, scale.x, scale.y, 1);
    scale = {scale.x * depth.z, scale.y * depth.z, scale.z * depth.z};
    const Vec3 centre = {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, 0};
    GrTransformScaleAt(GR_TRANSFORM_PROJECTION, scale,
                       {-centre.x * scale.x, -centre.y * scale.y, -centre.z * scale.z});
}

void FrameSetDrawTransforms(unsigned frameId)
{
    FrameObject* frame = IFrameGetOrRoot(frameId);
    ISetDrawTransforms(frame, frame->rect.visible);
}

void FrameSetDrawTransformsClipped(unsigned frameId)
{
    FrameObject* frame = IFrameGetOrRoot(frameId);
    ISetDrawTransforms(frame, IFrameClipRect(frame));
}

void FrameSetPerspectiveTransform(unsigned frameId, float fov, float depth, uint32_t flags)
{
    FrameObject* frame = IFrameGetOrRoot(frameId);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    const Rect& visible = frame->rect.visible;
    if (MathRectIsEmpty(visible))
        return;
    if (flags)
        fov =
            GrTransformConvertFov(fov, FRAME_FOV_REFERENCE_ASPECT, GR_PERSPECTIVE_DIAGONAL, flags);
    const float aspect = (visible.x1 - visible.x0) / (visible.y1 - visible.y0);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, fov, depth, aspect, flags);
}
