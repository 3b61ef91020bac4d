// The proximity tracker with a fake agent view: joining within 138 at the rescan, leaving past 156
// in the very frame, the band between keeping either state, the action kept while listed, a lost
// view, observing, and clearing.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmProximity.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

struct IProxAgent
{
    Vec3 point;
    uint32_t action;
};

struct IFakeProximity
{
    std::map<uint32_t, IProxAgent> agents;
    Vec3 controlled = {0, 0, 0};
    bool observing = false;
    std::vector<std::string> heard;
};

IFakeProximity* s_prox = nullptr;

const GmProximityWorld FAKE_PROXIMITY_WORLD = {
    [](uint32_t a) { return s_prox->agents.count(a) != 0; },
    [](uint32_t a, Vec3* out) {
        if (!s_prox->agents.count(a))
            return false;
        *out = s_prox->agents[a].point;
        return true;
    },
    [] { return 1u; },
    [](Vec3* out) {
        *out = s_prox->controlled;
        return true;
    },
    [] { return s_prox->observing; },
    [](const Rect& r, uint32_t query, std::vector<uint32_t>* out) {
        EXPECT_EQ(query, 0x0301FEB1u);
        out->clear();
        for (const auto& [agent, a] : s_prox->agents)
            if (a.point.x >= r.x0 && a.point.x <= r.x1 && a.point.y >= r.y0 && a.point.y <= r.y1)
                out->push_back(agent);
    },
    [](uint32_t a) { return s_prox->agents[a].action; },
};

uintptr_t IProximityRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if ((hdr.msgId == GM_PROXIMITY_ENTERED || hdr.msgId == GM_PROXIMITY_LEFT) && wparam && s_prox)
    {
        const GmProximityEntry& e = *(const GmProximityEntry*)wparam;
        s_prox->heard.push_back(std::string(hdr.msgId == GM_PROXIMITY_ENTERED ? "+" : "-") +
                                std::to_string(e.agent) + ":" + std::to_string(e.action));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

class GmProximityTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_prox = &m_fake;
        GmProximitySetWorld(&FAKE_PROXIMITY_WORLD);
        const unsigned recorder =
            FrameCreate(m_parent, 0, 0x7EEE0003, IProximityRecorder, 0, nullptr);
        FrameRegisterMsg(recorder, GM_PROXIMITY_ENTERED);
        FrameRegisterMsg(recorder, GM_PROXIMITY_LEFT);
    }
    void TearDown() override
    {
        GmProximityClear();
        GmProximitySetWorld(nullptr);
        s_prox = nullptr;
        UiFixture::TearDown();
    }
    // Frames of 0.05 s: a rescan every fourth.
    std::vector<std::string> Frames(unsigned count)
    {
        m_fake.heard.clear();
        for (unsigned i = 0; i < count; ++i)
            GmProximityUpdate(0.05f);
        return m_fake.heard;
    }
    using Heard = std::vector<std::string>;
    IFakeProximity m_fake;
};

} // namespace

TEST_F(GmProximityTest, AgentsJoinWithin138AndLeavePast156)
{
    m_fake.agents[10] = {{200, 0, 0}, 2}; // a vendor, far
    m_fake.agents[11] = {{0, 100, 0}, 3}; // an item, near
    m_fake.agents[12] = {{50, 0, 0}, 0};  // a foe: not listed
    m_fake.agents[13] = {{0, 0, 100}, 5}; // a gadget above: distance in three dimensions
    EXPECT_EQ(Frames(3), Heard{});        // no rescan before 0.2 s
    EXPECT_EQ(Frames(1), (Heard{"+13:5", "+11:3"})); // found last to first
    // Walking towards the vendor: between 138 and 156 it does not join yet.
    m_fake.agents[10].point = {150, 0, 0};
    EXPECT_EQ(Frames(4), Heard{});
    m_fake.agents[10].point = {138, 0, 0};
    EXPECT_EQ(Frames(4), Heard{"+10:2"});
    // Its action changes while listed: it keeps the old one.
    m_fake.agents[10].action = 5;
    m_fake.agents[10].point = {150, 0, 0}; // in the band: stays
    EXPECT_EQ(Frames(8), Heard{});
    EXPECT_EQ(GmProximityEntries().back().action, 2u);
    // Past 156 it leaves in the very next frame, no rescan needed.
    m_fake.agents[10].point = {157, 0, 0};
    EXPECT_EQ(Frames(1), Heard{"-10:2"});
    // A lost view leaves at the next update even inside the radius.
    m_fake.agents.erase(11);
    EXPECT_EQ(Frames(1), Heard{"-11:3"});
}

TEST_F(GmProximityTest, ObservingJoinsNothingButLeavingRunsAndClearEmptiesLastFirst)
{
    m_fake.agents[10] = {{10, 0, 0}, 2};
    m_fake.agents[11] = {{20, 0, 0}, 2};
    Frames(4);
    ASSERT_EQ(GmProximityEntries().size(), 2u);
    m_fake.observing = true;
    m_fake.agents[12] = {{30, 0, 0}, 2};
    m_fake.agents[10].point = {300, 0, 0};
    EXPECT_EQ(Frames(8), Heard{"-10:2"});
    m_fake.observing = false;
    EXPECT_EQ(Frames(4), Heard{"+12:2"});
    m_fake.heard.clear();
    GmProximityClear();
    EXPECT_EQ(m_fake.heard, (Heard{"-12:2", "-11:2"}));
    EXPECT_TRUE(GmProximityEntries().empty());
    EXPECT_TRUE(GmIsProximityAction(2) && GmIsProximityAction(3) && GmIsProximityAction(5));
    EXPECT_FALSE(GmIsProximityAction(0) || GmIsProximityAction(1) || GmIsProximityAction(4) ||
                 GmIsProximityAction(6) || GmIsProximityAction(40));
}
