// Selection band, mode icon and scaled image.
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <cmath>

namespace
{

// ---- Selection band ---------------------------------------------------------------------------

constexpr uint32_t ART_SELECTION_BAND = 164397;
constexpr float BAND_WIDTH = 0.12987013f;       // 10/77 of each side
constexpr float BAND_WIDTH_THIN = 0.051948052f; // 4/77
// Phase gained per unit of elapsed time. One full round takes 2 units at 0.5 and 5 units at 0.2.
constexpr float BAND_SPEED = 0.5f;
constexpr float BAND_SPEED_THIN = 0.2f;
// One sixtieth of a second.
constexpr float BAND_TIMER_SECONDS = 0.016666668f;
constexpr uint32_t BAND_TIMER = 0;
// The layer number; painting tests it as bit 1 << 9.
constexpr unsigned BAND_LAYER = 9;
constexpr int32_t BAND_TEXTURE_OP = 4;
constexpr uint32_t BAND_LAYER_VALUE_A = 0x31A;
constexpr uint32_t BAND_LAYER_VALUE_B = 0xB1A;
constexpr uint32_t BAND_MATERIAL_FLAGS = 480;
constexpr uint32_t BAND_SORT_ORDER = 15;
constexpr uint32_t BAND_TEXTURE_FLAGS = 32;

// Three position floats and then two texture floats, in the order that GR_FVF_POSITION and
// GR_FVF_TEXCOORD0 declare to GrGeosetCreate.
struct IBandVertex
{
    float x, y, z, u, v;
};
// The vertices are handed over as raw memory, so padding or an extra field would shift everything
// after the first vertex.
static_assert(sizeof(IBandVertex) == 20);

// State of one animated selection frame. It owns the model, which is closed just before the struct
// is deleted.
struct ISelectionBand
{
    unsigned frameId;
    // Kept from 0 up to but not including 1; a whole turn looks the same as none, so the excess is
    // dropped on each timer tick.
    float phase;
    float speed;
    HGrModel model;
};

// The ring between the rect and the rect inset by w: outer corners 0-4 and inner 5-9, each from
// (x0, y1) around and back, u 0 to 1 along the way.
HGrGeoset IBuildRing(const Rect& r, float depth, float w, float vOuter, float vInner)
{
    // On the unit rect a w of 0.12987 puts the inner ring between 0.12987 and 0.87013.
    const Rect in = {r.x0 + w, r.y0 + w, r.x1 - w, r.y1 - w};
    IBandVertex v[10];
    const Rect* rings[2] = {&r, &in};
    for (unsigned ring = 0; ring < 2; ++ring)
    {
        const Rect& q = *rings[ring];
        const float vv = ring ? vInner : vOuter;
        // The first corner is repeated as the fifth so that u can end at 1 there. With four shared
        // corners the last side would run from 0.75 back to 0 and squeeze the texture in reverse.
        const float corners[5][2] = {
            {q.x0, q.y1}, {q.x1, q.y1}, {q.x1, q.y0}, {q.x0, q.y0}, {q.x0, q.y1}};
        for (unsigned i = 0; i < 5; ++i)
            v[ring * 5 + i] = {corners[i][0], corners[i][1], depth, 0.25f * (float)i, vv};
    }
    // Eight triangles, two for each side of the ring: the first side is 0, 1, 6 and 0, 6, 5. All
    // are wound the same way, which new or reordered triangles should keep.
    static const uint16_t s_indices[24] = {0, 1, 6, 0, 6, 5, 6, 1, 2, 6, 2, 7,
                                           8, 7, 2, 8, 2, 3, 4, 9, 8, 4, 8, 3};
    return GrGeosetCreate(10, (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0), v, 24, s_indices, 0);
}

// Builds the band once on a unit square, and painting stretches it to the frame. The width is thus
// a share of each side: a frame of 77 by 154 gets a band 10 wide along the x edges and 20 high
// along the y edges.
HGrModel IBuildBand(float width)
{
    char16_t name[UI_ART_NAME_CHARS];
    const HGrTexture texture =
        GrTextureCreateFromFile(UiArtName(ART_SELECTION_BAND, name), BAND_TEXTURE_FLAGS);
    const Rect unit = {0, 0, 1, 1};
    // Two rings over the same area that take different halves of the texture: the first runs from
    // v 0.5 at the outer edge to 1 at the inner, the second from 0 to 0.5.
    const HGrGeoset rings[2] = {IBuildRing(unit, 0, width, 0.5f, 1),
                                IBuildRing(unit, 0, width, 0, 0.5f)};
    const int32_t op = BAND_TEXTURE_OP;
    const uint32_t valueA = BAND_LAYER_VALUE_A, valueB = BAND_LAYER_VALUE_B;
    // Only the second material refers to texture transform slot 0, the one IApplyPhase writes. The
    // first ring therefore stays still while the second one travels.
    const int32_t transformSlot = 0;
    const HGrMaterial materials[2] = {GrMaterialCreate(1, &texture, &op, &valueA, nullptr, nullptr,
                                                       BAND_MATERIAL_FLAGS, BAND_SORT_ORDER),
                                      GrMaterialCreate(1, &texture, &op, &valueB, nullptr,
                                                       &transformSlot, BAND_MATERIAL_FLAGS,
                                                       BAND_SORT_ORDER)};
    const HGrModel model = GrModelCreate(2, rings, materials, nullptr, nullptr);
    // The model stays in use long after this point, so it must hold its own references; the local
    // handles are released here to leave it as the one owner in this code.
    for (unsigned i = 0; i < 2; ++i)
    {
        HandleClose(rings[i]);
        HandleClose(materials[i]);
    }
    HandleClose(texture);
    GrModelSetLayer(model, 6);
    return model;
}

// Writes the current phase into the model's texture transform 0. A phase of 0.25 shifts the
// texture by the length of one side, since each side spans 0.25 in u.
void IApplyPhase(ISelectionBand* band)
{
    // Starting from identity inside a push and pop keeps whatever was on the stack out of the
    // result and leaves it as it was for others.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, {-band->phase, 0, 0});
    GrModelSetTextureTransform(band->model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// ---- Mode icon --------------------------------------------------------------------------------

constexpr uint32_t ART_MODE_ICONS = 386816;
constexpr uint32_t MODE_ICON_NO_TEXT = 100298;
// Maps an icon to its place in the image strip, which has another order: icon 0 draws image 2 and
// icon 3 draws image 1.
constexpr unsigned MODE_ICON_IMAGES[UI_MODE_ICONS] = {2, 3, 0, 1};
// Tip text by icon. Here icons 1 and 2 have none, which is marked by MODE_ICON_NO_TEXT.
constexpr uint32_t MODE_ICON_TEXTS[UI_MODE_ICONS] = {79790, MODE_ICON_NO_TEXT, MODE_ICON_NO_TEXT,
                                                     79792};

// One list for all mode icons, living from class init to class shutdown.
HFrameImageList s_modeIconImages;

// The range test comes first because UI_MODE_ICONS is a legal value meaning no icon, and it would
// index past the table.
bool IModeIconHasText(uint32_t icon)
{
    return icon < UI_MODE_ICONS && MODE_ICON_TEXTS[icon] != MODE_ICON_NO_TEXT;
}

// Shows one icon out of a shared strip, scaled to the frame, with an optional tip. Message 84
// changes the icon and message 85 turns the tip on or off; the only state kept per frame is the
// icon.
class CUiModeIcon : public CtlInstance<CUiModeIcon>
{
public:
    static void OnClassInit()
    {
        ASSERT_TEXT(!s_modeIconImages, "!s_imageList");
        s_modeIconImages =
            UiImageListCreate(ART_MODE_ICONS, 0, UI_ART_OP, 26, {64, 64}, {256, 64}, 4);
    }
    static void OnClassShutdown()
    {
        ASSERT_TEXT(s_modeIconImages, "s_imageList");
        HandleClose(s_modeIconImages);
        s_modeIconImages = HFrameImageList();
    }

    // The create parameter is the icon itself. UI_MODE_ICONS equals the starting value, so passing
    // it leaves the frame empty.
    void OnCreate(uintptr_t createParam) { SetIcon((uint32_t)createParam); }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t* result)
    {
        switch (hdr.msgId)
        {
            case FRAME_MSG_PAINT:
                Paint(*(const FrameMsgContent*)wparam);
                // Painting returns false where 84 and 85 return true, so the paint message is not
                // marked as finished here.
                return false;
            case 84:
                SetIcon((uint32_t)wparam);
                *result = 0;
                return true;
            case 85:
                if (wparam)
                    AttachTip();
                else
                    FrameClearTip(m_frameId);
                *result = 0;
                return true;
            default:
                return false;
        }
    }

    // Asks for 64 by 64, cut down to the space offered; 0 means that an axis has no limit. An
    // offer of 40 by 0 gives 40 by 64.
    void OnMeasure(FrameMsgMeasure* msg)
    {
        Vec2 size = {64, 64};
        if (msg->availableWidth != 0 && msg->availableWidth < size.x)
            size.x = msg->availableWidth;
        if (msg->availableHeight != 0 && msg->availableHeight < size.y)
            size.y = msg->availableHeight;
        msg->result = size;
    }

    void SetIcon(uint32_t icon)
    {
        ASSERT_TEXT(icon <= UI_MODE_ICONS, "icon <= UI_MODE_ICONS");
        // Setting the same icon again costs no repaint.
        if (icon == m_icon)
            return;
        m_icon = icon;
        // Refreshes a tip that is already present. A frame without one is not given one here; that
        // is left to message 85.
        if (FrameHasTip(m_frameId) && IModeIconHasText(icon))
            AttachTip();
        // Discards what was drawn for the old icon so that it is painted anew.
        FrameClearContent(m_frameId);
    }

private:
    // Does nothing for an icon without text, so message 85 can ask for a tip whatever the icon is.
    void AttachTip()
    {
        if (IModeIconHasText(m_icon))
            UiTipSetText(m_frameId, 0, TextEncodeString(MODE_ICON_TEXTS[m_icon]));
    }

    void Paint(const FrameMsgContent& paint)
    {
        // Bit 0x10 is layer 4, the layer passed to UiAddImage below.
        if (!(paint.layers & 0x10) || m_icon >= UI_MODE_ICONS || !s_modeIconImages)
            return;
        const float w = paint.clientWidth, h = paint.clientHeight;
        // The side of the largest square that fits, centred by the next line. A client area of 128
        // by 32 gives a side of 32 at left 48 and top 0.
        const float s = std::min(w / 64, h / 64) * 64;
        const float left = (w - s) / 2, top = (h - s) / 2;
        UiAddImage(m_frameId, {left, top, left + s, top + s}, s_modeIconImages,
                   MODE_ICON_IMAGES[m_icon], 4);
    }

    // The starting value means no icon, so Paint draws nothing until SetIcon gets a real one.
    uint32_t m_icon = UI_MODE_ICONS;
};

// ---- Scaled image -----------------------------------------------------------------------------

void IScaledImagePaint(const FrameMsgHdr& hdr, const FrameMsgContent& paint, uint32_t mode)
{
    if (!(paint.layers & 0x20))
        return;
    CtlImageListRec image = {};
    // The handle received here is closed at the end of the function, so every path that finds a
    // list has to reach that line.
    CtlImageListGetImage(hdr.frameId, &image);
    if (!image.imageList)
        return;
    // An index of all ones means that no image is chosen. Drawing is skipped, but the list must
    // still be closed.
    if (image.imageIndex != 0xFFFFFFFF)
    {
        const float w = paint.clientWidth, h = paint.clientHeight;
        // Modes other than cover and fit keep this rect and stretch the image over the whole
        // client area.
        Rect rect = {0, 0, w, h};
        if (mode == UI_SCALED_IMAGE_COVER || mode == UI_SCALED_IMAGE_FIT)
        {
            Vec2 dims = FrameImageListGetDims(image.imageList);
            const float sx = w / dims.x, sy = h / dims.y;
            // Fit takes the smaller ratio and cover the larger, and both keep the image's
            // proportions.
            const float m = mode == UI_SCALED_IMAGE_FIT ? std::min(sx, sy) : std::max(sx, sy);
            // Fit only shrinks and cover only enlarges; otherwise the image keeps its own size. An
            // image of 100 by 50 in a 50 by 50 area has ratios 0.5 and 1, so fit draws it 50 by
            // 25. In a 200 by 200 area the ratios are 2 and 4, and cover draws it 400 by 200.
            if (mode == UI_SCALED_IMAGE_FIT ? m < 1 : m > 1)
                dims = {dims.x * m, dims.y * m};
            // Centres the image. An offset is negative where the image is larger than the area:
            // 400 across in 200 starts at -100.
            const float left = (w - dims.x) / 2, top = (h - dims.y) / 2;
            rect = {left, top, left + dims.x, top + dims.y};
        }
        UiAddImage(hdr.frameId, rect, image.imageList, image.imageIndex, 5);
    }
    HandleClose(image.imageList);
}

} // namespace

// Runs the animated band: create builds the model and starts the timer, each tick moves the phase
// and asks for a repaint, and paint fits the model to the frame. Every message also goes on to
// FrameDefProc.
uintptr_t UiCtlAnimSelectionFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    ISelectionBand* band = hdr.param ? (ISelectionBand*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!band, "!obj");
            // The style is read once, at creation. It fixes both width and speed, so changing it
            // later has no effect on the band.
            const bool thin = FrameTestStyles(hdr.frameId, UI_ANIM_SELECTION_STYLE_THIN) != 0;
            band = new ISelectionBand{hdr.frameId, 0, thin ? BAND_SPEED_THIN : BAND_SPEED,
                                      IBuildBand(thin ? BAND_WIDTH_THIN : BAND_WIDTH)};
            *hdr.param = (uintptr_t)band;
            // Sets the texture transform before the first paint, which may come ahead of the first
            // tick.
            IApplyPhase(band);
            FrameSetTimer(hdr.frameId, BAND_TIMER, BAND_TIMER_SECONDS);
            break;
        }
        case FRAME_MSG_PAINT:
            if (band)
            {
                const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                GrTransformScaleVector(GR_TRANSFORM_WORLD,
                                       {paint.clientWidth, paint.clientHeight, 1});
                // The size is written to the model on every paint, whichever layers are asked for,
                // while adding the model depends on its layer bit.
                GrModelSetTransform(band->model, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                if (paint.layers & (1u << BAND_LAYER))
                    UiAddModels(hdr.frameId, 1, &band->model, BAND_LAYER);
            }
            break;
        case FRAME_MSG_DESTROY:
            if (band)
            {
                // The struct keeps a bare handle that is closed by hand, so this must come before
                // the delete.
                HandleClose(band->model);
                delete band;
                *hdr.param = 0;
            }
            break;
        case FRAME_MSG_TIMER:
            if (band)
            {
                // The timer is set again on each tick; without this line the code would not ask
                // for another.
                FrameSetTimer(hdr.frameId, BAND_TIMER, BAND_TIMER_SECONDS);
                const float elapsed = ((const FrameMsgTimer*)wparam)->elapsed;
                // Moves by elapsed time, so a late tick does not slow the band down. A phase of
                // 0.9 at speed 0.5 after 0.4 gives 1.1, which wraps to 0.1.
                band->phase = std::fmod(band->phase + band->speed * elapsed, 1.0f);
                IApplyPhase(band);
                FrameClearContent(hdr.frameId);
            }
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t UiCtlModeIconFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CUiModeIcon::FrameProc(hdr, wparam, lparam);
}

// Adds scaling on top of the image-list control. Mode 0 leaves painting and measuring to that
// control; other modes replace both.
uintptr_t UiCtlScaledImageFrameProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            // The image-list control takes a record or nothing; the fit mode is this class's.
            FrameClassCreateMsg* msg = (FrameClassCreateMsg*)wparam;
            msg->baseProc = CtlImageListProc;
            msg->baseCreateParam = 0;
            return 0;
        }
        // The frame's parameter slot holds the mode itself, cut to its low 8 bits, and not a
        // pointer. There is nothing to free on destroy.
        case FRAME_MSG_CREATE:
            *hdr.param = (wparam ? *(const uintptr_t*)wparam : 0) & 0xFF;
            return 0;
        case FRAME_MSG_PAINT:
            if (!*hdr.param)
                break;
            IScaledImagePaint(hdr, *(const FrameMsgContent*)wparam, (uint32_t)*hdr.param);
            return 0;
        case FRAME_MSG_MEASURE:
            if (!*hdr.param)
                break;
            {
                FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
                // A scaled image claims all the space it is offered, since its drawn size follows
                // from the frame and not the other way round.
                msg->result = {msg->availableWidth, msg->availableHeight};
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
