// Texture sheets: the partition tree, the sheet object, its allocation records and the slots that
// hold the records with the rectangles' texture objects.
//
// Where the time goes: a sheet keeps everything of its rectangles in its own memory (the tree's
// node pairs, and one cache line per rectangle for its texture object and record), taken in
// order, so that making rectangles writes memory already near and a sheet's rectangles closed
// together read it together. Closing a rectangle's texture only counts its texels back and queues
// the rectangle: the tree takes the queued rectangles back before it is next searched, and not at
// all when the sheet goes first. The merges of a tree do not depend on the order of the frees, so
// the tree is the same as if each rectangle had gone back when its texture closed.
#include "Engine/Gr/GrTextureSheet.h"
#include "Engine/Gr/GrTextureLocal.h"

#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Prop.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// The steps of allocating a rectangle run once per rectangle: one function with them inlined
// keeps its values in registers.
#define GR_SHEET_INLINE inline __attribute__((always_inline))

namespace
{

void IGrPrefetchForWrite(const void* block, size_t bytes)
{
    for (size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch((const char*)block + at, 1);
}

// Blocks of one kind for one sheet: taken in order from the sheet itself, then from chunks of a
// pool all sheets share; blocks given back are taken again first. The chunks go back to the pool
// with the sheet, whatever their blocks still hold, so dropping a sheet never visits its blocks.
template <typename T, unsigned INLINE_COUNT, unsigned CHUNK_COUNT> class IGrSheetArena
{
public:
    IGrSheetArena() = default;
    ~IGrSheetArena() { Release(); }
    IGrSheetArena(const IGrSheetArena&) = delete;
    IGrSheetArena& operator=(const IGrSheetArena&) = delete;

    // The block after the one taken is fetched for writing at once: the next request, a
    // rectangle or two later, finds it in the cache.
    GR_SHEET_INLINE T* Take()
    {
        if (T* block = m_free)
        {
            m_free = *(T**)(void*)block;
            return block;
        }
        if (m_inlineTaken < INLINE_COUNT)
        {
            T* block = &m_inline[m_inlineTaken++];
            if (m_inlineTaken < INLINE_COUNT)
                IGrPrefetchForWrite(&m_inline[m_inlineTaken], sizeof(T));
            return block;
        }
        if (!m_chunks || m_chunkTaken == CHUNK_COUNT)
            NewChunk();
        T* block = &m_chunks->blocks[m_chunkTaken++];
        if (m_chunkTaken < CHUNK_COUNT)
            IGrPrefetchForWrite(&m_chunks->blocks[m_chunkTaken], sizeof(T));
        return block;
    }
    // The block's first word links the blocks given back.
    void Give(T* block)
    {
        *(T**)(void*)block = m_free;
        m_free = block;
    }
    void Release()
    {
        while (Chunk* chunk = m_chunks)
        {
            m_chunks = chunk->next;
            PoolFree(&ChunkPool(), chunk->block);
        }
        m_free = nullptr;
        m_inlineTaken = 0;
        m_chunkTaken = CHUNK_COUNT;
    }

private:
    struct Chunk
    {
        Chunk* next;
        void* block; // of the pool: the chunk starts at its first cache line boundary
        T blocks[CHUNK_COUNT];
    };

    static CPool& ChunkPool()
    {
        static CPool s_pool;
        return s_pool;
    }
    void NewChunk()
    {
        static_assert(alignof(Chunk) <= 64);
        void* block = PoolAlloc(&ChunkPool(), sizeof(Chunk) + 64, "IGrSheetArena::Chunk");
        Chunk* chunk = (Chunk*)(((uintptr_t)block + 63) & ~(uintptr_t)63);
        chunk->next = m_chunks;
        chunk->block = block;
        m_chunks = chunk;
        m_chunkTaken = 0;
    }

    T* m_free = nullptr;
    Chunk* m_chunks = nullptr; // the newest first
    unsigned m_inlineTaken = 0;
    unsigned m_chunkTaken = CHUNK_COUNT;
    T m_inline[INLINE_COUNT];
};

} // namespace

// ---- The partition tree -----------------------------------------------------------------------

class CIGrRectangleSheet
{
public:
    // Sides are at most 65,535 texels, so a node's rectangle and fit take 16-bit fields and a
    // node half a cache line: the two children of a split are made together and share one line.
    struct alignas(32) Node
    {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
        // The values of `link` that are not a pair of children.
        static constexpr uintptr_t FREE_LEAF = 0, USED_LEAF = 1;

        uint32_t guardValue;
        uint16_t x0, y0, w, h;
        // The largest width (low half) and the largest height (high half) of a free leaf at or
        // below the node, each on its own; 0 for a used leaf. A search skips a subtree that
        // cannot hold the request, and so finds the leaf a full walk would find.
        uint32_t fit;
        Node* parent;
        uintptr_t link; // FREE_LEAF, USED_LEAF, or the address of child[0] (child[1] follows)

        Node* Child() const { return link > USED_LEAF ? (Node*)link : nullptr; }
        static uint32_t Fit(uint32_t w, uint32_t h) { return w | h << 16; }
    };
    static_assert(sizeof(Node) == 32);
    static constexpr uint32_t MAX_SIDE = 0xFFFF;

    explicit CIGrRectangleSheet(Coord2u dims);
    CIGrRectangleSheet(const CIGrRectangleSheet&) = delete;
    CIGrRectangleSheet& operator=(const CIGrRectangleSheet&) = delete;

    // A leaf of exactly w x h, marked used unless probing, its corner in *x and *y; null when
    // none can be made.
    GR_SHEET_INLINE Node* FindRect(uint32_t w, uint32_t h, Node* node, int probe, uint32_t* x,
                                   uint32_t* y);
    // Frees a leaf and merges free siblings upwards. The caller counts its texels back.
    void FreeRect(Node* node);
    // The tree is no longer used: its node storage outside the sheet goes back.
    void Release();

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    Node* m_root;

private:
    struct alignas(64) Pair
    {
        Node node[2];
    };
    static_assert(sizeof(Pair) == 64);

    // Two free leaves side by side, of the rectangles (x0, y0, w0, h0) and (x1, y1, w1, h1).
    GR_SHEET_INLINE Node* NewPair(Node* parent, uint32_t x0, uint32_t y0, uint32_t w0, uint32_t h0,
                                  uint32_t x1, uint32_t y1, uint32_t w1, uint32_t h1);
    void FreePair(Node* pair);
    // The first leaf below `from`, in the order of the splitting rules, that is free and holds
    // w x h; null when there is none.
    GR_SHEET_INLINE static Node* Search(uint32_t w, uint32_t h, Node* from);
    // The fits of the ancestors of `node`, whose own fit is set, until one keeps its fit (as then
    // do all above it): each is a split node whose other child is as it was.
    GR_SHEET_INLINE static void UpdateFitAbove(Node* node);
    // The larger of two fits, width and height each on its own.
    GR_SHEET_INLINE static uint32_t MaxFit(uint32_t a, uint32_t b);

    // A sheet of a few dozen rectangles keeps its whole tree in itself.
    IGrSheetArena<Pair, 32, 64> m_pairs;
};

CIGrRectangleSheet::CIGrRectangleSheet(Coord2u dims)
    : m_totalTexels(dims.x * dims.y), m_freeTexels(dims.x * dims.y)
{
    ASSERT_TEXT(dims.x <= MAX_SIDE && dims.y <= MAX_SIDE, "dims.x <= 0xFFFF && dims.y <= 0xFFFF");
    // The root takes the first node of a pair of its own.
    m_root = NewPair(nullptr, 0, 0, dims.x, dims.y, 0, 0, 0, 0);
}

void CIGrRectangleSheet::Release()
{
    m_pairs.Release();
    m_root = nullptr;
}

GR_SHEET_INLINE CIGrRectangleSheet::Node*
CIGrRectangleSheet::NewPair(Node* parent, uint32_t x0, uint32_t y0, uint32_t w0, uint32_t h0,
                            uint32_t x1, uint32_t y1, uint32_t w1, uint32_t h1)
{
    Node* pair = m_pairs.Take()->node;
    // Each node in four word stores: the guard with the corner, the size twice (rectangle and
    // fit), the parent and the free-leaf link.
    static_assert(std::endian::native == std::endian::little);
    static_assert(offsetof(Node, x0) == 4 && offsetof(Node, w) == 8 && offsetof(Node, fit) == 12);
    const auto set = [parent](Node* node, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
    {
        const uint64_t corner = Node::GUARD_VALUE | (uint64_t)Node::Fit(x, y) << 32;
        const uint64_t size = Node::Fit(w, h) * 0x100000001ull;
        memcpy((char*)node, &corner, sizeof(corner));
        memcpy((char*)node + offsetof(Node, w), &size, sizeof(size));
        node->parent = parent;
        node->link = Node::FREE_LEAF;
    };
    set(&pair[0], x0, y0, w0, h0);
    set(&pair[1], x1, y1, w1, h1);
    return pair;
}

void CIGrRectangleSheet::FreePair(Node* pair)
{
    pair[0].guardValue = pair[1].guardValue = 0;
    m_pairs.Give(reinterpret_cast<Pair*>(pair));
}

GR_SHEET_INLINE uint32_t CIGrRectangleSheet::MaxFit(uint32_t a, uint32_t b)
{
#if defined(__x86_64__)
    // b + (a - b, saturated at 0), in each 16-bit half at once.
    const __m128i va = _mm_cvtsi32_si128((int)a), vb = _mm_cvtsi32_si128((int)b);
    return (uint32_t)_mm_cvtsi128_si32(_mm_add_epi16(vb, _mm_subs_epu16(va, vb)));
#else
    const uint32_t lo = (a & 0xFFFF) > (b & 0xFFFF) ? a & 0xFFFF : b & 0xFFFF;
    const uint32_t hi = (a >> 16) > (b >> 16) ? a >> 16 : b >> 16;
    return lo | hi << 16;
#endif
}

GR_SHEET_INLINE void CIGrRectangleSheet::UpdateFitAbove(Node* node)
{
    for (node = node->parent; node; node = node->parent)
    {
        const Node* c = (const Node*)node->link;
        const uint32_t fit = MaxFit(c[0].fit, c[1].fit);
        if (fit == node->fit)
            break;
        node->fit = fit;
    }
}

GR_SHEET_INLINE CIGrRectangleSheet::Node* CIGrRectangleSheet::Search(uint32_t w, uint32_t h,
                                                                     Node* from)
{
    // A depth-first walk that climbs back through the parents: at a split node the child of
    // exactly the height asked for is tried first (rows fill before new rows open), then the
    // other one. Fits are those of free leaves, so a leaf that passes the fit test is free and
    // holds the request.
    const auto first = [h](const Node* c) { return h == c[0].h ? 0 : 1; };
    Node* node = from;
    for (;;)
    {
        const uint32_t fit = node->fit;
        if ((fit & 0xFFFF) >= w && fit >> 16 >= h)
        {
            if (Node* c = node->Child())
            {
                node = &c[first(c)];
                continue;
            }
            if (node->link == Node::FREE_LEAF)
                return node;
        }
        // Back up to the nearest split whose second choice is still to be tried.
        for (;;)
        {
            if (node == from)
                return nullptr;
            Node* c = (Node*)node->parent->link;
            const int f = first(c);
            if (node == &c[f])
            {
                node = &c[1 - f];
                break;
            }
            node = node->parent;
        }
    }
}

GR_SHEET_INLINE CIGrRectangleSheet::Node* CIGrRectangleSheet::FindRect(uint32_t w, uint32_t h,
                                                                       Node* node, int probe,
                                                                       uint32_t* x, uint32_t* y)
{
    Node* leaf = Search(w, h, node);
    if (!leaf)
        return nullptr;
    // A leaf that holds the request yields it after at most two splits. The rectangle being cut
    // and the fits of the new nodes are worked out here, not read back from the nodes just
    // written: their cache lines may still be on their way, and a read that cannot be served
    // from the pending writes waits for them.
    Node* const top = leaf;
    const uint32_t x0 = leaf->x0, y0 = leaf->y0;
    uint32_t nw = leaf->w, nh = leaf->h;
    bool isFirstChild = leaf->parent && (Node*)leaf->parent->link == leaf;
    Node* split[2];    // the splits made, at most two
    uint32_t other[2]; // the fit of each split's second child, a free leaf: its size
    unsigned splits = 0;
    while (nw != w || nh != h)
    {
        Node* c;
        if (h == nh || (isFirstChild && w != nw))
        {
            c = NewPair(leaf, x0, y0, w, nh, x0 + w, y0, nw - w, nh);
            other[splits] = Node::Fit(nw - w, nh);
            nw = w;
        }
        else
        {
            c = NewPair(leaf, x0, y0, nw, h, x0, y0 + h, nw, nh - h);
            other[splits] = Node::Fit(nw, nh - h);
            nh = h;
        }
        leaf->link = (uintptr_t)c;
        split[splits++] = leaf;
        leaf = c;
        isFirstChild = true;
    }
    uint32_t fit = Node::Fit(w, h); // a probed leaf stays free
    if (!probe)
    {
        leaf->link = Node::USED_LEAF;
        fit = 0;
    }
    leaf->fit = fit;
    while (splits)
    {
        --splits;
        fit = MaxFit(fit, other[splits]);
        split[splits]->fit = fit;
    }
    UpdateFitAbove(top);
    *x = x0;
    *y = y0;
    return leaf;
}

void CIGrRectangleSheet::FreeRect(Node* node)
{
    for (;;)
    {
        ASSERT_TEXT(node->guardValue == Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
        ASSERT_TEXT(node->link <= Node::USED_LEAF, "!node->child[0] && !node->child[1]");
        node->link = Node::FREE_LEAF;
        Node* parent = node->parent;
        if (!parent)
            break;
        Node* c = (Node*)parent->link;
        if (c[c == node ? 1 : 0].link != Node::FREE_LEAF)
            break;
        FreePair(c);
        parent->link = Node::FREE_LEAF;
        node = parent;
    }
    node->fit = Node::Fit(node->w, node->h);
    UpdateFitAbove(node);
}

// ---- Sheets -----------------------------------------------------------------------------------

// One allocated rectangle: its leaf and texels, in a slot of its sheet.
struct CIGrTextureSheetAlloc
{
    CIGrTextureSheet* m_sheet;
    CIGrRectangleSheet::Node* m_node; // null once the rectangle is given back
    uint32_t m_texels;
};

namespace
{

// A rectangle's texture object and its record share one cache line of the sheet. Once the object
// is gone, the slot's first word links the rectangles waiting to go back to the tree.
struct alignas(64) IGrSheetSlot
{
    alignas(CIGrTexture) unsigned char texture[sizeof(CIGrTexture)]; // made in place
    CIGrTextureSheetAlloc record;
};
static_assert(sizeof(IGrSheetSlot) == 64);

} // namespace

class CIGrTextureSheet final : public CRefObject
{
public:
    CIGrTextureSheet(Coord2u dims, unsigned format, uint32_t flags)
        : m_flags(flags), m_format(format), m_rects(dims)
    {
    }
    ~CIGrTextureSheet() override;

    // Sheets come from a pool of their own (graphics thread only), each at the first cache line
    // boundary past its pool block's start, the block's address in the word before it. When the
    // last reference goes the sheet retires: its texture reference and its tree go (the
    // rectangles die with it), but its memory stays until the texture objects in its slots are
    // gone too.
    static void* operator new(size_t size, std::align_val_t align);
    static void operator delete(void* sheet, std::align_val_t align);
    static void operator delete(CIGrTextureSheet* sheet, std::destroying_delete_t);
    static void FreeBlock(void* sheet);

    CIGrTexture2dData* Data() { return static_cast<CIGrTexture2dData*>(GetTexture()->m_data); }
    CIGrTexture* GetTexture() { return m_texture ? m_texture : MakeTexture(); }
    CIGrTexture* MakeTexture();
    // FindRect, after the rectangles waiting to go back have gone back.
    GR_SHEET_INLINE CIGrRectangleSheet::Node* FindRect(uint32_t w, uint32_t h, int probe,
                                                       uint32_t* x, uint32_t* y);
    void TakeBackQueued();
    // The leaf of a rectangle of dims (its texels taken, the sheet texture made), null when none
    // is free.
    GR_SHEET_INLINE CIGrRectangleSheet::Node* Allocate(Coord2u dims, ImgRect* rect);
    // The texture object of an allocated leaf, made in a slot with its record; reference count 0.
    GR_SHEET_INLINE CIGrTexture* MakeObject(CIGrRectangleSheet::Node* node, uint32_t texels);
    void ProcessSheetBlt(void* const* bits, unsigned format, Coord2u bitsDims, unsigned levels,
                         Coord2u pos, Coord2u dims);
    // The data about to take new texels in (pos, dims): its bits made when it has none (not
    // cleared), and the texels marked dirty.
    CIGrTexture2dData* WriteBits(Coord2u pos, Coord2u dims);
    // The rectangle's texels are free at once; its leaf goes back to the tree now or, queued,
    // before the tree is next searched.
    void GiveBack(CIGrTextureSheetAlloc* record, bool queue);
    // A slot whose texture object is gone, its rectangle given back with it (release) or before.
    void DropSlot(IGrSheetSlot* slot, bool release);
    // One object less holds its reference on m_slotData through the sheet.
    void DropSlotDataUser();

    uint32_t m_flags;
    unsigned m_format;
    CIGrTexture* m_texture = nullptr;
    uint32_t m_retired = 0;
    uint32_t m_liveSlots = 0;
    // The data on which the sheet holds one reference for the objects of its slots that use it
    // (the sheet texture's data when the first of them was made), and their count.
    CIGrTextureData* m_slotData = nullptr;
    uint32_t m_slotDataUsers = 0;
    IGrSheetSlot* m_queued = nullptr; // rectangles whose leaves are still to go back
    CIGrRectangleSheet m_rects;
    IGrSheetArena<IGrSheetSlot, 24, 32> m_slots;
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

void* CIGrTextureSheet::operator new(size_t size, std::align_val_t align)
{
    static_assert(alignof(CIGrTextureSheet) == 64);
    ASSERT_TEXT((size_t)align == 64, "align == 64");
    char* block = (char*)PoolAlloc(&s_sheetPool, size + 64, "CIGrTextureSheet");
    char* sheet = (char*)(((uintptr_t)block + 64) & ~(uintptr_t)63);
    ((void**)sheet)[-1] = block;
    return sheet;
}

void CIGrTextureSheet::operator delete(void* sheet, std::align_val_t)
{
    FreeBlock(sheet);
}

void CIGrTextureSheet::FreeBlock(void* sheet)
{
    PoolFree(&s_sheetPool, ((void**)sheet)[-1]);
}

void CIGrTextureSheet::operator delete(CIGrTextureSheet* sheet, std::destroying_delete_t)
{
    sheet->m_retired = 1;
    if (sheet->m_texture)
        sheet->m_texture->DecRef();
    sheet->m_texture = nullptr;
    sheet->m_rects.Release();
    sheet->m_queued = nullptr; // their slots go with the sheet's memory
    if (sheet->m_liveSlots)
        return; // the last slot dropped finishes the sheet
    sheet->~CIGrTextureSheet();
    FreeBlock(sheet);
}

CIGrTextureSheet::~CIGrTextureSheet()
{
    ASSERT_TEXT(!m_liveSlots, "!m_liveSlots");
}

CIGrTexture* CIGrTextureSheet::MakeTexture()
{
    CIGrTexture2dData* data = new CIGrTexture2dData(m_flags | GR_TEXTURE_ENABLE_MODIFICATION);
    const CIGrRectangleSheet::Node* root = m_rects.m_root;
    data->m_dims = {root->w, root->h};
    data->m_format = m_format;
    data->m_levels = data->CalcLevels(data->m_dims, (m_flags & GR_TEXTURE_NO_MIPMAP) ? 1 : 0);
    data->m_ready = 1;
    data->MarkDirty();
    m_texture = IGrTextureCreateObject(data, 0);
    m_texture->IncRef();
    return m_texture;
}

void CIGrTextureSheet::TakeBackQueued()
{
    while (IGrSheetSlot* slot = m_queued)
    {
        m_queued = *(IGrSheetSlot**)(void*)slot;
        m_rects.FreeRect(slot->record.m_node);
        m_slots.Give(slot);
    }
}

GR_SHEET_INLINE CIGrRectangleSheet::Node*
CIGrTextureSheet::FindRect(uint32_t w, uint32_t h, int probe, uint32_t* x, uint32_t* y)
{
    if (m_queued)
        TakeBackQueued();
    return m_rects.FindRect(w, h, m_rects.m_root, probe, x, y);
}

GR_SHEET_INLINE CIGrRectangleSheet::Node* CIGrTextureSheet::Allocate(Coord2u dims, ImgRect* rect)
{
    ASSERT_TEXT(rect, "rect");
    const uint32_t texels = dims.x * dims.y;
    if (texels > m_rects.m_freeTexels)
        return nullptr;
    uint32_t x, y;
    CIGrRectangleSheet::Node* node = FindRect(dims.x, dims.y, 0, &x, &y);
    if (!node)
        return nullptr;
    m_rects.m_freeTexels -= texels;
    *rect = {x, y, x + dims.x, y + dims.y};
    GetTexture();
    return node;
}

GR_SHEET_INLINE CIGrTexture* CIGrTextureSheet::MakeObject(CIGrRectangleSheet::Node* node,
                                                          uint32_t texels)
{
    IGrSheetSlot* slot = m_slots.Take();
    ++m_liveSlots;
    CIGrTextureData* data = m_texture->m_data;
    if (!m_slotDataUsers)
    {
        m_slotData = data;
        data->IncRef();
    }
    // An object made after the sheet texture's data was replaced holds its own reference.
    const bool sheetRef = data == m_slotData;
    m_slotDataUsers += sheetRef;
    slot->record = {this, node, texels};
    CIGrTexture* texture = IGrTextureCreateObjectAt(slot->texture, data, sheetRef);
    IGrTextureSetReleaseCallback(texture, IGrTextureSheetReleaseProc, &slot->record);
    return texture;
}

void CIGrTextureSheet::GiveBack(CIGrTextureSheetAlloc* record, bool queue)
{
    CIGrRectangleSheet::Node* node = record->m_node;
    if (!node || m_retired)
        return; // given back already, or gone with the tree
    m_rects.m_freeTexels += record->m_texels;
    ASSERT_TEXT(m_rects.m_freeTexels <= m_rects.m_totalTexels,
                "m_freeTexels <= rootWidth * rootHeight");
    if (queue)
    {
        IGrSheetSlot* slot =
            reinterpret_cast<IGrSheetSlot*>((char*)record - offsetof(IGrSheetSlot, record));
        *(IGrSheetSlot**)(void*)slot = m_queued;
        m_queued = slot;
        return; // the leaf goes back with the slot
    }
    record->m_node = nullptr;
    m_rects.FreeRect(node);
}

void CIGrTextureSheet::DropSlotDataUser()
{
    ASSERT_TEXT(m_slotDataUsers, "m_slotDataUsers");
    if (--m_slotDataUsers)
        return;
    CIGrTextureData* data = m_slotData;
    m_slotData = nullptr;
    data->DecRef();
}

void CIGrTextureSheet::DropSlot(IGrSheetSlot* slot, bool release)
{
    ASSERT_TEXT(m_liveSlots, "m_liveSlots");
    --m_liveSlots;
    if (m_retired)
    {
        if (m_liveSlots)
            return;
        this->~CIGrTextureSheet();
        FreeBlock(this);
        return;
    }
    if (release && slot->record.m_node)
        GiveBack(&slot->record, true);
    else
        m_slots.Give(slot);
}

CIGrTexture2dData* CIGrTextureSheet::WriteBits(Coord2u pos, Coord2u dims)
{
    CIGrTexture2dData* data = Data();
    ASSERT_TEXT(data->m_ready, "m_ready");
    const bool newBits = !data->m_bits;
    if (newBits)
    {
        data->m_bits = ImgMemAlloc(data->m_format, data->m_dims, data->m_levels, nullptr);
        ASSERT(data->m_bits);
    }
    if (newBits)
        data->MarkDirty();
    else
        data->MarkDirtyRect({pos.x, pos.y, pos.x + dims.x, pos.y + dims.y});
    return data;
}

void CIGrTextureSheet::ProcessSheetBlt(void* const* bits, unsigned format, Coord2u bitsDims,
                                       unsigned levels, Coord2u pos, Coord2u dims)
{
    CIGrTexture2dData* data = WriteBits(pos, dims);
    const unsigned n = data->m_levels < levels ? data->m_levels : levels;
    ImgBltRect(data->m_bits, nullptr, data->m_format, pos, data->m_dims, nullptr, bits, nullptr,
               format, {0, 0, dims.x, dims.y}, bitsDims, nullptr, n, 0, nullptr);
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
    CIGrRectangleSheet::Node* node = sheet->Allocate(dims, rect);
    if (!node)
        return HGrTexture();
    return IGrTextureSheetMakeHandle(sheet->MakeObject(node, dims.x * dims.y));
}

int GrTextureSheetCanFit(HGrTextureSheet sheetHandle, Coord2u dims)
{
    CIGrTextureSheet* sheet = IGrTextureSheetFromHandle(sheetHandle);
    CIGrRectangleSheet& rects = sheet->m_rects;
    const uint32_t texels = dims.x * dims.y;
    if (texels > rects.m_freeTexels)
        return 0;
    if (texels >= rects.m_totalTexels >> 2)
        return 1;
    uint32_t x, y;
    CIGrRectangleSheet::Node* node = sheet->FindRect(dims.x, dims.y, 1, &x, &y);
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
    ASSERT_TEXT(dims.x <= bitsDims.x && dims.y <= bitsDims.y,
                "dataDims.x <= dims.x && dataDims.y <= dims.y");
    CIGrRectangleSheet::Node* node = sheet->Allocate(dims, rect);
    if (!node)
        return nullptr;
    if (sheet->m_flags & GR_TEXTURE_NO_MIPMAP)
        ASSERT_TEXT(levels == 1, "!mipLevels || levels == 1");
    sheet->ProcessSheetBlt(bits, format, bitsDims, levels, {rect->x0, rect->y0}, dims);
    CIGrTexture* texture = sheet->MakeObject(node, dims.x * dims.y);
    texture->IncRef();
    return texture;
}

CIGrTexture* IGrTextureSheetAllocRegion(CIGrTextureSheet* sheet, Coord2u dims, void* const** bits,
                                        uint32_t* pitch, ImgRect* rect)
{
    CIGrRectangleSheet::Node* node = sheet->Allocate(dims, rect);
    if (!node)
        return nullptr;
    const CIGrTexture2dData* data = sheet->WriteBits({rect->x0, rect->y0}, dims);
    *bits = data->m_bits;
    *pitch = data->m_dims.x;
    CIGrTexture* texture = sheet->MakeObject(node, dims.x * dims.y);
    texture->IncRef();
    return texture;
}

void IGrTextureSheetRelease(CIGrTextureSheetAlloc* alloc)
{
    alloc->m_sheet->GiveBack(alloc, false);
}

void IGrTextureSheetFreeSlot(CIGrTexture* texture)
{
    IGrSheetSlot* slot = reinterpret_cast<IGrSheetSlot*>(texture);
    CIGrTextureSheet* sheet = slot->record.m_sheet;
    // The usual end: the release callback is the sheet's own, and the rectangle goes back as
    // the slot is dropped, queued in the slot itself.
    const bool release = texture->m_releaseCallback == IGrTextureSheetReleaseProc &&
                         texture->m_userData == &slot->record;
    if (release)
        texture->m_releaseCallback = nullptr;
    const bool sheetRef = texture->m_inSheetSlot & GR_TEXTURE_SLOT_SHEET_REF;
    texture->~CIGrTexture();
    if (sheetRef)
        sheet->DropSlotDataUser();
    sheet->DropSlot(slot, release);
}

void IGrTextureSheetDropDataRef(CIGrTexture* texture)
{
    ASSERT_TEXT(texture->m_inSheetSlot & GR_TEXTURE_SLOT_SHEET_REF,
                "m_inSheetSlot & GR_TEXTURE_SLOT_SHEET_REF");
    texture->m_inSheetSlot &= ~GR_TEXTURE_SLOT_SHEET_REF;
    reinterpret_cast<IGrSheetSlot*>(texture)->record.m_sheet->DropSlotDataUser();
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
