// Engine constants and lights: names, light records and selection, matrices against GLM, the clip
// plane fold checked on points, and the shadowed uploads.
#include "Engine/Gr/Ddi/DdiConst.h"

#include "Tests/Support/TestRng.h"

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Builds a light command with colours in the command's blue, green, red order. Position is always
// (1, 2, 3), so tests can recognise it later, and directional lights hand the same three numbers
// on as their direction. Only the red of the secondary colour can be set; it ends up in component
// 0 of the ambient sum.
DdiCmdSetLight ILight(uint32_t slot, uint32_t type, float range, float secondaryRed = 0)
{
    DdiCmdSetLight cmd = {};
    cmd.hdr = {sizeof(DdiCmdSetLight), DDI_CMD_SET_LIGHT};
    cmd.slot = slot;
    cmd.lightType = type;
    cmd.color[0] = 0.25f; // blue
    cmd.color[1] = 0.5f;
    cmd.color[2] = 0.75f; // red
    cmd.secondaryColor[2] = secondaryRed;
    cmd.position[0] = 1;
    cmd.position[1] = 2;
    cmd.position[2] = 3;
    cmd.farDist = range;
    return cmd;
}

// GLM works on column vectors: our row-vector matrix M is GLM's transpose.
glm::mat4 IToGlm(const DdiMat4& m)
{
    glm::mat4 g;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[r][c] = m.m[r][c]; // column r of g = row r of m: g = M^T
    return g;
}

DdiMat4 IRandom(TestRng& rng)
{
    DdiMat4 m;
    for (auto& row : m.m)
        for (float& v : row)
            v = rng.Range(-2.0f, 2.0f);
    return m;
}

// p (row vector, w 1) times m.
void ITransform(const DdiMat4& m, const float p[3], float out[4])
{
    // With w taken as 1, row 3 is added as it stands. The result stays in clip space, with no
    // division by w.
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
}

// Stands in for both the Direct3D state sink and the GL uniform sink and writes down uploads as
// text: "vs5x3 " is three vertex registers from 5, "u7 " a single uniform at 7. Values are not
// recorded, so the tests check which uploads got through, not what they held.
class CRecordingSink final : public IDdiStateSink, public IDdiUniformSink
{
public:
    std::string calls;
    DdiResult SetRenderState(uint32_t, uint32_t) override { return 0; }
    DdiResult SetSamplerState(uint32_t, uint32_t, uint32_t) override { return 0; }
    DdiResult SetTextureStageState(uint32_t, uint32_t, uint32_t) override { return 0; }
    DdiResult SetVertexShaderConstants(unsigned first, const float*, unsigned count) override
    {
        calls += "vs" + std::to_string(first) + "x" + std::to_string(count) + " ";
        return 0;
    }
    DdiResult SetPixelShaderConstants(unsigned first, const float*, unsigned count) override
    {
        calls += "ps" + std::to_string(first) + "x" + std::to_string(count) + " ";
        return 0;
    }
    void Uniform4f(int location, const float*) override { calls += "u" + std::to_string(location) + " "; }
    void Uniform4fv(int location, unsigned count, const float*) override
    {
        calls += "u" + std::to_string(location) + "x" + std::to_string(count) + " ";
    }
    // Returns the text and clears it, so each check sees the calls since the previous one.
    std::string Take()
    {
        std::string out = calls;
        calls.clear();
        return out;
    }
};

} // namespace

// The lookup is exact: wrong case in the prefix or the name, a missing prefix, a longer name and a
// string shorter than the prefix all give DDI_CONST_NONE. The loop then takes each id to its name
// and back, which would expose two ids sharing a name.
TEST(DdiConst, NamesLookUpExactlyAndOnlyWithThePrefix)
{
    EXPECT_EQ(IDdiShaderConstGetId("grWorld"), 3u);
    EXPECT_EQ(IDdiShaderConstGetId("grBones"), 53u);
    EXPECT_EQ(IDdiShaderConstGetId("grLightPtPos7"), 38u);
    EXPECT_EQ(IDdiShaderConstGetId("grworld"), DDI_CONST_NONE);
    EXPECT_EQ(IDdiShaderConstGetId("GrWorld"), DDI_CONST_NONE);
    EXPECT_EQ(IDdiShaderConstGetId("World"), DDI_CONST_NONE);
    EXPECT_EQ(IDdiShaderConstGetId("grWorldViewProjX"), DDI_CONST_NONE);
    EXPECT_EQ(IDdiShaderConstGetId("g"), DDI_CONST_NONE);
    for (uint32_t id = 0; id < DDI_CONST_COUNT; ++id)
        EXPECT_EQ(IDdiShaderConstGetId(IDdiShaderConstGetName(id)), id);
    // There is no name for 54; material constants are numbered from there, as the tests further
    // down show.
    EXPECT_EQ(IDdiShaderConstGetName(54), nullptr);
}

TEST(DdiConst, LightRecordsReorderColoursAndClampTheRange)
{
    DdiLight lights[DDI_LIGHT_SLOTS] = {};
    // Red arrives in component 2 of the command and must come out in component 0 of the record:
    // 0.75, with blue 0.25 last.
    EXPECT_EQ(IDdiDrawSetLight(lights, ILight(4, GR_LIGHT_OMNI, 64, 0.5f)), 0u);
    EXPECT_EQ(lights[4].color[0], 0.75f);
    EXPECT_EQ(lights[4].color[2], 0.25f);
    EXPECT_EQ(lights[4].secondary[0], 0.5f);
    EXPECT_EQ(lights[4].rangeFactor, 0.5f);
    IDdiDrawSetLight(lights, ILight(5, GR_LIGHT_OMNI, 1e25f));
    // The range is capped at 1e19, whose square, 1e38, still fits a float; the square of 1e25
    // would not.
    EXPECT_EQ(lights[5].range, 1e19f);
    IDdiDrawSetLight(lights, ILight(6, GR_LIGHT_OMNI, 0));
    // Nothing stops the factor from becoming infinite at range 0. The position upload below is
    // what turns that case into a w of 0.
    EXPECT_TRUE(std::isinf(lights[6].rangeFactor));

    // A range of 0 sends position w 0.
    DdiLightSelection selection;
    DdiSelectLights(lights, 1u << 6, 0, 1, &selection);
    uint32_t map[DDI_CONST_COUNT];
    // Filling with 0xFF makes each entry 0xFFFFFFFF, which marks a constant the shader does not
    // use. Just the entries set afterwards are sent.
    memset(map, 0xFF, sizeof(map));
    // An entry packs the first register in the low half and the register count in the high half:
    // register 9, one register.
    map[DDI_CONST_LIGHT_PT_POS0] = 9 | 1 << 16;
    std::vector<float> sent;
    // The callback captures nothing and gets its target through the param pointer, so it can be
    // passed as a plain function.
    DdiPutLightConstants(lights, selection, map,
                         [](void* param, uint32_t, unsigned, const float* v) {
                             ((std::vector<float>*)param)->assign(v, v + 4);
                         },
                         &sent);
    EXPECT_EQ(sent, (std::vector<float>{1, 2, 3, 0}));
}

// Ten directional lights in slots 0 to 9 and nine omni lights in slots 20 to 28 overfill both
// lists, which hold seven each. Selection goes from the highest slot down, so 9 to 3 and 28 to 22
// are taken and the lowest slots drop out.
TEST(DdiConst, SelectionTakesTheHighestSevenOfEachKindButSumsEveryAmbient)
{
    DdiLight lights[DDI_LIGHT_SLOTS] = {};
    uint32_t mask = 0;
    for (uint32_t slot = 0; slot < 10; ++slot)
    {
        IDdiDrawSetLight(lights, ILight(slot, GR_LIGHT_DIRECTIONAL, 10, 1.0f));
        mask |= 1u << slot;
    }
    for (uint32_t slot = 20; slot < 29; ++slot)
    {
        IDdiDrawSetLight(lights, ILight(slot, GR_LIGHT_OMNI, 10, 0.5f));
        mask |= 1u << slot;
    }
    DdiLightSelection s;
    DdiSelectLights(lights, mask, 0, 1, &s);
    ASSERT_EQ(s.dirCount, 7u);
    ASSERT_EQ(s.pointCount, 7u);
    EXPECT_EQ(s.dir[0], 9);
    EXPECT_EQ(s.dir[6], 3);
    EXPECT_EQ(s.point[0], 28);
    EXPECT_EQ(s.point[6], 22);
    // The sum runs over all 19 lights, not just the 14 selected: 10 * 1.0 + 9 * 0.5 = 14.5.
    EXPECT_FLOAT_EQ(s.ambient[0], 10 * 1.0f + 9 * 0.5f);
    EXPECT_EQ(s.ambient[3], 0.0f);

    // Draw flag 0x1000 empties the directional list, yet the ambient sum keeps the share of those
    // lights and stays 14.5.
    DdiSelectLights(lights, mask, 0x1000, 1, &s);
    EXPECT_EQ(s.dirCount, 0u);
    EXPECT_EQ(s.pointCount, 7u);
    EXPECT_FLOAT_EQ(s.ambient[0], 14.5f);

    // With the last switch at 0 nothing is selected and the ambient sum is 0 as well, whatever the
    // mask says.
    DdiSelectLights(lights, mask, 0, 0, &s);
    EXPECT_EQ(s.dirCount + s.pointCount, 0u);
    EXPECT_EQ(s.ambient[0], 0.0f);

    // Without directional lights the first directional constants are zeroed.
    uint32_t map[DDI_CONST_COUNT];
    memset(map, 0xFF, sizeof(map));
    map[DDI_CONST_LIGHT_DIR_DIR0] = 3 | 1 << 16;
    map[DDI_CONST_LIGHT_AMBIENT] = 4 | 1 << 16;
    std::vector<uint32_t> ids;
    DdiSelectLights(lights, mask, 0x1000, 1, &s);
    DdiPutLightConstants(lights, s, map,
                         [](void* param, uint32_t id, unsigned, const float* v) {
                             ((std::vector<uint32_t>*)param)->push_back(id * 100 + (uint32_t)v[0]);
                         },
                         &ids);
    // Each upload is noted as id * 100 plus its first value cut to a whole number. 614 is id 6,
    // the ambient sum 14.5; 1500 is id 15, the first direction, sent as 0. That zero matters,
    // since the register would otherwise keep the direction of an earlier draw.
    EXPECT_EQ(ids, (std::vector<uint32_t>{614, 1500}));
}

// Checks product and inverse against GLM on 200 pairs of random matrices. The fixed seed makes a
// failure repeatable.
TEST(DdiConst, MultiplyAndInverseAgreeWithGlm)
{
    TestRng rng(0x51EDu);
    for (int i = 0; i < 200; ++i)
    {
        const DdiMat4 a = IRandom(rng), b = IRandom(rng);
        DdiMat4 product;
        DdiMat4Multiply(&product, a, b);
        // (A B)^T = B^T A^T
        const glm::mat4 expected = IToGlm(b) * IToGlm(a);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(product.m[r][c], expected[r][c], 1e-4f);

        const float det = glm::determinant(IToGlm(a));
        DdiMat4 inverse;
        DdiMat4Inverse(&inverse, a);
        // The inverse is refused, with a matrix of zeros, for a determinant near 0 and also for a
        // negative one. Mirroring matrices fall in the second group, so callers cannot count on an
        // inverse for them.
        if (det <= 1e-8f)
        {
            for (auto& row : inverse.m)
                for (float v : row)
                    EXPECT_EQ(v, 0.0f);
            continue;
        }
        if (det < 0.05f)
            continue; // badly conditioned: compared loosely below only when well away from 0
        const glm::mat4 g = glm::inverse(IToGlm(a));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(inverse.m[r][c], g[r][c], 2e-3f * (1 + std::fabs(g[r][c])));
    }
    // The zero row makes the determinant 0, a case that random matrices would hardly ever hit.
    DdiMat4 singular = {}, inverse;
    singular.m[0][0] = singular.m[1][1] = singular.m[2][2] = 1; // w row and column zero
    DdiMat4Inverse(&inverse, singular);
    EXPECT_EQ(inverse.m[0][0], 0.0f);
}

TEST(DdiConst, ClipPlaneFoldPutsTheNearPlaneOnTheUserPlane)
{
    // A view that moves the world by (0, 0, 5) and a perspective projection (row vectors,
    // depth 0..1 at near 1 and far 100).
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    const float n = 1, f = 100;
    // Depth runs from 0 to 1: view z = 1 gives (100 - 100) / 99 = 0, and z = 100 gives 9,900 / 99
    // = 100, which divided by w = 100 is 1.
    float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0};
    // The eye agrees with the view matrix: moving the world by +5 in z puts the camera at z = -5.
    const float eye[3] = {0, 0, -5};
    const float plane[4] = {0, 1, 0, -2}; // y = 2, the half y > 2 kept
    DdiFrameMatrices frame;
    DdiComputeFrameMatrices(view, proj, eye, plane, 0, &frame);
    struct Point
    {
        float p[3];
        float distance;
    };
    const Point points[] = {{{0, 2, 3}, 0}, {{1, 3, 7}, 1}, {{-1, 0.5f, 2}, -1.5f}};
    for (const Point& pt : points)
    {
        float clip[4];
        ITransform(frame.viewProj, pt.p, clip);
        EXPECT_NEAR(clip[2], pt.distance, 1e-4f) << pt.p[1];
        float plain[4];
        DdiFrameMatrices unfolded;
        // The same matrices without a plane serve as the reference: x and w must match it, or the
        // fold would move the picture and not merely its depth.
        DdiComputeFrameMatrices(view, proj, eye, nullptr, 0, &unfolded);
        ITransform(unfolded.viewProj, pt.p, plain);
        EXPECT_NEAR(clip[3], plain[3], 1e-4f); // w, x and y untouched
        EXPECT_NEAR(clip[0], plain[0], 1e-4f);
    }
    EXPECT_EQ(frame.eye[3], 1.0f);

    // The GL fix-up maps depth 0..1 to -1..1: z' = 2z - w.
    DdiFrameMatrices gl, d3d;
    DdiComputeFrameMatrices(view, proj, eye, nullptr, 1, &gl);
    DdiComputeFrameMatrices(view, proj, eye, nullptr, 0, &d3d);
    // World z 20 is view z 25, so the Direct3D matrix gives z = 2,400 / 99 = 24.24 with w = 25.
    // The GL one must give 2 * 24.24 - 25 = 23.48.
    const float p[3] = {0.5f, -0.5f, 20};
    float a[4], b[4];
    ITransform(gl.viewProj, p, a);
    ITransform(d3d.viewProj, p, b);
    EXPECT_NEAR(a[2], 2 * b[2] - b[3], 1e-4f);
}

// A group matrix has three rows of four, with the translation last in each row, while DdiMat4
// keeps it in row 3. View and projection are the identity, so worldViewProj shows the world matrix
// alone.
TEST(DdiConst, WorldFromTheFirstGroupMatrix)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float eye[3] = {};
    DdiFrameMatrices frame;
    DdiComputeFrameMatrices(identity, identity, eye, nullptr, 0, &frame);
    // x' = y + 10, y' = -x + 20, z' = z + 30.
    const float group[12] = {0, 1, 0, 10, -1, 0, 0, 20, 0, 0, 1, 30};
    DdiWorldMatrices world;
    DdiComputeWorldMatrices(frame, group, &world);
    const float p[3] = {1, 2, 3};
    float out[4];
    ITransform(world.worldViewProj, p, out);
    // For the point (1, 2, 3): x' = 2 + 10 = 12, y' = -1 + 20 = 19, z' = 3 + 30 = 33. Small whole
    // numbers are exact in float, so the comparison can be exact.
    EXPECT_EQ(out[0], 12.0f);
    EXPECT_EQ(out[1], 19.0f);
    EXPECT_EQ(out[2], 33.0f);
    EXPECT_EQ(out[3], 1.0f);
    // Uploaded rows are the transpose: row 0 holds the x' row of the group.
    float rows[16];
    DdiMat4Rows(world.world, rows);
    EXPECT_EQ(std::vector<float>(rows, rows + 4), (std::vector<float>{0, 1, 0, 10}));
    // A null group stands for the identity; no matrix has to be supplied for unplaced geometry.
    DdiComputeWorldMatrices(frame, nullptr, &world);
    EXPECT_EQ(world.world.m[3][3], 1.0f);
    EXPECT_EQ(world.world.m[0][1], 0.0f);
}

TEST(DdiConst, ColourTimeAndMaterialConstants)
{
    float c[4];
    // The packed colour is alpha, red, green, blue from the top byte down: 0x80, 0xFF, 0x40, 0x00.
    // It is unpacked to red, green, blue, alpha, each divided by 255.
    DdiModelColor(0x80FF4000, c);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 64 / 255.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 128 / 255.0f);

    EXPECT_EQ(DdiTimeSeconds(0), 0.0f);
    // Time counts 10,000,000 units to the second. It starts over at 288,000,000,000 units, which
    // is 28,800 seconds or 8 hours, so a shader sees a jump back to 0 there.
    EXPECT_FLOAT_EQ(DdiTimeSeconds(123456789), 12.3456789f);
    EXPECT_EQ(DdiTimeSeconds(288000000000ull), 0.0f);
    // Three whole periods drop out and 50,000,000 units remain, 5 seconds.
    EXPECT_FLOAT_EQ(DdiTimeSeconds(3 * 288000000000ull + 50000000), 5.0f);

    // The draw's list is searched by id, while the device table is indexed by it and has 7
    // entries, 0 to 6.
    const DdiMatConst draw[] = {{2, {1, 1, 1, 1}}, {5, {5, 5, 5, 5}}, {9, {9, 9, 9, 9}}};
    const float device[4 * 7] = {0, 0, 0, 0, 10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30,
                                 40, 40, 40, 40, 50, 50, 50, 50, 60, 60, 60, 60};
    // Id 5 is in both places, and the draw's 5 wins over the device's 50. Id 9 lies past the
    // device table but is found in the draw, id 6 falls back to the device, and id 7 is in neither
    // and gives null, which callers have to handle.
    EXPECT_EQ(DdiFindMatConst(5, draw, 3, device, 7)[0], 5.0f);
    EXPECT_EQ(DdiFindMatConst(9, draw, 3, device, 7)[0], 9.0f);
    EXPECT_EQ(DdiFindMatConst(6, draw, 3, device, 7)[0], 60.0f);
    EXPECT_EQ(DdiFindMatConst(7, draw, 3, device, 7), nullptr);
    EXPECT_EQ(DdiFindMatConst(0, nullptr, 0, device, 7)[0], 0.0f);
}

TEST(DdiConst, UploadsGoThroughTheShadowsButTheBonePalette)
{
    CRecordingSink sink;
    DdiStateShadow shadow = {};
    shadow.sink = &sink;
    const float a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The same value twice must reach the device once: the shadow remembers it and drops the
    // repeat.
    IDxDrawSetVsConst(&shadow, 4, a);
    IDxDrawSetVsConst(&shadow, 4, a);
    EXPECT_EQ(sink.Take(), "vs4x1 ");
    // The packed word is register 5 in the low half and 3 rows in the high half; << binds tighter
    // than |.
    IDxDrawSetVsConstRows(&shadow, 5 | 3 << 16, a);
    IDxDrawSetVsConstRows(&shadow, 5 | 3 << 16, a);
    EXPECT_EQ(sink.Take(), "vs5x3 ");
    // Rows from register 53 on are the bone palette, which goes past the shadow, so identical
    // uploads are both sent.
    IDxDrawSetVsConstRows(&shadow, 53 | 3 << 16, a);
    IDxDrawSetVsConstRows(&shadow, 53 | 3 << 16, a);
    EXPECT_EQ(sink.Take(), "vs53x3 vs53x3 ");

    // A NaN is unequal to itself, so a comparison by value never finds it in the shadow and both
    // uploads go out. Zero to register 3 is dropped at once, because the shadow starts zeroed and
    // counts that as already set.
    const float nan[4] = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
    IDxDrawSetPsConst(&shadow, 2, nan);
    IDxDrawSetPsConst(&shadow, 2, nan);
    const float zero[4] = {};
    IDxDrawSetPsConst(&shadow, 3, zero);
    EXPECT_EQ(sink.Take(), "ps2x1 ps2x1 ");

    // Unlike the register shadow, the zeroed uniform cache does not take location 7 as already
    // holding 0: the first zero is sent and just the repeat is dropped. Location 300 is sent both
    // times, so repeats there are not filtered.
    DdiUniformCache cache = {};
    IGlDrawSetUniform(&cache, &sink, 7, zero);
    IGlDrawSetUniform(&cache, &sink, 7, zero);
    IGlDrawSetUniformRows(&cache, &sink, 10 | 3 << 16, a);
    IGlDrawSetUniformRows(&cache, &sink, 10 | 3 << 16, a);
    IGlDrawSetUniform(&cache, &sink, 300, zero);
    IGlDrawSetUniform(&cache, &sink, 300, zero);
    EXPECT_EQ(sink.Take(), "u7 u10x3 u300 u300 ");
}

// Asks for pixel constants by id. Ids below 54 are engine constants, here drawn from the lights
// and the two colours; from 54 up they are material constants, looked up in the draw and then in
// the device table.
TEST(DdiConst, PixelConstantsOfTechniquePasses)
{
    DdiLight lights[DDI_LIGHT_SLOTS] = {};
    IDdiDrawSetLight(lights, ILight(3, GR_LIGHT_DIRECTIONAL, 10, 0.5f));
    IDdiDrawSetLight(lights, ILight(9, GR_LIGHT_OMNI, 10, 0.25f));
    DdiLightSelection selection;
    DdiSelectLights(lights, 1u << 3 | 1u << 9, 0, 1, &selection);
    const DdiMatConst draw[] = {{1, {7, 7, 7, 7}}};
    const float device[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    DdiPixelConstSource source = {lights, &selection, 0, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f, 1}, draw, 1,
                                  device, 2};
    float v[4];
    EXPECT_TRUE(DdiPixelConstValue(source, 6, v));
    // Both lights add their secondary red: 0.5 + 0.25 = 0.75.
    EXPECT_FLOAT_EQ(v[0], 0.75f);
    EXPECT_TRUE(DdiPixelConstValue(source, 7, v));
    EXPECT_EQ(v[0], 0.75f); // red of light 3
    EXPECT_TRUE(DdiPixelConstValue(source, 15, v));
    // Id 15 is the direction of the first directional light, here the position given in the
    // command, with w 0.
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{1, 2, 3, 0}));
    EXPECT_TRUE(DdiPixelConstValue(source, 48, v));
    EXPECT_EQ(v[3], 0.4f);
    EXPECT_TRUE(DdiPixelConstValue(source, 50, v));
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_FALSE(DdiPixelConstValue(source, 3, v)); // engine ids pixel constants do not supply
    // Material constant 1 is in both places, and the draw's 7 wins over the device's 2. Constant 0
    // comes from the device. Constant 5 is in neither, yet the call still answers true and gives
    // zeros, so a pass never keeps a stale value.
    EXPECT_TRUE(DdiPixelConstValue(source, 54 + 1, v));
    EXPECT_EQ(v[0], 7.0f);
    EXPECT_TRUE(DdiPixelConstValue(source, 54 + 0, v));
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_TRUE(DdiPixelConstValue(source, 54 + 5, v));
    EXPECT_EQ(v[0], 0.0f);
    // Draw flag 0x1000 hides the directional light.
    source.drawFlags = 0x1000;
    // The selection was made without the flag and still holds light 3, so the flag must be
    // honoured at this lookup as well.
    EXPECT_TRUE(DdiPixelConstValue(source, 7, v));
    EXPECT_EQ(v[0], 0.0f);
}

TEST(DdiConst, ConstantMapOfAPrecompiledShaderSortsEngineIdsFirst)
{
    // The registry below captures nothing and can reach the list just because it is static. The
    // list is cleared first, so a repeated run in the same process starts empty.
    static std::vector<std::pair<std::string, uint32_t>> s_registered;
    s_registered.clear();
    auto registry = [](const char* name, uint32_t registers) -> uint32_t {
        s_registered.push_back({name, registers});
        // Every name but "tint" gets id 2, so "grbones" and "half" collide and the order among
        // equal ids can be checked.
        return name == std::string("tint") ? 7u : 2u;
    };
    const char* names[] = {"tint", "grWorldViewProj", "grbones", "grBones", "half"};
    // Register words run parallel to the names: "grBones" has 6 registers from 53, "half" 3 from
    // 10.
    const uint32_t registers[] = {9 | 1u << 16, 0 | 4u << 16, 4 | 2u << 16, 53 | 6u << 16, 10 | 3u << 16};
    TArray<DdiConstMapEntry> map{8};
    DdiConstMapBuild(5, names, registers, registry, &map);
    ASSERT_EQ(map.Count(), 5u);
    // Engine ids (5, 53) before material ones (54 + the registry's id), each with its table word.
    const uint32_t ids[] = {5, 53, 54 + 2, 54 + 2, 54 + 7};
    // Where each sorted entry stood in the table. "grbones" (2) stays ahead of "half" (4), both
    // with id 56, so the sort must be stable or compare the index too.
    const uint32_t index[] = {1, 3, 2, 4, 0}; // table order kept among equal ids
    for (unsigned i = 0; i < 5; ++i)
    {
        EXPECT_EQ(map[i].id, ids[i]) << i;
        EXPECT_EQ(map[i].index, index[i]) << i;
        EXPECT_EQ(map[i].registers, registers[index[i]]) << i;
    }
    // A near-miss of an engine name is a material constant, registered with its register count.
    EXPECT_EQ(s_registered, (std::vector<std::pair<std::string, uint32_t>>{{"tint", 1}, {"grbones", 2}, {"half", 3}}));
    // Without a registry only the engine constants are mapped.
    DdiConstMapBuild(5, names, registers, nullptr, &map);
    // The two left are grWorldViewProj and grBones. The map still held five entries, so a build
    // replaces the old content and does not add to it.
    EXPECT_EQ(map.Count(), 2u);
}
