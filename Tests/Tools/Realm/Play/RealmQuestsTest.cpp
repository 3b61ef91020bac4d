// The vale's quests over a loopback game session: the realm's play instance sends them with its
// own codec and the client's character client keeps them; the client's description request is
// answered with the summary and the stepped description, and an abandon removes the quest.
#include "Tests/Support/CodedText.h"
#include "Tests/Tools/Realm/Play/RealmValeFixture.h"

#include "Engine/Text/Text.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Mission/MissionCliLocal.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <cmath>

#include <string>
#include <vector>

namespace
{

// The string id a coded text names.
uint32_t IQuestTextId(const uint16_t* coded)
{
    std::vector<uint16_t> words;
    for (; coded && *coded; ++coded)
        words.push_back(*coded);
    words.push_back(0);
    const uint16_t* w = words.data();
    return words.size() > 1 ? CodedReadSegment(w).id : 0;
}

class RealmQuestsTest : public RealmValeFixture
{
protected:
    RealmQuestsTest() : RealmValeFixture(ValeContent(730006), {}, Joined::ClientOnly) {}
};

} // namespace

TEST_F(RealmQuestsTest, TheValeGivesTwoQuestsTheFirstActiveWithItsStepsOnRequest)
{
    unsigned cursor = 0;
    EXPECT_EQ(CharCliQuestEnum(&cursor), 1u);
    EXPECT_EQ(CharCliQuestEnum(&cursor), 2u);
    EXPECT_EQ(CharCliQuestEnum(&cursor), 0xFFFFFFFFu);
    uint32_t active = 0;
    CharLocation place = {};
    ASSERT_EQ(CharCliQuestGetActive(&active, &place, nullptr), 1);
    EXPECT_EQ(active, 1u);
    EXPECT_FALSE(std::isinf(place.x));
    CharChallengeInfo info = {};
    CharCliQuestGetInfo(1, &info);
    EXPECT_EQ(IQuestTextId(info.name), kRealmTextQuestWell);
    EXPECT_EQ(IQuestTextId(info.text2), kRealmTextQuestVale);
    CharCliQuestGetInfo(2, &info);
    EXPECT_EQ(IQuestTextId(info.name), kRealmTextQuestChest);
    EXPECT_EQ(IQuestTextId(info.text2), kRealmTextQuestErrands);

    CharChallengeTexts texts = {};
    EXPECT_EQ(CharCliQuestGetTexts(1, &texts), 0);
    CharCliQuestRequestDescription(1);
    Serve(true);
    ASSERT_EQ(CharCliQuestGetTexts(1, &texts), 1);
    // Summary and description are literal coded texts: the string that shows its argument as it
    // is (2729, one word) with a run of characters.
    const std::u16string description(texts.desc2);
    ASSERT_GT(description.size(), 3u);
    EXPECT_EQ(description.substr(0, 2), u"\u0ba9\u0107");
    EXPECT_EQ(description.substr(2, 4), u"{sc}");
    EXPECT_NE(description.find(u"{s}Find the old well"), std::u16string::npos);
    EXPECT_NE(std::u16string(texts.desc1).size(), 0u);

    CharCliQuestSendMsg17(2);
    Serve(true);
    EXPECT_FALSE(CharCliQuestExists(2));
    EXPECT_TRUE(CharCliQuestExists(1));
}

// The mission status on entry: a running game clock from zero with its caption, and the well's quest as progress
// bar 0, captioned with the quest's name, its tooltip the last step, empty until the wolf goes.
TEST_F(RealmQuestsTest, TheMissionStatusShowsAClockAndTheWellsQuestAsAnEmptyBar)
{
    uint32_t ms = UINT32_MAX;
    ASSERT_EQ(MissionCliClockGetTime(&ms), 1);
    EXPECT_LT(ms, 60000u); // counting up from the entry, a moment ago
    // Its caption is a coded text (the mission status row's description): the literal string
    // with the words.
    ASSERT_NE(MissionCliGetContext()->clock, nullptr);
    const std::u16string caption = MissionCliGetContext()->clock->text;
    ASSERT_TRUE(TextValidateCoded((const uint16_t*)caption.c_str()));
    EXPECT_EQ(IQuestTextId((const uint16_t*)caption.c_str()), kRealmTextLiteral);
    EXPECT_NE(caption.find(u"Time in the vale"), std::u16string::npos);

    MissionProgressBar bar = {};
    ASSERT_EQ(MissionCliProgressGet(0, &bar), 1);
    EXPECT_EQ(IQuestTextId((const uint16_t*)bar.text), kRealmTextQuestWell);
    ASSERT_NE(bar.text2, nullptr);
    EXPECT_EQ(std::u16string(bar.text2), u"Drive the wolf away from the well.");
    EXPECT_EQ(bar.orientation, 0);
    EXPECT_EQ(bar.value, 0.0f);
    EXPECT_EQ(bar.rate, 0.0f);
    EXPECT_EQ(MissionCliProgressGet(1, &bar), 0); // one bar only
}
