// The party search's listings page over the fake party and search worlds: grouping, captions,
// row order by requests, the language filter, moves between categories, the selection and what
// the rows show.
#include "Tests/Vy/Ui/Party/PtFakeSearch.h"
#include "Tests/Vy/Ui/Party/PtFixture.h"

#include "Vy/Ui/Controls/UiCtl.h"

#include "Engine/Controls/Ctl.h"
#include "Vy/Ui/Party/PtSearch.h"

#include <gtest/gtest.h>

using namespace pttest;

namespace
{
class PtSearchListTest : public PtFixture
{
protected:
    void SetUp() override
    {
        PtFixture::SetUp();
        ctltest::s_onNotify = nullptr; // the page's 8 carries a search id, not a roster selection
        ISearchReset();
    }
    void TearDown() override
    {
        PtSearchWorldSetForTests(nullptr);
        PtFixture::TearDown();
    }

    unsigned Open()
    {
        const unsigned page = At(PtSearchPartyListProc, {0, 0, 700, 500});
        Step();
        ctltest::s_log.clear();
        return page;
    }

    static unsigned Category(unsigned page, uint32_t category)
    {
        return CtlFrameListGetItemFrameId(CtlViewGetPageFrame(FrameGetChild(page, PT_SEARCH_LIST_CHILD_VIEW)), category);
    }

    static unsigned Row(unsigned page, uint32_t category, uint32_t id)
    {
        return CtlFrameListGetItemFrameId(FrameGetChild(Category(page, category), PT_SEARCH_CAT_CHILD_LIST), id);
    }

    // The rows of a category in order, hidden ones in brackets; "-" when the category is hidden.
    static std::string Rows(unsigned page, uint32_t category)
    {
        const unsigned frame = Category(page, category);
        std::string out = FrameIsShown(frame) ? "" : "-";
        const unsigned list = FrameGetChild(frame, PT_SEARCH_CAT_CHILD_LIST);
        for (unsigned row = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); row;
             row = FrameGetRelative(list, FRAME_REL_NEXT_SIBLING, row))
        {
            if (FrameIsDestroying(row))
                continue;
            const std::string id = std::to_string(FrameGetChildCode(row));
            out += (out.empty() || out == "-" ? "" : " ") + (FrameIsShown(row) ? id : "(" + id + ")");
        }
        return out;
    }

    static std::pair<uint32_t, uint32_t> Counts(unsigned page, uint32_t category)
    {
        uint32_t counts[2] = {};
        FrameSendMsg(Category(page, category), PT_SEARCH_CAT_MSG_COUNTS, 0, (uintptr_t)counts);
        return {counts[0], counts[1]};
    }

    static uint32_t Selection(unsigned page)
    {
        uint32_t id = 77;
        FrameSendMsg(page, PT_SEARCH_LIST_MSG_SELECTION, 0, (uintptr_t)&id);
        return id;
    }

    static PtSearchRowState State(unsigned row)
    {
        PtSearchRowState s = {};
        FrameSendMsg(row, PT_SEARCH_ROW_MSG_STATE, 0, (uintptr_t)&s);
        return s;
    }

    void Send(uint32_t msg, uintptr_t a, uintptr_t b = 0)
    {
        const uintptr_t payload[2] = {a, b};
        FrameBroadcastMsg(msg, (uintptr_t)payload, 0);
        Step();
    }

    // The selection notifications (8) of the page since the last call.
    static std::vector<std::string> Notes()
    {
        std::vector<std::string> out;
        for (const std::string& line : ctltest::s_log)
            if (line.rfind("n8:", 0) == 0 || line.rfind("n7:", 0) == 0)
                out.push_back(line);
        ctltest::s_log.clear();
        return out;
    }
};
} // namespace

// Listings in categories 0, 1 and 3 (keys out of order, one with a request each way); the
// categories without rows stay hidden; the first shown row of category 0 is selected without a
// notification.
TEST_F(PtSearchListTest, OpensGroupedSortedAndSelected)
{
    s_listings[4] = IListing(4, 1, 30);
    s_listings[5] = IListing(5, 1, 10);
    s_listings[6] = IListing(6, 1, 20);
    s_listings[7] = IListing(7, 3, 5);
    s_listings[8] = IListing(8, 0, 9);
    s_listings[9] = IListing(9, 1, 40);
    s_requestFrom.insert(4);
    s_requestTo.insert(9);
    const unsigned page = Open();
    EXPECT_EQ(Rows(page, 1), "9 4 5 6");
    EXPECT_EQ(Rows(page, 0), "8");
    EXPECT_EQ(Rows(page, 3), "7");
    EXPECT_EQ(Rows(page, 2), "-");
    EXPECT_EQ(Rows(page, 4), "-");
    EXPECT_EQ(Counts(page, 1), std::make_pair(4u, 4u));
    EXPECT_EQ(Selection(page), 8u);
    EXPECT_EQ(State(Row(page, 0, 8)).selected, 1u);
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(State(Row(page, 1, 9)).icon, 1);
    EXPECT_EQ(State(Row(page, 1, 4)).icon, 0);
    EXPECT_EQ(State(Row(page, 1, 5)).icon, -1);
}

// The page's column header stands across its top (y grows upward) with the categories under it,
// and each category's header across the category's top with its rows under it.
TEST_F(PtSearchListTest, HeadersStandAboveWhatTheyHead)
{
    const uitest::KitForms forms; // the group header's row
    s_listings[4] = IListing(4, 1, 30);
    s_listings[5] = IListing(5, 1, 10);
    const unsigned page = Open();
    const Rect p = FrameGetOuterRect(page);
    const Rect columns = FrameGetOuterRect(FrameGetChild(page, PT_SEARCH_LIST_CHILD_HEADER));
    EXPECT_EQ(columns.y1, p.y1);
    EXPECT_GT(columns.y1 - columns.y0, 0.0f);
    EXPECT_LE(FrameGetOuterRect(FrameGetChild(page, PT_SEARCH_LIST_CHILD_VIEW)).y1, columns.y0);
    const unsigned category = Category(page, 1);
    const Rect c = FrameGetOuterRect(category);
    const Rect header = FrameGetOuterRect(FrameGetChild(category, PT_SEARCH_CAT_CHILD_HEADER));
    EXPECT_EQ(header.y1, c.y1);
    EXPECT_GT(header.y1 - header.y0, 0.0f);
    for (const uint32_t id : {4u, 5u})
        EXPECT_LE(FrameGetOuterRect(Row(page, 1, id)).y1, header.y0) << id;
}

// Requests move rows: both ways first, then own requests, then received, each by key; ending
// them puts the row back among the rest.
TEST_F(PtSearchListTest, RequestsRefileRows)
{
    for (uint32_t id = 1; id <= 5; ++id)
        s_listings[id] = IListing(id, 2, id * 10);
    const unsigned page = Open();
    EXPECT_EQ(Rows(page, 2), "1 2 3 4 5");
    struct Step
    {
        uint32_t msg, id;
        const char* rows;
    };
    const Step steps[] = {
        {PT_MSG_SEARCH_REQUEST_IN, 4, "4 1 2 3 5"},
        {PT_MSG_SEARCH_REQUEST_OUT, 5, "5 4 1 2 3"},
        {PT_MSG_SEARCH_REQUEST_OUT, 4, "4 5 1 2 3"},
        {PT_MSG_SEARCH_REQUEST_IN, 2, "4 5 2 1 3"},
        {PT_MSG_SEARCH_REQUEST_GONE, 4, "5 2 1 3 4"},
    };
    for (const Step& s : steps)
    {
        Send(s.msg, s.id);
        EXPECT_EQ(Rows(page, 2), s.rows) << s.msg - 0x10000000 << " " << s.id;
    }
    // A new own listing clears every row's requests.
    Send(PT_MSG_SEARCH_OWN, 1);
    for (uint32_t id = 1; id <= 5; ++id)
        EXPECT_EQ(State(Row(page, 2, id)).requests, 0u) << id;
}

// In territory 2 a listing of another language is hidden unless it has a request or every
// language is shown; the caption counts it as filtered; a category left without shown rows hides.
TEST_F(PtSearchListTest, LanguageFilterHidesRowsAndCategories)
{
    s_territory = 2;
    s_districtLanguage = 1;
    s_listings[1] = IListing(1, 0, 1, 1);
    s_listings[2] = IListing(2, 0, 2, 3);
    s_listings[3] = IListing(3, 4, 3, 3);
    const unsigned page = Open();
    EXPECT_EQ(Rows(page, 0), "1 (2)");
    EXPECT_EQ(Counts(page, 0), std::make_pair(2u, 1u));
    EXPECT_EQ(Rows(page, 4), "-(3)");

    Send(PT_MSG_SEARCH_REQUEST_IN, 3);
    EXPECT_EQ(Rows(page, 4), "3");
    Send(PT_MSG_SEARCH_REQUEST_GONE, 3);
    EXPECT_EQ(Rows(page, 4), "-(3)");

    s_prefs.insert(PT_SEARCH_PREF_ALL_LANGUAGES);
    FrameSendMsg(page, PT_SEARCH_LIST_MSG_REFILTER, 0, 0);
    Step();
    EXPECT_EQ(Rows(page, 0), "1 2");
    EXPECT_EQ(Rows(page, 4), "3");
    EXPECT_EQ(Counts(page, 0), std::make_pair(2u, 2u));
}

// A listing whose category changes moves to its new group, keeping its request flags; an
// unknown listing that changes is added; removing the selected row reports no selection.
TEST_F(PtSearchListTest, ChangesRemovalsAndSelection)
{
    s_listings[1] = IListing(1, 0, 1);
    s_listings[2] = IListing(2, 0, 2);
    const unsigned page = Open();
    EXPECT_EQ(Selection(page), 1u);
    s_requestFrom.insert(2); // the party client sets the bit, then tells
    Send(PT_MSG_SEARCH_REQUEST_IN, 2);

    s_listings[2].valueE = 3;
    Send(PT_MSG_SEARCH_CHANGED, (uintptr_t)&s_listings[2], PT_LISTING_CHANGED_CATEGORY);
    EXPECT_EQ(Rows(page, 0), "1");
    EXPECT_EQ(Rows(page, 3), "2");
    EXPECT_EQ(State(Row(page, 3, 2)).requests, (uint32_t)PT_REQUEST_FROM);

    // Bad listings from the server are logged and not listed: no search id, no category.
    s_listings[0] = IListing(0, 1, 0);
    Send(PT_MSG_SEARCH_ADDED, (uintptr_t)&s_listings[0]);
    s_listings[7] = IListing(7, 5, 0);
    Send(PT_MSG_SEARCH_ADDED, (uintptr_t)&s_listings[7]);
    EXPECT_EQ(ErrorLines(), 2u);
    EXPECT_EQ(Rows(page, 1), "-");
    s_listings.erase(0);
    s_listings.erase(7);

    s_listings[9] = IListing(9, 4, 0);
    Send(PT_MSG_SEARCH_ADDED, (uintptr_t)&s_listings[9]);
    EXPECT_EQ(Rows(page, 4), "9");
    EXPECT_EQ(Counts(page, 4), std::make_pair(1u, 1u));

    ClickOn(Row(page, 4, 9));
    EXPECT_EQ(Selection(page), 9u);
    EXPECT_EQ(State(Row(page, 0, 1)).selected, 0u);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"n8:1:9"}));

    Send(PT_MSG_SEARCH_REMOVED, 9);
    s_listings.erase(9);
    EXPECT_EQ(Rows(page, 4), "-");
    EXPECT_EQ(Selection(page), 0u);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"n8:1:0"}));
    EXPECT_EQ(ErrorLines(), 0u);
}

// The size text's column by the merged size (own party 3 without henchmen, map size 8), the
// own listing always in the first; the description line by flag and description; the tooltip
// row has no icon and no highlight.
TEST_F(PtSearchListTest, RowsShowSizeDistrictAndDescription)
{
    s_own.players = {{1, 0, 1}, {2, 0, 1}};
    s_own.heroes = {{1, 17, 0, 0}};
    s_own.henchmen = {{40, {}, 0, 0}, {41, {}, 0, 0}};
    s_listings[1] = IListing(1, 0, 1, 0, 4);
    s_listings[2] = IListing(2, 0, 2, 0, 5);
    s_listings[3] = IListing(3, 0, 3, 0, 6, u"Farming");
    s_listings[4] = IListing(4, 0, 4, 0, 8);
    s_listings[4].valueF = PT_LISTING_FLAG_OPTION;
    s_listings[4].valueA = 2; // another district
    s_ownListing = 4;
    const unsigned page = Open();
    EXPECT_EQ(State(Row(page, 0, 1)).sizeText, 52271u);
    EXPECT_EQ(State(Row(page, 0, 2)).sizeText, 52272u);
    EXPECT_EQ(State(Row(page, 0, 3)).sizeText, 52273u);
    EXPECT_EQ(State(Row(page, 0, 4)).sizeText, 52271u);
    EXPECT_EQ(State(Row(page, 0, 1)).descriptionText, (uint32_t)PT_TEXT_NONE);
    EXPECT_EQ(State(Row(page, 0, 3)).descriptionText, 8u);
    EXPECT_EQ(State(Row(page, 0, 4)).descriptionText, 64898u);
    EXPECT_EQ(State(Row(page, 0, 1)).districtText, 52270u);
    EXPECT_EQ(State(Row(page, 0, 4)).districtText, 52269u);
    EXPECT_EQ(State(Row(page, 0, 4)).color, 0xFFA0A0A0u);
    EXPECT_EQ(State(Row(page, 0, 1)).color, 0xFFFFEAB8u); // selected

    const unsigned tip = At(PtSearchPartyProc, {0, 0, 400, 200}, PT_SEARCH_ROW_STYLE_TIP, (uintptr_t)&s_listings[3].entryId, 2);
    Step();
    EXPECT_EQ(FrameGetChild(tip, PT_SEARCH_ROW_CHILD_HIGHLIGHT), 0u);
    EXPECT_TRUE(FrameHasClass(tip, UiCtlTipFrameProc));
    EXPECT_FALSE(FrameHasClass(Row(page, 0, 4), UiCtlTipFrameProc));
    EXPECT_NE(FrameGetChild(tip, PT_SEARCH_ROW_CHILD_STATUS), 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(tip, PT_SEARCH_ROW_CHILD_STATUS)));
    EXPECT_EQ(State(tip).sizeText, 52273u);
}
