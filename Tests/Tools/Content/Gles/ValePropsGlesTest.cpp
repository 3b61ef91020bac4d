// The vale's props and cover through the OpenGL ES 3 back end on Mesa (a pbuffer): the store's
// crate, barrel, bush and tree, expanded as the client expands a download, with the textures they
// name written into the archive by the store's own writers, stand in a row on the ground and show
// their materials: wood for the crate and barrel, leaves for the bush and the tree's crown, bark
// for its trunk. A texture the archive lacks draws as the white stand-in, which none may show.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDrawModels.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"
#include "Tests/Support/Gr/GrGlesModel.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tools/Content/Content.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr unsigned kWidth = 320, kHeight = 160;
constexpr uint32_t kClear = 0xFF406080; // ARGB: a blue-grey sky

class ValePropsGlesTest : public GrGlesModelTest
{
protected:
    void SetUp() override
    {
        GrGlesModelTest::SetUp();
        OpenModelDevice(kWidth, kHeight);
    }
    // The row's model, expanded into the archive as a download is, and loaded by its archive name.
    HModel Load(const char* name, uint32_t base)
    {
        const ContentRow row = {name, base, base + 1, "model", "model"};
        std::vector<uint8_t> packed;
        std::string error;
        EXPECT_TRUE(ContentWriteModel({}, row, &packed, &error)) << error;
        EXPECT_TRUE(MdlBloat(row.base, (unsigned)packed.size(), packed.data(), nullptr));
        return ModelCreateFromFile(mdlfile::ArchiveName(base).c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    }
    // The picture row written by the store's writer into the archive under its base id.
    void PutPicture(const char* name, uint32_t base)
    {
        const ContentRow row = {name, base, base + 1, "picture", "picture"};
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(ContentWritePicture({}, row, &bytes, &error)) << error;
        m_archive->Put(base, bytes);
    }

    // The fourth backdrop's floor and pedestal in their stone, loaded.
    void LoadFourthFloorAndPedestal(HModel* floor, HModel* pedestal)
    {
        PutPicture("picture.texture.stone", kContentTextureStone);
        *floor = Load("model.backdrop.night-floor", 0x7201);
        *pedestal = Load("model.backdrop.pedestal", 0x7203);
        ASSERT_TRUE(*floor && *pedestal);
        ASSERT_TRUE(ModelIsLoaded(*floor) && ModelIsLoaded(*pedestal));
    }
};

// Texels of a kind within a column of the picture.
struct IPropTally
{
    unsigned white = 0, wood = 0, leaf = 0, drawn = 0;
};

IPropTally ICountKinds(const std::vector<uint32_t>& pixels, unsigned x0, unsigned x1)
{
    IPropTally t;
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = x0; x < x1; ++x)
        {
            const uint32_t p = pixels[(size_t)y * kWidth + x];
            if ((p & 0xFFFFFF) == (kClear & 0xFFFFFF))
                continue;
            const int r = (int)(p >> 16 & 255), g = (int)(p >> 8 & 255), b = (int)(p & 255);
            ++t.drawn;
            t.white += r > 220 && g > 220 && b > 220;
            t.wood += r > g && g > b && r - b > 30; // brown: red over green over blue
            t.leaf += g > r && g > b;
        }
    return t;
}

} // namespace

TEST_F(ValePropsGlesTest, ThePropsAndCoverShowTheirTextures)
{
    for (const auto& [name, base] : std::vector<std::pair<const char*, uint32_t>>{
             {"picture.texture.crate", kContentTextureCrate},
             {"picture.texture.barrel", kContentTextureBarrel},
             {"picture.texture.bush", kContentTextureBush},
             {"picture.texture.leaves", kContentTextureLeaves},
             {"picture.texture.bark", kContentTextureBark}})
        PutPicture(name, base);

    // A crate, a barrel, a bush and a tree 100 units apart along x, on the ground (z = 0, smaller
    // z higher), seen from the front (-y) a little above.
    struct Placed
    {
        const char* name;
        float x;
        HModel model;
    };
    Placed props[] = {{"model.crate", -150, {}}, {"model.barrel", -50, {}}, {"model.bush", 50, {}},
                      {"model.tree", 150, {}}};
    uint32_t id = 0x7101;
    for (Placed& p : props)
    {
        p.model = Load(p.name, id);
        id += 2;
        ASSERT_TRUE(p.model) << p.name;
        ASSERT_TRUE(ModelIsLoaded(p.model)) << p.name;
        ModelSetPosition(p.model, {p.x, 0, 0}, {1, 0, 0}); // as written: the crate's side faces -y
    }

    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 5000, (float)kWidth / kHeight, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -420, -110}, {0, 0, -90}, {0, 0, -1});
    std::vector<uint32_t> pixels(kWidth * kHeight);
    TArray<HGrModel> models(64);
    for (unsigned frame = 1; frame <= 4; ++frame)
    {
        models.SetCount(0);
        ModelFrameUpdate(0);
        for (const Placed& p : props)
            ModelUpdate(p.model, 0, &models, 0);
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &kClear);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == 4)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    for (const Placed& p : props)
        HandleClose(p.model);
    PngWrite(TestOutputFile("ValeProps.png"), ImageFromArgb(kWidth, kHeight, pixels.data()));

    // Each prop in its quarter of the picture: drawn, never white, mostly its own material.
    struct Expect
    {
        const char* what;
        bool wood, leaf;
    };
    const Expect expects[] = {{"crate", true, false}, {"barrel", true, false}, {"bush", false, true}, {"tree", true, true}};
    for (unsigned i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expects[i].what);
        const IPropTally t = ICountKinds(pixels, i * kWidth / 4, (i + 1) * kWidth / 4);
        EXPECT_GT(t.drawn, 100u);
        EXPECT_EQ(t.white, 0u);
        if (expects[i].wood && !expects[i].leaf)
        {
            EXPECT_GT(t.wood, t.drawn * 8 / 10);
        }
        if (expects[i].leaf && !expects[i].wood)
        {
            EXPECT_GT(t.leaf, t.drawn * 8 / 10);
        }
        if (expects[i].wood && expects[i].leaf)
        {
            EXPECT_GT(t.wood, t.drawn / 20);
            EXPECT_GT(t.leaf, t.drawn / 2);
        }
    }
}

// The fourth backdrop's floor and pedestal face the sky: seen from above, as the pregame's camera
// sees them, they fill the view below the horizon in their stone tiles (a floor facing down is
// culled and shows nothing), none of it white.
TEST_F(ValePropsGlesTest, TheFourthBackdropsFloorAndPedestalFaceTheSky)
{
    HModel floor, pedestal;
    ASSERT_NO_FATAL_FAILURE(LoadFourthFloorAndPedestal(&floor, &pedestal));
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 5000, (float)kWidth / kHeight, GR_PERSPECTIVE_HORIZONTAL);
    // Above the floor (smaller z is higher), looking down at the pedestal in its middle.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -300, -200}, {0, 0, 0}, {0, 0, -1});
    std::vector<uint32_t> pixels(kWidth * kHeight);
    TArray<HGrModel> models(64);
    for (unsigned frame = 1; frame <= 4; ++frame)
    {
        models.SetCount(0);
        ModelFrameUpdate(0);
        ModelUpdate(floor, 0, &models, 0);
        ModelUpdate(pedestal, 0, &models, 0);
        GrModelUpdateFrustums(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &kClear);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        if (frame == 4)
        {
            EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, kWidth, kHeight, pixels.data()), 1);
        }
        GrDevicePresent(m_device);
    }
    HandleClose(floor);
    HandleClose(pedestal);
    PngWrite(TestOutputFile("NightFloor.png"), ImageFromArgb(kWidth, kHeight, pixels.data()));
    // The stone: blue-grey tiles (blue over red) with dark joints.
    unsigned drawn = 0, white = 0, stone = 0;
    for (uint32_t p : pixels)
    {
        if ((p & 0xFFFFFF) == (kClear & 0xFFFFFF))
            continue;
        const int r = (int)(p >> 16 & 255), g = (int)(p >> 8 & 255), b = (int)(p & 255);
        ++drawn;
        white += r > 220 && g > 220 && b > 220;
        stone += b > r && r > 60;
    }
    EXPECT_GT(drawn, kWidth * kHeight * 6 / 10);
    EXPECT_EQ(white, 0u);
    EXPECT_GT(stone, drawn * 6 / 10);
}

// The scene places the pedestal at the floor's stand point and scales it with the selected
// character, who stands at that point: the pedestal's top must lie there, at any of the
// characters' scales, and at the character's own scale its foot on the floor (z 0), so that the
// character neither sinks into the stone nor floats over it. Rays find the stone: one straight
// down onto the top, level ones at its side just above and below the top and the floor.
TEST_F(ValePropsGlesTest, TheFourthBackdropsCharacterStandsOnThePedestalsTop)
{
    HModel floor, pedestal;
    ASSERT_NO_FATAL_FAILURE(LoadFourthFloorAndPedestal(&floor, &pedestal));
    TArray<HGrModel> models(64);
    ModelFrameUpdate(0);
    ModelUpdate(floor, 0, &models, 0);
    TArray<Vec3> positions(4), directions(4);
    ModelCollectPoints(floor, 0x8EBF, &positions, &directions);
    ASSERT_EQ(positions.Count(), 1u);
    const Vec3 stand = positions[0];
    // Whether a ray from `origin` along `direction` meets the pedestal within 1000, and how far.
    auto hit = [&](const Vec3& origin, const Vec3& direction, float* distance) {
        *distance = 1000;
        bool any = false;
        for (unsigned i = 0; i < models.Count(); ++i)
            any |= GrModelIntersectRay(models[i], &origin, &direction, 0, distance, 0) != 0;
        return any;
    };
    // The characters' scales run from 0.81 to 1.13 (professions, sexes and body sizes).
    for (float scale : {1.0f, 0.81f, 1.13f})
    {
        SCOPED_TRACE(scale);
        ModelSetPosition(pedestal, stand, {0, 1, 0});
        ModelSetScale(pedestal, scale);
        models.SetCount(0);
        ModelUpdate(pedestal, 0, &models, 0);
        ASSERT_GT(models.Count(), 0u);
        float distance;
        ASSERT_TRUE(hit({stand.x + 5, stand.y + 5, stand.z - 100}, {0, 0, 1}, &distance));
        EXPECT_NEAR(stand.z - 100 + distance, stand.z, 0.01f) << "the pedestal's top";
        EXPECT_FALSE(hit({stand.x - 200, stand.y, stand.z - 0.2f}, {1, 0, 0}, &distance)) << "stone over the top";
        EXPECT_TRUE(hit({stand.x - 200, stand.y, stand.z + 0.2f}, {1, 0, 0}, &distance));
        if (scale == 1.0f)
        {
            EXPECT_TRUE(hit({stand.x - 200, stand.y, -0.2f}, {1, 0, 0}, &distance)) << "a gap over the floor";
            EXPECT_FALSE(hit({stand.x - 200, stand.y, 0.2f}, {1, 0, 0}, &distance)) << "stone under the floor";
        }
    }
    HandleClose(floor);
    HandleClose(pedestal);
}
