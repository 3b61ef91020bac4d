// Fuzz target of the Direct3D 9 back end on its layer: random command streams through
// Dx9DdiExecute. Every record has a valid header and the payload the graphics core could send
// (ids of objects the fake core below knows, pointers to real buffers, the values the back end
// asserts on kept in range), and otherwise random content: colours, flags, floats, ids, dirty
// bits, draw batches of random materials, geometry, models and lights, lost devices. Nothing may
// crash or assert, and the layer must report no misuse: a misuse aborts the run.
//
// Input: a sequence of commands, each chosen by one byte and filled from the bytes after it. The
// device opens once for the whole run (opening costs an EGL context); each input ends with a
// present.
#include "Engine/Gr/D3d9/D3d9Layer.h"
#include "Engine/Gr/Ddi/DdiDispatch.h"
#include "Engine/Gr/Dx9/Dx9.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/Gr/DdiWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// ---- The fake core ---------------------------------------------------------------------------

constexpr uint32_t kTextures = 8;  // ids 1 to 7; 2 and 4 are render targets, 3 a cube
constexpr uint32_t kMaterials = 4; // shader ids 1 to 3
constexpr uint32_t kModels = 3;    // model 0 none, 1 two bones, 2 a texture transform
// Sizes the matrix table in IPartMatrices. The bone numbers IQuad writes into its vertices, 0 and
// 1, must stay below it.
constexpr uint32_t kGroups = 2;

bool IsTarget(uint32_t id)
{
    return id == 2 || id == 4;
}

// The size, level count and flags reported here must agree with the texels ITextureBlt writes,
// which is why ITextureBlt asks this function for its dimensions.
void ITextureInfo(uint32_t id, Coord2u* dims, uint32_t* levels, uint32_t* flags)
{
    // ITextureId also yields ids 40 to 47, and they fold onto the eight textures here: 42 becomes
    // 2, a render target of 32 by 32, and 45 becomes 5, which is 16 by 8.
    id %= kTextures;
    *dims = IsTarget(id) ? Coord2u{32, 32} : Coord2u{16, id == 5 ? 8u : 16u};
    *levels = id == 1 || id == 5 ? 4 : 1;
    *flags = IsTarget(id) ? DDI_TEXTURE_RENDER_TARGET : 0;
}
// Only attempt 0 succeeds, with format 0 at 32 bits. A later attempt still writes both outputs, 27
// and 0, but returns 0.
int ITextureFormat(uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits)
{
    *format = attempt == 0 ? 0 : 27;
    *bits = attempt == 0 ? 32 : 0;
    return attempt == 0;
}
uint32_t ITextureType(uint32_t id)
{
    // The same folding as in ITextureInfo, so id 43 is a cube just as 3 is.
    return id % kTextures == 3 ? DDI_TEXTURE_CUBE : DDI_TEXTURE_2D;
}
// Fills one whole level at 4 bytes a texel, which matches the 32 bits ITextureFormat reports. The
// pitch is counted in bytes, and the format argument is ignored.
void ITextureBlt(uint32_t id, void* bits, uint32_t, uint32_t pitch, uint32_t level)
{
    Coord2u dims;
    uint32_t levels, flags;
    ITextureInfo(id, &dims, &levels, &flags);
    // Each level halves the edges. Texture 5 goes 16 by 8, 8 by 4, 4 by 2, 2 by 1; the lower bound
    // of 1 keeps an edge from being shifted down to 0.
    const uint32_t w = std::max(dims.x >> level, 1u), h = std::max(dims.y >> level, 1u);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // The id goes in unfolded, so 41 has the shape of texture 1 but other colours. The OR
            // sets alpha to 0xFF whatever the sum carries into the top byte.
            const uint32_t texel = 0xFF000000u | (id * 0x3F1F7u + x * 0x10101u + y * 0x30507u);
            memcpy((uint8_t*)bits + (size_t)y * pitch + 4 * x, &texel, 4);
        }
}
// The second argument is ignored, so repeated calls for one id and level write the same picture.
void ICubeBlt(uint32_t id, uint32_t, void* bits, uint32_t format, uint32_t pitch, uint32_t level)
{
    ITextureBlt(id, bits, format, pitch, level);
}
void IBltRect(uint32_t id, void* const* levels, uint32_t format, Coord2u, Coord2u,
              const uint32_t* pitches, ImgRect, uint32_t levelCount)
{
    // The rectangle is ignored and each level is written whole, so every pointer needs room for
    // the full level at its own pitch.
    for (uint32_t level = 0; level < levelCount; ++level)
        ITextureBlt(id, levels[level], format, pitches[level], level);
}

// Geometry by id: a quad with a texture coordinate set and, by id, normals, bones or colours.
struct Quad
{
    uint32_t fvf;
    std::vector<float> vertices;
};
// The four quads are built on the first call and stay unchanged, so the vertex pointers that
// IGeosetData hands out remain valid. Ids fold by 4: geometry 6 is quad 2, the one with bones.
const Quad& IQuad(uint32_t id)
{
    static const std::vector<Quad> s_quads = []
    {
        std::vector<Quad> quads(4);
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
        // The flags must match the order in which the loop below appends the fields: position,
        // then normal, bone or colour, then the texture coordinate. That makes 5, 8, 6 and 6
        // floats a vertex.
        const uint32_t fvfs[4] = {GR_FVF_POSITION | GR_FVF_TEXCOORD0,
                                  GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0,
                                  GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0,
                                  GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0};
        for (unsigned q = 0; q < 4; ++q)
        {
            quads[q].fvf = fvfs[q];
            for (unsigned v = 0; v < 4; ++v)
            {
                quads[q].vertices.insert(quads[q].vertices.end(),
                                         {corners[v][0], corners[v][1], 0.25f});
                uint32_t word = 0;
                float bits;
                if (q == 1)
                    quads[q].vertices.insert(quads[q].vertices.end(), {0.0f, 0.0f, -1.0f});
                // Vertices 1 and 3, the right edge, take bone 1 and the left edge takes bone 0, so
                // the two matrices of model 1 move the two sides apart.
                if (q == 2)
                    word = v & 1; // the bone
                if (q == 3)
                    word = 0xFF80C040u;
                if (q >= 2)
                {
                    // The bone or colour is an integer in a float array. Copying its bits keeps
                    // them as they are, where a conversion would store bone 1 as 1.0f, a different
                    // pattern.
                    memcpy(&bits, &word, 4);
                    quads[q].vertices.push_back(bits);
                }
                // Vertices 0 to 3 get (0,0), (1,0), (0,1) and (1,1), in the same order as the
                // corners.
                quads[q].vertices.insert(quads[q].vertices.end(),
                                         {(float)(v & 1), (float)(v >> 1)});
            }
        }
        return quads;
    }();
    return s_quads[id % 4];
}
// Two triangles that share the edge between vertices 1 and 2 and wind the same way, so culling
// treats both halves of the quad alike.
const uint16_t s_indices[6] = {0, 2, 1, 1, 2, 3};

void IGeosetCounts(uint32_t, uint32_t* indexCount, const uint16_t** indices, uint32_t* used)
{
    *indexCount = 6;
    *indices = s_indices;
    *used = 4;
}
void IGeosetData(uint32_t id, uint32_t* vertexCount, const void** vertices, uint32_t* fvf)
{
    *vertexCount = 4;
    *vertices = IQuad(id).vertices.data();
    *fvf = IQuad(id).fvf;
}
uint32_t IDynamicFvf(uint32_t id)
{
    return IQuad(id).fvf;
}
// Of the geometry ids below 12 that IDrawBatch sends, 4 and 9 have no indices. IDynamicVertexCount
// must use the same test, since it then reports 3 vertices, a single triangle, instead of 4.
uint32_t IDynamicIndexCount(uint32_t id)
{
    return id % 5 == 4 ? 0 : 6;
}
uint32_t IDynamicVertexCount(uint32_t id)
{
    return id % 5 == 4 ? 3 : 4;
}
void IDynamicFill(uint32_t vertexCount, void* dest, uint32_t, uint32_t indexCount,
                  uint16_t* destIndices, uint32_t id, uint32_t, const GrMatrix*, int* transformed,
                  uint32_t)
{
    // The count comes from the caller and must not exceed the quad's 4 vertices, nor the index
    // count the 6 in s_indices. Both hold while the caller passes on what the two count callbacks
    // reported.
    memcpy(dest, IQuad(id).vertices.data(), (size_t)vertexCount * GrFvfGetStride(IQuad(id).fvf));
    if (destIndices)
        memcpy(destIndices, s_indices, (size_t)indexCount * 2);
    *transformed = 0;
}

void ITextureSet(uint32_t id, uint32_t* count, const uint32_t** ids)
{
    // The caller receives a pointer into this table, so it has to be static. Set 0 pairs a 2D
    // texture with the cube, and set 2 holds render target 2, which may be the current target
    // while it is sampled.
    static const uint32_t s_sets[4][2] = {{1, 3}, {5, 1}, {2, 1}, {6, 7}};
    *count = 2;
    *ids = s_sets[id % 4];
}

// Materials: the texture (with its alpha for 2), the lit colour times it (3), or two layers (1).
int IShaderPass(uint32_t id, uint32_t pass, uint32_t* stageCount, DdiStageDef* records,
                uint32_t* flags, uint32_t* layerMask, uint32_t* lastPass)
{
    const DdiStageDef textured = {0x1, 0, 16, 0, 0, 0, -1, 0, 0};
    const DdiStageDef alpha = {0x3, 0, 0, 0, 0, 0, id == 2 ? 0 : -1, 0, 0};
    const DdiStageDef second = {0x1, 2, 16, 0, 1, 0, -1, 0, 0};
    const DdiStageDef lit = {0x10, 13, 16, 0, -1, 0x7FFFFFFF, -1, 0, 0};
    const DdiStageDef blend = {0, (int32_t)(id & 1), 0, 0, -1, -1, -1, -1, -1};
    std::vector<DdiStageDef> stages;
    // IDrawBatch and the create command send shader ids 1 to 4. Id 4 folds to 0 and takes the
    // default case, a single texture and the blend record.
    switch (id % kMaterials)
    {
        case 1:
            stages = {textured, second, blend};
            break;
        case 2:
            stages = {alpha, blend};
            break;
        case 3:
            stages = {alpha, lit, blend};
            break;
        default:
            stages = {textured, blend};
            break;
    }
    *lastPass = 1;
    // On entry stageCount[pass] is the room in records, and on return it is the number written.
    // The smaller of the two is used so that a long material is cut to fit.
    const uint32_t n = std::min<uint32_t>((uint32_t)stages.size(), stageCount[pass]);
    if (pass > 0 || n < 2)
    {
        // A later pass gets this fixed pair of records and the return value 0, with flags and
        // layerMask left as the caller had them.
        stageCount[pass] = 2;
        records[0] = {0x10, 1, 2, 0, -1, -1, -1, -1, -1};
        records[1] = {0, 1, 24, 0, -1, -1, -1, -1, -1};
        return 0;
    }
    // The blend record must come last even when the stages are cut. Material 1 with room for 2
    // records loses its second texture and becomes textured, blend.
    std::copy(stages.begin(), stages.begin() + (n - 1), records);
    records[n - 1] = stages.back();
    stageCount[pass] = n;
    *flags = 0x4;
    *layerMask = id % kMaterials == 2 ? 2 : 0;
    return 1;
}
int IShaderIsBinary(uint32_t)
{
    return 0;
}

void IFrustum(uint32_t id, float view[16], float projection[16], float eye[3])
{
    // Elements 0, 5, 10 and 15 are the diagonal, so both matrices start as identity.
    for (int i = 0; i < 16; ++i)
        view[i] = projection[i] = i % 5 == 0 ? 1.0f : 0.0f;
    // Makes the three frustums differ: ids 0, 1 and 2 put 0, 0.1 and 0.2 here, so a change of
    // frustum between draws changes the view matrix.
    view[14] = (float)(id % 3) * 0.1f;
    eye[0] = eye[1] = eye[2] = 0;
}
void IDepthRows(uint32_t, uint32_t, uint32_t, const float** rows)
{
    // Static because the caller gets a pointer to the rows and reads them after this function
    // returns. The same holds for the other tables handed out below.
    static const float s_rows[8] = {0, 0, 1, 0, 0, 0, 1, 0};
    *rows = s_rows;
}
void IPartTransform(uint32_t, uint32_t, const GrMatrix** records)
{
    static const GrMatrix s_identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    *records = &s_identity;
}
// Model 0 has no matrices, model 1 has two and model 2 has one. The pointer is set even when the
// count is 0.
void IPartMatrices(uint32_t model, uint32_t, uint32_t* count, const float** matrices)
{
    static const float s_groups[kGroups][16] = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 0, 0, 1}};
    *count = model % kModels == 1 ? kGroups : model % kModels ? 1 : 0;
    *matrices = &s_groups[0][0];
}
void IPerturbation(uint32_t, uint32_t count, const int32_t*, const float** out)
{
    // The buffer is shared by all calls: the next one overwrites it and may move it, so a result
    // holds only until then. ITextureTransforms works the same way.
    static std::vector<float> s_out;
    s_out.assign((size_t)count * 4, 0.1f);
    *out = s_out.data();
}
void ITextureTransforms(uint32_t, uint32_t count, const int32_t*, const uint32_t*,
                        const float** out)
{
    static std::vector<float> s_out;
    s_out.assign((size_t)count * 16, 0.0f);
    // Steps of 5 within each block of 16 floats hit the diagonal, which gives one identity matrix
    // per requested transform.
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            s_out[16 * i + 5 * k] = 1.0f;
    *out = s_out.data();
}

int IMetric(uint32_t, uint32_t metric, uint32_t* value)
{
    // The 64 by 48 size is repeated in s_pixels and in the read-pixels command; all three must
    // change together. Any other metric returns 0 and leaves the value unset.
    if (metric == GR_METRIC_WIDTH || metric == GR_METRIC_HEIGHT)
    {
        *value = metric == GR_METRIC_WIDTH ? 64 : 48;
        return 1;
    }
    return 0;
}
int IMode(uint32_t, uint32_t* mode)
{
    *mode = GR_MODE_WINDOWED;
    return 1;
}
const char* ITitle(uint32_t)
{
    return "Dx9DdiFuzz";
}
void ISetModeMetric(uint32_t, uint32_t, uint32_t, uint32_t, int) {}
void ISetMode(uint32_t, uint32_t, int) {}
uint32_t IPerfAdd(uint32_t, uint32_t value)
{
    return value;
}

void IGraphInfo(uint32_t id, const char16_t** title, uint32_t* seriesCount,
                const char16_t* const** names, const uint32_t** colors, float range[2],
                uint32_t* toggleCount, const char16_t* const** toggleNames, uint32_t* toggleBits)
{
    static const char16_t* const s_names[] = {u"a", u"b"};
    static const uint32_t s_colors[] = {0xFFFF0000, 0xFF00FF00};
    *seriesCount = *toggleCount = 0;
    // Both counts are already 0 here, and the title, names, colours and range stay unwritten.
    // Graph ids run from 0 to 3, so 0 and 3 take this path.
    if (id % 3 == 0)
        return; // a graph the core no longer knows
    *title = u"graph";
    *seriesCount = 2;
    *names = s_names;
    *colors = s_colors;
    range[0] = 0;
    // Graph 1 ranges to 50 and graph 2 to 1. The fixed samples 10, 70, -5 and 0.5 therefore fall
    // inside, above and below the range.
    range[1] = id % 3 == 1 ? 50.0f : 1.0f;
    *toggleCount = 2;
    *toggleNames = s_names;
    *toggleBits = 1;
}

const DdiCallbacks& ICallbacks()
{
    // Static because the open command carries the address of this table, and the device stays open
    // across all inputs.
    static DdiCallbacks callbacks = []
    {
        DdiCallbacks c = {};
        c.deviceGetMetric = IMetric;
        c.deviceGetMode = IMode;
        c.deviceGetTitle = ITitle;
        c.deviceSetModeMetric = ISetModeMetric;
        c.deviceSetMode = ISetMode;
        c.textureGetInfo = ITextureInfo;
        c.textureGetDeviceFormat = ITextureFormat;
        c.textureGetType = ITextureType;
        c.textureBlt = ITextureBlt;
        c.textureCubeBlt = ICubeBlt;
        c.textureBltRect = IBltRect;
        // Callbacks stored as a plain DdiProc need these casts, and the compiler does not check
        // them: if a callback's signature changes, this line still builds and the call goes wrong
        // at run time. The fields assigned without a cast are checked.
        c.geosetGetCounts = (DdiProc)(DdiGeosetGetCountsProc)IGeosetCounts;
        c.geosetGetData = (DdiProc)(DdiGeosetGetDataProc)IGeosetData;
        c.dynamicGetFvf = (DdiProc)(DdiDynamicGetFvfProc)IDynamicFvf;
        c.dynamicGetIndexCount = (DdiProc)(DdiDynamicGetCountProc)IDynamicIndexCount;
        c.dynamicGetVertexCount = (DdiProc)(DdiDynamicGetCountProc)IDynamicVertexCount;
        c.dynamicFill = (DdiProc)(DdiDynamicFillProc)IDynamicFill;
        c.materialGetTextures = (DdiProc)(DdiMaterialGetTexturesProc)ITextureSet;
        c.shaderGetPass = (DdiProc)(DdiShaderGetPassProc)IShaderPass;
        c.shaderIsBinary = (DdiProc)(DdiShaderIsBinaryProc)IShaderIsBinary;
        c.frustumGetMatrices = IFrustum;
        c.frustumGetDepthRows = (DdiProc)(DdiFrustumGetDepthRowsProc)IDepthRows;
        c.modelGetPartTransform = (DdiProc)(DdiModelGetPartTransformProc)IPartTransform;
        c.modelGetPartMatrices = (DdiProc)(DdiModelGetPartMatricesProc)IPartMatrices;
        c.modelGetPerturbation = (DdiProc)(DdiModelGetPerturbationProc)IPerturbation;
        c.modelGetTextureTransforms = (DdiProc)(DdiModelGetTextureTransformsProc)ITextureTransforms;
        c.convertFvf = DdiConvertFvf;
        c.fvfPlaneDistances = DdiFvfPlaneDistances;
        c.perfAddCount = IPerfAdd;
        c.perfGraphGetInfo = IGraphInfo;
        return c;
    }();
    return callbacks;
}

// ---- The input ---------------------------------------------------------------------------------

class CInput
{
public:
    CInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    // Gives 0 once the input is used up, so a command cut short by the end of the input is still
    // completed, with zeros in the rest of its fields.
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= (uint32_t)Byte() << (8 * i);
        return w;
    }
    // Takes one byte, so n must not be 0, and results above 255 cannot occur.
    uint32_t Below(uint32_t n) { return Byte() % n; }
    // A finite float from -8 to 8.
    float Float() { return ((float)(int8_t)Byte() + (float)Byte() / 256.0f) / 16.0f; }
    float Unit() { return (float)Byte() / 255.0f; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

LogQueue* s_log;
// This flag and the next follow the last target command written. Nothing resets them between
// inputs, because the device also stays open from one input to the next.
bool s_depthless; // the stream set a render target without depth
bool s_onTexture; // the stream set a texture as the target
// The commands keep pointers to these buffers and run in IRun, after ICommand has returned, so the
// buffers cannot be locals of ICommand.
uint32_t s_pixels[64 * 48];
volatile uint32_t s_sink;
uint32_t s_answer[8];
char16_t s_text[64];
uintptr_t s_window;
float s_samples[4] = {10, 70, -5, 0.5f};

void IReceive(void*, uint32_t, uint32_t, uint32_t, const void* bits, uint32_t, uint32_t width,
              uint32_t height, uint32_t pitch)
{
    // Read what was handed over, as a caller's conversion would.
    uint32_t sum = 0;
    // Reads one byte from each row, at offset width - 1, and a null pointer is skipped. Storing
    // the sum in the volatile s_sink keeps the reads from being optimised away.
    if (bits)
        for (uint32_t y = 0; y < height; ++y)
            sum += ((const uint8_t*)bits)[(size_t)y * pitch + (width ? width - 1 : 0)];
    s_sink = sum;
}

uint32_t ITextureId(CInput* in)
{
    // Bytes that fold to 0 to 7 name a texture directly. One that folds to 8 takes a further byte
    // for an alias from 40 to 47: bytes 8 and 3 give 43, the cube.
    const uint32_t id = in->Below(kTextures + 1);
    return id == kTextures ? 40 + in->Below(8) : id; // ids the fake core maps onto its own
}

void IDrawBatch(CDdiWriter* w, CInput* in)
{
    w->BeginBatch();
    w->Patch(8, in->Word()); // the ambient colour
    // The core ends every batch with a draw record.
    const unsigned records = 1 + in->Below(12);
    for (unsigned r = 0; r < records; ++r)
    {
        // The last record is forced to 3, which is a draw, and takes no byte for the choice. A
        // batch of one record is thus a lone draw with no shader or material set before it.
        switch (r + 1 == records ? 3 : in->Below(4))
        {
            case 0:
            {
                DdiCmdSetShader* shader = w->Add<DdiCmdSetShader>(DDI_CMD_SET_SHADER);
                shader->shaderId = 1 + in->Below(kMaterials);
                shader->shaderFlags =
                    in->Word() & (0x4 | 0x8 | 0x10 | 0x4000 | 0x20000 | 0x80000 | 0x400000);
                break;
            }
            case 1:
            {
                DdiCmdSetMaterial* material = w->Add<DdiCmdSetMaterial>(DDI_CMD_SET_MATERIAL);
                material->textureSetId = in->Below(8);
                material->groupDepth = in->Float();
                break;
            }
            default:
            {
                // Both kinds share the same draw record, but the geometry id reaches different
                // callbacks: id 4 is an indexed quad as a geoset and a triangle without indices as
                // dynamic geometry.
                DdiCmdDraw* cmd =
                    w->Add<DdiCmdDraw>(in->Below(2) ? DDI_CMD_DRAW_GEOSET : DDI_CMD_DRAW_DYNAMIC);
                DdiDrawRecord& draw = cmd->draw;
                draw.modelId = in->Below(kModels);
                draw.geometryId = in->Below(12);
                draw.frustumId = in->Below(3);
                draw.materialFlags =
                    in->Word() & (0x4 | 0x40 | 0x100 | 0x200 | 0x800 | 0x1000 | 0xE0000);
                draw.color = in->Word();
                draw.drawOrder = in->Below(3);
                draw.lightMask = in->Word();
                break;
            }
        }
    }
    w->EndBatch();
}

// One command from the input onto the writer.
void ICommand(CDdiWriter* w, CInput* in)
{
    // Four of the 28 choices, 17 to 20, are draw batches, so about one command in seven draws. The
    // value 27 falls to the default.
    switch (in->Below(28))
    {
        case 0:
        {
            // The core clears depth and stencil only where the target has them.
            DdiCmdClear* clear = w->Add<DdiCmdClear>(DDI_CMD_CLEAR);
            // Bit 0 is the colour and bits 1 and 2 are depth and stencil. On a target without
            // depth a value of 7 is cut to 1.
            clear->flags = in->Below(8) & (s_depthless ? 1u : 7u);
            clear->color = in->Word();
            break;
        }
        case 1:
        {
            const uint32_t count = in->Below(7);
            DdiCmdSetClipPlanes* planes =
                w->Add<DdiCmdSetClipPlanes>(DDI_CMD_SET_CLIP_PLANES, 16 * count);
            planes->applyNow = in->Below(2);
            planes->count = count;
            // The planes follow the fixed part of the record in the 16 * count bytes reserved
            // above, four floats each: 3 planes take 48 bytes. A count of 0 leaves no trailing
            // data.
            float* values = (float*)(planes + 1);
            for (uint32_t i = 0; i < 4 * count; ++i)
                values[i] = in->Float();
            break;
        }
        case 2:
            // The core copies the back buffer only while it is the target.
            if (!s_onTexture)
                w->Add<DdiCmdCopyToTexture>(DDI_CMD_COPY_TO_TEXTURE)->textureId =
                    in->Below(2) ? 2 : 4;
            break;
        case 3:
        {
            DdiCmdSetCursor* cursor = w->Add<DdiCmdSetCursor>(DDI_CMD_SET_CURSOR);
            cursor->textureId = in->Below(2) ? DDI_INVALID_ID : 1;
            cursor->hotSpotX = (int32_t)in->Below(32);
            cursor->hotSpotY = (int32_t)in->Below(32);
            break;
        }
        case 4:
        {
            static const uint32_t s_masks[3] = {0x8000, 0x1000000, 0x2000000};
            w->Add<DdiCmdDisableCaps>(DDI_CMD_DISABLE_CAPS)->mask = s_masks[in->Below(3)];
            break;
        }
        case 5:
        {
            DdiCmdGetInfo* info = w->Add<DdiCmdGetInfo>(DDI_CMD_GET_INFO);
            info->answer = s_answer;
            // At most 63, which stays within the 64 characters of s_text.
            info->textChars = in->Below(64);
            info->text = s_text;
            break;
        }
        case 6:
            w->Add<DdiCmdGetWindow>(DDI_CMD_GET_WINDOW)->window = &s_window;
            break;
        case 7:
        {
            DdiCmdSetFog* fog = w->Add<DdiCmdSetFog>(DDI_CMD_SET_FOG);
            fog->color = in->Word();
            // Near and far are drawn independently from -8 to 8, so far may lie before near and
            // either may be negative. The depth range below is filled the same way.
            fog->nearDist = in->Float();
            fog->farDist = in->Float();
            fog->applyNow = in->Below(2);
            break;
        }
        case 8:
        {
            DdiCmdSetDepthRange* haze = w->Add<DdiCmdSetDepthRange>(DDI_CMD_SET_DEPTH_RANGE);
            haze->nearDist = in->Float();
            haze->farDist = in->Float();
            haze->applyNow = in->Below(2);
            break;
        }
        case 9:
        {
            DdiCmdWindowCommand* command = w->Add<DdiCmdWindowCommand>(DDI_CMD_WINDOW_COMMAND);
            command->command = in->Below(7);
            command->value0 = in->Below(4);
            command->value1 = in->Below(4);
            break;
        }
        case 10:
            w->AddEmpty(DDI_CMD_RESET);
            break;
        case 11:
            w->Add<DdiCmdDebug>(DDI_CMD_DEBUG)->on = in->Below(2);
            break;
        case 12:
            w->Add<DdiCmdPresent>(DDI_CMD_PRESENT)->resetNotified = in->Below(4) == 0;
            break;
        case 13:
        {
            DdiCmdReadPixels* read = w->Add<DdiCmdReadPixels>(DDI_CMD_READ_PIXELS);
            read->copy = IReceive;
            read->format = 0;
            // Must equal the size IMetric reports, and s_pixels must hold this many 32-bit pixels.
            read->width = 64;
            read->height = 48;
            read->bits = s_pixels;
            break;
        }
        case 14:
            w->Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = in->Word() & GR_DIRTY_ALL;
            break;
        case 15:
        {
            DdiCmdSetRenderTarget* target =
                w->Add<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
            const uint32_t which = in->Below(3);
            target->colorTextureId = which == 0 ? DDI_INVALID_ID : which == 1 ? 2 : 4;
            target->depthTextureId = DDI_INVALID_ID;
            target->useDepthBuffer = in->Below(2);
            // The back buffer, choice 0, counts as having depth even if useDepthBuffer is 0. The
            // flags are set as the command is written, which suits later commands because they
            // execute in the same order.
            s_depthless = which != 0 && !target->useDepthBuffer;
            s_onTexture = which != 0;
            break;
        }
        case 16:
        {
            DdiCmdSetViewport* viewport = w->Add<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
            // The corners are independent values from 0 to 1, so a viewport may be empty or have
            // its second corner before the first.
            viewport->x0 = in->Unit();
            viewport->y0 = in->Unit();
            viewport->x1 = in->Unit();
            viewport->y1 = in->Unit();
            viewport->applyNow = in->Below(2);
            break;
        }
        case 17:
        case 18:
        case 19:
        case 20:
            IDrawBatch(w, in);
            break;
        case 21:
        {
            static const uint32_t s_kinds[4] = {DDI_DESTROY_GEOSET, DDI_DESTROY_PERF_GRAPH,
                                                DDI_DESTROY_SHADER, DDI_DESTROY_TEXTURE};
            DdiCmdDestroyObject* destroy = w->Add<DdiCmdDestroyObject>(DDI_CMD_DESTROY_OBJECT);
            destroy->idType = s_kinds[in->Below(4)];
            // Texture ids may be aliases, so the check below folds them first: 42 is target 2 and
            // is replaced by 1. It spares both target textures, whichever of them is being drawn
            // into.
            destroy->id = destroy->idType == DDI_DESTROY_TEXTURE ? ITextureId(in) : in->Below(12);
            // The core keeps the texture it draws into.
            if (destroy->idType == DDI_DESTROY_TEXTURE && s_onTexture &&
                IsTarget(destroy->id % kTextures))
                destroy->id = 1;
            break;
        }
        case 22:
        {
            DdiCmdSetLight* light = w->Add<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
            light->slot = in->Below(32);
            light->lightType = in->Below(2);
            for (int i = 0; i < 3; ++i)
            {
                light->color[i] = in->Unit();
                light->secondaryColor[i] = in->Unit() * 0.25f;
                light->position[i] = in->Float();
            }
            light->nearDist = in->Unit();
            // From -64 to 64, while near lies between 0 and 1, so the far distance can be negative
            // or less than near.
            light->farDist = in->Float() * 8;
            break;
        }
        case 23:
        {
            DdiCmdPerfGraph* graph = w->Add<DdiCmdPerfGraph>(DDI_CMD_PERF_GRAPH);
            graph->graphId = in->Below(4);
            graph->samples = s_samples;
            break;
        }
        case 24:
            w->Add<DdiCmdCreateShader>(DDI_CMD_CREATE_SHADER)->shaderId = 1 + in->Below(kMaterials);
            break;
        case 25:
        {
            const uint32_t words = 1 + in->Below(2);
            // Reserves one 32-bit mask per word behind the fixed part. Bit b of word i stands for
            // id 32 * i + b, so bit 24 of the second word is id 56, which folds onto texture 0.
            w->Add<DdiCmdTexturesUsed>(DDI_CMD_TEXTURES_USED, 4 * words)->count = words;
            for (uint32_t i = 0; i < words; ++i)
                w->Patch(12 + 4 * i, in->Word() & (i ? 0xFF000000u : 0xFEu)); // ids 1-7 and 56-63
            break;
        }
        case 26:
        {
            // The core's modification queue holds 2D textures only.
            static const uint32_t s_flat[8] = {1, 2, 4, 5, 6, 7, 41, 45};
            DdiCmdTextureDirtyRect* rect =
                w->Add<DdiCmdTextureDirtyRect>(DDI_CMD_TEXTURE_DIRTY_RECT);
            // The list leaves out 3 and its aliases, as they are cubes; 41 and 45 fold onto 1 and
            // 5. The corners reach 19, past the edge of a 16 by 16 texture, and may come in
            // reversed order.
            rect->textureId = s_flat[in->Below(8)];
            rect->x0 = in->Below(20);
            rect->y0 = in->Below(20);
            rect->x1 = in->Below(20);
            rect->y1 = in->Below(20);
            break;
        }
        // This acts at once instead of going through the writer, so commands written earlier in
        // the same run also execute after the loss.
        default:
            // The device lost under the stream, as a driver may lose it at any time.
            D3d9LayerLoseDevices(in->Below(3));
            break;
    }
}

void IRun(const CDdiWriter& w)
{
    // A run may hold no bytes, for instance when it consists of a skipped copy or a lost device.
    // The result is ignored because a lost device is an expected outcome here.
    if (w.Bytes())
        Dx9DdiExecute(0, w.Bytes(), w.Data());
}

} // namespace

// The log lines since the last call: printed when the input went wrong, else dropped.
void ILogLines(bool print)
{
    // Reads the queue until it is empty in both cases; the flag decides just whether the lines are
    // printed. Characters outside ASCII come out as question marks.
    int severity = 0;
    while (const char16_t* line = LogQueueRead(s_log, &severity))
        if (print)
        {
            for (; *line; ++line)
                fputc(*line < 128 ? (char)*line : '?', stderr);
            fputc('\n', stderr);
        }
}

// The device closes at exit, so that what it holds is not reported as leaked.
void ICloseAtExit()
{
    CDdiWriter close;
    close.AddEmpty(DDI_CMD_CLOSE);
    Dx9DdiExecute(0, close.Bytes(), close.Data());
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    s_log = LogQueueCreate(0);
    // Has to come before the open command below, which creates the surface. A pbuffer is off
    // screen, so no window is needed.
    GlDdiSetSurfaceSeam(GlSurfaceSeamPbuffer());
    CDdiWriter open;
    open.Add<DdiCmdOpen>(DDI_CMD_OPEN)->callbacks = &ICallbacks();
    // Marks all state as changed in the same stream as the open, so the device starts with its
    // full state applied before the first input.
    open.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = GR_DIRTY_ALL;
    if (Dx9DdiExecute(0, open.Bytes(), open.Data()))
    {
        fprintf(stderr, "Dx9DdiFuzz: no device\n");
        abort();
    }
    // Registered after the open has succeeded, so the close command is sent only for a device that
    // exists.
    atexit(ICloseAtExit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Drops what earlier inputs logged, so that a misuse report prints the lines of this input
    // alone.
    ILogLines(false);
    CInput in(data, size);
    // Commands go in runs of a few at a time, so that a device lost between runs meets the next.
    while (!in.Empty())
    {
        CDdiWriter w;
        // One to four commands share a writer and are executed together by IRun. The check in the
        // loop ends the run early when the input is used up.
        const unsigned run = 1 + in.Below(4);
        for (unsigned i = 0; i < run && !in.Empty(); ++i)
            ICommand(&w, &in);
        IRun(w);
    }
    CDdiWriter end;
    end.Add<DdiCmdPresent>(DDI_CMD_PRESENT);
    IRun(end);
    // Checked once after the final present, so a misuse in any run of this input, or in that
    // present, is found here.
    if (D3d9LayerMisuseCount())
    {
        ILogLines(true);
        // The program's crash handler takes the abort before libFuzzer could keep the input.
        if (FILE* file = fopen("misuse-input", "wb"))
        {
            fwrite(data, 1, size, file);
            fclose(file);
        }
        fprintf(stderr,
                "Dx9DdiFuzz: the back end misused the Direct3D 9 layer (input in misuse-input)\n");
        abort();
    }
    return 0;
}
