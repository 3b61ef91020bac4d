// Texture sheets: the partition tree, the sheet object and its allocation records.
#include "Engine/Gr/GrTextureSheet.h"
#include "Engine/Gr/GrTextureLocal.h"

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Prop.h"

#include <cstddef>

// ---- The partition tree -----------------------------------------------------------------------

// The record of an allocated rectangle lives in its leaf while the sheet lives; a sheet that goes
// first gives each live rectangle's texture a record of its own on the heap.
struct CIGrTextureSheetAlloc
{
    CIGrTextureSheet* m_sheet; // null in the record of a rectangle whose sheet is gone
    CIGrTexture* m_texture;    // the rectangle's texture object
};

class CIGrRectangleSheet
{
public:
    // One cache line. The two children of a split are made together and sit side by side.
    struct Node
    {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;

        uint32_t guardValue;
        uint32_t used;
        uint32_t x0, y0, x1, y1;
        // The largest width and the largest height of a free leaf below (each on its own): a
        // search skips a subtree that cannot hold the request, and so finds the leaf a full walk
        // would find.
        uint32_t fitW, fitH;
        Node* parent;
        Node* child; // child[0] and child[1]; null for a leaf
        CIGrTextureSheetAlloc record; // of a used leaf
    };
    static_assert(sizeof(Node) == 64);

    explicit CIGrRectangleSheet(Coord2u dims);
    ~CIGrRectangleSheet();
    CIGrRectangleSheet(const CIGrRectangleSheet&) = delete;
    CIGrRectangleSheet& operator=(const CIGrRectangleSheet&) = delete;

    // A leaf of exactly w x h, marked used unless probing; null when none can be made.
    Node* FindRect(uint32_t w, uint32_t h, Node* node, int probe);
    // Frees a leaf and merges free siblings upwards.
    void FreeRect(Node* node);
    static Node* NodeOf(CIGrTextureSheetAlloc* record)
    {
        return (Node*)((char*)record - offsetof(Node, record));
    }
    // Calls `proc` for every used leaf.
    template <typename F>
    static void ForUsed(Node* node, const F& proc)
    {
        if (node->child)
        {
            ForUsed(&node->child[0], proc);
            ForUsed(&node->child[1], proc);
        }
        else if (node->used)
            proc(node);
    }

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    Node* m_root;

private:
    // Two nodes side by side, of the rectangles (x0, y0, x1, y1) and (x2, y2, x3, y3).
    Node* NewPair(Node* parent, const uint32_t (&a)[4], const uint32_t (&b)[4]);
    Node* Find(uint32_t w, uint32_t h, Node* node, int probe);
    // The fit of a node from its own state, then of each ancestor in turn.
    static void UpdateFit(Node* node);

    // Node pairs come from a pool of the sheet's own, seeded with blocks inside the sheet, so that
    // a sheet of a few dozen rectangles makes no allocation and keeps its tree together.
    static constexpr unsigned INLINE_PAIRS = 24;
    Node m_inlinePairs[INLINE_PAIRS][2];
    CPool m_pool{};
};

CIGrRectangleSheet::CIGrRectangleSheet(Coord2u dims)
    : m_totalTexels(dims.x * dims.y), m_freeTexels(dims.x * dims.y)
{
    for (unsigned i = INLINE_PAIRS; i-- > 0;)
        PoolFree(&m_pool, m_inlinePairs[i]); // PoolDestroy frees only the chunks
    // The root takes the first node of a pair of its own.
    m_root = NewPair(nullptr, {0, 0, dims.x, dims.y}, {0, 0, 0, 0});
}

CIGrRectangleSheet::~CIGrRectangleSheet()
{
    PoolDestroy(&m_pool);
    m_root = nullptr;
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::NewPair(Node* parent, const uint32_t (&a)[4],
                                                      const uint32_t (&b)[4])
{
    Node* pair = (Node*)PoolAlloc(&m_pool, 2 * sizeof(Node), "CIGrRectangleSheet::Node");
    for (unsigned i = 0; i < 2; ++i)
    {
        const uint32_t(&r)[4] = i ? b : a;
        pair[i] = {Node::GUARD_VALUE, 0, r[0], r[1], r[2], r[3], r[2] - r[0], r[3] - r[1], parent, nullptr, {}};
    }
    return pair;
}

void CIGrRectangleSheet::UpdateFit(Node* node)
{
    for (; node; node = node->parent)
    {
        if (node->child)
        {
            const Node* c = node->child;
            node->fitW = c[0].fitW > c[1].fitW ? c[0].fitW : c[1].fitW;
            node->fitH = c[0].fitH > c[1].fitH ? c[0].fitH : c[1].fitH;
        }
        else if (node->used)
            node->fitW = node->fitH = 0;
        else
        {
            node->fitW = node->x1 - node->x0;
            node->fitH = node->y1 - node->y0;
        }
    }
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::FindRect(uint32_t w, uint32_t h, Node* node, int probe)
{
    Node* found = Find(w, h, node, probe);
    if (found)
        UpdateFit(found); // the leaf taken and the splits on its path
    return found;
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::Find(uint32_t w, uint32_t h, Node* node, int probe)
{
    for (;;)
    {
        if (node->fitW < w || node->fitH < h)
            return nullptr;
        if (Node* c = node->child)
        {
            // A child of exactly the height asked for is tried first: rows fill before new rows open.
            const int first = h == c[0].y1 - c[0].y0 ? 0 : 1;
            if (Node* found = Find(w, h, &c[first], probe))
                return found;
            node = &c[1 - first];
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
        const bool isFirstChild = node->parent && node->parent->child == node;
        if (h == nh || (isFirstChild && w != nw))
            node->child = NewPair(node, {node->x0, node->y0, node->x0 + w, node->y1},
                                  {node->x0 + w, node->y0, node->x1, node->y1});
        else
            node->child = NewPair(node, {node->x0, node->y0, node->x1, node->y0 + h},
                                  {node->x0, node->y0 + h, node->x1, node->y1});
        node = node->child;
    }
}

void CIGrRectangleSheet::FreeRect(Node* node)
{
    const uint32_t rootTexels = (m_root->x1 - m_root->x0) * (m_root->y1 - m_root->y0);
    for (;;)
    {
        ASSERT_TEXT(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
        ASSERT_TEXT(!node->child, "!node->child[0] && !node->child[1]");
        if (node->used)
        {
            m_freeTexels += (node->x1 - node->x0) * (node->y1 - node->y0);
            ASSERT_TEXT(m_freeTexels <= rootTexels, "m_freeTexels <= rootWidth * rootHeight");
        }
        node->used = 0;
        Node* parent = node->parent;
        if (!parent)
            break;
        const Node* sibling = &parent->child[parent->child == node ? 1 : 0];
        if (sibling->child || sibling->used)
            break;
        parent->child[0].guardValue = parent->child[1].guardValue = 0;
        PoolFree(&m_pool, parent->child);
        parent->child = nullptr;
        node = parent;
    }
    UpdateFit(node);
}

// ---- Sheets -----------------------------------------------------------------------------------

class CIGrTextureSheet final : public CRefObject
{
public:
    CIGrTextureSheet(Coord2u dims, unsigned format, uint32_t flags)
        : m_flags(flags), m_format(format), m_rects(dims)
    {
    }
    ~CIGrTextureSheet() override;

    // Sheets come from a pool of their own (graphics thread only).
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    CIGrTexture2dData* Data() { return static_cast<CIGrTexture2dData*>(GetTexture()->m_data); }
    CIGrTexture* GetTexture();
    // The rectangle and its record for a texture object still to be made.
    CIGrTextureSheetAlloc* Allocate(Coord2u dims, ImgRect* rect);
    CIGrTexture* MakeObject(CIGrTextureSheetAlloc* alloc);
    void ProcessSheetBlt(void* const* bits, unsigned format, Coord2u bitsDims, unsigned levels,
                         Coord2u pos, Coord2u dims);

    uint32_t m_flags;
    unsigned m_format;
    CIGrRectangleSheet m_rects;
    CIGrTexture* m_texture = nullptr;
};

namespace
{

CPool s_sheetPool;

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

void* CIGrTextureSheet::operator new(size_t size)
{
    return PoolAlloc(&s_sheetPool, size, "CIGrTextureSheet");
}

void CIGrTextureSheet::operator delete(void* block, size_t)
{
    PoolFree(&s_sheetPool, block);
}

CIGrTextureSheet::~CIGrTextureSheet()
{
    if (m_texture)
        m_texture->DecRef();
    m_texture = nullptr;
    // Live rectangles die with the tree; their textures, closed later, only free their records.
    CIGrRectangleSheet::ForUsed(m_rects.m_root, [](CIGrRectangleSheet::Node* node) {
        if (CIGrTexture* texture = node->record.m_texture)
            IGrTextureSetReleaseCallback(texture, IGrTextureSheetReleaseProc,
                                         new CIGrTextureSheetAlloc{nullptr, texture});
    });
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
    node->record = {this, nullptr};
    return &node->record;
}

CIGrTexture* CIGrTextureSheet::MakeObject(CIGrTextureSheetAlloc* alloc)
{
    CIGrTexture* texture = IGrTextureCreateObject(m_texture->m_data, 0);
    IGrTextureSetReleaseCallback(texture, IGrTextureSheetReleaseProc, alloc);
    alloc->m_texture = texture;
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
    if (CIGrTextureSheet* sheet = alloc->m_sheet)
    {
        alloc->m_texture = nullptr;
        sheet->m_rects.FreeRect(CIGrRectangleSheet::NodeOf(alloc)); // the record goes with it
    }
    else
        delete alloc;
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
