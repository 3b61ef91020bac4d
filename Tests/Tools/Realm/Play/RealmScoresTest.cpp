// The vale's match score over a loopback game session: a player entering gets the two sides'
// score boxes and the match clock in the mission client, and the score history in the character
// client; every two seconds of the instance's clock add a slice of both sides.
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCliMatch.h"

namespace
{

class RealmScoresTest : public RealmValeFixture
{
protected:
    RealmScoresTest() : RealmValeFixture(ValeContent(730006), {}, Joined::ClientOnly) {}

    static std::vector<uint32_t> Series()
    {
        std::vector<uint32_t> series;
        unsigned cursor = 0;
        for (uint32_t s = CharCliScoreEnumSeries(&cursor); s; s = CharCliScoreEnumSeries(&cursor))
            series.push_back(s);
        return series;
    }
};

} // namespace

TEST_F(RealmScoresTest, EnteringShowsTheBoxesAndTicksAddSlices)
{
    // Box 0 runs the match clock; boxes 1 and 2 have none.
    EXPECT_EQ(CharCliScoreGetSliceCount(), 0u);
    instance.Tick(4100);
    s.Sent();
    EXPECT_EQ(CharCliScoreGetSliceCount(), 2u);
    EXPECT_EQ(Series(), (std::vector<uint32_t>{1, 2}));
    for (uint32_t side : {1u, 2u})
        for (unsigned kind = 0; kind < 3; ++kind)
        {
            std::vector<uint32_t> values;
            CharCliScoreGetColumn(side, kind, &values);
            ASSERT_EQ(values.size(), 2u);
            for (uint32_t v : values)
                EXPECT_LE(v, 255u);
        }
    // The sides are named by the client's team colour names: red (text 2175) and blue (2174).
    for (const auto& [box, text] : {std::pair<uint32_t, uint16_t>{1, 0x100 + 2175}, {2, 0x100 + 2174}})
    {
        MissionScoreRecord record = {};
        ASSERT_TRUE(MissionCliScoreGetRecord(box, &record)) << box;
        ASSERT_NE(record.text, nullptr);
        EXPECT_EQ(std::u16string(record.text), std::u16string(1, (char16_t)text)) << box;
    }
    instance.Tick(2000);
    s.Sent();
    EXPECT_EQ(CharCliScoreGetSliceCount(), 3u);
    EXPECT_EQ(std::count_if(clientGot.begin(), clientGot.end(), [](const Realm::Message& m) { return m.id == 194; }), 3);
}

TEST(RealmScoresJoinTest, ALaterPlayerGetsTheHistorySoFar)
{
    std::vector<std::pair<uint16_t, std::vector<Realm::Value>>> got;
    Realm::PlayContent content;
    std::string error;
    ASSERT_TRUE(content.walk.Parse("start 0 0\ntrapezoid -3000 3000 -500 500 -500 500\n", &error)) << error;
    Realm::PlayInstance instance(content, [&](unsigned conn, uint16_t id, const std::vector<Realm::Value>& values) {
        if (conn == 2)
            got.push_back({id, values});
    });
    instance.Join(1, {u"Aren Vale", 0, 0, 0}, 1);
    instance.Tick(6000); // three slices
    instance.Join(2, {u"Corvin Ashe", 0, 0, 0}, 1);
    size_t boxes = 0, words = 0;
    uint32_t slices = 0;
    for (const auto& [id, values] : got)
    {
        boxes += id == 422;
        if (id == 191)
            words += values[0].bytes.size() / 4;
        if (id == 193)
            slices = values[0].words[0];
    }
    EXPECT_EQ(boxes, 3u);
    EXPECT_EQ(slices, 3u);
    EXPECT_EQ(words, 3u * 3 * 2); // three values a slice, two sides
}
