// Box, cylinder and rectangle geosets.
#include "Engine/Gr/GrBuild.h"

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/ImgDxt.h"

#include "Base/Rtl/Err.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Builds small meshes in local vectors and hands them to MakeGeoset, the one place here that
// creates a geoset; the model builders then wrap such a geoset with the caller's material through
// OnePartModel. The colour half is a chain: GrBuildSolidColorBlock turns an ARGB value into a
// format and one compressed block, the texture functions point their levels at that block, and the
// material functions put such a texture into a single layer. With ordered bounds, triangles are
// listed so that (b - a) x (c - a) points along the vertex normal, which new index lists must
// keep.
constexpr GrFvf BUILD_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;

struct BuildVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};
// The vertices go to GrGeosetCreate as a bare pointer with BUILD_FVF and no stride, so the struct
// has to match that layout without padding: 3 + 3 + 2 floats.
static_assert(sizeof(BuildVertex) == 32);

HGrGeoset MakeGeoset(const std::vector<BuildVertex>& vertices, const std::vector<uint16_t>& indices)
{
    return GrGeosetCreate((unsigned)vertices.size(), BUILD_FVF, vertices.data(),
                          (unsigned)indices.size(), indices.data(), 0);
}

} // namespace

HGrGeoset GrBuildBox(const Vec3* minPoint, const Vec3* maxPoint)
{
    // Equal bounds pass, so a box may be flat along an axis; one reversed axis would turn the
    // faces against their normals.
    ASSERT_TEXT(maxPoint->x >= minPoint->x, "maxPoint.x >= minPoint.x");
    ASSERT_TEXT(maxPoint->y >= minPoint->y, "maxPoint.y >= minPoint.y");
    ASSERT_TEXT(maxPoint->z >= minPoint->z, "maxPoint.z >= minPoint.z");
    const Vec3 m = *minPoint, M = *maxPoint;
    const float cx = (m.x + M.x) / 2, cy = (m.y + M.y) / 2;
    // Corners are repeated because each face needs its own normal: 0 to 4 are the bottom fan, 5 to
    // 9 the top fan, then come four vertices for each of the sides -y, +x, +y and -x. Along the
    // sides u grows by 0.25 a face while v runs from 0.25 to 0.75. The corner (m.x, m.y) has u = 0
    // on the first side and u = 1 on the last, so the last side does not run back across the
    // texture.
    const std::vector<BuildVertex> v = {
        {{cx, cy, m.z}, {0, 0, -1}, {0, 0}},         {{m.x, m.y, m.z}, {0, 0, -1}, {0, 0.25f}},
        {{M.x, m.y, m.z}, {0, 0, -1}, {0.25f, 0.25f}}, {{M.x, M.y, m.z}, {0, 0, -1}, {0.5f, 0.25f}},
        {{m.x, M.y, m.z}, {0, 0, -1}, {0.75f, 0.25f}}, {{cx, cy, M.z}, {0, 0, 1}, {0, 1}},
        {{m.x, m.y, M.z}, {0, 0, 1}, {0, 0.75f}},      {{M.x, m.y, M.z}, {0, 0, 1}, {0.25f, 0.75f}},
        {{M.x, M.y, M.z}, {0, 0, 1}, {0.5f, 0.75f}},   {{m.x, M.y, M.z}, {0, 0, 1}, {0.75f, 0.75f}},
        {{m.x, m.y, m.z}, {0, -1, 0}, {0, 0.25f}},     {{M.x, m.y, m.z}, {0, -1, 0}, {0.25f, 0.25f}},
        {{m.x, m.y, M.z}, {0, -1, 0}, {0, 0.75f}},     {{M.x, m.y, M.z}, {0, -1, 0}, {0.25f, 0.75f}},
        {{M.x, m.y, m.z}, {1, 0, 0}, {0.25f, 0.25f}},  {{M.x, M.y, m.z}, {1, 0, 0}, {0.5f, 0.25f}},
        {{M.x, m.y, M.z}, {1, 0, 0}, {0.25f, 0.75f}},  {{M.x, M.y, M.z}, {1, 0, 0}, {0.5f, 0.75f}},
        {{M.x, M.y, m.z}, {0, 1, 0}, {0.5f, 0.25f}},   {{m.x, M.y, m.z}, {0, 1, 0}, {0.75f, 0.25f}},
        {{M.x, M.y, M.z}, {0, 1, 0}, {0.5f, 0.75f}},   {{m.x, M.y, M.z}, {0, 1, 0}, {0.75f, 0.75f}},
        {{m.x, M.y, m.z}, {-1, 0, 0}, {0.75f, 0.25f}}, {{m.x, m.y, m.z}, {-1, 0, 0}, {1, 0.25f}},
        {{m.x, M.y, M.z}, {-1, 0, 0}, {0.75f, 0.75f}}, {{m.x, m.y, M.z}, {-1, 0, 0}, {1, 0.75f}},
    };
    // The caps are four triangles each about their centre vertices 0 and 5, the sides two
    // triangles each: 24 + 24 indices.
    const std::vector<uint16_t> indices = {0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,
                                           5,  6,  7,  5,  7,  8,  5,  8,  9,  5,  9,  6,
                                           10, 11, 12, 12, 11, 13, 14, 15, 16, 16, 15, 17,
                                           18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25};
    return MakeGeoset(v, indices);
}

HGrGeoset GrBuildCylinder(const Vec2* center, float radius, const float* zRange, unsigned rings)
{
    ASSERT_TEXT(rings >= 3, "rings >= 3");
    const unsigned n = rings;
    const float z0 = zRange[0], z1 = zRange[1], r = radius;
    const float pi = 3.1415927f;
    // Places the rims by their angle seen from the middle of the cylinder, like latitudes on a
    // sphere. Radius 1 and height 2 give theta = pi / 4, so vTop = 0.75 and vBottom = 0.25, with
    // the cap centres at 1 and 0.
    const float theta = std::atan2(std::fabs(z1 - z0) / 2, r);
    const float vTop = 0.5f + theta / pi, vBottom = 0.5f - theta / pi;
    // Layout: top centre 0, top ring 1 to n + 1, bottom centre n + 2, bottom ring n + 3 to 2n + 3,
    // side pairs from 2n + 4. For n = 3 that is 1 + 4 + 1 + 4 + 8 = 18. The highest index, 4n + 5,
    // must fit 16 bits, which holds up to 16382 rings.
    std::vector<BuildVertex> v(4 * n + 6);
    v[0] = {{center->x, center->y, z1}, {0, 0, 1}, {0.5f, 1}};
    v[n + 2] = {{center->x, center->y, z0}, {0, 0, -1}, {0.5f, 0}};
    const float step = 6.2831855f / (float)n;
    float angle = 0;
    for (unsigned i = 0; i <= n; ++i, angle += step)
    {
        // The summed angle carries rounding error, so the closing vertex takes angle 0 to repeat
        // the first position bit for bit. Its u is still 1, which is why a ring has n + 1
        // vertices.
        const float a = i == n ? 0.0f : angle;
        const float c = std::cos(a), s = std::sin(a);
        const float u = (float)i / (float)n;
        const float x = center->x + r * c, y = center->y + r * s;
        v[1 + i] = {{x, y, z1}, {0, 0, 1}, {u, vTop}};
        v[n + 3 + i] = {{x, y, z0}, {0, 0, -1}, {u, vBottom}};
        v[2 * n + 4 + 2 * i] = {{x, y, z1}, {c, s, 0}, {u, vTop}};
        v[2 * n + 5 + 2 * i] = {{x, y, z0}, {c, s, 0}, {u, vBottom}};
    }
    std::vector<uint16_t> indices;
    for (unsigned i = 0; i < n; ++i)
        indices.insert(indices.end(), {0, (uint16_t)(i + 1), (uint16_t)(i + 2)});
    // The bottom fan takes its two rim vertices in reverse order because it faces down.
    for (unsigned i = 0; i < n; ++i)
        indices.insert(indices.end(),
                       {(uint16_t)(n + 2), (uint16_t)(n + 4 + i), (uint16_t)(n + 3 + i)});
    for (unsigned i = 0; i < n; ++i)
    {
        // b is the top vertex of column i and b + 1 the one below it; b + 2 and b + 3 are the next
        // column. The extra column at i = n spares a wrap-around here.
        const uint16_t b = (uint16_t)(2 * n + 4 + 2 * i);
        indices.insert(indices.end(), {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2),
                                       (uint16_t)(b + 1), (uint16_t)(b + 3)});
    }
    return MakeGeoset(v, indices);
}

HGrGeoset GrBuildRect(const Rect* rect, float z, int texCoordMode)
{
    const float uv1[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    const float uvCorner[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const float(*uv)[2] = texCoordMode == 1 ? uv1 : uvCorner;
    // The corners run through y first, then x, and both uv tables follow that order. In mode 1 v
    // falls as y grows: y0 gets 1 and y1 gets 0.
    const float xy[4][2] = {{rect->x0, rect->y0}, {rect->x0, rect->y1}, {rect->x1, rect->y0},
                            {rect->x1, rect->y1}};
    std::vector<BuildVertex> v(4);
    for (int i = 0; i < 4; ++i)
        v[i] = {{xy[i][0], xy[i][1], z}, {0, 0, -1}, {uv[i][0], uv[i][1]}};
    return MakeGeoset(v, {0, 1, 2, 2, 1, 3});
}

namespace
{

HGrModel OnePartModel(HGrGeoset geoset, HGrMaterial material)
{
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The model is created first, then this function's reference to the geoset is given up. The
    // material handle is not closed and stays the caller's.
    HandleClose(geoset);
    return model;
}

} // namespace

HGrModel GrBuildDiscModel(const Vec3* center, float radius, unsigned rings, int texCoordMode,
                          HGrMaterial material)
{
    ASSERT_TEXT(rings >= 3, "rings >= 3");
    const unsigned n = rings;
    std::vector<BuildVertex> v(n + 1);
    v[0] = {{center->x, center->y, center->z}, {0, 0, -1},
            {texCoordMode == 1 ? 0.5f : 0.0f, texCoordMode == 1 ? 0.5f : 0.0f}};
    const float step = 6.2831855f / (float)n;
    float angle = 0;
    for (unsigned i = 0; i < n; ++i, angle += step)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        // Mode 1 flips v: a quarter turn, with c = 0 and s = 1, lands at (0.5, 0).
        v[i + 1] = {{center->x + radius * c, center->y + radius * s, center->z}, {0, 0, -1},
                    {texCoordMode == 1 ? 0.5f + 0.5f * c : c, texCoordMode == 1 ? 0.5f - 0.5f * s : s}};
    }
    std::vector<uint16_t> indices;
    // This ring has no repeated seam vertex, so the modulo closes it: with n = 3, i = 2 gives 0,
    // 1, 3. The next vertex stands before the current one to make the disc face -z.
    for (unsigned i = 0; i < n; ++i)
        indices.insert(indices.end(), {0, (uint16_t)((i + 1) % n + 1), (uint16_t)(i + 1)});
    // Runs before MakeGeoset, so a bad handle stops here before a geoset exists.
    IGrMaterialFromHandle(material); // asserts "materialPtr"
    return OnePartModel(MakeGeoset(v, indices), material);
}

HGrModel GrBuildCylinderModel(const Vec2* center, float radius, const float* zRange,
                              unsigned rings, HGrMaterial material)
{
    return OnePartModel(GrBuildCylinder(center, radius, zRange, rings), material);
}

HGrModel GrBuildRectModel(const Rect* rect, float z, int texCoordMode, HGrMaterial material)
{
    return OnePartModel(GrBuildRect(rect, z, texCoordMode), material);
}

// The format is chosen in here, so the caller's block needs room for the larger case of 16 bytes.
void GrBuildSolidColorBlock(const uint32_t* argb, int* format, void* block)
{
    const unsigned alpha = *argb >> 24;
    uint32_t words[4];
    if (alpha == 0)
    {
        *format = GR_FORMAT_DXT1;
        // Equal end colours with each 2-bit index at 3 decode in DXT1 as transparent black; the
        // colour bits of argb are dropped.
        memset(block, 0xFF, 8);
        return;
    }
    if (alpha == 255)
    {
        *format = GR_FORMAT_DXT1;
        ImgDxtEncodeSolidColor(words, *argb, true);
        memcpy(block, words, 8);
        return;
    }
    *format = GR_FORMAT_DXT5;
    // A DXT5 block holds 8 bytes of alpha before its 8 bytes of colour, hence words + 2 for the
    // colour.
    ImgDxtEncodeSolidAlpha(words, alpha);
    ImgDxtEncodeSolidColor(words + 2, *argb, false);
    memcpy(block, words, 16);
}

HGrTexture GrTextureCreateSolidColorEx(const uint32_t* argb, unsigned textureFlags)
{
    uint8_t block[16];
    int format;
    GrBuildSolidColorBlock(argb, &format, block);
    // Levels of 4 x 4, 2 x 2 and 1 x 1 each take one whole DXT block, so the same bytes serve for
    // the three.
    void* levels[3] = {block, block, block};
    return GrTextureCreate(levels, (unsigned)format, {4, 4}, 3, textureFlags);
}

HGrTexture GrTextureCreateSolidColor(const uint32_t* argb)
{
    return GrTextureCreateSolidColorEx(argb, 0);
}

HGrTextureCube GrTextureCubeCreateSolidColor(const uint32_t* argb, unsigned textureFlags)
{
    uint8_t block[16];
    int format;
    GrBuildSolidColorBlock(argb, &format, block);
    // Every face's level table names the one block for all three levels.
    void* levels[3] = {block, block, block};
    // An entry points to a level table, not to pixels, though both travel as void*.
    void* faces[6];
    for (void*& face : faces)
        face = levels;
    return GrTextureCubeCreate(faces, (unsigned)format, {4, 4}, 3, textureFlags);
}

HGrMaterial GrMaterialCreateSolidColorEx(const uint32_t* argb, unsigned materialFlags,
                                         unsigned textureFlags)
{
    HGrTexture texture = GrTextureCreateSolidColorEx(argb, textureFlags);
    // Alpha 0 blends as well, although its block is DXT1 like the opaque one.
    const int32_t op = (*argb >> 24) == 255 ? GR_TEXOP_LOAD : GR_TEXOP_BLEND;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
    HandleClose(texture);
    return material;
}

HGrMaterial GrMaterialCreateSolidColor(const uint32_t* argb)
{
    return GrMaterialCreateSolidColorEx(argb, 0, 0);
}
