// The view frustum and screen projection.
//
// The frustum is built from the current projection and view (stacks 0 and 1, GrTransform.h) when
// somebody asks for it and stays current until either stack changes; one build serves every
// caller. It has five outward planes (left, bottom, right, top, far: a point is inside when every
// distance is at most 0; the near limit is its depth from apex to far rectangle), five corners
// (the apex, then the far corners at screen (-1, -1), (1, -1), (1, 1), (-1, 1)) and the occluder
// planes the map hands in (five per occluder quad). It is reference-counted: models keep the
// frustum they were placed with, and back ends know it by its id (DDI_ID_FRUSTUM). A frustum
// that nobody holds any more goes to a spare list without id or occluders and is rebuilt in place
// when it becomes current again, so frames allocate none.
//
// Screen positions are the -1..1 coordinates the projection produces.
//
// Everything runs on the thread that builds frames; reference counts are interlocked, nothing is
// locked. Asking for a frustum needs a device (its id is a device id).
#pragma once

#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMatrix.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"

class GrFrustum final : public CGrIdObject
{
public:
    GrFrustum() = default;
    ~GrFrustum() override = default;

    float m_depth = 0;
    GrMatrix m_view = {};
    GrMatrix m_projection = {};
    Plane m_planes[5] = {};
    Vec3 m_corners[5] = {};
    TArray<Plane> m_occluderPlanes{16};
    TLink m_link;
};

// The current frustum, built when there is none (asserts "IGrDeviceGetCount()"). A caller that
// keeps it adds its own reference.
GrFrustum* IGrTransformGetFrustum();
// Gives back one reference; the last one sends the frustum to the spare list.
void IGrTransformReleaseFrustum(GrFrustum* frustum);
// Releases the current frustum and frees the spare ones (when the last device goes).
void IGrTransformDestroyFrustums();
// Replaces the current frustum's occluders by `count` quads of four corners. A quad whose plane
// passes through the eye is seen edge-on: it covers nothing on the screen and hides nothing, so
// it is left out (its planes would all be the quad's own and cut away a whole half-space).
void GrTransformSetOccluders(unsigned count, const Vec3 (*quads)[4]);

void IGrFrustumGetPlanes(const GrFrustum* frustum, const Plane** planes, const Vec3** corners);
void IGrFrustumGetCullData(const GrFrustum* frustum, uint32_t* id, const Plane** planes,
                           float* depth, unsigned* occluderPlaneCount,
                           const Plane** occluderPlanes);
const GrMatrix* IGrFrustumGetView(const GrFrustum* frustum);

// ---- Screen projection (from the current stacks) ----------------------------------------------

Vec2* GrTransformProjectPoint(Vec2* out, const Vec3& point);
// The screen point (x, y) and its depth (z: the projection's w, 0 or less at or behind the eye,
// where x and y are left 0).
Vec3* GrTransformProjectPointDepth(Vec3* out, const Vec3& point);
// 4-float points (x, y, z, w) as row vectors times the perspective 4x4 form, in place.
void GrTransformProjectPoints(unsigned count, float* points);
// The world point under (x, y) on the far plane (farPlane non-zero) or the near plane.
Vec3* GrTransformScreenToWorld(Vec3* out, float x, float y, int farPlane);
// The unit world direction from the eye through (x, y).
Vec3* GrTransformGetScreenRay(Vec3* out, float x, float y);
// Half the width and height of a centred perspective's window at unit depth.
Vec2* GrTransformGetTanHalfFov(Vec2* out);

// Callback table slot 38: the frustum's view and projection in back-end form, and the eye.
void DdiFrustumGetMatrices(uint32_t frustumId, float view[16], float projection[16], float eye[3]);
