// Character data records: the stat arithmetic, the table's readers that never create a record,
// and the status rules with what they tell the interface.
#include "Engine/Frame/Frame.h"
#include "Tests/Support/GameSession.h"
#include "Vy/AgentView/AvCharData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// One row of the table below: the stat's limit and value before the call, the change asked for,
// then the value it should end with and the amount the call should report as applied.
struct AddCase
{
    float limit, value, delta;
    float value2, applied;
};

TEST(AvCharStatChange, StartsFromTheShownFractionAndKeepsWithinTheBounds)
{
    const AddCase cases[] = {
        {1.0f, 0.7f, 0.5f, 1.0f, 0.3f},    // capped at full
        {1.0f, 0.3f, -0.9f, 0.0f, -0.3f},  // stops at 0
        {1.0f, -0.2f, -0.1f, -0.2f, 0.0f}, // at or below 0 never drops further
        {0.4f, 0.9f, 0.1f, 0.5f, 0.1f},    // from the shown 0.4, not the value
        {1.0f, 0.0f, 0.25f, 0.25f, 0.25f},
    };
    for (const AddCase& c : cases)
    {
        // The initializer order is limitRate, valueRate, limit, value, maximum, so both rates are
        // 0 here.
        AvCharStat stat = {0, 0, c.limit, c.value, 100};
        const float applied = AvCharStatChange(&stat, c.delta);
        EXPECT_FLOAT_EQ(stat.value, c.value2) << c.limit << " " << c.value << " " << c.delta;
        EXPECT_NEAR(applied, c.applied, 1e-6f) << c.limit << " " << c.value << " " << c.delta;
        // The limit is a starting point, not a ceiling: in the 0.4 row the value ends at 0.5,
        // above a limit that stays 0.4.
        EXPECT_FLOAT_EQ(stat.limit, c.limit);
    }
}

TEST(AvCharStatSetMax, KeepsTheMissingAmountAndScalesTheRates)
{
    AvCharStat stat = {0.02f, 0.1f, 1.0f, 0.5f, 400}; // 200 of 400, 200 missing
    AvCharStatSetMax(&stat, 500);
    EXPECT_FLOAT_EQ(stat.value, 0.6f); // 300 of 500
    // The rate in points is what stays the same: 0.1 of 400 is 40, and 40 of 500 is 0.08.
    EXPECT_FLOAT_EQ(stat.valueRate, 0.08f);
    // Nothing was missing from the limit, so it stays full under the new maximum.
    EXPECT_FLOAT_EQ(stat.limit, 1.0f);
    EXPECT_FLOAT_EQ(stat.limitRate, 0.016f);
    EXPECT_EQ(stat.maximum, 500u);

    stat = {0, 0, 1.0f, 0.6f, 500}; // 300 of 500
    AvCharStatSetMax(&stat, 400);
    EXPECT_FLOAT_EQ(stat.value, 0.5f); // 200 of 400
    EXPECT_FLOAT_EQ(stat.limit, 1.0f);

    // With a maximum of 0 no fraction can be worked out, so value and limit go to full and both
    // rates are cleared.
    stat = {0.5f, -0.25f, 0.3f, 0.2f, 400};
    AvCharStatSetMax(&stat, 0);
    EXPECT_EQ(stat.maximum, 0u);
    EXPECT_FLOAT_EQ(stat.value, 1.0f);
    EXPECT_FLOAT_EQ(stat.limit, 1.0f);
    EXPECT_EQ(stat.valueRate, 0.0f);
    EXPECT_EQ(stat.limitRate, 0.0f);

    stat = {0, 0, 1.0f, 0.25f, 0}; // a first maximum only stores it
    AvCharStatSetMax(&stat, 300);
    EXPECT_FLOAT_EQ(stat.value, 0.25f);
    EXPECT_EQ(stat.maximum, 300u);
}

TEST(AvCharStatTick, MovesValueAndLimitByTheirRates)
{
    AvCharStat stat = {-0.5f, 0.25f, 0.9f, 0.5f, 100};
    // The value gains 0.25 * 0.4 = 0.1 and the limit loses 0.5 * 0.4 = 0.2.
    AvCharStatTick(&stat, 0.4f);
    EXPECT_FLOAT_EQ(stat.value, 0.6f);
    EXPECT_FLOAT_EQ(stat.limit, 0.7f);
    // Unbounded, this would give 3.1 and -4.3. The value ends full although the limit is 0, so a
    // tick does not hold the value under the limit.
    AvCharStatTick(&stat, 10.0f);
    EXPECT_FLOAT_EQ(stat.value, 1.0f);
    EXPECT_FLOAT_EQ(stat.limit, 0.0f);
}

// Runs each test with a frame registered for the three agent messages; its procedure copies their
// words into m_msgs, in order of arrival.
class AvCharDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // IRecord is static and has no fixture to reach, so it finds the current test's list
        // through this pointer. It is set before the frame exists.
        s_msgs = &m_msgs;
        m_frame = FrameCreate(0, 0, 1, IRecord, 0, nullptr);
        for (uint32_t id : {UI_MSG_AGENT_STATUS, UI_MSG_AGENT_LEVEL, UI_MSG_AGENT_PROFESSIONS})
            FrameRegisterMsg(m_frame, id);
    }
    void TearDown() override
    {
        FrameDestroy(m_frame);
        AvCharDataShutdown();
        // m_msgs goes away with the fixture, so the pointer must not outlive it.
        s_msgs = nullptr;
    }

    struct Msg
    {
        uint32_t id;
        std::vector<uint32_t> words;
    };
    GameSession m_session{{}}; // the frame context
    std::vector<Msg> m_msgs;
    unsigned m_frame = 0;

private:
    static uintptr_t IRecord(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
    {
        if (s_msgs && hdr.msgId >= 0x10000000u)
        {
            const uint32_t* w = (const uint32_t*)wparam;
            // The parameter carries no length. A message added to SetUp needs its word count here,
            // or the copy reads the wrong number of words.
            const unsigned n = hdr.msgId == UI_MSG_AGENT_LEVEL ? 2 : 3;
            s_msgs->push_back({hdr.msgId, std::vector<uint32_t>(w, w + n)});
        }
        return FrameDefProc(hdr, wparam, lparam);
    }
    inline static std::vector<Msg>* s_msgs;
};

TEST_F(AvCharDataTest, ReadersAnswerDefaultsWithoutCreatingARecord)
{
    EXPECT_EQ(AvCharDataGetLevel(9000), 255);
    EXPECT_EQ(AvCharDataGetProfession(9000, 1), 0);
    EXPECT_FALSE(AvCharDataIsKnown(9000));
    // Left uninitialized on purpose: the reader has to fill it even when there is no record.
    AvCharStatBar bar;
    AvCharDataGetStat(9000, AV_CHAR_STAT_HEALTH, &bar);
    EXPECT_EQ(bar.fraction, 1.0f);
    EXPECT_EQ(bar.maximum, 0u);

    const IAgentView::CCharData* data = AvCharDataGet(12);
    EXPECT_EQ(data->level, 255);
    EXPECT_EQ(data->stats[1].value, 1.0f);
    EXPECT_FALSE(AvCharDataIsKnown(12)) << "a record of unknown level";
    AvCharDataSetLevel(12, 20);
    EXPECT_TRUE(AvCharDataIsKnown(12));
    EXPECT_EQ(AvCharDataGetLevel(9000), 255) << "still no record there";
    EXPECT_EQ(AvCharDataGet(12), data) << "one record per agent";

    // Ids from bad data go nowhere the readers see.
    AvCharDataSetLevel(CHAR_AGENT_LIMIT, 7);
    // The limit itself is already out of range, so the level 7 is dropped and the default comes
    // back.
    EXPECT_EQ(AvCharDataGetLevel(CHAR_AGENT_LIMIT), 255);
}

TEST_F(AvCharDataTest, DeathZeroesValuesAndRatesAndStatusChangesReportChangedBits)
{
    AvCharDataSetStatMax(5, AV_CHAR_STAT_HEALTH, 480);
    AvCharDataSetStatLimit(5, AV_CHAR_STAT_HEALTH, 0.8f, 0.01f);
    AvCharDataSetStatRate(5, AV_CHAR_STAT_HEALTH, 0.05f);
    AvCharDataSetStatRate(5, AV_CHAR_STAT_ENERGY, 0.2f);
    AvCharDataSetStatus(5, CHAR_STATUS_DEAD | 0x1);
    const IAgentView::CCharData* data = AvCharDataGet(5);
    for (const AvCharStat& stat : data->stats)
    {
        EXPECT_EQ(stat.value, 0.0f);
        EXPECT_EQ(stat.valueRate, 0.0f);
    }
    EXPECT_FLOAT_EQ(data->stats[1].limit, 0.8f);
    EXPECT_FLOAT_EQ(data->stats[1].limitRate, 0.01f);
    EXPECT_EQ(data->stats[1].maximum, 480u);
    AvCharStatBar bar;
    AvCharDataGetStat(5, AV_CHAR_STAT_HEALTH, &bar);
    EXPECT_EQ(bar.fraction, 0.0f);
    EXPECT_EQ(bar.valueRate, 0.0f);
    EXPECT_FLOAT_EQ(bar.limit, 0.8f);

    AvCharDataChangeStatus(5, CHAR_STATUS_DEAD | 0x1 | 0x4); // 0x4 is outside the mask
    AvCharDataChangeStatus(5, 0x2);
    ASSERT_EQ(m_msgs.size(), 2u);
    // This one comes from AvCharDataSetStatus, which reports the whole mask as changed. The first
    // AvCharDataChangeStatus differs only by 0x4 and sends nothing.
    EXPECT_EQ(m_msgs[0].words, (std::vector<uint32_t>{5, CHAR_STATUS_DEAD, AV_CHAR_STATUS_MASK}));
    // The words are agent, new status and changed bits: going from dead to 0x2 flips both.
    EXPECT_EQ(m_msgs[1].words, (std::vector<uint32_t>{5, 0x2, CHAR_STATUS_DEAD | 0x2}));

    // A rising value stays zeroed only when death is new.
    AvCharDataSetStatValue(5, AV_CHAR_STAT_HEALTH, 0.5f);
    AvCharDataChangeStatus(5, 0x2 | CHAR_STATUS_DEAD);
    EXPECT_EQ(data->stats[1].value, 0.0f);
    // The agent is already dead here, so the next status change leaves this value alone.
    AvCharDataSetStatValue(5, AV_CHAR_STAT_HEALTH, 0.5f);
    AvCharDataChangeStatus(5, CHAR_STATUS_DEAD);
    EXPECT_EQ(data->stats[1].value, 0.5f);
}

TEST_F(AvCharDataTest, ResetKeepsThePoseAndTheByteBeforeIt)
{
    IAgentView::CCharData* data = AvCharDataGet(3);
    data->reserved = 9;
    data->pose = 4;
    data->guild = 77;
    AvCharDataSetProfessions(3, 2, 5);
    AvCharDataChangeHealth(3, 1, -0.5f, 0);
    AvCharDataChangeHealth(3, 1, -0.25f, 0x2); // flagged: no change
    EXPECT_FLOAT_EQ(data->stats[1].value, 0.5f);
    // The one message is from setting the professions; the health changes send none of the
    // registered ones.
    ASSERT_EQ(m_msgs.size(), 1u);
    EXPECT_EQ(m_msgs[0].words, (std::vector<uint32_t>{3, 2, 5}));
    // The reset works in place, so the pointer taken earlier still reads this record.
    AvCharDataReset(3);
    EXPECT_EQ(data->pose, 4);
    EXPECT_EQ(data->reserved, 9);
    EXPECT_EQ(data->guild, 0);
    EXPECT_EQ(data->primary, 0);
    EXPECT_EQ(data->level, 255);
    EXPECT_EQ(data->stats[1].value, 1.0f);
}

} // namespace
