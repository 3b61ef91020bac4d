#include "Engine/Text/Text.h"
#include "Tests/Support/GameSession.h"
#include "Vy/Char/CharCli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Realm;

namespace
{
uint32_t IFloatBits(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// A coded text naming string id n (n < 0x7F00).
std::u16string ICoded(unsigned n)
{
    return std::u16string(1, (char16_t)(0x100 + n));
}

std::string IChallenge(uintptr_t w)
{
    const CharChallengeMsg* m = (const CharChallengeMsg*)w;
    char text[96];
    snprintf(text, sizeof(text), "%u (%g,%g,%u) map %u flags %x", m->id, m->location.x, m->location.y,
             m->location.plane, m->mapId, m->flags);
    return text;
}

std::string INotice(uintptr_t w)
{
    const CharNoticeMsg* m = (const CharNoticeMsg*)w;
    if (!m->entry)
        return std::to_string(m->count) + " none";
    return std::to_string(m->count) + " {" + std::to_string(m->entry->kind) + "," + std::to_string(m->entry->value1) +
           "," + std::to_string(m->entry->value2) + "," + std::to_string(m->entry->value3) + "}";
}

std::map<uint32_t, GameSession::Formatter> IQuestRecorded()
{
    const auto byValue = [](uintptr_t w) { return std::to_string(w); };
    return {
        {CHAR_MSG_QUEST_ADDED, IChallenge},      {CHAR_MSG_QUEST_DESCRIBED, IChallenge},
        {CHAR_MSG_QUEST_ACTIVE_OTHER, nullptr},  {CHAR_MSG_QUEST_ACTIVE_MOVED, IChallenge},
        {CHAR_MSG_QUEST_REMOVED, byValue},       {CHAR_MSG_QUEST_ACTIVATED, IChallenge},
        {CHAR_MSG_QUEST_LOCATED, IChallenge},    {CHAR_MSG_NOTICE_78, INotice},
        {CHAR_MSG_NOTICE_108, INotice},          {CHAR_MSG_NOTICE_BIT, INotice},
        {CHAR_MSG_QUEST_GROUP_ADDED, [](uintptr_t w) { return std::to_string(*(const uint32_t*)w); }},   {CHAR_MSG_QUEST_GROUP_FLAG, byValue},
        {CHAR_MSG_NOTICE_150,
         [](uintptr_t w)
         {
             const CharNoticeFlagsMsg* m = (const CharNoticeFlagsMsg*)w;
             return INotice(w) + " " + std::to_string(m->flags2) + "," + std::to_string(m->flags1);
         }},
        {CHAR_MSG_NOTICE_LIST,
         [](uintptr_t w)
         {
             const CharNoticeListMsg* m = (const CharNoticeListMsg*)w;
             std::string out = std::to_string(m->kind) + " " + std::to_string(m->count);
             for (unsigned at = 0; at < m->count; ++at)
                 out += " " + std::to_string(m->entries[at].value1);
             for (const char16_t* c = m->text; *c; ++c)
                 out += (char)*c;
             return out;
         }},
    };
}

std::vector<Value> IAddAt(uint32_t id, float x, float y, uint32_t plane, uint32_t map, uint32_t flags)
{
    return {W(id), WS({IFloatBits(x), IFloatBits(y)}), W(plane), W(map), W(flags),
            T(ICoded(10)), T(ICoded(11)), T(u""), W(7)};
}
} // namespace

TEST(CharCliQuest, AddLocateDescribeActivateAndRemove)
{
    GameSession s(IQuestRecorded());
    ASSERT_TRUE(s.Send(73, IAddAt(30, 1.5f, 2.5f, 1, 40, 0x10)));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000014e 30 (1.5,2.5,1) map 40 flags 10"}));
    // Again for the same id: new texts and location, the old flags, active again.
    ASSERT_TRUE(s.Send(80, {W(20), W(0x4), T(ICoded(12)), T(u""), T(u""), W(3)}));
    ASSERT_TRUE(s.Send(73, IAddAt(30, 5, 6, 0, 41, 0x20)));
    CharChallengeInfo info;
    CharCliQuestGetInfo(30, &info);
    EXPECT_EQ(info.flags, 0x10u);
    EXPECT_EQ(info.name[0], 0x100 + 10);
    uint32_t active = 0, map = 0;
    CharLocation where;
    EXPECT_EQ(CharCliQuestGetActive(&active, &where, &map), 1);
    EXPECT_EQ(active, 30u);
    EXPECT_EQ(where.x, 5.0f);
    EXPECT_EQ(map, 41u);
    unsigned cursor = 0;
    EXPECT_EQ(CharCliQuestEnum(&cursor), 20u);
    EXPECT_EQ(CharCliQuestEnum(&cursor), 30u);
    EXPECT_EQ(CharCliQuestEnum(&cursor), 0xFFFFFFFFu);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000014e 20 (inf,inf,0) map 877 flags 4",
                                                   "1000014e 30 (5,6,0) map 41 flags 20"}));

    // The second description alone does nothing; with the first it replaces desc2.
    CharChallengeTexts texts;
    ASSERT_TRUE(s.Send(84, {W(20), T(u"late")}));
    EXPECT_EQ(CharCliQuestGetTexts(20, &texts), 0);
    ASSERT_TRUE(s.Send(76, {W(20), T(u"one"), T(u"two")}));
    ASSERT_TRUE(s.Send(84, {W(20), T(u"three")}));
    ASSERT_EQ(CharCliQuestGetTexts(20, &texts), 1);
    EXPECT_EQ(std::u16string(texts.desc1), u"one");
    EXPECT_EQ(std::u16string(texts.desc2), u"three");
    EXPECT_EQ(texts.value, 3u);
    EXPECT_EQ(s.Trace().size(), 2u);

    // 77 marks the location, 81 reports only the active one, 83 activates.
    ASSERT_TRUE(s.Send(77, {W(20), WS({IFloatBits(1), IFloatBits(2)}), W(0), W(9)}));
    ASSERT_TRUE(s.Send(81, {W(20), WS({IFloatBits(3), IFloatBits(4)}), W(0), W(9)}));
    ASSERT_TRUE(s.Send(81, {W(30), WS({IFloatBits(7), IFloatBits(8)}), W(0), W(9)}));
    ASSERT_TRUE(s.Send(83, {W(20), WS({IFloatBits(3), IFloatBits(4)}), W(2), W(9)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000154 20 (1,2,0) map 9 flags 7",
                                                   "10000151 30 (7,8,0) map 9 flags 10",
                                                   "10000153 20 (3,4,2) map 9 flags 7"}));

    // Removing the active quest leaves none; an unknown id is still announced.
    ASSERT_TRUE(s.Send(82, {W(20)}));
    ASSERT_TRUE(s.Send(82, {W(99)}));
    EXPECT_EQ(CharCliQuestGetActive(&active, &where, &map), 0);
    EXPECT_EQ(active, 0u);
    EXPECT_TRUE(std::isinf(where.x) && std::isinf(where.y));
    EXPECT_EQ(map, 877u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000152 20", "10000152 99"}));

    // A local choice without a location sends 20 {id, 1} and tells nobody; "other" names none.
    s.Sent();
    ASSERT_TRUE(s.Send(80, {W(21), W(0), T(u""), T(u""), T(u""), W(0)}));
    s.Trace();
    CharCliQuestSetActive(21);
    CharCliQuestSetActive(30);
    CharCliQuestSetActiveOther();
    EXPECT_EQ(CharCliQuestGetActive(nullptr, nullptr, nullptr), 0);
    std::vector<Message> sent = s.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, 20);
    EXPECT_EQ(sent[0].values[1].words[0], 1u);
    EXPECT_EQ(sent[1].values[1].words[0], 0u);
    EXPECT_EQ(sent[2].id, 19);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000151 30 (7,8,0) map 9 flags 10", "10000150 "}));

    // Hostile: a bad coded name, a location of an unknown quest, an add that claims descriptions.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(80, {W(22), W(0), T(u"\x0004"), T(u""), T(u""), W(0)}));
    ASSERT_TRUE(s.Send(83, {W(77), WS({0, 0}), W(0), W(0)}));
    ASSERT_TRUE(s.Send(80, {W(23), W(CHAR_CHALLENGE_FLAG_DESC_FILLED), T(u""), T(u""), T(u""), W(0)}));
    EXPECT_EQ(s.ErrorLines(), 3u);
    EXPECT_FALSE(CharCliQuestExists(22));
    EXPECT_FALSE(CharCliQuestExists(23));
    EXPECT_TRUE(s.Trace().empty());
}

TEST(CharCliQuest, DoneBitsAreKeptByIdWithinTheirLimit)
{
    GameSession s(IQuestRecorded());
    ASSERT_TRUE(s.Send(80, {W(70), W(0), T(u""), T(u""), T(u""), W(0)}));
    ASSERT_TRUE(s.Send(74, {W(70)}));
    EXPECT_FALSE(CharCliQuestExists(70));
    CharBitSet done = CharCliChallengeGetDoneBits();
    EXPECT_EQ(done.count, 3u);
    EXPECT_TRUE(CharBitSetTest(done, 70));
    EXPECT_FALSE(CharBitSetTest(done, 69));
    EXPECT_FALSE(CharBitSetTest(done, 5000));

    // An id past the limit is logged: no 512 MB of bits, but the quest still goes.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(80, {W(0xFFFFFFF0), W(0), T(u""), T(u""), T(u""), W(0)}));
    ASSERT_TRUE(s.Send(74, {W(0xFFFFFFF0)}));
    EXPECT_EQ(s.ErrorLines(), 1u);
    EXPECT_FALSE(CharCliQuestExists(0xFFFFFFF0));
    EXPECT_EQ(CharCliChallengeGetDoneBits().count, 3u);

    ASSERT_TRUE(s.Send(75, {BW({1, 2})}));
    done = CharCliChallengeGetDoneBits();
    EXPECT_EQ(done.count, 2u);
    EXPECT_TRUE(CharBitSetTest(done, 0) && CharBitSetTest(done, 33) && !CharBitSetTest(done, 70));
}

TEST(CharCliQuest, CompletionNoticesAndGroups)
{
    GameSession s(IQuestRecorded());
    ASSERT_TRUE(s.Send(78, {W(1), W(2), W(3)}));
    ASSERT_TRUE(s.Send(108, {W(0), W(0), W(0)}));
    ASSERT_TRUE(s.Send(150, {W(0xF5), W(0xF6), W(7), W(8), W(9)}));
    ASSERT_TRUE(s.Send(150, {W(1), W(2), W(0), W(8), W(0)}));
    ASSERT_TRUE(s.Send(152, {W(3), W(11), W(0), W(0)}));
    ASSERT_TRUE(s.Send(152, {W(3), W(12), W(0), W(0)}));
    ASSERT_TRUE(s.Send(151, {W(6), T(u" done")}));
    ASSERT_TRUE(s.Send(151, {W(6), T(u"")}));
    ASSERT_TRUE(s.Send(251, {W(40), W(5), W(6)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{
                             "10000155 1 {4,1,3,2}", "10000156 0 none", "10000158 1 {4,7,9,8} 2,1",
                             "10000158 0 none 2,1", "10000157 6 2 11 12 done", "10000157 6 0",
                             "10000159 1 {4,5,0,6}"}));
    EXPECT_TRUE(CharBitSetTest(CharCliNoticeGetBits(), 40));
    ASSERT_TRUE(s.Send(250, {BW({4})}));
    EXPECT_TRUE(CharBitSetTest(CharCliNoticeGetBits(), 2));
    EXPECT_FALSE(CharBitSetTest(CharCliNoticeGetBits(), 40));

    // Groups: the first add wins; flags and names only for known groups; 171 empties them.
    ASSERT_TRUE(s.Send(187, {W(9), W(1), T(u"North")}));
    ASSERT_TRUE(s.Send(187, {W(9), W(5), T(u"Other")}));
    ASSERT_TRUE(s.Send(187, {W(4), W(0), T(u"South")}));
    ASSERT_TRUE(s.Send(188, {W(9)}));
    ASSERT_TRUE(s.Send(188, {W(8)}));
    ASSERT_TRUE(s.Send(189, {W(4), T(u"Deep South")}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000015a 9", "1000015a 4", "1000015b 9"}));
    unsigned cursor = 0;
    EXPECT_EQ(CharCliQuestGroupEnum(&cursor), 4u);
    EXPECT_EQ(CharCliQuestGroupEnum(&cursor), 9u);
    EXPECT_EQ(CharCliQuestGroupEnum(&cursor), 0xFFFFFFFFu);
    const char16_t* name = nullptr;
    uint32_t flags = 0;
    CharCliQuestGroupGetInfo(4, &name, &flags);
    EXPECT_EQ(std::u16string(name), u"Deep South");
    CharCliQuestGroupGetInfo(9, &name, &flags);
    EXPECT_EQ(flags, 3u);
    ASSERT_TRUE(s.Send(171, {}));
    cursor = 0;
    EXPECT_EQ(CharCliQuestGroupEnum(&cursor), 0xFFFFFFFFu);
}

namespace
{
std::map<uint32_t, GameSession::Formatter> IMapRecorded()
{
    return {
        {CHAR_MSG_MARKER, [](uintptr_t w) { return std::to_string(w); }},
        {CHAR_MSG_MISSION_COMPLETION, nullptr},
        {CHAR_MSG_MAP_EXPLORED, nullptr},
        {CHAR_MSG_MINIMAP_DRAW,
         [](uintptr_t w)
         {
             const CharMinimapDrawMsg* m = (const CharMinimapDrawMsg*)w;
             std::string out = std::to_string(m->playerId) + " " + std::to_string(m->value);
             for (unsigned at = 0; at < 2 * m->knotCount; ++at)
                 out += " " + std::to_string((int32_t)m->knots[at]);
             return out;
         }},
        {CHAR_MSG_MINIMAP_PING,
         [](uintptr_t w)
         {
             const uint32_t* p = (const uint32_t*)w;
             return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
         }},
        {CHAR_MSG_MAP_TARGET,
         [](uintptr_t w)
         {
             const CharLocation* l = (const CharLocation*)w;
             return std::to_string((int)l->x) + " " + std::to_string((int)l->y) + " " + std::to_string(l->plane);
         }},
    };
}
} // namespace

TEST(CharCliMarkers, MarkersTargetMinimapAndCompletionSets)
{
    GameSession s(IMapRecorded());
    ASSERT_TRUE(s.Send(141, {W(3), WS({IFloatBits(10), IFloatBits(20)}), W(1), W(0xAB), W(5), W(6), T(ICoded(40))}));
    ASSERT_TRUE(s.Send(143, {W(3), W(0x11)}));
    ASSERT_TRUE(s.Send(144, {W(3), W(66)}));
    ASSERT_TRUE(s.Send(144, {W(2), W(66)})); // free entry: ignored
    CharMarker marker;
    ASSERT_EQ(CharCliMarkerGet(3, &marker), 1);
    EXPECT_EQ(marker.location.y, 20.0f);
    EXPECT_EQ(marker.value1, 0x11u);
    EXPECT_EQ(marker.value3, 66u);
    ASSERT_NE(marker.name, nullptr);
    EXPECT_EQ(marker.name[0], 0x100 + 40);
    EXPECT_EQ(CharCliMarkerGet(1, &marker), 0);
    EXPECT_EQ(marker.markerId, 0u);
    EXPECT_EQ(marker.name, nullptr);
    unsigned cursor = 0;
    EXPECT_EQ(CharCliMarkerEnum(&cursor, &marker), 1);
    EXPECT_EQ(marker.markerId, 3u);
    EXPECT_EQ(CharCliMarkerEnum(&cursor, &marker), 0);
    ASSERT_TRUE(s.Send(142, {W(3)}));
    EXPECT_EQ(CharCliMarkerGet(3, &marker), 0);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>(4, "10000091 3")));

    // A marker id that would grow the table past its limit, or a bad name: logged and dropped.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(141, {W(0x7FFFFFFF), WS({0, 0}), W(0), W(0), W(0), W(0), T(u"")}));
    ASSERT_TRUE(s.Send(141, {W(0), WS({0, 0}), W(0), W(0), W(0), W(0), T(u"")}));
    ASSERT_TRUE(s.Send(141, {W(4), WS({0, 0}), W(0), W(0), W(0), W(0), T(u"\x0005")}));
    EXPECT_EQ(s.ErrorLines(), 3u);
    EXPECT_TRUE(s.Trace().empty());

    ASSERT_TRUE(s.Send(103, {WS({IFloatBits(-4), IFloatBits(9)}), W(2)}));
    CharLocation target;
    CharCliGetMapTargetLocation(&target);
    EXPECT_EQ(target.x, -4.0f);
    // Knot coordinates are signed 16-bit values.
    ASSERT_TRUE(s.Send(145, {W(7), W(8), BW({0x00020001, 0xFFFF0003, 0x8000FFFE})}));
    ASSERT_TRUE(s.Send(146, {W(0x00050006), W(1)}));
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"100000a1 -4 9 2", "1000009e 7 8 1 2 3 -1 -2 -32768",
                                                   "1000009f 6 5 1"}));

    // Completion: 149 with flags 5 sets set 3 and clears set 4; flags 0 clears pair A.
    ASSERT_TRUE(s.Send(148, {BW({0x2}), BW({0x2}), BW({}), BW({0x2}),
                             BW({})}));
    EXPECT_EQ(CharCliMissionGetCompletionAlt(1), 3u);
    EXPECT_EQ(CharCliMissionGetCompletion(1), 1u);
    ASSERT_TRUE(s.Send(149, {W(1), W(5)}));
    EXPECT_EQ(CharCliMissionGetCompletion(1), 2u);
    ASSERT_TRUE(s.Send(149, {W(1), W(0)}));
    EXPECT_EQ(CharCliMissionGetCompletionAlt(1), 0u);
    ASSERT_TRUE(s.Send(149, {W(700), W(6)}));
    EXPECT_EQ(CharCliMissionGetCompletion(700), 1u);
    EXPECT_EQ(CharCliMissionGetCompletion(5000), 0u);
    ASSERT_TRUE(s.Send(153, {W(12), W(4)}));
    EXPECT_TRUE(CharBitSetTest(CharCliMissionCompletionSet(5), 12));
    // The map flags are kept apart from the completion sets: no message above fills them, so every
    // map's bit reads clear (the world map's kind-2 locations show their unflagged image).
    EXPECT_EQ(CharCliGetMapFlagSet().count, 0u);
    for (uint32_t map : {0u, 1u, 12u, 700u, 876u})
        EXPECT_FALSE(CharBitSetTest(CharCliGetMapFlagSet(), map)) << map;
    EXPECT_EQ(s.Trace().size(), 4u);
}

// ---- Explored map -------------------------------------------------------------------------------

namespace
{
// Bits of a decoded map as a string of 0 and 1, from bit first on.
std::string IBits(const uint32_t* words, size_t first, size_t count)
{
    std::string out;
    for (size_t bit = first; bit < first + count; ++bit)
        out += (words[bit / 32] >> (bit % 32) & 1) ? '1' : '0';
    return out;
}

std::vector<uint32_t> IDecode(const std::vector<uint8_t>& data, uint32_t x, uint32_t y)
{
    std::vector<uint32_t> words((size_t)x * y / 32, 0xDEADBEEF);
    CharMapBitsDecode(data.data(), data.size(), x, y, words.data());
    return words;
}
} // namespace

TEST(CharMapBitsDecode, BandsOfAlternatingRuns)
{
    // 32 x 16: one band of 512 bits. Runs: clear 3, set 28 + 1, clear 0 + 1, set 2 + 1: the band
    // stops inside its second word, which is never stored.
    std::vector<uint32_t> w = IDecode({4, 0, 3, 28, 0, 2}, 32, 16);
    EXPECT_EQ(IBits(w.data(), 0, 40), "000" + std::string(29, '1') + std::string(8, '0'));
    EXPECT_EQ(IBits(w.data(), 0, 512), "000" + std::string(29, '1') + std::string(480, '0'));

    // 0, 255, 10: an empty clear run, then 255 + 10 + 1 = 266 set bits; 245 + 1 clear to the end.
    w = IDecode({4, 0, 0, 255, 10, 245, 2, 0, 0xFF, 0xFF}, 32, 32);
    EXPECT_EQ(IBits(w.data(), 0, 512), std::string(266, '1') + std::string(246, '0'));
    // Second band: 255 + 255 bytes cut at the band end: a clear run, nothing set.
    EXPECT_EQ(IBits(w.data(), 512, 512), std::string(512, '0'));

    // A full band: clear 100, set 412 (up to the band end, bits beyond dropped).
    w = IDecode({3, 0, 100, 255, 200}, 32, 16);
    EXPECT_EQ(IBits(w.data(), 0, 512), std::string(100, '0') + std::string(412, '1'));

    // A band length past the data is cut; fewer than two bytes for the next length stop.
    w = IDecode({9, 0, 0, 63, 5}, 32, 32);
    EXPECT_EQ(IBits(w.data(), 0, 64), std::string(64, '1'));
    EXPECT_EQ(IBits(w.data(), 64, 960), std::string(960, '0'));
    w = IDecode({1, 0, 0, 7}, 32, 32);
    EXPECT_EQ(IBits(w.data(), 0, 1024), std::string(1024, '0'));

    // Rows beyond the last whole band stay clear.
    w = IDecode({2, 0, 0, 255, 2, 0, 0, 255}, 32, 24);
    EXPECT_EQ(IBits(w.data(), 0, 768), std::string(256, '1') + std::string(512, '0'));
}

TEST(CharCliExploredMap, TransferRevealAndHostileSizes)
{
    GameSession s(IMapRecorded());
    // A cell before any map: nothing.
    ASSERT_TRUE(s.Send(140, {W(0), W(0)}));
    EXPECT_TRUE(s.Trace().empty());

    // Byte count 0 clears the map at the announced size at once.
    ASSERT_TRUE(s.Send(139, {W(64), W(32), W(0)}));
    EXPECT_EQ(CharCliGetMapDims()->x, 64u);
    EXPECT_EQ(CharCliGetMapBits().count, 64u);

    // Chunks: 6 bytes announced, a chunk of 8 bytes copies only the 6.
    ASSERT_TRUE(s.Send(139, {W(32), W(16), W(6)}));
    ASSERT_TRUE(s.Send(138, {B({4, 0, 0, 32, 0, 0, 0xEE, 0xEE})}));
    CharBitSet bits = CharCliGetMapBits();
    ASSERT_EQ(bits.count, 16u);
    EXPECT_EQ(bits.words[0], 0xFFFFFFFFu);
    EXPECT_EQ(bits.words[1], 0u);
    // A chunk without a pending map is logged.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(138, {B({1, 2, 3, 4})}));
    EXPECT_EQ(s.ErrorLines(), 1u);

    // Reveal (0, 0): columns 0-1 of rows 0 and 1. The last cell: the last two columns of the last
    // two rows, the very last bit included.
    ASSERT_TRUE(s.Send(139, {W(64), W(32), W(0)}));
    ASSERT_TRUE(s.Send(140, {W(0), W(0)}));
    ASSERT_TRUE(s.Send(140, {W(63), W(31)}));
    bits = CharCliGetMapBits();
    EXPECT_EQ(IBits(bits.words, 0, 4), "1100");
    EXPECT_EQ(IBits(bits.words, 64, 4), "1100");
    EXPECT_EQ(IBits(bits.words, 128, 4), "0000");
    EXPECT_EQ(IBits(bits.words, 30 * 64 + 60, 4), "0011");
    EXPECT_EQ(IBits(bits.words, 31 * 64 + 60, 4), "0011");
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000090 ", "10000090 "}));

    // A band of 32 columns takes at most its length and 16 x 32 + 1 bytes of runs.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(139, {W(32), W(32), W(2 * 515)}));
    EXPECT_EQ(s.ErrorLines(), 0u);

    // Hostile: x not a multiple of 32, x * y past the limit, more bytes than the bands of the size
    // hold, rows without columns, a cell outside: each logged, the map kept.
    const std::vector<std::vector<uint32_t>> refusedStarts = {
        {33, 16, 0},     {0x10000, 0x10000, 0}, {32, 16, 65538}, {32, 16, 0xFFFFFFFF},
        {32, 32, 1031},  {0, 0x70000000, 0x73737373}, {0, 16, 0},
    };
    for (const std::vector<uint32_t>& start : refusedStarts)
    {
        ASSERT_TRUE(s.Send(139, {W(start[0]), W(start[1]), W(start[2])}));
        EXPECT_EQ(s.ErrorLines(), 1u) << start[0] << " x " << start[1] << ", " << start[2] << " bytes";
    }
    ASSERT_TRUE(s.Send(140, {W(64), W(0)}));
    ASSERT_TRUE(s.Send(140, {W(0), W(32)}));
    EXPECT_EQ(s.ErrorLines(), 2u);
    EXPECT_EQ(CharCliGetMapDims()->x, 64u);
    EXPECT_EQ(IBits(CharCliGetMapBits().words, 0, 2), "11");
    EXPECT_TRUE(s.Trace().empty());
}

// ---- Score history and titles -------------------------------------------------------------------

TEST(CharCliScore, HistorySlicesAndRefusedWordCounts)
{
    GameSession s({{CHAR_MSG_SCORE_HISTORY, nullptr},
                   {CHAR_MSG_SCORE_SLICE, [](uintptr_t w) { return std::to_string(*(const uint32_t*)w); }}});
    // Series 0 and 2, two slices each: series 0 first.
    ASSERT_TRUE(s.Send(191, {BW({1, 2, 3, 4, 5, 6})}));
    ASSERT_TRUE(s.Send(191, {BW({7, 8, 9, 10, 11, 12})}));
    ASSERT_TRUE(s.Send(193, {W(2), W(0b101)}));
    std::vector<uint32_t> column;
    CharCliScoreGetColumn(0, 1, &column);
    CharCliScoreGetColumn(2, 2, &column);
    EXPECT_EQ(column, (std::vector<uint32_t>{2, 5, 9, 12}));
    // Series 0 is never enumerated: 0 also ends the enumeration.
    unsigned cursor = 0;
    EXPECT_EQ(CharCliScoreEnumSeries(&cursor), 0u);

    // One slice of series 1 and 2 after a history of one slice; then slices 1 to 3 of series 1
    // only, then slice 4 of both: series 2 grows from 2 to 5 entries with 2 to 3 zero.
    ASSERT_TRUE(s.Send(191, {BW({1, 1, 1, 2, 2, 2})}));
    ASSERT_TRUE(s.Send(193, {W(1), W(0b110)}));
    for (uint32_t slice = 1; slice < 4; ++slice)
    {
        ASSERT_TRUE(s.Send(191, {BW({slice, 0, 0})}));
        ASSERT_TRUE(s.Send(194, {W(slice), W(0b10)}));
    }
    ASSERT_TRUE(s.Send(191, {BW({9, 9, 9, 8, 8, 8})}));
    ASSERT_TRUE(s.Send(194, {W(4), W(0b110)}));
    column.clear();
    CharCliScoreGetColumn(2, 0, &column);
    EXPECT_EQ(column, (std::vector<uint32_t>{2, 0, 0, 0, 8}));
    cursor = 0;
    EXPECT_EQ(CharCliScoreEnumSeries(&cursor), 1u);
    EXPECT_EQ(CharCliScoreEnumSeries(&cursor), 2u);
    EXPECT_EQ(CharCliScoreEnumSeries(&cursor), 0u);
    EXPECT_EQ(CharCliScoreGetSliceCount(), 5u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"1000015e ", "1000015e ", "1000015f 2", "1000015f 3",
                                                   "1000015f 4", "1000015f 5"}));

    // Refused with a log line, the history kept: a word count that only matches modulo 2^32
    // (3 x 0x55555556 x 1 bit), a slice out of sequence, a wrong word count.
    s.ErrorLines();
    ASSERT_TRUE(s.Send(191, {BW({1, 2})}));
    ASSERT_TRUE(s.Send(193, {W(0x55555556), W(1)}));
    ASSERT_TRUE(s.Send(191, {BW({1, 2, 3})}));
    ASSERT_TRUE(s.Send(194, {W(9), W(1)}));
    ASSERT_TRUE(s.Send(191, {BW({1, 2})}));
    ASSERT_TRUE(s.Send(194, {W(5), W(1)}));
    EXPECT_EQ(s.ErrorLines(), 3u);
    EXPECT_EQ(CharCliScoreGetSliceCount(), 5u);
    // The pending words went with each refusal: a good slice follows.
    ASSERT_TRUE(s.Send(191, {BW({4, 5, 6})}));
    ASSERT_TRUE(s.Send(194, {W(5), W(0b10)}));
    EXPECT_EQ(CharCliScoreGetSliceCount(), 6u);
}

TEST(CharCliTitles, DefinitionsPointsAndPlayerTitles)
{
    GameSession s({{CHAR_MSG_TITLE, [](uintptr_t w) { return std::to_string(w); }},
                   {CHAR_MSG_PLAYER_TITLE,
                    [](uintptr_t w)
                    {
                        const uint32_t* p = (const uint32_t*)w;
                        return std::to_string(p[0]) + "," + std::to_string(p[1]);
                    }}});
    // Points before the definition are dropped.
    ASSERT_TRUE(s.Send(245, {W(5), W(100)}));
    EXPECT_EQ(CharCliTitleGetPoints(5), 0u);
    const auto define = [&](uint32_t title, uint32_t points)
    {
        return s.Send(246, {W(title), W(1), W(points), W(2), W(50), W(3), W(4), W(0xFFFFFFFF), W(7), W(9),
                            T(ICoded(20)), T(ICoded(21))});
    };
    ASSERT_TRUE(define(5, 40));
    ASSERT_TRUE(define(2, 0));
    ASSERT_TRUE(s.Send(245, {W(5), W(41)}));
    EXPECT_EQ(CharCliTitleGetPoints(5), 41u);
    EXPECT_EQ(CharCliTitleGet(3)->points, 0u);
    EXPECT_EQ(CharCliTitleGet(3)->tierFormat, nullptr);
    EXPECT_EQ(CharCliTitleGet(5)->nextTierPoints, 0xFFFFFFFFu);
    EXPECT_EQ(CharCliTitleGetTierFormat(5)[0], 0x100 + 21);
    // An empty format from the server is no format (a coded string must hold a word).
    ASSERT_TRUE(s.Send(246, {W(6), W(1), W(0), W(2), W(50), W(3), W(4), W(100), W(7), W(9), T(u""), T(ICoded(21))}));
    EXPECT_EQ(CharCliTitleGetPointsFormat(6), nullptr);
    EXPECT_EQ(CharCliTitleGetTierFormat(6)[0], 0x100 + 21);
    unsigned cursor = 0;
    EXPECT_EQ(CharCliTitleEnum(&cursor), 5u);
    EXPECT_EQ(CharCliTitleEnum(&cursor), 0xFFFFFFFFu);

    ASSERT_TRUE(s.Send(243, {W(3), W(1), W(250), T(ICoded(30))}));
    EXPECT_EQ(CharCliTitleTierGet(3)->maxPoints, 250u);
    EXPECT_EQ(CharCliTitleTierGet(1)->name, nullptr);
    ASSERT_TRUE(s.Send(244, {W(6), W(3)}));
    EXPECT_EQ(CharCliPlayerGetTitle(6), 3u);
    EXPECT_EQ(s.Trace(), (std::vector<std::string>{"10000065 5", "10000065 2", "10000065 5", "10000065 6", "10000064 6,3"}));

    // Tables capped: a title past the constant table, a tier past its limit, a player past the
    // player table, a tier without a name.
    s.ErrorLines();
    ASSERT_TRUE(define(48, 1));
    ASSERT_TRUE(s.Send(243, {W(0x7FFFFFFF), W(0), W(0), T(ICoded(30))}));
    ASSERT_TRUE(s.Send(243, {W(4), W(0), W(0), T(u"")}));
    ASSERT_TRUE(s.Send(244, {W(0xFFFF), W(3)}));
    EXPECT_EQ(s.ErrorLines(), 4u);
    EXPECT_TRUE(s.Trace().empty());
}

TEST(CharCliTitles, PointsTextInTenthsAndWhole)
{
    GameSession s({});
    // String 33145 with the numbers 3 and 7 (parameter types 1 and 2); string 4 with 37.
    const uint16_t* tenths = CharCliTitleFormatPoints(1, 37);
    const std::vector<uint16_t> expectTenths = {0x8101, 0x100 + (33145 - 0x7F00), 0x101, 0x103, 0x102, 0x107, 0};
    EXPECT_EQ(std::vector<uint16_t>(tenths, tenths + expectTenths.size()), expectTenths);
    const uint16_t* whole = CharCliTitleFormatPoints(0, 37);
    const std::vector<uint16_t> expectWhole = {0x104, 0x101, 0x100 + 37, 0};
    EXPECT_EQ(std::vector<uint16_t>(whole, whole + expectWhole.size()), expectWhole);
}
