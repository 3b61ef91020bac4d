// The compass's map disc and its turning rose as the player sees them: under the private X server, through the graphics
// core and the OpenGL ES 3 back end. The map is four quarters of solid colour (its chunks), so
// that a probe half way to the rim on each diagonal shows which quarter of the world lies there:
// north up under the lock, and turned with the view without it; the rose's red north point
// turns with it.
// An agent near the player is a dot of its name colour in the rose's hub.
// The pictures go to TestOutput (CompassMap-locked.png, CompassMap-east.png, CompassMap-agent.png).
// Probes sit well inside the quarters, so the DXT1 colours are compared within 8 a channel.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Ui/Compass/Compass.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Gr/Img/ImgDxt.h"

#include "Tests/Support/Png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The map: 12288 x 12288 world units (128 x 128 texels) on the world map's chunks 0 and 1 each
// way, the mission's area starting 64 texels before the chunk edge, so that the world's middle
// is where the four chunks meet. Chunk (x, y) is all kColours[y * 2 + x]; y grows southwards.
constexpr uint32_t kColours[4] = {0xFFC03030, 0xFF30C030, 0xFF3030C0, 0xFFC0C030}; // NW, NE, SW, SE
constexpr Vec2 kCentre = {0, 0};
bool s_locked = true;
Vec2 s_view = {0, 1};
// Agent 2, when there, stands 400 units east of the player, its name cyan.
bool s_withAgent = false;
constexpr Vec2 kAgent = {400, 0};
constexpr uint32_t kAgentColour = 0xFF20E0E0;

std::vector<uint32_t> ISolidBlocks(uint32_t argb)
{
    uint32_t texels[16];
    std::fill(texels, texels + 16, argb);
    uint32_t block[2];
    ImgDxtEncodeDxt1Quick(block, texels);
    std::vector<uint32_t> out;
    for (unsigned i = 0; i < 128 * 128; ++i)
        out.insert(out.end(), {block[0], block[1]});
    return out;
}

const CompassMapSource s_source = {
    [] { return Rect{-6144, -6144, 6144, 6144}; },
    [] { return 2u; },
    [] { return 0u; },
    [] { return CompassTexelRect{448, 448, 576, 576}; },
    [](uint32_t, uint32_t x, uint32_t y, char16_t name[8])
    {
        name[0] = u'c';
        name[1] = (char16_t)(u'0' + x);
        name[2] = (char16_t)(u'0' + y);
        name[3] = 0;
        return true;
    },
    [](const char16_t* name, CompassMapImage* out)
    {
        if (name[0] != u'c' || name[1] > u'1' || name[2] > u'1')
            return false;
        *out = {512, 512, ISolidBlocks(kColours[(name[2] - u'0') * 2 + (name[1] - u'0')])};
        return true;
    },
};

const CompassWorld s_world = {
    [] { return 1u; },
    [](uint32_t agent) { return agent == 1 || (agent == 2 && s_withAgent); },
    [](uint32_t agent) { return agent == 2 ? kAgent : kCentre; },
    [] { return s_view; },
    [] { return s_locked; },
    [](uint32_t query, std::vector<uint32_t>* out)
    {
        out->clear();
        if (query == 0x801 && s_withAgent)
            out->push_back(2);
    },
    [](uint32_t agent) { return agent == 2 ? kAgentColour : 0xFFFFFFFFu; },
    [] { return 0u; },
    [](uint32_t*, Vec2*) { return false; },
    [](uint32_t, unsigned, const CompassKnot*) {},
    [] { return 0u; },
    [](unsigned*, CharMarker*) { return 0; },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    &s_source,
};

// The picture of the party's marks: the world above, with the party flag already placed 2250
// units south-east of the player.
constexpr Vec2 kFlag = {1591, -1591};
CompassWorld IMarksWorld()
{
    CompassWorld w = s_world;
    w.placedFlag = [](unsigned flag, Vec2* at) {
        *at = kFlag;
        return flag == 0;
    };
    return w;
}
const CompassWorld s_marksWorld = IMarksWorld();

constexpr unsigned kWidth = 256, kHeight = 282; // the compass's height is 1.1 x its width

// The dots' art: 64 x 64, a white round dot in the top left quarter, a diamond beside it.
std::vector<uint32_t> IDotsArt()
{
    std::vector<uint32_t> dots(64 * 64, 0);
    for (unsigned y = 0; y < 31; ++y)
        for (unsigned x = 0; x < 64; ++x)
        {
            const float dx = (float)(x % 32) + 0.5f - 16, dy = (float)y + 0.5f - 15.5f;
            if (x < 32 ? dx * dx + dy * dy < 144 : std::fabs(dx) + std::fabs(dy) < 12)
                dots[y * 64 + x] = 0xFFFFFFFF;
        }
    return dots;
}

// What a mark drawn by adding its colour (times its art's alpha) makes of a colour under it.
uint32_t IAdded(uint32_t under, uint32_t mark)
{
    uint32_t out = 0xFF000000;
    for (unsigned shift : {0u, 8u, 16u})
        out |= std::min(255u, (under >> shift & 0xFF) + (mark >> shift & 0xFF)) << shift;
    return out;
}

// Whether `got` is `under` with at least a quarter of a pale yellow mark added: red and green
// raised, blue (the mark has little) not. A ribbon about a pixel wide covers no pixel whole.
bool IYellowAdded(uint32_t got, uint32_t under)
{
    const auto ch = [](uint32_t c, unsigned shift) { return (int)(c >> shift & 0xFF); };
    return ch(got, 16) >= ch(under, 16) + 0x40 && ch(got, 8) >= ch(under, 8) + 0x40 &&
           std::abs(ch(got, 0) - ch(under, 0)) <= 24;
}

class CompassMapWindow : public uiwin::UiWindowFixture
{
protected:
    void TearDown() override
    {
        UiWindowFixture::TearDown();
        CtlShutdown();
        CompassSetWorld(nullptr);
        s_withAgent = false;
    }

    // The colour at a point of the disc: `along` of its drawn radius toward frame direction `dir`.
    // The disc is found in the picture (everything not black: the map and its rim), which keeps
    // the probes independent of how the frame system sizes the compass.
    uint32_t At(Vec2 dir, float along)
    {
        const frwin::WindowPicture& p = m_ground.picture;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1, y1 = -1;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x)
                if (p.At((float)x, (float)y) & 0xE0E0E0)
                    x0 = std::fmin(x0, (float)x), x1 = std::fmax(x1, (float)x), y0 = std::fmin(y0, (float)y),
                    y1 = std::fmax(y1, (float)y);
        EXPECT_GT(x1 - x0, 40) << "no disc drawn";
        const float r = (x1 - x0) / 2 * along;
        return p.At((x0 + x1) / 2 + dir.x * r, (y0 + y1) / 2 + dir.y * r);
    }

    void ExpectColour(uint32_t got, uint32_t want, const char* where)
    {
        for (unsigned shift : {0u, 8u, 16u})
            EXPECT_NEAR((int)(got >> shift & 0xFF), (int)(want >> shift & 0xFF), 8)
                << where << std::hex << ": " << got << " against " << want;
    }

    void ShowCompass(const CompassWorld& world = s_world, std::function<void()> then = nullptr)
    {
        CompassSetWorld(&world);
        Show(m_ground, kWidth, kHeight, [this, then] {
            m_ground.Create(kWidth, kHeight);
            m_compass = FrameCreate(m_ground.frame, 0, 1, CompassFrameProc, 0, nullptr);
            FrameSetRect(m_compass, {0, 0}, {(float)kWidth, (float)kHeight});
            if (then)
                then();
        });
    }

    // The colour at a world offset from the player, drawn `up` and `right` picture pixels from
    // that point (under the lock north is up). The disc is found as in At; its drawn radius is
    // the map's 0.40625 of the square's side and the rim's 0.03.
    // Whether a pixel of about that colour (within 40 a channel: small marks blend with the map at
    // their edges) lies within `reach` pixels of a world point's place, `right` and `up` from it.
    bool NearWorld(Vec2 world, uint32_t want, float right = 0, float up = 0, int reach = 3)
    {
        return NearWorldWhere(world, [want](uint32_t got) {
            bool close = true;
            for (unsigned shift : {0u, 8u, 16u})
                close = close && std::abs((int)(got >> shift & 0xFF) - (int)(want >> shift & 0xFF)) <= 40;
            return close;
        }, right, up, reach);
    }
    bool NearWorldWhere(Vec2 world, const std::function<bool(uint32_t)>& match, float right = 0, float up = 0,
                        int reach = 3)
    {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (match(AtWorld(world, right + (float)dx, up + (float)dy)))
                    return true;
        return false;
    }

    uint32_t AtWorld(Vec2 world, float right = 0, float up = 0)
    {
        const frwin::WindowPicture& p = m_ground.picture;
        float x0 = 1e9f, x1 = -1, y0 = 1e9f, y1 = -1;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x)
                if (p.At((float)x, (float)y) & 0xE0E0E0)
                    x0 = std::fmin(x0, (float)x), x1 = std::fmax(x1, (float)x), y0 = std::fmin(y0, (float)y),
                    y1 = std::fmax(y1, (float)y);
        const float side = m_side = (x1 - x0 + 1) / (2 * (0.40625f + 0.03f));
        const float scale = side * 0.40625f / 4500;
        return p.At((x0 + x1) / 2 + world.x * scale + right, (y0 + y1) / 2 + world.y * scale + up);
    }

    // Probes on the diagonals, 70 % of the way to the rim (clear of the rose's star and the glass's
    // light band); each expected colour is the quarter of the world that lies there. The rose's red
    // north point lies toward `north`.
    void Check(bool locked, Vec2 view, uint32_t upRight, uint32_t downRight, uint32_t downLeft, uint32_t upLeft,
               Vec2 north, const char* name)
    {
        if (!m_started)
            GTEST_SKIP() << "no X server";
        s_locked = locked;
        s_view = view;
        ShowCompass();
        const std::string file = TestOutputFile(std::string("CompassMap-") + name + ".png");
        PngWrite(file, m_ground.picture.Rgb());
        const float d = std::sqrt(0.5f);
        ExpectColour(At({d, d}, 0.7f), upRight, "up-right");
        ExpectColour(At({d, -d}, 0.7f), downRight, "down-right");
        ExpectColour(At({-d, -d}, 0.7f), downLeft, "down-left");
        ExpectColour(At({-d, d}, 0.7f), upLeft, "up-left");
        // The star's points are narrow and the pale ones translucent: the north one is red, the
        // south one pale (every channel above 150), whatever the map under them.
        const auto channel = [](uint32_t c, unsigned shift) { return (int)(c >> shift & 0xFF); };
        const uint32_t n = At(north, 0.3f), south = At({-north.x, -north.y}, 0.3f);
        EXPECT_TRUE(channel(n, 16) > 180 && channel(n, 8) < 100 && channel(n, 0) < 100) << std::hex << n;
        EXPECT_TRUE(channel(south, 16) > 150 && channel(south, 8) > 150 && channel(south, 0) > 150) << std::hex << south;
        if (HasFailure())
            ADD_FAILURE() << "see " << file;
    }

    frwin::GroundFrame m_ground;
    unsigned m_compass = 0;
    float m_side = 0; // of the compass's square, as last found in the picture
};

} // namespace

// Under the lock north is up whatever the view: up-right is the north-east quarter, and so on.
TEST_F(CompassMapWindow, LockedTheDiscShowsNorthUp)
{
    Check(true, {1, 0}, kColours[1], kColours[3], kColours[2], kColours[0], {0, 1}, "locked");
}

// Looking east, east is up: up-right is the south-east quarter, up-left the north-east one.
TEST_F(CompassMapWindow, UnlockedTheDiscTurnsWithTheView)
{
    Check(false, {1, 0}, kColours[3], kColours[2], kColours[0], kColours[1], {-1, 0}, "east");
}

// The nearest agents' dots lie in the rose's hub: an agent 400 units east is a dot in its name
// colour (the dots' art white where drawn) 0.089 of the way to the rim, over the rose and the map.
TEST_F(CompassMapWindow, ANearAgentsDotShowsInItsNameColourThroughTheRosesHub)
{
    if (!m_started)
        GTEST_SKIP() << "no X server";
    m_archive.Put(50465, uicontent::Tga32(64, 64, IDotsArt()));
    s_locked = true;
    s_view = {0, 1};
    s_withAgent = true;
    ShowCompass();
    const std::string file = TestOutputFile("CompassMap-agent.png");
    PngWrite(file, m_ground.picture.Rgb());
    ExpectColour(At({1, 0}, kAgent.x / 4500), kAgentColour, "the dot");
    if (HasFailure())
        ADD_FAILURE() << "see " << file;
}

// The party's marks over the map, north up: the party flag placed before the compass was made (the
// kit's flag art: a blue pennant on a pole whose foot is the flag's point), a ping a party member
// made (its spot, white art tinted magenta, added to the map at its point) and a guide path (a
// ribbon across the dots' round dot, tinted pale yellow and added to the map) each where their
// world points lie; the ping's wave art is clear here. Probes, not a golden: the map's
// DXT1 texels and the face's art make the picture, which no small reference program redraws
// exactly; each probe sits inside a mark wider than the probe's error.
TEST_F(CompassMapWindow, TheFlagAPingAndAGuidePathLieWhereTheirWorldPointsAre)
{
    if (!m_started)
        GTEST_SKIP() << "no X server";
    s_locked = true;
    s_view = {0, 1};
    m_archive.Put(50465, uicontent::Tga32(64, 64, IDotsArt()));
    m_archive.Put(50468, uicontent::Tga32(32, 32, std::vector<uint32_t>(32 * 32, 0xFFFFFFFF)));
    m_archive.Put(49225, uicontent::Tga32(64, 64, std::vector<uint32_t>(64 * 64, 0)));
    const Vec2 guide[2] = {{-3500, -1000}, {-500, -1000}};
    ShowCompass(s_marksWorld, [this, &guide] {
        const CompassGuidePath path = {2, guide};
        FrameSendMsg(m_compass, COMPASS_MSG_GUIDE_PATH, (uintptr_t)&path, 0);
        const uint32_t ping[3] = {16, 16, 0xFFFF00FF}; // knots: world (1536, 1536)
        FrameBroadcastMsg(COMPASS_UI_MSG_PING, (uintptr_t)ping, 0);
    });
    const std::string file = TestOutputFile("CompassMap-marks.png");
    PngWrite(file, m_ground.picture.Rgb());
    AtWorld({0, 0}); // finds the disc
    // The frame system draws this compass about 80 pixels across: a pixel is some 135 world
    // units, the pennant about 4 x 3 pixels, so each mark is looked for within 3 pixels.
    const float side = m_side;
    const float cell = side * 32 / 256; // the flag's square; the kit's pennant 0.25 right of and
                                        // 0.27 above its foot, the square's middle
    EXPECT_TRUE(NearWorld(kFlag, 0xFF40A0FF, cell * 0.25f, cell * 0.27f)) << "the flag";
    // The marks add to what lies under them, seen beside them in the same quarter of the map.
    const uint32_t ping = IAdded(AtWorld({1536 + 900, 1536 + 900}), 0xFFFF00FF);
    const uint32_t map = AtWorld({-2000, -2200});
    const auto path = [map](uint32_t got) { return IYellowAdded(got, map); };
    EXPECT_TRUE(NearWorld({1536, 1536}, ping)) << "the ping";
    EXPECT_TRUE(NearWorldWhere({-2000, -1000}, path)) << "the guide path";
    // None of them where the others are, nor beside them: there the map's quarters show.
    EXPECT_FALSE(NearWorld({1536, 1536}, 0xFF40A0FF)) << "no flag at the ping";
    EXPECT_FALSE(NearWorld({kFlag.x - 1400, kFlag.y - 1400}, 0xFF40A0FF)) << "no flag south-east of it";
    EXPECT_FALSE(NearWorld({1536 + 900, 1536 + 900}, ping)) << "no ping north-east of it";
    EXPECT_FALSE(NearWorldWhere({-2000, -2200}, path)) << "no path south of it";
    ExpectColour(AtWorld({kFlag.x + 900, kFlag.y - 900}), kColours[3], "beside the flag");
    ExpectColour(AtWorld({-2000, -2200}), kColours[2], "beside the path");
    if (HasFailure())
        ADD_FAILURE() << "see " << file;
}
