// Name plates on the recording back end: the description line and background by the record,
// colours with alpha 0, the badge row coming and going, the keep-opaque preference against the
// distance fade, the plate's measure from its lines, and the game view's plate per agent.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/AgentView/AvAgent.h"
#include "Vy/Ui/AgentText/AtAvoid.h"
#include "Vy/Ui/AgentText/AtName.h"

#include "Engine/Controls/Ctl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{

using namespace uitest;

// Stands in for the game's state behind the plate's queries. A test sets a field and steps the
// frames to see how the plate reacts. It is one shared object, so it describes a single agent
// whatever id is asked for.
struct IFakeGame
{
    Vec3 eye = {0, 0, 0};
    Vec3 agent = {0, 0, 0};
    uint32_t player = 0;
    uint32_t badge = 0;
    uint32_t viewFlags = 0;
    bool opaque = false;
};
IFakeGame s_game;

// The colours a line was given since the recorder joined it.
std::map<unsigned, std::vector<uint32_t>> s_colours;
// Added as an extra class on a line's frame. It notes the wparam of each message 92 under the
// frame's id and passes every message on to FrameDefProc, so it only listens.
uintptr_t IColourRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == 92)
        s_colours[hdr.frameId].push_back((uint32_t)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

// The entries are matched to AtAgentQueries by position, so their order matters. Each reads s_game
// at the time of the call, so a changed field counts from the next query on.
const AtAgentQueries s_plateQueries = {
    [](uint32_t) { return true; },
    [](uint32_t) { return s_game.agent; },
    [](uint32_t) { return 100.0f; },
    [](uint32_t) { return false; },
    [](uint32_t) { return s_game.viewFlags; },
    [](uint32_t) { return s_game.player; },
    [](uint32_t) { return s_game.badge; },
    [] { return s_game.eye; },
    [](unsigned pref) { return pref == AT_NAME_PREF_OPAQUE && s_game.opaque; },
};

class AtNameTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // The state is static and outlives a test, so it is reset before the queries that read it
        // are installed.
        s_game = {};
        AtSetAgentQueries(&s_plateQueries);
        evtest::IRunInContext([] { AtInit(); });
        Step();
    }
    void TearDown() override
    {
        // The plate goes before AtDestroy, and the queries stay installed until both are done and
        // a step has run.
        evtest::IRunInContext([this] {
            if (m_plate && FrameIsValid(m_plate))
                FrameDestroy(m_plate);
            AtDestroy();
        });
        Step();
        AtSetAgentQueries(nullptr);
        UiFixture::TearDown();
    }

    // An empty description becomes a null text2, not an encoded empty string. Both forms have to
    // hide the line, and the first test covers the two.
    UiMsgAgentLabel Record(const std::u16string& name, const std::u16string& description)
    {
        UiMsgAgentLabel r = {};
        r.agent = 12;
        r.full = 1;
        r.full2 = 1;
        r.text = Coded(name);
        r.color = 0xFFFFFFFF;
        r.text2 = description.empty() ? nullptr : Coded(description);
        r.color2 = 0xFF808080;
        return r;
    }

    void Create(const UiMsgAgentLabel& record)
    {
        evtest::IRunInContext([&] { m_plate = FrameCreate(m_parent, AT_NAME_STYLES, 5, AtNameProc, (uintptr_t)&record, nullptr); });
        Step();
        ASSERT_NE(m_plate, 0u);
    }
    unsigned Child(uint32_t code) const { return FrameGetChild(m_plate, code); }
    // Callers pass the addresses of their own locals in w, so those must live until the steps here
    // have run.
    void Send(uint32_t msg, uintptr_t w, uintptr_t l = 0)
    {
        evtest::IRunInContext([&] { FrameSendMsg(m_plate, msg, w, l); });
        Steps(2);
    }

    // Stays 0 in the game view's tests, which never call Create. TearDown then has nothing to
    // destroy, and those tests remove their plates themselves.
    unsigned m_plate = 0;
};

} // namespace

TEST_F(AtNameTest, TheDescriptionLineShowsOnlyForATextAndTheColourOnlyWithAlpha)
{
    Create(Record(u"Mira", u""));
    EXPECT_NE(Child(AT_NAME_CHILD_NAME), 0u);
    ASSERT_NE(Child(AT_NAME_CHILD_DESCRIPTION), 0u);
    EXPECT_FALSE(FrameIsShown(Child(AT_NAME_CHILD_DESCRIPTION)));
    EXPECT_EQ(AtAvoidCount(), 1u);
    // The recorders join only after the plate exists, so the colours set at its creation are not
    // in the map and what follows comes from the update alone.
    s_colours.clear();
    evtest::IRunInContext([&] {
        for (const uint32_t code : {AT_NAME_CHILD_NAME, AT_NAME_CHILD_DESCRIPTION})
            FrameAddClass(Child(code), IColourRecorder, 0);
    });
    Step();

    UiMsgAgentLabel update = Record(u"Mira", u"Merchant");
    update.color = 0x00FF0000; // alpha 0: the name keeps its colour
    update.full2 = 0;
    Send(AT_NAME_MSG_SET, (uintptr_t)&update);
    EXPECT_TRUE(FrameIsShown(Child(AT_NAME_CHILD_DESCRIPTION)));
    // Indexing a frame with no entry yields an empty list, which would also pass if nothing were
    // recorded at all. The description's check below shows that the recording works.
    EXPECT_TRUE(s_colours[Child(AT_NAME_CHILD_NAME)].empty());
    EXPECT_EQ(s_colours[Child(AT_NAME_CHILD_DESCRIPTION)], std::vector<uint32_t>{0xFF808080u});

    // The plate measures its lines: the wider line plus 2, both heights plus 5 and 1.
    Vec2 plate = {}, name = {}, description = {};
    evtest::IRunInContext([&] {
        plate = FrameMeasure(m_plate, {1000, 500});
        name = FrameMeasure(Child(AT_NAME_CHILD_NAME), {400, 500});
        description = FrameMeasure(Child(AT_NAME_CHILD_DESCRIPTION), {400, 500});
    });
    Step();
    // Rules out lines that measure nothing, for which the sums below would say little.
    EXPECT_GT(name.y, 0);
    EXPECT_FLOAT_EQ(plate.x, std::max(name.x, description.x) + 2);
    EXPECT_FLOAT_EQ(plate.y, name.y + description.y + 5 + 1);

    static const uint16_t s_empty[1] = {0};
    update.text2 = s_empty; // an empty description hides the line again
    Send(AT_NAME_MSG_SET, (uintptr_t)&update);
    EXPECT_FALSE(FrameIsShown(Child(AT_NAME_CHILD_DESCRIPTION)));
    evtest::IRunInContext([&] { plate = FrameMeasure(m_plate, {1000, 500}); });
    Step();
    // The hidden line takes its height and the 5 with it. With a name 12 high and a description 10
    // high, the plate goes from 12 + 10 + 5 + 1 = 28 to 12 + 1 = 13.
    EXPECT_FLOAT_EQ(plate.y, name.y + 1);
}

TEST_F(AtNameTest, TheBadgeRowComesAndGoesWithTheBadge)
{
    s_game.player = 3;
    s_game.badge = 0;
    Create(Record(u"Aren", u""));
    EXPECT_EQ(Child(AT_NAME_CHILD_BADGE), 0u);
    // The first word is the player, matching s_game.player, and the third the badge. s_game.badge
    // stays 0 throughout, so the row has to follow the message and not the query.
    const uint32_t badge[3] = {3, 0, 0x2};
    Send(AT_NAME_UI_MSG_BADGE, (uintptr_t)badge);
    EXPECT_NE(Child(AT_NAME_CHILD_BADGE), 0u);
    const uint32_t none[3] = {3, 0, 0};
    Send(AT_NAME_UI_MSG_BADGE, (uintptr_t)none);
    EXPECT_EQ(Child(AT_NAME_CHILD_BADGE), 0u);
    EXPECT_TRUE(FrameIsValid(m_plate));
}

TEST_F(AtNameTest, TheKeepOpaquePreferenceAndTheDistanceFade)
{
    const struct
    {
        float distance;
        float opacity;
    } fades[] = {{0, 1}, {1000, 1}, {2000, 1 - 3.0f / 8 * 0.45f}, {3000, 0.55f}, {9000, 0.55f}};
    // The fade takes the squared distance and is linear in it between 1000 and 3000. At 2000 that
    // is (4 - 1) / (9 - 1) = 3/8 of the way, so the opacity is 1 - 3/8 * 0.45 = 0.83125. Nearer it
    // stays 1, farther 0.55.
    for (const auto& f : fades)
        EXPECT_FLOAT_EQ(AtNameFade(f.distance * f.distance), f.opacity) << f.distance;

    s_game.eye = {0, 0, 0};
    s_game.agent = {3000, 0, 0};
    Create(Record(u"Far", u""));
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_plate), 0.55f);
    // The fake preference changes before the message goes out, so the query and the message's
    // value agree.
    s_game.opaque = true;
    // The preferences tell a flag's change by value: the flag, then its value.
    Send(AT_NAME_UI_MSG_PREF_FLAG, AT_NAME_PREF_OPAQUE, 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_plate), 1);
    s_game.agent = {4000, 0, 0}; // no fade while the preference holds
    Steps(2);
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_plate), 1);
    // The agent is still at 4000, past the end of the fade, so the opacity drops straight to its
    // floor of 0.55.
    s_game.opaque = false;
    Send(AT_NAME_UI_MSG_PREF_FLAG, AT_NAME_PREF_OPAQUE, 0);
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_plate), 0.55f);
    // No message is sent here. The steps alone must bring the plate back to full opacity.
    s_game.agent = {1000, 0, 0}; // the fade follows the agent frame by frame
    Steps(2);
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_plate), 1);
}

TEST_F(AtNameTest, TheGameViewKeepsOnePlatePerAgent)
{
    UiMsgAgentLabel record = Record(u"Guard", u"");
    record.agent = 40;
    evtest::IRunInContext([&] {
        AtNameShow(m_parent, record);
        AtNameShow(m_parent, record); // a second show updates the plate
    });
    Step();
    // The plate's child code is the base plus the agent's id, which is how one agent's plate is
    // found again.
    const unsigned plate = FrameGetChild(m_parent, AT_NAME_CHILD_BASE + 40);
    ASSERT_NE(plate, 0u);
    EXPECT_EQ(AtAvoidCount(), 1u);
    evtest::IRunInContext([&] { AtNameRemove(m_parent, 40); });
    Step();
    EXPECT_EQ(FrameGetChild(m_parent, AT_NAME_CHILD_BASE + 40), 0u);
    EXPECT_EQ(AtAvoidCount(), 0u);
}

TEST_F(AtNameTest, TheGameViewForwardsMarkerAndBadgeChangesToThePlate)
{
    s_game.player = 3;
    UiMsgAgentLabel record = Record(u"Corvin", u"");
    record.agent = 40;
    evtest::IRunInContext([&] { AtNameShow(m_parent, record); });
    Step();
    const unsigned plate = FrameGetChild(m_parent, AT_NAME_CHILD_BASE + 40);
    ASSERT_NE(plate, 0u);
    evtest::IRunInContext([&] { FrameShow(plate, true); }); // as a layout pass would
    // The baseline for the marker checks, which compare the whole drawing before and after.
    const std::vector<std::string> plain = Redraw(plate);

    // A change of other bits says nothing to the plate; the marker bit adds the marker.
    const uint32_t otherBits[3] = {40, 0x80000000u, 0x10};
    // Both records hold 0x80000000 in the second word and differ only in the third, so the third
    // decides whether the plate changes.
    evtest::IRunInContext([&] { AtNameViewFlags(m_parent, otherBits); });
    EXPECT_EQ(Redraw(plate), plain);
    const uint32_t marked[3] = {40, 0x80000000u, 0x80000000u};
    evtest::IRunInContext([&] { AtNameViewFlags(m_parent, marked); });
    EXPECT_NE(Redraw(plate), plain);

    // The badge of the agent's player reaches the plate; another player's is refused.
    const uint32_t otherPlayer[3] = {9, 0, 0x2};
    // The agent is passed beside the record because the record names only a player. This one
    // differs from the accepted record below in the player alone, 9 instead of 3, so nothing else
    // can explain the refusal.
    evtest::IRunInContext([&] { AtNameBadge(m_parent, 40, otherPlayer); });
    Step();
    EXPECT_EQ(FrameGetChild(plate, AT_NAME_CHILD_BADGE), 0u);
    const uint32_t badge[3] = {3, 0, 0x2};
    evtest::IRunInContext([&] { AtNameBadge(m_parent, 40, badge); });
    Step();
    EXPECT_NE(FrameGetChild(plate, AT_NAME_CHILD_BADGE), 0u);
    evtest::IRunInContext([&] { AtNameRemove(m_parent, 40); });
    Step();
}
