// The battle guide on a fake party client: the kind order, the join button by selection, the
// rows an outpost lists, the name box, the tournament confirmation and what a reopened guide
// remembers.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Party/PtBattleGuide.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Vy/Party/PartyCli.h"
#include "Vy/Ui/GameView/GmContext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Runs the battle guide frame against an in-memory party client and checks its rows, buttons and
// outgoing requests. The guide reads battles, tournaments and the outpost type from s_fake through
// the callbacks of s_source, and its join and unlock calls come back as text lines in s_fake.sent.
// A test fills s_fake before it opens a guide; later changes reach an open guide through a
// PARTY_MSG_BATTLE_ENTRIES broadcast. The table tests need none of this state and call the
// sorting, button and row text functions directly.
struct IFake
{
    std::vector<PartyBattleEntry> battles;
    std::map<uint32_t, PtBattleTourn> tournaments;
    uint32_t mapType = PT_BATTLE_OUTPOST;
    std::vector<std::string> sent;
};
IFake s_fake;

// The name is the same for every entry, so tests tell rows apart by id and kind alone. Tournament
// 0 stands for a battle without one.
PartyBattleEntry IBattle(uint32_t id, uint32_t kind, uint32_t tournament = 0)
{
    PartyBattleEntry e = {};
    e.index = id;
    e.kind = kind;
    e.tournament = tournament;
    StrCopy(e.name, u"Arena", PARTY_BATTLE_NAME_CHARS);
    return e;
}

// Narrows each 16-bit unit to one char, which is exact for the ASCII names used here. The text
// must be non-null and end in a zero.
std::string IUtf8(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += (char)*text;
    return out;
}

// The initialisers are positional, so their order must follow the fields of PtBattleSource. The
// first callback is an iterator: it returns the entry at the cursor and advances it, then returns
// null once the cursor reaches the size. Both entry callbacks hand out pointers into
// s_fake.battles, which hold only until a test assigns a new list.
const PtBattleSource s_source = {
    [](unsigned* cursor) -> const PartyBattleEntry*
    { return *cursor < s_fake.battles.size() ? &s_fake.battles[(*cursor)++] : nullptr; },
    [](uint32_t id) -> const PartyBattleEntry*
    {
        for (const PartyBattleEntry& e : s_fake.battles)
            if (e.index == id)
                return &e;
        return nullptr;
    },
    [](uint32_t id, PtBattleTourn* out)
    {
        const auto it = s_fake.tournaments.find(id);
        if (it == s_fake.tournaments.end())
            return false;
        *out = it->second;
        return true;
    },
    [] { return s_fake.mapType; },
    [](uint32_t id, const char16_t* name)
    {
        // The quotes make an empty name visible: battle 1 without a name is recorded as "join 1
        // ''".
        s_fake.sent.push_back("join " + std::to_string(id) + " '" + IUtf8(name) + "'");
        return 1;
    },
    []
    {
        s_fake.sent.push_back("unlock");
        return 1;
    },
};

// Catches the request to show a tournament.
std::vector<uint32_t> s_shown;
uintptr_t ICatcherProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // wparam points to the tournament id, so the id is copied while the message is being handled.
    if (hdr.msgId == PT_MSG_SHOW_TOURNAMENT && wparam)
        s_shown.push_back(*(const uint32_t*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

class PtBattleGuideTest : public uitest::UiFixture
{
protected:
    // The source has to be in place before a guide opens, and the log queue has to exist by then
    // so that ErrorLines can count what the guide logs while it fills its list.
    void SetUp() override
    {
        UiFixture::SetUp();
        s_fake = {};
        PtBattleSourceSetForTests(&s_source);
        GmContextCreate();
        m_log = LogQueueCreate(0);
    }

    void TearDown() override
    {
        LogQueueDestroy(m_log);
        GmContextDestroy();
        // The source is a global hook, so it is taken out again to keep s_fake from feeding tests
        // outside this fixture.
        PtBattleSourceSetForTests(nullptr);
        UiFixture::TearDown();
    }

    unsigned Open()
    {
        const unsigned guide = At(PtBattleGuideProc, {0, 0, 500, 460});
        Step();
        return guide;
    }

    // The list child is a scrolling view; the rows and the selection belong to the page frame
    // inside it, so the list messages must go there.
    static unsigned List(unsigned guide) { return CtlViewGetPageFrame(FrameGetChild(guide, PT_BATTLE_CHILD_LIST)); }

    // The listed battle ids in order.
    static std::vector<uint32_t> Rows(unsigned guide)
    {
        std::vector<uint32_t> ids;
        const unsigned list = List(guide);
        uint32_t code = 0;
        // Each call passes the last code as the starting point and receives the next one in the
        // same variable. The walk ends when no item is returned, so an empty list gives an empty
        // vector.
        for (unsigned item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_AFTER, code, &code))
            ids.push_back(code);
        return ids;
    }

    void Select(unsigned guide, uint32_t id)
    {
        // Message 102 selects the row whose code is the battle id; the step after it lets the
        // guide bring its controls up to date.
        FrameSendMsg(List(guide), 102, id, 0);
        Step();
    }

    static bool Selection(unsigned guide, uint32_t* id)
    {
        // Message 101 fills two words, first whether a row is selected and then its code. They
        // start at zero, so an unanswered message reads as no selection.
        uint32_t answer[2] = {};
        FrameSendMsg(List(guide), 101, 0, (uintptr_t)answer);
        *id = answer[1];
        return answer[0] != 0;
    }

    // "join-enabled tournament-shown name-shown"
    static std::string Controls(unsigned guide)
    {
        // For example, "on tourn -" means that join is enabled, the tournament button is shown and
        // the name box is hidden.
        std::string out = FrameIsEnabled(FrameGetChild(guide, PT_BATTLE_CHILD_JOIN)) ? "on" : "off";
        out += FrameIsShown(FrameGetChild(guide, PT_BATTLE_CHILD_TOURNAMENT)) ? " tourn" : " -";
        out += FrameIsShown(FrameGetChild(guide, PT_BATTLE_CHILD_NAME)) ? " name" : " -";
        return out;
    }

    void Press(unsigned guide, uint32_t code)
    {
        FrameSendMsg(FrameGetChild(guide, code), CTLBTN_MSG_CLICK, 0, 0);
        Step();
    }

    // Reads the queue to its end, so a second call counts only lines logged since the first. A
    // line adds one if it is at least an error and also contains "Battle guide".
    unsigned ErrorLines()
    {
        unsigned lines = 0;
        int severity = 0;
        while (const char16_t* line = LogQueueRead(m_log, &severity))
            lines += severity >= LOG_ERROR && std::u16string_view(line).find(u"Battle guide") != std::u16string_view::npos;
        return lines;
    }

    LogQueue* m_log = nullptr;
};

} // namespace

TEST(PtBattleGuideTables, KindsSortByTheirCodesAndUnknownKindsFirst)
{
    // In order of code the kinds run 6, 7, 0, 1, 3, 2, 5, 4. Kinds 8, 10 and 200 get code 0 and so
    // share the first place with kind 6.
    const struct
    {
        uint32_t kind, code;
    } cases[] = {{6, 0}, {7, 1}, {0, 2}, {1, 3}, {3, 4}, {2, 5}, {5, 6}, {4, 7}, {10, 0}, {8, 0}, {200, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PtBattleSortCode(c.kind), c.code) << "kind " << c.kind;
}

TEST(PtBattleGuideTables, JoinButtonBySelection)
{
    // Kind 3 is the one whose button waits for a name. Ticket type 1 blocks kind 7 but not kind 6,
    // and kind 10 stays disabled although it shares its text with kind 6.
    const struct
    {
        bool selected;
        uint32_t kind;
        bool nameEmpty;
        uint32_t ticketType;
        uint32_t text;
        bool enabled;
    } cases[] = {
        {false, 0, true, 0, 59780, false}, {true, 0, true, 0, 59871, true},   {true, 1, true, 0, 59871, true},
        {true, 2, true, 0, 59871, true},   {true, 4, true, 0, 59871, true},   {true, 3, true, 0, 63140, false},
        {true, 3, false, 0, 63140, true},  {true, 5, true, 0, 63140, true},   {true, 6, true, 1, 59783, true},
        {true, 7, true, 0, 59784, true},   {true, 7, true, 1, 59784, false},  {true, 7, true, 2, 59784, true},
        {true, 10, false, 0, 59783, false},
    };
    for (const auto& c : cases)
    {
        const PtBattleJoinState s = PtBattleJoinButton(c.selected, c.kind, c.nameEmpty, c.ticketType);
        EXPECT_EQ(s.text, c.text) << "kind " << c.kind;
        EXPECT_EQ(s.enabled, c.enabled) << "kind " << c.kind << " name empty " << c.nameEmpty << " ticket "
                                        << c.ticketType;
    }
}

TEST(PtBattleGuideTables, RowTextsByOutpost)
{
    // The alt flag picks the outpost. Kind 0 is listed in both with different texts, 59785 against
    // 59787, while kind 1 is listed only with the flag set. For kinds that are refused only the
    // return value is checked, not the texts.
    const struct
    {
        uint32_t kind;
        bool alt;
        bool listed;
        PtBattleRowTexts texts;
    } cases[] = {
        {0, false, true, {59785, 59786, 1}},  {0, true, true, {59787, 59788, 1}},  {1, false, false, {}},
        {1, true, true, {59892, 59893, 0}},   {2, true, true, {59811, 59812, 0}},  {3, false, true, {59805, 59806, 0}},
        {4, true, true, {59874, 59875, 0}},   {5, false, true, {59789, 59790, 0}}, {6, false, true, {59795, 59796, 2}},
        {7, true, true, {59803, 59804, 3}},   {10, false, true, {63135, 63136, 2}}, {8, false, false, {}},
        {9, true, false, {}},                 {11, false, false, {}},
    };
    for (const auto& c : cases)
    {
        PtBattleRowTexts t = {};
        ASSERT_EQ(PtBattleRowTextsFor(c.kind, c.alt, &t), c.listed) << "kind " << c.kind;
        if (c.listed)
        {
            EXPECT_TRUE(t.title == c.texts.title && t.description == c.texts.description && t.icon == c.texts.icon)
                << "kind " << c.kind << " alt " << c.alt;
        }
    }
}

TEST_F(PtBattleGuideTest, RowsStandInKindOrderAndKindsNotOfferedAreSkipped)
{
    s_fake.tournaments[9] = {100, 1, 2, 0};
    // Kind 1 is not offered in a type-4 outpost, 8 and 9 are never listed, 42 is unknown.
    s_fake.battles = {IBattle(1, 4), IBattle(2, 0), IBattle(3, 6, 9), IBattle(4, 1), IBattle(5, 8),
                      IBattle(6, 42), IBattle(7, 3), IBattle(8, 9)};
    const unsigned guide = Open();
    // By sort code: battle 3 (kind 6, code 0), 2 (kind 0, code 2), 7 (kind 3, code 4), 1 (kind 4,
    // code 7). The order of s_fake.battles plays no part.
    EXPECT_EQ(Rows(guide), (std::vector<uint32_t>{3, 2, 7, 1}));
    // Kinds 8 and 9 are dropped without an error line, unlike these two.
    EXPECT_EQ(ErrorLines(), 2u); // kinds 1 and 42
    uint32_t id = 0;
    EXPECT_FALSE(Selection(guide, &id));
    EXPECT_EQ(Controls(guide), "off - -");

    // The same battles in the other outpost list kind 1 too.
    s_fake.mapType = PT_BATTLE_OUTPOST_ALT;
    const unsigned alt = Open();
    // Battle 4 is of kind 1 with code 3, so it falls between codes 2 and 4.
    EXPECT_EQ(Rows(alt), (std::vector<uint32_t>{3, 2, 4, 7, 1}));
}

TEST_F(PtBattleGuideTest, NamedBattleNeedsANameAndEnterJoinsWithIt)
{
    s_fake.battles = {IBattle(1, 0), IBattle(7, 3)};
    const unsigned guide = Open();
    Select(guide, 7);
    EXPECT_EQ(Controls(guide), "off - name");
    const unsigned edit = FrameGetChild(guide, PT_BATTLE_CHILD_NAME);
    CtlEditSetText(edit, u"Vale Cup");
    // The test sends the edit box's change notice itself; on it the guide looks at the name again
    // and enables join.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Step();
    EXPECT_EQ(Controls(guide), "on - name");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    Step();
    // The exact match also shows that joining closes the guide without sending an unlock.
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"join 7 'Vale Cup'"}));
    EXPECT_FALSE(FrameIsValid(guide));
}

TEST_F(PtBattleGuideTest, OtherBattlesJoinWithoutANameAndClosingUnlocks)
{
    s_fake.battles = {IBattle(1, 0), IBattle(7, 3)};
    unsigned guide = Open();
    const unsigned edit = FrameGetChild(guide, PT_BATTLE_CHILD_NAME);
    // The text is put into the box while it is not in use, to prove that a kind 0 battle is joined
    // with an empty name whatever the box holds.
    CtlEditSetText(edit, u"Ignored");
    Select(guide, 1);
    EXPECT_EQ(Controls(guide), "on - -");
    Press(guide, PT_BATTLE_CHILD_JOIN);
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"join 1 ''"}));

    s_fake.sent.clear();
    // The join above closed the first guide, so the close button is tried on a new one.
    guide = Open();
    Press(guide, PT_BATTLE_CHILD_CLOSE);
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"unlock"}));
    EXPECT_FALSE(FrameIsValid(guide));
}

TEST_F(PtBattleGuideTest, TournamentBattleAsksFirstAndItsDialogGoesWithTheTournament)
{
    // The last value is the ticket type. Type 2 leaves a kind 7 battle joinable, where type 1
    // would disable the button.
    s_fake.tournaments[9] = {100, 0, 1, 2};
    s_fake.battles = {IBattle(1, 0), IBattle(4, 7, 9)};
    const unsigned guide = Open();
    Select(guide, 4);
    EXPECT_EQ(Controls(guide), "on tourn -");
    Press(guide, PT_BATTLE_CHILD_JOIN);
    EXPECT_TRUE(s_fake.sent.empty());
    ASSERT_TRUE(FrameGetChild(guide, PT_BATTLE_CHILD_CONFIRM));

    // The battle of the tournament goes: the question goes with it.
    s_fake.battles = {IBattle(1, 0)};
    FrameBroadcastMsg(PARTY_MSG_BATTLE_ENTRIES, 0, 0);
    Step();
    EXPECT_FALSE(FrameGetChild(guide, PT_BATTLE_CHILD_CONFIRM));
    EXPECT_EQ(Rows(guide), (std::vector<uint32_t>{1}));

    // Back again and confirmed: the battle of that tournament is joined.
    s_fake.battles = {IBattle(1, 0), IBattle(5, 7, 9)};
    FrameBroadcastMsg(PARTY_MSG_BATTLE_ENTRIES, 0, 0);
    Step();
    Select(guide, 5);
    Press(guide, PT_BATTLE_CHILD_JOIN);
    const unsigned confirm = FrameGetChild(guide, PT_BATTLE_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    // Notification 12 is the dialog's confirmation, and only now does the join request go out.
    FrameNotifyParent(confirm, 12, 0, 0);
    Step();
    EXPECT_EQ(s_fake.sent, (std::vector<std::string>{"join 5 ''"}));
}

TEST_F(PtBattleGuideTest, TournamentButtonAndTheKindsThatCannotBeJoined)
{
    s_fake.tournaments[9] = {100, 0, 1, 1};
    s_fake.battles = {IBattle(2, 10, 9), IBattle(3, 7, 9)};
    const unsigned guide = Open();
    Select(guide, 2);
    EXPECT_EQ(Controls(guide), "off tourn -");
    Select(guide, 3); // ticket type 1
    EXPECT_EQ(Controls(guide), "off tourn -");

    // SetUp resets s_fake but not this list, so it is emptied here.
    s_shown.clear();
    const unsigned catcher = FrameCreate(0, 0, 0x7EEE0002, ICatcherProc, 0, nullptr);
    FrameRegisterMsg(catcher, PT_MSG_SHOW_TOURNAMENT);
    Press(guide, PT_BATTLE_CHILD_TOURNAMENT);
    // The request carries the id of the tournament, 9, and not that of the selected battle, 3.
    EXPECT_EQ(s_shown, (std::vector<uint32_t>{9}));
    FrameDestroy(catcher);
}

TEST_F(PtBattleGuideTest, ReopeningSelectsTheLastKindAndRestoresTheNameOfThisOutpostKind)
{
    s_fake.battles = {IBattle(1, 0), IBattle(7, 3), IBattle(8, 5)};
    unsigned guide = Open();
    Select(guide, 7);
    CtlEditSetText(FrameGetChild(guide, PT_BATTLE_CHILD_NAME), u"Wardens");
    // The guide is destroyed directly, without join or close, so the kind and the name must be
    // kept on this path too.
    FrameDestroy(guide);
    Step();

    // The battle of that kind has a new id now.
    s_fake.battles = {IBattle(1, 0), IBattle(9, 3), IBattle(8, 5)};
    guide = Open();
    uint32_t id = 0;
    ASSERT_TRUE(Selection(guide, &id));
    // The selection is remembered by kind: battle 7 was of kind 3, and battle 9 is the one of that
    // kind now.
    EXPECT_EQ(id, 9u);
    char16_t text[40] = {};
    CtlEditGetText(FrameGetChild(guide, PT_BATTLE_CHILD_NAME), text, 40);
    EXPECT_EQ(std::u16string(text), u"Wardens");
    // The restored name counts as entered, so join is enabled without a change notice.
    EXPECT_EQ(Controls(guide), "on - name");
    FrameDestroy(guide);
    Step();

    // The other outpost kind keeps its own name.
    s_fake.mapType = PT_BATTLE_OUTPOST_ALT;
    guide = Open();
    CtlEditGetText(FrameGetChild(guide, PT_BATTLE_CHILD_NAME), text, 40);
    EXPECT_EQ(std::u16string(text), u"");
}
