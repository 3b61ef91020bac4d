// Animation sets: grouping a model's sequences, sorted bones, idle emotes, the stance lookup of
// a base id, and the shared cache by file name with its idle sweep.
#include "Tests/Engine/Model/EngineModelSupport.h"
#include "Vy/AgentView/AvAnimSet.h"

namespace
{

constexpr uint32_t kBase = 0x01234567;

class AvAnimSetTest : public emtest::EngineModelTest
{
protected:
    void TearDown() override
    {
        for (HModel model : m_models)
            HandleClose(model);
        AvCharAnimSetClear();
        EXPECT_EQ(AvCharAnimSetGetCachedCount(), 0u) << "a test left a set held";
        emtest::EngineModelTest::TearDown();
    }

    // A loaded model of the sequence ids (ascending) and action point keys.
    HModel Model(uint32_t file, std::vector<uint32_t> ids, std::vector<uint32_t> points = {})
    {
        mdlfile::Model m = emtest::PlainModel();
        m.skeleton->sequences.clear();
        for (uint32_t id : ids)
        {
            mdlfile::Sequence q;
            q.id = id;
            m.skeleton->sequences.push_back(q);
        }
        for (uint32_t key : points)
            m.skeleton->actionPoints.push_back(emtest::Point(key, 0));
        HModel model = Make(file, m);
        for (int i = 0; i < 1000 && !ModelIsLoaded(model); ++i)
            Update(model, 0.01f);
        EXPECT_TRUE(ModelIsLoaded(model));
        m_models.push_back(model);
        return model;
    }
    // The key of kBase in a stance: letters u s w h b t p r c d y a.
    static uint32_t Key(unsigned stance)
    {
        static const uint32_t s_letterValues[12] = {19, 17, 20, 7, 1, 18, 14, 16, 2, 3, 22, 0};
        return 23u * kBase + s_letterValues[stance] + 0xE0000000u;
    }

    std::vector<HModel> m_models;
};

} // namespace

TEST_F(AvAnimSetTest, GroupsRunsOfEqualIdsSortsBonesAndFindsIdleEmotes)
{
    const uint32_t emote = 0x3036F616, lookalike = 0x30000004; // both (id - 0x30000000) mod 23 = 4
    ASSERT_EQ((lookalike - 0x30000000u) % 23, 4u);
    HModel model = Model(4700, {5, 9, 9, 9, lookalike, emote, emote, 0xBEC590C6}, {0x900, 0x20, 0x500});
    CAvCharAnimSet* set = AvCharAnimSetGetOrCreate(model, true);
    ASSERT_EQ(set->m_dataArray.Count(), 5u);
    const CAvCharAnimSet::Entry expected[] = {{5, 0, 1}, {9, 1, 3}, {lookalike, 4, 1}, {emote, 5, 2}, {0xBEC590C6, 7, 1}};
    for (unsigned i = 0; i < 5; ++i)
    {
        EXPECT_EQ(set->m_dataArray[i].id, expected[i].id) << i;
        EXPECT_EQ(set->m_dataArray[i].first, expected[i].first) << i;
        EXPECT_EQ(set->m_dataArray[i].count, expected[i].count) << i;
    }
    EXPECT_EQ(std::vector<uint32_t>(set->m_idleEmotes.begin(), set->m_idleEmotes.end()),
              (std::vector<uint32_t>{emote, 0xBEC590C6}));
    EXPECT_EQ(std::vector<uint32_t>(set->m_boneIds.begin(), set->m_boneIds.end()),
              (std::vector<uint32_t>{0x20, 0x500, 0x900}));
    EXPECT_TRUE(set->HasBone(0x500));
    EXPECT_FALSE(set->HasBone(0x501));
    EXPECT_EQ(set->m_cache.Count(), 756u);
    EXPECT_EQ(set->GetRefCount(), 2u) << "the cache's and the caller's";

    // Whoever builds a set first decides about idle emotes.
    HModel other = Model(4701, {emote});
    CAvCharAnimSet* plain = AvCharAnimSetGetOrCreate(other, false);
    EXPECT_EQ(plain->m_idleEmotes.Count(), 0u);
    AvCharAnimSetRelease(plain);
    AvCharAnimSetRelease(set);
}

// The stance's own letter, its second and third preferred stances, then "u".
TEST_F(AvAnimSetTest, FindsTheFirstIndexThroughThePreferredStances)
{
    // Stance 1 ("s") prefers 1, 9 ("d"), 5 ("t"); stance 4 ("b") prefers 4, 1, 2 ("w").
    std::vector<uint32_t> ids = {Key(5), Key(5), Key(0), Key(2)};
    std::sort(ids.begin(), ids.end());
    HModel model = Model(4710, ids);
    CAvCharAnimSet* set = AvCharAnimSetGetOrCreate(model, false);
    auto firstOf = [&ids](uint32_t key) { return (uint32_t)(std::find(ids.begin(), ids.end(), key) - ids.begin()); };
    struct Case
    {
        unsigned stance;
        uint32_t key;
    } const cases[] = {
        {1, Key(5)},  // third preference
        {4, Key(2)},  // third preference before "u"
        {3, Key(2)},  // "h": 3, 4, 2
        {9, Key(2)},  // "d": 9, 1, 2
        {6, Key(0)},  // "p": 6, 3, 4, then "u"
        {11, Key(5)}, // "a": 11, 5
    };
    for (const Case& c : cases)
    {
        uint32_t index = 99;
        EXPECT_TRUE(set->FindFirstIndex(c.stance, kBase, &index)) << c.stance;
        EXPECT_EQ(index, firstOf(c.key)) << "stance " << c.stance;
    }
    uint32_t index = 99;
    EXPECT_FALSE(set->FindFirstIndex(1, kBase + 1, &index));
    EXPECT_EQ(index, 0u);
    AvCharAnimSetRelease(set);
}

TEST_F(AvAnimSetTest, ModelsOfOneFileShareASetWhateverTheLetterCase)
{
    HModel a = ModelCreateFromFile(u"Models\\Chest.mdl", {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    HModel b = ModelCreateFromFile(u"MODELS\\chest.MDL", {0, 0, 0}, MODEL_FLAG_SHOWN, nullptr);
    ASSERT_TRUE(a && b);
    m_models.push_back(a);
    m_models.push_back(b);
    CAvCharAnimSet* first = AvCharAnimSetGetOrCreate(a, false);
    CAvCharAnimSet* second = AvCharAnimSetGetOrCreate(b, false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefCount(), 3u);
    EXPECT_EQ(AvCharAnimSetGetCachedCount(), 1u);
    CAvCharAnimSet* third = AvCharAnimSetGetOrCreate(Model(4720, {1}), false);
    EXPECT_NE(third, first);
    EXPECT_EQ(AvCharAnimSetGetCachedCount(), 2u);
    AvCharAnimSetRelease(first);
    AvCharAnimSetRelease(second);
    AvCharAnimSetRelease(third);
}

// A set its last user released stays 60 to 75 s (the sweep runs at most every 15 s); one taken
// back meanwhile leaves the idle list.
TEST_F(AvAnimSetTest, ReleasedSetsStayAMinuteAndAreTakenBack)
{
    HModel model = Model(4730, {1, 2});
    CAvCharAnimSet* set = AvCharAnimSetGetOrCreate(model, false);
    AvCharAnimSetRelease(set);
    EXPECT_EQ(set->GetRefCount(), 1u);
    Advance(30000);
    EXPECT_EQ(AvCharAnimSetGetOrCreate(model, false), set) << "taken back from the idle list";
    EXPECT_EQ(set->GetRefCount(), 2u);
    Advance(120000);
    AvCharAnimSetSweep();
    EXPECT_EQ(AvCharAnimSetGetCachedCount(), 1u) << "a held set is never swept";
    AvCharAnimSetRelease(set);

    unsigned gone = 0;
    for (unsigned s = 1; s <= 90 && !gone; ++s)
    {
        Advance(1000);
        AvCharAnimSetSweep();
        if (!AvCharAnimSetGetCachedCount())
            gone = s;
    }
    EXPECT_GT(gone, 60u);
    EXPECT_LE(gone, 75u);

    // The clear at shutdown deletes idle sets and keeps held ones.
    CAvCharAnimSet* held = AvCharAnimSetGetOrCreate(model, false);
    CAvCharAnimSet* idle = AvCharAnimSetGetOrCreate(Model(4731, {3}), false);
    AvCharAnimSetRelease(idle);
    AvCharAnimSetClear();
    EXPECT_EQ(AvCharAnimSetGetCachedCount(), 1u);
    AvCharAnimSetRelease(held);
}
