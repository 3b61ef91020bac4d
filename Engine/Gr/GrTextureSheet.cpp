// Texture sheets: the partition tree, the sheet object and its allocation records.
#include "Engine/Gr/GrTextureSheet.h"
#include "Engine/Gr/GrTextureLocal.h"

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Prop.h"

// ---- The partition tree -----------------------------------------------------------------------

class CIGrRectangleSheet
{
public:
    struct Node
    {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;

        uint32_t guardValue;
        Node* parent;
        Node* child[2];
        uint32_t used;
        uint32_t x0, y0, x1, y1;
    };

    explicit CIGrRectangleSheet(Coord2u dims);
    ~CIGrRectangleSheet();
    CIGrRectangleSheet(const CIGrRectangleSheet&) = delete;
    CIGrRectangleSheet& operator=(const CIGrRectangleSheet&) = delete;

    // A leaf of exactly w x h, marked used unless probing; null when none can be made.
    Node* FindRect(uint32_t w, uint32_t h, Node* node, int probe);
    // Frees a leaf and merges free siblings upwards.
    void FreeRect(Node* node);

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    Node* m_root;

private:
    Node* NewNode(Node* parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

    CPool m_pool{};
};

CIGrRectangleSheet::CIGrRectangleSheet(Coord2u dims)
    : m_totalTexels(dims.x * dims.y), m_freeTexels(dims.x * dims.y)
{
    m_root = NewNode(nullptr, 0, 0, dims.x, dims.y);
}

CIGrRectangleSheet::~CIGrRectangleSheet()
{
    // Every node lives in the pool: destroying it returns them all.
    PoolDestroy(&m_pool);
    m_root = nullptr;
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::NewNode(Node* parent, uint32_t x0, uint32_t y0,
                                                      uint32_t x1, uint32_t y1)
{
    Node* node = (Node*)PoolAlloc(&m_pool, sizeof(Node), "CIGrRectangleSheet::Node");
    *node = {Node::GUARD_VALUE, parent, {nullptr, nullptr}, 0, x0, y0, x1, y1};
    return node;
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::FindRect(uint32_t w, uint32_t h, Node* node, int probe)
{
    for (;;)
    {
        if (node->child[0])
        {
            ASSERT_TEXT(node->child[1], "node->child[1]");
            // A child of exactly the height asked for is tried first: rows fill before new rows open.
            const int first = h == node->child[0]->y1 - node->child[0]->y0 ? 0 : 1;
            if (Node* found = FindRect(w, h, node->child[first], probe))
                return found;
            node = node->child[1 - first];
            continue;
        }
        const uint32_t nw = node->x1 - node->x0;
        const uint32_t nh = node->y1 - node->y0;
        if (node->used || nw < w || nh < h)
            return nullptr;
        if (nw == w && nh == h)
        {
            if (!probe)
                node->used = 1;
            return node;
        }
        const bool isFirstChild = node->parent && node->parent->child[0] == node;
        if (h == nh || (isFirstChild && w != nw))
        {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x0 + w, node->y1);
            node->child[1] = NewNode(node, node->x0 + w, node->y0, node->x1, node->y1);
        }
        else
        {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x1, node->y0 + h);
            node->child[1] = NewNode(node, node->x0, node->y0 + h, node->x1, node->y1);
        }
        node = node->child[0];
    }
}

void CIGrRectangleSheet::FreeRect(Node* node)
{
    const uint32_t rootTexels = (m_root->x1 - m_root->x0) * (m_root->y1 - m_root->y0);
    for (;;)
    {
        ASSERT_TEXT(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
        ASSERT_TEXT(!node->child[0] && !node->child[1], "!node->child[0] && !node->child[1]");
        if (node->used)
        {
            m_freeTexels += (node->x1 - node->x0) * (node->y1 - node->y0);
            ASSERT_TEXT(m_freeTexels <= rootTexels, "m_freeTexels <= rootWidth * rootHeight");
        }
        node->used = 0;
        Node* parent = node->parent;
        if (!parent)
            return;
        Node* sibling = parent->child[parent->child[0] == node ? 1 : 0];
        if (sibling->child[0] || sibling->used)
            return;
        for (Node* child : parent->child)
        {
            child->guardValue = 0;
            PoolFree(&m_pool, child);
        }
        parent->child[0] = parent->child[1] = nullptr;
        node = parent;
    }
}

// ---- Sheets -----------------------------------------------------------------------------------

struct CIGrTextureSheetAlloc
{
    TLink m_link; // first: the sheet's allocation list
    CIGrRectangleSheet::Node* m_node = nullptr;
    CIGrTextureSheet* m_sheet = nullptr; // null once the sheet is gone
};

class CIGrTextureSheet final : public CRefObject
{
public:
    CIGrTextureSheet(Coord2u dims, unsigned format, uint32_t flags)
        : m_allocs(LinkOffsetOf(&CIGrTextureSheetAlloc::m_link)), m_flags(flags), m_format(format),
          m_rects(dims)
    {
    }
    ~CIGrTextureSheet() override;

    CIGrTexture2dData* Data() { return static_cast<CIGrTexture2dData*>(GetTexture()->m_data); }
    CIGrTexture* GetTexture();
    // The rectangle and its record for a texture object still to be made.
    CIGrTextureSheetAlloc* Allocate(Coord2u dims, ImgRect* rect);
    CIGrTexture* MakeObject(CIGrTextureSheetAlloc* alloc);
    void ProcessSheetBlt(void* const* bits, unsigned format, Coord2u bitsDims, unsigned levels,
                         Coord2u pos, Coord2u dims);

    TList<CIGrTextureSheetAlloc> m_allocs;
    uint32_t m_flags;
    unsigned m_format;
    CIGrRectangleSheet m_rects;
    TArray<CIGrTextureSheetAlloc*> m_freeAllocs{64};
    CIGrTexture* m_texture = nullptr;
};

namespace
{

void IGrTextureSheetReleaseProc(CIGrTexture*, void* userData)
{
    IGrTextureSheetRelease((CIGrTextureSheetAlloc*)userData);
}

CIGrTextureSheet* IGrTextureSheetFromHandle(HGrTextureSheet sheet)
{
    CIGrTextureSheet* ptr = static_cast<CIGrTextureSheet*>(HandleGetObject(sheet));
    ASSERT_TEXT(ptr, "ptr");
    return ptr;
}

HGrTexture IGrTextureSheetMakeHandle(CIGrTexture* texture)
{
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrTexture>(texture);
}

} // namespace

CIGrTextureSheet::~CIGrTextureSheet()
{
    if (m_texture)
        m_texture->DecRef();
    m_texture = nullptr;
    for (CIGrTextureSheetAlloc* alloc : m_freeAllocs)
        delete alloc;
    m_freeAllocs.Clear();
    // Live rectangles die with the tree; their textures, closed later, only free their records.
    while (CIGrTextureSheetAlloc* alloc = m_allocs.Head())
    {
        alloc->m_sheet = nullptr;
        alloc->m_node = nullptr;
        alloc->m_link.Unlink();
    }
}

CIGrTexture* CIGrTextureSheet::GetTexture()
{
    if (m_texture)
        return m_texture;
    CIGrTexture2dData* data = new CIGrTexture2dData(m_flags | GR_TEXTURE_ENABLE_MODIFICATION);
    const CIGrRectangleSheet::Node* root = m_rects.m_root;
    data->m_dims = {root->x1 - root->x0, root->y1 - root->y0};
    data->m_format = m_format;
    data->m_levels = data->CalcLevels(data->m_dims, (m_flags & GR_TEXTURE_NO_MIPMAP) ? 1 : 0);
    data->m_ready = 1;
    data->MarkDirty();
    m_texture = IGrTextureCreateObject(data, 0);
    m_texture->IncRef();
    return m_texture;
}

CIGrTextureSheetAlloc* CIGrTextureSheet::Allocate(Coord2u dims, ImgRect* rect)
{
    ASSERT_TEXT(rect, "rect");
    const uint32_t texels = dims.x * dims.y;
    if (texels > m_rects.m_freeTexels)
        return nullptr;
    CIGrRectangleSheet::Node* node = m_rects.FindRect(dims.x, dims.y, m_rects.m_root, 0);
    if (!node)
        return nullptr;
    m_rects.m_freeTexels -= texels;
    *rect = {node->x0, node->y0, node->x1, node->y1};
    GetTexture();
    CIGrTextureSheetAlloc* alloc = m_freeAllocs.Count() ? m_freeAllocs.Pop() : new CIGrTextureSheetAlloc;
    alloc->m_sheet = this;
    alloc->m_node = node;
    m_allocs.Link(alloc, LIST_LINK_BEFORE);
    return alloc;
}

CIGrTexture* CIGrTextureSheet::MakeObject(CIGrTextureSheetAlloc* alloc)
{
    CIGrTexture* texture = IGrTextureCreateObject(m_texture->m_data, 0);
    IGrTextureSetReleaseCallback(texture, IGrTextureSheetReleaseProc, alloc);
    return texture;
}

void CIGrTextureSheet::ProcessSheetBlt(void* const* bits, unsigned format, Coord2u bitsDims,
                                       unsigned levels, Coord2u pos, Coord2u dims)
{
    CIGrTexture2dData* data = Data();
    ASSERT_TEXT(data->m_ready, "m_ready");
    const bool newBits = !data->m_bits;
    if (newBits)
    {
        data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
        ASSERT(data->m_bits);
    }
    const unsigned n = data->m_levels < levels ? data->m_levels : levels;
    ImgBltRect(data->m_bits, nullptr, data->m_format, pos, data->m_dims, nullptr, bits, nullptr,
               format, {0, 0, dims.x, dims.y}, bitsDims, nullptr, n, 0, nullptr);
    if (newBits)
        data->MarkDirty();
    else
        data->MarkDirtyRect({pos.x, pos.y, pos.x + dims.x, pos.y + dims.y});
}

// ---- Entry points -----------------------------------------------------------------------------

HGrTextureSheet GrTextureSheetCreate(Coord2u dims)
{
    CIGrTextureSheet* sheet = new CIGrTextureSheet(
        dims, GR_FORMAT_ARGB8888,
        DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL);
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrTextureSheet>(sheet);
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheetHandle, Coord2u dims, ImgRect* rect)
{
    CIGrTextureSheet* sheet = IGrTextureSheetFromHandle(sheetHandle);
    CIGrTextureSheetAlloc* alloc = sheet->Allocate(dims, rect);
    if (!alloc)
        return HGrTexture();
    return IGrTextureSheetMakeHandle(sheet->MakeObject(alloc));
}

int GrTextureSheetCanFit(HGrTextureSheet sheetHandle, Coord2u dims)
{
    CIGrRectangleSheet& rects = IGrTextureSheetFromHandle(sheetHandle)->m_rects;
    const uint32_t texels = dims.x * dims.y;
    if (texels > rects.m_freeTexels)
        return 0;
    if (texels >= rects.m_totalTexels >> 2)
        return 1;
    CIGrRectangleSheet::Node* node = rects.FindRect(dims.x, dims.y, rects.m_root, 1);
    if (!node)
        return 0;
    rects.FreeRect(node); // merges the probe's splits back; the node was never used
    return 1;
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheetHandle)
{
    CIGrTexture* texture = IGrTextureSheetFromHandle(sheetHandle)->GetTexture();
    return IGrTextureSheetMakeHandle(texture);
}

int GrTextureSheetIsFull(HGrTextureSheet sheetHandle)
{
    return IGrTextureSheetFromHandle(sheetHandle)->m_rects.m_freeTexels == 0;
}

CIGrTextureSheet* IGrTextureSheetCreate(Coord2u dims, unsigned format, uint32_t flags)
{
    CIGrTextureSheet* sheet = new CIGrTextureSheet(dims, format, flags);
    sheet->IncRef();
    return sheet;
}

void IGrTextureSheetDestroy(CIGrTextureSheet* sheet)
{
    if (sheet)
        sheet->DecRef();
}

CIGrTexture* IGrTextureSheetAllocBits(CIGrTextureSheet* sheet, Coord2u dims, void* const* bits,
                                      unsigned format, Coord2u bitsDims, unsigned levels,
                                      ImgRect* rect)
{
    ASSERT_TEXT(dims.x <= bitsDims.x && dims.y <= bitsDims.y, "dataDims.x <= dims.x && dataDims.y <= dims.y");
    CIGrTextureSheetAlloc* alloc = sheet->Allocate(dims, rect);
    if (!alloc)
        return nullptr;
    if (sheet->m_flags & GR_TEXTURE_NO_MIPMAP)
        ASSERT_TEXT(levels == 1, "!mipLevels || levels == 1");
    sheet->ProcessSheetBlt(bits, format, bitsDims, levels, {rect->x0, rect->y0}, dims);
    CIGrTexture* texture = sheet->MakeObject(alloc);
    texture->IncRef();
    return texture;
}

void IGrTextureSheetRelease(CIGrTextureSheetAlloc* alloc)
{
    alloc->m_link.Unlink();
    CIGrTextureSheet* sheet = alloc->m_sheet;
    if (!sheet)
    {
        delete alloc;
        return;
    }
    sheet->m_rects.FreeRect(alloc->m_node);
    alloc->m_node = nullptr;
    sheet->m_freeAllocs.Push(alloc);
}

CIGrTextureSheetAlloc* IGrTextureSheetAllocOf(CIGrTexture* texture)
{
    return texture && texture->m_releaseCallback == IGrTextureSheetReleaseProc
               ? (CIGrTextureSheetAlloc*)texture->m_userData
               : nullptr;
}

CIGrTexture* IGrTextureSheetGetTextureObject(CIGrTextureSheet* sheet)
{
    return sheet->GetTexture();
}

uint32_t IGrTextureSheetGetFreeTexels(CIGrTextureSheet* sheet)
{
    return sheet->m_rects.m_freeTexels;
}
