// The passes: a cache of one model per slot over the shared quad or grid geoset, the shader
// constants each pass sets, and the draw into its destination.
#include "Engine/Services/PostProc/PostProcLocal.h"
#include "Engine/Services/PostProc/PostProcShaders.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include <vector>

namespace
{

// Draws each post-processing pass as one model over a unit quad, or over a grid for distortion.
// PostProcInit must come first, for the constant ids that ISet sends values with. A pass sets its
// constants and calls IDraw, which binds the destination, gets a model from IPassModel and draws
// it. The models stay in s_slots and get a new material only when the shader or a texture changes.
// IPostProcReleasePassCache empties the slots and geosets, which are built again on demand.
enum : unsigned
{
    C_BLOOM_AMOUNT,
    C_BLOOM_DIMS_INV,
    C_BLUR_PARAMS,
    C_DISTORT_AFT,
    C_MOTION_BLUR,
    C_LEVELS,
    C_SATURATION,
    C_SCREEN_DIMS_INV,
    C_SCREEN_VIEWPORT,
    C_TINT_COLOR,
    C_TINT_COLOR_COMP,
    C_TRANSFER_AMOUNT,
    // The four rows must stay consecutive: PostProcPassSsao reaches them as C_PROJ_INV0 + row.
    C_PROJ_INV0,
    C_PROJ_INV1,
    C_PROJ_INV2,
    C_PROJ_INV3,
    C_PROJ_SCALE,
    C_CAMERA_POSITION,
    C_SSAO_PARAMS,
    C_COUNT,
};

// In the order of the enum above, which indexes it. A name left out would shift the later ones and
// leave a null at the end without a compile error.
constexpr const char* s_constNames[C_COUNT] = {
    "BloomAmount",   "BloomDimsInv",   "BlurParams",   "DistortAFT",         "MotionBlur",
    "Levels",        "PostProcSaturation", "ScreenDimsInv", "ScreenViewport", "PostProcTintColor",
    "PostProcTintColorComp", "TransferAmount", "ProjInv0", "ProjInv1", "ProjInv2",
    "ProjInv3",      "ProjScale",      "CameraPosition", "SsaoParams",
};
uint32_t s_constIds[C_COUNT];

// A cached model with the key it was made for: shader, geoset kind and textures.
struct IPassSlot
{
    // Compared by address, not content, so a shader block has to be an array that stays in place.
    const void* data = nullptr;
    HGrModel model;
    bool grid = false;
    HGrTexture textures[2];
};

HGrGeoset s_quad, s_grid;
IPassSlot s_slots[POST_SLOTS];

// Vertices, not cells, per side: 1600 vertices and 39 * 39 cells. The indices are 16 bits wide, so
// 256 is the largest side that fits.
constexpr unsigned GRID_SIDE = 40;

// Two triangles, 0 1 2 and 2 1 3, over the unit square at depth 0.
void IMakeQuad()
{
    static const float s_vertices[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    static const uint16_t s_indices[6] = {0, 1, 2, 2, 1, 3};
    s_quad = GrGeosetCreate(4, GR_FVF_POSITION, s_vertices, 6, s_indices, 0);
}

void IMakeGrid()
{
    std::vector<float> vertices;
    vertices.reserve(GRID_SIDE * GRID_SIDE * 3);
    // Dividing by GRID_SIDE - 1 puts the last row and column exactly on 1, so the grid covers the
    // same square as the quad.
    for (unsigned r = 0; r < GRID_SIDE; ++r)
        for (unsigned c = 0; c < GRID_SIDE; ++c)
            vertices.insert(vertices.end(), {(float)c / (GRID_SIDE - 1), (float)r / (GRID_SIDE - 1), 0.0f});
    std::vector<uint16_t> indices;
    indices.reserve((GRID_SIDE - 1) * (GRID_SIDE - 1) * 6);
    for (unsigned r = 0; r + 1 < GRID_SIDE; ++r)
        for (unsigned c = 0; c + 1 < GRID_SIDE; ++c)
        {
            // The cell's first corner. Row 1, column 2 gives 42 and the triangles 42 43 82 and 82
            // 43 83, wound the same way as the quad's.
            const uint16_t a = (uint16_t)(GRID_SIDE * r + c);
            indices.insert(indices.end(), {a, (uint16_t)(a + 1), (uint16_t)(a + GRID_SIDE),
                                           (uint16_t)(a + GRID_SIDE), (uint16_t)(a + 1),
                                           (uint16_t)(a + GRID_SIDE + 1)});
        }
    // Copied (flags 0): the arrays are this function's.
    s_grid = GrGeosetCreate(GRID_SIDE * GRID_SIDE, GR_FVF_POSITION, vertices.data(), (unsigned)indices.size(),
                            indices.data(), 0);
}

// Returns the slot's model, building it on first use. A slot must keep to either quad or grid,
// because an existing model only gets a new material and never another geoset.
HGrModel IPassModel(unsigned slot, unsigned bytes, const void* data, unsigned texCount,
                    const HGrTexture* textures, bool grid)
{
    if (!s_quad && !grid)
        IMakeQuad();
    if (!s_grid && grid)
        IMakeGrid();
    ASSERT_TEXT(texCount, "texCount");
    IPassSlot& s = s_slots[slot];
    // Passes that share a slot replace each other's material. The bloom chain does so at each
    // level, as its source surface alternates.
    if (s.model && s.data == data && s.grid == grid && s.textures[0] == textures[0] &&
        (texCount < 2 || s.textures[1] == textures[1]))
        return s.model;

    // The material's texture slots are its textures in order.
    static const uint32_t s_slotMap[2] = {0, 1};
    const HGrMaterial material = GrMaterialCreateFromData(bytes, data, texCount, textures, texCount, s_slotMap,
                                                          POST_PASS_MATERIAL_FLAGS);
    if (s.model)
        GrModelSetAllMaterials(s.model, material);
    else
    {
        const HGrGeoset geoset = grid ? s_grid : s_quad;
        s.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        // Identity transforms for the model, without disturbing the caller's view.
        for (unsigned t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
        {
            GrTransformPush(t);
            GrTransformSetIdentity(t);
        }
        // Done once per model; later material changes keep this transform and frustum.
        GrModelSetTransform(s.model, 0);
        GrModelUpdateFrustum(s.model);
        for (unsigned t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
            GrTransformPop(t, 1);
    }
    // The model has the material now, so the local handle is given up. The key is stored only
    // after the model is up to date.
    HandleClose(material);
    s.data = data;
    s.grid = grid;
    s.textures[0] = textures[0];
    s.textures[1] = texCount > 1 ? textures[1] : HGrTexture();
    return s.model;
}

void ISet(unsigned constant, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    GrDeviceSetShaderConstant(HGrDevice(), s_constIds[constant], value);
}

// The same value in all four components, so it does not matter which one a shader reads.
void ISetAll(unsigned constant, float v)
{
    ISet(constant, v, v, v, v);
}

// (1 / width, 1 / height, 0, 0) of a surface.
void ISetDimsInv(unsigned constant, uint32_t surface)
{
    uint32_t w, h;
    PostProcGetSurfaceDims(surface, &w, &h);
    ISet(constant, 1.0f / (float)w, 1.0f / (float)h, 0, 0);
}

// N is deduced from the shader array and becomes its byte count, so the block must be passed as an
// array and not as a pointer. The constants must already be set by the caller.
template <size_t N>
void IDraw(unsigned slot, const uint8_t (&block)[N], uint32_t dest, unsigned texCount, const uint32_t* sources,
           bool grid = false)
{
    IPostProcBindDest(dest);
    HGrTexture textures[2] = {PostProcGetSurface(sources[0]),
                              texCount > 1 ? PostProcGetSurface(sources[1]) : HGrTexture()};
    const HGrModel model = IPassModel(slot, (unsigned)N, block, texCount, textures, grid);
    GrDeviceDrawModels(HGrDevice(), 1, &model, POST_PASS_DRAW_FLAGS);
    // Flushed here, before the caller goes on to the next pass's constants or puts the viewport
    // back.
    GrDeviceFlush(HGrDevice());
}

// Maps 0..1 to 0.008..0.988, so neither end is reached exactly. Nothing is clamped: an amount of 2
// gives 1.968.
float IAmount(float value)
{
    return value * 0.98f + 0.008f;
}

void ISetComposite(uint32_t scene, uint32_t bloom, float amount)
{
    ISetDimsInv(C_SCREEN_DIMS_INV, scene);
    ISetDimsInv(C_BLOOM_DIMS_INV, bloom);
    ISetAll(C_BLOOM_AMOUNT, IAmount(amount));
}

// The second constant is the complement of the colour, so a tint of (1, 0.5, 0) sends (0, 0.5, 1)
// with it. The tint amount goes in the fourth component of both, without IAmount.
void ISetTint(float tintAmount, float saturation, const float tint[3])
{
    ISetAll(C_SATURATION, IAmount(saturation));
    ISet(C_TINT_COLOR, tint[0], tint[1], tint[2], tintAmount);
    ISet(C_TINT_COLOR_COMP, 1 - tint[0], 1 - tint[1], 1 - tint[2], tintAmount);
}

// ScreenViewport and ScreenDimsInv of a chain level (w, h) inside its source surface.
void ISetLevel(uint32_t source, uint32_t w, uint32_t h)
{
    uint32_t W, H;
    PostProcGetSurfaceDims(source, &W, &H);
    // The level lies at the left edge and ends at 1 vertically. A 480 x 270 level in a 960 x 540
    // surface gives (0, 0.5, 0.5, 1); a level as large as its surface gives (0, 0, 1, 1).
    ISet(C_SCREEN_VIEWPORT, 0, 1 - (float)h / (float)H, (float)w / (float)W, 1);
    ISet(C_SCREEN_DIMS_INV, 1.0f / (float)W, 1.0f / (float)H, 0, 0);
}

// Limited to 1, so a level that comes out larger than its destination cannot ask for a viewport
// beyond it.
void ISetViewport(float x1, float y1)
{
    GrDeviceSetViewport(HGrDevice(), Rect{0, 0, x1 < 1 ? x1 : 1, y1 < 1 ? y1 : 1});
}

} // namespace

void PostProcInit(uint32_t surfaceMask)
{
    if (!s_quad)
        IMakeQuad();
    // The result is not looked at here; PostProcRenderFrame asks PostProcEnsureSurfaces before it
    // uses the surfaces.
    IPostProcCreateSurfaces(surfaceMask);
    for (unsigned i = 0; i < C_COUNT; ++i)
        s_constIds[i] = GrMatConstGetId(s_constNames[i]);
}

// Each slot is reset along with its model, or an old key could match and return a closed handle.
// The empty geosets make IPassModel build new ones when next needed.
void IPostProcReleasePassCache()
{
    for (IPassSlot& slot : s_slots)
    {
        HandleCloseSafe(slot.model);
        slot = IPassSlot();
    }
    HandleCloseSafe(s_quad);
    HandleCloseSafe(s_grid);
    s_quad = HGrGeoset();
    s_grid = HGrGeoset();
}

// The models go first, since their materials refer to the surfaces' textures.
void PostProcRelease()
{
    IPostProcReleasePassCache();
    IPostProcReleaseSurfaces();
}

void IPostProcCopyPass(uint32_t source, uint32_t dest)
{
    ISetDimsInv(C_SCREEN_DIMS_INV, source);
    IDraw(POST_SLOT_COPY, g_shaderPostProcCopy, dest, 1, &source);
}

// Shares its slot with the downward bloom passes; a frame runs either this or the chain.
void PostProcPassDownsample4(uint32_t source, uint32_t dest)
{
    ISetDimsInv(C_SCREEN_DIMS_INV, source);
    IDraw(POST_SLOT_DOWNSAMPLE, g_shaderPostProcDownsample4, dest, 1, &source);
}

// Works in texels of the source, not of the destination. It has a slot apart from
// PostProcPassBlur2, so in the quarter-size bloom, where each always reads the same surface, the
// second round finds both materials ready.
void PostProcPassBlur1(uint32_t source, uint32_t dest, float scale)
{
    uint32_t w, h;
    PostProcGetSurfaceDims(source, &w, &h);
    ISet(C_BLUR_PARAMS, 1.0f / (float)w, 1.0f / (float)h, 0, scale);
    IDraw(POST_SLOT_BLUR1, g_shaderPostProcBlur1, dest, 1, &source);
}

void PostProcPassBlur2(uint32_t source, uint32_t dest, float scale)
{
    uint32_t w, h;
    PostProcGetSurfaceDims(source, &w, &h);
    ISet(C_BLUR_PARAMS, 1.0f / (float)w, 1.0f / (float)h, 0, scale);
    IDraw(POST_SLOT_BLUR2, g_shaderPostProcBlur2, dest, 1, &source);
}

// The four bloom composites share one slot and differ in shader and constants. The order of
// sources is fixed by the shaders' texture slots: scene 0, bloom 1.
void PostProcPassBloom(uint32_t scene, uint32_t bloom, uint32_t dest, float amount)
{
    ISetComposite(scene, bloom, amount);
    const uint32_t sources[2] = {scene, bloom};
    IDraw(POST_SLOT_COMPOSITE, g_shaderPostProcBloom, dest, 2, sources);
}

void PostProcPassBloomSmooth(uint32_t scene, uint32_t bloom, uint32_t dest, float amount)
{
    ISetComposite(scene, bloom, amount);
    const uint32_t sources[2] = {scene, bloom};
    IDraw(POST_SLOT_COMPOSITE, g_shaderPostProcBloomSmooth, dest, 2, sources);
}

void PostProcPassBloomSaturation(uint32_t scene, uint32_t bloom, uint32_t dest, float amount, float saturation)
{
    ISetComposite(scene, bloom, amount);
    ISetAll(C_SATURATION, IAmount(saturation));
    const uint32_t sources[2] = {scene, bloom};
    IDraw(POST_SLOT_COMPOSITE, g_shaderPostProcBloomSaturation, dest, 2, sources);
}

void PostProcPassBloomTint(uint32_t scene, uint32_t bloom, uint32_t dest, float amount, float tintAmount,
                           float saturation, const float tintColor[3])
{
    ISetComposite(scene, bloom, amount);
    ISetTint(tintAmount, saturation, tintColor);
    const uint32_t sources[2] = {scene, bloom};
    IDraw(POST_SLOT_COMPOSITE, g_shaderPostProcBloomTint, dest, 2, sources);
}

// The only pass on the grid, which is why it has its own slot and does not share the composites'
// one.
void PostProcPassDistortion(uint32_t scene, uint32_t bloom, uint32_t dest, float amount, float tintAmount,
                            float saturation, const float tintColor[3], float amplitude, float frequency,
                            float phase)
{
    ISetComposite(scene, bloom, amount);
    ISetTint(tintAmount, saturation, tintColor);
    // Frequency is turned into radians by pi, so a frequency of 2 makes one full turn.
    ISet(C_DISTORT_AFT, amplitude, frequency * 3.1415927f, phase, 0);
    const uint32_t sources[2] = {scene, bloom};
    IDraw(POST_SLOT_DISTORTION, g_shaderPostProcDistortion, dest, 2, sources, true);
}

void PostProcPassMotionBlur(uint32_t source, uint32_t dest, float amount, float second)
{
    // h is the margin on either side and 1 - 2 * h the span between, which keeps the centre in
    // place. A second of 1.1 gives 0.05 and 0.9; 1 gives 0 and 1, no change of scale.
    const float h = (second - 1) * 0.5f;
    ISet(C_MOTION_BLUR, h, 1 - 2 * h, 0, amount);
    ISetDimsInv(C_SCREEN_DIMS_INV, source);
    IDraw(POST_SLOT_MOTION_BLUR, g_shaderPostProcMotionBlur, dest, 1, &source);
}

// Drawn over what the destination already holds. The amount goes to the shader as it is, without
// IAmount.
void PostProcPassTransfer(uint32_t source, uint32_t dest, float amount)
{
    ISetDimsInv(C_SCREEN_DIMS_INV, source);
    ISetAll(C_TRANSFER_AMOUNT, amount);
    IDraw(POST_SLOT_TRANSFER, g_shaderPostProcTransfer, dest, 1, &source);
}

void PostProcPassFxaa(uint32_t source, uint32_t dest)
{
    ISetDimsInv(C_SCREEN_DIMS_INV, source);
    IDraw(POST_SLOT_FXAA, g_shaderPostProcFxaa, dest, 1, &source);
}

// The source is the depth surface, and the scene's camera must still be set, as the projection is
// read from the current transforms.
void PostProcPassSsao(uint32_t source, uint32_t dest)
{
    // The second value is 15 degrees in radians, about 0.262.
    ISet(C_SSAO_PARAMS, 40, 15 * 3.1415927f / 180, 0.9f, 0);
    ISetDimsInv(C_SCREEN_DIMS_INV, source);
    float view[16], projection[16], inverse[16];
    GrTransformGetViewProjection(view, projection);
    // The inverse leads from screen position and depth back to view space; it is sent one row per
    // constant.
    MathMatrixInverse4(projection, inverse);
    for (unsigned row = 0; row < 4; ++row)
        ISet(C_PROJ_INV0 + row, inverse[4 * row], inverse[4 * row + 1], inverse[4 * row + 2], inverse[4 * row + 3]);
    ISet(C_PROJ_SCALE, projection[0], projection[5], projection[6], projection[10]);
    IDraw(POST_SLOT_SSAO, g_shaderPostProcSsao, dest, 1, &source);
}

// w and h are the size of the level being read, and the level written is half of it, rounded down.
// A level of 960 x 540 into a 960 x 540 surface fills 0.5 of it each way.
void PostProcPassBloomDown(uint32_t source, uint32_t dest, uint32_t w, uint32_t h, int first)
{
    ISetLevel(source, w, h);
    uint32_t DW, DH;
    PostProcGetSurfaceDims(dest, &DW, &DH);
    // Bound before the viewport is set, which then has to outlast the second binding of the same
    // surface in IDraw.
    IPostProcBindDest(dest);
    ISetViewport((float)(w >> 1) / (float)DW, (float)(h >> 1) / (float)DH);
    if (first)
        IDraw(POST_SLOT_DOWNSAMPLE, g_shaderPostProcBloomDownFirst, dest, 1, &source);
    else
        IDraw(POST_SLOT_DOWNSAMPLE, g_shaderPostProcBloomDown, dest, 1, &source);
    // Back to the full surface, or the next pass would fill only part of its destination.
    ISetViewport(1, 1);
}

// The reverse step: w and h are again the level read, and twice that is written. Halving rounds
// down, so this can fall one short of the level on the way down: a height of 900 has 112 at the
// third level, which doubles to 224, not 225.
void PostProcPassBloomUp(uint32_t source, uint32_t dest, uint32_t w, uint32_t h)
{
    ISetLevel(source, w, h);
    uint32_t DW, DH;
    PostProcGetSurfaceDims(dest, &DW, &DH);
    IPostProcBindDest(dest);
    ISetViewport(2.0f * (float)w / (float)DW, 2.0f * (float)h / (float)DH);
    IDraw(POST_SLOT_BLOOM_UP, g_shaderPostProcBloomUp, dest, 1, &source);
    ISetViewport(1, 1);
}
