// The store's character body, loaded as the client loads a part of a player's figure: the
// character view finds a sequence of its own for each thing a player does in a fight (strike,
// cast, flinch, knock-down, lying, rising, dying), strikes and casts keyed where they land, and
// the head's point hangs on the head (at the neck standing, on the ground once dead).
#include "Tests/Tools/Content/Gles/ContentModelGles.h"

#include "Base/Rtl/Array.h"
#include "Engine/Model/MdlSeq.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvSeq.h"

#include <cmath>
#include <set>

using BodyGlesTest = ContentModelGlesTest;

TEST_F(BodyGlesTest, TheBodyHasASequenceForEachThingAFighterDoes)
{
    const HModel body = Load(Base("model.body"));
    ASSERT_TRUE(body);
    ASSERT_TRUE(ModelIsLoaded(body));
    CAvCharAnimSet* set = AvCharAnimSetGetOrCreate(body, false);
    ASSERT_TRUE(set);
    const auto lookup = [&](unsigned animation) { return LookupAnimation(set, body, animation); };
    const auto length = [&](int32_t index) { return AvSeqGetLength(body, index); };

    // The standing figure: the model's first sequence, what a name the model lacks plays.
    MdlSeqInfo first;
    ModelGetSequenceInfo(body, 0, &first);
    EXPECT_EQ(first.id, 100u);

    // Each group of the table's rows plays one stretch of the time line: rows of a group the same
    // length, every group a length of its own.
    const std::vector<std::vector<unsigned>> groups = {
        {41, 42, 43, 44},                 // strikes
        {46, 47, 48, 49, 50, 51, 52},     // casts
        {53, 54},                         // flinches
        {56}, {57}, {58, 34}, {61, 62},   // falling, lying down, rising, dying
        {17, 24},                         // walking and running
    };
    std::set<float> lengths;
    for (const std::vector<unsigned>& group : groups)
    {
        const float own = length(lookup(group[0]));
        EXPECT_GT(own, 0.0f) << group[0];
        for (unsigned animation : group)
            EXPECT_EQ(length(lookup(animation)), own) << "animation " << animation;
        lengths.insert(own);
    }
    EXPECT_EQ(lengths.size(), groups.size());

    // A strike and a cast land inside their sequences; a flinch has no blow.
    for (unsigned animation : {41u, 48u})
    {
        const int32_t index = lookup(animation);
        const float lands = AvSeqGetTriggerTime(body, index, SEQ_TRIGGER_EXECUTE);
        EXPECT_GT(lands, 0.0f) << animation;
        EXPECT_LT(lands, length(index)) << animation;
    }
    EXPECT_TRUE(std::isinf(AvSeqGetTriggerTime(body, lookup(53), SEQ_TRIGGER_EXECUTE)));

    // The head's point on the head: standing, in the middle of the head (71 above the ground, the
    // world's z growing downward, between the neck at 64 and the top at 78) on the figure's middle,
    // not at a hip; a strike carries it forward (+y); dead, and lying knocked down, it is on the
    // ground.
    const Vec3 standing = PointAfter(body, 0, 0.05f, HEAD_POINT);
    EXPECT_NEAR(standing.z, -71.0f, 1.0f);
    EXPECT_NEAR(standing.x, 0.0f, 0.5f);
    const int32_t strike = lookup(41);
    const Vec3 lunge = PointAfter(body, strike, AvSeqGetTriggerTime(body, strike, SEQ_TRIGGER_EXECUTE), HEAD_POINT);
    EXPECT_GT(lunge.y, standing.y + 5.0f);
    for (unsigned animation : {62u, 57u})
    {
        const int32_t index = lookup(animation);
        const Vec3 down = PointAfter(body, index, length(index) + 0.5f, HEAD_POINT);
        EXPECT_GT(down.z, -12.0f) << animation;
        EXPECT_LE(down.z, 0.5f) << animation;
    }

    AvCharAnimSetRelease(set);
    AvCharAnimSetClear();
    HandleClose(body);
}
