// The rules over the tables: attribute scaling, bar conflicts, dye maths, creation choices, weekly
// rotations and sealed decks.
#include "Vy/Const/ConstChar.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Const/ConstSealedDeck.h"
#include "Vy/Const/ConstSkill.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Const/ConstStore.h"
#include "Vy/Const/ConstText.h"

#include "Base/Rtl/Random.h"
#include "Base/Services/Color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{

// Gives the table tests one shared start. The tests mostly just read the tables, so they can run
// in any order; the one that installs a region query has to take it out again. The death tests
// below do not use this fixture and start the tables themselves.
class ConstRules : public ::testing::Test
{
protected:
    // Runs once, before the first test of this suite and not before each test, so whatever a test
    // changes in global state stays for the tests after it.
    static void SetUpTestSuite() { ConstStartup(); }
};

// ---- Skills ------------------------------------------------------------------------------------

TEST_F(ConstRules, SkillScale)
{
    // One point on the line through v0 at rank 0 and v15 at rank 15: expected is v0 + round(rank *
    // (v15 - v0) / 15).
    struct Case
    {
        uint32_t rank;
        int32_t v0, v15, expected;
    };
    // The rows pin rounding on both sides of a half, falling lines, and both ends. In {15, 0, -30,
    // 0} the line reaches -30 but the answer stops at 0, while rank 16 is not held to 15: 0 + 16 *
    // 15 / 15 = 16.
    const Case cases[] = {
        {12, 5, 20, 17},                                    // 5 + round(180 / 15)
        {7, 10, 3, 7},                                      // 10 + round(-49 / 15) = 10 - 3
        {15, 0, -30, 0},                                    // clamped
        {1, 0, 8, 1},                                       // 0.53 rounds up
        {1, 0, 7, 0},                                       // 0.47 rounds down
        {3, 0, 5, 1},                                       // 1.0
        {3, 10, 5, 9},                                      // -1.0
        {9, 0, 5, 3},                                       // 3.0
        {3, 0, 2, 0},                                       // 0.4
        {15, 0, 1, 1},                                      // 1.0
        {0, 17, 99, 17}, {15, 17, 99, 99}, {16, 0, 15, 16}, // beyond rank 15 the line goes on
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstSkillScale(c.rank, c.v0, c.v15), c.expected)
            << c.rank << " " << c.v0 << " " << c.v15;
    // Negative steps round away from zero too.
    EXPECT_EQ(ConstSkillScale(1, 10, 2), 9);    // 10 + round(-0.53)
    // These two lie just either side of a half: -113 / 15 = -7.53 goes to -8 and gives 12, while
    // -112 / 15 = -7.47 goes to -7 and gives 13.
    EXPECT_EQ(ConstSkillScale(1, 20, -93), 12); // 20 + round(-7.53)
    EXPECT_EQ(ConstSkillScale(1, 20, -92), 13); // 20 + round(-7.47)
}

// Finds skills of the table with the wanted flags and titles.
std::vector<uint32_t> IFindSkills(std::function<bool(const ConstSkillData&)> wanted, unsigned count)
{
    std::vector<uint32_t> ids;
    // Ids are tried upwards from 1, since 0 stands for an empty slot in the bars below. The same
    // table therefore gives the same skills on each run.
    for (uint32_t id = 1; id < SKILLS && ids.size() < count; ++id)
    {
        if (wanted(*ConstSkillGetData(id)))
            ids.push_back(id);
    }
    // Callers index the result directly, so a table with too few matches has to show up here as a
    // failure.
    EXPECT_EQ(ids.size(), count);
    return ids;
}

// A skill that none of the special bar rules touches: not elite, not limited, not allowed twice,
// and not of the two titles that exclude each other. It can then clash only with a copy of itself.
bool IPlain(const ConstSkillData& s)
{
    return !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMITED | SKILLFLAG_TWICE_PER_BAR)) &&
           s.title != 5 && s.title != 6;
}

// The answer is a mask with bit n set when the skill in slot n conflicts with the one being
// placed. Skills are picked by their flags, not by fixed ids, and each group leaves out the flags
// of the other rules so that a case exercises one rule at a time.
TEST_F(ConstRules, BarConflicts)
{
    const std::vector<uint32_t> elites = IFindSkills(
        [](const ConstSkillData& s)
        { return (s.flags & SKILLFLAG_ELITE) && !(s.flags & SKILLFLAG_LIMITED) && s.title > 6; },
        3);
    // Five are needed for the largest case: four already in the bar and one being placed.
    const std::vector<uint32_t> limited = IFindSkills(
        [](const ConstSkillData& s)
        {
            return (s.flags & SKILLFLAG_LIMITED) && !(s.flags & SKILLFLAG_ELITE) &&
                   !(s.flags & SKILLFLAG_TWICE_PER_BAR) && s.title > 6;
        },
        5);
    const std::vector<uint32_t> plain = IFindSkills(IPlain, 4);
    const uint32_t twice = IFindSkills(
        [](const ConstSkillData& s)
        {
            return (s.flags & SKILLFLAG_TWICE_PER_BAR) &&
                   !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMITED)) && s.title > 6;
        },
        1)[0];
    // Title 5 and title 6 skills exclude each other. Elite and limited ones are left out so that
    // the title alone can cause the conflict.
    const uint32_t title5 =
        IFindSkills([](const ConstSkillData& s)
                    { return s.title == 5 && !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMITED)); },
                    1)[0];
    const uint32_t title6 =
        IFindSkills([](const ConstSkillData& s)
                    { return s.title == 6 && !(s.flags & (SKILLFLAG_ELITE | SKILLFLAG_LIMITED)); },
                    1)[0];

    struct Case
    {
        const char* what;
        uint32_t skill;
        unsigned slot;
        // Eight slots, 0 for an empty one. Only the pointer is handed over, so each row has to
        // list all eight.
        std::vector<uint32_t> bar;
        uint32_t expected;
    };
    const uint32_t p0 = plain[0], p1 = plain[1], p2 = plain[2], p3 = plain[3];
    // An elite ignores the elite in the slot it replaces, but a repeated skill is reported even in
    // its own slot. Of limited skills, three fit counting the new one, and the excess is reported
    // from the low slots: with others in slots 1, 3, 5 and 7, those in 7 and 5 stay and 3 and 1
    // are flagged, giving 1u << 3 | 1u << 1.
    const Case cases[] = {
        {"empty bar", elites[0], 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"elite over the elite in its own slot",
         elites[0],
         2,
         {p0, p1, elites[1], p2, 0, 0, 0, 0},
         0},
        {"elite beside another elite", elites[0], 2, {p0, p1, p2, p3, elites[1], 0, 0, 0}, 1u << 4},
        {"elite beside two elites",
         elites[0],
         0,
         {0, elites[1], 0, 0, 0, 0, elites[2], 0},
         1u << 1 | 1u << 6},
        {"fifth limited skill",
         limited[4],
         0,
         {0, limited[3], 0, limited[2], 0, limited[1], 0, limited[0]},
         1u << 3 | 1u << 1},
        {"third limited skill fits", limited[2], 0, {0, 0, 0, 0, 0, limited[1], 0, limited[0]}, 0},
        {"fourth limited skill",
         limited[3],
         0,
         {0, 0, 0, limited[2], 0, limited[1], 0, limited[0]},
         1u << 3},
        {"the same skill twice", p0, 6, {0, 0, 0, 0, p0, 0, 0, 0}, 1u << 4},
        {"the same skill into its own slot", p0, 4, {0, 0, 0, 0, p0, 0, 0, 0}, 1u << 4},
        {"a skill allowed twice", twice, 6, {0, 0, 0, 0, twice, 0, 0, 0}, 0},
        {"titles 5 and 6", title5, 0, {0, 0, title6, 0, 0, 0, 0, 0}, 1u << 2},
        {"titles 6 and 5", title6, 7, {title5, 0, 0, 0, 0, 0, 0, 0}, 1u << 0},
        {"plain skills", p0, 0, {p1, p2, p3, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstSkillGetBarConflicts(c.skill, c.slot, c.bar.data()), c.expected) << c.what;
}

TEST_F(ConstRules, SkillTypesAndImages)
{
    // Runs over a whole range of types, so a type wrongly added to the four that keep movement
    // fails as surely as one that is missing.
    for (uint32_t type = 0; type < 30; ++type)
        EXPECT_EQ(ConstSkillTypeKeepsMovement(type),
                  type == 3 || type == 15 || type == 16 || type == 20)
            << type;
    // The skill must have both a regional and a large icon; with either at 0 the checks below
    // could not tell a right choice from an empty field.
    const uint32_t regional =
        IFindSkills([](const ConstSkillData& s) { return s.iconRegional && s.iconLarge; }, 1)[0];
    const ConstSkillData* row = ConstSkillGetData(regional);
    EXPECT_EQ(ConstSkillGetImageFileId(regional, false), row->icon);
    EXPECT_EQ(ConstSkillGetImageFileId(regional, true), row->iconLarge);
    // The query decides whether the regional icon replaces the small one. The large image stays
    // the same whichever way it answers.
    ConstSetRegionQuery([] { return true; });
    EXPECT_EQ(ConstSkillGetImageFileId(regional, false), row->iconRegional);
    EXPECT_EQ(ConstSkillGetImageFileId(regional, true), row->iconLarge);
    // The query is global state: left in place, it would change the icons seen by tests that run
    // later in the same process.
    ConstSetRegionQuery(nullptr);
}

// ---- Dyes and colours --------------------------------------------------------------------------

void IExpectRecord(const ConstDyeRecord& r, float b, float c, float h, float s, float l,
                   float tolerance)
{
    // A tolerance of 0 makes each of these an exact comparison, which callers use where two ways
    // to a record must agree to the last bit.
    EXPECT_NEAR(r.brightness, b, tolerance);
    EXPECT_NEAR(r.contrast, c, tolerance);
    EXPECT_NEAR(r.hue, h, tolerance);
    EXPECT_NEAR(r.saturation, s, tolerance);
    EXPECT_NEAR(r.lightness, l, tolerance);
}

// The mix of dye colours written out from the rules, in doubles with the textbook HSL formulas.
ConstDyeRecord IReferenceMix(const std::vector<unsigned>& colors, unsigned material)
{
    // Gives one channel for hue position t, with p the lowest and q the highest value a channel
    // can take: rising over the first sixth of the turn, flat to one half, falling to two thirds,
    // then flat at p.
    auto hue2 = [](double p, double q, double t)
    {
        // Red and blue are asked for a third of a turn either side of the hue, so t can leave 0..1
        // by at most a third and one wrap is enough.
        t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    // Dyes mix by what they absorb: 255 minus each channel is summed here and averaged later,
    // while the first two bytes of the entries are averaged as they are.
    double absorbed[3] = {};
    unsigned sum0 = 0, sum1 = 0;
    for (unsigned c : colors)
    {
        const ConstDyeEntry* e = ConstItemGetMaterialColor(c, material);
        // Turns the entry's bytes into HSL: byte 2 as a fraction of a turn, byte 3 over 64 and
        // capped at 1, byte 4 spread over 0.25 to 0.75. A last byte of 255 gives 255 / 510 + 0.25
        // = 0.75.
        const double h = e->b[2] / 255.0, s = std::min(e->b[3] / 64.0, 1.0),
                     l = e->b[4] / 510.0 + 0.25;
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
        const double rgb[3] = {hue2(p, q, h + 1.0 / 3), hue2(p, q, h), hue2(p, q, h - 1.0 / 3)};
        // Each channel is rounded to a whole 0..255 before it is summed, so the sums hold whole
        // numbers and the rounding happens per dye, not once for the mix.
        for (int k = 0; k < 3; ++k)
            absorbed[k] += 255 - std::clamp(std::lround(rgb[k] * 255), 0L, 255L);
        sum0 += e->b[0];
        sum1 += e->b[1];
    }
    const unsigned n = (unsigned)colors.size();
    double mix[3];
    // The average is a whole-number division that drops the remainder: absorptions of 255 and 100
    // give 355 / 2 = 177, leaving a channel of 78 / 255.
    for (int k = 0; k < 3; ++k)
        mix[k] = (255 - (unsigned)absorbed[k] / n) / 255.0;
    const double mx = std::max({mix[0], mix[1], mix[2]}), mn = std::min({mix[0], mix[1], mix[2]});
    double h = 0, s = 0;
    const double l = (mx + mn) / 2;
    // With equal channels the mix is grey: hue and saturation stay 0, and the divisions by the
    // spread d are not reached.
    if (mx != mn)
    {
        const double d = mx - mn;
        s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // The largest channel picks the part of the colour wheel. Adding 6 when red leads and
        // green is below blue keeps the hue from going negative before it is scaled to 0..1.
        h = mx == mix[0]   ? (mix[1] - mix[2]) / d + (mix[1] < mix[2] ? 6 : 0)
            : mx == mix[1] ? (mix[2] - mix[0]) / d + 2
                           : (mix[0] - mix[1]) / d + 4;
        h /= 6;
    }
    // Back to the five bytes of an entry. A mix gets 10 added to its averaged second byte, which
    // is 10 / 64 = 0.16 more contrast in the record, so a mix of one colour differs from that
    // colour's plain entry by far more than the 0.03 allowed below.
    const ConstDyeEntry entry = {
        {(uint8_t)(sum0 / n), (uint8_t)(10 + sum1 / n), (uint8_t)std::lround(h * 255),
         (uint8_t)std::lround((s + 0.1) * 255 / 4), (uint8_t)std::lround(l * 255)}};
    // The last step uses the library's own conversion, so this reference is independent only as
    // far as the five bytes. DyeEntries checks the conversion against written-out numbers.
    ConstDyeRecord record;
    ConstDyeEntryToRecord(&entry, &record);
    return record;
}

// A dye value has two encodings, chosen by ITEM_FLAG_INDEXED_DYE: without it the 16 bits hold the
// record's fields directly, with it they are four 4-bit colour numbers looked up per material.
// 57400 is the undyed value of the first kind, 0 that of the second.
TEST_F(ConstRules, ItemDyes)
{
    ConstDyeRecord r;
    ConstItemColorDecode(57400, 0, 0, &r);
    IExpectRecord(r, 0, 1, 0, 1, 1, 0.001f);
    // Every field at its largest value gives the top of each range.
    ConstItemColorDecode(0xFFFF, 0, 0, &r);
    IExpectRecord(r, 0.0f, 1.25f, 6.2831855f, 2.214f, 1.3f, 1e-5f);
    ConstItemColorDecode(0, 0, 0, &r);
    // With the values above, both ends of each field are pinned: brightness -0.25 to 0, contrast
    // 0.5 to 1.25, hue 0 to a full turn, saturation 0 to 2.214 and lightness 1.0 to 1.3.
    IExpectRecord(r, -0.25f, 0.5f, 0, 0, 1.0f, 1e-6f);

    // The default belongs to the encoding: each of the two values counts as undyed only under its
    // own flag setting.
    EXPECT_TRUE(ConstItemColorIsDefault(57400, 0));
    EXPECT_TRUE(ConstItemColorIsDefault(0, ITEM_FLAG_INDEXED_DYE));
    EXPECT_FALSE(ConstItemColorIsDefault(57400, ITEM_FLAG_INDEXED_DYE));
    EXPECT_FALSE(ConstItemColorIsDefault(0, 0));

    // One colour: the material's entry as it stands.
    ConstDyeRecord direct;
    ConstDyeEntryToRecord(ConstItemGetMaterialColor(5, 12), &direct);
    ConstItemColorDecode(5, ITEM_FLAG_INDEXED_DYE, 12, &r);
    IExpectRecord(r, direct.brightness, direct.contrast, direct.hue, direct.saturation,
                  direct.lightness, 0);
    // A material above 49 is material 1.
    ConstDyeEntryToRecord(ConstItemGetMaterialColor(5, 1), &direct);
    ConstItemColorDecode(5, ITEM_FLAG_INDEXED_DYE, 77, &r);
    IExpectRecord(r, direct.brightness, direct.contrast, direct.hue, direct.saturation,
                  direct.lightness, 0);

    // The first and last valid materials and one between them.
    for (unsigned material : {0u, 17u, 49u})
    {
        SCOPED_TRACE(material);
        const ConstDyeRecord mix = IReferenceMix({1, 2}, material);
        // The lowest four bits come first, so 0x0021 names colours 1 and 2, and the two zero
        // digits add nothing to the mix or to the count it is divided by.
        ConstItemColorDecode(0x0021, ITEM_FLAG_INDEXED_DYE, material, &r);
        IExpectRecord(r, mix.brightness, mix.contrast, mix.hue, mix.saturation, mix.lightness,
                      0.03f);
        ConstDyeRecord swapped;
        ConstItemColorDecode(0x0012, ITEM_FLAG_INDEXED_DYE, material, &swapped);
        // Swapping the digits must give the identical record, so the order in which dyes were put
        // in cannot show.
        IExpectRecord(swapped, r.brightness, r.contrast, r.hue, r.saturation, r.lightness, 0);
        const ConstDyeRecord four = IReferenceMix({3, 7, 11, 13}, material);
        // Read from the lowest digit, 0xDB73 is 3, 7, 11 and 13: all four places in use.
        ConstItemColorDecode(0xDB73, ITEM_FLAG_INDEXED_DYE, material, &r);
        IExpectRecord(r, four.brightness, four.contrast, four.hue, four.saturation, four.lightness,
                      0.03f);
        // 14 is no colour: 0x00E1 mixes colour 1 alone, like 0x0010 and 0x0101.
        const ConstDyeRecord one = IReferenceMix({1}, material);
        // Digits 0, 14 and 15 are skipped wherever they stand, and naming colour 1 twice averages
        // back to itself. Even alone it is treated as a mix here, with the added contrast, unlike
        // the plain value 5 above, which gives its entry unchanged.
        for (uint32_t packed : {0x00E1u, 0x0010u, 0x0101u, 0xF0F1u})
        {
            ConstItemColorDecode(packed, ITEM_FLAG_INDEXED_DYE, material, &r);
            IExpectRecord(r, one.brightness, one.contrast, one.hue, one.saturation, one.lightness,
                          0.03f);
        }
    }
    // Values from outside that name no colour are shown undyed, not a division by zero.
    for (uint32_t packed : {0x00EFu, 0x0FE0u, 0x000Eu, 0x000Fu})
    {
        ConstItemColorDecode(packed, ITEM_FLAG_INDEXED_DYE, 3, &r);
        // No digit counts as a colour, so the number of colours is 0 and the neutral record must
        // come back exactly.
        IExpectRecord(r, 0, 1, 0, 1, 1, 0);
    }
}

TEST_F(ConstRules, DyeEntries)
{
    // The bytes that change nothing: 128 is the zero point of brightness, and 64, 64 and 128 are
    // the units of contrast, saturation and lightness.
    const ConstDyeEntry identity = {{128, 64, 0, 64, 128}};
    ConstDyeRecord r;
    ConstDyeEntryToRecord(&identity, &r);
    IExpectRecord(r, 0, 1, 0, 1, 1, 0);
    const ConstDyeEntry full = {{255, 255, 128, 32, 0}};
    ConstDyeEntryToRecord(&full, &r);
    // Traced by byte: (255 - 128) / 255 for brightness, 255 / 64 for contrast, 128 / 256 of a turn
    // for hue, 32 / 64 for saturation and 0 / 128 for lightness.
    IExpectRecord(r, 127.0f / 255, 255 * 4 / 256.0f, 3.1415927f, 0.5f, 0, 1e-6f);
}

TEST_F(ConstRules, GuildAndTeamColours)
{
    ConstDyeRecord r;
    // The high digit is the colour and the low digit a step in fifteenths between that colour's
    // own brightness limits. Colour 3 runs from -0.1 at 0x30 to 0.7 at 0x3F.
    ConstColorDecodeGuild(0x3F, &r);
    IExpectRecord(r, 0.7f, 1.0f, 0.96f, 1.0f, 0.5f, 1e-6f);
    ConstColorDecodeGuild(0x30, &r);
    EXPECT_NEAR(r.brightness, -0.1f, 1e-6f);
    ConstColorDecodeGuild(0x47, &r); // colour 4 at 7/15 of -1.0 .. 0.1
    EXPECT_NEAR(r.brightness, -1.0f + 7.0f / 15 * 1.1f, 1e-6f);
    // Packing and unpacking must agree on the digit order: {3, 15} becomes 0x3F, and 0xA5 splits
    // into colour 10 and brightness 5.
    EXPECT_EQ(ConstColorPackGuild({3, 15}), 0x3Fu);
    EXPECT_EQ(ConstColorUnpackGuild(0xA5).colorId, 10u);
    EXPECT_EQ(ConstColorUnpackGuild(0xA5).brightness, 5u);

    struct Team
    {
        unsigned id;
        uint32_t argb, light, name;
        float h, s, l;
    };
    // Each team's main colour, lighter colour, name id and dye record are checked together. Id 9
    // is past the distinct teams and must give the same grey as 7.
    const Team teams[] = {
        {1, 0xFF0000FF, 0xFF99CCFF, 2174, 3.89f, 0.59f, 1.0f},
        {2, 0xFFFF0000, 0xFFFF9999, 2175, 0.0f, 1.01f, 1.0f},
        {3, 0xFFFFFF00, 0xFFFFFF99, 2176, 1.05f, 1.18f, 1.08f},
        {4, 0xFF00FFFF, 0xFF99FFFF, 2177, 3.0f, 0.73f, 1.0f},
        {5, 0xFFFF00FF, 0xFFFF99FF, 2178, 4.68f, 0.66f, 1.09f},
        {6, 0xFF00FF00, 0xFF99FF99, 2179, 1.89f, 0.73f, 1.0f},
        {7, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f, 0.0f, 1.0f},
        {9, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f, 0.0f, 1.0f},
    };
    for (const Team& t : teams)
    {
        uint32_t argb = 0, light = 0;
        ConstColorGetArgb(&argb, t.id);
        ConstColorGetArgbSecondary(&light, t.id);
        EXPECT_EQ(argb, t.argb) << t.id;
        EXPECT_EQ(light, t.light) << t.id;
        EXPECT_EQ(ConstColorGetName(t.id), t.name) << t.id;
        IExpectRecord(*ConstColorGetInfo(t.id), 0, 1, t.h, t.s, t.l, 0);
    }

    float tint[3];
    // The three bytes are signed hundredths. 0xF6 is -10, and a negative hue gets 100 added,
    // giving 90 hundredths of a turn; 10 gives 1 + 0.10 = 1.1; 0xFB is -5 and gives 0.95.
    ConstColorDecodeTint(0xF6, 10, 0xFB, tint);
    EXPECT_FLOAT_EQ(tint[0], 90 * 0.06283186f);
    EXPECT_FLOAT_EQ(tint[1], 1.1f);
    EXPECT_FLOAT_EQ(tint[2], 0.95f);
    // The largest positive hue, 127, is more than a full turn and is expected as it stands, not
    // brought back below 100.
    ConstColorDecodeTint(0x7F, 0, 0, tint);
    EXPECT_FLOAT_EQ(tint[0], 127 * 0.06283186f);

    // The starter choices are not in colour order: choice 0 is colour 9, choices 1 to 7 are
    // colours 2 to 8, and the last two give 0.
    const uint32_t starter[] = {9, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    for (unsigned choice = 0; choice < 10; ++choice)
        EXPECT_EQ(ConstItemColorGetStarter(choice), starter[choice]);
}

// ---- Creation choices --------------------------------------------------------------------------

TEST_F(ConstRules, CreationChoiceMaps)
{
    struct Case
    {
        unsigned property; // 1 hair, 2 second style, 7 skin
        // The choice is the number counted across everything offered for the profession; list and
        // index say which chapter's list it comes from and where in that list it stands.
        unsigned profession, sex, choice, list, index;
    };
    // Numbering runs on from list to list: for profession 2, hair choice 6 is in list 0, 9 in list
    // 1, and 11 opens list 2. A choice of 40, past the end, falls back to entry 0 of a list, which
    // is list 0 for professions 1 and 3 but list 1 for profession 7.
    const Case cases[] = {
        {1, 2, 0, 6, 0, 6},  {1, 2, 0, 9, 1, 6},  {1, 2, 0, 11, 2, 0}, {7, 5, 0, 17, 2, 6},
        {1, 3, 0, 40, 0, 0}, {7, 1, 0, 40, 0, 0}, {1, 7, 0, 3, 1, 3},  {1, 9, 0, 15, 2, 15},
        {1, 1, 0, 8, 2, 0},  {2, 1, 0, 17, 1, 8}, {2, 1, 0, 18, 2, 0}, {2, 1, 0, 19, 2, 2},
        {2, 3, 1, 10, 1, 0}, {2, 3, 1, 16, 1, 7}, {1, 7, 0, 40, 1, 0}, {7, 10, 0, 5, 2, 5},
    };
    for (const Case& c : cases)
    {
        // 99 is outside the valid answers, so a mapping that leaves an output unset is caught.
        unsigned list = 99, index = 99;
        if (c.property == 1)
            ConstCharMapHairColorChoice(c.choice, c.profession, &list, &index);
        else if (c.property == 2)
            ConstCharMapSecondStyleChoice(c.choice, c.profession, c.sex, &list, &index);
        else
            ConstCharMapSkinColorChoice(c.choice, c.profession, &list, &index);
        EXPECT_EQ(list, c.list) << c.property << " " << c.profession << " " << c.choice;
        EXPECT_EQ(index, c.index) << c.property << " " << c.profession << " " << c.choice;
    }
    EXPECT_EQ(ConstCharMapHairColorChoiceFromChapter(3, 1, 2), 0u);
    EXPECT_EQ(ConstCharMapHairColorChoiceFromChapter(6, 1, 2), 9u);
    // Agrees with the table above: choice 11 is entry 0 of list 2 for this profession, so entry 5
    // is 11 + 5 = 16.
    EXPECT_EQ(ConstCharMapHairColorChoiceFromChapter(5, 2, 2), 16u); // i + 11
    EXPECT_EQ(ConstCharMapHairColorChoiceFromChapter(4, 0, 2), 4u);
    EXPECT_EQ(ConstCharMapSkinColorChoiceFromChapter(7, 2, 5), 6u);
    EXPECT_EQ(ConstCharMapHairColorChoiceFromChapter(0, 1, 1), 5u);
    EXPECT_EQ(ConstCharMapSecondStyleChoiceFromChapter(6, 1, 3, 1), 4u);
    EXPECT_EQ(ConstCharMapSecondStyleChoiceFromChapter(3, 2, 3, 1), 4u);

    // Every choice maps to a chapter entry that maps back to it.
    for (unsigned p = 1; p < CHAR_PROFESSIONS; ++p)
    {
        for (unsigned sex = 0; sex < 2; ++sex)
        {
            for (unsigned choice = 0; choice < ConstCharGetSecondStyleChoiceTotal(p, sex); ++choice)
            {
                unsigned list = 99, index = 99;
                ConstCharMapSecondStyleChoice(choice, p, sex, &list, &index);
                ASSERT_LT(list, 3u) << p << " " << sex << " " << choice;
                // Going there and back must return the same choice, which also proves that no two
                // choices share an entry. Entries that no choice leads to are not covered by these
                // loops.
                EXPECT_EQ(ConstCharMapSecondStyleChoiceFromChapter(index, list, p, sex), choice);
            }
        }
        for (unsigned choice = 0; choice < ConstCharGetHairColorChoiceTotal(p); ++choice)
        {
            unsigned list = 99, index = 99;
            ConstCharMapHairColorChoice(choice, p, &list, &index);
            ASSERT_LT(list, 3u) << p << " " << choice;
            EXPECT_EQ(ConstCharMapHairColorChoiceFromChapter(index, list, p), choice);
        }
        for (unsigned choice = 0; choice < ConstCharGetSkinColorChoiceTotal(p); ++choice)
        {
            unsigned list = 99, index = 99;
            ConstCharMapSkinColorChoice(choice, p, &list, &index);
            ASSERT_LT(list, 3u) << p << " " << choice;
            EXPECT_EQ(ConstCharMapSkinColorChoiceFromChapter(index, list, p), choice);
        }
    }
}

TEST_F(ConstRules, WeeklyRotations)
{
    // Two independent rotations of nine and six weeks. Together they repeat after 18 weeks, so the
    // 20 weeks below cover each pairing and the wrap of both.
    const uint32_t a[9] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
    const uint32_t b[6] = {28, 9, 14, 92, 6, 30};
    for (uint32_t week = 0; week < 20; ++week)
    {
        // Times are in minutes: 10080 is 7 * 24 * 60. Testing the first minute and the last, start
        // + 10079, pins the change to the exact minute; week 1 begins at 232740.
        const uint32_t start = 222660 + week * 10080;
        EXPECT_EQ(ConstCharGetWeeklyAAt(start), a[week % 9]);
        EXPECT_EQ(ConstCharGetWeeklyBAt(start), b[week % 6]);
        EXPECT_EQ(ConstCharGetWeeklyAAt(start + 10079), a[week % 9]);
        EXPECT_EQ(ConstCharGetWeeklyBAt(start + 10079), b[week % 6]);
    }
    // The four letters are packed with the first in the top byte. Only the last letter differs
    // between these codes, so all four have to be compared.
    EXPECT_EQ(ConstCharIsNonCode('n' << 24 | 'o' << 16 | 'n' << 8 | 'c'), 1);
    EXPECT_EQ(ConstCharIsNonCode('n' << 24 | 'o' << 16 | 'n' << 8 | 'n'), 1);
    EXPECT_EQ(ConstCharIsNonCode('n' << 24 | 'o' << 16 | 'n' << 8 | 'e'), 0);
}

TEST_F(ConstRules, ObserveIcons)
{
    for (unsigned id = 0; id < MISSIONS; ++id)
    {
        // The order of the checks is part of the rule: map types 3 and 16 decide before the
        // special case of mission 75, and observeIndex counts only after those. An index of 0
        // gives -1, 1 to 6 give 1, and higher ones give 2.
        const ConstMissionClientData* m = ConstMissionGetClientData(id);
        const int icon = ConstMissionGetObserveIcon(id);
        if (m->mapType == 3)
            EXPECT_EQ(icon, 0);
        else if (m->mapType == 16)
            EXPECT_EQ(icon, 30);
        else if (id == 75)
            EXPECT_EQ(icon, 3);
        else
            EXPECT_EQ(icon, !m->observeIndex ? -1 : m->observeIndex <= 6 ? 1 : 2) << id;
    }
}

// ---- Sealed decks ------------------------------------------------------------------------------

TEST(ConstSealedDeckRandom, FirstDrawsOfTheSeeds)
{
    // state * 48271 - (state / 44488) * 2147483647 in wrapping 32 bits, 2^31 added above 2^31 - 1:
    // seed 1's fifth and seed 123's third draw are one above the textbook generator's.
    const std::vector<uint32_t> expected[] = {
        {264553971, 1346969079, 182032190, 1520243613, 2015741486},
        {48271, 182605794, 1291394886, 1914720637, 2078669042},
        {5937333, 985676192, 2075264748, 1434969099, 308343844},
    };
    // In the order of the expected rows. Seed 0 must be replaced by some other state, because the
    // formula would turn a state of 0 into 0 for ever; its first draw is 264553971. Seed 123
    // starts with 123 * 48271 = 5937333.
    const uint32_t seeds[] = {0, 1, 123};
    for (int i = 0; i < 3; ++i)
    {
        RandomGen gen;
        RandomGenSeed(&gen, seeds[i]);
        std::vector<uint32_t> draws;
        for (int k = 0; k < 5; ++k)
            draws.push_back(RandomGenUnsigned(&gen));
        EXPECT_EQ(draws, expected[i]) << seeds[i];
    }
}

TEST_F(ConstRules, SealedDeckSizes)
{
    TArray<uint32_t> deck;
    // The arguments after the array are the seed, the deck size, the profession and whether to
    // leave out elites. Seed 0 means no deck is drawn, and in that case the containment check
    // refuses nothing, as 12345 shows.
    ConstSealedDeckGenerate(&deck, 0, 20, CONST_SEALED_DECK_ALL, false);
    EXPECT_EQ(deck.Count(), 0u);
    EXPECT_EQ(ConstSealedDeckContains(12345, 0, 4, false), 1);

    // Profession 7 of a 20 deck: 1 fixed, one from B, one from C, 14 from the pool, 3 elites.
    ConstSealedDeckGenerate(&deck, 99, 20, 7, false);
    EXPECT_EQ(deck.Count(), 20u);
    // The fixed skill of the profession comes first, ahead of anything drawn, so it can be named
    // here whatever the seed.
    EXPECT_EQ(deck[0], 814u);
    // A deck of 12 for profession 5: elite 3, regular 9.
    deck.SetCount(0);
    // The array is emptied before each further call so that the count and the first entry speak of
    // that call alone.
    ConstSealedDeckGenerate(&deck, 99, 12, 5, false);
    EXPECT_EQ(deck.Count(), 12u);
    EXPECT_EQ(deck[0], 40u);
    // A tiny deck: the regular count is below the one-of picks, so the unsigned remainder draws the
    // whole pool: 1 fixed + 1 + 1 + 69 + 8 + 4 and no elite.
    deck.SetCount(0);
    ConstSealedDeckGenerate(&deck, 99, 1, 7, false);
    EXPECT_EQ(deck.Count(), 84u);
    // Every profession without elites, then the common skills 0 and 2.
    deck.SetCount(0);
    ConstSealedDeckGenerate(&deck, 99, 20, CONST_SEALED_DECK_ALL, true);
    ASSERT_EQ(deck.Count(), 179u + 2);
    // The common skills close the deck in this order. The loop below stops two entries early to
    // leave them out.
    EXPECT_EQ(deck[deck.Count() - 2], 0u);
    EXPECT_EQ(deck[deck.Count() - 1], 2u);
    for (unsigned i = 0; i + 2 < deck.Count(); ++i)
        EXPECT_FALSE(ConstSkillGetData(deck[i])->flags & SKILLFLAG_ELITE);
    deck.SetCount(0);
    ConstSealedDeckGenerate(&deck, 99, 20, 0, false);
    // Profession 0 has no skills of its own to draw, so only the common ones are left, and
    // containment for it must accept exactly those.
    EXPECT_EQ(std::vector<uint32_t>(deck.begin(), deck.end()), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(ConstSealedDeckContains(0, 99, 0, false), 1);
    EXPECT_EQ(ConstSealedDeckContains(2, 99, 0, false), 1);
    EXPECT_EQ(ConstSealedDeckContains(1, 99, 0, false), 0);

    // Both sides of each limit are tested: 796 stands alone, 823 to 836 have their neighbours 822
    // and 837 refused, and 726 lies just past the unrestricted missions.
    EXPECT_TRUE(ConstSealedDeckIsDeckMission(796));
    EXPECT_TRUE(ConstSealedDeckIsDeckMission(823));
    EXPECT_TRUE(ConstSealedDeckIsDeckMission(836));
    EXPECT_FALSE(ConstSealedDeckIsDeckMission(837));
    EXPECT_FALSE(ConstSealedDeckIsDeckMission(822));
    EXPECT_TRUE(ConstSealedDeckIsUnrestrictedMission(721));
    EXPECT_TRUE(ConstSealedDeckIsUnrestrictedMission(725));
    EXPECT_FALSE(ConstSealedDeckIsUnrestrictedMission(726));
}

// Checks that generating a deck and asking whether it holds a skill agree, although the two are
// separate calls that share nothing but the seed, size rules and profession. Three decks are
// compared per seed: all professions, one profession without elites, and one with them.
TEST_F(ConstRules, EveryGeneratedSkillIsContained)
{
    // The order in which the full deck goes through the professions. It is not numeric, and the
    // position check below fails on the first seed if it changes.
    const unsigned order[] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
    unsigned refusals = 0;
    for (uint32_t seed = 1; seed <= 10000; ++seed)
    {
        TArray<uint32_t> all;
        ConstSealedDeckGenerate(&all, seed, 20, CONST_SEALED_DECK_ALL, false);
        unsigned pos = 0;
        for (unsigned p : order)
        {
            TArray<uint32_t> regular, full;
            ConstSealedDeckGenerate(&regular, seed, 20, p, true);
            ConstSealedDeckGenerate(&full, seed, 20, p, false);
            ASSERT_GE(full.Count(), regular.Count());
            for (unsigned i = 0; i < full.Count(); ++i)
            {
                // The deck of all professions is the professions' decks in drawing order.
                ASSERT_EQ(all[pos++], full[i]);
                // The deck without elites must be the opening part of the full one, so a skill's
                // position alone tells whether it is an elite pick.
                const bool elite = i >= regular.Count();
                if (!elite)
                {
                    ASSERT_EQ(regular[i], full[i]);
                }
                // The caller has to say whether the skill is elite, so each one is asked about as
                // the kind it was drawn as.
                ASSERT_EQ(ConstSealedDeckContains(full[i], seed, p, elite), 1)
                    << "seed " << seed << " profession " << p << " skill " << full[i];
            }
            // Most skills of the profession are not in its deck.
            if (seed % 100 == 0)
            {
                // Scans the whole skill table, so it is done for only one seed in a hundred.
                for (uint32_t id = 1; id < SKILLS; ++id)
                {
                    if (ConstSkillGetData(id)->profession != p ||
                        std::find(full.begin(), full.end(), id) != full.end())
                        continue;
                    // Counted only if refused both as a regular and as an elite skill. The total
                    // merely has to be above 0, which is enough to catch a containment check that
                    // accepts everything.
                    refusals += !ConstSealedDeckContains(id, seed, p, false) &&
                                !ConstSealedDeckContains(id, seed, p, true);
                }
            }
        }
        // What remains after the ten professions is the two common skills.
        ASSERT_EQ(pos + 2, all.Count());
    }
    EXPECT_GT(refusals, 0u);
}

TEST(ConstRulesDeathTest, BadIdsAssert)
{
    // Suites with DeathTest in their name run ahead of the others and do not use the fixture, so
    // the tables have to be started here. Each check then dies in a child process, which lets the
    // test go on to the next, and the text is a regular expression, hence the escaped brackets.
    ConstStartup();
    EXPECT_DEATH(ConstSkillGetData(SKILLS), "index < arrsize\\(s_skill\\)");
    EXPECT_DEATH(ConstSkillGetEnergy(19), "index < arrsize\\(s_energyTable\\)");
    EXPECT_DEATH(ConstEffectGetData(EFFECTS), "index < arrsize\\(s_effect\\)");
    // The bad id sits in slot 6 of the bar, not in the skill being placed, so the assertion proves
    // that the bar's own entries are checked too.
    const uint32_t bar[8] = {0, 0, 0, 0, 0, 0, SKILLS, 0};
    EXPECT_DEATH(ConstSkillGetBarConflicts(1, 0, bar),
                 "hotkeySkills\\[hotkey\\] < arrsize\\(s_skill\\)");
    EXPECT_DEATH(ConstMissionGetClientData(MISSIONS), "index < arrsize\\(s_missionClientData\\)");
    EXPECT_DEATH(ConstWorldMapGetChunkTile(9, {0, 0}), "world < WORLDS");
    EXPECT_DEATH(ConstSealedDeckContains(1, 5, 11, false), "profession < CHAR_PROFESSIONS");
    // The arguments are appearance, chapter, profession and sex. Each of these calls spoils just
    // one of them, so the message shows which check fired; profession has two checks, one for 0
    // and one for the upper limit.
    EXPECT_DEATH(ConstCharGetAppearanceCount(8, 0, 1, 0), "appearance < CHAR_APPEARANCES");
    EXPECT_DEATH(ConstCharGetAppearanceCount(1, 3, 1, 0), "chapter < 3");
    EXPECT_DEATH(ConstCharGetAppearanceCount(1, 0, 0, 0), "profession");
    EXPECT_DEATH(ConstCharGetAppearanceCount(1, 0, 11, 0), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCharGetAppearanceCount(1, 0, 1, 2), "sex <= 1");
    EXPECT_DEATH(ConstCharGetMissionMedalName(0), "missionMedal != CHAR_MISSION_MEDAL_NONE");
    EXPECT_DEATH(ConstCharGetMercenaryHero(8), "id < 8");
    EXPECT_DEATH(ConstAttribGetProfession(51), "index < arrsize\\(s_attrib\\)");
    // Sets count from 1. Subtracting 1 from 0 wraps to a huge unsigned number, so one comparison
    // refuses both 0 and ids past the end.
    EXPECT_DEATH(ConstCostumeGetBodyValue(0), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_DEATH(ConstCostumeGetHatValue(60), "set - 1 < COSTUME_HAT_COUNT");
    EXPECT_DEATH(ConstColorGetName(0), "colorId");
    EXPECT_DEATH(ConstColorHairGetFlag(243), "index < arrsize\\(s_flags\\)");
    EXPECT_DEATH(ConstColorSkinGetFlag(161), "index < arrsize\\(s_flags\\)");
    EXPECT_DEATH(ConstColorUnpackGuild(256), "packed < 256");
    EXPECT_DEATH(ConstItemGetStarter(0, 1, 0, nullptr), "chapter");
    EXPECT_DEATH(ConstItemGetStarter(6, 1, 0, nullptr), "chapter <= MISSION_CHAPTER_COUNT");
    EXPECT_DEATH(ConstItemGetMaterialColor(13, 50), "material < ITEM_MATERIALS");
    EXPECT_DEATH(ConstItemPvpGetItem(340), "index < ITEM_PVP_ITEM_COUNT");
    EXPECT_DEATH(ConstItemPvpGetUnlock(390), "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    EXPECT_DEATH(ConstItemGetFormula(1498), "formula < ITEM_FORMULAS");
    EXPECT_DEATH(ConstTxtEmbGet(72), "textEmb < TEXTEMBS");
    EXPECT_DEATH(ConstFontGet(200), "index < arrsize\\(s_font\\)");
    EXPECT_DEATH(ConstTxtStyleGet(15), "index < arrsize\\(s_textStyle\\)");
    EXPECT_DEATH(ConstTextGetFileIds(18), "index < arrsize\\(s_fileId\\)");
}

TEST(ConstRulesDeathTest, SmallTablesAssertOnBadIds)
{
    // Repeated so that this test also works when it is run alone.
    ConstStartup();
    EXPECT_DEATH(ConstStoreGetCategory(ConstStoreGetCategoryCount()), "category < s_categories");
    EXPECT_DEATH(ConstStoreGetItem(100), "index < arrsize\\(s_store\\)");
    EXPECT_DEATH(ConstAccountGetFeatureName(132), "accountFeature < ACCOUNT_FEATURES");
    EXPECT_DEATH(ConstAccountGetPromotionImage(10), "promotion < ACCOUNT_PROMOTIONS");
    EXPECT_DEATH(ConstChapterGetText1(6), "chapter < CHAPTERS");
    uint32_t a, b;
    unsigned count;
    EXPECT_DEATH(ConstGuildGetService(15, &a, &b), "service < GUILD_SERVICES");
    // The manifest is chosen by a switch and not by a table index, so the message is that of the
    // missing case.
    EXPECT_DEATH(ConstManifestGet(3, &count), "No valid case for switch variable 'manifest'");
    EXPECT_DEATH(ConstEulaGet(7), "index < arrsize\\(s_eula\\)");
    EXPECT_DEATH(ConstFeatGetData(13), "index < arrsize\\(s_featData\\)");
    EXPECT_DEATH(ConstStreakGetClass(22), "index < arrsize\\(s_streakClass\\)");
    EXPECT_DEATH(ConstTournamentGetTicketName(32), "ticketType < arrsize\\(s_ticketName\\)");
    EXPECT_DEATH(ConstObserveGetCategoryName(10), "category < arrsize\\(s_categoryName\\)");
    EXPECT_DEATH(ConstGlowGet(11), "index < arrsize\\(s_glow\\)");
    EXPECT_DEATH(ConstAuraGetData(44), "index < arrsize\\(s_aura\\)");
    EXPECT_DEATH(ConstNpcBangGet(8), "index < arrsize\\(s_npcBang\\)");
    EXPECT_DEATH(ConstCompositeGetComponent(20), "type < arrsize\\(s_components\\)");
    EXPECT_DEATH(ConstCompositeGetDims(6), "blitId < arrsize\\(s_dims\\)");
    // One argument at a time is the first value past its limit: profession 11, sex 2, blit texture
    // 6, component 8.
    EXPECT_DEATH(ConstCompositeGetRects(11, 0, 0, 0, &count), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCompositeGetRects(0, 2, 0, 0, &count), "sex < CHAR_APPEARANCE_SEXES");
    EXPECT_DEATH(ConstCompositeGetRects(0, 0, 6, 0, &count), "blitId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_DEATH(ConstCompositeGetRects(0, 0, 0, 8, &count), "component < COMPOSITE_COMPONENTS");
    EXPECT_DEATH(ConstHeroGetClientData(38), "index < arrsize\\(s_heroClientData\\)");
    EXPECT_DEATH(ConstTitleGetClientData(48), "index < arrsize\\(s_titleClientData\\)");
    EXPECT_DEATH(ConstItemGetBook(33), "book < ITEM_BOOKS");
    EXPECT_DEATH(ConstItemGetElement(41), "element < ITEM_ELEMENTS");
    EXPECT_DEATH(ConstItemGetColor(14), "color < ITEM_COLORS");
    EXPECT_DEATH(ConstItemGetAttributeName(559), "attribute < ITEM_ATTRIBUTES");
    EXPECT_DEATH(ConstItemGetDescription(356), "description < ITEM_DESCRIPTIONS");
    EXPECT_DEATH(ConstWorldGetData(9), "index < arrsize\\(s_worldData\\)");
    EXPECT_DEATH(ConstMissionGetChapterData(6), "index < arrsize\\(s_missionChapterData\\)");
    EXPECT_DEATH(ConstMissionGetWorldMissions(6, &count), "index < arrsize\\(s_worldMissions\\)");
    // The tile limits belong to the world, not to the table: world 1 is valid, but its parchment
    // map has no column 1 and its satellite map no row 2.
    EXPECT_DEATH(ConstWorldMapGetParchmentTile(1, {1, 0}), "chunk.x < worldData.parchmentCX");
    EXPECT_DEATH(ConstWorldMapGetSatelliteTile(1, {0, 2}), "chunk.y < worldData.satelliteCY");
}

} // namespace
