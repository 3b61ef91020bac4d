// The interface's character summary: decoding the stored blob (its short forms and the failures
// that leave the defaults), the update from the character being played (what counts as a change,
// the chapter of a PvP character, the location a view mission keeps), the packed blob and the
// realm's own records.
#include "Vy/Ui/UiChSummary.h"

#include "Tests/Support/Realm/RealmCharacters.h"
#include "Tests/Support/SummaryRecordWriter.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstMission.h"

#include <gtest/gtest.h>

namespace
{

// A version-7 blob from its layout: mission 12, value 0x77, appearance 0xA1B2, hall {1, 2, 3, 4},
// chapter 3, level 15, PvP, secondary profession 6, visibility flag, badge 1, and `count` items.
std::vector<uint8_t> IBlob(unsigned count)
{
    SummaryRecordWriter w;
    w.U16(7);
    w.U16(12);
    w.U32(0x77);
    w.U32(0xA1B2);
    for (uint32_t h : {1u, 2u, 3u, 4u})
        w.U32(h);
    w.U32(3 | 15 << 4 | 1 << 9 | 6 << 10 | 1 << 14 | 1 << 16);
    w.U8(count);
    w.U32(0);
    for (unsigned i = 0; i < count; ++i)
    {
        w.U16(100 + i);
        w.U16(200 + i);
        w.U8(30 + i);
    }
    return w.bytes;
}

TEST(UiChSummary, DecodesTheBlobItsShortFormsAndFailsToTheDefaults)
{
    UiChSummary s;
    std::vector<uint8_t> blob = IBlob(2);
    ASSERT_TRUE(UiChSummaryDecode(&s, (unsigned)blob.size(), blob.data(), nullptr));
    EXPECT_EQ(s.appearance, 0xA1B2u);
    EXPECT_EQ(s.mission, 12u);
    EXPECT_EQ(s.missionValue, 0x77u);
    EXPECT_EQ(s.chapter, 3u);
    EXPECT_EQ(s.level, 15u);
    EXPECT_EQ(s.isPvp, 1u);
    EXPECT_EQ(s.profSecondary, 6u);
    EXPECT_EQ(s.visFlag3, 1u);
    EXPECT_EQ(s.badge0, 0u);
    EXPECT_EQ(s.badge1, 1u);
    EXPECT_TRUE(UiChSummaryHasHallId(s));
    uint32_t id, color, flags;
    ASSERT_TRUE(UiChSummaryGetItem(s, 1, &id, &color, &flags));
    EXPECT_EQ(id, 101u);
    EXPECT_EQ(color, 201u);
    EXPECT_EQ(flags, 31u);
    EXPECT_FALSE(UiChSummaryGetItem(s, 2, &id, &color, &flags));
    EXPECT_EQ(id + color + flags, 0u);
    // Packing gives the same blob back.
    EXPECT_EQ(UiChSummaryPack(s), blob);

    const struct
    {
        const char* what;
        std::vector<uint8_t> blob;
        bool ok;
        uint32_t appearance, chapter, level;
    } cases[] = {
        {"an empty record", {0}, true, 0, 3, 15},
        {"the appearance alone", {0x44, 0x33, 0x22, 0x11, 9, 9, 9, 9}, true, 0x11223344, 3, 15},
        {"six items", IBlob(6), false, 0, 1, 0},
        {"one byte short", std::vector<uint8_t>(blob.begin(), blob.end() - 1), false, 0, 1, 0},
    };
    for (const auto& c : cases)
    {
        UiChSummary t;
        ASSERT_TRUE(UiChSummaryDecode(&t, (unsigned)blob.size(), blob.data(), nullptr));
        EXPECT_EQ(UiChSummaryDecode(&t, (unsigned)c.blob.size(), c.blob.data(), nullptr), c.ok) << c.what;
        EXPECT_EQ(t.appearance, c.appearance) << c.what;
        EXPECT_EQ(t.chapter, c.chapter) << c.what;
        EXPECT_EQ(t.level, c.level) << c.what;
        // Every form and failure forgets the location.
        EXPECT_EQ(t.mission, 0u) << c.what;
        EXPECT_EQ(t.missionValue, UI_CH_SUMMARY_MISSION_VALUE) << c.what;
        EXPECT_FALSE(UiChSummaryHasHallId(t)) << c.what;
    }
}

TEST(UiChSummary, UpdatesReportChangesAndKeepTheRules)
{
    ConstStartup();
    uint32_t view = 0;
    while (view < MISSIONS && !(ConstMissionGetClientData(view)->flags & MISSION_FLAG_VIEW))
        ++view;
    ASSERT_LT(view, MISSIONS);
    uint32_t plain = 0;
    while (plain < MISSIONS && (ConstMissionGetClientData(plain)->flags & MISSION_FLAG_VIEW))
        ++plain;
    UiChSummary s;
    UiChSummaryState state = {};
    state.appearance = 5;
    state.chapter = 2;
    state.location = true;
    state.mission = plain;
    state.missionValue = 9;
    state.itemCount = 1;
    state.items[0] = {100, 200, 1};
    EXPECT_TRUE(UiChSummaryUpdate(&s, state)) << "from the defaults";
    EXPECT_FALSE(UiChSummaryUpdate(&s, state)) << "the same again";
    state.visFlag3 = 1;
    EXPECT_FALSE(UiChSummaryUpdate(&s, state)) << "the visibility flag alone";
    EXPECT_EQ(s.visFlag3, 0u);
    state.items[0].color = 201;
    EXPECT_TRUE(UiChSummaryUpdate(&s, state)) << "an item's colour";
    EXPECT_EQ(s.visFlag3, 1u) << "stored with the next change";

    // A view mission keeps the previous location; a mission of 877 or more is always taken.
    state.mission = view;
    state.missionValue = 10;
    state.hallId[0] = 7;
    EXPECT_TRUE(UiChSummaryUpdate(&s, state));
    EXPECT_EQ(s.mission, plain);
    EXPECT_EQ(s.missionValue, 9u);
    EXPECT_FALSE(UiChSummaryHasHallId(s));
    state.mission = 900;
    EXPECT_TRUE(UiChSummaryUpdate(&s, state));
    EXPECT_EQ(s.mission, 900u);
    EXPECT_EQ(s.hallId[0], 7u);
    // Without the location flag the place neither counts nor changes.
    state.location = false;
    state.mission = plain;
    EXPECT_FALSE(UiChSummaryUpdate(&s, state));
    EXPECT_EQ(s.mission, 900u);

    // A PvP character of chapter 1 is kept with chapter 0 and compared in that form, so the same
    // state again is no change; one of chapter 2 keeps it.
    state.isPvp = 1;
    state.chapter = 1;
    EXPECT_TRUE(UiChSummaryUpdate(&s, state));
    EXPECT_EQ(s.chapter, 0u);
    EXPECT_FALSE(UiChSummaryUpdate(&s, state));
    state.chapter = 2;
    EXPECT_TRUE(UiChSummaryUpdate(&s, state));
    EXPECT_EQ(s.chapter, 2u);
    EXPECT_FALSE(UiChSummaryUpdate(&s, state));
}

} // namespace

// The realm packs its characters' summaries with its own codec: the record of the layout above,
// and one the interface decodes to the fields the realm gave; what does not fit is refused.
TEST(UiChSummary, TheRealmsRecordsDecodeToTheFieldsItPacked)
{
    Realm::CharacterSummary r;
    r.mission = 12;
    r.missionValue = 0x77;
    r.appearance = 0xA1B2;
    r.hallId = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
    r.chapter = 3;
    r.level = 15;
    r.pvp = true;
    r.secondary = 6;
    r.statsVisible = true;
    r.badge1 = true;
    r.items = {{100, 200, 30}, {101, 201, 31}};
    std::vector<uint8_t> packed;
    ASSERT_TRUE(Realm::PackSummary(r, &packed));
    EXPECT_EQ(packed, IBlob(2));

    Realm::CharacterSummary demo;
    demo.appearance = Realm::AppearanceWord({3, 4, 5, 2, 1, 6, 1, 7});
    demo.level = 20;
    demo.badge0 = true;
    ASSERT_TRUE(Realm::PackSummary(demo, &packed));
    ASSERT_EQ(packed.size(), 37u);
    UiChSummary s;
    ASSERT_TRUE(UiChSummaryDecode(&s, (unsigned)packed.size(), packed.data(), nullptr));
    EXPECT_EQ(s.chapter, 1u);
    EXPECT_EQ(s.level, 20u);
    EXPECT_EQ(s.badge0, 1u);
    EXPECT_EQ(s.isPvp, 0u);
    EXPECT_EQ(s.mission, 0u);
    EXPECT_EQ(s.missionValue, UI_CH_SUMMARY_MISSION_VALUE);
    EXPECT_TRUE(s.items.empty());
    // Each field of the appearance word where the character client reads it.
    const uint32_t want[8] = {3, 4, 5, 2, 1, 6, 1, 7};
    for (unsigned field = 0; field < 8; ++field)
        EXPECT_EQ(CharCliAppearanceGet(field, s.appearance), want[field]) << "field " << field;
    EXPECT_EQ(UiChSummaryGetProfession(s), 2u);

    const struct
    {
        const char* what;
        void (*spoil)(Realm::CharacterSummary*);
    } refused[] = {
        {"six items", [](Realm::CharacterSummary* c) { c->items.resize(6); }},
        {"level 32", [](Realm::CharacterSummary* c) { c->level = 32; }},
        {"chapter 16", [](Realm::CharacterSummary* c) { c->chapter = 16; }},
        {"secondary profession 16", [](Realm::CharacterSummary* c) { c->secondary = 16; }},
    };
    for (const auto& c : refused)
    {
        Realm::CharacterSummary bad = demo;
        c.spoil(&bad);
        std::vector<uint8_t> out = {9};
        EXPECT_FALSE(Realm::PackSummary(bad, &out)) << c.what;
        EXPECT_EQ(out, std::vector<uint8_t>{9}) << c.what;
    }
    EXPECT_EQ(Realm::FeatureCounts({{1, 2}, {89, 0x0103}}),
              (std::vector<uint8_t>{1, 0, 2, 0, 89, 0, 3, 1}));
}
