// The feat board: the ranking of the selected tab filled from the source, answers for other
// boards and out-of-table values ignored, the 30 s refresh; a line's medal or number, shading and
// text style; the tooltip's names flowing without a bullet at a line start; the credits lists.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Feat/Feat.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vy/Mission/MissionCliMatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Every (board, type) pair asked for, in order. It outlives a test, so SetUp empties it, and a
// test may clear it to count requests from a later point.
std::vector<std::pair<uint32_t, uint32_t>> s_requests;
std::vector<std::unique_ptr<MissionFeat>> s_feats; // board 3, ranking 0

void IRequest(uint32_t board, uint32_t type)
{
    s_requests.push_back({board, type});
}

// The vector owns the feats and this hands out bare pointers, which die when a test shrinks or
// clears the vector. None of the three source functions gives a count, so null is what marks the
// end: with five feats, index 5 yields null.
const MissionFeat* IEntry(uint32_t board, uint32_t type, uint32_t index)
{
    if (board != 3 || type != 0 || index >= s_feats.size())
        return nullptr;
    return s_feats[index].get();
}

const uint16_t* INoAgent(uint32_t)
{
    return nullptr;
}

constexpr FeatSource kFakeSource = {IRequest, IEntry, INoAgent};

// Widens a zero-terminated coded string unit by unit so it can be compared with what Given
// returns. A null pointer gives an empty string.
std::u16string ICoded(const uint16_t* coded)
{
    std::u16string s;
    for (; coded && *coded; ++coded)
        s.push_back((char16_t)*coded);
    return s;
}

class FeatTest : public uitest::UiFixture
{
protected:
    // The source has to be in place before a test makes its board. The five feats have ranks 0 to
    // 4 with values falling from 1000 to 996, and all carry the name the line test looks for.
    void SetUp() override
    {
        UiFixture::SetUp();
        s_requests.clear();
        s_feats.clear();
        for (uint32_t rank = 0; rank < 5; ++rank)
        {
            auto feat = std::make_unique<MissionFeat>();
            *feat = {3, 0, 0, rank, 1000 - rank, u"Ren", 0, {}, {}};
            s_feats.push_back(std::move(feat));
        }
        FeatSetSource(&kFakeSource);
    }

    void TearDown() override
    {
        FeatSetSource(nullptr);
        UiFixture::TearDown();
    }

    // The message carries only the board and the ranking type; the feats themselves come from
    // IEntry. The payload lives on this stack frame, so a receiver can read it only during the
    // broadcast.
    static void Answer(uint32_t board, uint32_t type)
    {
        const uint32_t payload[2] = {board, type};
        FrameBroadcastMsg(MISSION_MSG_FEATS, (uintptr_t)payload, 0);
    }

    // The board number is the second word of the record; the first is left 0.
    static void Use(uint32_t board)
    {
        const uint32_t record[2] = {0, board};
        FrameBroadcastMsg(FEAT_MSG_BOARD_USED, (uintptr_t)record, 0);
    }

    // The codes of the list of ranking `type` that have a line.
    static std::vector<uint32_t> Lines(unsigned board, uint32_t type)
    {
        // Message 88 writes the view of the asked ranking through the pointer; from there the path
        // is view, page frame, list. A line's child code is its rank.
        unsigned view = 0;
        FrameSendMsg(FrameGetChild(board, FEAT_BOARD_CHILD_PAGES), 88, type, (uintptr_t)&view);
        const unsigned ranking = CtlViewGetPageFrame(view);
        const unsigned list = FrameGetChild(ranking, FEAT_RANKING_CHILD_LIST);
        std::vector<uint32_t> codes;
        // Sixteen codes are enough for the five feats. A line on its way out can still be found by
        // its code, so the destroying check keeps replaced lines from being counted.
        for (uint32_t code = 0; code < 16; ++code)
            if (const unsigned line = FrameGetChild(list, code); line && !FrameIsDestroying(line))
                codes.push_back(code);
        return codes;
    }

    // Follows the same path as Lines, but always for ranking 0, and gives 0 when the list has no
    // line of that rank.
    static unsigned Line(unsigned board, uint32_t rank)
    {
        unsigned view = 0;
        FrameSendMsg(FrameGetChild(board, FEAT_BOARD_CHILD_PAGES), 88, 0, (uintptr_t)&view);
        return FrameGetChild(FrameGetChild(CtlViewGetPageFrame(view), FEAT_RANKING_CHILD_LIST), rank);
    }

    // The text may come back with its terminator counted: "Ren" with a count of 4 is cut to 3. The
    // count is tested first, so an empty array is not indexed at -1.
    static std::u16string Given(unsigned text)
    {
        TArray<char16_t> s;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, 0, (uintptr_t)&s);
        return std::u16string(s.Ptr(), s.Count() && !s[s.Count() - 1] ? s.Count() - 1 : s.Count());
    }
};

} // namespace

TEST_F(FeatTest, TheUsedBoardAsksForTheTabAndFillsItsListFromTheAnswer)
{
    const unsigned board = At(FeatBoardProc, {0, 0, 500, 400});
    Step();
    EXPECT_TRUE(s_requests.empty()); // no board yet
    Use(3);
    Step();
    EXPECT_EQ(s_requests, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}}));
    EXPECT_EQ(Given(FrameGetChild(board, FEAT_BOARD_CHILD_DESCRIPTION)), ICoded(TextEncodeString(32474)));

    // The five feats are available from the start, yet the list must stay empty: lines appear on
    // an answer for the board in use, not as soon as the source has data.
    Answer(4, 0); // another board's
    Step();
    EXPECT_TRUE(Lines(board, 0).empty());
    Answer(3, 0);
    Step();
    EXPECT_EQ(Lines(board, 0), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    // An answer again replaces the lines; an empty ranking leaves the list empty.
    s_feats.resize(2);
    // Ranks 2 to 4 must vanish, which would fail if an answer only refreshed the lines it has
    // feats for.
    Answer(3, 0);
    Step();
    EXPECT_EQ(Lines(board, 0), (std::vector<uint32_t>{0, 1}));
    s_feats.clear();
    Answer(3, 0);
    Step();
    EXPECT_TRUE(Lines(board, 0).empty());
}

TEST_F(FeatTest, ValuesOutsideTheTablesAreIgnored)
{
    const unsigned board = At(FeatBoardProc, {0, 0, 500, 400});
    Use(3);
    Step();
    // Drops board 3's own request, so a request seen after this can only come from the bad board
    // numbers.
    s_requests.clear();
    Use(13); // no such board: the window keeps board 3
    Use(0xFFFFFFFF);
    Step();
    EXPECT_TRUE(s_requests.empty());
    Answer(3, 3); // no such ranking
    Answer(3, 0xFFFFFFFF);
    Step();
    // A good answer for board 3 still fills five lines, which shows that the bad values changed
    // neither the board in use nor its list.
    Answer(3, 0);
    Step();
    EXPECT_EQ(Lines(board, 0).size(), 5u);
}

TEST_F(FeatTest, TheRankingIsAskedForAgainEveryThirtySeconds)
{
    At(FeatBoardProc, {0, 0, 500, 400});
    Use(5);
    Step();
    ASSERT_EQ(s_requests.size(), 1u);
    // 28 seconds stay short of the refresh and four more take it past 30, so the test doesn't
    // depend on the exact step. No answer is ever sent: the repeat must not wait for one.
    Steps(28, 1000);
    EXPECT_EQ(s_requests.size(), 1u);
    Steps(4, 1000);
    EXPECT_EQ(s_requests.size(), 2u);
    EXPECT_EQ(s_requests.back(), (std::pair<uint32_t, uint32_t>{5, 0}));
}

TEST_F(FeatTest, LinesShowMedalsForTheFirstThreePlacesAndShadeEveryOther)
{
    const unsigned board = At(FeatBoardProc, {0, 0, 500, 400});
    Use(3);
    Answer(3, 0);
    Step();
    struct Case
    {
        uint32_t rank;
        bool medal;
        int32_t style;
        bool shaded;
        unsigned tipMedal;
    };
    // Rank counts from 0. Even ranks are shaded, the first place has a text style of its own, and
    // the tooltip's medal index stops at 3 for the ranks after the medals.
    for (const Case& c : {Case{0, true, 8, true, 0}, Case{1, true, 7, false, 1}, Case{2, true, 7, true, 2},
                          Case{3, false, 0, false, 3}, Case{4, false, 0, true, 3}})
    {
        SCOPED_TRACE(c.rank);
        const unsigned line = Line(board, c.rank);
        ASSERT_NE(line, 0u);
        // A line has either the medal child or the place child, never both and never neither.
        EXPECT_EQ(FrameGetChild(line, FEAT_ENTRY_CHILD_MEDAL) != 0, c.medal);
        EXPECT_EQ(FrameGetChild(line, FEAT_ENTRY_CHILD_PLACE) != 0, !c.medal);
        EXPECT_EQ(FeatEntryTextStyle(c.rank), c.style);
        EXPECT_EQ(FeatEntryShaded(c.rank), c.shaded);
        EXPECT_EQ(FeatDetailMedal(c.rank), c.tipMedal);
        EXPECT_EQ(Given(FrameGetChild(line, FEAT_ENTRY_CHILD_NAME)), u"Ren");
    }
    // The number shown is the rank plus one, so rank 3 reads as 4.
    const std::u16string four = ICoded(TextEncodeStringArgs(27505, (unsigned)TEXT_PARAM_NUMBER_FIRST, 4u, 0));
    EXPECT_EQ(Given(FrameGetChild(Line(board, 3), FEAT_ENTRY_CHILD_PLACE)), four);
}

TEST(FeatFlow, LongNamesWrapAndNoLineStartsWithABullet)
{
    // Width 200: three names of 60 fit a line (the third ends at 198); 150 does not fit after 60
    // (69 + 150), 30 does after it (159 + 30); 190 fills a line and 10 cannot follow (199 + 10).
    const std::vector<float> widths = {60, 60, 60, 60, 150, 30, 190, 10};
    const std::vector<FeatNamePlace> places = FeatDetailFlowNames(widths, 200);
    ASSERT_EQ(places.size(), widths.size());
    const std::vector<float> xs = {0, 69, 138, 0, 0, 159, 0, 0};
    const std::vector<unsigned> lines = {0, 0, 0, 1, 2, 2, 3, 4};
    for (size_t i = 0; i < places.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(places[i].x, xs[i]);
        EXPECT_EQ(places[i].line, lines[i]);
        // The bullet belongs to the name after it and sits 7 to its left, at 62 for the name at
        // 69. A name at 0 has none, which is what keeps bullets off line starts.
        EXPECT_EQ(places[i].bullet, places[i].x != 0);
        if (places[i].bullet)
        {
            EXPECT_FLOAT_EQ(places[i].bulletX, places[i].x - 7);
        }
    }
    EXPECT_TRUE(FeatDetailFlowNames({}, 200).empty());
}

TEST(FeatCaption, RankingTypesHaveTheirCaptions)
{
    EXPECT_EQ(FeatRankingCaption(0), 31715u);
    EXPECT_EQ(FeatRankingCaption(1), 31843u);
    EXPECT_EQ(FeatRankingCaption(2), 58890u);
    EXPECT_EQ(FeatRankingCaption(3), 100298u);
    EXPECT_EQ(FeatBoardDescription(0), 100298u);
    EXPECT_EQ(FeatBoardDescription(12), 97484u);
    // Boards run from 0 to 12; a number past the table gets the same text as board 0.
    EXPECT_EQ(FeatBoardDescription(13), 100298u);
}

TEST(CreditsSplit, PiecesBetweenSemicolons)
{
    using L = std::vector<std::u16string>;
    EXPECT_EQ(CreditsSplitLines(u"Ana;Bo;Cy"), (L{u"Ana", u"Bo", u"Cy"}));
    // Empty pieces are kept, so two semicolons always make three lines and a blank stays in its
    // place.
    EXPECT_EQ(CreditsSplitLines(u"Ana;;Cy"), (L{u"Ana", u"", u"Cy"}));
    EXPECT_EQ(CreditsSplitLines(u";Bo"), (L{u"", u"Bo"}));
    EXPECT_EQ(CreditsSplitLines(u"Ana"), (L{u"Ana"}));
}

TEST_F(FeatTest, CreditsCategoriesFillTheirRowsInTableOrder)
{
    const unsigned list = At(CtlFrameListProc, {0, 0, 400, 400});
    // The two empty categories come last on purpose: filling category 1 must clear the 83 rows
    // left by category 4.
    for (const auto& [category, rows] : std::vector<std::pair<unsigned, unsigned>>{{2, 41}, {3, 85}, {4, 83}, {1, 0}, {5, 0}})
    {
        SCOPED_TRACE(category);
        CreditsFillCategory(list, category);
        Step();
        std::vector<uint32_t> codes;
        // Entry codes are row numbers of the whole credits table, not positions within a category.
        // The filled categories hold 41 + 85 + 83 = 209 rows, so probing up to 210 reaches them
        // all.
        for (uint32_t code = 0; code <= 210; ++code)
            if (const unsigned entry = FrameGetChild(list, code); entry && !FrameIsDestroying(entry))
                codes.push_back(code);
        ASSERT_EQ(codes.size(), rows);
        if (rows)
        {
            // The codes were gathered in rising order, so a span equal to their count means no
            // gaps. An empty category must skip this, as it has no front or back.
            EXPECT_EQ(codes.back() - codes.front() + 1, rows); // consecutive rows of the table
        }
    }
    // Category 2's first row has a title alone, its fourth a heading and a title.
    CreditsFillCategory(list, 2);
    Step();
    const unsigned first = FrameGetChild(list, 1), fourth = FrameGetChild(list, 4);
    EXPECT_EQ(FrameGetChild(first, CREDITS_CHILD_HEADING), 0u);
    EXPECT_NE(FrameGetChild(first, CREDITS_CHILD_TITLE), 0u);
    EXPECT_NE(FrameGetChild(fourth, CREDITS_CHILD_HEADING), 0u);
}
