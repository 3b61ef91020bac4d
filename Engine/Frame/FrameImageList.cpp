// Image lists: images of one size on pages of textures, with page materials made on first use.
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace
{

// Maps an image index by arithmetic to a page number and a texel position, then reads or writes
// the shared page texture and page material found there. Both creators build a CIFrameImageList
// behind a handle, and the other entry points turn the handle back into the object and check the
// index before placing it. Writes go through IWritablePage, which makes a missing texture and
// drops the page's cached material; FrameImageListGetImage builds that material again when next
// asked. Plain reads use IPage and make nothing. A second layer must be added before it is
// written, and material parameters set before the first image is fetched, because a cached
// material keeps the values it was made with.
constexpr uint32_t FRAME_IMAGE_TEXTURE_FLAGS = 112; // modifiable, no mip levels, full detail
constexpr uint32_t FRAME_IMAGE_LAYER_FLAGS = 0x180;
constexpr uint32_t FRAME_IMAGE_MATERIAL_FLAGS = 0x20003E0;

// State of one list, owned through its handle. m_pages[layer] and m_materials are both indexed by
// page number, so one material combines the same page of every layer. Either array may be shorter
// than the number of pages in use, or hold null entries, until something needs that page.
class CIFrameImageList final : public CRefObject
{
public:
    ~CIFrameImageList() override
    {
        ASSERT_TEXT(!m_refCount, "!m_refCount");
        // Pages can be written out of order, which leaves null entries in these arrays, hence the
        // closing call that is also used on empty slots. Materials handed out earlier are separate
        // references that their callers close.
        for (TArray<HGrTexture>& pages : m_pages)
            for (HGrTexture page : pages)
                HandleCloseSafe(page);
        for (HGrMaterial material : m_materials)
            HandleCloseSafe(material);
    }

    // Layers in use, counted from layer 0; the per-layer arrays below are meaningful only under
    // this count.
    uint32_t m_layerCount = 1;
    uint32_t m_format[FRAME_IMAGE_LIST_LAYERS] = {};
    uint32_t m_texOp[FRAME_IMAGE_LIST_LAYERS] = {};
    uint32_t m_texFlags[FRAME_IMAGE_LIST_LAYERS] = {};
    TArray<HGrTexture> m_pages[FRAME_IMAGE_LIST_LAYERS] = {TArray<HGrTexture>(64),
                                                          TArray<HGrTexture>(64)};
    TArray<HGrMaterial> m_materials{64};
    Coord2u m_imgDims = {};
    // Texel size shared by every page of every layer. IPlace divides by it, so it must be set, and
    // be no smaller than m_imgDims, before any index is placed.
    Coord2u m_pageDims = {};
    // One past the highest index ever handed out; it never goes down, since freed indices go to
    // m_freeIndices instead.
    uint32_t m_nextIndex = 0;
    TArray<uint32_t> m_freeIndices{64};
    uint32_t m_materialFlags = 0;
    uint32_t m_sortValue = 0;
};

// The cast does not check the object's type, so only handles made by IMake may come here. The text
// names the argument in the assertion, which lets FrameImageListCopy tell its two lists apart.
CIFrameImageList* IImageList(HFrameImageList handle, const char* text = "imgList")
{
    ASSERT_TEXT(handle, text);
    CIFrameImageList* list = static_cast<CIFrameImageList*>(HandleGetObject(handle));
    ASSERT_TEXT(list, "ptr");
    return list;
}

// Valid means below m_nextIndex and not waiting in m_freeIndices, which also catches freeing an
// index twice. The scan costs time in proportion to the number of freed indices.
void ICheckIndex(const CIFrameImageList* list, unsigned index)
{
    ASSERT_TEXT(index < list->m_nextIndex, "index < m_nextIndex");
    for (uint32_t freed : list->m_freeIndices)
        ASSERT_TEXT(index != freed, "index != *ptr");
}

// Fills pages row by row, left to right. With 32 x 32 images on 256 x 128 pages, a row holds 8 and
// a page 32, so index 43 is on page 1 as image 11 there, in column 3 of row 1, at texel {96, 32}.
// The divisions round down, so a strip too narrow for a whole image stays unused.
unsigned IPlace(const CIFrameImageList* list, unsigned index, Coord2u* pos)
{
    const uint32_t perRow = list->m_pageDims.x / list->m_imgDims.x;
    const uint32_t perPage = perRow * (list->m_pageDims.y / list->m_imgDims.y);
    const uint32_t onPage = index % perPage;
    *pos = {onPage % perRow * list->m_imgDims.x, onPage / perRow * list->m_imgDims.y};
    ASSERT_TEXT(pos->x < list->m_pageDims.x, "pos->x < m_pageDims.x");
    ASSERT_TEXT(pos->y < list->m_pageDims.y, "pos->y < m_pageDims.y");
    return index / perPage;
}

// Null both for a page past the end of the array and for one skipped when the array grew; callers
// take either as never written.
HGrTexture IPage(CIFrameImageList* list, unsigned layer, unsigned page)
{
    TArray<HGrTexture>& pages = list->m_pages[layer];
    return page < pages.Count() ? pages[page] : HGrTexture();
}

// The page texture of a layer, made before its first write; the page's material is rebuilt.
HGrTexture IWritablePage(CIFrameImageList* list, unsigned layer, unsigned page)
{
    TArray<HGrTexture>& pages = list->m_pages[layer];
    if (page >= pages.Count())
        pages.SetCount(page + 1);
    if (!pages[page])
    {
        pages[page] = GrTextureCreateEmpty(list->m_format[layer], list->m_pageDims, 0,
                                           FRAME_IMAGE_TEXTURE_FLAGS);
        // The cached material was built from the layers that had a texture at that time, so it
        // lacks this new one. Clearing the slot makes FrameImageListGetImage build another; a
        // caller still holding the old material has to fetch the image again to see the new layer.
        // Later writes to the same texture need no rebuild.
        if (page < list->m_materials.Count() && list->m_materials[page])
        {
            HandleClose(list->m_materials[page]);
            list->m_materials[page] = HGrMaterial();
        }
    }
    return pages[page];
}

// Smallest power of two not below the value: 48 gives 64, 64 stays 64, and 0 gives 1. The value
// must not exceed 2^31, the largest power that p can hold.
uint32_t IPow2(uint32_t value)
{
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

// Sets up layer 0 only. m_pageDims is still zero on return, so each creator must fill it in before
// the list is used.
HFrameImageList IMake(unsigned format, uint32_t texOp, uint32_t texFlags, Coord2u imgDims)
{
    CIFrameImageList* list = new CIFrameImageList;
    list->m_format[0] = format;
    list->m_texOp[0] = texOp;
    list->m_texFlags[0] = texFlags | FRAME_IMAGE_LAYER_FLAGS;
    list->m_imgDims = imgDims;
    return HandleCreate<HFrameImageList>(list);
}

} // namespace

HFrameImageList FrameImageListCreate(unsigned format, uint32_t texOp, uint32_t texFlags,
                                     const Coord2u& imgDims, const Coord2u& artDims,
                                     const char16_t* artFilename, unsigned imageCount)
{
    ASSERT_TEXT(artFilename, "artFilename");
    ASSERT_TEXT(imgDims.x, "imgDims.x");
    ASSERT_TEXT(imgDims.y, "imgDims.y");
    ASSERT_TEXT(artDims.x >= imgDims.x, "artDims.x >= imgDims.x");
    ASSERT_TEXT(artDims.y >= imgDims.y, "artDims.y >= imgDims.y");
    const HFrameImageList handle = IMake(format, texOp, texFlags, imgDims);
    CIFrameImageList* list = IImageList(handle);
    list->m_pageDims = artDims;
    // The images in the art count as already handed out, so they can be used at once and the first
    // new index is imageCount. Indices that fall beyond the art's grid land on further pages of
    // the same size, made blank when first needed.
    list->m_nextIndex = imageCount;
    list->m_pages[0].Add(GrTextureCreateFromFile(artFilename, FRAME_IMAGE_TEXTURE_FLAGS));
    return handle;
}

HFrameImageList FrameImageListCreateEmpty(unsigned format, uint32_t texOp, uint32_t texFlags,
                                          const Coord2u& imgDims)
{
    ASSERT_TEXT(imgDims.x, "imgDims.x");
    ASSERT_TEXT(imgDims.y, "imgDims.y");
    // A page holds at least one image; a larger one would leave no room for any.
    if (imgDims.x > FRAME_IMAGE_LIST_PAGE_MAX || imgDims.y > FRAME_IMAGE_LIST_PAGE_MAX)
    {
        LogMsg(LOG_ERROR, "Frame image list: images of %u x %u do not fit a %u-texel page",
               imgDims.x, imgDims.y, FRAME_IMAGE_LIST_PAGE_MAX);
        return HFrameImageList();
    }
    const HFrameImageList handle = IMake(format, texOp, texFlags, imgDims);
    // Rounding up gives less than twice the image size each way, so exactly one image fits and the
    // index equals the page number. A 48 x 20 image gets a 64 x 32 page.
    IImageList(handle)->m_pageDims = {IPow2(imgDims.x), IPow2(imgDims.y)};
    return handle;
}

// Only records the layer's settings; its pages appear one by one as images are written to it, and
// a page without one is drawn from layer 0 alone.
void FrameImageListAddLayer(HFrameImageList handle, unsigned format, uint32_t texOp,
                            uint32_t texFlags)
{
    CIFrameImageList* list = IImageList(handle);
    const unsigned layer = list->m_layerCount;
    ASSERT_TEXT(layer < FRAME_IMAGE_LIST_LAYERS, "layer < LAYERS");
    list->m_format[layer] = format;
    list->m_texOp[layer] = texOp;
    list->m_texFlags[layer] = texFlags | FRAME_IMAGE_LAYER_FLAGS;
    ++list->m_layerCount;
}

void FrameImageListSetMaterialParams(HFrameImageList handle, uint32_t flags, uint32_t sortValue)
{
    CIFrameImageList* list = IImageList(handle);
    list->m_materialFlags = flags;
    list->m_sortValue = sortValue;
}

// After handing out 0, 1 and 2 and freeing 1 then 0, the next calls give 0, 1 and 3. A reused
// index still shows its former pixels until it is written, as freeing does not touch the page.
unsigned FrameImageListAllocIndex(HFrameImageList handle)
{
    CIFrameImageList* list = IImageList(handle);
    if (list->m_freeIndices.Count())
        return list->m_freeIndices.Pop();
    return list->m_nextIndex++;
}

void FrameImageListFreeIndex(HFrameImageList handle, unsigned index)
{
    CIFrameImageList* list = IImageList(handle);
    ICheckIndex(list, index);
    list->m_freeIndices.Add(index);
}

Vec2 FrameImageListGetDims(HFrameImageList handle)
{
    const CIFrameImageList* list = IImageList(handle);
    return {(float)list->m_imgDims.x, (float)list->m_imgDims.y};
}

unsigned FrameImageListGetPlacement(HFrameImageList handle, unsigned index, Coord2u* position)
{
    const CIFrameImageList* list = IImageList(handle);
    ICheckIndex(list, index);
    return IPlace(list, index, position);
}

HGrMaterial FrameImageListGetImage(HFrameImageList handle, unsigned index, Vec2* texDims,
                                   Vec2* texPos)
{
    CIFrameImageList* list = IImageList(handle);
    ASSERT_TEXT(texDims, "texDims");
    ASSERT_TEXT(texPos, "texPos");
    ICheckIndex(list, index);
    Coord2u pos;
    const unsigned page = IPlace(list, index, &pos);
    // The rectangle runs between the centres of the outermost texels, which keeps filtering from
    // mixing in neighbours on the page. For a 32-texel image at x 96 on a 256-texel page, it
    // starts at 96.5 / 256 and is 31 / 256 wide, ending at 127.5.
    const float pw = (float)list->m_pageDims.x, ph = (float)list->m_pageDims.y;
    *texDims = {(float)(list->m_imgDims.x - 1) / pw, (float)(list->m_imgDims.y - 1) / ph};
    *texPos = {(float)pos.x / pw + 0.5f / pw, (float)pos.y / ph + 0.5f / ph};

    if (page >= list->m_materials.Count())
        list->m_materials.SetCount(page + 1);
    if (!list->m_materials[page])
    {
        HGrTexture textures[FRAME_IMAGE_LIST_LAYERS];
        int32_t ops[FRAME_IMAGE_LIST_LAYERS];
        uint32_t flags[FRAME_IMAGE_LIST_LAYERS];
        // Layers without a texture for this page are skipped and the rest packed together, so
        // count, not the layer number, indexes the three arrays.
        unsigned count = 0;
        for (unsigned layer = 0; layer < list->m_layerCount; ++layer)
            if (const HGrTexture texture = IPage(list, layer, page))
            {
                textures[count] = texture;
                ops[count] = (int32_t)list->m_texOp[layer];
                flags[count++] = list->m_texFlags[layer];
            }
        if (!count)
        {
            // An image never written: its page, blank, stands in until it is.
            textures[0] = IWritablePage(list, 0, page);
            ops[0] = (int32_t)list->m_texOp[0];
            flags[count++] = list->m_texFlags[0];
        }
        list->m_materials[page] =
            GrMaterialCreate(count, textures, ops, flags, nullptr, nullptr,
                             list->m_materialFlags | FRAME_IMAGE_MATERIAL_FLAGS, list->m_sortValue);
    }
    // The list keeps its own reference for the other images of the page, so the caller closing its
    // copy leaves the cache intact.
    return HandleDuplicate(list->m_materials[page]);
}

HGrTexture FrameImageListExtractImage(HFrameImageList handle, unsigned index, Vec2* texDims,
                                      Vec2* texPos)
{
    CIFrameImageList* list = IImageList(handle);
    ICheckIndex(list, index);
    Coord2u pos;
    const unsigned page = IPlace(list, index, &pos);
    // The result has its own size, so its texture coordinates differ from those of the page: a 48
    // x 20 image in a 64 x 32 texture spans 47 / 64 by 19 / 32. Either output pointer may be null.
    const Coord2u size = {IPow2(list->m_imgDims.x), IPow2(list->m_imgDims.y)};
    if (texPos)
        *texPos = {0.5f / (float)size.x, 0.5f / (float)size.y};
    if (texDims)
        *texDims = {(float)(list->m_imgDims.x - 1) / (float)size.x,
                    (float)(list->m_imgDims.y - 1) / (float)size.y};
    const HGrTexture result =
        GrTextureCreateEmpty(GR_FORMAT_ARGB8888, size, 0, FRAME_IMAGE_TEXTURE_FLAGS);
    const ImgRect rect = {pos.x, pos.y, pos.x + list->m_imgDims.x, pos.y + list->m_imgDims.y};
    // The first layer found overwrites the new texture and later ones blend over it. If no layer
    // has the page, nothing is copied and the texture is returned as created.
    bool first = true;
    for (unsigned layer = 0; layer < list->m_layerCount; ++layer)
        if (const HGrTexture source = IPage(list, layer, page))
        {
            GrTextureBltRect(result, {0, 0}, source, rect, 0, first ? 0u : (unsigned)GR_BLT_BLEND);
            first = false;
        }
    return result;
}

void FrameImageListBlitAt(HFrameImageList handle, unsigned index, const Coord2u& offset,
                          HGrTexture source, const ImgRect& sourceRect, uint32_t mode,
                          uint32_t flags)
{
    CIFrameImageList* list = IImageList(handle);
    ICheckIndex(list, index);
    // Flags of 3 write layer 1 and pass 1 on to the copy; higher bits are ignored. The offset
    // counts from the image's own corner, and the caller keeps offset plus rectangle size within
    // the image, since neighbours may share the page.
    const unsigned layer = (flags >> 1) & 1;
    ASSERT_TEXT(layer < list->m_layerCount, "layer < m_layerCount");
    Coord2u pos;
    const unsigned page = IPlace(list, index, &pos);
    const HGrTexture target = IWritablePage(list, layer, page);
    GrTextureBltRect(target, {pos.x + offset.x, pos.y + offset.y}, source, sourceRect, mode,
                     flags & 1);
}

void FrameImageListBlit(HFrameImageList handle, unsigned index, HGrTexture source,
                        const Coord2u& sourcePos, uint32_t mode, uint32_t flags)
{
    // Reads exactly one image's worth of texels from sourcePos, so the whole image is replaced.
    const Coord2u img = IImageList(handle)->m_imgDims;
    FrameImageListBlitAt(handle, index, {0, 0}, source,
                         {sourcePos.x, sourcePos.y, sourcePos.x + img.x, sourcePos.y + img.y},
                         mode, flags);
}

void FrameImageListCopy(HFrameImageList dstHandle, unsigned dstIndex, HFrameImageList srcHandle,
                        unsigned srcIndex, uint32_t flags)
{
    CIFrameImageList* dst = IImageList(dstHandle, "dstList");
    CIFrameImageList* src = IImageList(srcHandle, "srcList");
    ASSERT_TEXT(dst->m_imgDims.x == src->m_imgDims.x && dst->m_imgDims.y == src->m_imgDims.y,
                "m_imgDims == srcList.m_imgDims");
    ICheckIndex(src, srcIndex);
    Coord2u srcPos;
    const unsigned srcPage = IPlace(src, srcIndex, &srcPos);
    const HGrTexture source = IPage(src, 0, srcPage);
    // The destination keeps its pixels in this case, and its index is not checked, as that happens
    // in FrameImageListBlitAt.
    if (!source)
        return; // nothing was ever written there
    FrameImageListBlitAt(dstHandle, dstIndex, {0, 0}, source,
                         {srcPos.x, srcPos.y, srcPos.x + src->m_imgDims.x,
                          srcPos.y + src->m_imgDims.y},
                         0, flags);
}
