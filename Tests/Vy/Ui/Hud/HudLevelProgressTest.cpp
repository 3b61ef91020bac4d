// The experience bar: its values inside and outside the range, its thickness, the hint preference
// after a level-up and a click that targets the player and reports with the call key held; the
// match intro's order, delays and circle, its cards fading in and away under the fixture's clock
// with their capes, and the intro ending with its last card.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"
#include "Tests/Vy/Ui/Hud/HudFakeWorld.h"

#include "Vy/Ui/Hud/HudLevelProgress.h"

#include "Vy/Ui/Hud/GmDoll.h"

#include "Vy/Const/ConstColor.h"
#include "Engine/Controls/CtlText.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Mission/MissionCli.h"

#include "Engine/Frame/FrameContent.h"

#include "Base/Rtl/Array.h"

#include <map>

#include <gtest/gtest.h>

#include <cmath>

using hudtest::HudWorldScope;

TEST(GmLevelProgress, ValuesAndThickness)
{
    struct Row
    {
        uint64_t x, start, end;
        uint32_t value, range;
    };
    const Row rows[] = {{150, 100, 300, 50, 200}, {100, 100, 300, 0, 200}, {300, 100, 300, 200, 200},
                        {99, 100, 300, 1, 1},     {301, 100, 300, 1, 1}};
    for (const Row& r : rows)
    {
        uint32_t value = 0, range = 0;
        GmLevelProgressValues(r.x, r.start, r.end, &value, &range);
        EXPECT_EQ(value, r.value) << r.x;
        EXPECT_EQ(range, r.range) << r.x;
    }
    EXPECT_FLOAT_EQ(GmLevelProgressThickness(400, 100), 32);
    EXPECT_FLOAT_EQ(GmLevelProgressThickness(40, 100), 4);
    EXPECT_FLOAT_EQ(GmLevelProgressThickness(400, 20), 20);
}

TEST(GmMatchArrange, RankedFirstOnACircleAfterTheirDelays)
{
    const std::vector<GmMatchCard> two = GmMatchArrange({{5, -1}, {6, 3}});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].token, 6u); // the ranked team first, at the top
    EXPECT_FLOAT_EQ(two[0].delay, 2);
    EXPECT_FLOAT_EQ(two[1].delay, 2);
    EXPECT_NEAR(two[0].x, 0, 1e-4);
    EXPECT_NEAR(two[0].y, 100, 1e-4);
    EXPECT_NEAR(two[1].y, -100, 1e-3);

    const std::vector<GmMatchCard> five = GmMatchArrange({{1, -1}, {2, 4}, {3, 1}, {4, 2}, {5, 9}});
    ASSERT_EQ(five.size(), 5u);
    std::vector<uint32_t> order;
    for (const GmMatchCard& c : five)
        order.push_back(c.token);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 4, 2, 5, 1}));
    for (size_t i = 0; i < five.size(); ++i)
    {
        EXPECT_NEAR(five[i].delay, 2 + 0.2f * i, 1e-5) << i;
        EXPECT_NEAR(std::hypot(five[i].x, five[i].y), 240, 1e-3) << i;
    }
    // Clockwise from the top: the second card stands right of the centre.
    EXPECT_GT(five[1].x, 0);
}

namespace
{

class GmLevelProgressTest : public uitest::UiFixture
{
protected:
    HudWorldScope m_world;
};

} // namespace

TEST_F(GmLevelProgressTest, ALevelUpBringsTheHintBackAndAClickTargetsThePlayer)
{
    m_world.fake.stats[0] = 150;
    m_world.fake.stats[9] = 3;
    m_world.fake.rangeStart = 100;
    m_world.fake.rangeEnd = 300;
    const unsigned bar = At(GmLevelProgressProc, {200, 20, 1000, 40}, 0, 0, GM_LEVEL_CHILD_CODE);
    ASSERT_NE(bar, 0u);
    Steps(2);
    EXPECT_EQ(FrameGetChild(bar, GM_LEVEL_CHILD_HINT), 0u);
    uint32_t value = 0;
    FrameSendMsg(FrameGetChild(bar, GM_LEVEL_CHILD_BAR), 84, 0, (uintptr_t)&value);
    EXPECT_EQ(value, 50u);
    evtest::IRunInContext([] { FrameBroadcastMsg(CHAR_MSG_STAT_CHANGED, 9, 0); });
    Step();
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"pref 49 on"}));
    evtest::IRunInContext([] { FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, 49, 1); });
    Steps(2);
    EXPECT_NE(FrameGetChild(bar, GM_LEVEL_CHILD_HINT), 0u);

    m_world.fake.calls.clear();
    m_world.fake.callKey = true;
    Click(600, 30);
    Steps(2);
    EXPECT_EQ(m_world.fake.calls, (std::vector<std::string>{"target 7", "35 2 7"}));
}

namespace
{

// The cards' dolls: the messages each receives, by frame.
std::map<unsigned, std::vector<std::pair<uint32_t, std::vector<uint32_t>>>> s_dollMsgs;
std::map<unsigned, float> s_dollAlpha;

uintptr_t IRecordingDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case GM_DOLL_CTL_HIDE_PARTS:
        case GM_DOLL_CTL_SECOND_LOOK: s_dollMsgs[hdr.frameId].push_back({hdr.msgId, {(uint32_t)wparam}}); break;
        case GM_DOLL_CTL_TINT:
        case GM_DOLL_CTL_PRESET:
        {
            const uint32_t* w = (const uint32_t*)wparam;
            s_dollMsgs[hdr.frameId].push_back({hdr.msgId, {w[0], w[1]}});
            break;
        }
        case GM_DOLL_CTL_OVERRIDE:
            s_dollMsgs[hdr.frameId].push_back({hdr.msgId, {wparam ? ((const uint32_t*)wparam)[0] : 0u}});
            break;
        case GM_DOLL_CTL_ALPHA: s_dollAlpha[hdr.frameId] = *(const float*)wparam; break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmMatchTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_dollMsgs.clear();
        s_dollAlpha.clear();
        GmMatchSetDollProc(IRecordingDollProc);
        m_world.fake.mapKind = MISSION_MAP_GAME;
        m_world.fake.missionType = 3;
    }
    void TearDown() override
    {
        GmMatchSetDollProc(nullptr);
        UiFixture::TearDown();
    }

    void Team(uint32_t token, const std::u16string& name, uint32_t rank, uint32_t color)
    {
        m_world.fake.teamTokens.push_back(token);
        m_world.fake.teams[token] = {token + 1000, Coded(name), rank, 0, 2576, color, m_emblem};
    }

    unsigned Show()
    {
        unsigned intro = 0;
        evtest::IRunInContext([&] {
            intro = GmMatchShow(m_parent);
            if (intro)
                FrameSetRect(intro, {0, 0}, {1280, 960});
        });
        Step();
        return intro;
    }

    void Run(float seconds) { Steps((unsigned)(seconds * 1000 / 16 + 0.5f)); }
    static float Opacity(unsigned frame) { return frame && FrameIsValid(frame) ? FrameGetOpacity(frame) : -1; }
    // Place and size in the parent (y upward).
    static std::pair<Vec2, Vec2> Place(unsigned frame)
    {
        Vec2 position = {}, size = {}, parentSize = {};
        uint32_t flags = 0;
        FrameGetMetrics(frame, &position, &size, &parentSize, &flags);
        return {position, size};
    }

    const uint32_t m_emblem[7] = {0xE1, 2, 3, 4, 5, 6, 7};
    HudWorldScope m_world;
};

} // namespace

TEST_F(GmMatchTest, ShownOnlyForATeamMatchOfMoreThanOneTeamOnAGameMap)
{
    Team(0x11, u"Wolves", 0, 1);
    EXPECT_EQ(Show(), 0u); // one team
    Team(0x22, u"Ravens", 5, 2);
    struct Row
    {
        uint32_t mapKind, type;
        bool shown;
    };
    const Row rows[] = {{MISSION_MAP_OUTPOST, 3, false}, {MISSION_MAP_GAME, 4, false}, {MISSION_MAP_GAME, 12, true},
                        {MISSION_MAP_GAME, 16, true}};
    for (const Row& r : rows)
    {
        m_world.fake.mapKind = r.mapKind;
        m_world.fake.missionType = r.type;
        const unsigned intro = Show();
        EXPECT_EQ(intro != 0, r.shown) << r.mapKind << " " << r.type;
        if (intro)
            evtest::IRunInContext([&] { FrameDestroy(intro); });
        Step();
    }
}

TEST_F(GmMatchTest, CardsFadeInInTurnAroundTheCircleAndTheIntroEndsWithTheLast)
{
    Team(0x11, u"Wolves", 0, 1); // unranked: last
    Team(0x22, u"Ravens", 5, 2);
    Team(0x33, u"Stags", 2, 3);
    m_world.fake.teamTokens.push_back(0x44); // a token without a party: left out
    const unsigned intro = Show();
    ASSERT_NE(intro, 0u);
    const unsigned stags = FrameGetChild(intro, 0x33), ravens = FrameGetChild(intro, 0x22),
                   wolves = FrameGetChild(intro, 0x11);
    ASSERT_TRUE(stags && ravens && wolves);
    EXPECT_EQ(FrameGetChild(intro, 0x44), 0u);
    EXPECT_EQ(FrameGetRelative(intro, FRAME_REL_FIRST_CHILD, 0), stags);

    // Three teams: radius 200, the best ranked at the top (y upward), the next clockwise.
    const auto [topAt, topSize] = Place(stags);
    const auto [rightAt, rightSize] = Place(ravens);
    EXPECT_NEAR(topAt.x + topSize.x / 2, 640, 0.01f);
    EXPECT_NEAR(topAt.y + topSize.y / 2, 480 + 200, 0.01f);
    EXPECT_NEAR(rightSize.x, GM_MATCH_CARD_WIDTH, 0.01f);
    EXPECT_NEAR(rightSize.y, GM_MATCH_CARD_HEIGHT, 0.01f);
    EXPECT_NEAR(rightAt.x + rightSize.x / 2, 640 + 200 * std::sin(6.2831855f / 3), 0.01f);
    EXPECT_NEAR(rightAt.y + rightSize.y / 2, 480 + 200 * std::cos(6.2831855f / 3), 0.01f);

    // The name's top meets the top of the card's inside, 100 in; the territory 4 below it.
    const unsigned name = FrameGetChild(stags, GM_MATCH_CARD_CHILD_NAME);
    const Rect inside = FrameGetClientRect(stags), nameRect = FrameGetOuterRect(name),
               territoryRect = FrameGetOuterRect(FrameGetChild(stags, GM_MATCH_CARD_CHILD_TERRITORY));
    EXPECT_NEAR(nameRect.x0 - inside.x0, 100, 0.01f);
    EXPECT_GT(nameRect.y1, nameRect.y0);
    EXPECT_NEAR(nameRect.y1, inside.y1, 0.01f); // y upward
    EXPECT_NEAR(territoryRect.y1, nameRect.y0 - 4, 0.01f);
    TArray<char16_t> decoded;
    CtlTextGetDecodedText(name, &decoded);
    EXPECT_EQ(std::u16string(decoded.Ptr()), u"Stags");

    // The cape: the team's colour as the backdrop tint, its emblem, preset 1 at once, unseen.
    const unsigned cape = FrameGetChild(stags, GM_MATCH_CARD_CHILD_CAPE);
    uint32_t argb = 0;
    ConstColorGetArgb(&argb, 3);
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> capeMsgs = {
        {GM_DOLL_CTL_HIDE_PARTS, {(uint32_t)-129}}, {GM_DOLL_CTL_TINT, {argb, 1}},
        {GM_DOLL_CTL_OVERRIDE, {0xE1}},            {GM_DOLL_CTL_SECOND_LOOK, {0}},
        {GM_DOLL_CTL_PRESET, {1, 1}}};
    EXPECT_EQ(s_dollMsgs[cape], capeMsgs);

    // Delays 2, 2.2 and 2.4 s; a card's cape follows its opacity.
    Run(1.9f);
    EXPECT_EQ(Opacity(stags), 0);
    Run(0.4f); // 2.3 s
    EXPECT_GT(Opacity(stags), 0);
    EXPECT_GT(Opacity(ravens), 0);
    EXPECT_EQ(Opacity(wolves), 0);
    EXPECT_NEAR(s_dollAlpha[cape], Opacity(stags), 0.05f);
    Run(1.5f); // 3.8 s
    EXPECT_FLOAT_EQ(Opacity(stags), 1);
    EXPECT_NEAR(s_dollAlpha[cape], 1, 0.05f);
    Run(8.5f); // 12.3 s: the first card is fading away, the others stand where they were
    EXPECT_LT(Opacity(stags), 1);
    EXPECT_FLOAT_EQ(Opacity(wolves), 1);
    Run(0.4f); // 12.7 s
    EXPECT_FALSE(FrameIsValid(stags));
    EXPECT_EQ(Place(ravens).first.x, rightAt.x);
    Run(0.5f); // 13.2 s: the last card faded at 12.9 s, and the intro with it
    EXPECT_FALSE(FrameIsValid(wolves));
    Step();
    EXPECT_FALSE(FrameIsValid(intro));
}
