// The content's character through the OpenGL ES 3 back end on Mesa (a pbuffer): the body, head
// and legs of the realm's store, expanded as the client expands a download, combined on the
// body's skeleton and drawn in the rest pose at the world's origin, stand upright in the world
// (feet on the ground, head above: the map's z grows downward), as in the picture the reference
// program draws from Tests/Support/CharacterScene.h (scripts/make-character-golden), within the
// picture tests' tolerance. Dressed in its parts, the body keeps its skeleton's head points, and
// the character doll's framing presets frame it.
#include "Tests/Support/CharacterScene.h"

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
#include "Tests/Support/Gr/GrGlesModels.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tools/Content/Content.h"
#include "Vy/Ui/Hud/GmDoll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace characterscene;

class CharacterGlesTest : public GrGlesModelTest
{
protected:
    void SetUp() override
    {
        GrGlesCoreTest::SetUp();
        OpenPicture(WIDTH, HEIGHT);
    }

    // The packed parts as the store holds them, expanded into an archive in `dir` as a download
    // is, their skin texture (one colour) under the id the parts name it by, and the body's
    // skeleton dressed in all three parts, or without the legs (null on a failure, which is
    // reported).
    HModel DressedBody(TempDir& dir, bool legs = true)
    {
        m_archive = std::make_unique<CTestArchive>();
        if (!m_archive->Open(dir.File("Vy.dat")))
        {
            ADD_FAILURE() << "no archive";
            return HModel();
        }
        std::vector<std::u16string> names;
        uint32_t id = 0x7001;
        for (const char* part : {"model.body", "model.head", "model.legs"})
        {
            const ContentRow row = {part, id, id + 1, "model", "model"};
            id += 2;
            std::vector<uint8_t> packed;
            std::string error;
            if (!ContentWriteModel({}, row, &packed, &error) ||
                !MdlBloat(row.base, (unsigned)packed.size(), packed.data(), nullptr))
            {
                ADD_FAILURE() << part << ": " << error;
                return HModel();
            }
            names.push_back(mdlfile::ArchiveName(row.base));
        }
        m_archive->Put(kContentTextureSkin, ddsfile::OneColour(SKIN_ARGB));
        const HModel body = ModelCreateFromSkeleton(names[0].c_str(), {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
        if (!body)
            return HModel();
        const char16_t* parts[3] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
        ModelSetGeometryFiles(body, legs ? 3 : 2, parts);
        EXPECT_TRUE(ModelIsLoaded(body));
        return body;
    }

    // The dressed body posed once in its rest pose, so that its points are placed (null on a
    // failure, which is reported).
    HModel PosedBody(TempDir& dir, bool legs = true)
    {
        const HModel body = DressedBody(dir, legs);
        if (!body)
            return body;
        TArray<HGrModel> models(16);
        ModelFrameUpdate(0);
        ModelUpdate(body, 0, &models, 0);
        EXPECT_TRUE(ModelIsPosed(body));
        return body;
    }

    // The body (with what is linked to it) in its rest pose from the eye, the picture of the fourth
    // frame.
    std::vector<uint32_t> Draw(HModel body, const Vec3& eye, const Vec3& target)
    {
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, FOV, FAR, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {UP[0], UP[1], UP[2]});
        std::vector<uint32_t> pixels(WIDTH * HEIGHT);
        TArray<HGrModel> models(16);
        for (unsigned frame = 1; frame <= 4; ++frame)
        {
            models.SetCount(0);
            ModelFrameUpdate(0);
            ModelUpdate(body, 0, &models, 0);
            GrModelUpdateFrustums(models.Count(), models.Ptr());
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
            GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
            if (frame == 4)
            {
                EXPECT_EQ(GrDeviceReadPixels(m_device, GR_FORMAT_ARGB8888, WIDTH, HEIGHT, pixels.data()), 1);
            }
            GrDevicePresent(m_device);
        }
        return pixels;
    }
};

} // namespace

TEST_F(CharacterGlesTest, TheBodyStandsUprightInTheWorld)
{
    TempDir dir;
    const HModel body = DressedBody(dir);
    ASSERT_TRUE(body);

    const std::vector<uint32_t> pixels = Draw(body, {EYE[0], EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]});
    HandleClose(body);

    const RgbImage got = ImageFromArgb(WIDTH, HEIGHT, pixels.data());
    PngWrite(TestOutputFile("Character.png"), got);
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_CONTENT_GOLDEN_DIR) + "/Character.png",
                                   TestOutputFile("Character-failed.png")));
}

// Seen from behind, as the pregame's camera may see it, the figure shows as well: its flat parts
// have a back (one-sided, the camera behind culled every part and nothing stood on the pedestal).
TEST_F(CharacterGlesTest, TheBodyShowsFromBehindToo)
{
    TempDir dir;
    const HModel body = DressedBody(dir);
    ASSERT_TRUE(body);
    const std::vector<uint32_t> pixels = Draw(body, {EYE[0], -EYE[1], EYE[2]}, {TARGET[0], TARGET[1], TARGET[2]});
    HandleClose(body);
    // The figure's four quads cover 16 x 78 units; at this view about a tenth of the picture.
    unsigned skin = 0;
    for (uint32_t p : pixels)
        skin += (p & 0xFFFFFF) == (SKIN_ARGB & 0xFFFFFF);
    EXPECT_GT(skin, WIDTH * HEIGHT / 20);
}

// Dressed in its parts, the body keeps its skeleton's points, each on its transform: point 9 at
// the neck, the head quad's lower edge 64 above the ground (z grows downward), and the head point
// (where a portrait, a halo and the character doll aim) in the middle of the head quad, which
// rises 14 from the neck; the portrait point 0x8EBF 8.7 under the head point, turning with the
// spine; none on a leg. Without the legs the dressed skeleton keeps fewer
// transforms, and the points still follow theirs (a portrait dresses only the upper parts).
TEST_F(CharacterGlesTest, TheDressedBodyKeepsItsHeadPoints)
{
    for (const bool legs : {true, false})
    {
        SCOPED_TRACE(legs ? "with the legs" : "without the legs");
        TempDir dir;
        const HModel body = PosedBody(dir, legs);
        ASSERT_TRUE(body);
        const struct
        {
            uint32_t key;
            float z;
        } points[] = {{0x9A20u, -64 - 14 / 2.0f}, {9u, -64}, {0x8EBFu, -64 - 14 / 2.0f + 8.7f}};
        for (const auto& p : points)
        {
            SCOPED_TRACE(p.key);
            TArray<Vec3> positions(4), directions(4);
            ModelCollectPoints(body, p.key, &positions, &directions);
            ASSERT_EQ(positions.Count(), 1u);
            EXPECT_NEAR(positions[0].x, 0, 1);
            EXPECT_NEAR(positions[0].z, p.z, 1);
        }
        HandleClose(body);
    }
}

namespace
{

struct IDollFrame
{
    const char* what;
    uint32_t zoomPreset; // GM_DOLL_PRESET_NONE: none
    uint32_t preset;
    float width, height;
    bool zoomedOut; // the wheel then zooms all the way out
};

// A point as the doll's frame sees it: -1..1 across the frame's width and height (up positive).
// The frame projects with the field of view across its diagonal (the graphics core's diagonal fit:
// the half height is tan(fov / 2) / sqrt(aspect^2 + 1) at distance 1, the aspect capped at 16:9).
Vec2 IDollSees(const GmDollCamera& cam, const IDollFrame& frame, const Vec3& p)
{
    const Vec3 eye = GmDollCameraEye(cam);
    const Vec3 target = {cam.target.current[0], cam.target.current[1], cam.target.current[2]};
    const auto sub = [](const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    const auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const auto cross = [](const Vec3& a, const Vec3& b)
    { return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
    const auto unit = [&](const Vec3& v)
    {
        const float n = std::sqrt(dot(v, v));
        return Vec3{v.x / n, v.y / n, v.z / n};
    };
    const Vec3 forward = unit(sub(target, eye));
    const Vec3 right = unit(cross(forward, {0, 0, -1}));
    const Vec3 up = cross(right, forward);
    const Vec3 v = sub(p, eye);
    const float depth = dot(v, forward);
    const float aspect = frame.width / frame.height;
    const float capped = std::min(aspect, 16.0f / 9.0f);
    const float halfHeight = std::tan(cam.fov.current / 2) / std::sqrt(capped * capped + 1);
    return {dot(v, right) / depth / (halfHeight * aspect), dot(v, up) / depth / halfHeight};
}

} // namespace

// The doll's framing of the dressed body through its own camera, as each window asks for it: the
// stylist's preview (zoomed fully into the fitted preset 3, 240 x 500) shows the whole head, from
// the neck (64 above the ground) to its top (78), centred between them; the stylist's option icons
// (preset 3 without zooming, 84 x 84) centre the head; the preview zoomed all the way out by the
// wheel shows the whole figure upright, feet to head; the mercenary roster's option icons (zoomed
// fully into the portrait preset 0, 84 x 84) show the whole head centred; the roster's preview
// (zoomed fully into preset 6, its form's size) shows the whole figure, feet to the head's
// top, below its middle (the preset aims 34 above the ground).
TEST_F(CharacterGlesTest, TheDollFramesTheDressedBody)
{
    TempDir dir;
    const HModel body = PosedBody(dir);
    ASSERT_TRUE(body);

    const Vec3 feet = {0, 0, 0}, neck = {0, 0, -64}, top = {0, 0, -78};
    const struct
    {
        IDollFrame frame;
        Vec3 low, high; // centred between these ...
        bool inside;    // ... and both within the frame
        bool centred = true;
    } cases[] = {
        {{"stylist preview", GM_DOLL_PRESET_FIT, GM_DOLL_PRESET_FIT, 240, 500, false}, neck, top, true},
        {{"stylist icon", GM_DOLL_PRESET_NONE, GM_DOLL_PRESET_FIT, 84, 84, false}, neck, top, false},
        {{"stylist preview zoomed out", GM_DOLL_PRESET_FIT, GM_DOLL_PRESET_FIT, 240, 500, true}, feet, top, true},
        {{"mercenary icon", 0, 0, 84, 84, false}, neck, top, true},
        {{"mercenary preview", 6, 6, uicontent::MERCENARY_PREVIEW_WIDTH, uicontent::MERCENARY_PREVIEW_HEIGHT, false},
         feet, top, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frame.what);
        GmDollCamera cam;
        GmDollCameraInit(&cam);
        const float height = GmDollTargetHeight(0);
        for (float& v : cam.target.current)
            v = 0;
        cam.target.current[2] = -height;
        cam.zoomPreset = c.frame.zoomPreset;
        const GmDollPoint found =
            GmDollPresetPoint(c.frame.preset, GmDollModelPointSource(body, c.frame.preset), cam.yaw.current);
        GmDollCameraSelect(&cam, c.frame.preset, found, true);
        if (c.frame.zoomPreset != GM_DOLL_PRESET_NONE)
            GmDollCameraReframe(&cam, &found, height);
        if (c.frame.zoomedOut)
            GmDollCameraZoom(&cam, -1, &found, height);
        const Vec2 low = IDollSees(cam, c.frame, c.low), high = IDollSees(cam, c.frame, c.high);
        EXPECT_LT(low.y, high.y); // upright
        EXPECT_NEAR(low.x, 0, 0.05f);
        EXPECT_NEAR(high.x, 0, 0.05f);
        if (c.centred)
        {
            EXPECT_NEAR((low.y + high.y) / 2, 0, 0.1f) << low.y << " .. " << high.y;
        }
        if (c.inside)
        {
            EXPECT_GE(low.y, -1);
            EXPECT_LE(high.y, 1) << "the top cut off";
        }
    }
    HandleClose(body);
}

// The bundle the vale's walker carries, as the character view links it: the store's model on the
// figure's portrait point 0x8EBF. It hangs upright before the chest, under the chin, on the
// figure's forward side, as the reference program's box of the scene's measures does
// (CharacterBundle.png, scripts/make-character-golden), within the picture tests' tolerance. A box
// on another point, lying down, on the figure's back or with faces turned away differs far beyond
// it.
TEST_F(CharacterGlesTest, TheCarriedBundleHangsUprightBeforeTheChest)
{
    TempDir dir;
    const HModel body = DressedBody(dir);
    ASSERT_TRUE(body);
    const ContentRow row = {"model.prop.bundle", 0x7101, 0x7102, "model", "model"};
    std::vector<uint8_t> packed;
    std::string error;
    ASSERT_TRUE(ContentWriteModel({}, row, &packed, &error)) << error;
    ASSERT_TRUE(MdlBloat(row.base, (unsigned)packed.size(), packed.data(), nullptr));
    m_archive->Put(kContentTextureCrate, ddsfile::OneColour(BUNDLE_ARGB));
    const HModel bundle =
        ModelCreateFromFile(mdlfile::ArchiveName(row.base).c_str(), {0, 0, 0}, 2 | MODEL_FLAG_SHOWN, nullptr);
    ASSERT_TRUE(bundle);
    ModelLink(body, 0x8EBF, bundle, 2);
    EXPECT_TRUE(ModelGetFlags(bundle) & MODEL_FLAG_LINKED);

    const std::vector<uint32_t> pixels = Draw(body, {BUNDLE_EYE[0], BUNDLE_EYE[1], BUNDLE_EYE[2]},
                                              {BUNDLE_TARGET[0], BUNDLE_TARGET[1], BUNDLE_TARGET[2]});
    ModelUnlink(body, 0x8EBF, bundle);
    HandleClose(bundle);
    HandleClose(body);

    const RgbImage got = ImageFromArgb(WIDTH, HEIGHT, pixels.data());
    PngWrite(TestOutputFile("CharacterBundle.png"), got);
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_CONTENT_GOLDEN_DIR) + "/CharacterBundle.png",
                                   TestOutputFile("CharacterBundle-failed.png")));
}
