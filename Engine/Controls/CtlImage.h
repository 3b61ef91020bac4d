// The image controls: CtlImageListProc shows one image of a frame image list stretched over the
// frame; CtlImgProc shows a region of a texture or of a material, stretched over the frame,
// fitted inside it or cropped to fill it with the image's aspect kept, with optional texture
// transforms, and converts points between the frame and the image (the image's top-left corner
// is (0, 0), its bottom-right (1, 1)). Neither names a base procedure, so neither is a focus
// candidate; both start with no mouse flags (a parent that wants their presses sets them) and
// notify the parent: 8 on a press (wparam the mouse record), 7 when the pointer enters or leaves
// (wparam the enter flag), 9 when a drag that started on them ends (wparam the drag record).
//
// CtlImageListProc: create parameter a CtlImageListRec or null. Messages:
//   84 (-, CtlImageListRec*) a new duplicate of the list (the caller closes it) and the index
//   85 (-, uint32_t*) the index
//   86 (index, -) a list must be set
//   87 (CtlImageListRec*, -) replaces list and index (the list must not be null)
// CtlImgProc: create parameter a CtlImgRec or null. Messages:
//   84 (CtlImgPointMsg*, -) an image point to a frame point (after the control drew)
//   85 (CtlImgPointMsg*, -) a frame point to an image point; (0, 0) before the control drew
//   86 (CtlImgRec*, -) the texture (0 for none) with its region and natural size
//   87 (CtlImgTransformsMsg*, -) texture transforms applied to the drawn quad, in order
//   88 (CtlImgMaterialRec*, -) a material (0 for none) with its region and natural size
// Handles given are duplicated; the control closes its own.
//
// Interface thread only. Misuse asserts.
#pragma once

#include "Engine/Controls/Ctl.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

// CtlImgProc styles; with none of them the image is stretched. 0x2000 and 0x4000 win over 0x8000.
constexpr uint32_t CTLIMG_STYLE_CROP_CENTER = 0x2000; // fill, cropping both sides equally
constexpr uint32_t CTLIMG_STYLE_CROP_ORIGIN = 0x4000; // fill, cropping from the region's origin
constexpr uint32_t CTLIMG_STYLE_FIT = 0x8000;         // fit inside, centred

constexpr unsigned CTLIMG_LAYER = 5;

struct CtlImageListRec
{
    HFrameImageList imageList;
    uint32_t imageIndex;
};

struct CtlImgRec
{
    HGrTexture texture;
    Vec2 uvExtent;
    Vec2 uvOrigin;
    Vec2 size;
};

struct CtlImgMaterialRec
{
    HGrMaterial material;
    Vec2 uvExtent;
    Vec2 uvOrigin;
    Vec2 size;
};

struct CtlImgPointMsg
{
    float x, y;
    Vec2* result;
};

struct CtlImgTexTransform
{
    uint32_t stage;
    float axes[3][4];
};

struct CtlImgTransformsMsg
{
    uint32_t count;
    const CtlImgTexTransform* transforms;
};

uintptr_t CtlImageListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
uintptr_t CtlImgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

void CtlImgSetTexture(unsigned frameId, HGrTexture texture, const Vec2& size, const Vec2& uvExtent,
                      const Vec2& uvOrigin);
void CtlImgSetMaterial(unsigned frameId, HGrMaterial material, const Vec2& size,
                       const Vec2& uvExtent, const Vec2& uvOrigin);
// The image's texture in a material of one blended stage, as the image controls draw it.
HGrMaterial CtlImgMaterialFromTexture(HGrTexture texture);
