// Frame models: quads, art regions, nine-grids and dashed one-pixel outlines over art textures
// shared by file name, and the projection of a frame's 3D content.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cmath>

namespace
{

constexpr uint32_t FRAME_MODEL_DEBUG_ID = 0x66726D65; // 'frme'
constexpr int32_t FRAME_MODEL_LAYER = 6;
constexpr GrFvf FRAME_MODEL_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t FRAME_MODEL_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t FRAME_ART_TEXTURE_FLAGS = GR_TEXTURE_NO_MIPMAP | GR_TEXTURE_FULL_DETAIL;
constexpr uint32_t FRAME_ART_LAYER_FLAGS = 0x12;
constexpr uint32_t FRAME_ART_KEEP_FLAGS = 0x100000;
constexpr uint32_t FRAME_ART_REGION_FLAGS = 0x180;
constexpr uint32_t FRAME_PIXEL_RECT_FLAGS = 0x400312;
constexpr uint32_t FRAME_PIXEL_RECT_SIDE = 32;

// The fields follow the order that FRAME_MODEL_FVF names, position and then texture coordinate.
// Vertices are handed to GrGeosetCreate as raw memory, so the size check below guards against
// padding: five floats are 20 bytes.
struct IVertex
{
    float x, y, z, u, v;
};
static_assert(sizeof(IVertex) == 20);

// Equality ignores case, and the lookups hash with StrHashI, which must ignore case too: two
// spellings of a name have to land in the same bucket before this operator can match them.
struct IArtKey
{
    const char16_t* name;
    bool operator==(const IArtKey& other) const { return !StrCmpI(name, other.name); }
};

// A record owns its name, a StrDup copy, and its texture handle; Flush gives both back. Deriving
// from the key lets the table compare a stored record with a key that merely borrows the caller's
// string.
struct IArtRec : IArtKey
{
    THashLink link;
    HGrTexture texture;
};

struct IArtTable
{
    THash<IArtRec, IArtKey> table;
    IArtTable() { table.Init(LinkOffsetOf(&IArtRec::link), 64); }
    ~IArtTable() { Flush(); }
    void Flush()
    {
        // Taking the head until none is left avoids stepping from a record that was just deleted.
        // Each record leaves the table before its name is freed, since the name is its key.
        while (IArtRec* rec = table.Head())
        {
            table.Remove(rec);
            HandleClose(rec->texture);
            MemFree((void*)rec->name);
            delete rec;
        }
    }
};

IArtTable& IArt()
{
    static IArtTable s_art;
    return s_art;
}

// Returns the table's own handle, loading the file on the first request for a name. The caller
// must not close it, because later requests for the same name get the same handle.
HGrTexture IArtTexture(const char16_t* name)
{
    IArtTable& art = IArt();
    const IArtKey key = {name};
    const uint32_t hash = StrHashI(name);
    IArtRec* rec = art.table.Find(hash, key);
    if (!rec)
    {
        rec = new IArtRec;
        // The key needs a copy of its own: the record outlives this call, and the caller's string
        // may not.
        rec->name = StrDup(name);
        rec->texture = GrTextureCreateFromFile(name, FRAME_ART_TEXTURE_FLAGS);
        ASSERT_TEXT(rec->texture, "texture");
        art.table.Add(rec, hash);
    }
    ASSERT_TEXT(rec->texture, "ptr->texture");
    return rec->texture;
}

HGrModel IFinish(HGrModel model)
{
    ASSERT_TEXT(model, "model");
    GrModelSetDebugId(model, FRAME_MODEL_DEBUG_ID);
    GrModelSetLayer(model, FRAME_MODEL_LAYER);
    // Vertex positions are already given in the rect's coordinates, so the world transform is
    // reset before the model's transform is set. It is left at identity and not restored.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

// Builds a model of one geoset and one material. The geoset handle is closed here, while the
// material remains the caller's to close.
HGrModel IMakeModel(unsigned vertexCount, const IVertex* vertices, unsigned indexCount,
                    const uint16_t* indices, HGrMaterial material)
{
    const HGrGeoset geoset =
        GrGeosetCreate(vertexCount, FRAME_MODEL_FVF, vertices, indexCount, indices, 0);
    ASSERT_TEXT(geoset, "geoset");
    const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return IFinish(model);
}

// The four lines of a nine-grid along one axis and their texture coordinates; `far` is the
// coordinate whose texture coordinate is near 1 at the low edge (v runs downwards).
void INineAxis(float lo, float hi, float c0, float c1, float size, bool flipTexture,
               float pos[4], float tex[4])
{
    // Half a texel in texture coordinates; for a size of 64 it is 0.0078125.
    const float e = 0.5f / size;
    // A rect whose high edge lies at or below its low edge is drawn mirrored, so both borders are
    // measured in the opposite direction and the overlap test below turns round as well.
    const bool mirrored = hi <= lo;
    float a = mirrored ? lo - c0 : lo + c0;
    float b = mirrored ? hi + c1 : hi - c1;
    float ta, tb;
    if (!flipTexture)
    {
        // Squeezes the range 0 to 1 into e to 1 - e, in step with the outer lines. With c0 = 16
        // and size = 64, ta is 0.25 * 0.984375 + 0.0078125 = 0.25390625.
        ta = (c0 / size) * (1 - 2 * e) + e;
        tb = (1 - c1 / size) * (1 - 2 * e) + e;
    }
    else
    {
        ta = (1 - c1 / size) * (1 - 2 * e) + e;
        tb = (c0 / size) * (1 - 2 * e) + e;
    }
    // When the borders meet or overlap, both inner lines fall on one split point in proportion to
    // c0 and c1, and the corner art is cropped instead of squashed. For lo = 0, hi = 12, c0 = c1 =
    // 8 and size = 64, a = 8 and b = 4 give split = 6, ta = 0.09375 and tb = 0.90625. With both
    // borders zero neither form of the test holds, so there is no division by zero.
    if (mirrored ? b > a : b <= a)
    {
        const float split = lo + (hi - lo) * c0 / (c0 + c1);
        a = b = split;
        if (!flipTexture)
        {
            ta = std::fabs(split - lo) / size;
            tb = 1 - std::fabs(hi - split) / size;
        }
        else
        {
            ta = 1 - std::fabs(hi - split) / size;
            tb = std::fabs(split - lo) / size;
        }
    }
    pos[0] = lo;
    pos[1] = a;
    pos[2] = b;
    pos[3] = hi;
    // The outer lines sit on the centres of the edge texels, so filtering does not reach past the
    // art's border.
    tex[0] = flipTexture ? 1 - e : e;
    tex[1] = ta;
    tex[2] = tb;
    tex[3] = flipTexture ? e : 1 - e;
}

} // namespace

// The new material belongs to the caller, who closes it; the texture stays with the art table and
// is not closed here.
HGrMaterial FrameArtMaterial(const char16_t* artFilename, uint32_t texOp, uint32_t layerFlags)
{
    const HGrTexture texture = IArtTexture(artFilename);
    // The usual layer flags are added unless the caller sets the keep bit, which leaves its flags
    // exactly as given.
    if (!(layerFlags & FRAME_ART_KEEP_FLAGS))
        layerFlags |= FRAME_ART_LAYER_FLAGS;
    const int32_t op = (int32_t)texOp;
    return GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS,
                            texOp >= GR_TEXOP_MODULATE ? 12 : 0);
}

HGrModel FrameModelQuad(const Rect& r, const Vec2& uvTopLeft, const Vec2& uvBottomRight,
                        HGrMaterial material)
{
    // Positions run upwards from y0 while v runs down the art, so the y0 vertices take the bottom
    // v and the y1 vertices the top one.
    const IVertex vertices[4] = {{r.x0, r.y0, 0, uvTopLeft.x, uvBottomRight.y},
                                 {r.x1, r.y0, 0, uvBottomRight.x, uvBottomRight.y},
                                 {r.x0, r.y1, 0, uvTopLeft.x, uvTopLeft.y},
                                 {r.x1, r.y1, 0, uvBottomRight.x, uvTopLeft.y}};
    static const uint16_t s_indices[6] = {0, 2, 1, 1, 2, 3};
    return IMakeModel(4, vertices, 6, s_indices, material);
}

HGrModel FrameModelArt(const Rect& rect, const char16_t* artFilename, const Vec2& artDims,
                       const Vec2& sourceOrigin, const Vec2& sourceSize, uint32_t texOp,
                       uint32_t layerFlags)
{
    const HGrMaterial material =
        FrameArtMaterial(artFilename, texOp, layerFlags | FRAME_ART_REGION_FLAGS);
    // Half a texel is cut from each side of the region so that filtering does not pull in
    // neighbouring art. A region from 0 with width 32 in art 64 wide gets u from 0.5 / 64 =
    // 0.0078125 to 31.5 / 64 = 0.4921875. Both art dimensions must be non-zero.
    const Vec2 topLeft = {(sourceOrigin.x + 0.5f) / artDims.x, (sourceOrigin.y + 0.5f) / artDims.y};
    const Vec2 bottomRight = {(sourceOrigin.x + sourceSize.x - 0.5f) / artDims.x,
                              (sourceOrigin.y + sourceSize.y - 0.5f) / artDims.y};
    const HGrModel model = FrameModelQuad(rect, topLeft, bottomRight, material);
    HandleClose(material);
    return model;
}

HGrModel FrameModelNineGrid(const Rect& rect, const Rect& corners, const char16_t* artFilename,
                            const Vec2& artDims, uint32_t texOp, uint32_t layerFlags)
{
    const HGrMaterial material =
        FrameArtMaterial(artFilename, texOp, layerFlags | FRAME_ART_REGION_FLAGS);
    float x[4], u[4], y[4], v[4];
    INineAxis(rect.x0, rect.x1, corners.x0, corners.x1, artDims.x, false, x, u);
    // Rows: v runs down the art, and the inner rows take the border sizes crosswise.
    INineAxis(rect.y0, rect.y1, corners.y0, corners.y1, artDims.y, true, y, v);
    IVertex vertices[16];
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned col = 0; col < 4; ++col)
            vertices[row * 4 + col] = {x[col], y[row], 0, u[col], v[row]};
    // Nine cells of two triangles each need 9 * 6 = 54 indices.
    uint16_t indices[54];
    unsigned n = 0;
    for (uint16_t row = 0; row < 3; ++row)
        for (uint16_t col = 0; col < 3; ++col)
        {
            // The cell's lowest vertex; its neighbour in the next row is four further on. Cell row
            // 1, column 2 has a = 6 and draws 6, 10, 7 and 7, 10, 11, the same winding as
            // FrameModelQuad.
            const uint16_t a = (uint16_t)(row * 4 + col);
            const uint16_t quad[6] = {a, (uint16_t)(a + 4), (uint16_t)(a + 1),
                                      (uint16_t)(a + 1), (uint16_t)(a + 4), (uint16_t)(a + 5)};
            for (uint16_t i : quad)
                indices[n++] = i;
        }
    const HGrModel model = IMakeModel(16, vertices, 54, indices, material);
    HandleClose(material);
    return model;
}

HGrModel FrameModelPixelRect(const Rect& r, const uint32_t* color, uint32_t dashMask)
{
    const Coord2u dims = {FRAME_PIXEL_RECT_SIDE, FRAME_PIXEL_RECT_SIDE};
    void** image = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    uint32_t* texels = (uint32_t*)image[0];
    // Bit i of the mask decides texel i of the row, lowest bit first: 0x0F gives four coloured
    // texels followed by 28 transparent ones.
    for (uint32_t i = 0; i < FRAME_PIXEL_RECT_SIDE; ++i)
        texels[i] = ((dashMask >> i) & 1) ? *color : 0;
    // All rows carry the same pattern, so only u matters and the vertices below can leave v at 0.
    for (uint32_t row = 1; row < FRAME_PIXEL_RECT_SIDE; ++row)
        MemCopy(texels + row * FRAME_PIXEL_RECT_SIDE, texels, FRAME_PIXEL_RECT_SIDE * 4);
    const HGrTexture texture =
        GrTextureCreate(image, GR_FORMAT_ARGB8888, dims, 1, FRAME_ART_TEXTURE_FLAGS);
    GrImageFree(image);
    const int32_t op = GR_TEXOP_BLEND;
    const uint32_t flags = FRAME_PIXEL_RECT_FLAGS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS, 0);
    HandleClose(texture);

    // The number of 32-texel patterns that fit along the side: a width of 100 gives 3.125, which
    // keeps one texel to one unit of length. The vertical edges put dv into u, because the dashes
    // run along u.
    const float du = (r.x1 - r.x0) / FRAME_PIXEL_RECT_SIDE;
    const float dv = (r.y1 - r.y0) / FRAME_PIXEL_RECT_SIDE;
    // Each edge's line covers the rect's outermost pixels on its side: it runs half a pixel
    // inside the edge, through those pixels' centres, where line rasterisation lights them (a
    // line on the boundary between two pixel rows lights whichever row the rasteriser picks), and
    // from one end of the rect to the other, so that pixel i along it samples texel i's centre.
    const float h = FrameGetScale() * 0.5f;
    const float bottom = r.y0 + h, top = r.y1 - h, left = r.x0 + h, right = r.x1 - h;
    const IVertex vertices[8] = {{r.x0, bottom, 0, 0, 0}, {r.x1, bottom, 0, du, 0},
                                 {r.x0, top, 0, 0, 0},    {r.x1, top, 0, du, 0},
                                 {left, r.y0, 0, 0, 0},   {left, r.y1, 0, dv, 0},
                                 {right, r.y0, 0, 0, 0},  {right, r.y1, 0, dv, 0}};
    // One degenerate triangle per edge, drawn as the edge's line.
    static const uint16_t s_indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    const HGrModel model = IMakeModel(8, vertices, 12, s_indices, material);
    HandleClose(material);
    return model;
}

// Closes the cached textures and forgets their names, so the next request for a name loads its
// file again. Handles from IArtTexture must not be used across this call.
void FrameFlushArtTextures()
{
    IArt().Flush();
}

void FrameSetPerspective(unsigned frameId, float fov, float zFar, uint32_t perspectiveType)
{
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(fov > 0.0f, "fov > 0.0f");
    ASSERT_TEXT(zFar > 0.0f, "zFar > 0.0f");
    FrameSetPerspectiveTransform(frameId, fov, zFar, perspectiveType);
}
