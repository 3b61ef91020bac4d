// Sequence lookup: the fallback table and its hash, the model layer's expanded fallbacks, and a
// model's sequence index, length and trigger times.
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Engine/Model/MdlSeq.h"
#include "Vy/AgentView/AvSeq.h"

#include <cmath>
#include <set>

// Checks sequence lookup in three stages: the fallback table queried by plain id, the same rows
// played through the model layer, and a loaded model asked for index, length and trigger times.
// The first two tests read their expected values from the table itself, so an edited row is
// followed, while the fixed totals catch rows added, lost or emptied. The last test needs a real
// model, which its fixture builds with known timings.
TEST(AvSeqFallback, AnswersEveryRowThroughTheHashAndNoneForOtherIds)
{
    unsigned count = 0;
    const AvSeqFallbackRow* rows = AvSeqGetFallbackRows(&count);
    ASSERT_EQ(count, 57u);
    unsigned withModel = 0, noFirst = 0, noSecond = 0;
    std::set<uint32_t> ids;
    for (unsigned i = 0; i < count; ++i)
    {
        const AvSeqFallbackRow& r = rows[i];
        ids.insert(r.id);
        EXPECT_EQ(AvSeqFallback(r.id, 0), r.id);
        EXPECT_EQ(AvSeqFallback(r.id, 1), r.first) << i;
        EXPECT_EQ(AvSeqFallback(r.id, 2), r.second) << i;
        // Each comparison adds 0 or 1, so these totals count rows with a model fallback and rows
        // whose first or second attempt ends in SEQ_NONE.
        withModel += r.model != SEQ_NONE;
        noFirst += r.first == SEQ_NONE;
        noSecond += r.second == SEQ_NONE;
    }
    EXPECT_EQ(ids.size(), 57u) << "ids are unique";
    EXPECT_EQ(withModel, 37u);
    EXPECT_EQ(noFirst, 2u);
    EXPECT_EQ(noSecond, 24u);
    for (uint32_t other : {0u, 1u, 12345u, 0xFFFFFFFEu})
    {
        EXPECT_EQ(AvSeqFallback(other, 0), other) << "attempt 0 is the id even without a row";
        EXPECT_EQ(AvSeqFallback(other, 1), SEQ_NONE);
        EXPECT_EQ(AvSeqFallback(other, 2), SEQ_NONE);
    }
}

TEST(AvSeqFallback, TheModelLayerGetsEveryStanceLetterOfEachRow)
{
    unsigned count = 0;
    const AvSeqFallbackRow* rows = AvSeqGetFallbackRows(&count);
    const AvSeqFallbackRow* row = nullptr;
    for (unsigned i = 0; i < count && !row; ++i)
        if (rows[i].model != SEQ_NONE)
            row = &rows[i];
    ASSERT_TRUE(row);
    // A skeleton with the fallback's sequence and one other: the letter keys of the row play the
    // fallback, other keys the skeleton's first.
    MdlSkel* skel = MdlSkeletonRecordCreate(u"fallbacks");
    const uint32_t other = 5;
    skel->sequences.Add({other, 0, 0, 1000, 0, 0, 0, 0});
    skel->sequences.Add({row->model, 0, 0, 1000, 0, 0, 0, 0});
    // Keeps the two sequences in ascending id order: a model id below 5 moves to the front.
    if (row->model < other)
        std::swap(skel->sequences[0], skel->sequences[1]);
    MdlSeqState state;
    state.skel = skel;
    // Must come before the plays: the skeleton holds no letter key, so only a registered fallback
    // can lead from one to the row's model sequence.
    AvSeqRegisterModelFallbacks();
    for (uint32_t letter : {1u, 7u, 20u, 17u, 19u, 18u, 14u, 3u}) // b h w s u t p d
    {
        ModelPlaySequenceById(&state, MdlSeqId{AvSeqLetterKey(row->id, letter)}, MDL_SEQ_CUT);
        ASSERT_TRUE(state.cur);
        EXPECT_EQ(state.cur->id, row->model) << "letter " << letter;
    }
    ModelPlaySequenceById(&state, MdlSeqId{AvSeqLetterKey(row->id, 2)}, MDL_SEQ_CUT);
    EXPECT_EQ(state.cur, &skel->sequences[0]) << "a letter outside the stances has no fallback";
    // Registration took neither the state nor the skeleton, so it is shared beyond this test and
    // is reset here. The skeleton goes last because state.cur points into its sequences.
    ModelSeqResetForTests();
    MdlRecordDestroy(skel);
}

namespace
{

class AvSeqModelTest : public emtest::EngineModelTest
{
protected:
    // Sequences 10 (one), 20 (three), 30 (one, 1.5 s, with triggers 1 at 0.25 and 0.75, 2 at 0.5).
    HModel MakeModel()
    {
        mdlfile::Model m = emtest::PlainModel();
        // A reference into m, so the edits below reach the model passed to Make.
        mdlfile::Skeleton& k = *m.skeleton;
        k.sequences.clear();
        auto seq = [](uint32_t id, uint32_t start, uint32_t end, uint8_t firstKey, uint8_t endKey) {
            mdlfile::Sequence q;
            q.id = id;
            q.start = start;
            q.end = end;
            q.firstKey = firstKey;
            q.endKey = endKey;
            return q;
        };
        // Array position is the index the test expects: 10 at 0, the 20s at 1 to 3, 30 at 4. Times
        // run at 100000 to the second, and the 20s differ in length so that a wrong index shows.
        // The end key is exclusive: 0 to 3 covers three keys, 0 to 0 none.
        k.sequences = {seq(10, 0, 100000, 0, 0), seq(20, 0, 50000, 0, 0), seq(20, 0, 60000, 0, 0),
                       seq(20, 0, 70000, 0, 0), seq(30, 0, 150000, 0, 3)};
        k.keys = {{25000, 1}, {50000, 2}, {75000, 1}};
        HModel model = Make(4242, m);
        // Gives up after 1000 updates, so the model may come back unloaded and the caller has to
        // check. The caller also closes the handle.
        for (int i = 0; i < 1000 && !ModelIsLoaded(model); ++i)
            Update(model, 0.01f);
        return model;
    }
};

} // namespace

TEST_F(AvSeqModelTest, FindsIndicesLengthsAndTriggerTimes)
{
    HModel model = MakeModel();
    ASSERT_TRUE(ModelIsLoaded(model));
    EXPECT_EQ(AvSeqFindIndex(model, 10, 0), 0);
    // A group of one wraps every variant onto itself: (5 - 1) mod 1 = 0.
    EXPECT_EQ(AvSeqFindIndex(model, 10, 5), 0);
    EXPECT_EQ(AvSeqFindIndex(model, 99, 1), SEQ_INDEX_UNDEFINED);
    // Variant v > 0 picks (v - 1) mod count; variant 0 any of the group.
    EXPECT_EQ(AvSeqFindIndex(model, 20, 1), 1);
    // (3 - 1) mod 3 = 2, added to the group's start at 1, gives 3; variant 4 wraps to offset 0 and
    // gives 1.
    EXPECT_EQ(AvSeqFindIndex(model, 20, 3), 3);
    EXPECT_EQ(AvSeqFindIndex(model, 20, 4), 1);
    std::set<int32_t> picked;
    // Enough draws that missing one of three evenly picked members is practically impossible.
    for (int i = 0; i < 200; ++i)
        picked.insert(AvSeqFindIndex(model, 20, 0));
    EXPECT_EQ(picked, (std::set<int32_t>{1, 2, 3}));

    EXPECT_FLOAT_EQ(AvSeqGetLength(model, 2), 0.6f);
    EXPECT_EQ(AvSeqGetLength(model, SEQ_INDEX_UNDEFINED), 1.0f);
    EXPECT_FLOAT_EQ(AvSeqGetTriggerTime(model, 4, 1), 0.25f) << "the first of two with the key";
    EXPECT_FLOAT_EQ(AvSeqGetTriggerTime(model, 4, 2), 0.5f);
    EXPECT_TRUE(std::isinf(AvSeqGetTriggerTime(model, 4, 3)));
    // The skeleton does have a trigger 1, but outside this sequence's empty key range, so the
    // search must stay within the range.
    EXPECT_TRUE(std::isinf(AvSeqGetTriggerTime(model, 0, 1))) << "no triggers";
    EXPECT_TRUE(std::isinf(AvSeqGetTriggerTime(model, SEQ_INDEX_UNDEFINED, 1)));
    HandleClose(model);
}
