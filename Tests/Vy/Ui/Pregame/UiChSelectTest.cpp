// Character selection: the saved custom order and its repair, the PvP order, and the screen
// over a scripted account: the pregame's slots in order, play with its exact record, a character
// that must be renamed first, and a deletion that keeps the saved order.
#include "Tests/Vy/Ui/Pregame/UiChTestSupport.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlList.h"
#include "Net/Gc/NetGameClient.h"
#include "Tests/Support/SummaryRecordWriter.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Pregame/UiChSelect.h"
#include "Base/Os/Url.h"
#include "Engine/Frame/FrameContent.h"
#include "Vy/Ui/Ui.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiPregame.h"
#include "Vy/Ui/UiStart.h"

#include <functional>
#include <string>

namespace
{

using namespace uitest;

std::vector<NetCharacter> s_characters;
std::u16string s_current;
std::vector<std::string> s_requests;
uint32_t s_territory = 0;

NetCharacter ICharacter(const std::u16string& name, std::vector<uint8_t> summary, uint32_t playError = 0)
{
    NetCharacter c = {};
    name.copy(c.name, 20);
    c.dataBytes = (uint32_t)summary.size();
    std::copy(summary.begin(), summary.end(), c.data);
    c.value = playError;
    for (unsigned i = 0; i < 16; ++i)
        c.id[i] = (uint8_t)(name[0] + i);
    return c;
}

std::string INarrow(const char16_t* name)
{
    std::string s;
    for (unsigned i = 0; i < 20 && name[i]; ++i)
        s.push_back((char)name[i]);
    return s;
}

const UiChSelectNet s_net = {
    [](unsigned index, NetCharacter* out) {
        if (index >= s_characters.size())
            return 0;
        *out = s_characters[index];
        return 1;
    },
    [](const char16_t* name, NetCharacter* out) {
        *out = {};
        const std::u16string wanted = name ? std::u16string(name) : s_current;
        for (const NetCharacter& c : s_characters)
            if (!wanted.empty() && std::u16string(c.name, std::min<size_t>(20, std::char_traits<char16_t>::length(c.name))) == wanted)
                *out = c;
    },
    [] { return 4u; },
    [] { return 1u; },
    [] { return 0u; },
    [](const char16_t* name) { s_requests.push_back("play " + INarrow(name)); },
    [](const char16_t* name) { s_requests.push_back("delete " + INarrow(name)); },
    [](uint32_t kind) { s_requests.push_back("cancel " + std::to_string(kind)); },
    nullptr,
    nullptr,
    nullptr,
    [] { return s_territory; },
    [] { s_requests.push_back("promotion"); },
};

struct Notice
{
    uint32_t id;
    std::string name;      // add slot: the record's name ("" for an empty slot); select: the name
    UiChPlayRecord play{}; // play
};
std::vector<Notice> s_notices;

class UiChSelectTest : public UiChFixture
{
protected:
    void SetUp() override
    {
        UiChFixture::SetUp();
        s_requests.clear();
        s_notices.clear();
        s_current.clear();
        s_territory = 5; // no promotion request among the others
        UiChSelectSetNet(&s_net);
        s_onNotify = [](const FrameNotifyMsg& n) {
            if (n.childCode != 1)
                return;
            Notice notice = {n.notifyId, ""};
            if (n.notifyId == UI_CH_SELECT_NOTIFY_ADD_SLOT)
            {
                const UiPregameAddSlot& add = *(const UiPregameAddSlot*)n.wparam;
                notice.name = add.record ? INarrow(add.record->name) : "";
            }
            else if (n.notifyId == UI_CH_SELECT_NOTIFY_SELECT || n.notifyId == UI_CH_SELECT_NOTIFY_DELETED)
                notice.name = n.wparam ? INarrow((const char16_t*)n.wparam) : "(none)";
            else if (n.notifyId == UI_CH_SELECT_NOTIFY_PLAY)
                notice.play = *(const UiChPlayRecord*)n.wparam;
            else if (n.notifyId == UI_CH_SELECT_NOTIFY_STORE && n.wparam)
            {
                const uint32_t* words = (const uint32_t*)n.wparam;
                notice.name = std::to_string(words[0]) + "," + std::to_string(words[1]) + "," + std::to_string(words[2]);
            }
            s_notices.push_back(notice);
        };
        // A PvP character of chapter 1 (summary bit 9), a plain one, one that must be renamed and
        // one whose summary does not decode.
        s_characters = {ICharacter(u"Dara", SummaryRecordWriter::Record(7, 0, 0x201, 0)),
                        ICharacter(u"Bren", {0}), ICharacter(u"Cael", {0}, UI_CH_SELECT_PLAY_ERROR_RENAME),
                        ICharacter(u"Abel", {1, 2, 3})};
    }
    void TearDown() override
    {
        s_onNotify = nullptr;
        UiChSelectSetNet(nullptr);
        UiChFixture::TearDown();
    }
    unsigned Screen()
    {
        unsigned screen = 0;
        Do([&] { screen = At(UiChSelectProc, {0, 0, 640, 480}); });
        return screen;
    }
    void Prefs(uint32_t mode, const std::u16string& saved)
    {
        Do([&] {
            PrefSetEnum(0, mode);
            PrefSetString(1, saved.c_str());
        });
    }
    std::u16string SavedOrder()
    {
        std::u16string saved;
        Do([&] { saved = PrefGetString(1); });
        return saved;
    }
    void Send(unsigned frame, uint32_t msg, uintptr_t wparam)
    {
        Do([&] { FrameSendMsg(frame, msg, wparam, 0); });
    }
    std::vector<std::string> Slots()
    {
        std::vector<std::string> names;
        for (const Notice& n : s_notices)
            if (n.id == UI_CH_SELECT_NOTIFY_CLEAR)
                names.clear();
            else if (n.id == UI_CH_SELECT_NOTIFY_ADD_SLOT)
                names.push_back(n.name.empty() ? "-" : n.name);
        return names;
    }
    void Click(unsigned screen, uint32_t button) { Send(FrameGetChild(screen, button), CTLBTN_MSG_CLICK, 0); }
    void Result(unsigned screen, uint32_t event, uint32_t result, const char16_t* name = nullptr)
    {
        struct
        {
            uint32_t result;
            char16_t name[20];
        } record = {result, {}};
        if (name)
            std::u16string(name).copy(record.name, 20);
        (void)screen;
        Post(event, record);
    }
};

std::vector<UiChSelectEntry> IEntries(std::initializer_list<const char16_t*> names)
{
    std::vector<UiChSelectEntry> list;
    for (const char16_t* n : names)
        list.push_back({(uint32_t)-1, n, false, true});
    return list;
}

} // namespace

TEST(UiChSelectOrder, TheSavedOrderIsAppliedAndRepaired)
{
    const struct
    {
        std::u16string saved;
        std::vector<uint32_t> positions;
        bool valid;
    } cases[] = {
        {{3, 1, 2}, {2, 0, 1}, true},
        {{2, 2, 1}, {1, 2, 0}, false},  // a repeated position: the third takes the lowest free one
        {{9, 1}, {1, 0, 2}, false},     // out of range
        {{}, {0, 1, 2}, true},          // nothing saved: list order
        {{2}, {1, 0, 2}, true},         // shorter than the list: the rest fill the free places
    };
    for (const auto& c : cases)
    {
        std::vector<UiChSelectEntry> list = IEntries({u"Abel", u"Bren", u"Cael"});
        EXPECT_EQ(UiChSelectApplyOrder(&list, c.saved), c.valid);
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].index, c.positions[i]) << i;
        const std::u16string saved = UiChSelectSavedOrder(list);
        ASSERT_EQ(saved.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ((uint32_t)saved[i], c.positions[i] + 1);
    }
    std::vector<UiChSelectEntry> withEmpty = IEntries({u"Abel", u"", u"Cael"});
    UiChSelectApplyOrder(&withEmpty, u"");
    EXPECT_EQ(UiChSelectSavedOrder(withEmpty).size(), 1u); // saved up to the first empty slot
}

TEST(UiChSelectOrder, PvpCharactersComeFirstThenByNameWithBrokenAndEmptyLast)
{
    std::vector<UiChSelectEntry> list = {{0, u"", false, false},
                                         {0, u"Zed", false, false},
                                         {0, u"Bren", false, true},
                                         {0, u"Yara", true, true},
                                         {0, u"Abel", false, true},
                                         {0, u"Cyd", true, true}};
    std::sort(list.begin(), list.end(),
              [](const UiChSelectEntry& a, const UiChSelectEntry& b) { return UiChSelectPvpCompare(a, b) < 0; });
    const std::vector<std::u16string> expected = {u"Cyd", u"Yara", u"Abel", u"Bren", u"Zed", u""};
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].name, expected[i]) << i;
}

TEST_F(UiChSelectTest, TheSlotsFollowTheSortModeAndABrokenOrderIsSavedRepaired)
{
    const struct
    {
        uint32_t mode;
        std::vector<std::string> slots;
    } cases[] = {
        {0, {"Cael", "Abel", "Bren", "Dara"}}, // the saved order below
        {1, {"Abel", "Bren", "Cael", "Dara"}},
        {2, {"Dara", "Bren", "Cael", "Abel"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Prefs(c.mode, {2, 3, 1, 4});
        s_notices.clear();
        const unsigned screen = Screen();
        EXPECT_EQ(Slots(), c.slots);
        Do([&] { FrameDestroy(screen); });
    }
    // Positions 2, 2, 9: repaired and saved again.
    Prefs(0, {2, 2, 9});
    s_notices.clear();
    Screen();
    EXPECT_EQ(Slots(), (std::vector<std::string>{"Bren", "Abel", "Cael", "Dara"}));
    EXPECT_EQ(SavedOrder(), (std::u16string{2, 1, 3, 4}));
}

TEST_F(UiChSelectTest, PlaySendsTheRequestAndHandsThePregameTheExactRecord)
{
    Prefs(1, u"");
    const unsigned screen = Screen();
    Send(screen, UI_CH_SELECT_MSG_SELECT_NAMED, (uintptr_t)u"Dara");
    Click(screen, UI_CH_SELECT_CHILD_PLAY);
    EXPECT_EQ(s_requests, (std::vector<std::string>{"play Dara"}));
    EXPECT_FALSE(FrameIsEnabled(screen));
    Result(screen, UI_CH_SELECT_NET_PLAY, 0);
    EXPECT_TRUE(FrameIsEnabled(screen));
    ASSERT_FALSE(s_notices.empty());
    const Notice& play = s_notices.back();
    ASSERT_EQ(play.id, UI_CH_SELECT_NOTIFY_PLAY);
    const NetCharacter& dara = s_characters[0];
    EXPECT_EQ(memcmp(play.play.value, dara.id, 16), 0);
    EXPECT_EQ(INarrow(play.play.name), "Dara");
    EXPECT_EQ(play.play.summaryBytes, dara.dataBytes);
    EXPECT_EQ(memcmp(play.play.summary, dara.data, 64), 0);
    EXPECT_EQ(play.play.status, 1u); // the first status item

    // The current character plays without a request; one that must be renamed does not play.
    s_requests.clear();
    s_current = u"Bren";
    s_notices.clear();
    Send(screen, UI_CH_SELECT_MSG_PLAY_NAMED, (uintptr_t)u"Bren");
    EXPECT_TRUE(s_requests.empty());
    ASSERT_FALSE(s_notices.empty());
    EXPECT_EQ(s_notices.back().id, UI_CH_SELECT_NOTIFY_PLAY);
    s_notices.clear();
    Send(screen, UI_CH_SELECT_MSG_PLAY_NAMED, (uintptr_t)u"Cael");
    EXPECT_TRUE(s_requests.empty());
    const unsigned rename = FrameGetChild(screen, UI_CH_SELECT_CHILD_RENAME_DIALOG);
    ASSERT_NE(rename, 0u) << "asks for a new name";
    EXPECT_TRUE(FrameHasClass(rename, UiCtlDlgFrameProc)) << "in the game dialog skin";
    // The renamed character stays selected under its new name, and the pregame is told both.
    char16_t names[40] = {};
    std::u16string(u"Cael").copy(names, 4);
    std::u16string(u"Cael Anew").copy(names + 20, 9);
    s_notices.clear();
    Do([&] { FrameNotifyParent(rename, 7, (uintptr_t)names, 0); });
    ASSERT_FALSE(s_notices.empty());
    EXPECT_EQ(s_notices[0].id, UI_CH_SELECT_NOTIFY_RENAMED);
    for (const Notice& n : s_notices)
        EXPECT_NE(n.id, UI_CH_SELECT_NOTIFY_PLAY);
}

TEST_F(UiChSelectTest, ADeletionEmptiesItsSlotAndKeepsTheOthersInPlace)
{
    Prefs(0, {4, 3, 2, 1});
    const unsigned screen = Screen();
    EXPECT_EQ(Slots(), (std::vector<std::string>{"Dara", "Cael", "Bren", "Abel"}));
    Send(screen, UI_CH_SELECT_MSG_SELECT_NAMED, (uintptr_t)u"Bren");
    Click(screen, UI_CH_SELECT_CHILD_DELETE);
    const unsigned dialog = FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgFrameProc)) << "in the game dialog skin";
    Do([&] { FrameNotifyParent(dialog, 7, (uintptr_t)u"Bren", 0); });
    EXPECT_EQ(s_requests, (std::vector<std::string>{"delete Bren"}));
    s_characters[1].status = 1; // the server deleted it
    s_notices.clear();
    Result(screen, UI_CH_SELECT_NET_DELETE, 0, u"Bren");
    ASSERT_FALSE(s_notices.empty());
    EXPECT_EQ(s_notices[0].id, UI_CH_SELECT_NOTIFY_DELETED);
    EXPECT_EQ(s_notices[0].name, "Bren");
    // The others keep their places: Dara first, Cael second, Abel fourth.
    EXPECT_EQ(Slots(), (std::vector<std::string>{"Dara", "Cael", "-", "Abel"}));
}

// The status chosen on "StatusOverride" is the one the character enters the world with: the
// items are online, busy, away and offline in that order, online at first.
TEST_F(UiChSelectTest, ThePlayRecordCarriesTheStatusChosenInTheList)
{
    const uint32_t statuses[] = {1, 3, 2, 0};
    const unsigned screen = Screen();
    const unsigned list = FrameGetChild(screen, UI_CH_SELECT_CHILD_STATUS);
    ASSERT_TRUE(list);
    EXPECT_EQ(CtlDropListGetItemCount(list), 4u);
    EXPECT_EQ(CtlDropListGetSelection(list), 0u);
    s_current = u"Bren"; // plays at once
    for (uint32_t item = 0; item < 4; ++item)
    {
        Send(list, 95, item);
        s_notices.clear();
        Send(screen, UI_CH_SELECT_MSG_PLAY_NAMED, (uintptr_t)u"Bren");
        ASSERT_FALSE(s_notices.empty());
        ASSERT_EQ(s_notices.back().id, UI_CH_SELECT_NOTIFY_PLAY);
        EXPECT_EQ(s_notices.back().play.status, statuses[item]) << item;
    }
    // Without a character selected there is no status to choose.
    Send(screen, UI_CH_SELECT_MSG_SELECT_NAMED, 0);
    EXPECT_FALSE(FrameIsEnabled(list));
}

// The sort control opens on the kept order; the player's choice in it orders the slots and is
// kept. An order the preference cannot hold is not taken.
TEST_F(UiChSelectTest, TheSortListOpensOnTheKeptOrderAndThePlayersChoiceReordersAndIsKept)
{
    Prefs(1, u"");
    const unsigned screen = Screen();
    const unsigned sort = FrameGetChild(screen, UI_CH_SELECT_CHILD_SORT);
    ASSERT_TRUE(sort);
    const unsigned list = FrameGetChild(sort, UI_CH_SORT_CHILD_LIST);
    ASSERT_TRUE(list);
    EXPECT_EQ(CtlDropListGetItemCount(list), 3u);
    EXPECT_EQ(CtlDropListGetSelection(list), 1u);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"Abel", "Bren", "Cael", "Dara"}));
    s_notices.clear();
    Do([&] { FrameNotifyParent(list, 7, 2, 0); }); // the player picks "PvP first"
    EXPECT_EQ(Slots(), (std::vector<std::string>{"Dara", "Bren", "Cael", "Abel"}));
    uint32_t kept = 0;
    Do([&] { kept = PrefGetEnum(0); });
    EXPECT_EQ(kept, 2u);
    s_notices.clear();
    Do([&] { FrameNotifyParent(list, 7, 5, 0); });
    EXPECT_TRUE(Slots().empty());
    Do([&] { kept = PrefGetEnum(0); });
    EXPECT_EQ(kept, 2u);
}

// Play and delete wait under a network wait (25 and 24) whose cancel cancels the request (17 and
// 12); the reply, cancelled or not, takes the wait away and gives the screen back.
TEST_F(UiChSelectTest, ARequestWaitsUnderACancellableWaitThatItsReplyTakesAway)
{
    const unsigned screen = Screen();
    Send(screen, UI_CH_SELECT_MSG_PLAY_NAMED, (uintptr_t)u"Bren");
    unsigned wait = FrameGetChild(screen, UI_CH_SELECT_CHILD_PLAY_WAIT);
    ASSERT_TRUE(wait);
    Do([&] { FrameNotifyParent(wait, 8, 0, 0); });
    Result(screen, UI_CH_SELECT_NET_PLAY, 1);
    EXPECT_FALSE(FrameGetChild(screen, UI_CH_SELECT_CHILD_PLAY_WAIT));
    EXPECT_TRUE(FrameIsEnabled(screen));

    Send(screen, UI_CH_SELECT_MSG_SELECT_NAMED, (uintptr_t)u"Dara");
    Click(screen, UI_CH_SELECT_CHILD_DELETE);
    const unsigned dialog = FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE_DIALOG);
    ASSERT_TRUE(dialog);
    Do([&] { FrameNotifyParent(dialog, 7, (uintptr_t)u"Dara", 0); });
    wait = FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE_WAIT);
    ASSERT_TRUE(wait);
    Do([&] { FrameNotifyParent(wait, 8, 0, 0); });
    EXPECT_EQ(s_requests, (std::vector<std::string>{"play Bren", "cancel 17", "delete Dara", "cancel 12"}));
    Result(screen, UI_CH_SELECT_NET_DELETE, 1, u"Dara");
    EXPECT_FALSE(FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE_WAIT));
    EXPECT_TRUE(FrameIsEnabled(screen));
}

// The info panel stands on its backing art, which reaches 36 units below the panel, under the
// panel's own lines (layer 1).
TEST_F(UiChSelectTest, TheInfoPanelStandsOnItsBackingReachingBelowIt)
{
    const unsigned screen = Screen();
    Send(screen, UI_CH_SELECT_MSG_SELECT_NAMED, (uintptr_t)u"Dara");
    const unsigned info = FrameGetChild(screen, UI_CH_SELECT_CHILD_INFO);
    ASSERT_TRUE(info);
    Do([&] { FrameSetRect(info, {300, 100}, {256, 180}); });
    const std::vector<std::string> drawn = Redraw(info);
    const std::string backing = "art:296984:0@1:" + IRectText({0, -36, 256, 180});
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), backing), 1) << ::testing::PrintToString(drawn);
}

// The store link asks the pregame for the store with no opener flags and no promotion.
TEST_F(UiChSelectTest, TheStoreLinkAsksThePregameForTheStore)
{
    const unsigned screen = Screen();
    s_notices.clear();
    Click(screen, UI_CH_SELECT_CHILD_STORE);
    ASSERT_EQ(s_notices.size(), 1u);
    EXPECT_EQ(s_notices[0].id, (uint32_t)UI_CH_SELECT_NOTIFY_STORE);
    EXPECT_EQ(s_notices[0].name, "0,0,0");
    // Once the promotion bits are known the store opens with them as its opener flags.
    const uint32_t reply[2] = {0, 0x810};
    Post(UI_CH_SELECT_NET_PROMOTION, reply);
    s_notices.clear();
    Click(screen, UI_CH_SELECT_CHILD_STORE);
    ASSERT_EQ(s_notices.size(), 1u);
    EXPECT_EQ(s_notices[0].name, "0,2064,0");
}

// What the server's records and replies bring is survived: a name with a character a coded text
// cannot carry is listed, selected and offered for deletion (its card, info panel and dialog show
// it empty); a character without a name is not played; a play that succeeds for a character the refreshed list no longer holds enters nothing;
// a deletion reply after the list lost every character changes nothing.
TEST_F(UiChSelectTest, RecordsAndRepliesThatNoLongerMatchTheListAreIgnored)
{
    s_characters.push_back(ICharacter(u"", {0}));
    s_characters.push_back(ICharacter(u"Odd\u0001Name", {0}));
    const unsigned screen = Screen();
    Send(screen, UI_CH_SELECT_MSG_SELECT_NAMED, (uintptr_t)u"Odd\u0001Name");
    Click(screen, UI_CH_SELECT_CHILD_DELETE);
    const unsigned odd = FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE_DIALOG);
    ASSERT_TRUE(odd);
    Do([&] { FrameDestroy(odd); });
    s_notices.clear();
    Send(screen, UI_CH_SELECT_MSG_PLAY_NAMED, (uintptr_t)u"");
    EXPECT_TRUE(s_requests.empty());

    Send(screen, UI_CH_SELECT_MSG_PLAY_NAMED, (uintptr_t)u"Bren");
    EXPECT_EQ(s_requests, (std::vector<std::string>{"play Bren"}));
    s_characters.erase(s_characters.begin() + 1); // Bren went while the request ran
    Result(screen, UI_CH_SELECT_NET_PLAY, 0);
    for (const Notice& n : s_notices)
        EXPECT_NE(n.id, UI_CH_SELECT_NOTIFY_PLAY);

    s_requests.clear();
    Send(screen, UI_CH_SELECT_MSG_SELECT_NAMED, (uintptr_t)u"Dara");
    Click(screen, UI_CH_SELECT_CHILD_DELETE);
    unsigned dialog = 0;
    Do([&] { dialog = FrameGetChild(screen, UI_CH_SELECT_CHILD_DELETE_DIALOG); });
    ASSERT_TRUE(dialog);
    Do([&] { FrameNotifyParent(dialog, 7, (uintptr_t)u"Dara", 0); });
    EXPECT_EQ(s_requests, (std::vector<std::string>{"delete Dara"}));
    s_characters.clear();
    Result(screen, UI_CH_SELECT_NET_REFRESH, 0);
    s_notices.clear();
    Result(screen, UI_CH_SELECT_NET_DELETE, 0, u"Dara");
    for (const Notice& n : s_notices)
        EXPECT_NE(n.id, UI_CH_SELECT_NOTIFY_DELETED);
}

// Accounts of territories 0 to 3 ask for the store's promotion bits as the screen opens; the
// value of the reply is what UI message 0x10000184 answers, between two zeros. A reply too short
// to hold it changes nothing.
TEST_F(UiChSelectTest, TheScreenAsksForThePromotionBitsInTheirTerritoriesAndKeepsTheReplysValue)
{
    for (uint32_t territory : {0u, 3u, 4u, 6u})
    {
        SCOPED_TRACE(territory);
        s_territory = territory;
        s_requests.clear();
        const unsigned screen = Screen();
        EXPECT_EQ(s_requests, territory <= 3 ? std::vector<std::string>{"promotion"} : std::vector<std::string>{});
        Do([&] { FrameDestroy(screen); });
    }
    const unsigned screen = Screen();
    const auto asked = [&] {
        uint32_t words[3] = {7, 7, 7};
        Do([&] { FrameBroadcastMsg(UI_MSG_CH_SELECT_PROMOTION, 0, (uintptr_t)words); });
        return std::vector<uint32_t>(words, words + 3);
    };
    EXPECT_EQ(asked(), (std::vector<uint32_t>{0, 0, 0}));
    const uint32_t reply[2] = {0, 0x15};
    Post(UI_CH_SELECT_NET_PROMOTION, reply);
    EXPECT_EQ(asked(), (std::vector<uint32_t>{0, 0x15, 0}));
    const uint32_t shortReply = 9;
    Post(UI_CH_SELECT_NET_PROMOTION, shortReply);
    EXPECT_EQ(asked(), (std::vector<uint32_t>{0, 0x15, 0}));
    (void)screen;
}

namespace
{

std::vector<std::string> s_selectSounds;
std::vector<std::string> s_selectOpened;

void ISelectSound(const char16_t* name, bool)
{
    // The cards' own sounds (appearing, lit, selected) are theirs.
    char16_t click[UI_ART_NAME_CHARS];
    if (std::u16string(name) == UiArtName(175328, click))
        s_selectSounds.push_back("click");
}

uintptr_t ISelectOpenProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_OPEN_URL)
        s_selectOpened.push_back((const char*)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

} // namespace

// The form's children 3 and 4 take turns: 3 shows while it tells a count not 0, a click on it
// shows 4 in its place, and 4 gives the place back to 3 while offers are left; a click on 9 opens
// web page 48. Every click from a child plays the click sound.
TEST_F(UiChSelectTest, TheFormsChildrenTakeTurnsAndEveryClickSounds)
{
    s_selectSounds.clear();
    s_selectOpened.clear();
    UiSetSoundHookForTests(ISelectSound);
    const unsigned screen = Screen();
    unsigned mark = 0, panel = 0;
    Do([&] {
        UrlResetForTests();
        UrlSetLanguage(0);
        const unsigned listener = FrameCreate(0, 0, 0x7EEE0003, ISelectOpenProc, 0, nullptr);
        FrameRegisterMsg(listener, UI_MSG_OPEN_URL);
        mark = FrameCreate(screen, 0, UI_CH_SELECT_CHILD_OFFER_MARK, FrameDefProc, 0, nullptr);
        panel = FrameCreate(screen, 0, UI_CH_SELECT_CHILD_OFFER_PANEL, FrameDefProc, 0, nullptr);
        FrameSetOpacity(mark, 0);
        FrameSetOpacity(panel, 0);
    });
    const auto settle = [&] { Steps(60, 20); };
    const auto shown = [&] {
        return std::make_pair(FrameGetOpacity(mark) > 0.99f, FrameGetOpacity(panel) > 0.99f);
    };
    Do([&] { FrameNotifyParent(mark, 8, 2, 0); }); // two offers
    settle();
    EXPECT_EQ(shown(), std::make_pair(true, false));
    EXPECT_TRUE(s_selectSounds.empty()) << "only clicks sound";
    Do([&] { FrameNotifyParent(mark, 7, 0, 0); });
    settle();
    EXPECT_EQ(shown(), std::make_pair(false, true));
    Do([&] { FrameNotifyParent(panel, 9, 1, 0); }); // one seen: one left
    settle();
    EXPECT_EQ(shown(), std::make_pair(true, false));
    Do([&] { FrameNotifyParent(mark, 7, 0, 0); });
    Do([&] { FrameNotifyParent(panel, 9, 0, 0); }); // closed without seeing it: still one
    settle();
    EXPECT_EQ(shown(), std::make_pair(true, false));
    Do([&] { FrameNotifyParent(mark, 7, 0, 0); });
    Do([&] { FrameNotifyParent(panel, 9, 1, 0); }); // the last one seen
    settle();
    EXPECT_EQ(shown(), std::make_pair(false, false));
    EXPECT_EQ(s_selectSounds, (std::vector<std::string>{"click", "click", "click"}));

    Click(screen, UI_CH_SELECT_CHILD_WEB_STORE);
    char url[256];
    UrlBuild(48, "", sizeof(url), url);
    EXPECT_EQ(s_selectOpened, std::vector<std::string>{url});
    s_selectSounds.clear();
    Click(screen, UI_CH_SELECT_CHILD_EDIT_ACCOUNT);
    EXPECT_EQ(s_selectSounds, std::vector<std::string>{"click"});
    UiSetSoundHookForTests(nullptr);
    Do([&] { UrlResetForTests(); });
}
