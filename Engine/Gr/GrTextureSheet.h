// Texture sheets: one 2D texture shared by many small images. A caller asks for a rectangle of
// a size and receives a texture handle for the sheet's texture with the rectangle's position;
// closing that handle gives the rectangle back. Rectangles come from a partition tree over the
// sheet whose nodes split a rectangle in two and merge again as rectangles are freed.
//
// Handle sheets (HGrTextureSheet) are render targets for impostors; sheets made without a handle
// (the glyph pages of fonts) take uploaded images. A full sheet is not an error: allocation
// answers null. A sheet may go before the textures of its rectangles: the texture data lives on
// with them and closing them later frees only their records. Single thread (the graphics core's).
//
// Cost: a search skips the subtrees that cannot hold the request; sheets, their texture objects
// and the tree nodes of a sheet's first few dozen rectangles come from pools, so allocating and
// releasing a rectangle costs no heap allocation in the sheet (its handle comes from the handle
// table).
#pragma once

#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/MathTypes.h"

class CIGrTextureSheet;
struct CIGrTextureSheetAlloc;

// ARGB 8888 render target with DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS |
// GR_TEXTURE_FULL_DETAIL.
HGrTextureSheet GrTextureSheetCreate(Coord2u dims);
// A handle for the sheet's texture and the rectangle given; null when no rectangle is free.
HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, ImgRect* rect);
// 1 when a rectangle of dims can be had. A request of a quarter of the sheet or more answers 1
// as soon as enough texels are free, without searching the tree.
int GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims);
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
int GrTextureSheetIsFull(HGrTextureSheet sheet);

// ---- Inside the core (the glyph page pool) ----------------------------------------------------

// A sheet without a handle, held once for the caller.
CIGrTextureSheet* IGrTextureSheetCreate(Coord2u dims, unsigned format, uint32_t flags);
// Drops the caller's hold on a sheet made by IGrTextureSheetCreate; null is ignored.
void IGrTextureSheetDestroy(CIGrTextureSheet* sheet);
// Uploads rectangle (0, 0, dims) of `bits` (bitsDims, `levels` levels) into a new rectangle and
// answers a texture object holding one reference for the caller; null when no rectangle is free.
CIGrTexture* IGrTextureSheetAllocBits(CIGrTextureSheet* sheet, Coord2u dims, void* const* bits,
                                      unsigned format, Coord2u bitsDims, unsigned levels,
                                      ImgRect* rect);
// The same as closing the rectangle's texture.
void IGrTextureSheetRelease(CIGrTextureSheetAlloc* alloc);
// The allocation record behind a texture made for a rectangle (null for any other texture).
CIGrTextureSheetAlloc* IGrTextureSheetAllocOf(CIGrTexture* texture);
CIGrTexture* IGrTextureSheetGetTextureObject(CIGrTextureSheet* sheet);
uint32_t IGrTextureSheetGetFreeTexels(CIGrTextureSheet* sheet);
