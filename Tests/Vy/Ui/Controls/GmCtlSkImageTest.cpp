// The skill image control with its texture cache, clock and overlay effects: the geometry and
// colour tables, the requirement rules against a fake world, the cache's use order, the overlay
// rules on live frames of the recording back end, and the effects' timings.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Tests/Support/Ui/UiContent.h"
#include "Vy/Ui/Controls/GmClock.h"
#include "Vy/Ui/Controls/GmCtlSkImage.h"
#include "Vy/Ui/Controls/GmCtlSkProgress.h"
#include "Vy/Ui/Controls/GmCtlTextureCache.h"

#include "Engine/Gr/GrDynaset.h"
#include "Engine/Gr/GrMaterialVocab.h"
#include "Engine/Gr/GrModel.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Mission/MissionCli.h"

#include "Base/Rtl/Prop.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

using namespace uitest;

// The first skill row that satisfies a test, or 0.
template <typename F> uint32_t IFindSkill(F test)
{
    // The search starts at row 1, so a result of 0 can only mean that no row matched. Ids for
    // which ConstSkillGetData returns null are passed over, so a test may use its row without
    // checking it.
    for (uint32_t s = 1; s < SKILLS; ++s)
        if (const ConstSkillData* row = ConstSkillGetData(s); row && test(*row))
            return s;
    return 0;
}

// What the callbacks of FAKE_WORLD answer. The defaults describe a player who controls agent 50,
// has no target, is not an observer and has weapon type 0. A test sets up a case by assigning a
// whole IFakeWorld, so nothing carries over from the case before.
struct IFakeWorld
{
    uint32_t target = 0;
    uint32_t allegiance = 3;
    uint32_t comboStage = 0;
    uint32_t flags = 0;
    // The requirement rows depend on this number: agent 50 is the player's own agent there and 51
    // is somebody else's.
    uint32_t controlled = 50;
    bool observer = false;
    uint32_t weaponType = 0;
};

// Shared by both fixtures that install FAKE_WORLD. Each of them resets it in SetUp.
IFakeWorld s_fake;

// The lambdas capture nothing and read s_fake when they are called, so a test can change the world
// after it is installed without installing it again. The initializer is positional: the lambdas
// must stay in the order of GmSkImageWorld's members, and several share a signature, so a swap
// would still compile.
const GmSkImageWorld FAKE_WORLD = {
    [] { return s_fake.target; },
    [](uint32_t agent) { return agent != 0; },
    [](uint32_t) { return s_fake.allegiance; },
    [](uint32_t) { return s_fake.comboStage; },
    [](uint32_t) { return s_fake.flags; },
    [] { return s_fake.controlled; },
    [] { return s_fake.observer; },
    [](uint32_t agent) { return agent ? 900u : 0u; },
    [](uint32_t) { return s_fake.weaponType; },
};

// For tests that need the constant tables and the fake world but no live frames. The tables are
// started once for the suite, while the world is installed anew for each test.
class GmSkImageTables : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ConstStartup(); }
    void SetUp() override
    {
        s_fake = {};
        GmSkImageSetWorld(&FAKE_WORLD);
    }
    // The world is a global setting, so it is taken out again; otherwise a later test in the same
    // process would still be answered by the fake.
    void TearDown() override { GmSkImageSetWorld(nullptr); }
};

} // namespace

TEST_F(GmSkImageTables, GeosetAndTintFollowTheSkillsKindEliteFlagAndStyle)
{
    struct Row
    {
        const char* what;
        uint32_t skill;
        bool typed;
        unsigned geoset;
        uint32_t tint;
    };
    // Finds a skill of a type with or without the elite bit (0x4 of flags). A negative profession
    // accepts any; otherwise the only question is whether it is 10. So kind(6, 0, false) accepts a
    // type 6 row of any profession but 10, not just profession 0. The result is 0 when there is no
    // such row.
    const auto kind = [](uint32_t type, int profession, bool elite) {
        return IFindSkill([=](const ConstSkillData& r) {
            return r.type == type && (profession < 0 || (profession == 10) == (r.profession == 10)) &&
                   ((r.flags & 0x4) != 0) == elite;
        });
    };
    const uint32_t other = IFindSkill([](const ConstSkillData& r) {
        return r.type != 4 && r.type != 6 && r.type != 8 && !(r.flags & 0x4);
    });
    // Without a typed frame the geoset is 8, or 9 for an elite, even for a type 8 skill. With one,
    // the type picks the even geoset and elite adds one: type 8 gives 0 and 1, and type 6 of
    // profession 10 gives 11 when elite. The elite bit leaves the tint as it is in both type 8
    // rows.
    const Row rows[] = {
        {"no skill", 0, true, 8, 0xFFFFFFFF},
        {"plain frame", kind(8, -1, false), false, 8, 0xFFC3C1BB},
        {"plain frame, elite", kind(8, -1, true), false, 9, 0xFFC3C1BB},
        {"type 8", kind(8, -1, false), true, 0, 0xFFDFB13E},
        {"type 8 elite", kind(8, -1, true), true, 1, 0xFFDFB13E},
        {"type 6", kind(6, 0, false), true, 2, 0xFFA8D438},
        {"type 6 profession 10 elite", kind(6, 10, true), true, 11, 0xFFBE9F49},
        {"type 4", kind(4, -1, false), true, 4, 0xFFE93DB5},
        {"other type", other, true, 6, 0xFF4E9C49},
    };
    for (const Row& row : rows)
    {
        // kind and other yield 0 when nothing matches, and skill 0 has the answers of the first
        // row, so such a row would fail for the wrong reason. Only the row that means skill 0 may
        // pass it on.
        if (row.skill == 0 && std::string(row.what) != "no skill")
            continue; // the tables hold no such skill
        EXPECT_EQ(GmSkImageGeoset(row.skill, row.typed), row.geoset) << row.what;
        EXPECT_EQ(GmSkImageTint(row.skill, row.typed), row.tint) << row.what;
    }
    // The order of the cells in the art is not the order of the geosets: geoset 0 shows cell 4 and
    // geoset 8 shows cell 0. A plain geoset and its elite neighbour stay side by side, as in 6 and
    // 7, which show cells 2 and 3.
    const unsigned cells[GM_SKIMG_GEOSETS] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};
    for (unsigned g = 0; g < GM_SKIMG_GEOSETS; ++g)
        EXPECT_EQ(GmSkImageFramesCell(g), cells[g]);
}

TEST_F(GmSkImageTables, TheQuadInsetsTheIconBySixteenthsAndTheFrameCellByHalfATexel)
{
    // Geoset 11 shows frames cell 11: column 3, row 2, pixels (168, 112) to (224, 168).
    GmSkImageVertex v[4];
    GmSkImageQuad(11, v);
    // The art is 256 texels on a side. The cell from 168 to 224 is read from 168.5 to 223.5, the
    // centres of its outermost texels, so filtering does not blend in the neighbouring cell.
    const float u0 = 168.5f / 256, u1 = 223.5f / 256, vTop = 112.5f / 256, vBottom = 167.5f / 256;
    // The corners go left to right, first at y 0 and then at y 1. Texture v runs against y, so the
    // corners at y 0 take the larger v. The icon's 0.0625 and 0.9375 are 1/16 and 15/16.
    const GmSkImageVertex want[4] = {
        {0, 0, 0, 0.0625f, 0.9375f, u0, vBottom},
        {1, 0, 0, 0.9375f, 0.9375f, u1, vBottom},
        {0, 1, 0, 0.0625f, 0.0625f, u0, vTop},
        {1, 1, 0, 0.9375f, 0.0625f, u1, vTop},
    };
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, want[i].y) << i;
        EXPECT_FLOAT_EQ(v[i].u0, want[i].u0) << i;
        EXPECT_FLOAT_EQ(v[i].v0, want[i].v0) << i;
        EXPECT_FLOAT_EQ(v[i].u1, want[i].u1) << i;
        EXPECT_FLOAT_EQ(v[i].v1, want[i].v1) << i;
    }
}

// The kit's frames art as the skill image reads it: over each geoset's frame cell an opaque ring at
// the cell's edge and a transparent middle (the icon blends under it and must show through), so at
// least two thirds of every cell lets the icon through.
TEST_F(GmSkImageTables, EachFrameCellOfTheArtIsARingRoundATransparentMiddle)
{
    const uicontent::ArtSpec* art = uicontent::FindArt(GM_SKIMG_ART_FRAMES);
    ASSERT_TRUE(art);
    ASSERT_EQ(art->width, 256u);
    ASSERT_EQ(art->height, 256u);
    const std::vector<uint32_t> px = uicontent::ArtPixels(*art);
    // Pixels are ARGB with alpha in the top byte, stored row by row.
    const auto alpha = [&](unsigned x, unsigned y) { return px[(size_t)y * 256 + x] >> 24; };
    for (unsigned g = 0; g < GM_SKIMG_GEOSETS; ++g)
    {
        SCOPED_TRACE(g);
        GmSkImageVertex v[4];
        GmSkImageQuad(g, v);
        // Rounding outwards undoes the half texel inset of the quad: for geoset 11, 168.5 goes
        // down to 168 and 223.5 up to 224, which gives back the whole cell of 56. Corners 0 and 1
        // hold the left and right edge, corners 2 and 0 the top and bottom.
        const unsigned x0 = (unsigned)std::floor(v[0].u1 * 256), x1 = (unsigned)std::ceil(v[1].u1 * 256);
        const unsigned y0 = (unsigned)std::floor(v[2].v1 * 256), y1 = (unsigned)std::ceil(v[0].v1 * 256);
        ASSERT_EQ(x1 - x0, 56u);
        ASSERT_EQ(y1 - y0, 56u);
        unsigned clear = 0;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x)
                clear += alpha(x, y) == 0;
        // Two thirds written in whole numbers: of the 3136 texels in a cell at least 2091 must be
        // fully transparent. A faint alpha of 1 does not count as clear.
        EXPECT_GE(clear * 3, 56u * 56u * 2);
        // Only the outermost line of texels on each side has to be opaque; how thick the ring is
        // beyond that is bounded by the count of clear texels above.
        for (unsigned i = 0; i < 56; ++i)
        {
            EXPECT_EQ(alpha(x0 + i, y0), 255u) << i;
            EXPECT_EQ(alpha(x0 + i, y1 - 1), 255u) << i;
            EXPECT_EQ(alpha(x0, y0 + i), 255u) << i;
            EXPECT_EQ(alpha(x1 - 1, y0 + i), 255u) << i;
        }
        EXPECT_EQ(alpha((x0 + x1) / 2, (y0 + y1) / 2), 0u);
    }
}

// The overlays lie over the icon (the usable sheen over every usable slot on a game map, the marks,
// the pending and highlight animations): every art file they draw from is in the kit at the size
// its image list reads, and each image it shows lets the icon through (a missing file draws as an
// opaque black square over the icon). What lets it through depends on how the list draws: a
// blending list needs transparent texels, a list that multiplies the icon by the art (L.C) white
// ones and one that doubles the product (2.L.C) mid-grey ones; transparent black there blackens
// the icon.
TEST_F(GmSkImageTables, EveryOverlayArtIsInTheKitAndLetsTheIconThrough)
{
    // Tells whether a texel leaves the icon under it unchanged, for the way its list draws. An
    // operation other than the two multiplying ones is taken as blending and judged by alpha
    // alone.
    const auto through = [](uint32_t texOp, uint32_t argb) {
        const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        if (texOp == GR_TEXOP_MODULATE)
            return r == 255 && g == 255 && b == 255;
        // Doubling needs a factor of one half, which 8 bits cannot hold exactly: 2 * 127 / 255 is
        // just under 1 and 2 * 128 / 255 just over, so both pass. The channels must be equal, or
        // the icon would take on a tint.
        if (texOp == GR_TEXOP_MODULATE_2X)
            return r == g && g == b && (r == 127 || r == 128);
        return (argb >> 24) == 0;
    };
    unsigned count = 0;
    const GmSkOverlayArt* overlays = GmSkImageGetOverlayArts(&count);
    // With an empty list the loop below would check nothing and the test would pass.
    ASSERT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i)
    {
        const GmSkOverlayArt& o = overlays[i];
        SCOPED_TRACE(testing::Message() << "art " << o.art);
        const uicontent::ArtSpec* art = uicontent::FindArt(o.art);
        ASSERT_TRUE(art) << "not in the kit";
        ASSERT_EQ(art->width, o.artWidth);
        ASSERT_EQ(art->height, o.artHeight);
        const unsigned columns = o.artWidth / o.imageWidth;
        // The sheet must have a cell for every image of the list. Without this the pixel loops
        // could run past the last row of the art.
        ASSERT_GE(columns * (o.artHeight / o.imageHeight), o.count);
        const std::vector<uint32_t> px = uicontent::ArtPixels(*art);
        for (unsigned image = 0; image < o.count; ++image)
        {
            // Images are numbered along the rows: in a sheet of 4 columns, image 5 would lie in
            // column 1 of row 1. The operators bind from left to right, so the column or row is
            // found first and then scaled.
            const unsigned x0 = image % columns * o.imageWidth, y0 = image / columns * o.imageHeight;
            unsigned clear = 0;
            for (unsigned y = y0; y < y0 + o.imageHeight; ++y)
                for (unsigned x = x0; x < x0 + o.imageWidth; ++x)
                    clear += through(o.texOp, px[(size_t)y * o.artWidth + x]);
            EXPECT_GE(clear * 3, o.imageWidth * o.imageHeight * 2) << "image " << image;
            // The centre is checked on its own, because a mark covering the middle could still
            // leave two thirds of the image clear.
            EXPECT_TRUE(through(o.texOp, px[(size_t)(y0 + o.imageHeight / 2) * o.artWidth + x0 + o.imageWidth / 2]))
                << "image " << image;
        }
    }
}

TEST_F(GmSkImageTables, RequirementsMarkTheLinksAndWeaponsByTheRules)
{
    // Each of the two skills has one kind of requirement and not the other, so a row below can
    // only fail by the rule it names. The masks 0x1F and 0xFF cut out the bits that the rules look
    // at.
    const uint32_t comboSkill = IFindSkill([](const ConstSkillData& r) {
        return (r.requirement & 0x1F) == 0x2 && !(r.weaponType & 0xFF);
    });
    const uint32_t weaponSkill = IFindSkill([](const ConstSkillData& r) {
        return (r.weaponType & 0xFF) == 0x01 && !(r.requirement & 0x1F);
    });
    // Unlike the mask rows further down, these skills may not be skipped: with skill 0 the rows
    // would not test the rules at all.
    ASSERT_NE(comboSkill, 0u);
    ASSERT_NE(weaponSkill, 0u);
    struct Row
    {
        const char* what;
        uint32_t skill, agent;
        bool warn;
        IFakeWorld world;
        uint32_t required, weapon, failed;
    };
    IFakeWorld staged;
    staged.target = 7;
    staged.comboStage = 1; // satisfies 0x2
    IFakeWorld ally = staged;
    // Only the allegiance differs from the staged world: the target still has the right combo
    // stage, but with allegiance 1 in place of 3 it no longer satisfies the skill.
    ally.allegiance = 1;
    IFakeWorld sword;
    // The world reports a weapon type, not a bit of the mask: type 2 satisfies the mask 0x01,
    // while type 5 does not.
    sword.weaponType = 2;
    IFakeWorld axe;
    axe.weaponType = 5;
    IFakeWorld watching = axe;
    watching.observer = true;
    // In the expected columns 6 means no required link and 9 no weapon mark. The two rules treat a
    // missing warning differently: an unmet combo still shows its link (1) but does not count as
    // failed, while a wrong weapon shows nothing at all.
    const Row rows[] = {
        {"combo, no target, plain", comboSkill, 50, false, {}, 1, 9, 0},
        {"combo, no target, warn", comboSkill, 50, true, {}, 1, 9, 1},
        {"combo met, warn", comboSkill, 50, true, staged, 6, 9, 0},
        {"combo on an ally does not count", comboSkill, 50, true, ally, 1, 9, 1},
        {"combo of another agent", comboSkill, 51, true, {}, 6, 9, 0},
        {"weapon held, warn", weaponSkill, 50, true, sword, 6, 9, 0},
        {"wrong weapon, warn", weaponSkill, 50, true, axe, 6, 0, 1},
        {"wrong weapon, plain", weaponSkill, 50, false, axe, 6, 9, 0},
        {"an observer never fails", weaponSkill, 50, true, watching, 6, 9, 0},
        {"no agent", weaponSkill, 0, true, axe, 6, 9, 0},
    };
    for (const Row& row : rows)
    {
        // Must come before the call, as the callbacks read s_fake while GmSkImageEvaluate runs.
        s_fake = row.world;
        const GmSkImageMarks m = GmSkImageEvaluate(row.skill, row.agent, row.warn);
        EXPECT_EQ(m.required, row.required) << row.what;
        EXPECT_EQ(m.weapon, row.weapon) << row.what;
        EXPECT_EQ(m.failed, row.failed) << row.what;
    }
    EXPECT_EQ(GmSkImageEvaluate(0, 50, true).provided, GM_SKIMG_COMBO_NONE);

    // The weapon mark of a mask: 0xB9 gives 4, 0x46 gives 5, else the first bit in order.
    struct MaskRow
    {
        uint32_t mask, weapon;
    };
    // A group counts only when all its bits are there: 0x08, 0x30 and 0x80 each share bits with
    // 0xB9 and still do not give 4. 0xFF holds both groups and gives 4, so 0xB9 is tried before
    // 0x46.
    const MaskRow masks[] = {{0xB9, 4}, {0xFF, 4}, {0x46, 5}, {0x08, 2}, {0x30, 3}, {0x80, 8}};
    s_fake = {};
    for (const MaskRow& m : masks)
    {
        const uint32_t skill = IFindSkill([&](const ConstSkillData& r) { return (r.weaponType & 0xFF) == m.mask; });
        // The skill tables need not hold every mask; one that no skill has is left out rather than
        // failed.
        if (!skill)
            continue;
        EXPECT_EQ(GmSkImageEvaluate(skill, 50, true).weapon, m.weapon) << std::hex << m.mask;
    }
}

TEST(GmSkEffects, AdrenalineBlinksFasterAsItsTimerRunsOutAndStaysHiddenAtZero)
{
    GmSkAdrenalineBlink blink;
    GmSkAdrenalineStart(&blink, 10);
    const float dt = 1.0f / 1024; // exact in binary, so the times below add up exactly
    std::vector<float> toggles;
    float t = 10;
    // The timer needs 10 * 1024 ticks to run out. The bound of 12 seconds' worth only stops the
    // loop if t should fail to reach zero.
    for (int i = 0; i < 12 * 1024 && t > 0; ++i)
    {
        const uint32_t before = blink.blink;
        GmSkAdrenalineTick(&blink, dt);
        t -= dt;
        // A toggle is recorded as the time left, so the list falls from about 4 towards 0. The
        // change made on reaching zero is not part of the rhythm and is left out.
        if (blink.blink != before && blink.timer > 0)
            toggles.push_back(blink.timer);
    }
    ASSERT_GE(toggles.size(), 10u);
    // Started at 10, the blink does nothing for the first six seconds and toggles first with 4
    // seconds left. The tolerance of two ticks allows for a toggle landing on the tick after its
    // time.
    EXPECT_NEAR(toggles[0], 4.0f, 2 * dt);
    // While more than 8/3 s remain the toggles come every third of a second.
    for (size_t i = 1; i < toggles.size() && toggles[i] > 8.0f / 3; ++i)
        EXPECT_NEAR(toggles[i - 1] - toggles[i], 1.0f / 3, 2 * dt) << i;
    // Then every eighth of the time left, but never faster than every sixteenth of a second.
    for (size_t i = 1; i < toggles.size(); ++i)
    {
        // The two rules meet at 8/3 seconds, where an eighth of the time left is also 1/3. The
        // margin of 0.01 keeps out a gap that starts right at the change. With 2 seconds left the
        // gap is 0.25, and from 0.5 seconds on it stays at 0.0625.
        if (toggles[i - 1] < 8.0f / 3 - 0.01f)
        {
            EXPECT_NEAR(toggles[i - 1] - toggles[i], std::max(toggles[i - 1] / 8, 0.0625f), 2 * dt) << i;
        }
    }
    EXPECT_EQ(blink.blink, 1u);
    // A tick after the end reports that nothing is running and leaves the state hidden, so the
    // blink cannot start again by itself.
    EXPECT_FALSE(GmSkAdrenalineTick(&blink, 1));
    EXPECT_EQ(blink.blink, 1u);
}

TEST(GmSkEffects, RequirementMarkersWeaponHidesTheRequiredLink)
{
    const float w = 56, h = 56;
    GmSkMark marks[2];
    // W = 4 and R = 2: the provided and weapon markers only.
    unsigned n = GmSkRequirementMarks({3, 2, 4, 1}, w, h, marks);
    // The count is what tells the caller how many entries are valid; an entry beyond it may hold a
    // mark from an earlier call, since the array is reused here.
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(marks[0].list, 0u);
    EXPECT_EQ(marks[0].image, 2u);
    // 24 is 56 - 32, so the mark starts 32 short of the far edges.
    EXPECT_FLOAT_EQ(marks[0].rect.x0, 24);
    EXPECT_FLOAT_EQ(marks[0].rect.y0, 24);
    EXPECT_EQ(marks[1].list, 2u);
    EXPECT_EQ(marks[1].image, 5u);
    // The negative value is intended: the weapon mark reaches 8 beyond the edge of the control.
    EXPECT_FLOAT_EQ(marks[1].rect.y0, -8);
    EXPECT_FLOAT_EQ(marks[1].rect.x1, 21);
    // No weapon: the required link, image by R.
    n = GmSkRequirementMarks({6, 0, 9, 1}, w, h, marks);
    // The marks are packed from the front: with nothing provided (6), the required link takes
    // entry 0, so a reader must go by the list member and not by the position.
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(marks[0].list, 1u);
    EXPECT_EQ(marks[0].image, 3u);
    EXPECT_FLOAT_EQ(marks[0].rect.x1, 32);
    EXPECT_EQ(GmSkRequirementMarks({6, 6, 9, 0}, w, h, marks), 0u);
}

TEST(GmSkEffects, ProgressValuesAndFlashPose)
{
    // Both start at 1, a value none of the calls below should leave, so an output that was not
    // written shows up.
    uint32_t value = 1;
    float rate = 1;
    // An infinite first argument means full and at rest: the whole range as the value and no rate.
    // A zero in the second argument gives 0 instead of a division by zero. In the ordinary case 1
    // of 3 over 10000 gives 3333.3, kept as 3333, and a rate of 10000 / 3.
    GmSkProgressValue(INFINITY, 5, 10000, &value, &rate);
    EXPECT_EQ(value, 10000u);
    EXPECT_EQ(rate, 0);
    GmSkProgressValue(3, 0, 10000, &value, &rate);
    EXPECT_EQ(value, 0u);
    GmSkProgressValue(1, 3, 10000, &value, &rate);
    EXPECT_EQ(value, 3333u);
    EXPECT_FLOAT_EQ(rate, 10000.0f / 3);

    struct Row
    {
        float t;
        uint8_t brightness;
        float scale0, scale2, angle0;
    };
    const float pi = 3.14159265f;
    // Scales and angle move evenly over three seconds. At 0.15 the share is 0.05, so the first
    // scale is 1 - 0.25 * 0.05 = 0.9875 and the third 1.5 - 0.75 * 0.05 = 1.4625. Brightness does
    // not: it is already half up at 0.15, full at 1.5 and gone at 3.
    const Row rows[] = {
        {0, 0, 1, 1.5f, 0},
        {0.15f, 127, 1 - 0.0125f, (0.95f * 0.5f + 0.5f) * 1.5f, 0.05f * pi},
        {1.5f, 255, 0.875f, 1.125f, 0.5f * pi},
        {3, 0, 0.75f, 0.75f, pi},
    };
    for (const Row& row : rows)
    {
        const GmSkFlashPose pose = GmSkFlashPoseAt(row.t);
        // Brightness is a whole number of 0 to 255, so one step of rounding either way is allowed.
        EXPECT_NEAR(pose.brightness, row.brightness, 1) << row.t;
        EXPECT_NEAR(pose.scale[0], row.scale0, 1e-5) << row.t;
        EXPECT_NEAR(pose.scale[2], row.scale2, 1e-5) << row.t;
        EXPECT_NEAR(pose.angle[0], row.angle0, 1e-5) << row.t;
        // The second angle turns the other way at three fifths of the speed: at 3 seconds the
        // first stands at pi and the second at -0.6 pi.
        EXPECT_NEAR(pose.angle[1], -row.angle0 * 3 / 5, 1e-5) << row.t;
    }
}

// ---- The texture cache ------------------------------------------------------------------------

namespace
{

// Runs the function in the interface's context and lets it happen.
class IRunFixture : public UiFixture
{
protected:
    // Callers capture locals by reference and read what the function wrote right after the call,
    // so the function must have run by the time this returns. Work that has to share one context
    // call without a step in between belongs in a single function.
    void Run(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }
};

class GmCtlTextureCacheTest : public IRunFixture
{
protected:
    void SetUp() override
    {
        IRunFixture::SetUp();
        Run([&] { m_cache = GmCtlTextureCacheCreate(); });
    }
    void TearDown() override
    {
        // The cache is null when SetUp did not get as far as making it.
        if (m_cache)
            Run([&] {
                // Destroying the cache is refused while a record is still referenced, so leftover
                // references are dropped first, also after a failed test. This covers ids 1 to
                // 399; a test that uses a higher id has to release it itself.
                for (uint32_t id = 1; id < 400; ++id)
                    while (GmCtlTextureCacheGetReferences(m_cache, id) > 0)
                        GmCtlTextureCacheRelease(m_cache, id);
                GmCtlTextureCacheDestroy(m_cache);
            });
        // The base goes last, since the cleanup above still needs its context to run in.
        IRunFixture::TearDown();
    }

    // The ids in order of use, the oldest first and the most recently used at the back.
    std::vector<uint32_t> Order()
    {
        std::vector<uint32_t> ids(GmCtlTextureCacheGetCount(m_cache));
        GmCtlTextureCacheGetOrder(m_cache, ids.data(), (unsigned)ids.size());
        return ids;
    }

    CGmCtlTextureCache* m_cache = nullptr;
};

} // namespace

TEST_F(GmCtlTextureCacheTest, TrimFreesTheOldestUnreferencedAndSkipsReferencedOnes)
{
    Run([&] {
        for (uint32_t id = 1; id <= 150; ++id)
        {
            // Ids 1 to 60 hold a reference and ids 61 to 150 are merely known to the cache. The
            // referenced ones are also the oldest, so a trim going by age alone would take them
            // first.
            if (id <= 60)
                GmCtlTextureCacheAcquire(m_cache, id, nullptr);
            else
                GmCtlTextureCacheTouch(m_cache, id);
        }
        // 150 records against a limit of 100 means that 50 have to go.
        GmCtlTextureCacheTrim(m_cache, 100);
    });
    const std::vector<uint32_t> order = Order();
    ASSERT_EQ(order.size(), 100u);
    // The 60 referenced stay in place; the 50 unreferenced after them (61-110) are gone.
    EXPECT_EQ(order[59], 60u);
    EXPECT_EQ(order[60], 111u);
    EXPECT_EQ(order.back(), 150u);
}

TEST_F(GmCtlTextureCacheTest, UseOrderReferencesAndReleaseKeepTheTexture)
{
    Run([&] {
        GmCtlTextureCacheTouch(m_cache, 5);
        GmCtlTextureCacheTouch(m_cache, 6);
        GmCtlTextureCacheTouch(m_cache, 7);
    });
    EXPECT_EQ(Order(), (std::vector<uint32_t>{5, 6, 7}));
    // A touch creates the record and gives it a place but takes no reference.
    EXPECT_EQ(GmCtlTextureCacheGetReferences(m_cache, 6), 0);

    // Acquire without a handle keeps the place; Get moves to the newest end.
    Run([&] { GmCtlTextureCacheAcquire(m_cache, 5, nullptr); });
    EXPECT_EQ(Order(), (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_EQ(GmCtlTextureCacheGetReferences(m_cache, 5), 1);
    // Get is allowed here only because of the reference acquired just before. It hands out a
    // texture handle that the caller has to close, apart from the reference on the record.
    Run([&] {
        HGrTexture texture = {};
        GmCtlTextureCacheGet(m_cache, 5, &texture);
        EXPECT_TRUE(texture);
        HandleClose(texture);
    });
    EXPECT_EQ(Order(), (std::vector<uint32_t>{6, 7, 5}));

    // Acquire with a handle moves it too; release to 0 keeps the record until a trim.
    Run([&] {
        // From 6, 7, 5 the acquire with a handle moves 6 to the back, giving 7, 5, 6. The two
        // releases that follow change the counts but not the order.
        HGrTexture texture = {};
        GmCtlTextureCacheAcquire(m_cache, 6, &texture);
        HandleClose(texture);
        GmCtlTextureCacheRelease(m_cache, 6);
        GmCtlTextureCacheRelease(m_cache, 5);
    });
    EXPECT_EQ(Order(), (std::vector<uint32_t>{7, 5, 6}));
    EXPECT_EQ(GmCtlTextureCacheGetReferences(m_cache, 6), 0);
    // Nothing is referenced any more: 5 and 6 were each acquired and released once and 7 was only
    // touched, so a limit of 0 empties the cache.
    Run([&] { GmCtlTextureCacheTrim(m_cache, 0); });
    EXPECT_EQ(GmCtlTextureCacheGetCount(m_cache), 0u);
}

TEST_F(GmCtlTextureCacheTest, MisuseIsRefused)
{
    // Id 9 is known but unreferenced, which is what makes the Get below fail; id 10 has no record
    // at all, which is what the Release fails on.
    Run([&] { GmCtlTextureCacheTouch(m_cache, 9); });
    HGrTexture texture = {};
    // A death test runs its statement in a child process, so the cache of this process is
    // unchanged and the next check can go on using it. The text is matched against the message of
    // the failed assertion.
    EXPECT_DEATH(GmCtlTextureCacheGet(m_cache, 9, &texture), "textureRecord->GetReferenceCount");
    EXPECT_DEATH(GmCtlTextureCacheRelease(m_cache, 10), "textureRecord");
    // This reference stays after the test and is dropped by TearDown, which could not destroy the
    // cache otherwise.
    Run([&] { GmCtlTextureCacheAcquire(m_cache, 9, nullptr); });
    EXPECT_DEATH(GmCtlTextureCacheDestroy(m_cache), "GetReferenceCount");
}

// ---- The control --------------------------------------------------------------------------------

namespace
{

// For tests of live controls: besides the fake world it puts a mission context into its property
// slot, made and destroyed within the interface's context.
class GmSkImageTest : public IRunFixture
{
protected:
    void SetUp() override
    {
        IRunFixture::SetUp();
        Run([] {
            ConstStartup();
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
        });
        s_fake = {};
        GmSkImageSetWorld(&FAKE_WORLD);
    }
    void TearDown() override
    {
        // The teardown runs in the reverse order of SetUp: the world, then the mission context,
        // whose slot is cleared so that no dangling pointer stays behind, then the base.
        GmSkImageSetWorld(nullptr);
        Run([] {
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        IRunFixture::TearDown();
    }

    // A control of 56 by 56, the size of a frame cell. Each one gets a code of its own, so a test
    // can make several.
    unsigned Image(uint32_t styles = 0)
    {
        return At(GmCtlSkImageProc, {10, 10, 66, 66}, styles, 0, m_nextCode++);
    }

    // Includes a step, so the children have been updated when a test looks at them. The parameter
    // is often the address of a local in the test, which stays alive throughout the call.
    void Send(unsigned frame, uint32_t msg, uintptr_t wparam)
    {
        Run([&] { FrameSendMsg(frame, msg, wparam, 0); });
    }

    bool Has(unsigned frame, uint32_t child) { return FrameGetChild(frame, child) != 0; }
    // Stricter than Has: a child that exists but is hidden counts as not shown. The overlay test
    // needs both, as some overlays are hidden and others are removed.
    bool Shown(unsigned frame, uint32_t child)
    {
        const unsigned c = FrameGetChild(frame, child);
        return c && FrameIsShown(c);
    }

    uint32_t m_nextCode = 1;
};

} // namespace

TEST_F(GmSkImageTest, NoSkillDrawsTheEmptyIconAndASkillTakesOneCacheReference)
{
    const unsigned image = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME);
    ASSERT_NE(image, 0u);
    std::vector<std::string> drawn = Redraw(image);
    ASSERT_EQ(drawn.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this compares a prefix
    // and leaves the rest of the recorded draw open.
    EXPECT_EQ(drawn[0].rfind("models:0:1@5", 0), 0u) << drawn[0];

    const uint32_t skill = IFindSkill([](const ConstSkillData& r) { return r.icon != 0; });
    // The cache is keyed by the icon of the skill, not by the skill's id.
    const uint32_t icon = ConstSkillGetData(skill)->icon;
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
    EXPECT_EQ(GmCtlTextureCacheGetReferences(SkillImageIconCacheGet(), icon), 1);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill); // the same skill again: no change
    EXPECT_EQ(GmCtlTextureCacheGetReferences(SkillImageIconCacheGet(), icon), 1);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, 0);
    EXPECT_EQ(GmCtlTextureCacheGetReferences(SkillImageIconCacheGet(), icon), 0);
    // SKILLS is the first id out of range, one past the last valid row.
    EXPECT_DEATH(FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SKILLS, 0), "skillId < SKILLS");
}

TEST_F(GmSkImageTest, AdrenalineFillShowsOnlyWhileBelowWhatIsNeeded)
{
    const unsigned image = Image();
    struct Row
    {
        bool null;
        GmSkImageAdrenaline a;
        bool child;
    };
    // All rows go to the same control, one after the other. The fill for 3 of 10 comes twice, so
    // it must come back after 10 of 10 removed it. Nothing needed (0 of 0) counts as filled, and
    // the null in the last row clears a fill that is showing.
    const Row rows[] = {{false, {3, 10}, true}, {false, {10, 10}, false}, {false, {3, 10}, true},
                        {false, {0, 0}, false},  {false, {1, 4}, true},    {true, {}, false}};
    for (const Row& row : rows)
    {
        Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, row.null ? 0 : (uintptr_t)&row.a);
        EXPECT_EQ(Has(image, GM_SKIMG_CHILD_ADRENALINE), row.child) << row.a.value << "/" << row.a.needed;
    }
}

TEST_F(GmSkImageTest, OverlaysDimmedHidesTheOthersAndTheFlagImageShowsAlone)
{
    const unsigned image = Image();
    const GmSkImageTime recharge = {5, 10};
    const GmSkImageAdrenaline adrenaline = {2, 10};
    // Sent first and not repeated: the flag image goes away while other overlays are up, and the
    // last check expects it back from what the control remembers.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_OVERLAY_FLAG, 1);
    EXPECT_TRUE(Has(image, GM_SKIMG_CHILD_OVERLAY_FLAG));
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&recharge);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, (uintptr_t)&adrenaline);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_PENDING, 1);
    // The clock and the fill show together; the clock hides the pending animation.
    EXPECT_TRUE(Shown(image, GM_SKIMG_CHILD_RECHARGE));
    EXPECT_TRUE(Shown(image, GM_SKIMG_CHILD_ADRENALINE));
    EXPECT_FALSE(Shown(image, GM_SKIMG_CHILD_PENDING));
    EXPECT_FALSE(Has(image, GM_SKIMG_CHILD_OVERLAY_FLAG));

    Send(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_DIMMED, 1);
    EXPECT_TRUE(Shown(image, GM_SKIMG_CHILD_DIMMED));
    EXPECT_FALSE(Shown(image, GM_SKIMG_CHILD_RECHARGE));
    EXPECT_FALSE(Shown(image, GM_SKIMG_CHILD_PENDING));
    EXPECT_FALSE(Shown(image, GM_SKIMG_CHILD_ADRENALINE));

    // Pending was switched on before the dimming and not since, so its return shows that the
    // control keeps the state of a hidden overlay. The clock must be cleared as well, as it hides
    // the animation too.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_DIMMED, 0);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, 0);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, 0);
    EXPECT_TRUE(Shown(image, GM_SKIMG_CHILD_PENDING));
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_PENDING, 0);
    EXPECT_TRUE(Has(image, GM_SKIMG_CHILD_OVERLAY_FLAG));
}

TEST_F(GmSkImageTest, TheRechargeClockEndsItselfWhenItsTimeIsUp)
{
    const unsigned image = Image();
    const GmSkImageTime recharge = {0.5f, 10};
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, (uintptr_t)&recharge);
    ASSERT_TRUE(Has(image, GM_SKIMG_CHILD_RECHARGE));
    // 60 steps of 16 ms are 0.96 seconds. That is enough only because the first value of the time
    // is what is left, 0.5 seconds, and not what has passed of the 10.
    Steps(60, 16);
    EXPECT_FALSE(Has(image, GM_SKIMG_CHILD_RECHARGE));
}

TEST_F(GmSkImageTest, RequirementMarkersGoWhenNothingIsProvidedOrRequired)
{
    const uint32_t linked = IFindSkill([](const ConstSkillData& r) { return r.comboLink == 1; });
    // This skill has to be free of both sides of a link, provided and required, or the markers
    // would stay and the last check would fail.
    const uint32_t plain = IFindSkill([](const ConstSkillData& r) {
        return r.comboLink != 1 && r.comboLink != 2 && r.comboLink != 3 && r.type != 4 &&
               r.type != 6 && r.type != 25 && !(r.requirement & 0x1F);
    });
    ASSERT_NE(linked, 0u);
    ASSERT_NE(plain, 0u);
    const unsigned image = Image(GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS);
    EXPECT_FALSE(Has(image, GM_SKIMG_CHILD_REQUIREMENTS));
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, linked);
    EXPECT_TRUE(Has(image, GM_SKIMG_CHILD_REQUIREMENTS));
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, plain);
    EXPECT_FALSE(Has(image, GM_SKIMG_CHILD_REQUIREMENTS));
}

TEST_F(GmSkImageTest, KeyCapActionsInRangeAndZeroClears)
{
    const unsigned image = Image();
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ACTION, 130);
    EXPECT_TRUE(Has(image, GM_SKIMG_CHILD_KEY_CAP));
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ACTION, 0);
    EXPECT_FALSE(Has(image, GM_SKIMG_CHILD_KEY_CAP));
    // 298 is refused outright rather than clamped or taken as a clear; only 0 removes the cap.
    EXPECT_DEATH(FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_ACTION, 298, 0), "actionId");
}

TEST_F(GmSkImageTest, TheFlashEndsAfterThreeSeconds)
{
    const unsigned image = Image();
    Send(image, GM_CTL_SKILL_IMAGE_MSG_FLASH, 0);
    ASSERT_TRUE(Has(image, GM_SKIMG_CHILD_FLASH));
    // 150 steps of 16 ms are 2.4 seconds, so the flash is still running; the 60 that follow bring
    // it to 3.36 seconds, past the end.
    Steps(150, 16);
    EXPECT_TRUE(Has(image, GM_SKIMG_CHILD_FLASH));
    Steps(60, 16);
    EXPECT_FALSE(Has(image, GM_SKIMG_CHILD_FLASH));
}

// ---- The skill progress control ------------------------------------------------------------------

TEST(GmSkProgressLayout, TheBarBesideAWideControlAndUnderOrAboveANarrowOne)
{
    struct Row
    {
        const char* what;
        float w, h;
        bool icon, lower;
        Rect wantIcon, wantBar;
    };
    // With a bar 10 thick, the wide control gives the icon a square of its height and centres the
    // bar beside it: (40 - 10) / 2 = 15 to 25. A square control has no room beside the icon, so
    // the bar lies outside the box, from -10 to 0 or from 40 to 50. Without an icon its rectangle
    // is empty and the bar takes the full width.
    const Row rows[] = {
        {"wide", 200, 40, true, false, {0, 0, 40, 40}, {40, 15, 200, 25}},
        {"narrow, upper half", 40, 40, true, false, {0, 0, 40, 40}, {0, -10, 40, 0}},
        {"narrow, lower half", 40, 40, true, true, {0, 0, 40, 40}, {0, 40, 40, 50}},
        {"bar only", 200, 40, false, false, {0, 40, 0, 40}, {0, 15, 200, 25}},
    };
    for (const Row& row : rows)
    {
        Rect icon, bar;
        GmSkProgressLayout(row.w, row.h, 10, row.icon, row.lower, &icon, &bar);
        EXPECT_FLOAT_EQ(icon.x0, row.wantIcon.x0) << row.what;
        EXPECT_FLOAT_EQ(icon.y0, row.wantIcon.y0) << row.what;
        EXPECT_FLOAT_EQ(icon.x1, row.wantIcon.x1) << row.what;
        EXPECT_FLOAT_EQ(bar.x0, row.wantBar.x0) << row.what;
        EXPECT_FLOAT_EQ(bar.y0, row.wantBar.y0) << row.what;
        EXPECT_FLOAT_EQ(bar.x1, row.wantBar.x1) << row.what;
        EXPECT_FLOAT_EQ(bar.y1, row.wantBar.y1) << row.what;
    }
}

TEST_F(GmSkImageTest, AProgressBarFillsOverTheActivationAndAnInstantUseIsFullAtOnce)
{
    const unsigned progress = At(GmCtlSkProgressProc, {10, 10, 210, 50}, 0, 0, m_nextCode++);
    ASSERT_NE(progress, 0u);
    const unsigned bar = FrameGetChild(progress, GM_SKPROGRESS_CHILD_BAR);
    ASSERT_NE(bar, 0u);
    const float seconds = 0.75f;
    Send(progress, SKILL_PROGRESS_MSG_START, (uintptr_t)&seconds);
    uint32_t max = 0, value = 0;
    Run([&] {
        // Messages 85 and 84 read the bar's maximum and its current value, each written through
        // the last argument.
        FrameSendMsg(bar, 85, 0, (uintptr_t)&max);
        FrameSendMsg(bar, 84, 0, (uintptr_t)&value);
    });
    // The range is the duration in milliseconds: 0.75 seconds gives 750. The value need not be
    // exactly 0, as sending the message already lets a step pass.
    EXPECT_EQ(max, 750u);
    EXPECT_LT(value, 100u);
    Steps(60, 16);
    Run([&] { FrameSendMsg(bar, 84, 0, (uintptr_t)&value); });
    EXPECT_EQ(value, 750u);

    // Stopped: the bar stays where it stands.
    Send(progress, SKILL_PROGRESS_MSG_START, (uintptr_t)&seconds);
    // 160 ms of 750, so the bar is stopped while partly filled. A bar that was already full would
    // stand still without any interrupt and prove nothing.
    Steps(10, 16);
    Send(progress, SKILL_PROGRESS_MSG_INTERRUPT, 0);
    uint32_t stopped = 0, later = 0;
    Run([&] { FrameSendMsg(bar, 84, 0, (uintptr_t)&stopped); });
    Steps(20, 16);
    Run([&] { FrameSendMsg(bar, 84, 0, (uintptr_t)&later); });
    EXPECT_EQ(stopped, later);
    EXPECT_NE(FrameGetChild(progress, GM_SKPROGRESS_CHILD_FLASH_STOP), 0u);

    Send(progress, SKILL_PROGRESS_MSG_COMPLETE_INSTANT, 0);
    Run([&] {
        FrameSendMsg(bar, 85, 0, (uintptr_t)&max);
        FrameSendMsg(bar, 84, 0, (uintptr_t)&value);
    });
    // An instant use has no duration to count, so the range becomes 1 with the value at 1,
    // replacing the 750 of the earlier start.
    EXPECT_EQ(max, 1u);
    EXPECT_EQ(value, 1u);
}

// The recharge clock's model: made only when first asked for, with the wedge of that moment; then
// the wedge's triangles as the time runs, written into the model's one dynamic geometry in place
// (white vertices, the shadow is the material's), the last sliver kept (and shown) once the time
// is up; a progress beyond the total refused with the clock unchanged; no wedge over a rect that
// is not square. Clocks share their shadow material.
TEST_F(IRunFixture, TheClockModelShowsTheWedgeLeftToRun)
{
    Run(
        []
        {
            GmClockState clock;
            GmClockInit(&clock);
            GmClockSetRect(&clock, {0, 0, 40, 40});
            EXPECT_TRUE(GmClockSet(&clock, 0, 10));
            EXPECT_FALSE(clock.model) << "no model before it is drawn";
            const HGrModel model = GmClockModel(&clock);
            ASSERT_TRUE(model);
            // Kept to compare with later: an update that replaced the geometry would show as a
            // different pointer.
            CGrDynamic* const geometry = IGrModelFromHandle(model)->m_submodel[0]->dynamic;
            ASSERT_TRUE(geometry);
            EXPECT_EQ(geometry, IGrDynamicFromHandle(clock.geometry.rec));
            const auto vertices = [&]
            {
                // Looked up from the model on each call and not taken from the pointer above, so
                // the check covers what the model would draw now.
                CGrDynamic* part = IGrModelFromHandle(model)->m_submodel[0]->dynamic;
                EXPECT_EQ(part, geometry) << "the same geometry, updated in place";
                std::vector<GrVertexColorUv> out(part->GetVertexCount());
                int transformed = 0;
                part->OutputVertices((unsigned)out.size(), out.data(), (GrFvf)GR_FVF_COLOR_UV, 0, nullptr,
                                     nullptr, nullptr, &transformed, 0);
                for (const GrVertexColorUv& v : out)
                {
                    EXPECT_EQ(v.color, 0xFFFFFFFFu);
                    EXPECT_EQ(v.u, 0.5f);
                    EXPECT_EQ(v.v, 0.5f);
                }
                return out;
            };
            // At the start the fan covers the whole square with five triangles of three vertices.
            EXPECT_EQ(vertices().size(), 15u);
            EXPECT_TRUE(GmClockAdvance(&clock, 2.5f)); // a quarter: from three o'clock on
            const std::vector<GrVertexColorUv> quarter = vertices();
            ASSERT_EQ(quarter.size(), 12u);
            EXPECT_FLOAT_EQ(quarter[1].x, 40); // the first wedge point: the middle of the right edge
            EXPECT_NEAR(quarter[1].y, 20, 1e-3f);

            // Beyond the total: refused, the clock and its wedge as they were.
            EXPECT_FALSE(GmClockSet(&clock, 12, 10));
            EXPECT_EQ(clock.progress, 2.5f);
            EXPECT_EQ(clock.total, 10.0f);
            EXPECT_EQ(vertices().size(), 12u);

            // Advancing adds to the progress: 2.5 + 5 = 7.5 of 10, which leaves a quarter and so
            // two triangles.
            EXPECT_TRUE(GmClockAdvance(&clock, 5));
            EXPECT_EQ(vertices().size(), 6u);
            // 7.5 + 30 is held at 10 and the result is false, which tells the caller that the time
            // is up. With nothing left to build, the six vertices of 7.5 remain.
            EXPECT_FALSE(GmClockAdvance(&clock, 30));
            EXPECT_EQ(clock.progress, 10.0f) << "held at the total";
            EXPECT_EQ(vertices().size(), 6u) << "the last wedge stays";
            EXPECT_TRUE(IGrModelFromHandle(model)->m_submodel[0]->enabled);
            // Setting a clock that has run out starts it again, here with a new total, and the fan
            // is whole once more.
            EXPECT_TRUE(GmClockSet(&clock, 0, 4));
            EXPECT_EQ(vertices().size(), 15u);
            EXPECT_EQ(GmClockModel(&clock), model) << "updated in place";

            // A second clock asked for its model halfway: the half wedge, the same material.
            GmClockState other;
            GmClockInit(&other);
            GmClockSetRect(&other, {0, 0, 40, 40});
            GmClockSet(&other, 5, 10);
            const HGrModel half = GmClockModel(&other);
            ASSERT_TRUE(half);
            // Half of the time is left, which takes three triangles.
            EXPECT_EQ(IGrModelFromHandle(half)->m_submodel[0]->dynamic->GetVertexCount(), 9u) << "six o'clock on";
            EXPECT_EQ(IGrModelFromHandle(half)->m_submodel[0]->material,
                      IGrModelFromHandle(model)->m_submodel[0]->material);
            // Each clock is released on its own. The state may be used again after that, but only
            // through GmClockInit, as done below.
            GmClockRelease(&other);
            GmClockRelease(&clock);

            // A rect that is not square gets no wedge rather than a wrong one.
            GmClockInit(&clock);
            GmClockSetRect(&clock, {0, 0, 64, 32});
            GmClockSet(&clock, 0, 10);
            const HGrModel wide = GmClockModel(&clock);
            ASSERT_TRUE(wide);
            // There is still a valid model; its one part is switched off instead, so a caller need
            // not treat this case as a failure.
            EXPECT_FALSE(IGrModelFromHandle(wide)->m_submodel[0]->enabled);
            GmClockRelease(&clock);
        });
}
