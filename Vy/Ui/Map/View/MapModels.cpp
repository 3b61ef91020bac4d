/*
 * Builds the map's flat geometry and wraps it in graphics-core handles: a border that fades toward
 * its inside, grids of textured tiles, single rectangles and small marks for travelled cells.
 * Vertices go into plain arrays, then a geoset, then a model with its materials, after which the
 * builder closes its own geoset handles. The border's geoset is built apart from its texture and
 * material, so an update swaps the geometry alone. Footprints take two calls: cells become points
 * first, then points become quads. No state is kept between calls.
 */
#include "Vy/Ui/Map/View/MapModels.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <cmath>
#include <vector>

namespace {

constexpr GrFvf MAP_MODEL_FVF = (GrFvf)(GR_FVF_POSITION | GR_FVF_TEXCOORD0);
constexpr uint32_t MAP_FADE_TEXTURE_FLAGS = GR_TEXTURE_NO_MIPMAP;
constexpr int32_t MAP_FADE_TEXOP = 15;
constexpr uint32_t MAP_FADE_STAGE = 0x9A;
constexpr uint32_t MAP_FADE_SORT = 15;

// These indices are tied to the order of the vertex table in MapGeoFadeBorderFill: 0, 2, 5 and 7
// are the inner rectangle's corners, 12 to 15 the outer ones, and the rest lie `fade` units
// inside. Reordering either table means reordering both.
constexpr uint16_t kFadeIndices[MAP_FADE_INDICES] = {
    0,  1,  3,  0,  3, 2,  // left fade band
    4,  5,  7,  4,  7, 6,  // right
    0,  5,  9,  0,  9, 8,  // top
    10, 11, 7,  10, 7, 2,  // bottom
    12, 0,  2,  12, 2, 14, // left outer band
    13, 15, 5,  5, 15, 7,  // right outer band
    12, 13, 5,  12, 5, 0,  // top outer band
    14, 2,  15, 2,  7, 15, // bottom outer band
};

// Corners come as two pairs, 0-1 and 2-3, from opposite sides; the triangles share the diagonal
// 1-2.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

HGrGeoset IQuad(const MapModelVertex (&v)[4])
{
    return GrGeosetCreate(4, MAP_MODEL_FVF, v, 6, kQuadIndices, 0);
}

} // namespace

void MapGeoFadeBorderFill(const MapModelRect& inner, float fade, const MapModelRect& outer,
                          MapModelVertex vertices[MAP_FADE_VERTICES], uint16_t indices[MAP_FADE_INDICES])
{
    // Half a texel in from each end, so sampling hits the centres of the ramp's first and last
    // rows: 0.5 / 32 = 0.015625 is opaque and 31.5 / 32 = 0.984375 is clear. At exactly 0 or 1 a
    // filtered sample could blend in the opposite edge.
    const float o = 0.5f / MAP_FADE_RAMP_SIDE;
    const float i = (MAP_FADE_RAMP_SIDE - 0.5f) / MAP_FADE_RAMP_SIDE;
    const float l = inner.left, b = inner.bottom, r = inner.right, t = inner.top, e = fade;
    const struct
    {
        float x, y, uv;
    } table[MAP_FADE_VERTICES] = {
        {l, t, o},          {l + e, t, i},      {l, b, o},          {l + e, b, i},
        {r - e, t, i},      {r, t, o},          {r - e, b, i},      {r, b, o},
        {l, t - e, i},      {r, t - e, i},      {l, b + e, i},      {r, b + e, i},
        {outer.left, outer.top, o}, {outer.right, outer.top, o},
        {outer.left, outer.bottom, o}, {outer.right, outer.bottom, o},
    };
    // One value serves as both u and v. The ramp's rows are uniform, so only v changes the result.
    for (unsigned k = 0; k < MAP_FADE_VERTICES; ++k)
        vertices[k] = {table[k].x, table[k].y, 0, table[k].uv, table[k].uv};
    for (unsigned k = 0; k < MAP_FADE_INDICES; ++k)
        indices[k] = kFadeIndices[k];
}

HGrGeoset MapGeoFadeBorder(const MapModelRect& inner, float fade, const MapModelRect& outer)
{
    MapModelVertex vertices[MAP_FADE_VERTICES];
    uint16_t indices[MAP_FADE_INDICES];
    MapGeoFadeBorderFill(inner, fade, outer, vertices, indices);
    return GrGeosetCreate(MAP_FADE_VERTICES, MAP_MODEL_FVF, vertices, MAP_FADE_INDICES, indices, 0);
}

HGrModel MapModelFadeBorderCreate(const MapModelRect& inner, float fade, const MapModelRect& outer)
{
    const Coord2u dims{MAP_FADE_RAMP_SIDE, MAP_FADE_RAMP_SIDE};
    void** image = GrImageAlloc(GR_FORMAT_L8, dims, 1, nullptr);
    uint8_t* texels = (uint8_t*)image[0];
    for (unsigned row = 0; row < MAP_FADE_RAMP_SIDE; ++row)
    {
        // Row 0 gives 255, row 1 gives 255 - floor(8.2) = 247 and row 31 gives 0.
        const uint8_t value = (uint8_t)(255 - (unsigned)std::floor(row / 31.0 * 255));
        for (unsigned x = 0; x < MAP_FADE_RAMP_SIDE; ++x)
            texels[row * MAP_FADE_RAMP_SIDE + x] = value;
    }
    const HGrTexture texture = GrTextureCreate(image, GR_FORMAT_L8, dims, 1, MAP_FADE_TEXTURE_FLAGS);
    // The texture was created without GR_TEXTURE_TRANSFER_OWNERSHIP, so the image block is still
    // this function's to free.
    GrImageFree(image);
    const HGrMaterial material = GrMaterialCreate(1, &texture, &MAP_FADE_TEXOP, &MAP_FADE_STAGE, nullptr,
                                                  nullptr, MAP_MATERIAL_FLAGS, MAP_FADE_SORT);
    HandleCloseSafe(texture);
    const HGrGeoset geoset = MapGeoFadeBorder(inner, fade, outer);
    HGrModel model;
    // Either handle can be null here. The model then stays at its default, and whichever part was
    // made is still closed below.
    if (geoset && material)
    {
        model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        MapModelSetIdentity(model);
    }
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    return model;
}

void MapModelFadeBorderUpdate(HGrModel model, const MapModelRect& inner, float fade,
                              const MapModelRect& outer)
{
    const HGrGeoset geoset = MapGeoFadeBorder(inner, fade, outer);
    // On failure the model keeps the border it had.
    if (!geoset)
        return;
    GrModelSetGeometry(model, 0, geoset);
    HandleClose(geoset);
}

HGrModel MapModelTiledCreate(const MapModelRect& rect, unsigned cx, unsigned cy, unsigned tw,
                             unsigned th, bool overlap, const HGrMaterial* materials)
{
    ASSERT(cx && cy && tw && th && materials);
    // The texel size comes from the width alone and serves both axes, so rect.bottom is not read.
    // With overlap the grid ends short of rect.right: for a width of 512, two tiles of 256 give a
    // texel of 1 and a step of 255, and the second tile ends at 510.
    const float texel = (rect.right - rect.left) / (float)(tw * cx);
    const float stepX = (float)(overlap ? tw - 1 : tw) * texel;
    const float stepY = (float)(overlap ? th - 1 : th) * texel;
    // Texture coordinates run between the centres of the edge texels. With overlap a 256-texel
    // tile spans 255 texels of space and 255 of texture, so it is drawn one to one, and neighbours
    // meet on the texel line they share.
    const float u0 = 0.5f / (float)tw, u1 = 1 - 0.5f / (float)tw;
    const float t0 = 0.5f / (float)th, t1 = 1 - 0.5f / (float)th;
    std::vector<HGrGeoset> geosets;
    geosets.reserve((size_t)cx * cy);
    bool complete = true;
    for (unsigned k = 0; k < cy; ++k)
    {
        const float top = rect.top - (float)k * stepY, bottom = rect.top - (float)(k + 1) * stepY;
        for (unsigned m = 0; m < cx; ++m)
        {
            const float left = rect.left + (float)m * stepX, right = rect.left + (float)(m + 1) * stepX;
            const MapModelVertex v[4] = {
                {left, top, 0, u0, t0},
                {left, bottom, 0, u0, t1},
                {right, top, 0, u1, t0},
                {right, bottom, 0, u1, t1},
            };
            // Null geosets are pushed too; `complete` remembers the failure, and the tiles that
            // were made are released in the one loop at the end. The order, k * cx + m, is what
            // pairs a tile with its material.
            geosets.push_back(IQuad(v));
            complete = complete && geosets.back();
        }
    }
    HGrModel model;
    if (complete)
        model = GrModelCreate((unsigned)geosets.size(), geosets.data(), materials, nullptr, nullptr);
    for (HGrGeoset& g : geosets)
        HandleCloseSafe(g);
    return model;
}

HGrModel MapModelRectCreate(const MapModelRect& rect, HGrMaterial material, float su, float sv)
{
    const MapModelVertex v[4] = {
        {rect.left, rect.bottom, 0, 0, sv},
        {rect.left, rect.top, 0, 0, 0},
        {rect.right, rect.bottom, 0, su, sv},
        {rect.right, rect.top, 0, su, 0},
    };
    const HGrGeoset geoset = IQuad(v);
    if (!geoset)
        return HGrModel();
    const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

void MapModelSetIdentity(HGrModel model)
{
    // Null is accepted, so MapModelFadeBorderCreate can pass on the result of GrModelCreate
    // unchecked.
    if (!model)
        return;
    GrMatrix identity;
    GrMatrixSetIdentity(&identity);
    GrModelSetTransforms(model, 0, 1, &identity);
}

HGrTexture MapTextureFromFile(uint32_t fileId, uint32_t flags)
{
    char16_t name[8];
    FileMakeArchivePath(fileId, name);
    return GrTextureCreateFromFile(name, flags);
}

HGrMaterial MapMaterialCreate(HGrTexture texture, int32_t op, uint32_t stage, uint32_t sort)
{
    return GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, MAP_MATERIAL_FLAGS, sort);
}

void MapFootprintPoints(const uint16_t* cells, unsigned width, unsigned height, Vec2 origin,
                        std::vector<Vec2>* points)
{
    // Cleared before the null test, so a missing grid leaves no points from an earlier call.
    points->clear();
    if (!cells)
        return;
    // 1152 / 96 = 12 map units a cell.
    const float per = MAP_FOOTPRINT_CELL / 96;
    for (unsigned i = 0; i < height; ++i)
        for (unsigned j = 0; j < width; ++j)
        {
            const uint16_t v = cells[(size_t)i * width + j];
            if (!v)
                continue;
            // Tested only once another mark is found, so exactly 16384 marks pass without the
            // message.
            if (points->size() == MAP_FOOTPRINT_LIMIT)
            {
                LogMsg(LOG_ERROR, "map footprints: more than %u marks, the rest not shown", MAP_FOOTPRINT_LIMIT);
                return;
            }
            // Both fractions include 0 and 1. A cell of 63 in column 2, row 0 has fx = 1 and fy =
            // 0, so its point is 36 map units right of the origin and level with it.
            const float fx = (float)(v & 63) / 63, fy = (float)((v >> 6) & 63) / 63;
            points->push_back({origin.x + (fx + (float)j) * per, origin.y - (fy + (float)i) * per});
        }
}

HGrGeoset MapGeoFootprints(const std::vector<Vec2>& points)
{
    // 16384 points need 65536 vertices, so the last index is 65535, the largest a uint16_t holds.
    // One more point would wrap `base`.
    if (points.empty() || points.size() > MAP_FOOTPRINT_LIMIT)
        return HGrGeoset();
    std::vector<MapModelVertex> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(4 * points.size());
    indices.reserve(6 * points.size());
    const float h = MAP_FOOTPRINT_HALF;
    for (const Vec2& p : points)
    {
        const uint16_t base = (uint16_t)vertices.size();
        // Map y is negated for model space: the point (10, 20) gives x from 6 to 14 and y from -24
        // to -16.
        vertices.push_back({p.x - h, -p.y - h, 0, 0, 0});
        vertices.push_back({p.x + h, -p.y - h, 0, 1, 0});
        vertices.push_back({p.x - h, h - p.y, 0, 0, 1});
        vertices.push_back({p.x + h, h - p.y, 0, 1, 1});
        for (const uint16_t k : {0, 3, 2, 0, 1, 3})
            indices.push_back((uint16_t)(base + k));
    }
    return GrGeosetCreate((unsigned)vertices.size(), MAP_MODEL_FVF, vertices.data(), (unsigned)indices.size(),
                          indices.data(), 0);
}

HGrTexture MapTextureFromMemory(const void* data, size_t bytes, uint32_t flags)
{
    void** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &levels))
        return HGrTexture();
    // The lower bound also keeps a zero side away from the power-of-two test. A 64 x 48 image is
    // refused because of its height.
    if (dims.x < 4 || dims.y < 4 || !MathIsPow2(dims.x) || !MathIsPow2(dims.y) ||
        (ImgFmtClassify(format) & IMG_FMT_PALETTED))
    {
        LogMsg(LOG_ERROR, "map: an image of %u x %u in format %u is not a texture", dims.x, dims.y, format);
        // No texture has taken the decoded block on this path, so it is freed here.
        GrImageFree(bits);
        return HGrTexture();
    }
    // The texture takes the decoded block: not freed here.
    return GrTextureCreate(bits, format, dims, levels, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
}
