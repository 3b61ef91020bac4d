// The quest windows: the description step parser, the group codes, the log's first selection and
// its requests, and the task tracker's choice of lines, on a fake quest source.
#include "Tests/Support/CodedText.h"
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Quest/Quest.h"

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Ui/Controls/UiCtl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// One quest as the fake source serves it. The strings hold coded texts, and kFakeSource hands out
// pointers into them, so those pointers last no longer than the entry stays unmoved in
// s_fake.quests.
struct IFakeQuest
{
    uint32_t id;
    std::u16string name, category;
    uint32_t flags;
    // False makes the text callback return 0 for this quest, which is what leads the windows to
    // send a "describe" request.
    bool described;
    std::u16string summary, description;
};

// One mission objective. The tests finish it by setting QUEST_GROUP_FLAG_DONE in flags, and the
// windows learn of a later change through a broadcast.
struct IFakeGroup
{
    uint32_t id;
    std::u16string name;
    uint32_t flags;
};

// The whole world behind kFakeSource. Tests fill it before they create a window; when they change
// it later, they follow up with the matching broadcast or message.
struct IFake
{
    std::vector<IFakeQuest> quests;
    std::vector<IFakeGroup> groups;
    uint32_t active = 0; // 0: none
    // Decides between a finite marker and one at infinity, the form in which the source reports an
    // active quest without a marker.
    bool activeMarked = false;
    uint32_t mapKind = MISSION_MAP_OUTPOST;
    bool mobile = false;
    // The requests the windows made, in order. Tests compare the whole vector, so an extra request
    // or a swapped pair fails as surely as a missing one.
    std::vector<std::string> sent;
};
// Global because the callbacks of kFakeSource capture nothing and have to find their state here.
IFake s_fake;

// A coded text naming string id n (n < 0x7F00).
std::u16string ICoded(unsigned n)
{
    // The limit on n keeps the word below 0x8000: 0x100 + 0x7EFF is 0x7FFF. String 501 becomes the
    // single word 0x2F5.
    return std::u16string(1, (char16_t)(0x100 + n));
}

// A coded literal: the test strings' string 0 with its text.
std::u16string ILiteralCoded(const std::u16string& text)
{
    // Two words precede the text and a closing 1 follows it, so "Mid" becomes six words. StrHash
    // over such a string covers these extra words too.
    std::u16string out = {(char16_t)0x100, (char16_t)(0x100 + 7)};
    return out + text + u'\x1';
}

// Finds a quest by id, or gives null for an unknown one. The pointer leads into the vector, so
// adding or erasing quests invalidates it.
const IFakeQuest* IQuest(uint32_t id)
{
    for (const IFakeQuest& q : s_fake.quests)
        if (q.id == id)
            return &q;
    return nullptr;
}

// The entries are positional and must keep the order of QuestSource's fields. Both enumerations
// use the caller's cursor as an index: with quests 12 and 15, a cursor starting at 0 yields 12,
// then 15, then 0xFFFFFFFF without moving further. Making a quest active or clearing it changes
// s_fake.active as well as recording the request; "abandon" and "describe" are recorded and
// nothing else, so a test has to remove or describe the quest itself.
const QuestSource kFakeSource = {
    [](unsigned* cursor) -> uint32_t
    { return *cursor < s_fake.quests.size() ? s_fake.quests[(*cursor)++].id : 0xFFFFFFFF; },
    [](uint32_t id) { return IQuest(id) != nullptr; },
    [](uint32_t id, CharChallengeInfo* out)
    {
        const IFakeQuest* q = IQuest(id);
        // Asking about a quest the source doesn't hold fails the test here and leaves out
        // unfilled. ASSERT_TRUE can be used because this lambda returns void.
        ASSERT_TRUE(q);
        *out = {(const uint16_t*)q->name.c_str(), (const uint16_t*)q->category.c_str(), q->flags};
    },
    [](uint32_t id, CharChallengeTexts* out) -> int
    {
        const IFakeQuest* q = IQuest(id);
        // An unknown quest and one without texts get the same answer, 0, and out stays untouched.
        if (!q || !q->described)
            return 0;
        *out = {q->summary.c_str(), q->description.c_str(), (const uint16_t*)u"", CHAR_MISSION_NONE};
        return 1;
    },
    [](uint32_t* id, CharLocation* marker, uint32_t* mapId) -> int
    {
        const float inf = std::numeric_limits<float>::infinity();
        // An active id counts only while its quest exists. Once the quest is erased, the callback
        // reports id 0 and no marker, and returns 0, even if s_fake.active still holds the old
        // number.
        const bool has = IQuest(s_fake.active) != nullptr;
        if (id)
            *id = has ? s_fake.active : 0;
        if (marker)
            *marker = has && s_fake.activeMarked ? CharLocation{1, 2, 0, 0} : CharLocation{inf, inf, 0, 0};
        if (mapId)
            *mapId = CHAR_MISSION_NONE;
        return has;
    },
    [](uint32_t id) { s_fake.sent.push_back("active " + std::to_string(id)), s_fake.active = id; },
    [] { s_fake.sent.push_back("clear"), s_fake.active = 0; },
    [](uint32_t id) { s_fake.sent.push_back("abandon " + std::to_string(id)); },
    [](uint32_t id) { s_fake.sent.push_back("describe " + std::to_string(id)); },
    [](unsigned* cursor) -> uint32_t
    { return *cursor < s_fake.groups.size() ? s_fake.groups[(*cursor)++].id : 0xFFFFFFFF; },
    [](uint32_t id, const char16_t** name, uint32_t* flags)
    {
        // An id that matches no group leaves name and flags as the caller set them.
        for (const IFakeGroup& g : s_fake.groups)
            if (g.id == id)
                *name = g.name.c_str(), *flags = g.flags;
    },
    [] { return s_fake.mapKind; },
    []() -> uint32_t { return 600; },
    [](uint32_t) -> uint32_t { return 0; },
    [](unsigned) { return true; },
    [] { return false; },
    [] { return s_fake.mobile; },
};

// Every string id a coded text names, nested ones included, in order.
void ICollectIds(const CodedSegment& s, std::vector<uint32_t>* out)
{
    // The outer id goes in before the nested ones, so a string always precedes the strings filled
    // into it.
    out->push_back(s.id);
    for (const CodedSegment& n : s.nestedSegments)
        ICollectIds(n, out);
}

// Turns a label's coded text into the string ids it names, which lets the tests check content
// without decoding any string.
std::vector<uint32_t> IIdsOf(const TArray<char16_t>& coded)
{
    std::vector<uint16_t> words(coded.Ptr(), coded.Ptr() + coded.Count());
    // The added zero ends the loop below even if the array brings no terminator, and makes an
    // empty array give no ids. It has to be added before data() is taken, since push_back may move
    // the words.
    words.push_back(0);
    std::vector<uint32_t> ids;
    const uint16_t* w = words.data();
    while (*w)
    {
        // Reading a segment also moves w past it, so the next word tells whether the text goes on.
        ICollectIds(CodedReadSegment(w), &ids);
        if (*w == 2) // another segment follows
            ++w;
        else
            break;
    }
    return ids;
}

// Runs the quest windows on kFakeSource. A test fills s_fake, creates the window with At, lets
// some frames pass with Steps, and then looks at the frames and at s_fake.sent.
class QuestWindowTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Drops the quests, settings and recorded requests of the test before, so each test starts
        // from an outpost on the desktop with nothing active.
        s_fake = {};
        QuestSetSourceForTests(&kFakeSource);
        // The list remembers collapsed groups beyond the life of its window; without this reset
        // one test's closed group would still be closed in the next.
        QuestListResetForTests();
    }

    void TearDown() override
    {
        QuestSetSourceForTests(nullptr);
        UiFixture::TearDown();
    }

    // The log's child is a scrolling view; the page that answers the QUEST_PAGE messages is the
    // frame inside it.
    static unsigned PageOf(unsigned log)
    {
        return CtlViewGetPageFrame(FrameGetChild(log, QUEST_LOG_CHILD_PAGE));
    }

    static QuestTag Ask(unsigned frame, uint32_t msg)
    {
        // The frame answers by writing through the pointer. If it ignores the message, 77/77
        // remains, which matches no tag the tests expect.
        QuestTag tag = {77, 77};
        FrameSendMsg(frame, msg, 0, (uintptr_t)&tag);
        return tag;
    }

    // Goes from the box to the tracker inside it and on to the tracker's label, then lists the
    // string ids of the label's text.
    static std::vector<uint32_t> LabelIds(unsigned box)
    {
        const unsigned tracker = FrameGetChild(box, QUEST_TRACKER_CHILD_TRACKER);
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(tracker, QUEST_TRACKER_CHILD_LABEL), &coded);
        return IIdsOf(coded);
    }
};

} // namespace

TEST(QuestStepNext, CutsADescriptionIntoOpenAndDoneSteps)
{
    struct Case
    {
        const char16_t* text;
        std::vector<std::pair<std::u16string, bool>> steps;
    };
    // A token sets the state of the text after it: {s} open, {sc} done, in either case. Text
    // before the first token is an open step, but a token at the very start adds no empty step
    // before itself. Two tokens in a row do give an empty step, so "{s}{sc}" yields two. Unknown
    // or unclosed tokens stay in the text, and an empty description has no steps.
    const Case cases[] = {
        {u"{s}Find the well.{sc}Speak to Mara.", {{u"Find the well.", false}, {u"Speak to Mara.", true}}},
        {u"Walk the whole road", {{u"Walk the whole road", false}}},
        {u"{SC}Done in capitals{S}open", {{u"Done in capitals", true}, {u"open", false}}},
        {u"Before{s}after", {{u"Before", false}, {u"after", false}}},
        {u"{x}unknown token{sc} kept", {{u"{x}unknown token", false}, {u" kept", true}}},
        {u"{s}{sc}", {{u"", false}, {u"", true}}},
        {u"{s", {{u"{s", false}}},
        {u"", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<std::u16string, bool>> got;
        // A null cursor starts at the beginning of the text; each call moves it on.
        const char16_t* cursor = nullptr;
        std::u16string step;
        // Starts as true so that a parser that forgets to write the state of an open first step is
        // caught.
        bool done = true;
        // The longest case has two steps; the limit of 10 turns a cursor that never advances into
        // a mismatch instead of an endless loop.
        while (QuestStepNext(c.text, &cursor, &step, &done) && got.size() < 10)
            got.push_back({step, done});
        EXPECT_EQ(got, c.steps) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

TEST(QuestGroupOf, PrimaryAndMissionFirstThenFlaggedThenCategories)
{
    // The category is passed as plain text here, so its code is the hash of the plain word.
    const uint32_t rivers = StrHash(u"Rivers");
    struct Case
    {
        QuestTag tag;
        uint32_t flags;
        const char16_t* category;
        QuestGroupKey key;
    };
    // The rows fix the precedence. The mission and flag 0x10 give {0, 0}, and 0x10 wins over 0x20
    // in the 0x30 row. Flag 0x20 gives {1, 1} and wins over 0x40 in the 0x60 row. Everything else
    // takes the category's hash as its code, with sort code 2 under flag 0x40 and 3 without it;
    // the bits of 0x0C change nothing.
    const Case cases[] = {
        {{QUEST_TYPE_MISSION, 0xFFFFFFFF}, 0, u"", {0, 0}},
        {{QUEST_TYPE_CHALLENGE, 4}, 0x10, u"Rivers", {0, 0}},
        {{QUEST_TYPE_CHALLENGE, 4}, 0x30, u"Rivers", {0, 0}},
        {{QUEST_TYPE_CHALLENGE, 4}, 0x60, u"Rivers", {1, 1}},
        {{QUEST_TYPE_CHALLENGE, 4}, 0x40, u"Rivers", {rivers, 2}},
        {{QUEST_TYPE_CHALLENGE, 4}, 0x0C, u"Rivers", {rivers, 3}},
        {{QUEST_TYPE_CHALLENGE, 9}, 0, u"Rivers", {rivers, 3}},
    };
    for (const Case& c : cases)
    {
        const QuestGroupKey key = QuestGroupOf(c.tag, c.flags, c.category);
        EXPECT_EQ(key.code, c.key.code) << c.flags;
        EXPECT_EQ(key.sortCode, c.key.sortCode) << c.flags;
    }
}

TEST_F(QuestWindowTest, OpeningWithAnUnmarkedActiveQuestAndObjectivesShowsTheMissionAndClearsTheActiveQuest)
{
    // The quest has no texts, yet the expected requests hold no "describe 12": the log turns to
    // the mission entry without asking about the quest it leaves.
    s_fake.quests = {{12, ICoded(501), ICoded(510), 0, false, u"", u""}};
    s_fake.groups = {{1, ICoded(520), 0}};
    s_fake.active = 12;
    const unsigned log = At(QuestLogProc, {0, 0, 700, 500});
    Steps(3);
    EXPECT_EQ(Ask(PageOf(log), QUEST_PAGE_MSG_GET_TAG), (QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFF}));
    EXPECT_EQ(s_fake.sent, std::vector<std::string>{"clear"});
    // The mission entry hides the abandon button.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(log, QUEST_LOG_CHILD_ABANDON)));
}

TEST_F(QuestWindowTest, OpeningWithAMarkedActiveQuestShowsItsStepsAndAsksNothing)
{
    // Quest 12 has its texts and quest 15 has none, so a "describe" can come only from picking 15
    // further down.
    s_fake.quests = {{12, ICoded(501), ICoded(510), 0, true, ILiteralCoded(u"Summary"),
                      ILiteralCoded(u"{s}Find the well{sc}Speak to Mara")},
                     {15, ICoded(502), ICoded(511), 0, false, u"", u""}};
    s_fake.groups = {{1, ICoded(520), 0}};
    s_fake.active = 12;
    s_fake.activeMarked = true;
    const unsigned log = At(QuestLogProc, {0, 0, 700, 500});
    Steps(5);
    const unsigned page = PageOf(log);
    EXPECT_EQ(Ask(page, QUEST_PAGE_MSG_GET_TAG), (QuestTag{QUEST_TYPE_CHALLENGE, 12}));
    EXPECT_EQ(s_fake.sent, std::vector<std::string>{});
    const unsigned tasks = FrameGetChild(page, QUEST_PAGE_CHILD_TASKS);
    ASSERT_TRUE(FrameGetChild(tasks, 0));
    ASSERT_TRUE(FrameGetChild(tasks, 1));
    // The description holds two steps, which become the task children 0 and 1; a third would mean
    // that the parser's end was missed.
    EXPECT_FALSE(FrameGetChild(tasks, 2));
    // Abandon in an outpost: shown and enabled.
    const unsigned abandon = FrameGetChild(log, QUEST_LOG_CHILD_ABANDON);
    EXPECT_TRUE(FrameIsShown(abandon));
    EXPECT_TRUE(FrameIsEnabled(abandon));

    // Picking the other quest makes it active and asks for its description once.
    const unsigned list = CtlViewGetPageFrame(FrameGetChild(log, QUEST_LOG_CHILD_LIST));
    const QuestTag other = {QUEST_TYPE_CHALLENGE, 15};
    FrameSendMsg(list, QUEST_LIST_MSG_SELECT, (uintptr_t)&other, 0);
    Steps(2);
    EXPECT_EQ(Ask(PageOf(log), QUEST_PAGE_MSG_GET_TAG), other);
    // Nothing had been sent before the pick, so this is all it caused, with the description asked
    // for before the quest is made active.
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"describe 15", "active 15"}));
}

TEST_F(QuestWindowTest, AbandonOutsideAnOutpostIsShownDisabled)
{
    s_fake.quests = {{12, ICoded(501), ICoded(510), 0, false, u"", u""}};
    // Without objectives there is no mission entry to turn to, so quest 12 stays selected although
    // it has no marker, and its abandon button shows.
    s_fake.active = 12;
    // Any kind other than the outpost serves here; the rest of the setup would leave the button
    // enabled.
    s_fake.mapKind = MISSION_MAP_OUTPOST + 1;
    const unsigned log = At(QuestLogProc, {0, 0, 700, 500});
    Steps(3);
    const unsigned abandon = FrameGetChild(log, QUEST_LOG_CHILD_ABANDON);
    EXPECT_TRUE(FrameIsShown(abandon));
    EXPECT_FALSE(FrameIsEnabled(abandon));
}

TEST_F(QuestWindowTest, TrackerShowsTheFirstThreeOpenObjectives)
{
    // Group 2 is done and is passed over, so the three lines go to 1, 3 and 4, and group 5, the
    // fourth open one, is left out.
    s_fake.groups = {{1, ICoded(521), 0}, {2, ICoded(522), QUEST_GROUP_FLAG_DONE}, {3, ICoded(523), 0},
                     {4, ICoded(524), 0}, {5, ICoded(525), 0}};
    // The active quest is there to show that objectives take precedence: its name, string 501,
    // must not appear.
    s_fake.quests = {{12, ICoded(501), ICoded(510), 0, true, u"", ILiteralCoded(u"{s}a")}};
    s_fake.active = 12;
    const unsigned box = At(QuestTaskTrackerProc, {0, 0, 275, 356});
    Steps(3);
    const std::vector<uint32_t> ids = LabelIds(box);
    for (const uint32_t shown : {521u, 523u, 524u})
        EXPECT_NE(std::find(ids.begin(), ids.end(), shown), ids.end()) << shown;
    for (const uint32_t hidden : {522u, 525u, 501u})
        EXPECT_EQ(std::find(ids.begin(), ids.end(), hidden), ids.end()) << hidden;

    // Every objective done: nothing, though a quest is active.
    for (IFakeGroup& g : s_fake.groups)
        g.flags |= QUEST_GROUP_FLAG_DONE;
    // The message carries only 5, yet the lines of groups 1, 3 and 4 have to go as well, so the
    // tracker must read all the flags again.
    FrameBroadcastMsg(CHAR_MSG_QUEST_GROUP_FLAG, 5, 0);
    Steps(2);
    EXPECT_EQ(LabelIds(box), std::vector<uint32_t>{1});
    EXPECT_EQ(s_fake.sent, std::vector<std::string>{});
}

TEST_F(QuestWindowTest, TrackerShowsTheActiveQuestAndAsksForItsSteps)
{
    s_fake.quests = {{12, ICoded(501), ICoded(510), 0, false, u"", u""}};
    s_fake.active = 12;
    const unsigned box = At(QuestTaskTrackerProc, {0, 0, 275, 356});
    Steps(3);
    // The ids are compared in order. Without objectives the quest's name, 501, is shown at once,
    // even though its steps are still missing and have to be requested.
    EXPECT_EQ(LabelIds(box), (std::vector<uint32_t>{79592, 501, 1}));
    EXPECT_EQ(s_fake.sent, std::vector<std::string>{"describe 12"});
}

TEST_F(QuestWindowTest, TheTrackerStaysInsideANarrowerFrameAgainstItsRightEdge)
{
    s_fake.quests = {{12, ICoded(501), ICoded(510), 0, false, u"", u""}};
    s_fake.active = 12;
    // The tracker is 275 wide unless the box is narrower. At 216 it shrinks to 216, at 275 it
    // fills the box, and at 400 it keeps its 275 and leaves 125 free on the left.
    for (const float width : {216.0f, 275.0f, 400.0f})
    {
        const unsigned box = At(QuestTaskTrackerProc, {100, 0, 100 + width, 356});
        Steps(3);
        const Rect outer = FrameGetOuterRect(box);
        const Rect tracker = FrameGetOuterRect(FrameGetChild(box, QUEST_TRACKER_CHILD_TRACKER));
        EXPECT_GE(tracker.x0, outer.x0 - 0.01f) << width;
        EXPECT_NEAR(tracker.x1, outer.x1, 0.01f) << width;
        EXPECT_NEAR(tracker.x1 - tracker.x0, std::min(width, 275.0f), 0.01f) << width;
        // The box is destroyed and given a frame to go, so that the next width starts without it.
        FrameDestroy(box);
        Steps(1);
    }
}

namespace
{

// The codes of a frame list's items in their order.
std::vector<uint32_t> IItemCodes(unsigned list)
{
    std::vector<uint32_t> codes;
    uint32_t code = 0;
    // An empty list has no first item and gives an empty vector.
    if (!CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code))
        return codes;
    codes.push_back(code);
    // The same variable names the item to go on from and receives the next one. The size limit
    // ends the walk should the list's links ever form a circle.
    while (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code) && codes.size() < 20)
        codes.push_back(code);
    return codes;
}

// Adds the way down the log's list: view, page, the list of groups as child 0, a group by its
// code, and that group's own list of entries. An entry's code is 0 for the mission and 0x80000000
// plus the id for a quest, so quest 21 is 0x80000000 + 21.
class QuestListTest : public QuestWindowTest
{
protected:
    // Call it after filling s_fake; the frames it lets pass give the list time to build and sort
    // its groups.
    unsigned Open()
    {
        const unsigned log = At(QuestLogProc, {0, 0, 700, 500});
        Steps(4);
        return log;
    }

    static unsigned Groups(unsigned log)
    {
        return FrameGetChild(CtlViewGetPageFrame(FrameGetChild(log, QUEST_LOG_CHILD_LIST)), 0);
    }

    static unsigned Entries(unsigned log, uint32_t group)
    {
        return FrameGetChild(FrameGetChild(Groups(log), group), QUEST_GROUP_CHILD_ENTRIES);
    }
};

} // namespace

TEST_F(QuestListTest, GroupsByCategoryWithTheMissionGroupFirstAndGuidesFirst)
{
    const std::u16string rivers = ILiteralCoded(u"Rivers"), hills = ILiteralCoded(u"Hills");
    // The ids, names and flags disagree on purpose: 22 sorts last by name but is a guide, 20 comes
    // before 21 by id but after it by name, and 35 and 40 belong to Hills but carry flags that
    // move them to the fixed groups.
    s_fake.quests = {{20, ILiteralCoded(u"Mid"), rivers, 0, false, u"", u""},
                     {21, ILiteralCoded(u"Abe"), rivers, 0, false, u"", u""},
                     {22, ILiteralCoded(u"Zed"), rivers, QUEST_FLAG_GUIDE, false, u"", u""},
                     {30, ILiteralCoded(u"Hill walk"), hills, QUEST_FLAG_CATEGORY_ALT, false, u"", u""},
                     {35, ILiteralCoded(u"Flagged"), hills, QUEST_FLAG_GROUP1, false, u"", u""},
                     {40, ILiteralCoded(u"Main"), hills, QUEST_FLAG_PRIMARY, false, u"", u""}};
    s_fake.groups = {{1, ICoded(520), 0}};
    const unsigned log = Open();
    // The group codes are hashes of the whole coded category, framing words included, not of the
    // bare words "Rivers" and "Hills".
    const uint32_t riversCode = StrHash(rivers.c_str()), hillsCode = StrHash(hills.c_str());
    // The mission group (the mission entry and the primary quest) first, then the flagged group,
    // then the categories (those of flag 0x40 first).
    EXPECT_EQ(IItemCodes(Groups(log)), (std::vector<uint32_t>{0, 1, hillsCode, riversCode}));
    EXPECT_EQ(IItemCodes(Entries(log, 0)), (std::vector<uint32_t>{0, 0x80000000u + 40}));
    // The guide "Zed" leads, then the names in order: "Abe" before "Mid".
    EXPECT_EQ(IItemCodes(Entries(log, riversCode)),
              (std::vector<uint32_t>{0x80000000u + 22, 0x80000000u + 21, 0x80000000u + 20}));

    // The last quest of a group going takes its heading with it.
    s_fake.quests.erase(s_fake.quests.begin() + 3);
    FrameBroadcastMsg(CHAR_MSG_QUEST_REMOVED, 30, 0);
    Steps(2);
    // Quests 35 and 40 are still of the category Hills, but they sit in groups 1 and 0, so quest
    // 30 was the last one under that heading.
    EXPECT_EQ(IItemCodes(Groups(log)), (std::vector<uint32_t>{0, 1, riversCode}));
}

// Categories whose hash is 0 or 1, the codes of the mission group and the flagged group: their
// quests still get groups of their own (with the category's heading) after the two fixed ones.
TEST_F(QuestListTest, CategoriesHashingToTheFixedGroupsCodesGetGroupsOfTheirOwn)
{
    const std::u16string hashingTo0 = ILiteralCoded(u"Lore of pknqqdx"),
                         hashingTo1 = ILiteralCoded(u"Tales of dkjtxii");
    // The two names were chosen for their hashes. Should StrHash or the framing in ILiteralCoded
    // change, the test stops here instead of passing without a clash.
    ASSERT_EQ(StrHash(hashingTo0.c_str()), 0u);
    ASSERT_EQ(StrHash(hashingTo1.c_str()), 1u);
    s_fake.quests = {{40, ILiteralCoded(u"Main"), ILiteralCoded(u"Hills"), QUEST_FLAG_PRIMARY, false, u"", u""},
                     {35, ILiteralCoded(u"Flagged"), ILiteralCoded(u"Hills"), QUEST_FLAG_GROUP1, false, u"", u""},
                     {20, ILiteralCoded(u"Old lore"), hashingTo0, 0, false, u"", u""},
                     {21, ILiteralCoded(u"Old tale"), hashingTo1, 0, false, u"", u""}};
    const unsigned log = Open();
    // The codes of the two category groups can't be worked out from the hashes here, so they are
    // taken from the list by position.
    const std::vector<uint32_t> groups = IItemCodes(Groups(log));
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0], 0u);
    EXPECT_EQ(groups[1], 1u);
    // Without the separate groups quest 20 would turn up here beside 40, and 21 beside 35 in group
    // 1.
    EXPECT_EQ(IItemCodes(Entries(log, 0)), std::vector<uint32_t>{0x80000000u + 40});
    EXPECT_EQ(IItemCodes(Entries(log, 1)), std::vector<uint32_t>{0x80000000u + 35});
    // The category groups in heading order ("Lore of" before "Tales of"), each with its quest.
    EXPECT_EQ(IItemCodes(Entries(log, groups[2])), std::vector<uint32_t>{0x80000000u + 20});
    EXPECT_EQ(IItemCodes(Entries(log, groups[3])), std::vector<uint32_t>{0x80000000u + 21});
}

TEST_F(QuestListTest, TheFocusGoesToTheListThenItsFirstGroupThenItsFirstEntryOrItsHeading)
{
    const std::u16string rivers = ILiteralCoded(u"Rivers");
    s_fake.quests = {{20, ILiteralCoded(u"Zed"), rivers, 0, false, u"", u""},
                     {21, ILiteralCoded(u"Abe"), rivers, 0, false, u"", u""}};
    const uint32_t riversCode = StrHash(rivers.c_str());
    const unsigned log = Open();
    const unsigned view = FrameGetChild(log, QUEST_LOG_CHILD_LIST);
    const unsigned list = CtlViewGetPageFrame(view);
    const unsigned group = FrameGetChild(Groups(log), riversCode);
    EXPECT_EQ(QuestFirstFocusFrame(log), view);
    EXPECT_EQ(QuestFirstFocusFrame(list), group);
    // The first entry goes by name: "Abe", quest 21, comes before "Zed", quest 20.
    EXPECT_EQ(QuestFirstFocusFrame(group), FrameGetChild(Entries(log, riversCode), 0x80000000u + 21));
    // Neither the view nor an entry names one.
    EXPECT_EQ(QuestFirstFocusFrame(view), 0u);
    EXPECT_EQ(QuestFirstFocusFrame(FrameGetChild(Entries(log, riversCode), 0x80000000u + 21)), 0u);

    // A collapsed group offers its heading; the mission group, sorted first, becomes the list's.
    const unsigned header = FrameGetChild(group, QUEST_GROUP_CHILD_HEADER);
    // Sends the parent the notification the heading gives when the player closes the group,
    // without a real click.
    FrameNotifyParent(header, 7, 0, 0);
    s_fake.groups = {{1, ICoded(520), 0}};
    // The message borrows the name from s_fake.groups, so the group has to be in place before the
    // message is built and stay there during the broadcast.
    const CharQuestGroupMsg added = {1, 0, s_fake.groups[0].name.c_str()};
    FrameBroadcastMsg(CHAR_MSG_QUEST_GROUP_ADDED, (uintptr_t)&added, 0);
    Steps(2);
    EXPECT_EQ(QuestFirstFocusFrame(group), header);
    EXPECT_EQ(QuestFirstFocusFrame(list), FrameGetChild(Groups(log), 0));

    // A list without groups has none.
    s_fake.quests.clear();
    // Removing the quests empties their group, but the mission entry remains until it is removed
    // by its own message below.
    for (const uint32_t id : {20u, 21u})
        FrameBroadcastMsg(CHAR_MSG_QUEST_REMOVED, id, 0);
    const QuestTag mission = {QUEST_TYPE_MISSION, 0xFFFFFFFF};
    FrameSendMsg(list, QUEST_LIST_MSG_REMOVE, (uintptr_t)&mission, 0);
    Steps(2);
    EXPECT_EQ(QuestFirstFocusFrame(list), 0u);
}

// The desktop log puts the list beside the page; the mobile HUD's stacks, from the top, the list's
// heading, the list, the abandon button, the page's heading and the page, and frames the page.
TEST_F(QuestListTest, TheMobileHudsLogStacksItsPartsAndFramesThePage)
{
    for (const bool mobile : {false, true})
    {
        s_fake.quests = {{20, ILiteralCoded(u"Zed"), ILiteralCoded(u"Rivers"), 0, true, u"", u""}};
        // An active quest with a marker is selected on opening, so the abandon button shows and
        // its place in the layout can be checked.
        s_fake.active = 20;
        s_fake.activeMarked = true;
        // Set before the log is created; each pass builds a new log for its own layout.
        s_fake.mobile = mobile;
        const unsigned log = Open();
        Steps(2);
        auto rect = [&](uint32_t code) { return FrameGetOuterRect(FrameGetChild(log, code)); };
        const Rect outer = FrameGetOuterRect(log), listHeading = rect(QUEST_LOG_CHILD_LIST_HEADING),
                   list = rect(QUEST_LOG_CHILD_LIST), button = rect(QUEST_LOG_CHILD_ABANDON),
                   pageHeading = rect(QUEST_LOG_CHILD_PAGE_HEADING), page = rect(QUEST_LOG_CHILD_PAGE);
        ASSERT_TRUE(FrameIsShown(FrameGetChild(log, QUEST_LOG_CHILD_ABANDON)));
        EXPECT_EQ(FrameHasClass(FrameGetChild(log, QUEST_LOG_CHILD_PAGE), UiCtlPanelFrameProc), mobile);
        // The order checks below would also hold for parts squeezed to no height, so both the list
        // and the page must have real room.
        EXPECT_GT(list.y1 - list.y0, 50) << mobile;
        EXPECT_GT(page.y1 - page.y0, 50) << mobile;
        // The y axis points up: a part lies above another when its y0 is at or over the other's
        // y1.
        EXPECT_GE(listHeading.y0, list.y1) << mobile;
        EXPECT_GE(list.y0, button.y1) << mobile;
        EXPECT_NEAR(page.y0, outer.y0, 0.01f) << mobile;
        if (mobile)
        {
            EXPECT_GE(button.y0, pageHeading.y1);
            EXPECT_GE(pageHeading.y0, page.y1);
            for (const Rect& r : {list, page})
                EXPECT_NEAR(r.x1 - r.x0, outer.x1 - outer.x0, 0.01f);
        }
        else
        {
            EXPECT_GT(page.x0, list.x1);
            EXPECT_NEAR(pageHeading.y0, listHeading.y0, 0.01f);
        }
        FrameDestroy(log);
        Steps(2);
    }
}

TEST_F(QuestListTest, ACollapsedGroupStaysCollapsedWhenTheLogOpensAgain)
{
    const std::u16string rivers = ILiteralCoded(u"Rivers");
    s_fake.quests = {{20, ILiteralCoded(u"Zed"), rivers, 0, false, u"", u""}};
    const uint32_t riversCode = StrHash(rivers.c_str());
    unsigned log = Open();
    // Shows that a group starts open; otherwise the checks for the closed state would prove
    // nothing.
    ASSERT_TRUE(FrameIsShown(Entries(log, riversCode)));
    const unsigned header = FrameGetChild(FrameGetChild(Groups(log), riversCode), QUEST_GROUP_CHILD_HEADER);
    FrameNotifyParent(header, 7, 0, 0); // the player closed it
    Steps(2);
    EXPECT_FALSE(FrameIsShown(Entries(log, riversCode)));
    FrameDestroy(log);
    Steps(2);
    // The quest is still in s_fake, so the new window builds a group with the same code, and the
    // remembered state can be matched to it.
    log = Open();
    EXPECT_FALSE(FrameIsShown(Entries(log, riversCode)));
}

TEST_F(QuestListTest, AQuestAddedWhileOpenIsSelectedAndMadeActive)
{
    s_fake.quests = {{20, ILiteralCoded(u"Zed"), ILiteralCoded(u"Rivers"), 0, true, u"", u""}};
    s_fake.active = 20;
    s_fake.activeMarked = true;
    const unsigned log = Open();
    // The quest goes into the source before the broadcast, because the info callback fails the
    // test when asked about an id it can't find.
    s_fake.quests.push_back({25, ILiteralCoded(u"New"), ILiteralCoded(u"Rivers"), 0, true, u"", u""});
    const CharChallengeMsg added = {25, {0, 0, 0, 0}, 0, 0};
    FrameBroadcastMsg(CHAR_MSG_QUEST_ADDED, (uintptr_t)&added, 0);
    Steps(2);
    EXPECT_EQ(Ask(PageOf(log), QUEST_PAGE_MSG_GET_TAG), (QuestTag{QUEST_TYPE_CHALLENGE, 25}));
    // The new quest already has its texts, so making it active is the one request expected.
    EXPECT_EQ(s_fake.sent, std::vector<std::string>{"active 25"});
}

TEST_F(QuestListTest, RemovingTheQuestOfAnOpenConfirmationClosesItWithoutAbandoning)
{
    s_fake.quests = {{20, ILiteralCoded(u"Zed"), ILiteralCoded(u"Rivers"), 0, true, u"", u""}};
    s_fake.active = 20;
    const unsigned log = Open();
    // The button's notification opens the confirmation as a click would; it alone sends no abandon
    // request.
    FrameNotifyParent(FrameGetChild(log, QUEST_LOG_CHILD_ABANDON), 7, 0, 0);
    Steps(1);
    ASSERT_TRUE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));
    s_fake.quests.clear();
    FrameBroadcastMsg(CHAR_MSG_QUEST_REMOVED, 20, 0);
    Steps(2);
    const unsigned confirm = FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM);
    // Destruction may still be under way after these frames, so a frame marked as being destroyed
    // counts as closed.
    EXPECT_TRUE(!confirm || FrameIsDestroying(confirm));
    // Neither "abandon 20" nor "clear" may be sent: the quest is already gone from the source.
    EXPECT_EQ(s_fake.sent, std::vector<std::string>{});
}
