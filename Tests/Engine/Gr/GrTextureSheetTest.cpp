// Texture sheets: where rectangles land in the partition tree, how freed space merges and is
// reused, the quarter-sheet shortcut of the fit test, uploads into glyph-style sheets and records
// that outlive their sheet, and long random runs against a plain tree walked as the splitting
// rules say (the sheets skip subtrees that cannot fit, which must not change where anything lands). Expected rectangles are worked out by hand from the splitting rules
// (a request opens a row of its own height, rows fill left to right, a matching row is tried first).
#include "Engine/Gr/GrTextureSheet.h"
#include "Engine/Gr/GrTextureLocal.h"

#include "Engine/Gr/Img/ImgMem.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestRng.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace
{

using GrTextureSheet = GrCoreTest;

bool SameRect(const ImgRect& a, const ImgRect& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// One step on a 256 x 256 sheet: allocate w x h expecting `rect` (a null result when `fits` is
// false), or close the texture of the step numbered `free`.
struct SheetStep
{
    uint32_t w, h;
    bool fits;
    ImgRect rect;
    int free = -1;
};

struct SheetCase
{
    const char* name;
    std::vector<SheetStep> steps;
};

TEST_F(GrTextureSheet, AllocationReleaseAndMerge)
{
    const SheetStep freeStep0{0, 0, false, {}, 0};
    const SheetStep freeStep1{0, 0, false, {}, 1};
    const SheetCase cases[] = {
        {"a second rectangle of a row's height joins the row",
         {{64, 32, true, {0, 0, 64, 32}}, {64, 32, true, {64, 0, 128, 32}}}},
        {"a lower rectangle opens a new row under the first",
         {{64, 32, true, {0, 0, 64, 32}}, {64, 32, true, {64, 0, 128, 32}},
          {32, 16, true, {0, 32, 32, 48}}, {32, 16, true, {32, 32, 64, 48}}}},
        {"the whole sheet is the root, and then nothing more fits",
         {{256, 256, true, {0, 0, 256, 256}}, {4, 4, false, {}}}},
        {"larger than the sheet", {{512, 4, false, {}}, {4, 257, false, {}}}},
        {"freed space is reused",
         {{64, 32, true, {0, 0, 64, 32}}, {64, 32, true, {64, 0, 128, 32}}, freeStep0,
          {64, 32, true, {0, 0, 64, 32}}}},
        {"freeing every rectangle merges back to one free root",
         {{64, 32, true, {0, 0, 64, 32}}, {32, 16, true, {0, 32, 32, 48}}, freeStep0, freeStep1,
          {256, 256, true, {0, 0, 256, 256}}}},
        {"texels left but no rectangle of the shape",
         {{256, 128, true, {0, 0, 256, 128}}, {128, 128, true, {0, 128, 128, 256}},
          {256, 64, false, {}}, {128, 64, true, {128, 128, 256, 192}}}},
    };
    for (const SheetCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HGrTextureSheet sheet = GrTextureSheetCreate({256, 256});
        std::vector<HGrTexture> textures;
        for (const SheetStep& s : c.steps)
        {
            if (s.free >= 0)
            {
                HandleClose(textures[(size_t)s.free]);
                textures[(size_t)s.free] = HGrTexture();
                textures.push_back(HGrTexture());
                continue;
            }
            ImgRect rect = {9, 9, 9, 9};
            const HGrTexture t = GrTextureSheetAlloc(sheet, {s.w, s.h}, &rect);
            EXPECT_EQ((bool)t, s.fits) << s.w << " x " << s.h;
            if (t && s.fits)
            {
                EXPECT_TRUE(SameRect(rect, s.rect))
                    << s.w << " x " << s.h << " at " << rect.x0 << "," << rect.y0 << "," << rect.x1
                    << "," << rect.y1;
            }
            textures.push_back(t);
        }
        for (HGrTexture t : textures)
            HandleCloseSafe(t);
        // With every rectangle back, the sheet takes its whole area again.
        ImgRect rect;
        const HGrTexture whole = GrTextureSheetAlloc(sheet, {256, 256}, &rect);
        EXPECT_TRUE(whole);
        EXPECT_EQ(GrTextureSheetIsFull(sheet), 1);
        HandleCloseSafe(whole);
        HandleClose(sheet);
    }
}

// The partition tree as the splitting rules give it, walked in full.
struct RefSheetNode
{
    RefSheetNode* parent = nullptr;
    std::unique_ptr<RefSheetNode> child[2];
    bool used = false;
    uint32_t x0, y0, x1, y1;
};

RefSheetNode* RefSheetFind(uint32_t w, uint32_t h, RefSheetNode* node, bool probe)
{
    for (;;)
    {
        if (node->child[0])
        {
            const int first = h == node->child[0]->y1 - node->child[0]->y0 ? 0 : 1;
            if (RefSheetNode* found = RefSheetFind(w, h, node->child[first].get(), probe))
                return found;
            node = node->child[1 - first].get();
            continue;
        }
        const uint32_t nw = node->x1 - node->x0, nh = node->y1 - node->y0;
        if (node->used || nw < w || nh < h)
            return nullptr;
        if (nw == w && nh == h)
        {
            node->used = !probe;
            return node;
        }
        const bool firstChild = node->parent && node->parent->child[0].get() == node;
        auto make = [node](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
            auto n = std::make_unique<RefSheetNode>();
            n->parent = node;
            n->x0 = a, n->y0 = b, n->x1 = c, n->y1 = d;
            return n;
        };
        if (h == nh || (firstChild && w != nw))
        {
            node->child[0] = make(node->x0, node->y0, node->x0 + w, node->y1);
            node->child[1] = make(node->x0 + w, node->y0, node->x1, node->y1);
        }
        else
        {
            node->child[0] = make(node->x0, node->y0, node->x1, node->y0 + h);
            node->child[1] = make(node->x0, node->y0 + h, node->x1, node->y1);
        }
        node = node->child[0].get();
    }
}

void RefSheetFree(RefSheetNode* node)
{
    for (;;)
    {
        node->used = false;
        RefSheetNode* parent = node->parent;
        if (!parent)
            return;
        RefSheetNode* sibling = parent->child[parent->child[0].get() == node ? 1 : 0].get();
        if (sibling->child[0] || sibling->used)
            return;
        parent->child[0].reset();
        parent->child[1].reset();
        node = parent;
    }
}

TEST_F(GrTextureSheet, RandomRunsLandWhereTheFullWalkLands)
{
    const Coord2u sheets[] = {{256, 256}, {100, 60}};
    for (const Coord2u dims : sheets)
    {
        TestRng rng(dims.x * 31 + dims.y);
        const HGrTextureSheet sheet = GrTextureSheetCreate(dims);
        RefSheetNode root;
        root.x0 = root.y0 = 0;
        root.x1 = dims.x;
        root.y1 = dims.y;
        uint32_t refFree = dims.x * dims.y;
        struct Live
        {
            HGrTexture texture;
            RefSheetNode* node;
        };
        std::vector<Live> live;
        for (int step = 0; step < 4000; ++step)
        {
            const uint32_t op = rng.Next() % 10;
            uint32_t w = 1 + rng.Next() % 70, h = 1 + rng.Next() % 70;
            // Now and then an empty side: a split that leaves a node as large as its parent.
            if (step % 53 == 0)
                w = 0;
            if (step % 59 == 0)
                h = 0;
            if (op < 4 && !live.empty())
            {
                const size_t k = rng.Next() % live.size();
                refFree += (live[k].node->x1 - live[k].node->x0) * (live[k].node->y1 - live[k].node->y0);
                RefSheetFree(live[k].node);
                HandleClose(live[k].texture);
                live.erase(live.begin() + (long)k);
            }
            else if (op < 5)
            {
                // The fit test: the texel count, the quarter-sheet shortcut, else a probe.
                int want = 0;
                if (w * h <= refFree)
                {
                    if (w * h >= (dims.x * dims.y) >> 2)
                        want = 1;
                    else if (RefSheetNode* probe = RefSheetFind(w, h, &root, true))
                    {
                        RefSheetFree(probe);
                        want = 1;
                    }
                }
                ASSERT_EQ(GrTextureSheetCanFit(sheet, {w, h}), want) << "step " << step;
            }
            else
            {
                RefSheetNode* node = w * h <= refFree ? RefSheetFind(w, h, &root, false) : nullptr;
                ImgRect r;
                const HGrTexture t = GrTextureSheetAlloc(sheet, {w, h}, &r);
                ASSERT_EQ((bool)t, node != nullptr) << "step " << step << ": " << w << " x " << h;
                if (!node)
                    continue;
                refFree -= w * h;
                ASSERT_TRUE(SameRect(r, {node->x0, node->y0, node->x1, node->y1})) << "step " << step;
                live.push_back({t, node});
            }
            ASSERT_EQ(GrTextureSheetIsFull(sheet), refFree == 0);
        }
        for (const Live& l : live)
            HandleClose(l.texture);
        ImgRect r;
        const HGrTexture whole = GrTextureSheetAlloc(sheet, dims, &r);
        EXPECT_TRUE(whole);
        HandleClose(whole);
        HandleClose(sheet);
    }
}

TEST_F(GrTextureSheet, RectanglesShareTheSheetTexture)
{
    const HGrTextureSheet sheet = GrTextureSheetCreate({128, 64});
    ImgRect a, b;
    const HGrTexture ta = GrTextureSheetAlloc(sheet, {32, 32}, &a);
    const HGrTexture tb = GrTextureSheetAlloc(sheet, {16, 8}, &b);
    const HGrTexture whole = GrTextureSheetGetTexture(sheet);
    ASSERT_TRUE(ta && tb && whole);
    const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(whole));
    EXPECT_EQ(IGrTextureGetId(IGrTextureFromHandle(ta)), id);
    EXPECT_EQ(IGrTextureGetId(IGrTextureFromHandle(tb)), id);
    Coord2u dims;
    uint32_t levels, flags;
    DdiTextureGetInfo(id, &dims, &levels, &flags);
    EXPECT_EQ(dims.x, 128u);
    EXPECT_EQ(dims.y, 64u);
    EXPECT_EQ(levels, 1u);
    EXPECT_TRUE(flags & DDI_TEXTURE_RENDER_TARGET);
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 0);
    HandleClose(ta);
    HandleClose(tb);
    HandleClose(whole);
    HandleClose(sheet);
    EXPECT_EQ(IGrTextureGetCount(), 0u);
}

TEST_F(GrTextureSheet, CanFitAnswersLargeRequestsFromTheTexelCountAlone)
{
    const HGrTextureSheet sheet = GrTextureSheetCreate({256, 256});
    // Sixteen 64 x 64 cells fill the sheet in rows.
    std::map<std::pair<uint32_t, uint32_t>, HGrTexture> cells;
    for (int i = 0; i < 16; ++i)
    {
        ImgRect r;
        const HGrTexture t = GrTextureSheetAlloc(sheet, {64, 64}, &r);
        ASSERT_TRUE(t);
        EXPECT_EQ(r.x0, 64u * (i % 4));
        EXPECT_EQ(r.y0, 64u * (i / 4));
        cells[{r.x0, r.y0}] = t;
    }
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 1);
    EXPECT_EQ(GrTextureSheetCanFit(sheet, {4, 4}), 0);
    // Five scattered cells: 20,480 texels free, no two neighbours free together.
    for (auto pos : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {128, 0}, {64, 64}, {192, 64}, {0, 128}})
    {
        HandleClose(cells[pos]);
        cells.erase(pos);
    }
    EXPECT_EQ(GrTextureSheetCanFit(sheet, {128, 128}), 1);
    ImgRect r;
    EXPECT_FALSE(GrTextureSheetAlloc(sheet, {128, 128}, &r));
    // Smaller requests are searched; the probe leaves nothing allocated.
    EXPECT_EQ(GrTextureSheetCanFit(sheet, {64, 64}), 1);
    EXPECT_EQ(GrTextureSheetCanFit(sheet, {64, 128}), 0);
    EXPECT_EQ(GrTextureSheetCanFit(sheet, {32, 16}), 1);
    std::vector<HGrTexture> again;
    for (int i = 0; i < 5; ++i)
    {
        again.push_back(GrTextureSheetAlloc(sheet, {64, 64}, &r));
        EXPECT_TRUE(again.back());
    }
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 1);
    for (HGrTexture t : again)
        HandleClose(t);
    for (auto& cell : cells)
        HandleClose(cell.second);
    HandleClose(sheet);
}

TEST_F(GrTextureSheet, UploadsLandInTheirRectangles)
{
    CIGrTextureSheet* sheet = IGrTextureSheetCreate({256, 256}, GR_FORMAT_ARGB4444, GR_TEXTURE_NO_MIPMAP);
    // Images inside larger bit blocks: 5 x 3 of an 8 x 4 block, then 4 x 6 of a 4 x 8 block.
    const Coord2u imageDims[2] = {{5, 3}, {4, 6}};
    const Coord2u bitsDims[2] = {{8, 4}, {4, 8}};
    CIGrTexture* textures[2];
    ImgRect rects[2];
    for (int i = 0; i < 2; ++i)
    {
        void** bits = ImgMemAlloc(GR_FORMAT_ARGB4444, bitsDims[i], 1, nullptr);
        uint16_t* p = (uint16_t*)bits[0];
        for (uint32_t y = 0; y < bitsDims[i].y; ++y)
            for (uint32_t x = 0; x < bitsDims[i].x; ++x)
                p[y * bitsDims[i].x + x] = (uint16_t)(0x1000 * (i + 1) + 0x100 * y + x);
        textures[i] = IGrTextureSheetAllocBits(sheet, imageDims[i], bits, GR_FORMAT_ARGB4444,
                                               bitsDims[i], 1, &rects[i]);
        MemFree(bits);
        ASSERT_TRUE(textures[i]);
        EXPECT_EQ(textures[i]->m_refCount.load(), 1);
        EXPECT_EQ(IGrTextureSheetAllocOf(textures[i]) != nullptr, true);
    }
    EXPECT_TRUE(SameRect(rects[0], {0, 0, 5, 3}));
    EXPECT_TRUE(SameRect(rects[1], {0, 3, 4, 9}));
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 256u * 256 - 15 - 24);

    CIGrTextureData* data = IGrTextureSheetGetTextureObject(sheet)->m_data;
    ASSERT_TRUE(data->m_bits);
    EXPECT_EQ(data->m_format, GR_FORMAT_ARGB4444);
    EXPECT_EQ(data->m_levels, 1u);
    const uint16_t* sheetTexels = (const uint16_t*)data->m_bits[0];
    for (int i = 0; i < 2; ++i)
        for (uint32_t y = 0; y < imageDims[i].y; ++y)
            for (uint32_t x = 0; x < imageDims[i].x; ++x)
                EXPECT_EQ(sheetTexels[(rects[i].y0 + y) * 256 + rects[i].x0 + x],
                          (uint16_t)(0x1000 * (i + 1) + 0x100 * y + x))
                    << "image " << i << " at " << x << "," << y;

    // Releasing through the record is the same as dropping the texture.
    IGrTextureSheetRelease(IGrTextureSheetAllocOf(textures[0]));
    IGrTextureSetReleaseCallback(textures[0], nullptr, nullptr);
    IGrTextureRelease(textures[0]);
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 256u * 256 - 24);
    // A texture released after its sheet only frees its record; the data lives until then.
    IGrTextureSheetDestroy(sheet);
    EXPECT_EQ(IGrTextureGetCount(), 1u);
    IGrTextureRelease(textures[1]);
    EXPECT_EQ(IGrTextureGetCount(), 0u);
}

// More rectangles than a sheet holds in itself (its tree and texture objects spill into pool
// chunks), closed around the sheet in every order: all memory checks come from the sanitizers
// and the leak report; what is checked here is the space and the texture count.
TEST_F(GrTextureSheet, SheetsAndManyRectanglesCloseInAnyOrder)
{
    enum Order
    {
        RECTANGLES_FIRST,
        SHEET_FIRST,
        HALF_THEN_SHEET,
    };
    for (const Order order : {RECTANGLES_FIRST, SHEET_FIRST, HALF_THEN_SHEET})
    {
        SCOPED_TRACE(order);
        const HGrTextureSheet sheet = GrTextureSheetCreate({256, 256});
        std::vector<HGrTexture> textures;
        ImgRect r;
        for (int i = 0; i < 200; ++i)
        {
            textures.push_back(GrTextureSheetAlloc(sheet, {8 + (uint32_t)i % 3, 8}, &r));
            ASSERT_TRUE(textures.back());
        }
        // Every other one, so that the freed space is scattered through the tree.
        std::vector<HGrTexture> first, second;
        for (size_t i = 0; i < textures.size(); ++i)
            (i % 2 ? second : first).push_back(textures[i]);
        if (order == SHEET_FIRST)
            HandleClose(sheet);
        for (HGrTexture t : first)
            HandleClose(t);
        if (order == HALF_THEN_SHEET)
            HandleClose(sheet);
        if (order == RECTANGLES_FIRST)
        {
            // What the closed ones held is free at once, and found again where it was.
            EXPECT_EQ(GrTextureSheetCanFit(sheet, {8, 8}), 1);
            const HGrTexture again = GrTextureSheetAlloc(sheet, {8, 8}, &r);
            EXPECT_TRUE(SameRect(r, {0, 0, 8, 8}));
            HandleClose(again);
        }
        EXPECT_EQ(IGrTextureGetCount(), 1u);
        for (HGrTexture t : second)
            HandleClose(t);
        if (order == RECTANGLES_FIRST)
        {
            const HGrTexture whole = GrTextureSheetAlloc(sheet, {256, 256}, &r);
            EXPECT_TRUE(whole);
            HandleClose(whole);
            HandleClose(sheet);
        }
        EXPECT_EQ(IGrTextureGetCount(), 0u);
    }
}

// A rectangle given back through its record is not given back again when its texture goes.
TEST_F(GrTextureSheet, ARectangleGoesBackOnce)
{
    CIGrTextureSheet* sheet = IGrTextureSheetCreate({64, 64}, GR_FORMAT_ARGB4444, GR_TEXTURE_NO_MIPMAP);
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB4444, {8, 8}, 1, nullptr);
    ImgRect a, b;
    CIGrTexture* first = IGrTextureSheetAllocBits(sheet, {8, 8}, bits, GR_FORMAT_ARGB4444, {8, 8}, 1, &a);
    IGrTextureSheetRelease(IGrTextureSheetAllocOf(first));
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 64u * 64);
    // The space is taken again while the first texture still lives.
    CIGrTexture* second = IGrTextureSheetAllocBits(sheet, {8, 8}, bits, GR_FORMAT_ARGB4444, {8, 8}, 1, &b);
    EXPECT_TRUE(SameRect(a, b));
    IGrTextureRelease(first);
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 64u * 64 - 64);
    IGrTextureRelease(second);
    EXPECT_EQ(IGrTextureSheetGetFreeTexels(sheet), 64u * 64);
    MemFree(bits);
    IGrTextureSheetDestroy(sheet);
    EXPECT_EQ(IGrTextureGetCount(), 0u);
}

TEST_F(GrTextureSheet, HandleTexturesOutliveTheirSheet)
{
    const HGrTextureSheet sheet = GrTextureSheetCreate({64, 64});
    ImgRect r;
    const HGrTexture t = GrTextureSheetAlloc(sheet, {16, 16}, &r);
    ASSERT_TRUE(t);
    HandleClose(sheet);
    EXPECT_EQ(IGrTextureGetCount(), 1u);
    HandleClose(t);
    EXPECT_EQ(IGrTextureGetCount(), 0u);
}

// Sides up to 65,535 texels hold rectangles to the last texel; a wider sheet is refused.
TEST_F(GrTextureSheet, SidesUpTo65535)
{
    const HGrTextureSheet sheet = GrTextureSheetCreate({65535, 4});
    ImgRect r;
    const HGrTexture a = GrTextureSheetAlloc(sheet, {65534, 4}, &r);
    EXPECT_TRUE(SameRect(r, {0, 0, 65534, 4}));
    const HGrTexture b = GrTextureSheetAlloc(sheet, {1, 4}, &r);
    EXPECT_TRUE(SameRect(r, {65534, 0, 65535, 4}));
    EXPECT_FALSE(GrTextureSheetAlloc(sheet, {1, 1}, &r));
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 1);
    HandleClose(a);
    const HGrTexture c = GrTextureSheetAlloc(sheet, {65534, 2}, &r);
    EXPECT_TRUE(SameRect(r, {0, 0, 65534, 2}));
    HandleClose(b);
    HandleClose(c);
    HandleClose(sheet);
    EXPECT_DEATH(GrTextureSheetCreate({65536, 4}), "dims.x <= 0xFFFF");
}

// A modification gives the texture it is made through data of its own (copy on write): a
// rectangle's texture leaves the sheet's data, the sheet's own texture takes the sheet to a new
// data that later rectangles share. Every data object lives as long as a texture uses it, and
// goes with the last one, whatever the order of closing.
TEST_F(GrTextureSheet, CopiedDataLivesWhileItsTexturesDo)
{
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB4444, {16, 16}, 1, nullptr);
    memset(bits[0], 0x5A, 16 * 16 * 2);
    for (const bool sheetFirst : {true, false})
    {
        SCOPED_TRACE(sheetFirst);
        CIGrTextureSheet* sheet =
            IGrTextureSheetCreate({64, 64}, GR_FORMAT_ARGB4444, GR_TEXTURE_NO_MIPMAP);
        // Handles of their own for the textures, as a caller would make them.
        const auto alloc = [&]
        {
            ImgRect r;
            CIGrTexture* t = IGrTextureSheetAllocBits(sheet, {16, 16}, bits, GR_FORMAT_ARGB4444,
                                                      {16, 16}, 1, &r);
            EXPECT_TRUE(t);
            const HGrTexture h = HandleCreate<HGrTexture>(t);
            IGrTextureRelease(t);
            return h;
        };
        const auto id = [](HGrTexture t) { return IGrTextureGetId(IGrTextureFromHandle(t)); };
        const HGrTexture a = alloc(), b = alloc();
        const HGrTexture whole = HandleCreate<HGrTexture>(IGrTextureSheetGetTextureObject(sheet));
        const uint32_t sheetId = id(whole);
        GrTextureAdjust(a, 0.1f, 1, 0, 1, 1);
        EXPECT_NE(id(a), sheetId);
        EXPECT_EQ(id(b), sheetId);
        EXPECT_EQ(IGrTextureGetCount(), 2u);
        GrTextureAdjust(whole, 0.1f, 1, 0, 1, 1);
        const uint32_t newId = id(whole);
        EXPECT_NE(newId, sheetId);
        EXPECT_EQ(IGrTextureGetCount(), 3u);
        const HGrTexture c = alloc();
        EXPECT_EQ(id(c), newId);
        if (sheetFirst)
            IGrTextureSheetDestroy(sheet);
        HandleClose(whole);
        HandleClose(b); // the last user of the sheet's first data
        EXPECT_EQ(IGrTextureGetCount(), 2u);
        HandleClose(a);
        EXPECT_EQ(IGrTextureGetCount(), 1u);
        EXPECT_EQ(id(c), newId);
        HandleClose(c);
        if (!sheetFirst)
        {
            // The sheet still holds its texture, and new rectangles share it.
            EXPECT_EQ(IGrTextureGetCount(), 1u);
            const HGrTexture d = alloc();
            EXPECT_EQ(id(d), newId);
            IGrTextureSheetDestroy(sheet);
            HandleClose(d);
        }
        EXPECT_EQ(IGrTextureGetCount(), 0u);
    }
    MemFree(bits);
}

} // namespace
