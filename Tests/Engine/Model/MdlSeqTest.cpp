// Model sequences: lookup with fallbacks, the cross-fade of a play, explicit blends, layers and
// the sequences that linked models follow.
#include "Engine/Model/MdlRecord.h"
#include "Engine/Model/MdlSeq.h"

#include "Base/Rtl/Log.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class MdlSeqTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_skel = MdlSkeletonRecordCreate(u"seq test");
        // Ids 10, 20, 20, 30: start i x 100000, end start + 50000.
        const uint32_t ids[] = {10, 20, 20, 30};
        for (uint32_t i = 0; i < 4; ++i)
            m_skel->sequences.Add({ids[i], 0, i * 100000, i * 100000 + 50000, (float)i, 0, 1, i});
        for (uint32_t i = 0; i < 4; ++i)
            m_skel->seqKeys.Add({i, (float)i});
        m_model.skel = m_skel;
    }
    void TearDown() override
    {
        MdlRecordDestroy(m_skel);
        ModelSeqResetForTests();
    }
    unsigned Current() const { return (unsigned)(m_model.cur - m_skel->sequences.Ptr()); }
    unsigned Previous() const { return (unsigned)(m_model.prev - m_skel->sequences.Ptr()); }

    MdlSkel* m_skel = nullptr;
    MdlSeqState m_model;
};

TEST_F(MdlSeqTest, IdsFindTheirFirstSequenceElseTheFallbackElseTheFirst)
{
    const uint32_t fallbacks[] = {25, 30, 26, 27, 40, 0xFFFFFFFF};
    ModelSetSequenceFallbacks(3, fallbacks);
    struct Case
    {
        uint32_t id;
        unsigned index;
    } cases[] = {
        {20, 1}, // the first of its variants
        {30, 3},
        {25, 3}, // through its fallback
        {26, 0}, // its fallback 27 is absent too: no second step
        {40, 0}, // fallback none
        {99, 0}, // no entry
    };
    for (const Case& c : cases)
    {
        ModelPlaySequenceById(&m_model, MdlSeqId{c.id}, MDL_SEQ_CUT);
        EXPECT_EQ(Current(), c.index) << c.id;
    }
    uint32_t count, first;
    ModelGetSequenceRange(&m_model, 20, &count, &first);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(first, 1u);
    ModelGetSequenceRange(&m_model, 15, &count, &first);
    EXPECT_EQ(count, 0u);
    ModelGetSequenceRange(&m_model, 31, &count, &first);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(first, 4u);
}

TEST_F(MdlSeqTest, PlayingCrossFadesFromTheSequenceBefore)
{
    ModelPlaySequence(&m_model, 0, MDL_SEQ_CUT);
    EXPECT_EQ(m_model.blendTime, 0);
    EXPECT_EQ(m_model.curTime, 0);

    // A play fades the old sequence out over 0.2 s.
    ModelPlaySequence(&m_model, 1, MDL_SEQ_FROM_END);
    EXPECT_EQ(Current(), 1u);
    EXPECT_EQ(Previous(), 0u);
    EXPECT_EQ(m_model.curTime, 150000);
    EXPECT_EQ(m_model.blendTime, 20000);
    EXPECT_EQ(m_model.rampOut, 20000);
    EXPECT_EQ(m_model.blendWeight, 1.0f);
    EXPECT_TRUE(m_model.modelFlags & MDL_SEQ_MODEL_CHANGED);

    // A second play while the faded sequence still weighs 0.5 or more keeps fading it.
    m_model.blendElapsed = 5000; // weight 0.75
    ModelPlaySequence(&m_model, 2, 0);
    EXPECT_EQ(Current(), 2u);
    EXPECT_EQ(Previous(), 0u);
    // Below 0.5 the sequence that was current is faded out instead.
    m_model.blendElapsed = 15000; // weight 0.25
    ModelPlaySequence(&m_model, 3, 0);
    EXPECT_EQ(Current(), 3u);
    EXPECT_EQ(Previous(), 2u);
    EXPECT_EQ(m_model.blendElapsed, 0);

    // The current sequence again: with 0x10 only the flags change; without, it restarts and fades
    // from itself.
    m_model.curTime = 312345;
    m_model.blendElapsed = 30000;
    ModelPlaySequence(&m_model, 3, MDL_SEQ_NO_RESTART | MDL_SEQ_FROM_END);
    EXPECT_EQ(m_model.curTime, 312345);
    EXPECT_EQ(m_model.curFlags, (uint32_t)(MDL_SEQ_NO_RESTART | MDL_SEQ_FROM_END));
    ModelPlaySequence(&m_model, 3, 0);
    EXPECT_EQ(m_model.curTime, 300000);
    EXPECT_EQ(Previous(), 3u);
    EXPECT_EQ(m_model.blendElapsed, 0);
}

TEST_F(MdlSeqTest, ExplicitBlends)
{
    ModelPlaySequence(&m_model, 0, MDL_SEQ_CUT);
    ModelBlendSequence(&m_model, 3, 0.7f, 1.0f, 0.25f, 0.5f, 0.6f);
    EXPECT_TRUE(m_model.modelFlags & MDL_SEQ_MODEL_BLENDING);
    EXPECT_EQ(Current(), 0u); // the current one keeps playing
    EXPECT_EQ(Previous(), 3u);
    EXPECT_EQ(m_model.prevTime, 350000); // start + 0.7 s, held at the end
    EXPECT_EQ(m_model.blendTime, 100000);
    EXPECT_EQ(m_model.rampIn, 25000);
    EXPECT_EQ(m_model.rampOut, 50000);
    EXPECT_EQ(m_model.blendWeight, 0.6f);
    // The envelope rises, holds and falls.
    for (auto [elapsed, weight] : {std::pair{0, 0.0f}, {12500, 0.5f}, {40000, 1.0f}, {75000, 0.5f}})
    {
        m_model.blendElapsed = elapsed;
        EXPECT_FLOAT_EQ(ModelGetBlendWeight(&m_model), weight) << elapsed;
    }
    // A second blend while one runs does nothing.
    ModelBlendSequence(&m_model, 1, 0, 1, 0, 0, 1);
    EXPECT_EQ(Previous(), 3u);

    // A play during the blend: at weight 0.6 x 0.5 = 0.3 the current sequence becomes the faded
    // one, weighing 0.7, over 0.3 x 0.2 s.
    m_model.blendElapsed = 75000;
    ModelPlaySequence(&m_model, 1, 0);
    EXPECT_EQ(Previous(), 0u);
    EXPECT_FLOAT_EQ(m_model.blendWeight, 0.7f);
    EXPECT_EQ(m_model.blendTime, 6000);
    EXPECT_EQ(m_model.rampOut, 6000);
}

TEST_F(MdlSeqTest, LayersOnTheTransformsOfADeformer)
{
    MdlDeformer d;
    d.sequence = 20;
    d.variant = 0;
    d.transforms.Add(5);
    d.transforms.Add(2);
    m_skel->deformers.Add(static_cast<MdlDeformer&&>(d));
    ModelPlaySequence(&m_model, 0, MDL_SEQ_CUT);
    ModelAddSequenceLayer(&m_model, 20, 1.5f, 0);
    ASSERT_EQ(m_model.layers.Count(), 2u);
    EXPECT_EQ(m_model.layers[0].transform, 1u); // sorted by transform
    EXPECT_EQ(m_model.layers[1].transform, 4u);
    EXPECT_EQ(m_model.layers[0].weight, 1.0f); // clamped
    ModelSetSequenceLayerPosition(&m_model, 20, 1.5f);
    EXPECT_EQ(m_model.layers[0].time, 150000); // the end
    ModelSetSequenceLayerPosition(&m_model, 20, 0.5f);
    EXPECT_EQ(m_model.layers[1].time, 125000);
    // Adding it again resets the time unless 0x10.
    ModelAddSequenceLayer(&m_model, 20, 1, MDL_SEQ_NO_RESTART);
    EXPECT_EQ(m_model.layers[1].time, 125000);
    ModelAddSequenceLayer(&m_model, 20, 1, 0);
    EXPECT_EQ(m_model.layers[1].time, 100000);

    LogQueue* log = LogQueueCreate(0);
    ModelAddSequenceLayer(&m_model, 30, 1, 0);
    EXPECT_TRUE(ReadLogUntil(log, u"model seq test has no deformers for sequence 0x1e:0"));
    ModelAddSequenceLayer(&m_model, 31, 1, 0);
    EXPECT_TRUE(ReadLogUntil(log, u"model seq test has no deformers for sequence 0x1f"));
    LogQueueDestroy(log);
    ModelRemoveSequenceLayer(&m_model, 20);
    EXPECT_EQ(m_model.layers.Count(), 0u);
}

TEST_F(MdlSeqTest, QueriesAndLinkedModels)
{
    MdlSeqInfo info;
    LogQueue* log = LogQueueCreate(0);
    ModelGetSequenceInfo(&m_model, 9, &info);
    EXPECT_TRUE(ReadLogUntil(log, u"Attempt to query invalid sequence 9 on model seq test"));
    EXPECT_EQ(info.id, 10u);
    ModelGetSequenceInfo(&m_model, 2, &info);
    EXPECT_FLOAT_EQ(info.duration, 0.5f);
    EXPECT_EQ(info.value, 2.0f);
    uint32_t count;
    EXPECT_EQ(ModelGetSequenceKeys(&m_model, 3, &count), &m_skel->seqKeys[3]);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ModelGetSequenceKeys(&m_model, 4, &count), nullptr);
    EXPECT_EQ(count, 0u);
    TArray<uint32_t> ids;
    ModelGetSequenceIds(&m_model, &ids);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), (std::vector<uint32_t>{10, 20, 20, 30}));
    LogQueueDestroy(log);

    // Two linked models: one follows (on the no-restart attach point), one does not.
    struct Link
    {
        MdlSeqState* model;
        uint32_t key;
    };
    static std::vector<Link> s_links;
    MdlSeqState follower, other;
    follower.skel = other.skel = m_skel;
    follower.modelFlags = MDL_SEQ_MODEL_FOLLOW;
    s_links = {{&follower, 36543}, {&other, 1}};
    m_model.links = [](MdlSeqState*, void (*visit)(MdlSeqState*, uint32_t, void*), void* context)
    {
        for (const Link& l : s_links)
            visit(l.model, l.key, context);
    };
    ModelPlaySequenceById(&m_model, MdlSeqId{30}, MDL_SEQ_CUT);
    EXPECT_EQ(follower.cur, &m_skel->sequences[3]);
    EXPECT_TRUE(follower.curFlags & MDL_SEQ_NO_RESTART);
    EXPECT_EQ(other.cur, nullptr);
    // A model without sequences ignores every request.
    MdlSkel* empty = MdlSkeletonRecordCreate(u"empty");
    MdlSeqState none;
    none.skel = empty;
    ModelPlaySequenceById(&none, MdlSeqId{10}, 0);
    ModelAddSequenceLayer(&none, 10, 1, 0);
    EXPECT_EQ(none.cur, nullptr);
    MdlRecordDestroy(empty);
}

} // namespace
