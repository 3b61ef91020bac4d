// The image-list control and the image control.
#include "Engine/Controls/CtlImage.h"

#include "Engine/Controls/CtlLocal.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"

namespace
{

// Paint messages carry one bit per layer, so layer 5 becomes bit 0x20, which the paint code tests
// against content.layers.
constexpr uint32_t IMAGE_LAYER_MASK = 1u << CTLIMG_LAYER;
constexpr uint32_t CTLIMG_MATERIAL_FLAGS = 0x020003E0;
// Marks that no image is chosen. A control created without a record holds this value together with
// a null list.
constexpr uint32_t CTLIMG_NO_INDEX = 0xFFFFFFFF;

// A null handle stays null, so HandleDuplicate is called only with a handle that is set.
template <typename H> H IDuplicate(H handle)
{
    return handle ? HandleDuplicate(handle) : H();
}

// Presses, hover and drag ends go to the parent as they came.
bool INotifyInput(const FrameMsgHdr& hdr, uintptr_t wparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_MOUSE_DOWN:
            FrameNotifyParent(hdr.frameId, 8, wparam, 0);
            return true;
        case FRAME_MSG_MOUSE_HOVER:
            FrameNotifyParent(hdr.frameId, 7, wparam, 0);
            return true;
        case FRAME_MSG_DRAG_END:
            FrameNotifyParent(hdr.frameId, 9, wparam, 0);
            return true;
        default:
            return false;
    }
}

// ---- Image list -------------------------------------------------------------------------------

struct CtlImageListProps
{
    unsigned frame = 0;
    HFrameImageList imageList;
    uint32_t imageIndex = CTLIMG_NO_INDEX;
};

// Both parts are needed: a list without a chosen index draws nothing and measures to zero, just
// like no list.
bool IHasImage(const CtlImageListProps* props)
{
    return props->imageList && props->imageIndex != CTLIMG_NO_INDEX;
}

// The new duplicate is taken before the old handle is closed. In the other order, a record that
// holds the control's own handle would be duplicated after its close.
void ISetImageList(CtlImageListProps* props, const CtlImageListRec& image)
{
    ASSERT_TEXT(image.imageList, "image.imageList");
    const HFrameImageList old = props->imageList;
    props->imageList = HandleDuplicate(image.imageList);
    props->imageIndex = image.imageIndex;
    HandleCloseSafe(old);
}

// ---- Image ------------------------------------------------------------------------------------

struct CtlImgProps
{
    // Natural size, used for the measure and for the aspect in crop and fit. If either part is
    // zero the image measures to nothing and is drawn stretched.
    Vec2 size = {0, 0};
    // Where the whole region lies in frame coordinates, with y growing upward. IDrawImage sets it
    // and messages 84 and 85 convert points with it. When cropping, it reaches past the frame's
    // edges.
    Rect drawRect = {0, 0, 0, 0};
    // Stays null when a bare material was set. IDrawImage looks only at the material.
    HGrTexture texture;
    HGrMaterial material; // the texture's, or the one given
    Vec2 uvExtent = {0, 0};
    Vec2 uvOrigin = {0, 0};
    TArray<CtlImgTexTransform> transforms{4};
};

// Both handles are reset to null after closing, so a setter that brings no new image leaves the
// control empty and a later release has nothing to close twice.
void IReleaseImage(CtlImgProps* props)
{
    HandleCloseSafe(props->texture);
    HandleCloseSafe(props->material);
    props->texture = HGrTexture();
    props->material = HGrMaterial();
}

// Both image setters end here. The content is cleared so that the image is drawn again, and the
// parent lays out again because IMeasureImage depends on the size.
void ISetRegion(unsigned frameId, CtlImgProps* props, const Vec2& extent, const Vec2& origin,
                const Vec2& size)
{
    props->uvExtent = extent;
    props->uvOrigin = origin;
    props->size = size;
    FrameClearContent(frameId);
    FrameRequestParentLayout(frameId);
}

void IDrawImage(unsigned frameId, CtlImgProps* props, const FrameMsgContent& content)
{
    // On this return drawRect keeps the value of the last real draw.
    if (!(content.layers & IMAGE_LAYER_MASK) || !props->material)
        return;
    FrameRequestParentLayout(frameId);
    const float W = content.clientWidth, H = content.clientHeight;
    const uint32_t styles = FrameTestStyles(
        frameId, CTLIMG_STYLE_CROP_CENTER | CTLIMG_STYLE_CROP_ORIGIN | CTLIMG_STYLE_FIT);
    Rect quad = {0, 0, W, H};
    Vec2 extent = props->uvExtent;
    Vec2 origin = props->uvOrigin;
    props->drawRect = quad;
    // All four lengths must be positive because the branches below divide by them. Otherwise the
    // quad stays stretched over the frame.
    const bool shaped = W > 0 && H > 0 && props->size.x > 0 && props->size.y > 0;
    if (shaped && (styles & (CTLIMG_STYLE_CROP_CENTER | CTLIMG_STYLE_CROP_ORIGIN)))
    {
        // The scale s is the part of the region that stays visible on each axis. A 100 by 100
        // frame with a 200 by 100 image gives a = 1, b = 2 and s = (0.5, 1), so half the region's
        // width is shown.
        const float a = W / H, b = props->size.x / props->size.y;
        const Vec2 s = a <= b ? Vec2{a / b, 1} : Vec2{1, b / a};
        extent = {extent.x * s.x, extent.y * s.y};
        // The size the full region would have at the drawn scale: 200 by 100 in the same example.
        const Vec2 whole = {W / s.x, H / s.y};
        if (styles & CTLIMG_STYLE_CROP_CENTER)
        {
            // Half of the hidden part is skipped at the start: with s.x = 0.5 the origin moves by
            // a quarter of uvExtent.x. The full region then spans x from -50 to 150 around the 100
            // wide frame.
            origin = {origin.x + props->uvExtent.x * 0.5f * (1 - s.x),
                      origin.y + props->uvExtent.y * 0.5f * (1 - s.y)};
            props->drawRect = {(W - whole.x) / 2, (H - whole.y) / 2, (W + whole.x) / 2,
                               (H + whole.y) / 2};
        }
        else // the region's origin shows at the frame's top-left corner
            props->drawRect = {0, H - whole.y, whole.x, H};
    }
    else if (shaped && (styles & CTLIMG_STYLE_FIT))
    {
        // Here the quad shrinks and the texture region stays whole. A 200 by 100 image in a 100 by
        // 100 frame is drawn 100 by 50, in the rectangle (0, 25, 100, 75).
        const float a = W / H, b = props->size.x / props->size.y;
        const Vec2 drawn = a <= b ? Vec2{W, H * a / b} : Vec2{W * b / a, H};
        quad = {(W - drawn.x) / 2, (H - drawn.y) / 2, (W + drawn.x) / 2, (H + drawn.y) / 2};
        props->drawRect = quad;
    }
    HGrModel model;
    FrameAddTextureQuad(frameId, quad, props->material, extent, origin, CTLIMG_LAYER, &model);
    if (!model)
        return;
    // The texture transform is reset to identity for each entry, so entries do not build on one
    // another. Each is stored in the model for its own stage.
    for (const CtlImgTexTransform& t : props->transforms)
    {
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, t.axes[0], t.axes[1], t.axes[2]);
        GrModelSetTextureTransform(model, t.stage);
    }
    // The handle was needed only to set the transforms and is closed here.
    HandleClose(model);
}

// Shrinks the image to the space available with its aspect kept, but does not enlarge it. A 200 by
// 100 image with 100 by 40 available is first cut to 100 by 50, which is still too tall, and ends
// at 80 by 40.
Vec2 IMeasureImage(const CtlImgProps* props, const FrameMsgMeasure& msg)
{
    const float iw = props->size.x, ih = props->size.y;
    // Written as a negated test so that a NaN size also gives zero.
    if (!(iw > 0) || !(ih > 0))
        return {0, 0};
    const float aw = msg.availableWidth, ah = msg.availableHeight;
    const float width = std::min(aw, iw);
    const float height = aw < iw ? ih * aw / iw : ih;
    if (height <= ah)
        return {width, height};
    return {width * ah / height, ah};
}

} // namespace

// The arrays passed hold one entry each, for one stage. The caller owns the result; CtlImgProc
// keeps it in its props and closes it in IReleaseImage.
HGrMaterial CtlImgMaterialFromTexture(HGrTexture texture)
{
    const int32_t op = GR_TEXOP_BLEND;
    return GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, CTLIMG_MATERIAL_FLAGS, 0);
}

// The props hang off the frame's param slot from create to destroy. Messages 84 to 87 are answered
// here in full, while create, destroy, paint and measure also go on to FrameDefProc.
uintptr_t CtlImageListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    CtlImageListProps* props = CtlProps<CtlImageListProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            ASSERT_TEXT(!props, "!obj");
            props = new CtlImageListProps;
            props->frame = id;
            *hdr.param = (uintptr_t)props;
            FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
            // wparam points to the create parameter, which is itself a pointer, hence the two
            // steps. A null one leaves the control without an image.
            if (const CtlImageListRec* image = *(const CtlImageListRec* const*)wparam)
                ISetImageList(props, *image);
            break;
        }
        case FRAME_MSG_DESTROY:
            if (props)
            {
                HandleCloseSafe(props->imageList);
                delete props;
                *hdr.param = 0;
            }
            break;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent* content = (const FrameMsgContent*)wparam;
            if ((content->layers & IMAGE_LAYER_MASK) && IHasImage(props))
                FrameAddImage(id, content->client, props->imageList, props->imageIndex,
                              CTLIMG_LAYER, nullptr);
            break;
        }
        case FRAME_MSG_MEASURE:
            ((FrameMsgMeasure*)wparam)->result =
                IHasImage(props) ? FrameImageListGetDims(props->imageList) : Vec2{0, 0};
            break;
        case 84:
        {
            CtlImageListRec* image = (CtlImageListRec*)lparam;
            ASSERT_TEXT(image, "image");
            // Before a list is set the caller gets a null handle and CTLIMG_NO_INDEX.
            image->imageList = IDuplicate(props->imageList);
            image->imageIndex = props->imageIndex;
            return 0;
        }
        case 85:
            ASSERT_TEXT(lparam, "imageIndex");
            *(uint32_t*)lparam = props->imageIndex;
            return 0;
        case 86:
            ASSERT_TEXT(props->imageList, "m_imageList");
            props->imageIndex = (uint32_t)wparam;
            // The measured size comes from the list and not from the index, so a new index needs a
            // redraw but no layout.
            FrameClearContentLayers(id, IMAGE_LAYER_MASK);
            return 0;
        case 87:
            ISetImageList(props, *(const CtlImageListRec*)wparam);
            FrameClearContentLayers(id, IMAGE_LAYER_MASK);
            return 0;
        default:
            // The parent may destroy this frame while it handles the notification. The message
            // must then not go on to FrameDefProc.
            if (INotifyInput(hdr, wparam) && !FrameIsValid(id))
                return 0;
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Unlike the image-list control, this one answers each message with 0 and passes none to
// FrameDefProc.
uintptr_t CtlImgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    CtlImgProps* props = CtlProps<CtlImgProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            props = new CtlImgProps;
            *hdr.param = (uintptr_t)props;
            FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
            // The first image takes the same path as later ones. The param slot must be filled
            // before this send, because the nested message looks the props up again.
            if (const uintptr_t image = *(const uintptr_t*)wparam)
                FrameSendMsg(id, 86, image, 0);
            return 0;
        case FRAME_MSG_DESTROY:
            if (props)
            {
                IReleaseImage(props);
                delete props;
                *hdr.param = 0;
            }
            return 0;
        case FRAME_MSG_PAINT:
            IDrawImage(id, props, *(const FrameMsgContent*)wparam);
            return 0;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            msg->result = IMeasureImage(props, *msg);
            return 0;
        }
        case 84:
        {
            // Image y runs down while frame y runs up, hence 1 - y. With drawRect (0, 25, 100, 75)
            // the image point (0.5, 0) becomes (50, 75).
            const CtlImgPointMsg* msg = (const CtlImgPointMsg*)wparam;
            const Rect& r = props->drawRect;
            ASSERT_TEXT(MathRectIsValid(r), "MathRectIsValid(rect)");
            *msg->result = {r.x0 + msg->x * (r.x1 - r.x0), r.y0 + (1 - msg->y) * (r.y1 - r.y0)};
            return 0;
        }
        case 85:
        {
            const CtlImgPointMsg* msg = (const CtlImgPointMsg*)wparam;
            const Rect& r = props->drawRect;
            // Before the first draw drawRect is all zero, and this keeps the divisions below from
            // running. The result is not clamped: a point outside drawRect gives values below 0 or
            // above 1.
            if (r.x1 - r.x0 <= 0 || r.y1 - r.y0 <= 0)
                *msg->result = {0, 0};
            else
                *msg->result = {(msg->x - r.x0) / (r.x1 - r.x0),
                                1 - (msg->y - r.y0) / (r.y1 - r.y0)};
            return 0;
        }
        case 86:
        {
            ASSERT_TEXT(props, "prop");
            const CtlImgRec* image = (const CtlImgRec*)wparam;
            IReleaseImage(props);
            if (image->texture)
            {
                props->texture = HandleDuplicate(image->texture);
                props->material = CtlImgMaterialFromTexture(image->texture);
            }
            // Also runs when the texture is null, so that the old picture is cleared and the
            // parent lays out again.
            ISetRegion(id, props, image->uvExtent, image->uvOrigin, image->size);
            return 0;
        }
        case 87:
        {
            const CtlImgTransformsMsg* msg = (const CtlImgTransformsMsg*)wparam;
            // The entries are copied, so the sender's array is needed only during the message. A
            // count of zero removes the transforms. The size does not depend on them, so no layout
            // is requested.
            props->transforms.SetCount(0);
            if (msg->count)
                props->transforms.Append(msg->transforms, msg->count);
            FrameClearContent(id);
            return 0;
        }
        case 88:
        {
            ASSERT_TEXT(props, "prop");
            const CtlImgMaterialRec* image = (const CtlImgMaterialRec*)wparam;
            IReleaseImage(props);
            props->material = IDuplicate(image->material);
            ISetRegion(id, props, image->uvExtent, image->uvOrigin, image->size);
            return 0;
        }
        default:
            // The result can be ignored, since nothing touches the props or the frame after the
            // parent has run.
            INotifyInput(hdr, wparam);
            return 0;
    }
}

// The size is the second argument here but the last field of the record. All three are Vec2, so a
// mix-up would compile. The record lives on this stack; the handler duplicates the texture and
// copies the rest.
void CtlImgSetTexture(unsigned frameId, HGrTexture texture, const Vec2& size, const Vec2& uvExtent,
                      const Vec2& uvOrigin)
{
    const CtlImgRec image = {texture, uvExtent, uvOrigin, size};
    FrameSendMsg(frameId, 86, (uintptr_t)&image, 0);
}

// Same argument order as CtlImgSetTexture. The control holds no texture afterwards, only its
// duplicate of the material.
void CtlImgSetMaterial(unsigned frameId, HGrMaterial material, const Vec2& size,
                       const Vec2& uvExtent, const Vec2& uvOrigin)
{
    const CtlImgMaterialRec image = {material, uvExtent, uvOrigin, size};
    FrameSendMsg(frameId, 88, (uintptr_t)&image, 0);
}
