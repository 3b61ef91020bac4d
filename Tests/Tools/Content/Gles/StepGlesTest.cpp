// A walking character's steps in the store's content, loaded as the client loads them: the body
// keys a step for each foot on its walk and none while it stands, and every puff a step of the
// player raises is a model of the store, not the white box a missing file draws.
#include "Tests/Tools/Content/Gles/StoreModelGles.h"

#include "Engine/Model/MdlRecord.h"
#include "Engine/Model/MdlSeq.h"
#include "Vy/AgentView/AvChar.h"

#include <set>

namespace
{

// The foot keys the agent view steps on: left, right.
constexpr uint32_t kStepKeys[2] = {2, 6};

using StepGlesTest = StoreModelGlesTest;

} // namespace

TEST_F(StepGlesTest, TheBodyStepsOnlyWhileWalkingAndEveryStepsPuffIsInTheStore)
{
    const HModel body = Load(Base("model.body"));
    ASSERT_TRUE(body);
    ASSERT_TRUE(ModelIsLoaded(body));
    struct Case
    {
        uint32_t sequence;
        bool steps;
    };
    for (const Case c : {Case{100, false}, Case{200, true}})
    {
        SCOPED_TRACE(testing::Message() << "sequence " << c.sequence);
        unsigned count = 0, first = 0;
        ModelGetSequenceRange(body, c.sequence, &count, &first);
        ASSERT_EQ(count, 1u);
        MdlSeqInfo info;
        ModelGetSequenceInfo(body, first, &info);
        uint32_t keys = 0;
        const MdlSeqKey* key = ModelGetSequenceTriggers(body, first, &keys);
        for (const uint32_t step : kStepKeys)
        {
            std::vector<float> times;
            for (uint32_t i = 0; i < keys; ++i)
                if (key[i].code == step)
                    times.push_back(key[i].time);
            if (!c.steps)
            {
                EXPECT_TRUE(times.empty()) << "key " << step;
                continue;
            }
            ASSERT_EQ(times.size(), 1u) << "key " << step;
            EXPECT_GE(times[0], 0.0f);
            EXPECT_LT(times[0], info.duration);
        }
    }
    HandleClose(body);

    std::set<uint32_t> puffs;
    for (uint32_t surface = 0; surface < 256; ++surface)
        if (const uint32_t file = AvCharStepEffect(surface))
            puffs.insert(file);
    ASSERT_FALSE(puffs.empty());
    for (const uint32_t file : puffs)
    {
        SCOPED_TRACE(testing::Message() << "puff " << file);
        const HModel puff = Load(file);
        ASSERT_TRUE(puff) << "the store has no such model: the client draws a white box";
        EXPECT_TRUE(ModelIsLoaded(puff));
        unsigned count = 0, first = 0;
        ModelGetSequenceRange(puff, 0, &count, &first);
        ASSERT_EQ(count, 1u);
        MdlSeqInfo info;
        ModelGetSequenceInfo(puff, first, &info);
        EXPECT_GT(info.duration, 0.0f);
        EXPECT_LE(info.duration, 1.0f) << "a puff is gone within a second";
        HandleClose(puff);
    }
}
