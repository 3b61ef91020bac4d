/*
 * Plays the engine core for the GLES back end under test: a table of callbacks answers from maps
 * of fake objects, which tests fill through the GlesFake functions. GlesDeviceTest drives the back
 * end with short command streams: Open hands over the table and applies the settings, after which
 * a test can clear, draw and read pixels back. Pixels return through ICapture, either to a waiting
 * ReadPixels or to a list named by AddReadPixels. The state is static and shared by the tests of
 * one process, so TearDown closes the device and then resets the fakes.
 */
#include "Tests/Engine/Gr/Gles3/GlesFixture.h"

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Tests/Support/Gles/GlesScenes.h"
#include "Tests/Support/Png.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace
{

// Set only while ReadPixels runs its command; ICapture takes null to mean that the frame belongs
// on the s_frames list.
GlesPixels* s_target = nullptr;
uint32_t s_width = GlesDeviceTest::kWidth;
uint32_t s_height = GlesDeviceTest::kHeight;
// The callbacks look ids up with operator[], so an id no test has set up is answered by a default
// object instead of failing. Inserting into a std::map moves no other entry, so a reference a test
// holds stays good when a callback adds one.
std::map<uint32_t, FakeTexture> s_textures;
std::map<uint32_t, FakeShader> s_shaders;
std::map<uint32_t, FakeGeoset> s_geosets;
std::map<uint32_t, std::vector<uint32_t>> s_textureSets;
std::map<uint32_t, FakeModel> s_models;
std::map<uint32_t, FakeFrustum> s_frustums;
// The position of a name in this list is its register id.
std::vector<std::string> s_matConsts;
std::vector<float> s_deviceConstants;
bool s_haveQuality = false;
uint32_t s_quality = 0;
std::map<uint32_t, uint32_t> s_counters;
// Metrics written by the back end are kept apart from s_extraMetrics, which it reads, so a value
// it sets does not come back to it through IFakeGetMetric.
std::map<uint32_t, uint32_t> s_setMetrics;
std::map<uint32_t, uint32_t> s_extraMetrics;
// Borrowed from the test that called AddReadPixels, and dropped by GlesFakeCoreReset.
std::vector<GlesPixels>* s_frames = nullptr;
// While this is not empty it replaces the candidates of every texture.
std::vector<std::pair<uint32_t, uint32_t>> s_offered;

// A usedVertexCount of 0 in the fake means that the whole vertex buffer is used. The index pointer
// leads into the fake itself, so it is good only until the test changes the indices.
void IFakeGeosetCounts(uint32_t id, uint32_t* indexCount, const uint16_t** indices, uint32_t* usedVertexCount)
{
    const FakeGeoset& g = s_geosets[id];
    *indexCount = (uint32_t)g.indices.size();
    *indices = g.indices.data();
    *usedVertexCount = g.usedVertexCount ? g.usedVertexCount : g.vertexCount;
}

void IFakeGeosetData(uint32_t id, uint32_t* vertexCount, const void** vertices, uint32_t* fvf)
{
    FakeGeoset& g = s_geosets[id];
    // Counts requests for vertex data, not for counts, so a test can tell whether the back end
    // fetched the geoset again or kept what it had.
    ++g.fetched;
    *vertexCount = g.vertexCount;
    *vertices = g.vertices.data();
    *fvf = g.fvf;
}

// Dynasets answer from the geosets of the same id.
uint32_t IFakeDynamicFvf(uint32_t id) { return s_geosets[id].fvf; }
uint32_t IFakeDynamicIndexCount(uint32_t id) { return (uint32_t)s_geosets[id].indices.size(); }
uint32_t IFakeDynamicVertexCount(uint32_t id) { return s_geosets[id].vertexCount; }
void IFakeDynamicFill(uint32_t vertexCount, void* dest, uint32_t, uint32_t indexCount, uint16_t* destIndices,
                      uint32_t id, uint32_t, const GrMatrix*, int* transformed, uint32_t)
{
    FakeGeoset& g = s_geosets[id];
    ++g.fetched;
    // The vertex size is derived from the data: 24 words for 4 vertices make 6 words, so 24 bytes
    // are copied per vertex. The geoset therefore needs a vertexCount other than 0.
    memcpy(dest, g.vertices.data(), (size_t)vertexCount * (g.vertices.size() / g.vertexCount) * 4);
    // The caller may ask for vertices alone by passing no index buffer. The matrix argument is not
    // applied, which is why transformed is reported as 0.
    if (destIndices)
        memcpy(destIndices, g.indices.data(), (size_t)indexCount * 2);
    *transformed = 0;
}

void IFakeTextureSet(uint32_t id, uint32_t* count, const uint32_t** ids)
{
    const std::vector<uint32_t>& set = s_textureSets[id];
    *count = (uint32_t)set.size();
    *ids = set.data();
}

// Fills the records of one pass and returns 1, or returns 0 for a pass the fake does not have. On
// entry stageCount[pass] holds the room in records; on return it holds the number written.
int IFakeShaderPass(uint32_t id, uint32_t pass, uint32_t* stageCount, DdiStageDef* records, uint32_t* flags,
                    uint32_t* layerMask, uint32_t* lastPass)
{
    FakeShader& shader = s_shaders[id];
    // Logged before stageCount is overwritten, so the test sees the room that the back end
    // offered.
    shader.asked.push_back({pass, stageCount[pass]});
    *lastPass = pass + 1 >= shader.passes.size();
    if (pass >= shader.passes.size())
    {
        // A pass past the end, or a shader with no passes, still gets two stage records, but the
        // return value of 0 marks them as a substitute. The flags and layer mask are left as the
        // caller had them.
        stageCount[pass] = 2;
        records[0] = {0x10, 1, 2, 0, -1, -1, -1, -1, -1};
        records[1] = {0, 1, 24, 0, -1, -1, -1, -1, -1};
        return 0;
    }
    const FakeShaderPass& p = shader.passes[pass];
    // When the room is too small, the pass's final record still takes the last slot: 5 records
    // with room for 3 give records 0, 1 and 4. The pass needs at least one record and the caller
    // room for one.
    const uint32_t n = std::min<uint32_t>((uint32_t)p.records.size(), stageCount[pass]);
    std::copy(p.records.begin(), p.records.begin() + (n - 1), records);
    records[n - 1] = p.records.back();
    stageCount[pass] = n;
    *flags = p.materialFlags;
    *layerMask = p.layerMask;
    return 1;
}

int IFakeShaderIsBinary(uint32_t id) { return s_shaders[id].binary; }

const void* IFakeShaderBinary(uint32_t id, uint32_t chunk, uint32_t* flags, uint32_t* renderTargetMask, uint32_t* count,
                              const uint32_t** slots)
{
    const FakeShader& shader = s_shaders[id];
    EXPECT_EQ(chunk, 0x53395844u); // "DX9S"
    *flags = shader.binaryFlags;
    *renderTargetMask = shader.renderTargetMask;
    *count = (uint32_t)shader.slots.size();
    *slots = shader.slots.data();
    // An empty vector's data() need not be null, so the absence of a binary is reported
    // explicitly.
    return shader.dx9s.empty() ? nullptr : shader.dx9s.data();
}

// Goes through the same list as the tests' own GlesFakeMatConst, so both sides get the same id for
// a name, whichever asks first.
uint32_t IFakeMatConstRegister(const char* name, uint32_t) { return GlesFakeMatConst(name); }
const char* IFakeMatConstName(uint32_t id) { return id < s_matConsts.size() ? s_matConsts[id].c_str() : ""; }

// Four floats make one constant, so 10 floats are reported as 2 constants and the last two are not
// counted.
void IFakeShaderConstants(uint32_t, uint32_t* count, const float** constants)
{
    *count = (uint32_t)(s_deviceConstants.size() / 4);
    *constants = s_deviceConstants.data();
}

void IFakeFrustumMatrices(uint32_t id, float view[16], float projection[16], float eye[3])
{
    const FakeFrustum& f = s_frustums[id];
    memcpy(view, f.view, sizeof(f.view));
    memcpy(projection, f.projection, sizeof(f.projection));
    memcpy(eye, f.eye, sizeof(f.eye));
}

// Lays the model's matrix groups end to end. The static buffer keeps the result alive after the
// return, but the next call overwrites it.
void IFakePartMatrices(uint32_t model, uint32_t, uint32_t* count, const float** matrices)
{
    static std::vector<float> s_out;
    s_out.clear();
    for (const std::vector<float>& group : s_models[model].groups)
        s_out.insert(s_out.end(), group.begin(), group.end());
    *count = (uint32_t)s_models[model].groups.size();
    *matrices = s_out.data();
}

void IFakeTextureTransforms(uint32_t model, uint32_t count, const int32_t* indices, const uint32_t*, const float** out)
{
    static std::vector<float> s_out;
    // Slots whose index is -1 stay all zero; they do not become identity matrices.
    s_out.assign((size_t)count * 16, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] != -1)
        {
            // Only the low byte of the index selects the transform, so 0x0102 picks entry 2. An
            // entry the model does not have makes at() throw.
            const std::vector<float>& m = s_models[model].textureTransforms.at((uint32_t)indices[i] & 0xFF);
            std::copy(m.begin(), m.end(), s_out.begin() + 16 * i);
        }
    *out = s_out.data();
}

// Works like IFakeTextureTransforms, with 4 floats per slot instead of 16 and zeros for an index
// of -1.
void IFakePerturbation(uint32_t model, uint32_t count, const int32_t* indices, const float** out)
{
    static std::vector<float> s_out;
    s_out.assign((size_t)count * 4, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] != -1)
        {
            const std::vector<float>& m = s_models[model].perturbations.at((uint32_t)indices[i] & 0xFF);
            std::copy(m.begin(), m.end(), s_out.begin() + 4 * i);
        }
    *out = s_out.data();
}

// Returns the new total, not the old one; passing 0 reads the counter without changing it.
uint32_t IFakePerfAddCount(uint32_t counter, uint32_t value)
{
    return s_counters[counter] += value;
}

// Only marks of kind 7 are counted, on the shader of that id; other kinds are ignored.
void IFakeMarkUsed(uint32_t, uint32_t kind, uint32_t id)
{
    if (kind == 7)
        ++s_shaders[id].markedUsed;
}

void IFakeTextureInfo(uint32_t id, Coord2u* dims, uint32_t* levels, uint32_t* flags)
{
    const FakeTexture& t = s_textures[id];
    *dims = {t.width, t.height};
    *levels = t.levels;
    *flags = t.flags;
}

// Offers candidate formats by attempt number, in order of preference. Once the list is used up it
// returns 0 with format 27 and 0 bits, so a caller that refuses each candidate comes to an end.
int IFakeTextureFormat(uint32_t id, uint32_t attempt, uint32_t* format, uint32_t* bits)
{
    const std::vector<std::pair<uint32_t, uint32_t>>& candidates =
        s_offered.empty() ? s_textures[id].candidates : s_offered;
    if (attempt >= candidates.size())
    {
        *format = 27;
        *bits = 0;
        return 0;
    }
    *format = candidates[attempt].first;
    *bits = candidates[attempt].second;
    return 1;
}

uint32_t IFakeTextureType(uint32_t id) { return s_textures[id].type; }

// Writes one whole level in the requested format, converting from the ABGR words of the fake. The
// texels must have been filled for that level beforehand.
void IFakeTextureBlt(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level)
{
    const FakeTexture& t = s_textures[id];
    // Neither side shrinks below 1: level 2 of an 8 x 2 texture is 2 x 1.
    const uint32_t w = std::max<uint32_t>(t.width >> level, 1), h = std::max<uint32_t>(t.height >> level, 1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t abgr = t.texels[level][y * w + x];
            // The pitch is in bytes, so this is the start of row y whatever the texel size.
            uint8_t* at = (uint8_t*)bits + y * pitch;
            if (format == 12) // A 8
                at[x] = (uint8_t)(abgr >> 24);
            else if (format == 0) // ARGB 8888
            {
                // Swaps red and blue and keeps alpha and green: ABGR 0xFF112233 becomes ARGB
                // 0xFF332211.
                const uint32_t argb = (abgr & 0xFF00FF00u) | (abgr & 0xFF) << 16 | (abgr >> 16 & 0xFF);
                memcpy(at + 4 * x, &argb, 4);
            }
            else
            {
                // ABGR is the only other format handled; a request for anything else fails the
                // test.
                EXPECT_EQ(format, 24u);
                memcpy(at + 4 * x, &abgr, 4);
            }
        }
}

// The second argument is ignored, so requests that differ only in it receive the same texels.
void IFakeTextureCubeBlt(uint32_t id, uint32_t, void* bits, uint32_t format, uint32_t pitch, uint32_t level)
{
    IFakeTextureBlt(id, bits, format, pitch, level);
}

// Writes the whole of every level: the back end must upload the part that changed.
void IFakeTextureBltRect(uint32_t id, void* const* levels, uint32_t format, Coord2u, Coord2u, const uint32_t* pitches,
                         ImgRect, uint32_t levelCount)
{
    // Because the texels outside the rectangle are refreshed too, a test that refills the whole
    // fake can detect an upload that reaches too far.
    for (uint32_t level = 0; level < levelCount; ++level)
        IFakeTextureBlt(id, levels[level], format, pitches[level], level);
}

int IFakeGetMetric(uint32_t, uint32_t metric, uint32_t* value)
{
    switch (metric)
    {
    case GR_METRIC_WIDTH:
        *value = s_width;
        return 1;
    case GR_METRIC_HEIGHT:
        *value = s_height;
        return 1;
    // The value is written in either case; the return value says whether a test has chosen a
    // quality.
    case GR_METRIC_MATERIAL_LEVEL:
        *value = s_quality;
        return s_haveQuality ? 1 : 0;
    default:
    {
        // Looked up with find so that a metric nobody set is reported as missing, not as 0.
        const auto found = s_extraMetrics.find(metric);
        if (found == s_extraMetrics.end())
            return 0;
        *value = found->second;
        return 1;
    }
    }
}

int IFakeGetMode(uint32_t, uint32_t* mode)
{
    *mode = GR_MODE_WINDOWED;
    return 1;
}

const char* IFakeGetTitle(uint32_t) { return "Gles test"; }

void IFakeSetModeMetric(uint32_t, uint32_t, uint32_t metric, uint32_t value, int)
{
    s_setMetrics[metric] = value;
}
void IFakeSetMode(uint32_t, uint32_t, int) {}

const DdiCallbacks& IFakeCallbacksTable()
{
    // Built once, on first use, and alive until the program ends, so the pointer Open passes on
    // cannot dangle. Callbacks not assigned below stay null.
    static DdiCallbacks callbacks = [] {
        DdiCallbacks c = {};
        c.deviceGetMetric = IFakeGetMetric;
        c.deviceGetMode = IFakeGetMode;
        c.deviceGetTitle = IFakeGetTitle;
        c.deviceSetModeMetric = IFakeSetModeMetric;
        c.deviceSetMode = IFakeSetMode;
        c.textureGetInfo = IFakeTextureInfo;
        c.textureGetDeviceFormat = IFakeTextureFormat;
        c.textureGetType = IFakeTextureType;
        c.textureBlt = IFakeTextureBlt;
        c.textureCubeBlt = IFakeTextureCubeBlt;
        c.textureBltRect = IFakeTextureBltRect;
        // The inner cast names the signature and the outer one erases it to the generic pointer
        // type. The call must be made through that same signature, so a changed parameter list has
        // to change in both places.
        c.shaderGetPass = (DdiProc)(DdiShaderGetPassProc)IFakeShaderPass;
        c.markUsed = IFakeMarkUsed;
        c.geosetGetCounts = (DdiProc)(DdiGeosetGetCountsProc)IFakeGeosetCounts;
        c.geosetGetData = (DdiProc)(DdiGeosetGetDataProc)IFakeGeosetData;
        c.materialGetTextures = (DdiProc)(DdiMaterialGetTexturesProc)IFakeTextureSet;
        c.dynamicGetFvf = (DdiProc)(DdiDynamicGetFvfProc)IFakeDynamicFvf;
        c.dynamicGetIndexCount = (DdiProc)(DdiDynamicGetCountProc)IFakeDynamicIndexCount;
        c.dynamicGetVertexCount = (DdiProc)(DdiDynamicGetCountProc)IFakeDynamicVertexCount;
        c.dynamicFill = (DdiProc)(DdiDynamicFillProc)IFakeDynamicFill;
        c.shaderIsBinary = (DdiProc)(DdiShaderIsBinaryProc)IFakeShaderIsBinary;
        c.shaderGetBinary = (DdiProc)(DdiShaderGetBinaryProc)IFakeShaderBinary;
        c.matConstRegister = (DdiProc)(DdiMatConstRegisterProc)IFakeMatConstRegister;
        c.matConstGetName = (DdiProc)(DdiMatConstGetNameProc)IFakeMatConstName;
        c.deviceGetShaderConstants = IFakeShaderConstants;
        c.frustumGetMatrices = IFakeFrustumMatrices;
        c.modelGetPartMatrices = (DdiProc)(DdiModelGetPartMatricesProc)IFakePartMatrices;
        c.modelGetTextureTransforms = (DdiProc)(DdiModelGetTextureTransformsProc)IFakeTextureTransforms;
        c.modelGetPerturbation = (DdiProc)(DdiModelGetPerturbationProc)IFakePerturbation;
        c.perfAddCount = IFakePerfAddCount;
        c.convertFvf = DdiConvertFvf; // the core's own conversion
        return c;
    }();
    return callbacks;
}

// The receiver of command 16: into the frame ReadPixels waits for, else onto the list of
// AddReadPixels.
void ICapture(void*, uint32_t, uint32_t, uint32_t, const void* sourceBits, uint32_t sourceFormat,
              uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch)
{
    // A ReadPixels in progress takes precedence over the list, so the two ways of reading can be
    // mixed in one test.
    GlesPixels* target = s_target;
    if (!target)
    {
        s_frames->emplace_back();
        target = &s_frames->back();
    }
    target->width = sourceWidth;
    target->height = sourceHeight;
    target->pitch = sourcePitch;
    target->format = sourceFormat;
    const uint8_t* bytes = (const uint8_t*)sourceBits;
    // Rows are copied with their padding, so readers must step by pitch and not by width * 4.
    target->bytes.assign(bytes, bytes + (size_t)sourcePitch * sourceHeight);
}

} // namespace

// Like the accessors below, creates the object on first use. The reference is good until
// GlesFakeCoreReset empties the map.
FakeTexture& GlesFakeTexture(uint32_t id) { return s_textures[id]; }
void GlesFakeTexturesClear() { s_textures.clear(); }
FakeShader& GlesFakeShader(uint32_t id) { return s_shaders[id]; }
FakeGeoset& GlesFakeGeoset(uint32_t id) { return s_geosets[id]; }
std::vector<uint32_t>& GlesFakeTextureSet(uint32_t id) { return s_textureSets[id]; }
FakeModel& GlesFakeModel(uint32_t id) { return s_models[id]; }
FakeFrustum& GlesFakeFrustum(uint32_t id) { return s_frustums[id]; }
std::vector<float>& GlesFakeDeviceConstants() { return s_deviceConstants; }
const DdiCallbacks& GlesFakeCallbacks() { return IFakeCallbacksTable(); }
uint32_t GlesFakeCounter(uint32_t counter) { return s_counters[counter]; }

// Reaches only the default case of IFakeGetMetric: width, height and material level are answered
// from their own variables, whatever is set here.
void GlesFakeSetMetric(uint32_t metric, uint32_t value)
{
    s_extraMetrics[metric] = value;
}

// Tells a test what the back end last wrote through the mode metric callback. If it never wrote
// the metric, the result is false and *value is left alone.
bool GlesFakeMetricSet(uint32_t metric, uint32_t* value)
{
    const auto found = s_setMetrics.find(metric);
    if (found == s_setMetrics.end())
        return false;
    *value = found->second;
    return true;
}

void GlesFakeSetShaderQuality(uint32_t quality)
{
    s_haveQuality = true;
    s_quality = quality;
}

// Finds the name or appends it, so ids count up from 0 in order of first mention and a repeated
// name keeps its id.
uint32_t GlesFakeMatConst(const char* name)
{
    for (uint32_t i = 0; i < s_matConsts.size(); ++i)
        if (s_matConsts[i] == name)
            return i;
    s_matConsts.push_back(name);
    return (uint32_t)s_matConsts.size() - 1;
}

void GlesExpectGolden(const GlesPixels& pixels, const char* file)
{
    RgbImage got;
    got.width = pixels.width;
    got.height = pixels.height;
    // ABGR (24) holds R, G, B, A in memory order; ARGB and XRGB (0, 1) hold B, G, R first.
    const bool bgr = pixels.format == 0 || pixels.format == 1;
    for (uint32_t y = 0; y < pixels.height; ++y)
        for (uint32_t x = 0; x < pixels.width; ++x)
        {
            // Takes 4 bytes per pixel and drops alpha, so a golden image says nothing about the
            // alpha channel.
            const uint8_t* p = &pixels.bytes[(size_t)y * pixels.pitch + 4 * x];
            got.rgb.insert(got.rgb.end(), {p[bgr ? 2 : 0], p[1], p[bgr ? 0 : 2]});
        }
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_GLES_GOLDEN_DIR) + "/" + file, file));
}

FakeTexture& GlesFakeSceneTexture(uint32_t id)
{
    FakeTexture& texture = GlesFakeTexture(id);
    texture.width = texture.height = GLES_SCENE_TEXTURE;
    texture.levels = 1;
    const std::vector<uint8_t> texels = GlesSceneTexels();
    // Four bytes make one texel word. The bytes are copied unchanged, so their order in memory is
    // kept.
    texture.texels.assign(1, std::vector<uint32_t>(texels.size() / 4));
    memcpy(texture.texels[0].data(), texels.data(), texels.size());
    return texture;
}

// Width, height and levels must be set before the call, since they decide how many texels are
// made.
void GlesFakeTextureFill(FakeTexture* texture, uint32_t seed)
{
    texture->texels.resize(texture->levels);
    for (uint32_t level = 0; level < texture->levels; ++level)
    {
        const uint32_t w = std::max<uint32_t>(texture->width >> level, 1);
        const uint32_t h = std::max<uint32_t>(texture->height >> level, 1);
        texture->texels[level].resize((size_t)w * h);
        // The pattern depends on seed, level and position, with unsigned overflow simply wrapping,
        // and alpha is always 0xFF. Seed 1 gives 0xFF3779B1 as the first texel of level 0. A
        // second fill with another seed lets a test tell new texels from old.
        for (uint32_t i = 0; i < w * h; ++i)
            texture->texels[level][i] = 0xFF000000u | ((seed * 0x9E3779B1u + level * 0x45D9F3Bu + i * 0x2545F491u) & 0xFFFFFF);
    }
}

// The device is not opened here: tests call Open themselves, after choosing a surface and setting
// up the fakes they need.
void GlesDeviceTest::SetUp() {}

// Changes only what the metric callback will answer. An open device learns of the new size from a
// DDI_CMD_APPLY_CHANGES command, which the test must send.
void GlesDeviceTest::SetSize(uint32_t width, uint32_t height)
{
    s_width = width;
    s_height = height;
}

// An empty list hands the choice back to each texture's own candidates.
void GlesFakeOfferFormats(std::vector<std::pair<uint32_t, uint32_t>> candidates)
{
    s_offered = std::move(candidates);
}

// Closes first, so that the callbacks still have their fakes if the back end asks for something
// while shutting down.
void GlesDeviceTest::TearDown()
{
    Close();
    GlesFakeCoreReset();
}

void GlesFakeCoreReset()
{
    GlesFakeTexturesClear();
    s_offered.clear();
    s_shaders.clear();
    s_geosets.clear();
    s_textureSets.clear();
    s_models.clear();
    s_frustums.clear();
    s_matConsts.clear();
    s_deviceConstants.clear();
    // Clearing the flag is enough; s_quality has no meaning until the flag is set again.
    s_haveQuality = false;
    s_counters.clear();
    s_setMetrics.clear();
    s_extraMetrics.clear();
    s_frames = nullptr;
    GlesDeviceTest::SetSize(GlesDeviceTest::kWidth, GlesDeviceTest::kHeight);
}

unsigned GlesDeviceTest::Open(const GlSurfaceSeam* seam, uint32_t adapter)
{
    // The surface has to be chosen before the open command runs. Without a seam from the test, the
    // device gets a pbuffer and needs no window.
    GlDdiSetSurfaceSeam(seam ? seam : GlSurfaceSeamPbuffer());
    CDdiWriter writer;
    DdiCmdOpen* open = writer.Add<DdiCmdOpen>(DDI_CMD_OPEN);
    open->callbacks = &GlesFakeCallbacks();
    open->adapter = adapter;
    const unsigned opened = Run(writer);
    // Set even when the open failed, so Close still sends its command and the back end can release
    // what it had set up.
    m_open = true;
    if (opened)
        return opened;
    // Marks everything dirty so that the back end takes in the fake's size and mode before the
    // test's first command. The caller gets this command's result, or the open's if that failed.
    writer.Clear();
    writer.Add<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES)->dirty = GR_DIRTY_ALL;
    return Run(writer);
}

unsigned GlesDeviceTest::Clear(uint32_t flags, uint32_t argb)
{
    CDdiWriter writer;
    DdiCmdClear* clear = writer.Add<DdiCmdClear>(DDI_CMD_CLEAR);
    clear->flags = flags;
    clear->color = argb;
    return Run(writer);
}

bool GlesDeviceTest::ReadPixels(GlesPixels* pixels, unsigned* result)
{
    *pixels = GlesPixels();
    // The pointer is cleared again right after Run, so the capture has to happen during that call.
    s_target = pixels;
    CDdiWriter writer;
    writer.Add<DdiCmdReadPixels>(DDI_CMD_READ_PIXELS)->copy = ICapture;
    const unsigned r = Run(writer);
    s_target = nullptr;
    if (result)
        *result = r;
    // Success means that ICapture delivered a frame with a width, whatever the command returned;
    // the caller can get the command's own result through the second parameter.
    return pixels->width != 0;
}

void GlesDeviceTest::ExpectGolden(const char* file)
{
    GlesPixels pixels;
    ASSERT_TRUE(ReadPixels(&pixels));
    GlesExpectGolden(pixels, file);
}

// Only queues the command; the frame arrives when the test runs the writer, so the list must live
// until then. There is one list at a time: a later call with another list also redirects reads
// queued earlier but not yet run.
void GlesDeviceTest::AddReadPixels(CDdiWriter* writer, std::vector<GlesPixels>* frames)
{
    s_frames = frames;
    writer->Add<DdiCmdReadPixels>(DDI_CMD_READ_PIXELS)->copy = ICapture;
}

// Does nothing when the device is not open, so a test may close it early and TearDown can still
// call this.
void GlesDeviceTest::Close()
{
    if (!m_open)
        return;
    CDdiWriter writer;
    writer.AddEmpty(DDI_CMD_CLOSE);
    Run(writer);
    m_open = false;
}
