// The 3D model control on the main window under the private X server, drawn through the OpenGL
// ES 3 back end: a lit, animated two-faced model with its own texture shows only inside the
// control's rect, over both of its halves, the face turned to the light brighter than the other;
// held in one pose, it matches the picture the reference program draws of the same scene.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlModel.h"
#include "Engine/Model/MdlLoad.h"
#include "Engine/Model/Model.h"

#include "Tests/Support/ModelFileWriter.h"
#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/RidgeScene.h"
#include "Tests/Support/TestSupport.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{

using namespace frwin;

namespace scene = ridgescene;

constexpr uint32_t kWidth = scene::WINDOW_WIDTH, kHeight = scene::WINDOW_HEIGHT; // one frame unit a pixel
constexpr uint32_t kClear = scene::CLEAR;
const Rect kControl = {(float)scene::CONTROL[0], (float)scene::CONTROL[1], (float)scene::CONTROL[2],
                       (float)scene::CONTROL[3]};

// Two faces meeting in a ridge towards the viewer at -y: the one on -x faces (-1, -1, 0), the
// one on +x faces (1, -1, 0); each is drawn in both windings. The rotation keys (angle codes at
// times 0 and 100000 of sequence 3) turn them about z: a slow turn by default.
using TurnCodes = std::array<uint16_t, 3>;
mdlfile::Model RidgeModel(const TurnCodes& first = {32768, 32768, 32000},
                          const TurnCodes& last = {32768, 32768, 33536})
{
    mdlfile::Geoset g;
    std::vector<float> normals;
    for (unsigned face = 0; face < 2; ++face)
        for (const auto& corner : scene::CORNERS[face])
        {
            g.positions.insert(g.positions.end(), {corner[0], corner[1], corner[2]});
            normals.insert(normals.end(), {scene::NORMALS[face][0], scene::NORMALS[face][1], scene::NORMALS[face][2]});
        }
    g.normals = mdlfile::PackDirections(normals);
    mdlfile::SetTexCoords(&g, 1, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1});
    g.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 4, 6, 5, 4, 7, 6};
    g.groupVertexCounts = {8};
    g.groupTransformCounts = {1};
    g.transforms = {0};

    mdlfile::Model m;
    mdlfile::Geometry geometry;
    geometry.layered = {mdlfile::OneTextureMtl(0, mdlfile::SHADER_FLAGS_LIT)};
    geometry.geosets = {g};
    m.geometry = geometry;
    mdlfile::Skeleton k;
    k.tracks.resize(1);
    k.tracks[0].rotTimes = {0, 100000};
    k.tracks[0].rotations = {first, last};
    mdlfile::Sequence q;
    q.id = 3;
    q.end = 100000;
    k.sequences = {q};
    m.skeleton = k;
    m.texturePaths = {u"ridge.dds"};
    return m;
}

struct IWinState
{
    std::u16string modelFile;
    Vec3 lightDirection;
    unsigned control = 0;
    GroundFrame ground;
};
IWinState* s_win = nullptr;

void IWinBuildScene()
{
    CtlStartup();
    s_win->ground.clear = kClear;
    s_win->ground.Create(kWidth, kHeight);
    s_win->control = FrameCreate(0, FRAME_STYLE_VIEWPORT, 5, Ctl3dModelProc, 0, nullptr);
    FrameSetRect(s_win->control, {kControl.x0, kControl.y0}, {kControl.x1 - kControl.x0, kControl.y1 - kControl.y0});
    Ctl3dModelSetModel(s_win->control, s_win->modelFile.c_str());
    const Ctl3dModelLight light = {{255, 255, 255}, 1, s_win->lightDirection, {30, 30, 30}, 0};
    Ctl3dModelSetLight(s_win->control, light);
    Ctl3dModelSetEye(s_win->control, {0, -6, 0});
    Ctl3dModelSetTarget(s_win->control, {0, 0, 0});
    Ctl3dModelPlaySequence(s_win->control, 3, 0);
}

class Ctl3dModelWindow : public FrameWindowFixture
{
protected:
    void TearDown() override
    {
        FrameWindowFixture::TearDown();
        CtlShutdown();
        ModelResetForTests();
        MdlLoadResetForTests();
        s_win = nullptr;
    }

    // The model's pixels in the two halves of the control: how many differ from the clear
    // colour, and their mean brightness.
    struct Half
    {
        unsigned count = 0;
        double brightness = 0;
    };
    struct Shot
    {
        Half left, right;
        unsigned outside = 0;
    };

    void Open(const Vec3& lightDirection, const mdlfile::Model& model = RidgeModel())
    {
        m_state.modelFile = FromUtf8(m_dir.File("ridge.mdl"));
        WriteFileBytes(m_dir.File("ridge.mdl"), mdlfile::Expanded(model));
        const uint32_t grey = scene::GREY;
        WriteFileBytes(m_dir.File("ridge.dds"), ddsfile::OneColour(0xFF000000 | grey << 16 | grey << 8 | grey));
        m_state.lightDirection = lightDirection;
        s_win = &m_state;
        Start(kWidth, kHeight, false, IWinBuildScene);
        for (int i = 0; i < 100 && FrameGetScreenDims().x != kWidth; ++i)
            ScheduleAfter(16);
        ASSERT_FLOAT_EQ(FrameGetScale(), 1);
        ASSERT_EQ(FrameGetScreenDims().y, (float)kHeight);
    }

    // A few frames with the light from this direction, then the window's picture.
    void Capture(const Vec3& lightDirection)
    {
        const Ctl3dModelLight light = {{255, 255, 255}, 1, lightDirection, {30, 30, 30}, 0};
        Ctl3dModelSetLight(m_state.control, light);
        for (int i = 0; i < 10; ++i)
            ScheduleAfter(16);
        m_state.ground.capture = true;
        ScheduleAfter(16);
        m_state.ground.capture = false;
    }
    Shot Draw(const Vec3& lightDirection)
    {
        Capture(lightDirection);
        Shot shot;
        EXPECT_FALSE(m_state.ground.picture.Empty());
        if (m_state.ground.picture.Empty())
            return shot;
        const float middle = (kControl.x0 + kControl.x1) / 2;
        for (float y = 0; y < kHeight; ++y)
            for (float x = 0; x < kWidth; ++x)
            {
                const uint32_t p = m_state.ground.picture.At(x, y);
                if (ColorNear(p, kClear & 0xFFFFFF, 4))
                    continue;
                if (!RectHolds(kControl, x, y))
                {
                    ++shot.outside;
                    continue;
                }
                Half& half = x < middle ? shot.left : shot.right;
                ++half.count;
                half.brightness += (double)((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3;
            }
        for (Half* half : {&shot.left, &shot.right})
            if (half->count)
                half->brightness /= half->count;
        return shot;
    }

    TempDir m_dir;
    IWinState m_state;
};

TEST_F(Ctl3dModelWindow, TheModelShowsInsideTheControlLitFromTheLightsSide)
{
    // A light's direction is the way its light travels. The view puts world +x on the right, so
    // light along +x falls on the -x face, drawn in the left half.
    const Vec3 lights[] = {{1, 0, 0}, {-1, 0, 0}};
    Open(lights[0]);
    for (const Vec3& light : lights)
    {
        SCOPED_TRACE(light.x);
        const Shot shot = Draw(light);
        EXPECT_EQ(shot.outside, 0u) << "pixels drawn outside the control";
        // Seen from -y the ridge is a square of side 2 at 5 to 6 units: over half the control's
        // height, centred in it.
        const unsigned area = (unsigned)((kControl.x1 - kControl.x0) * (kControl.y1 - kControl.y0));
        EXPECT_GT(shot.left.count, area / 8) << "the model in the control's left half";
        EXPECT_GT(shot.right.count, area / 8) << "the model in the control's right half";
        EXPECT_NEAR(shot.left.count, shot.right.count, area / 20) << "centred";
        // The lit face meets the light at 45 degrees: the texture's grey 192 times cos 45 under
        // a white light of intensity 1, give or take the animation's slow turn; the other face
        // gets no light and no ambient.
        const Half& lit = light.x > 0 ? shot.left : shot.right;
        const Half& unlit = light.x > 0 ? shot.right : shot.left;
        EXPECT_NEAR(lit.brightness, 192 * 0.7071, 20) << "the face turned to the light";
        EXPECT_LT(unlit.brightness, 30) << "the face turned away";
        EXPECT_GT(lit.brightness, unlit.brightness + 80) << "the lit side is brighter";
    }
}

// Held in one pose (both rotation keys the scene's turn) under the scene's light, the control's
// rectangle against the reference program's picture (scripts/make-ridge-golden): every channel
// within 2, at most 0.5 % of the pixels beyond, the standard picture tolerance (the faces are flat
// colours; only pixels on their edges may differ). A turn the other way, a mirrored view or light
// from another side moves an edge or swaps the faces' greys far beyond it.
TEST_F(Ctl3dModelWindow, AHeldPoseMatchesTheReferencePicture)
{
    const TurnCodes turn = {scene::TURN[0], scene::TURN[1], scene::TURN[2]};
    const Vec3 light = {scene::LIGHT_DIRECTION[0], scene::LIGHT_DIRECTION[1], scene::LIGHT_DIRECTION[2]};
    Open(light, RidgeModel(turn, turn));
    Capture(light);
    ASSERT_FALSE(m_state.ground.picture.Empty());
    RgbImage got;
    got.width = scene::WIDTH;
    got.height = scene::HEIGHT;
    for (unsigned y = 0; y < scene::HEIGHT; ++y)
        for (unsigned x = 0; x < scene::WIDTH; ++x)
        {
            // Row y of the picture counts down from the control's top edge.
            const uint32_t p = m_state.ground.picture.At(kControl.x0 + (float)x, kControl.y1 - 1 - (float)y);
            for (int shift : {16, 8, 0})
                got.rgb.push_back((uint8_t)(p >> shift));
        }
    EXPECT_TRUE(ImageMatchesGolden(got, std::string(VY_CTL_GOLDEN_DIR) + "/Ctl3dModelRidge.png",
                                   TestOutputFile("Ctl3dModelRidge-failed.png")));
    PngWrite(TestOutputFile("Ctl3dModelRidge.png"), got);
}

} // namespace
