/*
 * Builds small scenes of boxes, lights and materials, draws them through a device and reads the
 * command stream back as text from a recorder. Models take their placement from the current world
 * transform, are sorted and batched when drawn, and reach the recorder once the device is flushed.
 * Tests therefore empty the dump, draw, flush and take the dump again, in that order. Other tests
 * look inside the model object: the combiner that blends world transforms, part constants, merged
 * geometry, cloning and the matrices that back ends ask for.
 */
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrFrustum.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModelMeasure.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestSupport.h"

#include "Base/Rtl/Log.h"

#include <cmath>
#include <map>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Closes a run in a combiner's instruction list.
constexpr uint32_t END = 0xFFFFFFFF;

// Supplies a device, a fixed camera and a shared box, plus helpers that record the handles they
// create so that TearDown can close them.
class GrModelTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        // A fatal failure here makes the test framework skip the test body, which would otherwise
        // use a null device.
        ASSERT_TRUE(m_device);
        // Looking along +y from y = -20.
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 100, 1, GR_PERSPECTIVE_HORIZONTAL);
        // The view direction is +y, so a model at y = 10 is 30 in front of the eye. The depth
        // order of the models below follows from their y.
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -20, 0}, {0, 0, 0}, {0, 0, 1});
        const Vec3 lo = {-1, -1, -1}, hi = {1, 1, 1};
        m_box = GrBuildBox(&lo, &hi);
        // Throws away what the setup recorded, so that a test's first dump starts with its own
        // commands.
        m_recorder->TakeDump();
    }
    void TearDown() override
    {
        // Users are closed before what they use: models, then materials, then textures. The device
        // is flushed and closed last, before the base fixture ends.
        for (HGrModel m : m_models)
            HandleClose(m);
        for (HGrMaterial m : m_materials)
            HandleClose(m);
        for (HGrTexture t : m_textures)
            HandleClose(t);
        for (HGrLight l : m_lights)
            HandleClose(l);
        HandleClose(m_box);
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        GrCoreTest::TearDown();
    }

    HGrTexture Texture()
    {
        uint8_t block[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
        void* levels[1] = {block};
        m_textures.push_back(GrTextureCreate(levels, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_NO_MIPMAP));
        return m_textures.back();
    }
    // Two layers lit by the vertex diffuse colour.
    HGrMaterial LitMaterial()
    {
        // Two new textures per call, so two calls give two different materials even though the
        // operations agree.
        HGrTexture t[2] = {Texture(), Texture()};
        const int32_t ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE};
        // Layer 1 multiplies by the diffuse colour. This is what makes the shader carry
        // DDI_SHADER_USES_DIFFUSE, checked at the end of SceneCommandStream.
        const uint32_t flags[2] = {0, GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE};
        m_materials.push_back(GrMaterialCreate(2, t, ops, flags, nullptr, nullptr, 0, 0));
        return m_materials.back();
    }
    // A single BLEND layer makes a translucent material, which the draw sorts back to front.
    HGrMaterial BlendMaterial()
    {
        HGrTexture t = Texture();
        const int32_t op = GR_TEXOP_BLEND;
        m_materials.push_back(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0));
        return m_materials.back();
    }
    HGrModel Model(HGrGeoset geometry, HGrMaterial material, Vec3 at)
    {
        HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        // GrModelSetTransform reads the current world transform, so the placement is built there
        // first and then copied into world 0 of the model. Resetting it afterwards keeps one
        // model's offset out of the next call that reads the world transform.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrModelSetTransform(model, 0);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // Ties the model to the camera in force now. A test that moves the camera has to update
        // the frustum again, as SortRulesAndDrawOrders does.
        GrModelUpdateFrustum(model);
        m_models.push_back(model);
        return model;
    }
    HGrLight Light(HGrLightZone zone, Vec3 at)
    {
        const uint8_t white[3] = {255, 255, 255};
        HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_POINT, white, 1);
        GrLightSetPosition(light, &at, 0);
        // The light ends at distance 3, so it reaches a unit box at its side but not one 10 away.
        GrLightSetRange(light, 0, 3);
        m_lights.push_back(light);
        return light;
    }
    // Splits a dump into lines and keeps those that contain the text anywhere, so indented records
    // match as well. An empty text keeps each line.
    static std::vector<std::string> Lines(const std::string& dump, const char* prefix = "")
    {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < dump.size())
        {
            const size_t end = dump.find('\n', at);
            // Without a final newline the search gives npos; substr then takes the rest of the
            // dump, and the position is moved to the end to stop the loop.
            std::string line = dump.substr(at, end - at);
            if (line.find(prefix) != std::string::npos)
                lines.push_back(line);
            at = end == std::string::npos ? dump.size() : end + 1;
        }
        return lines;
    }
    // The number that appears as model= in the dump.
    static uint32_t Id(HGrModel model) { return IGrModelFromHandle(model)->m_id; }

    HGrDevice m_device;
    HGrGeoset m_box;
    // Closed by TearDown. A test that closes one of these itself must take it off the list first,
    // or it would be closed twice.
    std::vector<HGrModel> m_models;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrTexture> m_textures;
    std::vector<HGrLight> m_lights;
};

// Draws two opaque and two translucent boxes in mixed order and checks the whole sequence of
// lights, state changes and draws that comes out.
TEST_F(GrModelTest, SceneCommandStream)
{
    HGrLightZone zone = GrLightZoneCreate(0);
    const Rect world = {-50, -50, 50, 50};
    GrLightZoneSetPartition(zone, &world, 10);
    Light(zone, {0, 0, 2});
    Light(zone, {1, 0, -2});
    Light(zone, {40, 40, 0}); // out of reach
    HGrMaterial lit = LitMaterial();
    HGrModel near = Model(m_box, lit, {0, 0, 0});
    HGrModel far = Model(m_box, lit, {0, 10, 0});
    // BlendMaterial pushes its result onto m_materials, and the next line takes it from the back,
    // so both glass boxes share one material and need one state change.
    HGrModel glass1 = Model(m_box, BlendMaterial(), {3, 5, 0});
    HGrModel glass2 = Model(m_box, m_materials.back(), {-3, 15, 0});
    GrModelSetLightZone(2, std::vector<HGrModel>{near, far}.data(), zone);
    GrModelSetColor(glass2, 0x80402010);
    // The zone's lights still take effect in the draw below, so giving up this handle does not end
    // the zone for the models that use it.
    HandleClose(zone);
    m_recorder->TakeDump();

    // Deliberately neither near to far nor far to near, so the order in the dump must come from
    // the sort.
    const HGrModel all[4] = {glass2, far, glass1, near};
    GrDeviceDrawModels(m_device, 4, all, 0);
    GrDeviceFlush(m_device);
    const std::vector<std::string> lines = Lines(m_recorder->TakeDump());
    std::vector<std::string> scene;
    // Keeps the records under test and cuts off their indentation, which lets the checks below
    // compare from the first character.
    for (const std::string& line : lines)
        if (line.find("SET_LIGHT") != std::string::npos || line.find("DRAW") != std::string::npos ||
            line.find("SET_SHADER") != std::string::npos || line.find("SET_MATERIAL") != std::string::npos)
            scene.push_back(line.substr(line.find_first_not_of(' ')));

    CGrMaterial* litPtr = IGrMaterialFromHandle(lit);
    CGrMaterial* glassPtr = IGrMaterialFromHandle(m_materials.back());
    const std::string litShader = std::to_string(litPtr->m_shader->m_id);
    const std::string glassShader = std::to_string(glassPtr->m_shader->m_id);
    const std::string litSet = std::to_string(litPtr->m_textures->m_id);
    const std::string glassSet = std::to_string(glassPtr->m_textures->m_id);
    char flags[16];
    snprintf(flags, sizeof flags, "%#x", litPtr->m_shader->m_flags);
    const std::string litFlags = flags;
    snprintf(flags, sizeof flags, "%#x", glassPtr->m_shader->m_flags);
    const std::string glassFlags = flags;
    // Builds the expected record. Model, geometry and frustum numbers are assigned at run time and
    // so are read from the objects; draw order, light mask and colour are what the test predicts.
    auto draw = [&](HGrModel m, const char* order, const char* lights, const char* color) {
        return "DRAW_GEOSET 52 model=" + std::to_string(Id(m)) + " part=0 geometry=" +
               std::to_string(IGrObjectGetId(IGrGeosetFromHandle(m_box))) + " frustum=" +
               std::to_string(IGrModelFromHandle(m)->m_submodel[0]->frustumId) +
               " materialFlags=0x0 color=0x" + color + " order=" + order + " lights=0x" + lights +
               " constants=null constantCount=0";
    };
    // Lights first (the two in reach, once each, in slots 0 and 1), then one batch: the opaque
    // group nearest first sharing one draw order, then the translucent group back to front with
    // a new draw order for each draw.
    std::string text;
    for (const std::string& line : scene)
        text += line + "\n";
    // Two lights, one batch, then for each of the two materials a shader, a material and two
    // draws: 2 + 1 + 2 * 4 = 11.
    ASSERT_EQ(scene.size(), 11u) << text;
    EXPECT_EQ(scene[0].substr(0, 22), "SET_LIGHT 60 slot=0 ty");
    EXPECT_NE(scene[0].find("z=2 near=0 far=3"), std::string::npos) << scene[0];
    EXPECT_NE(scene[1].find("slot=1 type=1 r=1 g=1 b=1 r2=0 g2=0 b2=0 x=1 y=0 z=-2"), std::string::npos);
    EXPECT_EQ(scene[2].substr(0, 14), "DRAW_BATCH 16 ");
    EXPECT_EQ(scene[3], "SET_SHADER 16 shader=" + litShader + " flags=" + litFlags);
    EXPECT_EQ(scene[4].substr(0, 30 + litSet.size()).substr(0, 29), "SET_MATERIAL 16 textureSet=" + litSet + " ");
    // The light mask has a bit per slot: 3 means slots 0 and 1. The box at y = 10 is farther than
    // 3 from both lights and gets 0.
    EXPECT_EQ(scene[5], draw(near, "1", "3", "ffffffff"));
    EXPECT_EQ(scene[6], draw(far, "1", "0", "ffffffff"));
    EXPECT_EQ(scene[7], "SET_SHADER 16 shader=" + glassShader + " flags=" + glassFlags);
    EXPECT_EQ(scene[8].substr(0, 28 + glassSet.size()), "SET_MATERIAL 16 textureSet=" + glassSet + " ");
    // The glass at y = 15 is drawn before the one at y = 5, and their draw orders 2 and 3 keep
    // that sequence.
    EXPECT_EQ(scene[9], draw(glass2, "2", "0", "80402010"));
    EXPECT_EQ(scene[10], draw(glass1, "3", "0", "ffffffff"));
    EXPECT_EQ(litPtr->m_shader->m_flags, (uint32_t)(DDI_SHADER_USES_DIFFUSE | DDI_SHADER_CULL_CCW));
}

TEST_F(GrModelTest, BatchesSplitWhenLightsRunOutAndEachDeviceGetsItsLights)
{
    // Twenty lights around each of two boxes: the second box's lights do not fit beside the
    // first's, so it starts a second batch that restates shader and material.
    HGrLightZone zone = GrLightZoneCreate(0);
    HGrMaterial lit = LitMaterial();
    HGrModel a = Model(m_box, lit, {-20, 30, 0});
    HGrModel b = Model(m_box, lit, {20, 30, 0});
    // The small steps in z keep the twenty lights of a box distinct while leaving them well within
    // reach of it.
    for (int i = 0; i < 20; ++i)
    {
        Light(zone, {-20, 30, (float)i * 0.01f});
        Light(zone, {20, 30, (float)i * 0.01f});
    }
    const HGrModel both[2] = {a, b};
    GrModelSetLightZone(2, both, zone);
    HandleClose(zone);
    m_recorder->TakeDump();
    GrDeviceDrawModels(m_device, 2, both, 0);
    GrDeviceFlush(m_device);
    const std::string dump = m_recorder->TakeDump();
    EXPECT_EQ(Lines(dump, "DRAW_BATCH").size(), 2u) << dump;
    EXPECT_EQ(Lines(dump, "SET_SHADER").size(), 2u);
    EXPECT_EQ(Lines(dump, "SET_MATERIAL").size(), 2u);
    EXPECT_EQ(Lines(dump, "SET_LIGHT").size(), 40u);
    const std::vector<std::string> draws = Lines(dump, "DRAW_GEOSET");
    ASSERT_EQ(draws.size(), 2u);
    // Twenty low bits: the first box holds slots 0 to 19.
    EXPECT_NE(draws[0].find("lights=0xfffff "), std::string::npos) << draws[0];
    // The second box takes slots 20 to 31 and carries on at 0 to 7, 12 + 8 = 20 lights. Slots 0 to
    // 7 belonged to the first box, so a new batch is needed before they can be set again.
    EXPECT_NE(draws[1].find("lights=0xfff000ff "), std::string::npos) << draws[1];

    // The same models on a second device: it is told of every light it uses.
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    m_recorder->TakeDump();
    GrDeviceDrawModels(m_device, 1, both, 0);
    GrDeviceDrawModels(second, 1, both, 0);
    GrDeviceFlush(m_device);
    GrDeviceFlush(second);
    const std::string two = m_recorder->TakeDump();
    // SET_LIGHT records per device, from the "exec device N" blocks.
    std::map<std::string, unsigned> perDevice;
    std::string current;
    for (const std::string& line : Lines(two))
    {
        // rfind with position 0 tests whether the line starts with the text. The number runs from
        // character 12 to the comma, and later SET_LIGHT lines count for that device.
        if (line.rfind("exec device ", 0) == 0)
            current = line.substr(12, line.find(',') - 12);
        else if (line.find("SET_LIGHT") != std::string::npos)
            ++perDevice[current];
    }
    // The first device had set these lights in the earlier flush and still sends its twenty again
    // for the new draw.
    EXPECT_EQ(perDevice[std::to_string(IGrDeviceFromHandle(m_device)->m_id)], 20u) << two;
    EXPECT_EQ(perDevice[std::to_string(IGrDeviceFromHandle(second)->m_id)], 20u);
    HandleClose(second);
}

TEST_F(GrModelTest, SortRulesAndDrawOrders)
{
    // Opaque: shaders together, the shader with the nearest part first; translucent: back to
    // front with a new draw order per draw.
    HGrMaterial lit = LitMaterial();
    HGrTexture t = Texture();
    const int32_t op = GR_TEXOP_LOAD;
    m_materials.push_back(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0));
    HGrMaterial plain = m_materials.back();
    // Seen from y = -20 the distances are 20 for litNear, 30 for litFar and 32 for plainMid.
    HGrModel litNear = Model(m_box, lit, {0, 0, 0});
    HGrModel plainMid = Model(m_box, plain, {0, 12, 0});
    HGrModel litFar = Model(m_box, lit, {0, 10, 0});
    const HGrModel all[3] = {litFar, plainMid, litNear};
    GrDeviceDrawModels(m_device, 3, all, 0);
    GrDeviceFlush(m_device);
    const std::vector<std::string> draws = Lines(m_recorder->TakeDump(), "DRAW_GEOSET");
    ASSERT_EQ(draws.size(), 3u);
    const std::string order[3] = {std::to_string(Id(litNear)), std::to_string(Id(litFar)),
                                  std::to_string(Id(plainMid))};
    for (int i = 0; i < 3; ++i)
    {
        // The space after the number keeps model 1 from matching model 12.
        EXPECT_NE(draws[i].find("model=" + order[i] + " "), std::string::npos) << i << draws[i];
        EXPECT_NE(draws[i].find("order=1 "), std::string::npos) << draws[i];
    }

    // Flag bit 0 keeps the previous depths even when the camera moved.
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // From y = 40 the distances become 40 for litNear, 30 for litFar and 28 for plainMid, so fresh
    // depths would put the plain box first.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 40, 0}, {0, 0, 0}, {0, 0, 1});
    GrModelUpdateFrustums(3, all);
    // With the old depths kept, the plain box is still expected last.
    GrDeviceDrawModels(m_device, 3, all, 1);
    GrDeviceFlush(m_device);
    const std::string keptDump = m_recorder->TakeDump();
    const std::vector<std::string> kept = Lines(keptDump, "DRAW_GEOSET");
    ASSERT_EQ(kept.size(), 3u) << keptDump;
    EXPECT_NE(kept[2].find("model=" + order[2] + " "), std::string::npos) << kept[2];
    // Recomputed, the plain box is now the nearest of its shader and of all.
    GrDeviceDrawModels(m_device, 3, all, 0);
    GrDeviceFlush(m_device);
    const std::vector<std::string> moved = Lines(m_recorder->TakeDump(), "DRAW_GEOSET");
    ASSERT_EQ(moved.size(), 3u);
    // Distance 28 now beats the 30 of the nearer lit box, so the plain shader leads.
    EXPECT_NE(moved[0].find("model=" + order[2] + " "), std::string::npos) << moved[0];
}

TEST_F(GrModelTest, IntersectRayPicksTheNearerModel)
{
    HGrMaterial lit = LitMaterial();
    HGrModel near = Model(m_box, lit, {0, 0, 0});
    HGrModel far = Model(m_box, lit, {0, 10, 0});
    const Vec3 origin = {0, -20, 0}, direction = {0, 1, 0};
    // Goes in as the farthest distance of interest and comes out as the distance of the hit.
    float dist = 1000;
    EXPECT_EQ(GrModelIntersectRay(far, &origin, &direction, 0, &dist, 0), 1);
    // The box at y = 10 has its near face at 9, which is 29 from the origin at -20.
    EXPECT_FLOAT_EQ(dist, 29);
    EXPECT_EQ(GrModelIntersectRay(near, &origin, &direction, 0, &dist, 0), 1);
    EXPECT_FLOAT_EQ(dist, 19);
    // The distance is 19 by now, so the far box at 29 is no longer a hit. This is how a caller
    // finds the nearest of several models.
    EXPECT_EQ(GrModelIntersectRay(far, &origin, &direction, 0, &dist, 0), 0);
    // A slightly long direction passes, a longer one asserts.
    const Vec3 longer = {0, std::sqrt(1.01f), 0}, tooLong = {0, std::sqrt(1.03f), 0};
    // The last hit left 19 here; starting again from 1000 keeps it from limiting the next query.
    dist = 1000;
    GrModelIntersectRay(near, &origin, &longer, 0, &dist, 0);
    EXPECT_ASSERT(GrModelIntersectRay(near, &origin, &tooLong, 0, &dist, 0), "Invalid unit vector");
}

TEST_F(GrModelTest, CombinerInstructionLists)
{
    // Laid out to match GR_FVF_POSITION | GR_FVF_GROUP: three floats and then the group number.
    struct GroupVertex
    {
        float p[3];
        uint32_t group;
    };
    const GroupVertex v[3] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 1, 0}, 1}};
    const uint16_t tri[3] = {0, 1, 2};
    const struct Case
    {
        const char* name;
        unsigned groups;
        // counts says how many worlds each group uses, and transforms lists those world numbers
        // group after group.
        std::vector<uint32_t> counts, transforms;
        // The instruction lists below read as four runs, each closed by END. A blend appears in
        // the third as a target and its two sources, a copy in the fourth as a target and its
        // source. In the second case world 0 is written to slot 1 and then copied to slot 0 for
        // the other group.
        std::vector<uint32_t> instructions, worldToCombined;
    } cases[] = {
        {"one world per group", 2, {1, 1}, {0, 1}, {END, END, END, END}, {0, 1}},
        {"two groups on one world", 2, {1, 1}, {0, 0}, {END, END, END, 0, 1, END}, {1}},
        {"a blend of two worlds without groups of their own", 1, {2}, {3, 5},
         {END, END, 0, 0, 1, END, END}, {5, 4, 3, 0, 2, 1}},
        {"a blend beside single groups", 2, {1, 2}, {0, 0, 1}, {END, END, 1, 0, 1, END, END}, {0, 1}},
    };
    HGrMaterial lit = LitMaterial();
    for (const Case& c : cases)
    {
        // With one group, just vertex 0 may be used, because the other two name group 1. There is
        // then no triangle either, hence the index count of 0.
        const unsigned vertices = c.groups == 1 ? 1 : 3;
        HGrGeoset geoset = GrGeosetCreateGroups(vertices, GR_FVF_POSITION | GR_FVF_GROUP, v, vertices == 3 ? 3 : 0,
                                                tri, c.groups, c.counts.data(),
                                                (unsigned)c.transforms.size(), c.transforms.data(), 0);
        ASSERT_TRUE(geoset) << c.name;
        HGrModel model = GrModelCreate(1, &geoset, &lit, nullptr, nullptr);
        // A reference into the model, so the model is closed after the comparisons.
        const GrCombiner& combiner = IGrModelFromHandle(model)->m_combiner;
        // Copied into a vector so that a mismatch prints both lists.
        EXPECT_EQ(std::vector<uint32_t>(combiner.m_instruction.begin(), combiner.m_instruction.end()),
                  c.instructions) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(combiner.m_worldToCombined.begin(), combiner.m_worldToCombined.end()),
                  c.worldToCombined) << c.name;
        HandleClose(model);
        HandleClose(geoset);
    }
}

TEST_F(GrModelTest, CombinerBlendsRejectsBadTransformsAndBounds)
{
    struct GroupVertex
    {
        float p[3];
        uint32_t group;
    };
    // Group 0 follows world 0; group 1 averages worlds 0 and 1.
    const GroupVertex v[4] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 0, 0}, 1}, {{0, 2, 0}, 1}};
    const uint16_t tri[6] = {0, 1, 2, 1, 2, 3};
    // Group 0 takes the first entry of transforms, group 1 the remaining two.
    const uint32_t counts[2] = {1, 2}, transforms[3] = {0, 0, 1};
    HGrGeoset geoset = GrGeosetCreateGroups(4, GR_FVF_POSITION | GR_FVF_GROUP, v, 6, tri, 2, counts, 3, transforms, 0);
    HGrMaterial lit = LitMaterial();
    HGrModel model = Model(geoset, lit, {10, 0, 0});
    // Shows up as 0x7 in the message about the refused transform.
    GrModelSetDebugId(model, 7);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, 4});
    GrModelSetTransform(model, 1);
    const GrMatrix* first;
    CGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_EQ(IGrModelGetPartTransforms(ptr, 0, &first), 2u);
    EXPECT_EQ(first[0].m[0][3], 10.0f);
    // World 0 is moved by (10, 0, 0) and world 1 by (0, 0, 4), so their average moves by (5, 0,
    // 2).
    EXPECT_EQ(first[1].m[0][3], 5.0f) << "the average of the two translations";
    EXPECT_EQ(first[1].m[2][3], 2.0f);
    const GrSphere* spheres;
    ASSERT_EQ(IGrModelGetBoundSpheres(ptr, &spheres), 2u);
    // The group's vertices centre on x = 0.5, and its transform adds 10.
    EXPECT_FLOAT_EQ(spheres[0].center.x, 10.5f);
    EXPECT_FLOAT_EQ(spheres[1].center.y, 1.0f);
    EXPECT_FLOAT_EQ(spheres[1].center.z, 2.0f);
    const GrBound& part = ptr->m_submodel[0]->bound;
    // A bound around both groups cannot be smaller than either group's sphere; the small addend
    // allows for rounding.
    EXPECT_GE(part.m_sphereRadius + 1e-4f, std::max(spheres[0].radius, spheres[1].radius));

    // Translation 1,000,000 is refused (identity stored, logged); 999,999 is kept.
    LogQueue* log = LogQueueCreate(0);
    const struct
    {
        float x, stored;
    } translations[] = {{999999, 999999}, {1000000, 0}, {-1000000, 0}};
    for (const auto& t : translations)
    {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {t.x, 0, 0});
        GrModelSetTransform(model, 0);
        // Loads the model's stored transform into the current world transform, where the next line
        // can read it.
        GrModelGetTransform(model, 0);
        EXPECT_EQ(IGrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0][3], t.stored) << t.x;
    }
    EXPECT_TRUE(ReadLogUntil(log, u"Bad transform (index 0) set on model 0x7. (1.000000, 1.000000, 1.000000)"));
    EXPECT_TRUE(ReadLogUntil(log, u"(1.000000, 0.000000, 0.000000, 1000000.000000)"));
    LogQueueDestroy(log);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);

    // Replacing the geometry with one that uses fewer worlds keeps the surviving transform.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {3, 0, 0});
    GrModelSetTransform(model, 0);
    // Clears the 3 from the current transform, so finding it again below proves that it came from
    // the model.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetGeometry(model, 0, m_box);
    GrModelGetTransform(model, 0);
    EXPECT_EQ(IGrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0][3], 3.0f);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    HandleClose(geoset);
}

TEST_F(GrModelTest, PartsColoursConstantsAndMerging)
{
    HGrMaterial lit = LitMaterial();
    HGrModel model = Model(m_box, lit, {0, 0, 0});
    GrModelSetColor(model, 0x11223344);
    GrModelSetAlpha(model, 0x80);
    CGrModel* ptr = IGrModelFromHandle(model);
    // Setting alpha replaces the top byte, 0x11 with 0x80, and leaves the other three.
    EXPECT_EQ(ptr->m_submodel[0]->color, 0x80223344u);
    const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    // The keys are given out of order and must end up sorted. 0xF0000000 has its top bit set, so
    // its place at the end shows that keys compare as unsigned.
    for (uint32_t key : {30u, 10u, 20u, 0xF0000000u})
        GrModelSetPartConstant(model, 0, key, a);
    // Key 20 already exists: its value is replaced and the count stays at 4.
    GrModelSetPartConstant(model, 0, 20, b);
    const TArray<GrPartConstant>& constants = ptr->m_submodel[0]->constants;
    ASSERT_EQ(constants.Count(), 4u);
    EXPECT_EQ(constants[0].key, 10u);
    EXPECT_EQ(constants[1].key, 20u);
    EXPECT_EQ(constants[1].value[0], 5.0f);
    EXPECT_EQ(constants[3].key, 0xF0000000u);

    // Two boxes merged into one part, the second moved by its rows.
    const HGrGeoset boxes[2] = {m_box, m_box};
    // The rows hold one entry per box; the fourth number of a row is the translation, so just the
    // second box moves, by 10 in x.
    const float x[2][4] = {{1, 0, 0, 0}, {1, 0, 0, 10}}, y[2][4] = {{0, 1, 0, 0}, {0, 1, 0, 0}},
                z[2][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    const float tx[2][3] = {{1, 0, 0}, {1, 0, 0}}, ty[2][3] = {{0, 1, 0}, {0, 1, 0}};
    HGrModel merged = GrModelCreateMerged(2, boxes, lit, x, y, z, tx, ty, 0);
    ASSERT_TRUE(merged);
    CGrGeoset* geoset = IGrModelFromHandle(merged)->m_submodel[0]->geoset;
    // A box has 26 vertices and 48 indices, and the merged part holds two of each.
    EXPECT_EQ(IGrGeosetGetVertexCount(geoset), 52u);
    EXPECT_EQ(IGrGeosetGetIndexCount(geoset), 96u);
    // Entry 48 is the first index of the second box: its own 0 raised by the 26 vertices before
    // it.
    EXPECT_EQ(geoset->m_data->indices[48], 26) << "the second box's indices follow the first's vertices";
    float p[3];
    // Vertex 26 is the second box's vertex 0, and the position comes first in a vertex.
    memcpy(p, geoset->m_data->vertices.Ptr() + 26 * geoset->m_data->stride + 12 * 0, 12);
    EXPECT_EQ(p[0], 10.0f) << "box vertex 0 centre x plus the row's translation";
    GrFvf fvf;
    unsigned stride;
    GrFvfMake(1, 1, 1, &fvf, &stride);
    EXPECT_EQ(geoset->m_data->vertexFvf, fvf) << "flags 0: the material's one set";
    HandleClose(merged);

    // Field 1 of the flags = 1: set 1 of each box's vertices holds its translation (x, y).
    HGrModel filled = GrModelCreateMerged(2, boxes, lit, x, y, z, tx, ty, 0x10);
    CGrGeoset* withSet = IGrModelFromHandle(filled)->m_submodel[0]->geoset;
    GrFvfMake(1, 2, 1, &fvf, &stride);
    ASSERT_EQ(withSet->m_data->vertexFvf, fvf);
    float uv[2];
    // Vertex 30 lies in the second box's range of 26 to 51, and the last set takes the final 8
    // bytes of a vertex.
    memcpy(uv, withSet->m_data->vertices.Ptr() + 30 * stride + stride - 8, 8);
    EXPECT_EQ(uv[0], 10.0f);
    EXPECT_EQ(uv[1], 0.0f);
    HandleClose(filled);

    // Past what 16-bit indices address the merge is refused.
    std::vector<HGrGeoset> many(2521, m_box); // 2521 * 26 > 65536
    std::vector<float> rows(4 * many.size(), 0), texRows(3 * many.size(), 0);
    LogQueue* log = LogQueueCreate(0);
    EXPECT_FALSE(GrModelCreateMerged((unsigned)many.size(), many.data(), lit,
                                     (const float(*)[4])rows.data(), (const float(*)[4])rows.data(),
                                     (const float(*)[4])rows.data(), (const float(*)[3])texRows.data(),
                                     (const float(*)[3])texRows.data(), 0));
    EXPECT_TRUE(ReadLogUntil(log, u"Merged model refused: 65546 vertices exceed 16-bit indices."));
    LogQueueDestroy(log);
}

TEST_F(GrModelTest, BackEndsReadPartTransformsAndTextureMatrices)
{
    HGrModel model = Model(m_box, LitMaterial(), {1, 2, 3});
    const uint32_t id = Id(model);
    uint32_t count;
    const float* m;
    DdiModelGetPartMatrices(id, 0, &count, &m);
    ASSERT_EQ(count, 1u);
    // Row vector (x, y, z, 1) times the 4 x 4 gives the placed point.
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    EXPECT_EQ(m[15], 1.0f);
    DdiModelGetPartMatrices3x4(id, 0, &count, &m);
    // The 3 x 4 form is transposed: translation sits at the end of each row, at 3, 7 and 11.
    EXPECT_EQ(m[3], 1.0f);
    EXPECT_EQ(m[11], 3.0f);
    // The depth row is proportional to the distance along the view: the model sits 22 ahead of
    // the eye, and a local step of 1 along +y adds 1; sideways steps add nothing.
    DdiFrustumGetDepthRows(IGrModelFromHandle(model)->m_submodel[0]->frustumId == DDI_INVALID_ID
                               ? IGrTransformGetFrustum()->m_id
                               : IGrModelFromHandle(model)->m_submodel[0]->frustumId,
                           id, 0, &m);
    // Checked first because the next line divides by it. The ratio then removes the unknown scale
    // of the row: 20 to the origin plus the model's own y of 2 makes 22.
    ASSERT_GT(m[1], 0.0f);
    EXPECT_NEAR(m[3] / m[1], 22.0f, 1e-3);
    EXPECT_NEAR(m[0], 0.0f, 1e-6);
    EXPECT_NEAR(m[2], 0.0f, 1e-6);

    // A 2-D texture matrix u' = 2u + 3v + 5, v' = 7u + 11v + 13, as the back end applies it.
    const float rowX[3] = {2, 3, 5}, rowY[3] = {7, 11, 13};
    GrMatrix tex;
    // The third number of each row is the translation, as in the rows of GrMatrixSet2d's own test.
    GrMatrixSet2d(&tex, rowX, rowY);
    IGrTransformSet(GR_TRANSFORM_TEXTURE, tex);
    GrModelSetTextureTransform(model, 1);
    IGrTransformSet(GR_TRANSFORM_PERTURB, tex);
    GrModelSetPerturbationTransform(model, 0);
    // The model has taken its copies by now; the current transforms go back to identity so they do
    // not leak into what follows.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_PERTURB);
    // Two slots are asked for, and the matrix under test is the second, which is why the sum below
    // reads from element 16.
    const int32_t indices[2] = {-1, 0x101};
    const uint32_t coords3d[2] = {0, 0};
    DdiModelGetTextureTransforms(id, 2, indices, coords3d, &m);
    // A 2-D coordinate is extended with a 1 in third place, so the translation must be in the
    // matrix's third row. The expected results are 0.5 + 1.5 + 5 = 7 and 1.75 + 5.5 + 13 = 20.25.
    const float u = 0.25f, v = 0.5f, row[4] = {u, v, 1, 0};
    float out[2] = {};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
            out[c] += row[k] * m[16 + 4 * k + c];
    EXPECT_FLOAT_EQ(out[0], 2 * u + 3 * v + 5);
    EXPECT_FLOAT_EQ(out[1], 7 * u + 11 * v + 13);
    const int32_t perturb[1] = {0};
    DdiModelGetPerturbation(id, 1, perturb, &m);
    // The perturbation matrix is just the 2 x 2 part: the factors of u for both outputs, then
    // those of v. The translations 5 and 13 do not appear.
    EXPECT_EQ((std::vector<float>(m, m + 4)), (std::vector<float>{2, 7, 3, 11}));
}

TEST_F(GrModelTest, DynamicPartsAreLitOnlyWithNormals)
{
    HGrLightZone zone = GrLightZoneCreate(0);
    Light(zone, {0, 0, 0});
    HGrMaterial lit = LitMaterial();
    const struct
    {
        GrFvf fvf;
        // Bit 0 set means that the light in the zone was assigned to the draw.
        const char* lights;
    } cases[] = {{GR_FVF_POSITION | GR_FVF_NORMAL, "lights=0x1 "}, {GR_FVF_POSITION | GR_FVF_DIFFUSE, "lights=0x0 "}};
    for (const auto& c : cases)
    {
        HGrDynaset dynaset = GrDynasetCreate(c.fvf, 0);
        const unsigned stride = GrFvfGetStride(c.fvf);
        uint8_t* v = (uint8_t*)GrDynasetLockVertices(dynaset, 3);
        // The positions are all zero; the extent comes from the box handed to the unlock call
        // instead.
        memset(v, 0, 3 * stride);
        const Vec3 lo = {-1, -1, -1}, hi = {1, 1, 1};
        GrDynasetUnlockVertices(dynaset, &lo, &hi);
        // The model takes a geoset handle, so the dynaset's record is wrapped in one.
        HGrModel model = Model(HGrGeoset(dynaset.rec), lit, {0, 0, 0});
        GrModelSetLightZone(1, &model, zone);
        m_recorder->TakeDump();
        GrDeviceDrawModels(m_device, 1, &model, 0);
        GrDeviceFlush(m_device);
        const std::vector<std::string> draws = Lines(m_recorder->TakeDump(), "DRAW_DYNAMIC");
        ASSERT_EQ(draws.size(), 1u) << c.fvf;
        EXPECT_NE(draws[0].find(c.lights), std::string::npos) << draws[0];
        EXPECT_NE(draws[0].find("geometry=" + std::to_string(IGrObjectGetId(IGrDynamicFromHandle(dynaset.rec))) + " "),
                  std::string::npos);
        // Model put this handle on the fixture's list. It is closed here so the dynaset can go
        // too, and must be off the list before TearDown.
        m_models.pop_back();
        HandleClose(model);
        HandleClose(dynaset);
    }
    HandleClose(zone);
}

// A clone gets a new id and copies the part's colour, but starts without the debug id and layer of
// its source.
TEST_F(GrModelTest, ClonesAndLayers)
{
    HGrModel model = Model(m_box, LitMaterial(), {0, 0, 0});
    GrModelSetDebugId(model, 9);
    GrModelSetLayer(model, 8);
    GrModelSetPartColor(model, 0, 0x12345678);
    HGrModel clone = GrModelClone(model);
    // Adds the clone to the handles that TearDown closes.
    m_models.push_back(clone);
    CGrModel* copy = IGrModelFromHandle(clone);
    EXPECT_EQ(copy->m_debugId, 0u);
    EXPECT_EQ(copy->m_layer, 0);
    EXPECT_EQ(copy->m_renderRefCount, 0u);
    EXPECT_EQ(copy->m_submodel[0]->color, 0x12345678u);
    EXPECT_NE(copy->m_id, IGrModelFromHandle(model)->m_id);
    GrModelGetTransform(clone, 0);
    EXPECT_EQ(IGrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0][3], 0.0f);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);

    // Layer 8 is drawn (every bit of the layer mask) and counts in the ninth triangle count.
    CGrDevice* device = IGrDeviceFromHandle(m_device);
    // The counter is compared as a difference, so earlier contents do not matter. The box's 48
    // indices make 16 triangles, counted by the draw call before the flush.
    const float before = device->m_layerTriangles[8];
    GrDeviceDrawModels(m_device, 1, &model, 0);
    EXPECT_EQ(device->m_layerTriangles[8] - before, 16.0f);
    GrDeviceFlush(m_device);
    EXPECT_EQ(Lines(m_recorder->TakeDump(), "DRAW_GEOSET").size(), 1u);
}

} // namespace

TEST_F(GrModelTest, DebugModesReplaceMaterialsOnTheirDevice)
{
    HGrMaterial lit = LitMaterial();
    const HGrModel model = Model(m_box, lit, {0, 5, 0});
    const std::string litShader = std::to_string(IGrMaterialFromHandle(lit)->m_shader->m_id);
    HGrDevice second = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
    GrDeviceValidate(second);
    // The mode is set on one of the two devices, and the loop draws the same model on both to show
    // that the other keeps the model's own shader.
    GrDeviceSetDebugMode(second, 5);
    for (HGrDevice device : {m_device, second})
    {
        m_recorder->TakeDump();
        GrDeviceDrawModels(device, 1, &model, 0);
        GrDeviceFlush(device);
        const std::vector<std::string> shaders = Lines(m_recorder->TakeDump(), "SET_SHADER");
        ASSERT_EQ(shaders.size(), 1u);
        // The trailing space makes the id match as a whole number rather than as the start of a
        // longer one.
        const bool own = shaders[0].find("shader=" + litShader + " ") != std::string::npos;
        EXPECT_EQ(own, device == m_device) << shaders[0];
    }
    // Mode 0 brings the model's own material back, so the replacement did not change the model.
    GrDeviceSetDebugMode(second, 0);
    m_recorder->TakeDump();
    GrDeviceDrawModels(second, 1, &model, 0);
    GrDeviceFlush(second);
    const std::vector<std::string> back = Lines(m_recorder->TakeDump(), "SET_SHADER");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NE(back[0].find("shader=" + litShader + " "), std::string::npos) << back[0];
    HandleClose(second);
}

TEST_F(GrModelTest, MeasuringModelsTakesTheirPartsBoundingSpheres)
{
    // One part spanning x -1..1: its sphere has centre 0 and radius 1 (the core pads bounds a
    // little) wherever it is placed.
    const float v[3][3] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    const uint16_t tri[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, v, 3, tri, 0);
    HGrMaterial lit = LitMaterial();
    const HGrModel models[2] = {Model(geoset, lit, {10, 0, 0}), Model(geoset, lit, {0, 5, -3})};
    // Starting values that the results cannot equal, so an output left unwritten would be noticed.
    float reach = -1, z[2] = {-1, -1};
    // Distance is measured in x and y from the given point. The second part reaches 5 + 1 = 6, so
    // the first decides.
    GrModelsMeasure(2, models, {0, 0}, &reach, z);
    EXPECT_NEAR(reach, 11.0f, 0.01f) << "the farther part: distance 10 plus radius 1";
    // The lowest z is -3 - 1 and the highest 0 + 1, taken over both parts.
    EXPECT_NEAR(z[0], -4.0f, 0.01f);
    EXPECT_NEAR(z[1], 1.0f, 0.01f);
    GrModelsMeasure(1, &models[1], {0, 2}, &reach, z);
    // From (0, 2) to the model at (0, 5) is 3, plus the radius of 1.
    EXPECT_NEAR(reach, 4.0f, 0.01f);
    // With no models the outputs are still written, as zero, replacing the values of the call
    // before.
    GrModelsMeasure(0, models, {0, 0}, &reach, z);
    EXPECT_EQ(reach, 0.0f);
    EXPECT_EQ(z[0], 0.0f);
    HandleClose(geoset);
}
