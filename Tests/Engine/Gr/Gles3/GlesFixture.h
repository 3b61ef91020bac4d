// A device of the OpenGL ES 3 back end on a pbuffer of the surfaceless platform, opened and
// given its surface through the command stream, with the core's side of the callbacks faked:
// metrics answer from a small table, the mode is windowed.
#pragma once

#include "Engine/Gr/Ddi/DdiDispatch.h"
#include "Engine/Gr/Gles3/Gles3.h"
#include "Tests/Support/Gr/DdiWriter.h"

#include <gtest/gtest.h>
#include <vector>

struct GlesPixels
{
    uint32_t width = 0, height = 0, pitch = 0, format = 0;
    std::vector<uint8_t> bytes; // as handed over, the top row first
};

// A texture of the fake core: ABGR 8888 levels, packed rows, level after level.
struct FakeTexture
{
    uint32_t type = 0;
    uint32_t width = 0, height = 0, levels = 1, flags = 0;
    std::vector<std::pair<uint32_t, uint32_t>> candidates = {{24, 32}}; // format, bits
    std::vector<std::vector<uint32_t>> texels;                         // by level
};
// Textures answered by the fake core's texture callbacks, by id.
FakeTexture& GlesFakeTexture(uint32_t id);
void GlesFakeTexturesClear();
// Fills every level of a fake texture with texels derived from a seed.
void GlesFakeTextureFill(FakeTexture* texture, uint32_t seed);
// The reference scenes' texture (GlesScenes.h) as the fake texture `id`: one level of 2-D texels.
FakeTexture& GlesFakeSceneTexture(uint32_t id);

// A material of the fake core: the stage records of each pass (the last one the blend record);
// asked for more records than the budget, it keeps the first budget - 1 and the blend record.
// A pass beyond the list cannot be produced.
struct FakeShaderPass
{
    std::vector<DdiStageDef> records;
    uint32_t materialFlags = 0;
    uint32_t layerMask = 0; // layers drawn from render targets (sampled upside down)
};
struct FakeShader
{
    std::vector<FakeShaderPass> passes;
    std::vector<std::pair<uint32_t, uint32_t>> asked; // pass, budget, per call
    unsigned markedUsed = 0;                          // calls marking the id with kind 7
    // A material of a material file: its "DX9S" block (none when empty) and what comes with it.
    bool binary = false;
    std::vector<uint8_t> dx9s;
    uint32_t binaryFlags = 0;
    uint32_t renderTargetMask = 0;
    std::vector<uint32_t> slots; // texture slot values
};
// Texture of layer 0 on coordinate set 0, then the blend record of an opaque material.
inline constexpr DdiStageDef s_textured = {0x1, 0, 16, 0, 0, 0, -1, 0, 0};
inline constexpr DdiStageDef s_blend = {0, 0, 0, 0, -1, -1, -1, -1, -1};
FakeShader& GlesFakeShader(uint32_t id);

// A geoset of the fake core: vertices in their GrFvf layout and 16-bit indices. A dynaset of
// the same id is filled from it.
struct FakeGeoset
{
    uint32_t fvf = 0;
    uint32_t vertexCount = 0;
    uint32_t usedVertexCount = 0; // the vertices its draws cover; 0: all of them
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    unsigned fetched = 0; // calls for its vertices (or fills of the dynaset)
};
FakeGeoset& GlesFakeGeoset(uint32_t id);
// The texture ids of a material's texture set.
std::vector<uint32_t>& GlesFakeTextureSet(uint32_t id);

// A model of the fake core: its part's group matrices (row-vector 4 x 4 each, the first the world
// matrix), texture matrices (row-major 4 x 4 for row vectors) and perturbation matrices by index.
struct FakeModel
{
    std::vector<std::vector<float>> groups;
    std::vector<std::vector<float>> textureTransforms;
    std::vector<std::vector<float>> perturbations; // four floats each
};
FakeModel& GlesFakeModel(uint32_t id);
// A frustum of the fake core (identity matrices and eye at the origin until set).
struct FakeFrustum
{
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float eye[3] = {};
};
FakeFrustum& GlesFakeFrustum(uint32_t id);
// The id the fake material-constant registry gave a name (registering it when new).
uint32_t GlesFakeMatConst(const char* name);
// The device's shader constants, by id.
std::vector<float>& GlesFakeDeviceConstants();
// The shader quality metric (9); unset until given.
void GlesFakeSetShaderQuality(uint32_t quality);
// The performance counters the back end added to, by counter.
uint32_t GlesFakeCounter(uint32_t counter);
// Answers a metric the fake core otherwise does not know (width, height and the material level
// have their own setters).
void GlesFakeSetMetric(uint32_t metric, uint32_t value);
// The last value the back end set for a metric of the mode (any mode); false when never set.
bool GlesFakeMetricSet(uint32_t metric, uint32_t* value);
// The callback table of the fake core.
const DdiCallbacks& GlesFakeCallbacks();

// The read-back against its golden picture (ImageMatchesGolden: each channel within 2, at most
// 0.5 % of the pixels beyond; a failing frame is written to the working folder for viewing).
void GlesExpectGolden(const GlesPixels& pixels, const char* file);

// Formats every fake texture offers in place of its own candidates (none: each its own).
void GlesFakeOfferFormats(std::vector<std::pair<uint32_t, uint32_t>> candidates);
// Forgets every fake object, counter and setting of the fake core.
void GlesFakeCoreReset();

class GlesDeviceTest : public testing::Test
{
public:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    // Appends a command 16 whose frame is added to *frames when the buffer runs.
    static void AddReadPixels(CDdiWriter* writer, std::vector<GlesPixels>* frames);
    // The width and height metrics the fake core answers (kWidth x kHeight until set).
    static void SetSize(uint32_t width, uint32_t height);

protected:
    void SetUp() override;
    void TearDown() override;

    // Writes open and apply-changes for device 0; answers the apply's result.
    unsigned Open(const GlSurfaceSeam* seam = nullptr, uint32_t adapter = 0);
    unsigned Run(const CDdiWriter& writer) { return Execute(writer.Bytes(), writer.Data()); }
    // The back end's entry for device 0: the OpenGL ES 3 one unless a derived fixture drives
    // another.
    virtual unsigned Execute(uint32_t bytes, const void* records)
    {
        return GlDdiExecute(0, bytes, records);
    }
    unsigned Clear(uint32_t flags, uint32_t argb);
    // Command 16; false when the receiver was not called.
    bool ReadPixels(GlesPixels* pixels, unsigned* result = nullptr);
    // The target read back through command 16 against its golden picture (GlesExpectGolden).
    void ExpectGolden(const char* file);
    void Close();

    bool m_open = false;
};
