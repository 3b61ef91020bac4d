#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include "Tests/Support/Gr/GrTestCore.h"
#include "Tests/Support/TestSupport.h"

#include "Base/Rtl/Log.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t END = 0xFFFFFFFF;

class GrModelTest : public GrCoreTest
{
protected:
    void SetUp() override
    {
        GrCoreTest::SetUp();
        m_device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, HGrDevice());
        ASSERT_TRUE(m_device);
        // Looking along +y from y = -20.
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 100, 1, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -20, 0}, {0, 0, 0}, {0, 0, 1});
        const Vec3 lo = {-1, -1, -1}, hi = {1, 1, 1};
        m_box = GrBuildBox(&lo, &hi);
        m_recorder->TakeDump();
    }
    void TearDown() override
    {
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
        HGrTexture t[2] = {Texture(), Texture()};
        const int32_t ops[2] = {GR_TEXOP_LOAD, GR_TEXOP_MODULATE};
        const uint32_t flags[2] = {0, GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE};
        m_materials.push_back(GrMaterialCreate(2, t, ops, flags, nullptr, nullptr, 0, 0));
        return m_materials.back();
    }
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
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrModelSetTransform(model, 0);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelUpdateFrustum(model);
        m_models.push_back(model);
        return model;
    }
    HGrLight Light(HGrLightZone zone, Vec3 at)
    {
        const uint8_t white[3] = {255, 255, 255};
        HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_POINT, white, 1);
        GrLightSetPosition(light, &at, 0);
        GrLightSetRange(light, 0, 3);
        m_lights.push_back(light);
        return light;
    }
    static std::vector<std::string> Lines(const std::string& dump, const char* prefix = "")
    {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < dump.size())
        {
            const size_t end = dump.find('\n', at);
            std::string line = dump.substr(at, end - at);
            if (line.find(prefix) != std::string::npos)
                lines.push_back(line);
            at = end == std::string::npos ? dump.size() : end + 1;
        }
        return lines;
    }
    static uint32_t Id(HGrModel model) { return IGrModelFromHandle(model)->m_id; }

    HGrDevice m_device;
    HGrGeoset m_box;
    std::vector<HGrModel> m_models;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrTexture> m_textures;
    std::vector<HGrLight> m_lights;
};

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
    HGrModel glass1 = Model(m_box, BlendMaterial(), {3, 5, 0});
    HGrModel glass2 = Model(m_box, m_materials.back(), {-3, 15, 0});
    GrModelSetLightZone(2, std::vector<HGrModel>{near, far}.data(), zone);
    GrModelSetColor(glass2, 0x80402010);
    HandleClose(zone);
    m_recorder->TakeDump();

    const HGrModel all[4] = {glass2, far, glass1, near};
    GrDeviceDrawModels(m_device, 4, all, 0);
    GrDeviceFlush(m_device);
    const std::vector<std::string> lines = Lines(m_recorder->TakeDump());
    std::vector<std::string> scene;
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
    ASSERT_EQ(scene.size(), 11u) << text;
    EXPECT_EQ(scene[0].substr(0, 22), "SET_LIGHT 60 slot=0 ty");
    EXPECT_NE(scene[0].find("z=2 near=0 far=3"), std::string::npos) << scene[0];
    EXPECT_NE(scene[1].find("slot=1 type=1 r=1 g=1 b=1 r2=0 g2=0 b2=0 x=1 y=0 z=-2"), std::string::npos);
    EXPECT_EQ(scene[2].substr(0, 14), "DRAW_BATCH 16 ");
    EXPECT_EQ(scene[3], "SET_SHADER 16 shader=" + litShader + " flags=" + litFlags);
    EXPECT_EQ(scene[4].substr(0, 30 + litSet.size()).substr(0, 29), "SET_MATERIAL 16 textureSet=" + litSet + " ");
    EXPECT_EQ(scene[5], draw(near, "1", "3", "ffffffff"));
    EXPECT_EQ(scene[6], draw(far, "1", "0", "ffffffff"));
    EXPECT_EQ(scene[7], "SET_SHADER 16 shader=" + glassShader + " flags=" + glassFlags);
    EXPECT_EQ(scene[8].substr(0, 28 + glassSet.size()), "SET_MATERIAL 16 textureSet=" + glassSet + " ");
    EXPECT_EQ(scene[9], draw(glass2, "2", "0", "80402010"));
    EXPECT_EQ(scene[10], draw(glass1, "3", "0", "ffffffff"));
    EXPECT_EQ(litPtr->m_shader->m_flags, (uint32_t)(DDI_SHADER_USES_DIFFUSE | DDI_SHADER_CULL_CCW));
}

} // namespace
