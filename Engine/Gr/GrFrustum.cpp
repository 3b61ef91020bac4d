// The view frustum: cache and recycling, build, occluder planes, screen projection and the
// back-end callback.
#include "Engine/Gr/GrFrustum.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTransformLocal.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <cmath>

namespace
{

// Builds the view frustum from the current transforms and shares it by reference count.
// IGrTransformGetFrustum builds only when the cache has no current frustum, so changed transforms
// show up after IGrTransformDropFrustum. When the last reference goes through
// IGrTransformReleaseFrustum, the frustum moves to the spare list for reuse;
// IGrTransformDestroyFrustums must empty that list before the cache is destroyed. Occluder planes
// belong to one frustum and are cleared when it is recycled. The projection functions read the
// current matrices, while DdiFrustumGetMatrices reads the copies stored at build time.
struct IGrFrustumCache
{
    GrFrustum* m_current = nullptr; // the cache holds one reference
    TList<GrFrustum> m_spareList{LinkOffsetOf(&GrFrustum::m_link)}; // one reference each

    ~IGrFrustumCache()
    {
        ASSERT(!m_current);
        ASSERT(!m_spareList.Head());
        m_spareList.UnlinkAll();
    }
};

IGrFrustumCache& ICache()
{
    static IGrFrustumCache s_cache;
    return s_cache;
}

// How far (world units) the eye must stand off an occluder's plane for the occluder to count.
constexpr float GR_OCCLUDER_EDGE_ON = 1e-3f;

Vec3 ISub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float IDot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 ICross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// n = unit(u x v) by the table inverse square root.
Vec3 IUnitCross(const Vec3& u, const Vec3& v)
{
    const Vec3 n = ICross(u, v);
    float k = IDot(n, n);
    MathInvSqrt(&k);
    return {n.x * k, n.y * k, n.z * k};
}

// Q.p with the translation.
Vec3 IApply(const GrMatrix& m, const Vec3& p)
{
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// A screen point (x, y, w) taken back to world space through the inverse projection and view.
Vec3 IScreenToWorld(const GrMatrix& inverseProjection, const GrMatrix& view, const Vec3& screen)
{
    Vec3 world;
    GrMatrixInverseTransformPoint(view, &world, IApply(inverseProjection, screen));
    return world;
}

void IGrFrustumBuild(GrFrustum* f)
{
    // IGrFrustumRecycle released the id, so a reused frustum arrives here without one, just like a
    // new one.
    ASSERT_TEXT(f->m_id == DDI_INVALID_ID, "m_id == DDI_INVALID_ID");
    ASSERT_TEXT(f->m_type == DDI_IDS, "m_type == DDI_IDS");
    f->AssignId(DDI_ID_FRUSTUM);
    const GrMatrix& view = IGrTransformCurrent(GR_TRANSFORM_VIEW);
    const GrMatrix& q = IGrTransformCurrent(GR_TRANSFORM_INVERSE_PROJECTION);
    f->m_view = view;
    f->m_projection = IGrTransformCurrent(GR_TRANSFORM_PROJECTION);

    // Corner 0 is the screen origin at w 0, the eye in a perspective view; corners 1 to 4 are the
    // far corners at w 1, in order round the screen.
    static const Vec3 s_screen[5] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (unsigned i = 0; i < 5; ++i)
        f->m_corners[i] = IScreenToWorld(q, view, s_screen[i]);
    const Vec3* c = f->m_corners;

    // The order of the points decides which way the normal faces. With corner 1 at (-1, -1, 1),
    // corner 4 at (-1, 1, 1) and the eye at the origin, the first perspective plane gets the
    // normal (-0.707, 0, -0.707); the central point (0, 0, 1) then gives -0.707, so inside is
    // negative.
    auto plane = [](Plane* out, const Vec3& a, const Vec3& b, const Vec3& cc) {
        const Vec3 n = IUnitCross(ISub(cc, b), ISub(a, b));
        *out = {n.x, n.y, n.z, -IDot(n, a)};
    };
    if (!(f->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC))
    {
        // Four sides through the eye and one far edge each, then the far plane; there is no near
        // plane.
        static const unsigned s_perspective[5][3] = {{1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {1, 2, 3}};
        for (unsigned k = 0; k < 5; ++k)
            plane(&f->m_planes[k], c[s_perspective[k][0]], c[s_perspective[k][1]], c[s_perspective[k][2]]);
    }
    else
    {
        // Orthographic sides are parallel and do not meet at corner 0, so each takes a near corner
        // at w 0 in its place.
        static const Vec3 s_nearScreen[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        Vec3 nearCorners[4];
        for (unsigned i = 0; i < 4; ++i)
            nearCorners[i] = IScreenToWorld(q, view, s_nearScreen[i]);
        plane(&f->m_planes[0], c[1], c[4], nearCorners[3]);
        plane(&f->m_planes[1], c[2], c[1], nearCorners[0]);
        plane(&f->m_planes[2], c[3], c[2], nearCorners[1]);
        plane(&f->m_planes[3], c[4], c[3], nearCorners[2]);
        GrPlaneFromPoints(&f->m_planes[4], c[3], c[4], c[1]);
    }

    // The depth is measured along the centre line, from the same near w of 1/1024 that
    // GrTransformScreenToWorld uses.
    const Vec3 nearPoint = IScreenToWorld(q, view, {0, 0, 1.0f / 1024.0f});
    const Vec3 farCentre = {(c[1].x + c[2].x + c[3].x + c[4].x) * 0.25f,
                            (c[1].y + c[2].y + c[3].y + c[4].y) * 0.25f,
                            (c[1].z + c[2].z + c[3].z + c[4].z) * 0.25f};
    const Vec3 d = ISub(farCentre, nearPoint);
    f->m_depth = std::sqrt(IDot(d, d));
}

// Takes the frustum's id and occluders and puts it on the spare list, keeping its reference.
void IGrFrustumRecycle(GrFrustum* f)
{
    f->ReleaseId();
    // IGrFrustumBuild does not reset the occluders, so they must be dropped here or the next user
    // would inherit them.
    f->m_occluderPlanes.SetCount(0);
    ICache().m_spareList.Link(f, LIST_LINK_AFTER);
}

} // namespace

GrFrustum* IGrTransformGetFrustum()
{
    IGrFrustumCache& cache = ICache();
    // No reference is added for the caller; whoever keeps the frustum past the next drop must take
    // one.
    if (cache.m_current)
        return cache.m_current;
    ASSERT(IGrDeviceGetCount());
    GrFrustum* f = cache.m_spareList.Head();
    if (f)
        cache.m_spareList.Unlink(f);
    else
    {
        f = new GrFrustum();
        f->IncRef();
    }
    cache.m_current = f;
    ASSERT_TEXT(cache.m_current->GetRefCount() == 1, "m_current->GetRefCount() == 1");
    IGrFrustumBuild(f);
    return f;
}

void IGrTransformReleaseFrustum(GrFrustum* frustum)
{
    // With one reference from the cache and one from a user, the drop lowers 2 to 1, and the
    // user's release then sees 1 and recycles. A plain DecRef on the last reference would bypass
    // the spare list.
    if (frustum->GetRefCount() == 1)
        IGrFrustumRecycle(frustum);
    else
        frustum->DecRef();
}

void IGrTransformDropFrustum()
{
    IGrFrustumCache& cache = ICache();
    if (GrFrustum* f = cache.m_current)
    {
        cache.m_current = nullptr;
        IGrTransformReleaseFrustum(f);
    }
}

void IGrTransformDestroyFrustums()
{
    IGrTransformDropFrustum();
    IGrFrustumCache& cache = ICache();
    // Only spares are reached here. A frustum released after this returns to the list and trips
    // the assert in the cache's destructor.
    while (GrFrustum* curr = cache.m_spareList.Head())
    {
        ASSERT_TEXT(curr->GetId() == DDI_INVALID_ID, "curr->GetId() == DDI_INVALID_ID");
        ASSERT_TEXT(curr->GetType() == DDI_IDS, "curr->GetType() == DDI_IDS");
        ASSERT_TEXT(curr->GetRefCount() == 1, "curr->GetRefCount() == 1");
        cache.m_spareList.Unlink(curr);
        curr->DecRef();
        ASSERT_TEXT(curr != cache.m_spareList.Head(), "curr != m_spareList.Head()");
    }
}

void GrTransformSetOccluders(unsigned count, const Vec3 (*quads)[4])
{
    GrFrustum* f = IGrTransformGetFrustum();
    Vec3 eye;
    GrMatrixInverseTransformPoint(f->m_view, &eye, {0, 0, 0});
    // Room for five planes per quad, its own and one per edge; the count is cut at the end to the
    // planes really written.
    f->m_occluderPlanes.SetCount(5 * count);
    Plane* out = f->m_occluderPlanes.Ptr();
    for (unsigned i = 0; i < count; ++i)
    {
        const Vec3* p = quads[i];
        Vec3 n = IUnitCross(ISub(p[2], p[1]), ISub(p[0], p[1]));
        float d = -IDot(n, p[0]);
        // The sign depends on the winding of the quad. Flipping all five planes when it is
        // negative makes hidden points negative on each of them, whichever way the quad is wound.
        const float eyeSide = IDot(n, ISub(eye, p[0]));
        // Written as a negated compare so that a NaN is skipped too.
        if (!(std::fabs(eyeSide) > GR_OCCLUDER_EDGE_ON))
            continue; // edge-on (or degenerate, with no normal): it hides nothing
        const bool flip = eyeSide < 0;
        if (flip)
        {
            n = {-n.x, -n.y, -n.z};
            d = -d;
        }
        *out++ = {n.x, n.y, n.z, d};
        for (unsigned k = 0; k < 4; ++k)
        {
            const Vec3& pk = p[k];
            const Vec3& q = p[(k + 1) % 4];
            // This plane holds the eye and one edge. For an eye at the origin and the quad (-1,
            // -1, 5), (1, -1, 5), (1, 1, 5), (-1, 1, 5), flip is set: the quad's plane is (0, 0,
            // -1, 5) and the first edge's (0, -0.98, -0.196, 0). The hidden point (0, 0, 10) gives
            // -5 and -1.96.
            Vec3 e = IUnitCross(ISub(q, pk), ISub(eye, pk));
            float ed = -IDot(e, eye);
            if (flip)
            {
                e = {-e.x, -e.y, -e.z};
                ed = -ed;
            }
            *out++ = {e.x, e.y, e.z, ed};
        }
    }
    f->m_occluderPlanes.SetCount((unsigned)(out - f->m_occluderPlanes.Ptr()));
}

void IGrFrustumGetPlanes(const GrFrustum* frustum, const Plane** planes, const Vec3** corners)
{
    *planes = frustum->m_planes;
    *corners = frustum->m_corners;
}

// The pointers lead into the frustum, so the caller must keep it referenced; a new
// GrTransformSetOccluders call makes the occluder count and pointer stale.
void IGrFrustumGetCullData(const GrFrustum* frustum, uint32_t* id, const Plane** planes,
                           float* depth, unsigned* occluderPlaneCount,
                           const Plane** occluderPlanes)
{
    *id = frustum->m_id;
    *planes = frustum->m_planes;
    *depth = frustum->m_depth;
    *occluderPlaneCount = frustum->m_occluderPlanes.Count();
    *occluderPlanes = frustum->m_occluderPlanes.Ptr();
}

const GrMatrix* IGrFrustumGetView(const GrFrustum* frustum)
{
    return &frustum->m_view;
}

// ---- Screen projection ------------------------------------------------------------------------

Vec2* GrTransformProjectPoint(Vec2* out, const Vec3& point)
{
    const Vec3 v = IApply(IGrTransformCurrent(GR_TRANSFORM_VIEW), point);
    const Vec3 s = IApply(IGrTransformCurrent(GR_TRANSFORM_PROJECTION), v);
    *out = {s.x / s.z, s.y / s.z};
    return out;
}

Vec3* GrTransformProjectPointDepth(Vec3* out, const Vec3& point)
{
    const Vec3 v = IApply(IGrTransformCurrent(GR_TRANSFORM_VIEW), point);
    // A w of 0 or less cannot give a usable position, so x and y become 0 and w tells the caller
    // why: (2, 1, 4) gives (0.5, 0.25, 4), but (2, 1, -1) gives (0, 0, -1).
    const Vec3 s = IApply(IGrTransformCurrent(GR_TRANSFORM_PROJECTION), v);
    *out = s.z > 0 ? Vec3{s.x / s.z, s.y / s.z, s.z} : Vec3{0, 0, s.z};
    return out;
}

// Works in place on four floats per point. The view is not applied and nothing is divided by w, so
// input is in view space and output is homogeneous.
void GrTransformProjectPoints(unsigned count, float* points)
{
    float e[16];
    IGrTransformPerspectiveTo4x4(IGrTransformCurrent(GR_TRANSFORM_PROJECTION), e);
    for (unsigned i = 0; i < count; ++i, points += 4)
    {
        const float p[4] = {points[0], points[1], points[2], points[3]};
        for (unsigned c = 0; c < 4; ++c)
            points[c] = p[0] * e[c] + p[1] * e[4 + c] + p[2] * e[8 + c] + p[3] * e[12 + c];
    }
}

Vec3* GrTransformScreenToWorld(Vec3* out, float x, float y, int farPlane)
{
    // Scaling x and y by w undoes the perspective divide: 0.5 on the near side goes in as 0.5 /
    // 1024, which divided by w is 0.5 again.
    const float k = farPlane ? 1.0f : 0.0009765625f;
    *out = IScreenToWorld(IGrTransformCurrent(GR_TRANSFORM_INVERSE_PROJECTION),
                          IGrTransformCurrent(GR_TRANSFORM_VIEW), {x * k, y * k, k});
    return out;
}

Vec3* GrTransformGetScreenRay(Vec3* out, float x, float y)
{
    const GrMatrix& q = IGrTransformCurrent(GR_TRANSFORM_INVERSE_PROJECTION);
    // Leaving out the translation column gives a direction instead of a point, which is why the
    // vector form of the inverse view follows.
    const Vec3 d = {q.m[0][0] * x + q.m[0][1] * y + q.m[0][2], q.m[1][0] * x + q.m[1][1] * y + q.m[1][2],
                    q.m[2][0] * x + q.m[2][1] * y + q.m[2][2]};
    Vec3 w;
    GrMatrixInverseTransformVector(IGrTransformCurrent(GR_TRANSFORM_VIEW), &w, d);
    float k = IDot(w, w);
    MathInvSqrt(&k);
    *out = {w.x * k, w.y * k, w.z * k};
    return out;
}

Vec2* GrTransformGetTanHalfFov(Vec2* out)
{
    // In a perspective view the screen edge x = 1 lies where m[0][0] * x equals m[2][2] * z, so
    // the slope x / z is their quotient: 2 and 1 give 0.5.
    const GrMatrix& p = IGrTransformCurrent(GR_TRANSFORM_PROJECTION);
    *out = {p.m[2][2] / p.m[0][0], p.m[2][2] / p.m[1][1]};
    return out;
}

void DdiFrustumGetMatrices(uint32_t frustumId, float view[16], float projection[16], float eye[3])
{
    // The id is released when the frustum is recycled, so the frustum must still be referenced at
    // this point.
    const GrFrustum* f = static_cast<const GrFrustum*>(GrIdObjectFromId(DDI_ID_FRUSTUM, frustumId));
    IGrTransformMatrixTo4x4(f->m_view, view);
    IGrTransformProjectionTo4x4(f->m_projection, projection);
    Vec3 e;
    GrMatrixInverseTransformPoint(f->m_view, &e, {0, 0, 0});
    eye[0] = e.x;
    eye[1] = e.y;
    eye[2] = e.z;
}
