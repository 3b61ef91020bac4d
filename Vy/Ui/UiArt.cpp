// The shared art of the interface's look and the springs that move its values.
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"

#include <cmath>
#include <vector>

namespace
{

// Draws shared pieces of interface art and advances the springs that move values. The badge,
// toggle and panel procedures answer a few frame messages themselves and pass the others to
// FrameDefProc. The toggle alone keeps state, an image list that lives from class start to class
// shutdown. The strip and outline builders compute their own vertices in one common layout, and
// the spring functions change only the struct they are given.
constexpr uint32_t ART_INLINE_IMAGES = 192402;
constexpr Vec2 ART_INLINE_IMAGES_DIMS = {128, 128};
constexpr uint32_t ART_TOGGLE = 151338;
constexpr uint32_t ART_PANEL = 164437;
constexpr uint32_t ART_HEADER = 164426;
constexpr uint32_t ART_STRIP = 205455;

constexpr float STRIP_HEIGHT = 128;
constexpr float STRIP_CAP = 384;
constexpr uint32_t STRIP_TEXTURE_FLAGS = 32;
constexpr uint32_t STRIP_LAYER_FLAGS = 0x12;
constexpr uint32_t STRIP_MATERIAL_FLAGS = 0x20003E0;

HFrameImageList s_toggleImages;

// The member order has to match the position and first texture coordinate formats passed to
// GrGeosetCreate: three floats, then two, 20 bytes without padding.
struct IArtVertex
{
    float x, y, z, u, v;
};
static_assert(sizeof(IArtVertex) == 20);

// Rounds to the nearest multiple of scale, which must not be 0. With scale 0.75, 128 becomes 171
// steps, or 128.25.
float ISnap(float v, float scale)
{
    return MathRoundF(v / scale) * scale;
}

} // namespace

bool UiHitTestBox(FrameMsgHitTest* test, float right, float top, uint32_t code)
{
    // The box is 16 by 16 and measured from the frame's upper right corner, with y growing
    // upwards. For a 200 by 100 frame and right and top of 4 it covers x 180 to 196 and y 80 to
    // 96, the upper limits excluded so that touching boxes never share a point. On a miss the
    // result is left alone.
    const float x = test->point.x, y = test->point.y;
    const float x1 = test->size.x - right, y1 = test->size.y - top;
    if (x < x1 - 16 || x >= x1 || y < y1 - 16 || y >= y1)
        return false;
    test->result = code;
    return true;
}

int UiArtDrawHighlight(unsigned frameId, const Rect& rect, unsigned layer, bool selected,
                       bool highlighted, HGrModel* model)
{
    // Returns the number of pieces added; on 0 nothing is written to model, so the caller must not
    // rely on it.
    if (!selected && !highlighted)
        return 0;
    const uint32_t art = selected && highlighted ? UI_ART_SELECTED_HIGHLIGHT
                         : selected              ? UI_ART_SELECTED
                                                 : UI_ART_HIGHLIGHT;
    // The nine-grid reaches 2 units past the rectangle on each side, so the border lies around the
    // content.
    const Rect grown = {rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2};
    UiAddNineGrid(frameId, grown, art, {16, 16}, UI_ART_OP, UI_ART_FLAGS, layer, 0, model);
    return 1;
}

uintptr_t UiArtBadgeFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        if (paint.layers & 0x1)
        {
            const Rect& o = paint.outer;
            // The badge is aligned to the right edge and straddles the top one: 4 units lie inside
            // the outer rectangle and 12 above it.
            UiAddArt(hdr.frameId, {o.x1 - 16, o.y1 - 4, o.x1, o.y1 + 12}, ART_INLINE_IMAGES,
                     ART_INLINE_IMAGES_DIMS, {0, 0}, {16, 16}, UI_ART_OP, UI_ART_FLAGS, 0);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiArtToggleFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_INIT:
            ASSERT_TEXT(!s_toggleImages, "!s_imageList");
            // One list serves every toggle, hence the assertion against a second class start. Its
            // count of 3 covers the cells 0 to 2 that painting picks.
            s_toggleImages = UiImageListCreate(ART_TOGGLE, 0, UI_ART_OP, 18, {32, 16}, {64, 32}, 3);
            break;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_toggleImages)
                HandleClose(s_toggleImages);
            // Clearing the handle lets a later class start pass its assertion and makes a late
            // paint skip the image.
            s_toggleImages = HFrameImageList();
            break;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
            if (!(paint.layers & 0x1) || !s_toggleImages)
                break;
            unsigned cell;
            // The order sets the priority: a disabled toggle shows cell 2 whatever the mouse or
            // the control's own state says. Cell 1 then serves for hover as well as for both
            // control queries.
            if (!FrameIsEnabled(hdr.frameId))
                cell = 2;
            else if (FrameIsUnderMouse(hdr.frameId) || CtlGetMsg86(hdr.frameId))
                cell = 1;
            else
                cell = CtlGetMsg87(hdr.frameId) ? 1 : 0;
            UiAddImage(hdr.frameId, paint.client, s_toggleImages, cell, 0);
            break;
        }
        case FRAME_MSG_MEASURE:
        {
            // The default handler runs first because its measured size is then replaced by the
            // fixed 32 by 16.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            ((FrameMsgMeasure*)wparam)->result = {32, 16};
            return result;
        }
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_MOUSE_HOVER:
            // The painted cell depends on the enabled and hover states, so the old content is
            // dropped when either changes.
            FrameClearContent(hdr.frameId);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiArtPanelFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        if (paint.layers & 0x1)
            UiAddArt(hdr.frameId, paint.outer, ART_PANEL, {128, 128}, {0, 0}, {128, 128}, UI_ART_OP,
                     UI_ART_FLAGS, 0);
    }
    else if (hdr.msgId == FRAME_MSG_GET_INSETS)
    {
        *(Rect*)lparam = {8, 14, 16, 10};
        // Returns without the default handler, which could otherwise replace the insets just
        // written.
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

void UiArtAddHeader(unsigned frameId, float width, unsigned layer)
{
    UiAddArt(frameId, {0, 0, width, 64}, ART_HEADER, {256, 64}, {0, 0}, {256, 64}, UI_ART_OP, 18,
             layer);
}

void UiArtBuildStripModel(unsigned frameId, const Vec2& frameSize, unsigned layer)
{
    const float scale = FrameGetScale();
    const float width = frameSize.x;
    // Below a width of 768 the two caps meet in the middle. A width of 500 gives caps of 250 and a
    // middle quad of no width.
    const float cap = width < 2 * STRIP_CAP ? width / 2 : STRIP_CAP;
    // A shortened cap shows only its outer part instead of being squeezed: 384 units reach u 0.75,
    // 250 units about 0.488.
    const float capU = 0.75f * cap / STRIP_CAP;
    const float u0 = 1.0f / 1024;
    const float vTop = 1.0f / 256, vBottom = 255.0f / 256;
    const float y0 = 0, y1 = ISnap(STRIP_HEIGHT, scale);
    // Neighbouring quads take their shared edge from one snapped value, so rounding opens no gap
    // between them.
    const float xs[4] = {0, ISnap(cap, scale), ISnap(width - cap, scale), ISnap(width, scale)};
    // Left cap, the stretched middle (the cap's last column), the mirrored right cap.
    const float us[3][2] = {{u0, capU}, {capU, capU}, {capU, u0}};
    IArtVertex vertices[12];
    uint16_t indices[18];
    for (unsigned q = 0; q < 3; ++q)
    {
        const float x0 = xs[q], x1 = xs[q + 1];
        IArtVertex* v = vertices + 4 * q;
        // Vertices run bottom left, bottom right, top left, top right. The bottom gets the larger
        // v because y grows upwards while v grows downwards; the index pattern below relies on
        // this order.
        v[0] = {x0, y0, 0, us[q][0], vBottom};
        v[1] = {x1, y0, 0, us[q][1], vBottom};
        v[2] = {x0, y1, 0, us[q][0], vTop};
        v[3] = {x1, y1, 0, us[q][1], vTop};
        const uint16_t b = (uint16_t)(4 * q);
        const uint16_t quad[6] = {b,
                                  (uint16_t)(b + 2),
                                  (uint16_t)(b + 1),
                                  (uint16_t)(b + 1),
                                  (uint16_t)(b + 2),
                                  (uint16_t)(b + 3)};
        for (unsigned i = 0; i < 6; ++i)
            indices[6 * q + i] = quad[i];
    }
    const HGrGeoset geoset =
        GrGeosetCreate(12, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), vertices, 18, indices, 0);
    char16_t name[UI_ART_NAME_CHARS];
    const HGrTexture texture =
        GrTextureCreateFromFile(UiArtName(ART_STRIP, name), STRIP_TEXTURE_FLAGS);
    const int32_t op = UI_ART_OP;
    const uint32_t layerFlags = STRIP_LAYER_FLAGS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, STRIP_MATERIAL_FLAGS, 0);
    const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetLayer(model, 6);
    UiAddModels(frameId, 1, &model, layer);
    // The handles made here are closed in reverse order of creation, once the model has been added
    // to the frame.
    HandleClose(model);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
}

HGrGeoset UiArtBuildOutlineGeoset(const Vec2& corner, unsigned count, const Vec2* offsets,
                                  const Vec2* points)
{
    ASSERT_TEXT(!count || (offsets && points), "offsets && points");
    // Both rows start at the origin and end at corner, with the given points between them. With
    // count 2 each row has 4 vertices, giving 8 in all, 3 segments and 18 indices.
    const unsigned ring = count + 2;
    std::vector<IArtVertex> vertices(2 * ring);
    for (unsigned r = 0; r < 2; ++r)
        for (unsigned i = 0; i < ring; ++i)
        {
            Vec2 p = i == 0 ? Vec2{0, 0} : i == ring - 1 ? corner : points[i - 1];
            // Only the inner points of the second row are offset. The end points coincide in both
            // rows, so the band narrows to nothing there.
            if (r == 1 && i > 0 && i < ring - 1)
                p = {p.x + offsets[i - 1].x, p.y + offsets[i - 1].y};
            // u follows the point's index and not the distance along the line, so each segment
            // gets an equal share of the texture; v is 0 on the first row and 1 on the second.
            vertices[r * ring + i] = {p.x, p.y, 0, (float)i / (float)(ring - 1), (float)r};
        }
    std::vector<uint16_t> indices;
    for (unsigned i = 0; i + 1 < ring; ++i)
    {
        const uint16_t a = (uint16_t)i, b = (uint16_t)(i + 1);
        const uint16_t c = (uint16_t)(ring + i), d = (uint16_t)(ring + i + 1);
        indices.insert(indices.end(), {a, c, b, b, c, d});
    }
    return GrGeosetCreate((unsigned)vertices.size(), (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0),
                          vertices.data(), (unsigned)indices.size(), indices.data(), 0);
}

void UiSmoothDampStep(UiSpring* spring, float dt)
{
    MathSmoothDamp(&spring->current, &spring->velocity, spring->target, spring->smoothTime, dt);
}

bool UiSmoothDampSettle(UiSpring* spring, float dt, float snap)
{
    // False means the spring was already at rest. The step that snaps still returns true, so a
    // caller that redraws on true also shows the exact target.
    if (spring->current == spring->target && spring->velocity == 0)
        return false;
    UiSmoothDampStep(spring, dt);
    // Both tests are needed: a spring passing through its target at speed is close to it but has
    // not settled.
    if (std::fabs(spring->target - spring->current) < snap && std::fabs(spring->velocity) < snap)
    {
        spring->current = spring->target;
        spring->velocity = 0;
    }
    return true;
}

void UiSmoothDampStep2(UiSpring2* spring, float dt)
{
    // Each axis runs as a separate scalar spring with the common smooth time. The initialisers
    // depend on the field order smoothTime, current, target, velocity.
    UiSpring x = {spring->smoothTime, spring->current.x, spring->target.x, spring->velocity.x};
    UiSpring y = {spring->smoothTime, spring->current.y, spring->target.y, spring->velocity.y};
    UiSmoothDampStep(&x, dt);
    UiSmoothDampStep(&y, dt);
    spring->current = {x.current, y.current};
    spring->velocity = {x.velocity, y.velocity};
}

float UiSmoothDampStep3(UiSpring3* spring, float dt)
{
    for (unsigned i = 0; i < 3; ++i)
        MathSmoothDamp(&spring->current[i], &spring->velocity[i], spring->target[i], spring->smoothTime, dt);
    // Returns the third component's velocity after the step; nothing snaps here, so the values
    // only approach their targets.
    return spring->velocity[2];
}
