// The visibility debug view: the window's picture with hidden cells dimmed, and the height boxes
// of the cells around the camera.
#include "Engine/Map/MapVisDebug.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/MapVis.h"

#include <cmath>
#include <initializer_list>

namespace
{

// Shows what the visibility module last published, as a picture and as line boxes. MapVisDebugDraw
// reads the window's place once, paints the terrain into a CPU picture, darkens the cells whose
// bits are clear, uploads the picture as a quad's texture and refills a dynamic buffer with the
// boxes. The two collect calls hand out the resulting models, so they show the state of the last
// draw and add nothing before the first one. Everything lives in one shared DebugState, whose
// graphics objects are created on demand and dropped by MapVisDebugFree.
constexpr uint16_t DEBUG_BACKGROUND = 0x5555;
constexpr uint16_t DEBUG_WATER = 0x3391;
// Two samples per pixel on each axis, so the picture covers the first 256 of the window's 400
// cells, counted from its north-west corner.
constexpr unsigned DEBUG_SAMPLES = 512;
// Cells drawn on each side of the camera's. 33 x 33 cells with 12 edges of 4 vertices make at most
// 52272 vertices, which fits the 16-bit indices; 17 would still fit (58800), 18 would not (65712).
constexpr int DEBUG_LINE_CELLS = 16;
constexpr float DEBUG_LINE_HALF_WIDTH = 3.0f;
constexpr float DEBUG_BOUND = 90000.0f;
constexpr uint32_t DEBUG_SEEN = 0xff00ff00;
constexpr uint32_t DEBUG_HIDDEN = 0xffff0000;
constexpr uint32_t DEBUG_CAMERA = 0xff0000ff;
constexpr Rect DEBUG_QUAD = {-1.0f, 0.4f, -0.4f, 1.0f}; // the screen's top-left corner

struct DebugVertex
{
    Vec3 position;
    uint32_t color;
};
// The vertices are copied byte for byte into the dynaset, whose format is a position and a diffuse
// colour: 12 + 4 bytes.
static_assert(sizeof(DebugVertex) == 16);

struct DebugState
{
    uint16_t image[DEBUG_CX * DEBUG_CY];
    uint16_t* dim = nullptr; // built on first use
    HGrModel quad;
    HGrDynaset lines;
    HGrModel linesModel;
    TArray<DebugVertex> vertices{4096};
    TArray<uint16_t> indices{4096};
};

DebugState& IDebug()
{
    // Allocated on first use and never deleted, so no destructor touches the graphics handles at
    // program exit.
    static DebugState* state = new DebugState;
    return *state;
}

// Binds the model's one part to the identity world transform, leaving the caller's world stack.
void IPlaceAtOrigin(HGrModel model)
{
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// A darker, greyer colour.
uint16_t IDimmed(uint16_t c)
{
    const unsigned r = c >> 11, g = c >> 5 & 63, b = c & 31;
    // Red and blue have 5 bits and are doubled to match green's 6. White (31, 63, 31) gives grey
    // 37 and comes out as (12, 25, 12), so each result stays inside its field.
    const unsigned grey = (r * 2 + g + b * 2) / 5; // in 6-bit units
    const unsigned r2 = (r + grey / 2) / 4, g2 = (g + grey) / 4, b2 = (b + grey / 2) / 4;
    return (uint16_t)(r2 << 11 | g2 << 5 | b2);
}

void IFillImage(DebugState& d, const MapVisWindow& w)
{
    for (uint16_t& pixel : d.image)
        pixel = DEBUG_BACKGROUND;
    MapTileRect vertices;
    MapGetVertexRect(&vertices);
    // The window may hang over the map's edge. Only samples on the map are read, but pixels still
    // count from the window's origin: with originX = -100, sample 0 lands in pixel column 50.
    const int32_t x0 = w.originX > 0 ? w.originX : 0, y0 = w.originY > 0 ? w.originY : 0;
    int32_t x1 = w.originX + (int32_t)DEBUG_SAMPLES, y1 = w.originY + (int32_t)DEBUG_SAMPLES;
    // Tiles lie between vertices: one fewer of them on each axis.
    x1 = x1 < (int32_t)vertices.x1 - 1 ? x1 : (int32_t)vertices.x1 - 1;
    y1 = y1 < (int32_t)vertices.y1 - 1 ? y1 : (int32_t)vertices.y1 - 1;
    if (x1 <= x0 || y1 <= y0)
        return;
    const MapTileRect rect = {(uint32_t)x0, (uint32_t)y0, (uint32_t)x1, (uint32_t)y1};
    MapTileCursor tiles;
    MapHeightCursor heights;
    if (!MapGetTerrainRegion(&tiles, rect) || !MapHeightCursorInit(&heights, rect))
        return;
    unsigned colorCount = 0;
    const uint16_t* colors = MapGetTerrainTexArray(&colorCount);
    for (int32_t sy = y0; sy < y1; ++sy)
    {
        const unsigned r = (unsigned)(sy - y0);
        for (int32_t sx = x0; sx < x1; ++sx)
        {
            // Up to four samples share a pixel and the last one written decides its colour. The
            // cursors count from the clipped rectangle's corner, the pixels from the window's.
            const unsigned px = (unsigned)(sx - w.originX) / 2, py = (unsigned)(sy - w.originY) / 2;
            ASSERT_TEXT(px < DEBUG_CX, "xImage < DEBUG_CX");
            ASSERT_TEXT(py < DEBUG_CY, "yImage < DEBUG_CY");
            const uint8_t type = tiles.At((unsigned)(sx - x0), r);
            uint16_t color = type < colorCount ? colors[type] : DEBUG_BACKGROUND;
            // z grows downward, so ground that is not above the threshold, including ground
            // exactly at it, is painted as water.
            if (!(heights.At((unsigned)(sx - x0), r) < w.thresholdZ))
                color = DEBUG_WATER;
            d.image[py * DEBUG_CX + px] = color;
        }
    }
}

void IDimHidden(DebugState& d)
{
    if (!d.dim)
    {
        d.dim = new uint16_t[65536];
        for (unsigned c = 0; c < 65536; ++c)
            d.dim[c] = IDimmed((uint16_t)c);
    }
    // Level 0 dims each hidden cell; level 4 dims again where a whole 16 x 16 block is hidden.
    // Pixel (40, 20) tests bit 8 of word 261 (20 * 13 + 1) at level 0 and bit 2 of word 1 at level
    // 4.
    for (unsigned level : {0u, 4u})
    {
        ASSERT_TEXT(!(DEBUG_CY & ((1u << level) - 1)), "!(DEBUG_CY & levelMask)");
        const uint32_t* bits = MapVisGetLevel(0, level, nullptr);
        const unsigned words = ((MAP_CX >> level) + 31) >> 5;
        for (unsigned y = 0; y < DEBUG_CY; ++y)
            for (unsigned x = 0; x < DEBUG_CX; ++x)
            {
                const unsigned bx = x >> level, by = y >> level;
                if (!(bits[by * words + (bx >> 5)] >> (bx & 31) & 1))
                    d.image[y * DEBUG_CX + x] = d.dim[d.image[y * DEBUG_CX + x]];
            }
    }
}

void IUpdateQuad(DebugState& d)
{
    // The texture takes over this memory (GR_TEXTURE_TRANSFER_OWNERSHIP), so it is not freed here
    // and each draw allocates a new image.
    void** bits = GrImageAlloc(GR_FORMAT_RGB565, {DEBUG_CX, DEBUG_CY}, 1, nullptr);
    ASSERT_TEXT(bits, "bits");
    MemCopy(bits[0], d.image, sizeof(d.image));
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_RGB565, {DEBUG_CX, DEBUG_CY}, 1,
                                         GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_NO_MIPMAP);
    const int32_t op = GR_TEXOP_LOAD;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr,
                                            GR_MATERIAL_DISABLE_CULLING, GR_SORT_OPAQUE_DEFAULT);
    if (d.quad)
        GrModelSetAllMaterials(d.quad, material);
    else
    {
        d.quad = GrBuildRectModel(&DEBUG_QUAD, 0.5f, 1, material);
        IPlaceAtOrigin(d.quad);
    }
    // Closes only the handles made here; the model goes on drawing with the material and, through
    // it, the texture.
    HandleClose(material);
    HandleClose(texture);
}

void IAddLine(DebugState& d, const Vec3& a, const Vec3& b, uint32_t color)
{
    // A thin quad: edges along x widen in y, the others (along y, or vertical) in x, so that
    // the ground's lines show from above.
    const bool alongX = a.y == b.y && a.z == b.z;
    const Vec3 o = alongX ? Vec3{0, DEBUG_LINE_HALF_WIDTH, 0} : Vec3{DEBUG_LINE_HALF_WIDTH, 0, 0};
    const uint16_t first = (uint16_t)d.vertices.Count();
    d.vertices.Add({{a.x - o.x, a.y - o.y, a.z - o.z}, color});
    d.vertices.Add({{a.x + o.x, a.y + o.y, a.z + o.z}, color});
    d.vertices.Add({{b.x + o.x, b.y + o.y, b.z + o.z}, color});
    d.vertices.Add({{b.x - o.x, b.y - o.y, b.z - o.z}, color});
    for (uint16_t k : {0, 1, 2, 0, 2, 3})
        d.indices.Add((uint16_t)(first + k));
}

void IUpdateLines(DebugState& d, const MapVisWindow& w)
{
    d.vertices.SetCount(0);
    d.indices.SetCount(0);
    const float* heights = MapVisGetCellHeights();
    const uint32_t* raw = MapVisGetRaw(0);
    for (int j = (int)w.cameraY - DEBUG_LINE_CELLS; j <= (int)w.cameraY + DEBUG_LINE_CELLS; ++j)
        for (int i = (int)w.cameraX - DEBUG_LINE_CELLS; i <= (int)w.cameraX + DEBUG_LINE_CELLS; ++i)
        {
            if (i < 0 || j < 0 || i >= (int)MAP_CX || j >= (int)MAP_CY)
                continue;
            const float top = heights[2 * (j * 416 + i)], bottom = heights[2 * (j * 416 + i) + 1];
            // Skips heights that are not finite or would leave the z range of the bounds given to
            // GrDynasetUnlockVertices.
            if (!std::isfinite(top) || !std::isfinite(bottom) || top < -DEBUG_BOUND || bottom > DEBUG_BOUND)
                continue;
            // The raw ray result, without the frustum mask: a cell behind the camera can be green
            // here and yet dimmed in the picture.
            const bool seen = raw[j * MAP_CX_DWORDS + (i >> 5)] >> (i & 31) & 1;
            const uint32_t color = (unsigned)i == w.cameraX && (unsigned)j == w.cameraY ? DEBUG_CAMERA
                                   : seen                                               ? DEBUG_SEEN
                                                                                        : DEBUG_HIDDEN;
            const float x0 = w.worldX + 192.0f * (float)i, x1 = x0 + 192.0f;
            // Row 0 is the northern edge, so y falls as j grows: row 2 spans worldY - 576 to
            // worldY - 384.
            const float y1 = w.worldY - 192.0f * (float)j, y0 = y1 - 192.0f;
            const Vec3 corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
            for (unsigned k = 0; k < 4; ++k)
            {
                const Vec3& p = corners[k];
                const Vec3& q = corners[(k + 1) % 4];
                IAddLine(d, {p.x, p.y, top}, {q.x, q.y, top}, color);
                IAddLine(d, {p.x, p.y, bottom}, {q.x, q.y, bottom}, color);
                IAddLine(d, {p.x, p.y, top}, {p.x, p.y, bottom}, color);
            }
        }
    if (!d.lines)
    {
        d.lines = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE, 0);
        const uint32_t white = 0xffffffff;
        // White, then times the vertex colour.
        HGrTexture textures[2] = {GrTextureCreateSolidColor(&white), GrTextureCreateSolidColor(&white)};
        const int32_t ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE};
        const uint32_t flags[2] = {0, GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE};
        HGrMaterial material = GrMaterialCreate(2, textures, ops, flags, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING,
                                                GR_SORT_OPAQUE_DEFAULT);
        // The model refers to the dynaset itself, so refilling the buffer later changes what it
        // draws without a new model.
        const HGrGeoset geometry(d.lines.rec);
        d.linesModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        IPlaceAtOrigin(d.linesModel);
        HandleClose(material);
        HandleClose(textures[0]);
        HandleClose(textures[1]);
    }
    // Done on every draw, even with no boxes left; MapVisDebugCollectLines then withholds the
    // model because there are no indices.
    void* vertices = GrDynasetLockVertices(d.lines, d.vertices.Count());
    if (d.vertices.Count())
        MemCopy(vertices, d.vertices.Ptr(), d.vertices.Bytes());
    const Vec3 lo = {-DEBUG_BOUND, -DEBUG_BOUND, -DEBUG_BOUND}, hi = {DEBUG_BOUND, DEBUG_BOUND, DEBUG_BOUND};
    GrDynasetUnlockVertices(d.lines, &lo, &hi);
    GrDynasetSetIndices(d.lines, d.indices.Count(), d.indices.Ptr());
}

} // namespace

void MapVisDebugDraw()
{
    DebugState& d = IDebug();
    const MapVisWindow w = MapVisGetWindow();
    IFillImage(d, w);
    IDimHidden(d);
    IUpdateQuad(d);
    IUpdateLines(d, w);
}

void MapVisDebugCollectLines(TArray<HGrModel>* models)
{
    DebugState& d = IDebug();
    if (d.linesModel && d.indices.Count())
        models->Add(d.linesModel);
}

void MapVisDebugCollectQuad(TArray<HGrModel>* models)
{
    DebugState& d = IDebug();
    if (!d.quad)
        return;
    // The quad's own frustum: the screen itself.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    // Both stacks are pushed so that the caller's projection and view come back once
    // GrModelUpdateFrustum has used the temporary ones.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1}, 1.0f);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrModelUpdateFrustum(d.quad);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    models->Add(d.quad);
}

// Leaves the state reusable: with empty handles and no table, the next draw builds everything
// again. The picture is part of the state and stays readable.
void MapVisDebugFree()
{
    DebugState& d = IDebug();
    HandleCloseSafe(d.quad);
    HandleCloseSafe(d.linesModel);
    HandleCloseSafe(d.lines);
    d.quad = HGrModel();
    d.linesModel = HGrModel();
    d.lines = HGrDynaset();
    delete[] d.dim;
    d.dim = nullptr;
    d.vertices.Clear();
    d.indices.Clear();
}

const uint16_t* MapVisDebugGetImage()
{
    return IDebug().image;
}
