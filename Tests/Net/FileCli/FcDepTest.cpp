#include "Base/Rtl/Log.h"
#include "Net/FileCli/FcDep.h"
#include "Tests/Support/TestSupport.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace
{

using Words = std::vector<uint32_t>;

std::vector<uint8_t> Table(const Words& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        for (unsigned b = 0; b < 4; ++b)
            bytes[4 * i + b] = (uint8_t)(words[i] >> (8 * b));
    return bytes;
}

unsigned Load(const Words& words)
{
    const std::vector<uint8_t> bytes = Table(words);
    return FcDepLoad((unsigned)bytes.size(), bytes.data());
}

// Base ids of the expansion, or {0} when it failed.
Words Expand(const Words& baseIds, int noDeps = 0)
{
    TArray<FcDepPair> pairs;
    for (uint32_t id : baseIds)
        pairs.Add({0, id});
    FcDepContext* context = nullptr;
    const int ok = FcDepExpand(&pairs, &context, noDeps);
    FcDepFreeContext(context);
    if (!ok)
    {
        EXPECT_EQ(pairs.Count(), 0u);
        return {0};
    }
    Words out;
    for (const FcDepPair& pair : pairs)
    {
        EXPECT_EQ(pair.fileId, pair.baseId + 0x1000); // the tables below pair them so
        out.push_back(pair.baseId);
    }
    return out;
}

class FcDep : public ::testing::Test
{
protected:
    void SetUp() override { FcDepClear(); }
    void TearDown() override { FcDepClear(); }
};

constexpr uint32_t A = 0xA, B = 0xB, C = 0xC, D = 0xD;

TEST_F(FcDep, ExpandsEveryRecordAfterItsDependenciesOnce)
{
    // A needs B then C, B needs C; D stands alone.
    ASSERT_EQ(Load({0, 0x100A, A, B, C, 0, 0x100B, B, C, 0, 0x100C, C, 0, 0x100D, D, 0}), 0u);
    EXPECT_EQ(Expand({A}), (Words{C, B, A}));
    EXPECT_EQ(Expand({A}, 1), (Words{A}));
    EXPECT_EQ(Expand({D, 0x77, A}), (Words{D, C, B, A})); // absent ids are dropped
    EXPECT_EQ(Expand({B, A}), (Words{C, B, A}));
    EXPECT_EQ(Expand({}), (Words{}));

    // With no edge between them, the last dependency's sub-tree comes first.
    FcDepClear();
    ASSERT_EQ(Load({0, 0x100A, A, B, C, 0, 0x100B, B, 0, 0x100C, C, 0}), 0u);
    EXPECT_EQ(Expand({A}), (Words{C, B, A}));

    TArray<FcDepPair> all;
    FcDepListAll(&all);
    ASSERT_EQ(all.Count(), 3u);
    EXPECT_EQ(all[0].baseId, A);
    EXPECT_EQ(all[2].fileId, 0x100Cu);
}

TEST_F(FcDep, CyclesAndMissingRecordsFailTheRequestAndAreLogged)
{
    ASSERT_EQ(Load({0, 0x100A, A, B, 0, 0x100B, B, C, 0, 0x100C, C, A, 0, 0x100D, D, 0x99, 0}), 0u);
    LogQueue* reader = LogQueueCreate(0);
    EXPECT_EQ(Expand({A}), (Words{0}));
    EXPECT_TRUE(ReadLogUntil(reader, u"cycle"));
    EXPECT_EQ(Expand({D}), (Words{0}));
    EXPECT_TRUE(ReadLogUntil(reader, u"FcDep (0x99, 0x100d:0xd)"));
    LogQueueDestroy(reader);
    EXPECT_EQ(Expand({A}, 1), (Words{A})); // without dependencies nothing is wrong
    // A self-dependency is a cycle too.
    FcDepClear();
    ASSERT_EQ(Load({0, 0x100A, A, A, 0}), 0u);
    EXPECT_EQ(Expand({A}), (Words{0}));
}

TEST_F(FcDep, SharedSubTreesAreExpandedOnce)
{
    // A diamond 30 levels deep: level i has two records that both need both records of level
    // i + 1. Expanded again at each sharing, it would take 2^30 steps.
    constexpr uint32_t LEVELS = 30;
    Words table = {0};
    for (uint32_t level = 0; level < LEVELS; ++level)
        for (uint32_t side = 0; side < 2; ++side)
        {
            const uint32_t id = 0x100 + 2 * level + side;
            table.push_back(id + 0x1000);
            table.push_back(id);
            if (level + 1 < LEVELS)
            {
                table.push_back(0x100 + 2 * (level + 1));
                table.push_back(0x100 + 2 * (level + 1) + 1);
            }
            table.push_back(0);
        }
    ASSERT_EQ(Load(table), 0u);
    const auto start = std::chrono::steady_clock::now();
    const Words out = Expand({0x100});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(out.size(), 2 * LEVELS - 1);
    EXPECT_EQ(out.back(), 0x100u);
    // Each record comes after both records of the level below it.
    std::vector<size_t> at(0x100 + 2 * LEVELS, SIZE_MAX);
    for (size_t i = 0; i < out.size(); ++i)
        at[out[i]] = i;
    for (uint32_t level = 0; level + 1 < LEVELS; ++level)
        for (uint32_t side = 0; side < 2; ++side)
        {
            const uint32_t id = 0x100 + 2 * level + side;
            if (at[id] == SIZE_MAX)
                continue; // only 0x100 of the top level is asked for
            EXPECT_GT(at[id], at[0x100 + 2 * (level + 1)]);
            EXPECT_GT(at[id], at[0x100 + 2 * (level + 1) + 1]);
        }
}

TEST_F(FcDep, MalformedTablesKeepTheRecordsBeforeTheFault)
{
    struct Case
    {
        Words words;
        size_t cut; // bytes dropped from the end
        unsigned error;
        unsigned kept;
    };
    const Case cases[] = {
        {{0}, 0, 0, 0},                                  // the header alone
        {{}, 0, FCDEP_ERROR_SHORT, 0},
        {{0, 0x100A}, 0, FCDEP_ERROR_SHORT, 0},          // a record shorter than its head
        {{1, 0x100A, A, 0}, 0, FCDEP_ERROR_HEADER, 0},
        {{0, 0x100A, A, 0, 0, B, 0}, 0, FCDEP_ERROR_FILE_ID, 1},
        {{0, 0x100A, A, 0, 0x100B, 0, 0}, 0, FCDEP_ERROR_BASE_ID, 1},
        {{0, 0x100A, A, 0, 0x100B, B, C}, 0, FCDEP_ERROR_UNTERMINATED, 1},
        {{0, 0x100A, A, 0, 0x100B, B, 0}, 1, FCDEP_ERROR_UNTERMINATED, 1}, // a word cut short
        {{0, 0x100A, A, 0, 0x200A, A, 0}, 0, 0, 1},      // a repeated base id keeps the first
    };
    for (const Case& c : cases)
    {
        FcDepClear();
        std::vector<uint8_t> bytes = Table(c.words);
        bytes.resize(bytes.size() - c.cut);
        EXPECT_EQ(FcDepLoad((unsigned)bytes.size(), bytes.empty() ? nullptr : bytes.data()), c.error);
        TArray<FcDepPair> all;
        FcDepListAll(&all);
        EXPECT_EQ(all.Count(), c.kept);
        if (c.kept)
        {
            EXPECT_EQ(all[0].fileId, 0x100Au);
        }
        TArray<FcDepPair> parsed;
        EXPECT_EQ(FcDepParsePairs((unsigned)bytes.size(), bytes.empty() ? nullptr : bytes.data(), &parsed),
                  c.error ? 0 : 1);
    }
    // Parsing does not store.
    FcDepClear();
    TArray<FcDepPair> parsed;
    const std::vector<uint8_t> bytes = Table({0, 0x100A, A, B, 0, 0x100B, B, 0});
    EXPECT_EQ(FcDepParsePairs((unsigned)bytes.size(), bytes.data(), &parsed), 1);
    ASSERT_EQ(parsed.Count(), 2u);
    EXPECT_EQ(parsed[1].baseId, B);
    TArray<FcDepPair> all;
    FcDepListAll(&all);
    EXPECT_EQ(all.Count(), 0u);
}

} // namespace
