// Drawing transforms as a render back end receives them: frame points land where the frame is.
#include "FrameDeviceSupport.h"

#include "Engine/Gr/GrFrustum.h"

#include <cmath>

namespace
{

using frtest::IPostClientSize;

struct Clip
{
    float x, y, depth;
};

class FrameTransformTest : public frtest::FrameDeviceFixture
{
protected:
    void SetUp() override
    {
        FrameDeviceFixture::SetUp();
        StartLive();
        // 1000 x 700 pixels: a pixel is 1/0.9 frame units, so snapping shows.
        IPostClientSize(1000, 700);
        ScheduleAfter(16);
        m_pixel = FrameGetScale();
        ASSERT_NEAR(m_pixel, 1 / 0.9f, 1e-5f);
    }

    static unsigned CreateAt(unsigned parent, uint32_t code, Rect rect, uint32_t styles)
    {
        const unsigned id = FrameCreate(parent, styles, code, FrameDefProc, 0, nullptr);
        FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return id;
    }

    // A point of the frame's own coordinates (z 0) through the view and projection of the
    // current frustum, as the back end gets them: row vectors times row-major 4x4 matrices.
    Clip Project(Vec2 local)
    {
        GrFrustum* frustum = IGrTransformGetFrustum();
        float view[16], projection[16], eye[3];
        const uint32_t device = IGrDeviceGetCurrentId();
        m_recorder->Callbacks(device).frustumGetMatrices(frustum->GetId(), view, projection, eye);
        const float p[4] = {local.x, local.y, 0, 1};
        float v[4], c[4];
        for (unsigned j = 0; j < 4; ++j)
            v[j] = p[0] * view[j] + p[1] * view[4 + j] + p[2] * view[8 + j] + p[3] * view[12 + j];
        for (unsigned j = 0; j < 4; ++j)
            c[j] = v[0] * projection[j] + v[1] * projection[4 + j] + v[2] * projection[8 + j] +
                   v[3] * projection[12 + j];
        return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
    }

    // The frame's client (x0, y0) corner on the nearest whole pixel.
    Vec2 SnappedOrigin(unsigned frameId) const
    {
        const Rect client = FrameGetClientRect(frameId);
        return {std::round(client.x0 / m_pixel) * m_pixel,
                std::round(client.y0 / m_pixel) * m_pixel};
    }

    // Expects the area's corners (root coordinates) at the corners of clip space.
    void ExpectFillsClipSpace(unsigned frameId, const Rect& area)
    {
        const Vec2 origin = SnappedOrigin(frameId);
        const Clip low = Project({area.x0 - origin.x, area.y0 - origin.y});
        const Clip high = Project({area.x1 - origin.x, area.y1 - origin.y});
        EXPECT_NEAR(low.x, -1, 1e-4f);
        EXPECT_NEAR(low.y, -1, 1e-4f);
        EXPECT_NEAR(high.x, 1, 1e-4f);
        EXPECT_NEAR(high.y, 1, 1e-4f);
        // Frames sit at view depth 1, the far plane of the identity-based projection: inside
        // the depth range, at its far end.
        EXPECT_GE(low.depth, 0.99f);
        EXPECT_LE(low.depth, 1);
    }

    // A rect snapped outward to whole pixels, edges rounded down and up.
    Rect Outward(const Rect& r) const
    {
        const float s = m_pixel;
        return {std::floor(r.x0 / s + 0.01f) * s, std::floor(r.y0 / s + 0.01f) * s,
                std::ceil(r.x1 / s - 0.01f) * s, std::ceil(r.y1 / s - 0.01f) * s};
    }

    float m_pixel = 1;
};

TEST_F(FrameTransformTest, DrawTransformsMapTheVisibleRectOntoClipSpace)
{
    // A viewport frame sees only its own client rect, off the pixel grid on every edge.
    const unsigned frame = CreateAt(0, 1, {100.3f, 50.6f, 300.3f, 200.6f}, FRAME_STYLE_VIEWPORT);
    FrameLayoutPass();
    const Rect visible = FrameGetRect(frame);
    ASSERT_NEAR(visible.x0, 100.3f, 1e-3f);

    FrameSetDrawTransforms(frame);
    const Rect snapped = Outward(visible);
    ExpectFillsClipSpace(frame, snapped);
    // The frame's own origin sits on the pixel nearest its client corner: (90, 46) pixels.
    const Clip origin = Project({0, 0});
    EXPECT_NEAR((origin.x + 1) / 2 * (snapped.x1 - snapped.x0) + snapped.x0, 90 * m_pixel, 1e-3f);
    EXPECT_NEAR((origin.y + 1) / 2 * (snapped.y1 - snapped.y0) + snapped.y0, 46 * m_pixel, 1e-3f);
}

TEST_F(FrameTransformTest, ClippedDrawTransformsUseTheClipRect)
{
    const unsigned parent = CreateAt(0, 1, {40.2f, 30.2f, 500.5f, 400.5f}, FRAME_STYLE_VIEWPORT);
    const unsigned child = CreateAt(parent, 2, {10, 10, 900, 900}, 0);
    const unsigned popup = CreateAt(parent, 3, {10, 10, 50, 50}, FRAME_STYLE_POPUP);
    FrameLayoutPass();
    const Vec2 screen = FrameGetScreenDims();
    struct Case
    {
        const char* name;
        unsigned frame;
        Rect area;
    };
    const Case cases[] = {
        {"child: its parent's visible rect", child, Outward(FrameGetRect(parent))},
        {"popup: the screen", popup, {0, 0, screen.x, screen.y}},
        {"root: the screen", 0, {0, 0, screen.x, screen.y}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FrameSetDrawTransformsClipped(c.frame);
        ExpectFillsClipSpace(c.frame, c.area);
    }
}

TEST_F(FrameTransformTest, PerspectiveFitsTheFieldToTheVisibleRect)
{
    // 400 x 200: aspect 2. A 90-degree field at depth 10.
    const unsigned frame = CreateAt(0, 1, {100, 100, 500, 300}, FRAME_STYLE_VIEWPORT);
    const unsigned flat = CreateAt(0, 2, {100, 100, 100, 300}, FRAME_STYLE_VIEWPORT);
    FrameLayoutPass();
    FrameSetOrtho({0, 0, 0, 0}); // identity view and projection
    const float pi = 3.14159265f;
    // Half extents at depth 10. Diagonal: the height of a 1.777778 screen, widened to aspect 2.
    // Horizontal and vertical: the field is the diagonal of a 4:3 screen, whose half extents
    // at unit depth are 0.8 and 0.6 of tan(45 degrees).
    const float hyDiagonal = 10 / std::sqrt(1.777778f * 1.777778f + 1);
    struct Case
    {
        uint32_t type;
        float hx, hy;
    };
    const Case cases[] = {
        {GR_PERSPECTIVE_DIAGONAL, 2 * hyDiagonal, hyDiagonal},
        {GR_PERSPECTIVE_HORIZONTAL, 8, 4},
        {GR_PERSPECTIVE_VERTICAL, 12, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        FrameSetPerspectiveTransform(frame, pi / 2, 10, c.type);
        Vec2 corner;
        GrTransformProjectPoint(&corner, {c.hx, c.hy, 10});
        EXPECT_NEAR(corner.x, 1, 1e-4f);
        EXPECT_NEAR(corner.y, 1, 1e-4f);
    }
    // No area: the projection is left the identity (x / z).
    FrameSetPerspectiveTransform(flat, pi / 2, 10, GR_PERSPECTIVE_DIAGONAL);
    Vec2 point;
    GrTransformProjectPoint(&point, {3, 4, 2});
    EXPECT_NEAR(point.x, 1.5f, 1e-6f);
    EXPECT_NEAR(point.y, 2, 1e-6f);
}

} // namespace
