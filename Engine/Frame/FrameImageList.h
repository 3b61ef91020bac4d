// Image lists: many small images of one size (icons, portraits, item pictures) packed into pages
// of textures, handed out by index as a page material and the image's texture rectangle so that
// frames draw them (FrameAddImage, FrameContent.h). A list is built over one art file that holds
// the images in a grid, or starts empty (one image per page of the image size rounded up to a
// power of two, at most 512) and is filled by copying from other textures. A list may have a
// second layer of pages drawn over the first in the same material.
//
// Lists are handles (HFrameImageList, closed with HandleClose); the list lives while a handle
// does. Page textures and materials are made on first use and shared by every image of the page.
// Indices are handed out in order and freed ones reused last first; using an index that was never
// handed out or was freed is an assertion. An empty list whose images do not fit the 512-texel
// page is refused: creation logs and returns a null handle.
//
// Frame-system thread only.
#pragma once

#include "Engine/Frame/Frame.h"

struct Coord2u;
struct ImgRect;

constexpr unsigned FRAME_IMAGE_LIST_LAYERS = 2;
constexpr uint32_t FRAME_IMAGE_LIST_PAGE_MAX = 512;

HFrameImageList FrameImageListCreate(unsigned format, uint32_t texOp, uint32_t texFlags,
                                     const Coord2u& imgDims, const Coord2u& artDims,
                                     const char16_t* artFilename, unsigned imageCount);
HFrameImageList FrameImageListCreateEmpty(unsigned format, uint32_t texOp, uint32_t texFlags,
                                          const Coord2u& imgDims);
void FrameImageListAddLayer(HFrameImageList list, unsigned format, uint32_t texOp,
                            uint32_t texFlags);
void FrameImageListSetMaterialParams(HFrameImageList list, uint32_t flags, uint32_t sortValue);
unsigned FrameImageListAllocIndex(HFrameImageList list);
void FrameImageListFreeIndex(HFrameImageList list, unsigned index);
Vec2 FrameImageListGetDims(HFrameImageList list);
// The page material (a new reference the caller closes) and the image's texture rectangle: its
// top-left corner and size in texture coordinates, inset by half a texel.
HGrMaterial FrameImageListGetImage(HFrameImageList list, unsigned index, Vec2* texDims,
                                   Vec2* texPos);
// A new ARGB 8888 texture of the image alone (layers blended), power-of-two sized.
HGrTexture FrameImageListExtractImage(HFrameImageList list, unsigned index, Vec2* texDims,
                                      Vec2* texPos);
// flags bit 1: write layer 1; bit 0 and the mode go to the texture copy.
void FrameImageListBlit(HFrameImageList list, unsigned index, HGrTexture source,
                        const Coord2u& sourcePos, uint32_t mode, uint32_t flags);
void FrameImageListBlitAt(HFrameImageList list, unsigned index, const Coord2u& offset,
                          HGrTexture source, const ImgRect& sourceRect, uint32_t mode,
                          uint32_t flags);
// Layer 0 of the source image into the layer of flags bit 1 of the destination image.
void FrameImageListCopy(HFrameImageList dstList, unsigned dstIndex, HFrameImageList srcList,
                        unsigned srcIndex, uint32_t flags);
// Where image `index` lies: its page and texel position (tests and diagnostics).
unsigned FrameImageListGetPlacement(HFrameImageList list, unsigned index, Coord2u* position);
