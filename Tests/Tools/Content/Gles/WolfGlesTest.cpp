// The store's wolf, the vale's monster, loaded as the client loads a monster class's model file:
// it parses with its skeleton, stands first (the sequence a model without the asked-for one
// plays), and the character view finds a sequence of its own for each thing a monster does, the
// bite keyed where it lands and dying ending with the wolf on the ground.
#include "Tests/Tools/Content/Gles/ContentModelGles.h"

#include "Base/Rtl/Array.h"
#include "Engine/Model/MdlSeq.h"
#include "Vy/AgentView/AvAnimSet.h"
#include "Vy/AgentView/AvChar.h"
#include "Vy/AgentView/AvSeq.h"

#include <set>

namespace
{

using WolfGlesTest = ContentModelGlesTest;

} // namespace

TEST_F(WolfGlesTest, TheWolfParsesWithASequenceForEachThingAMonsterDoes)
{
    const HModel wolf = Load(Base("model.wolf"));
    ASSERT_TRUE(wolf);
    ASSERT_TRUE(ModelIsLoaded(wolf));

    // Hip-high to a character (whose hips are at 40): a cylinder well under the character's 78.
    float radius = 0, top = 0, bottom = 0;
    ModelGetCylinder(wolf, 0, &radius, &top, &bottom);
    EXPECT_GT(top, 30.0f);
    EXPECT_LT(top, 55.0f);

    // A lookup that finds nothing plays the model's first sequence: the wolf's is its standing.
    MdlSeqInfo first;
    ModelGetSequenceInfo(wolf, 0, &first);
    EXPECT_EQ(first.id, 100u);

    CAvCharAnimSet* set = AvCharAnimSetGetOrCreate(wolf, false);
    ASSERT_TRUE(set);
    const auto lookup = [&](unsigned animation) { return LookupAnimation(set, wolf, animation); };
    // Standing (2, 3, 7), moving (walk 17 to the fastest run 30), the bites (41 to 44), flinching
    // (53), knocked down and rising (56, 58), dying and lying dead (62, 61).
    const int32_t standing = lookup(2);
    const int32_t walking = lookup(17);
    // Each name is a sequence of its own over one stretch of the time line: the same length.
    const auto length = [&](int32_t index) { return AvSeqGetLength(wolf, index); };
    for (unsigned move = 18; move <= 30; ++move)
        EXPECT_EQ(length(lookup(move)), length(walking)) << "move " << move;
    const int32_t bite = lookup(41);
    for (unsigned other : {42u, 43u, 44u})
        EXPECT_EQ(length(lookup(other)), length(bite)) << "attack " << other;
    const float landing = AvSeqGetTriggerTime(wolf, bite, SEQ_TRIGGER_EXECUTE);
    EXPECT_GT(landing, 0.0f);
    EXPECT_LT(landing, AvSeqGetLength(wolf, bite));
    const int32_t dying = lookup(62);
    EXPECT_EQ(lookup(61), dying);
    // Every stretch its own length: none of them stands in for another.
    std::set<float> lengths;
    for (unsigned animation : {2u, 17u, 41u, 53u, 56u, 58u, 62u})
        lengths.insert(length(lookup(animation)));
    EXPECT_EQ(lengths.size(), 7u);
    EXPECT_EQ(length(lookup(3)), length(standing));
    EXPECT_EQ(length(lookup(7)), length(standing));
    EXPECT_GT(*lengths.begin(), 0.0f);

    // Standing, the head is above the back (the world's z grows downward); dead, it lies on the
    // ground.
    const Vec3 up = PointAfter(wolf, standing, 0.05f, HEAD_POINT);
    EXPECT_LT(up.z, -28.0f);
    const Vec3 down = PointAfter(wolf, dying, AvSeqGetLength(wolf, dying) + 0.5f, HEAD_POINT);
    EXPECT_GT(down.z, -12.0f);
    EXPECT_LE(down.z, 0.5f);

    AvCharAnimSetRelease(set);
    AvCharAnimSetClear();
    HandleClose(wolf);
}
