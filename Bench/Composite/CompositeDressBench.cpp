// Re-dressing one character: a player composite of profession 1 wears five dyed armour pieces
// (equip slots 2-6) and a guild cape; each iteration gives the five pieces a new dye and the cape
// a new record and pumps the composite until done, so that all eight components (face, hair, four
// body parts, the emblem and the five pieces over them) are blitted again into the three
// composite textures (512 x 256 DXT1, 512 x 512 DXT5, the 256 x 128 DXT5 cape), mip levels
// included. The weapon slots hang models and blit nothing, so they are left empty.
//
// The other side does the same work written plainly: the same rectangles of the same source
// pictures copied level by level into 32-bit images, the dyed ones adjusted (brightness and
// contrast, then hue, saturation and value, one float matrix per pixel) and blended back through
// their masks, the cape's layers likewise, and at the end every level of the three images encoded
// with libsquish (range fit, the encoder's fast mode). Both sides alternate within each
// iteration. Besides the ratio line the program prints the milliseconds of one re-dress of ours.
#include "Bench/Model/ModelBenchArchive.h"
#include "Bench/Support/BenchPair.h"
#include "Tests/Support/CompositeDataWriter.h"
#include "Tests/Support/DdsWriter.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/Model.h"
#include "Vy/Char/CharData.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Item/ItemCli.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace
{

constexpr unsigned kProfession = 1;
constexpr unsigned kSex = 0;
constexpr unsigned kComponents = COMPOSITE_COMPONENTS;
constexpr unsigned kArmourSlots = 5;
// Armour classes 14-18 fill components 6, 3, 4, 2 and 5; the body fills 0 and 2-7.
constexpr unsigned kArmourClass[kArmourSlots] = {14, 15, 16, 17, 18};
constexpr uint32_t kSkeletonFile = 0x1000;
constexpr uint32_t kPartFileBase = 0x2000;    // + 0x100 x component (+ 0x80 for the armour piece)
constexpr uint32_t kTextureFileBase = 0x8000; // + 0x10 x picture number

// ---- Pictures -------------------------------------------------------------------------------

uint32_t IHash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352D;
    x ^= x >> 15;
    x *= 0x846CA68B;
    return x ^ (x >> 16);
}

// A picture with smooth shading and grain, so that the block encoders have real work; masks
// are soft discs in the alpha.
uint32_t ITexel(uint32_t seed, unsigned x, unsigned y, bool mask)
{
    const uint32_t n = IHash(seed * 0x9E3779B9u + x * 73856093u + y * 19349663u) & 31;
    if (mask)
    {
        const int dx = (int)(x & 31) - 16, dy = (int)(y & 31) - 16;
        const int a = 255 - (dx * dx + dy * dy) * 255 / 512;
        return (uint32_t)(a < 0 ? 0 : a) << 24 | 0x808080;
    }
    const uint32_t r = ((x * 3 + seed * 40) & 255) ^ n, g = ((y * 2 + seed * 90) & 255) ^ n,
                   b = (((x + y) + seed * 17) & 255) ^ n;
    return 0xFF000000 | r << 16 | g << 8 | b;
}

unsigned IPow2(unsigned v)
{
    unsigned p = 4;
    while (p < v)
        p *= 2;
    return p;
}

// One image with its mip chain, 32-bit ARGB.
struct IImage
{
    std::vector<std::vector<uint32_t>> levels;
    std::vector<unsigned> w, h;
};

IImage IMakeLevels(unsigned width, unsigned height, std::vector<uint32_t> top)
{
    IImage image;
    image.levels.push_back(std::move(top));
    image.w.push_back(width);
    image.h.push_back(height);
    while (width > 1 || height > 1)
    {
        const unsigned nw = width > 1 ? width / 2 : 1, nh = height > 1 ? height / 2 : 1;
        const std::vector<uint32_t>& s = image.levels.back();
        std::vector<uint32_t> d((size_t)nw * nh);
        for (unsigned y = 0; y < nh; ++y)
            for (unsigned x = 0; x < nw; ++x)
            {
                const unsigned x0 = x * 2 < width ? x * 2 : width - 1, y0 = y * 2 < height ? y * 2 : height - 1;
                const unsigned x1 = x0 + 1 < width ? x0 + 1 : x0, y1 = y0 + 1 < height ? y0 + 1 : y0;
                const uint32_t q[4] = {s[(size_t)y0 * width + x0], s[(size_t)y0 * width + x1],
                                       s[(size_t)y1 * width + x0], s[(size_t)y1 * width + x1]};
                uint32_t out = 0;
                for (unsigned c = 0; c < 32; c += 8)
                {
                    unsigned sum = 0;
                    for (uint32_t t : q)
                        sum += (t >> c) & 255;
                    out |= ((sum + 2) / 4) << c;
                }
                d[(size_t)y * nw + x] = out;
            }
        width = nw;
        height = nh;
        image.levels.push_back(std::move(d));
        image.w.push_back(width);
        image.h.push_back(height);
    }
    return image;
}

// ---- The scene --------------------------------------------------------------------------------

// The component's rectangles on a blit texture and their bounding box (full resolution).
struct IRects
{
    const ConstCompositeRect* rects = nullptr;
    unsigned count = 0;
    unsigned x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

IRects IGetRects(unsigned blitId, unsigned component)
{
    IRects r;
    r.rects = ConstCompositeGetRects(kProfession, kSex, blitId, component, &r.count);
    r.x0 = r.y0 = 0xFFFF;
    for (unsigned i = 0; i < r.count; ++i)
    {
        const ConstCompositeRect& c = r.rects[i];
        r.x0 = c.x < r.x0 ? c.x : r.x0;
        r.y0 = c.y < r.y0 ? c.y : r.y0;
        r.x1 = c.x + c.width > r.x1 ? c.x + c.width : r.x1;
        r.y1 = c.y + c.height > r.y1 ? c.y + c.height : r.y1;
    }
    return r;
}

// One component's four pictures: colour of blit 1, its mask, colour of blit 0, its mask.
struct IPictures
{
    uint32_t files[4] = {};
    IImage images[4];
};

std::map<uint32_t, ItemCliData>& IItems()
{
    static std::map<uint32_t, ItemCliData> s_items;
    return s_items;
}

const ItemCliData* IItemData(uint32_t id)
{
    auto it = IItems().find(id);
    return it == IItems().end() ? nullptr : &it->second;
}

struct IScene
{
    BenchArchive archive;
    uint32_t nextTexture = kTextureFileBase;
    IPictures body[kComponents], armour[kComponents];
    bool hasArmour[kComponents] = {};
    IImage capeLayers[4]; // base, pattern, finish layer, emblem
    uint32_t capeFiles[4] = {};

    // As DXT5 blocks, as the archive holds item pictures, masks and cape layers; `image` is what
    // the file holds (the blocks decoded).
    void PutTexture(uint32_t id, unsigned w, unsigned h, uint32_t seed, bool mask, IImage* image)
    {
        std::vector<uint32_t> top((size_t)w * h);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                top[(size_t)y * w + x] = ITexel(seed, x, y, mask);
        std::vector<uint8_t> blocks;
        uint8_t tile[64], block[16];
        for (unsigned by = 0; by < h; by += 4)
            for (unsigned bx = 0; bx < w; bx += 4)
            {
                for (unsigned t = 0; t < 16; ++t)
                {
                    const uint32_t v = top[(size_t)(by + t / 4) * w + bx + t % 4];
                    const uint8_t rgba[4] = {(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v, (uint8_t)(v >> 24)};
                    memcpy(tile + 4 * t, rgba, 4);
                }
                squish::Compress(tile, block, squish::kDxt5);
                squish::Decompress(tile, block, squish::kDxt5);
                blocks.insert(blocks.end(), block, block + 16);
                for (unsigned t = 0; t < 16; ++t)
                    top[(size_t)(by + t / 4) * w + bx + t % 4] = (uint32_t)tile[4 * t + 3] << 24 |
                                                                (uint32_t)tile[4 * t] << 16 |
                                                                (uint32_t)tile[4 * t + 1] << 8 | tile[4 * t + 2];
            }
        BenchArchive::Put(id, 0, ddsfile::Dxt5(w, h, blocks));
        *image = IMakeLevels(w, h, std::move(top));
    }

    void PutPictures(unsigned component, uint32_t seed, IPictures* p)
    {
        for (unsigned i = 0; i < 4; ++i)
        {
            const IRects r = IGetRects(i < 2 ? 1 : 0, component);
            p->files[i] = nextTexture;
            nextTexture += 0x10;
            PutTexture(p->files[i], IPow2(r.x1 - r.x0), IPow2(r.y1 - r.y0), seed + i, i & 1, &p->images[i]);
        }
    }

    static void PutPart(uint32_t id)
    {
        mdlfile::Model m;
        mdlfile::Geometry g;
        g.modelSig = g.visSig = 1;
        g.forceGroup = true;
        g.flags = id;
        g.layered = {mdlfile::OneTextureMtl()};
        g.geosets.push_back(mdlfile::QuadGeoset(0, 0, 0, 1, 1));
        m.geometry = g;
        m.texturePaths = {u"skin.dds"};
        BenchArchive::Put(id, 0, mdlfile::Packed(m));
        BenchArchive::Put(id, MDL_STREAM_EXPANDED, mdlfile::Expanded(m));
    }

    std::array<uint32_t, 11> Files(uint32_t geometry, const IPictures& p)
    {
        std::array<uint32_t, 11> f{};
        f[0] = geometry;
        for (unsigned i = 0; i < 4; ++i)
            f[1 + i] = p.files[i];
        PutPart(geometry);
        return f;
    }

    // The armour items' client item ids: 11-15.
    IScene()
    {
        ConstStartup();
        CompositeSetItemDataProcForTests(IItemData);
        CompositeDataWriter w;
        mdlfile::Model skeleton;
        skeleton.skeleton = mdlfile::SimpleSkeleton(2, 1, 1);
        skeleton.skeleton->cylinders = {mdlfile::Cylinder{0, 36, 72, 0}};
        BenchArchive::Put(kSkeletonFile, 0, mdlfile::Packed(skeleton));
        BenchArchive::Put(kSkeletonFile, MDL_STREAM_EXPANDED, mdlfile::Expanded(skeleton));
        std::array<uint32_t, 11> skeletonFiles{};
        skeletonFiles[0] = kSkeletonFile;
        const uint16_t skeletonId = w.AddItem(CompositeDataWriter::Header(0, kProfession), skeletonFiles);
        w.SetList(0, kProfession, COMPOSITE_LIST_SKELETON, {skeletonId});
        // The body: face (class 10), hair (12), body parts from lists 3, 5, 6, 4 (classes 3, 5, 6, 4)
        // and the emblem (class 7), by component.
        struct BodyRow
        {
            unsigned component, itemClass, list;
        } rows[] = {{0, 10, COMPOSITE_LIST_FACES_SEX0}, {2, 12, COMPOSITE_LIST_HAIR_SEX0}, {3, 3, 3}, {4, 5, 5},
                    {5, 6, 6},  {6, 4, 4},  {7, 7, COMPOSITE_LIST_EMBLEMS}};
        for (const BodyRow& row : rows)
        {
            PutPictures(row.component, 1 + row.component * 7, &body[row.component]);
            const uint16_t id = w.AddItem(CompositeDataWriter::Header(row.itemClass, kProfession),
                                          Files(kPartFileBase + 0x100 * row.component, body[row.component]));
            w.SetList(0, kProfession, row.list, {id});
        }
        for (unsigned a = 0; a < kArmourSlots; ++a)
        {
            const unsigned component = ConstCompositeGetComponent(kArmourClass[a]);
            hasArmour[component] = true;
            PutPictures(component, 100 + a * 11, &armour[component]);
            const uint16_t id = w.AddItem(CompositeDataWriter::Header(kArmourClass[a], kProfession),
                                          Files(kPartFileBase + 0x100 * component + 0x80, armour[component]));
            IItems()[11 + a] = ItemCliData{id, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE};
        }
        const std::vector<uint8_t> bytes = w.Bytes();
        if (!CompositeDataParse(bytes.data(), (unsigned)bytes.size()))
            abort();
        // The cape: shape 1's base and finish layer, pattern 1, emblem 1.
        const ConstCompositeDims cape = ConstCompositeGetDims(2);
        capeFiles[0] = ConstGuildGetShape(1)->fileId[0];
        capeFiles[1] = ConstGuildGetPattern(1);
        capeFiles[2] = ConstGuildGetShape(1)->fileId[1];
        capeFiles[3] = ConstGuildGetEmblem(1);
        for (unsigned i = 0; i < 4; ++i)
            PutTexture(capeFiles[i], i == 3 ? 64 : cape.width, i == 3 ? 64 : cape.height, 300 + i, i == 1,
                       &capeLayers[i]);
    }
    ~IScene()
    {
        CompositeReleaseAll();
        CompositeDataFree();
        CompositeSetItemDataProcForTests(nullptr);
        GrTextureSetModifyThrottle(1);
    }
};

uint16_t IDye(unsigned iteration, unsigned slot)
{
    return (uint16_t)(1 + (iteration * 5 + slot) % 11);
}

CompositeTabard ITabard(unsigned iteration)
{
    return {ConstColorPackGuild({iteration % 7, 2}), 5, 9, 1, 1, 1, 1 + iteration % 13};
}

// ---- Ours ------------------------------------------------------------------------------------

struct IOurs
{
    HComposite composite;
    HGrTexture blits[3];

    IOurs()
    {
        const uint32_t appearance = CharDataAppearanceMake(3, kProfession);
        composite = CompositeCreatePlayer(0, COMPOSITE_RES_FULL, appearance, {0, 0, 0}, nullptr, nullptr);
        HModel model = CompositeGetModel(composite);
        for (unsigned b = 0; b < 3; ++b)
            ModelGetTexture(model, b, &blits[b], nullptr);
        HandleClose(model);
        GrTextureSetModifyThrottle(0);
        // The first dressing reads the pictures (outside the timing).
        for (unsigned s = 0; s < kArmourSlots; ++s)
            CompositeSetSlotItem(composite, 2 + s, 11 + s, IDye(0, s));
        Dress(0);
    }
    ~IOurs()
    {
        for (HGrTexture t : blits)
            HandleCloseSafe(t);
        HandleClose(composite);
    }

    void Dress(unsigned iteration)
    {
        for (unsigned s = 0; s < kArmourSlots; ++s)
            CompositeSetSlotItem(composite, 2 + s, 11 + s, IDye(iteration, s));
        const CompositeTabard tabard = ITabard(iteration);
        CompositeSetTabard(composite, &tabard, 0);
        for (unsigned frame = 0; frame < 4; ++frame)
            CompositePump();
        // Whatever the graphics core still has queued runs now.
        for (HGrTexture t : blits)
            IGrTextureFlush(IGrTextureFromHandle(t));
    }
};

// ---- Theirs -----------------------------------------------------------------------------------

// brightness, contrast, then hue (radians), saturation and value as one 3 x 4 matrix.
struct IMatrix
{
    float m[3][4];
};

IMatrix IMakeMatrix(const ConstDyeRecord& a)
{
    // Brightness and contrast: c' = (c - 0.5) x contrast + 0.5 + brightness.
    const float k = a.contrast, o = (0.5f - 0.5f * a.contrast + a.brightness) * 255.0f;
    // Hue rotation about the grey axis, saturation towards the luma, value as a scale.
    const float c = std::cos(a.hue), s = std::sin(a.hue);
    const float lr = 0.299f, lg = 0.587f, lb = 0.114f;
    const float hue[3][3] = {
        {lr + c * (1 - lr) + s * -lr, lg + c * -lg + s * -lg, lb + c * -lb + s * (1 - lb)},
        {lr + c * -lr + s * 0.143f, lg + c * (1 - lg) + s * 0.140f, lb + c * -lb + s * -0.283f},
        {lr + c * -lr + s * -(1 - lr), lg + c * -lg + s * lg, lb + c * (1 - lb) + s * lb},
    };
    IMatrix out;
    for (unsigned r = 0; r < 3; ++r)
    {
        float sum = 0;
        for (unsigned col = 0; col < 3; ++col)
        {
            const float luma = col == 0 ? lr : col == 1 ? lg : lb;
            const float v = (hue[r][col] * a.saturation + luma * (1 - a.saturation)) * a.lightness;
            out.m[r][col] = v * k;
            sum += v;
        }
        out.m[r][3] = o * sum;
    }
    return out;
}

uint32_t IApply(const IMatrix& m, uint32_t argb)
{
    const float r = (float)((argb >> 16) & 255), g = (float)((argb >> 8) & 255), b = (float)(argb & 255);
    uint32_t out = argb & 0xFF000000;
    for (unsigned row = 0; row < 3; ++row)
    {
        float v = m.m[row][0] * r + m.m[row][1] * g + m.m[row][2] * b + m.m[row][3];
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= (uint32_t)(v + 0.5f) << (16 - 8 * row);
    }
    return out;
}

// a over b by weight w (0-255), alpha from b.
uint32_t IMix(uint32_t a, uint32_t b, unsigned w)
{
    uint32_t out = b & 0xFF000000;
    for (unsigned c = 0; c < 24; c += 8)
    {
        const unsigned x = (a >> c) & 255, y = (b >> c) & 255;
        out |= ((x * w + y * (255 - w) + 127) / 255) << c;
    }
    return out;
}

struct ITheirs
{
    const IScene& scene;
    IImage dest[3];
    std::vector<std::vector<uint8_t>> blocks[3];

    explicit ITheirs(const IScene& s) : scene(s)
    {
        for (unsigned b = 0; b < 3; ++b)
        {
            const ConstCompositeDims d = ConstCompositeGetDims(b);
            dest[b] = IMakeLevels(d.width, d.height, std::vector<uint32_t>((size_t)d.width * d.height));
            for (size_t l = 0; l < dest[b].levels.size(); ++l)
            {
                const unsigned bw = (dest[b].w[l] + 3) / 4, bh = (dest[b].h[l] + 3) / 4;
                blocks[b].emplace_back((size_t)bw * bh * (b == 0 ? 8 : 16));
            }
        }
    }

    // The component's picture into a blit image, level by level; with an adjustment, blended
    // through the mask; with blend, over what is there by the picture's alpha.
    void Blit(unsigned blitId, unsigned component, const IImage& picture, const IImage* mask,
              const IMatrix* adjust, bool blend)
    {
        const IRects r = IGetRects(blitId, component);
        IImage& d = dest[blitId];
        const size_t levels = std::min(d.levels.size(), picture.levels.size());
        for (size_t l = 0; l < levels; ++l)
        {
            const unsigned dw = d.w[l], dh = d.h[l], sw = picture.w[l], sh = picture.h[l];
            for (unsigned i = 0; i < r.count; ++i)
            {
                const ConstCompositeRect& c = r.rects[i];
                const unsigned x0 = c.x >> l, y0 = c.y >> l, x1 = (c.x + c.width) >> l, y1 = (c.y + c.height) >> l;
                for (unsigned y = y0; y < y1 && y < dh; ++y)
                    for (unsigned x = x0; x < x1 && x < dw; ++x)
                    {
                        const unsigned sx = x - (r.x0 >> l), sy = y - (r.y0 >> l);
                        if (sx >= sw || sy >= sh)
                            continue;
                        uint32_t s = picture.levels[l][(size_t)sy * sw + sx];
                        if (adjust)
                            s = IMix(IApply(*adjust, s), s, mask->levels[l][(size_t)sy * sw + sx] >> 24);
                        uint32_t& t = d.levels[l][(size_t)y * dw + x];
                        t = blend ? IMix(s, t, s >> 24) : s;
                    }
            }
        }
    }

    // A cape layer over the whole cape image (at an offset), adjusted, by its own alpha.
    void CapeLayer(const IImage& layer, const IImage* alphaFrom, const IMatrix& adjust, unsigned at)
    {
        IImage& d = dest[2];
        for (size_t l = 0; l < d.levels.size() && l < layer.levels.size(); ++l)
        {
            const unsigned lw = layer.w[l], lh = layer.h[l], ox = at >> l;
            for (unsigned y = 0; y < lh && y < d.h[l]; ++y)
                for (unsigned x = 0; x < lw && x + ox < d.w[l]; ++x)
                {
                    const uint32_t s = layer.levels[l][(size_t)y * lw + x];
                    const unsigned a = (alphaFrom ? alphaFrom->levels[l][(size_t)y * lw + x] : s) >> 24;
                    uint32_t& t = d.levels[l][(size_t)y * d.w[l] + x + ox];
                    t = IMix(IApply(adjust, s), t, a);
                }
        }
    }

    void Encode(unsigned blitId)
    {
        IImage& d = dest[blitId];
        const int flags = (blitId == 0 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
        uint8_t tile[64];
        for (size_t l = 0; l < d.levels.size(); ++l)
        {
            const unsigned w = d.w[l], h = d.h[l];
            uint8_t* out = blocks[blitId][l].data();
            for (unsigned by = 0; by < h; by += 4)
                for (unsigned bx = 0; bx < w; bx += 4)
                {
                    for (unsigned t = 0; t < 16; ++t)
                    {
                        const unsigned x = std::min(bx + t % 4, w - 1), y = std::min(by + t / 4, h - 1);
                        const uint32_t v = d.levels[l][(size_t)y * w + x];
                        tile[4 * t] = (uint8_t)(v >> 16);
                        tile[4 * t + 1] = (uint8_t)(v >> 8);
                        tile[4 * t + 2] = (uint8_t)v;
                        tile[4 * t + 3] = (uint8_t)(v >> 24);
                    }
                    squish::Compress(tile, out, flags);
                    out += blitId == 0 ? 8 : 16;
                }
        }
    }

    void Dress(unsigned iteration)
    {
        ConstDyeRecord record;
        IMatrix skin, hair, dyes[kComponents];
        ConstColorDecodeGuild(iteration % 7, &record);
        skin = IMakeMatrix(record);
        ConstColorDecodeGuild(2 + iteration % 5, &record);
        hair = IMakeMatrix(record);
        for (unsigned a = 0; a < kArmourSlots; ++a)
        {
            ConstItemColorDecode(IDye(iteration, a), COMPOSITE_ITEM_CUSTOM_COLOR, 0, &record);
            dyes[ConstCompositeGetComponent(kArmourClass[a])] = IMakeMatrix(record);
        }
        for (unsigned c = 0; c < kComponents; ++c)
        {
            // The body: the face takes hair and skin colour, the hair its colour, the body parts the
            // skin colour on blit 0; the emblem is copied.
            if (c != 1)
            {
                const IPictures& p = scene.body[c];
                const IMatrix* second = c == 0 || (c >= 3 && c <= 6) ? &skin : nullptr;
                const IMatrix* first = c == 0 || c == 2 ? &hair : nullptr;
                Blit(0, c, p.images[2], &p.images[3], second, true);
                Blit(1, c, p.images[0], &p.images[1], first, false);
            }
            if (scene.hasArmour[c])
            {
                const IPictures& p = scene.armour[c];
                Blit(0, c, p.images[2], &p.images[3], &dyes[c], true);
                Blit(1, c, p.images[0], &p.images[1], &dyes[c], false);
            }
        }
        // The cape: the base tinted by the background, the pattern, the finish and the emblem.
        const CompositeTabard t = ITabard(iteration);
        IImage& cape = dest[2];
        for (size_t l = 0; l < cape.levels.size(); ++l)
            cape.levels[l] = scene.capeLayers[0].levels[l];
        ConstColorDecodeGuild(t.backgroundColor, &record);
        CapeLayer(scene.capeLayers[0], nullptr, IMakeMatrix(record), 0);
        ConstColorDecodeGuild(t.patternColor, &record);
        CapeLayer(scene.capeLayers[0], &scene.capeLayers[1], IMakeMatrix(record), 0);
        ConstDyeRecord finish = {0.15f, 1.0f, 3.8f, 0.8f, 0.5f};
        CapeLayer(scene.capeLayers[2], nullptr, IMakeMatrix(finish), 0);
        ConstColorDecodeGuild(t.emblemColor, &record);
        CapeLayer(scene.capeLayers[3], nullptr, IMakeMatrix(record), 104);
        for (unsigned b = 0; b < 3; ++b)
            Encode(b);
    }
};

void BmCompositeDress(benchmark::State& state)
{
    IScene scene;
    // Ours must do all of the work: a blit or picture it skipped would be logged. (The parts'
    // own material names a file the scene leaves out: the composite textures replace it.)
    LogQueue* log = LogQueueCreate(0);
    IOurs ours;
    ours.Dress(1);
    int severity = 0;
    while (const char16_t* line = LogQueueRead(log, &severity))
    {
        char text[512];
        StrToUtf8(text, line, sizeof(text));
        if (strstr(text, "'skin.dds' file not found"))
            continue;
        fprintf(stderr, "CompositeDress: %s\n", text);
        state.SkipWithError("the composite logged a problem");
    }
    LogQueueDestroy(log);
    ITheirs theirs(scene);
    unsigned iteration = 1;
    double oursSeconds = 0;
    uint64_t dresses = 0;
    BenchInterleaved(
        state, 1, BenchUnit::ITEMS,
        [&]
        {
            const auto start = std::chrono::steady_clock::now();
            ours.Dress(iteration);
            oursSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++dresses;
        },
        [&]
        {
            theirs.Dress(iteration);
            ++iteration;
        });
    state.counters["ours_ms_per_dress"] = dresses ? oursSeconds * 1000 / (double)dresses : 0;
}
BENCHMARK(BmCompositeDress)->Name("CompositeDress")->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

