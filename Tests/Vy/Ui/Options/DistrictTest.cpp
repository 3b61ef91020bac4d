// The district selector and its dialog: what the list offers for each kind of territory and
// account, the wait for district counts, the choice told to the parent or travelled with a
// confirmation, and the regions and languages of the selection dialog.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Event/Event.h"
#include "Net/Gc/GcAccount.h"
#include "Vy/Const/ConstMission.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Mission/MissionCliLocal.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Options/District.h"
#include "Vy/Ui/UiDistrictCounts.h"
#include "Vy/Ui/UiGame.h"

#include <vector>

namespace
{

using namespace uitest;

constexpr Rect CONTROL_RECT = {100, 100, 400, 130};
constexpr uint32_t NORMAL_MAP = 0; // constant map kind 5

// The three vectors are file-wide because the callbacks that fill them are plain functions that
// cannot reach the fixture. SetUp empties them, so a test may assert on exact sizes without seeing
// entries from the test before.
std::vector<uint32_t> s_queries; // maps of count requests
std::vector<UiDistrict> s_travels;
std::vector<UiDistrict> s_chosen;

// Stands in for the network under the district counts: a request leaves nothing but its map in
// s_queries, and no reply follows by itself. A test that needs counts must call Answer, which is
// what makes the waiting state observable.
const DistrictCountsNet FAKE_NET = {
    [] { return 1; },
    [] {},
    [](uint32_t, uint32_t map, uint32_t) { s_queries.push_back(map); },
};

// Copies the district out of the message, since the pointer belongs to the sender and need not
// outlive the call. Other messages must still reach FrameDefProc so that the recorder behaves as
// an ordinary frame.
uintptr_t ITravelRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == UI_MSG_TRAVEL_MISSION)
    {
        s_travels.push_back(*(const UiDistrict*)wparam);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Item values as the list stores them: territory in the top byte (signed), language, type and
// instance.
uint32_t V(int32_t territory, uint32_t language, uint32_t type, uint32_t instance = 0)
{
    return ((uint32_t)(territory & 0xFF) << 24) | (language << 16) | (type << 12) | instance;
}
// The same layout with territory 7, language 18 (0x12), type 2 and instance 0.
constexpr uint32_t DIALOG_ENTRY = 0x7122000;

// Returns the lowest map whose constant data has the kind, or DISTRICT_MAP_NONE if no map does.
// Callers have to check for that before using the result as a map.
uint32_t IMapOfKind(uint32_t kind)
{
    for (uint32_t m = 0; m < DISTRICT_MAP_NONE; ++m)
        if (ConstMissionGetClientData(m)->mapType == kind)
            return m;
    return DISTRICT_MAP_NONE;
}

// Runs a real selector against faked surroundings. Selector builds the control, Pick and Open act
// as the player and Answer as the server. Results are read back from the list through Values and
// SelectedValue, or from the vectors filled by the recorder and the notification hook.
class DistrictTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_queries.clear();
        s_travels.clear();
        s_chosen.clear();
        LangStartup();
        // The fake net is installed before the counts are created, and the recorder must be
        // registered before a test travels, because UI_MSG_TRAVEL_MISSION is seen by this frame
        // and not by the selector's parent hook.
        Do([this] {
            PropSetSlot(PROP_SLOT_MISSION, MissionCliContextCreate());
            DistrictCountsSetNet(&FAKE_NET);
            DistrictCountsCreate();
            const unsigned recorder = FrameCreate(0, 0, 0x7EEE0002, ITravelRecorder, 0, nullptr);
            FrameSetMouseFlags(recorder, 0, FRAME_MOUSE_ALL);
            FrameRegisterMsg(recorder, UI_MSG_TRAVEL_MISSION);
        });
        // Copies the district while the notification is being delivered. One without a district is
        // ignored, so s_chosen holds real choices only.
        s_onNotify = [](const FrameNotifyMsg& n) {
            if (n.notifyId == DISTRICT_NOTIFY_CHOSEN && n.wparam)
                s_chosen.push_back(*(const UiDistrict*)n.wparam);
        };
    }

    // Undoes SetUp and the account changes of single tests. Both account territories go back to 0
    // because they are global and later tests rely on that start. The counts are destroyed before
    // their net is taken away, and the mission context before its slot is cleared; the base
    // fixture goes last.
    void TearDown() override
    {
        s_onNotify = nullptr;
        NetGameClientSetAccountTerritoryForTests(0);
        GcAccountData().territory = 0;
        Do([] {
            DistrictCountsDestroy();
            DistrictCountsSetNet(nullptr);
            MissionCliContextDestroy(PropGetSlot(PROP_SLOT_MISSION));
            PropSetSlot(PROP_SLOT_MISSION, nullptr);
        });
        UiFixture::TearDown();
    }

    // Runs the function in the event context and then steps once, so whatever it sent or queued
    // for the next step has taken effect when the caller starts checking.
    void Do(std::function<void()> fn)
    {
        evtest::IRunInContext(std::move(fn));
        Step();
    }

    // Creation and the current district share one Do, so the first step already sees a control
    // that knows its district. Capturing by reference works because Do has finished before this
    // returns.
    unsigned Selector(const UiDistrict& current, uint32_t styles = 0)
    {
        unsigned control = 0;
        Do([&] {
            control = At(UiCtlDistrictProc, CONTROL_RECT, styles);
            FrameSendMsg(control, DISTRICT_MSG_SET_CURRENT, (uintptr_t)&current, 0);
        });
        return control;
    }

    static unsigned List(unsigned control) { return FrameGetChild(control, DISTRICT_CHILD_LIST); }

    static std::vector<uint32_t> Values(unsigned list)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < CtlDropListGetItemCount(list); ++i)
            out.push_back((uint32_t)CtlDropListGetItemValue(list, i));
        return out;
    }

    // Gives ~0u when nothing is selected, a value none of the expected items has, so a missing
    // selection fails the comparison instead of passing as item 0.
    static uint32_t SelectedValue(unsigned list)
    {
        const uint32_t i = CtlDropListGetSelection(list);
        return i == CTL_DROPLIST_INDEX_NULL ? ~0u : (uint32_t)CtlDropListGetItemValue(list, i);
    }

    // The player picks the item with the value in the open list.
    void Pick(unsigned control, uint32_t value)
    {
        const unsigned list = List(control);
        const std::vector<uint32_t> values = Values(list);
        const auto at = std::find(values.begin(), values.end(), value);
        ASSERT_NE(at, values.end()) << std::hex << value;
        const uint32_t index = (uint32_t)(at - values.begin());
        Do([=] {
            FrameSendMsg(list, 95, index, 0);
            FrameNotifyParent(list, 7, index, 0);
        });
    }

    // The player opens the list (the drop list tells its parent after opening).
    void Open(unsigned control)
    {
        const unsigned list = List(control);
        Do([=] {
            CtlDropListOpen(list);
            FrameNotifyParent(list, 9, 0, 0);
        });
    }

    // The network client's answer with counts per language.
    void Answer(uint32_t map, int32_t territory, std::vector<uint32_t> counts)
    {
        Do([=] {
            std::vector<uint32_t> words = {27, 0, 64, 0, 0, map, (uint32_t)territory, 0};
            std::vector<uint32_t> c = counts;
            c.resize(DISTRICT_COUNT_LANGUAGES);
            words.insert(words.end(), c.begin(), c.end());
            words.resize(3 + 64 / 4);
            EventHandlerHdr hdr = {0, EVENT_POST, (uint32_t)(words.size() * 4), nullptr, nullptr};
            DistrictCountsOnNetEvent(&hdr, words.data());
        });
    }
};

} // namespace

// Needs no fixture, as these rules are plain functions. Territories 1, 3 and 4 share region 3, so
// going back from a region needs the language too: region 3 with language 6 gives territory 3.
// Combinations without a territory give 7, and territories without a region give DISTRICT_REGIONS.
TEST(DistrictRules, RegionsTerritoriesAndItemValues)
{
    const struct
    {
        int32_t territory;
        unsigned region;
    } regions[] = {{0, 0}, {6, 1}, {5, 2}, {1, 3}, {3, 3}, {4, 3}, {2, 4}, {-2, 5},
                   {7, DISTRICT_REGIONS}, {-1, DISTRICT_REGIONS}, {100, DISTRICT_REGIONS}};
    for (const auto& r : regions)
        EXPECT_EQ(DistrictRegionOf(r.territory), r.region) << r.territory;

    const struct
    {
        unsigned region;
        uint32_t language;
        int32_t territory;
    } territories[] = {{0, 4, 0}, {1, 7, 6}, {2, 7, 5}, {3, 1, 1}, {3, 6, 3}, {3, 8, 4}, {3, 2, 7},
                       {4, 9, 2}, {5, 0, -2}, {6, 0, 7}};
    for (const auto& t : territories)
        EXPECT_EQ(DistrictTerritoryOf(t.region, t.language), t.territory) << t.region << "/" << t.language;

    EXPECT_EQ(DistrictItemValue(7, 18, DISTRICT_ITEM_DIALOG, 0), 0x7122000u);
    EXPECT_EQ(DistrictItemValue(-2, 0, DISTRICT_ITEM_NUMBER, 5), 0xFE003005u);
    EXPECT_EQ(DistrictItemValue(2, 10, DISTRICT_ITEM_ANY, 0), 0x020A0000u);
    // Server values past the fields are kept as "none", never folded into another district.
    EXPECT_EQ(DistrictItemValue(300, 40, DISTRICT_ITEM_ANY, 0), 0x07120000u);
}

TEST_F(DistrictTest, TheListOffersWhatTheTerritoryAndAccountAllow)
{
    const uint32_t kind19 = IMapOfKind(19);
    ASSERT_NE(kind19, DISTRICT_MAP_NONE);
    // The expected fallback entries below are written with language 0, so they hold only while the
    // text language is 0.
    ASSERT_EQ(TextGetLanguage(), 0u);
    // No counts are ever answered here, so each list has just "any", district 1 and, if higher,
    // the current district. For an international district the stored last visit is offered if it
    // is usable, as with territory 2 and language 3; otherwise the account's own territory with
    // language 0 takes its place, so a stored 5 under account 2 becomes V(2,0,0).
    const struct
    {
        const char* name;
        uint32_t account;
        UiDistrict current;
        uint32_t lastTerritory, lastLanguage;
        std::vector<uint32_t> items;
        uint32_t selected;
    } rows[] = {
        {"home territory: numbers, international and the dialog", 0, {NORMAL_MAP, 0, 0, 1}, 0, 0,
         {V(0, 0, 0), V(0, 0, 3, 1), V(-2, 0, 0), DIALOG_ENTRY}, V(0, 0, 3, 1)},
        {"a district above the counts is listed", 0, {NORMAL_MAP, 0, 0, 3}, 0, 0,
         {V(0, 0, 0), V(0, 0, 3, 1), V(0, 0, 3, 3), V(-2, 0, 0), DIALOG_ENTRY}, V(0, 0, 3, 3)},
        {"language 2 of territory 2 also offers language 0", 2, {NORMAL_MAP, 2, 2, 0}, 0, 0,
         {V(2, 2, 0), V(2, 2, 3, 1), V(2, 0, 0), V(-2, 0, 0), DIALOG_ENTRY}, V(2, 2, 0)},
        {"international: the last visited district", 2, {NORMAL_MAP, -2, 0, 0}, 2, 3,
         {V(-2, 0, 0), V(-2, 0, 3, 1), V(2, 3, 0), DIALOG_ENTRY}, V(-2, 0, 0)},
        {"international: a stored territory the account may not use", 2, {NORMAL_MAP, -2, 0, 0}, 5, 0,
         {V(-2, 0, 0), V(-2, 0, 3, 1), V(2, 0, 0), DIALOG_ENTRY}, V(-2, 0, 0)},
        {"international: a stored language the territory lacks", 1, {NORMAL_MAP, -2, 0, 0}, 2, 7,
         {V(-2, 0, 0), V(-2, 0, 3, 1), V(1, 0, 0), DIALOG_ENTRY}, V(-2, 0, 0)},
        {"international: a stored territory past the table", 0, {NORMAL_MAP, -2, 0, 0}, 9, 0,
         {V(-2, 0, 0), V(-2, 0, 3, 1), V(0, 0, 0), DIALOG_ENTRY}, V(-2, 0, 0)},
        {"a map of kind 19 offers no other region", 0, {kind19, 0, 0, 0}, 0, 0,
         {V(0, 0, 0), V(0, 0, 3, 1)}, V(0, 0, 0)},
        {"territory 5 with nothing else to offer", 5, {NORMAL_MAP, 5, 0, 0}, 0, 0,
         {V(5, 0, 0), V(5, 0, 3, 1)}, V(5, 0, 0)},
        {"territory 5 in its own language: no international entry", 5, {NORMAL_MAP, 5, 7, 0}, 0, 0,
         {V(5, 7, 0), V(5, 7, 3, 1), V(5, 0, 0), DIALOG_ENTRY}, V(5, 7, 0)},
        {"kind 19 only hides regions from accounts with international districts", 6, {kind19, 6, 7, 0}, 0, 0,
         {V(6, 7, 0), V(6, 7, 3, 1), V(6, 0, 0), DIALOG_ENTRY}, V(6, 7, 0)},
        {"territory 7 from the server has no region", 0, {NORMAL_MAP, 7, 0, 2}, 0, 0,
         {V(7, 0, 0), V(7, 0, 3, 1), V(7, 0, 3, 2)}, V(7, 0, 3, 2)},
    };
    for (const auto& r : rows)
    {
        NetGameClientSetAccountTerritoryForTests(r.account);
        // The last visit is stored before the selector is built, because the list under test is
        // made from it.
        Do([&] {
            PrefSetValue(6, r.lastTerritory);
            PrefSetValue(5, r.lastLanguage);
        });
        const unsigned control = Selector(r.current);
        EXPECT_EQ(Values(List(control)), r.items) << r.name;
        EXPECT_EQ(SelectedValue(List(control)), r.selected) << r.name;
        // Each row gets a fresh control; the old one goes before the next row changes the account.
        Do([=] { FrameDestroy(control); });
    }
}

// Follows one opening through request, wait and answer. The list is usable beforehand, so it is
// the opening that starts the wait, and the answer both enables the list and opens it without
// another click.
TEST_F(DistrictTest, OpeningWithoutCountsWaitsForThemThenOffersEachDistrict)
{
    const unsigned control = Selector({NORMAL_MAP, 2, 2, 1});
    const unsigned list = List(control);
    ASSERT_TRUE(FrameIsEnabled(list));
    Open(control);
    EXPECT_EQ(s_queries, std::vector<uint32_t>{NORMAL_MAP});
    EXPECT_FALSE(CtlDropListIsOpen(list));
    EXPECT_FALSE(FrameIsEnabled(list)) << "no input while the counts are on the way";

    // Counts of another map change nothing.
    Answer(NORMAL_MAP + 1, 2, {5, 5, 5});
    EXPECT_FALSE(FrameIsEnabled(list));
    // The selector shows language 2, so only the third count matters: 3 gives districts 1 to 3,
    // while the 9 of language 0 adds nothing to the list.
    Answer(NORMAL_MAP, 2, {9, 0, 3});
    EXPECT_TRUE(FrameIsEnabled(list));
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{V(2, 2, 0), V(2, 2, 3, 1), V(2, 2, 3, 2), V(2, 2, 3, 3),
                                                   V(2, 0, 0), V(-2, 0, 0), DIALOG_ENTRY}));
    EXPECT_EQ(SelectedValue(list), V(2, 2, 3, 1));

    // Fresh counts: opening again asks nothing.
    Do([=] { FrameSendMsg(list, 87, 0, 0); });
    Open(control);
    // Still the single entry from the first opening.
    EXPECT_EQ(s_queries.size(), 1u);
    EXPECT_TRUE(CtlDropListIsOpen(list));
    EXPECT_TRUE(FrameIsEnabled(list));
}

TEST_F(DistrictTest, WithoutTravelStyleEveryChoiceIsToldToTheParent)
{
    NetGameClientSetAccountTerritoryForTests(2);
    const unsigned control = Selector({NORMAL_MAP, 2, 2, 1});
    Pick(control, V(2, 0, 0));
    ASSERT_EQ(s_chosen.size(), 1u);
    EXPECT_EQ(s_chosen[0], (UiDistrict{NORMAL_MAP, 2, 0, 0}));
    // Even the district already current is reported, unlike under the travel style, where picking
    // it does nothing.
    Pick(control, V(2, 2, 3, 1));
    ASSERT_EQ(s_chosen.size(), 2u);
    EXPECT_EQ(s_chosen[1], (UiDistrict{NORMAL_MAP, 2, 2, 1}));
    EXPECT_TRUE(s_travels.empty());
    EXPECT_EQ(FrameGetChild(control, DISTRICT_CHILD_CONFIRM), 0u);
    EXPECT_TRUE(FrameIsEnabled(List(control)));
}

TEST_F(DistrictTest, TravelStyleConfirmsAnyOtherDistrictThenBroadcastsTheTravel)
{
    NetGameClientSetAccountTerritoryForTests(2);
    GcAccountData().territory = 2;
    // Puts the player in the very district the selector is given below: map 0, territory 2,
    // language 2, district 1. The first pick counts as "already there" only because the two agree.
    Do([] {
        MissionCliGetContext()->mission = NORMAL_MAP;
        MissionCliGetContext()->districtLanguage = 2;
        MissionCliGetContext()->district = 1;
    });
    const unsigned control = Selector({NORMAL_MAP, 2, 2, 1}, DISTRICT_STYLE_TRAVEL);
    const unsigned list = List(control);

    // Where the player is already: nothing.
    Pick(control, V(2, 2, 3, 1));
    EXPECT_EQ(FrameGetChild(control, DISTRICT_CHILD_CONFIRM), 0u);
    EXPECT_TRUE(s_chosen.empty());

    // Another district: a confirmation, then No goes back to the current one.
    Pick(control, V(2, 0, 0));
    const unsigned confirm = FrameGetChild(control, DISTRICT_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    EXPECT_FALSE(FrameIsEnabled(list));
    Do([=] { FrameNotifyParent(confirm, 10, 0, 0); });
    EXPECT_TRUE(s_travels.empty());
    EXPECT_TRUE(FrameIsEnabled(list));
    // The refused pick must not stay selected, or the list would show a district the player is not
    // in.
    EXPECT_EQ(SelectedValue(list), V(2, 2, 3, 1));

    // Yes travels and keeps the list shut until the interface takes input again.
    Pick(control, V(-2, 0, 0));
    // Fetched again, because the confirmation answered with No belonged to the earlier pick.
    const unsigned again = FrameGetChild(control, DISTRICT_CHILD_CONFIRM);
    ASSERT_NE(again, 0u);
    Do([=] { FrameNotifyParent(again, 12, 0, 0); });
    ASSERT_EQ(s_travels.size(), 1u);
    EXPECT_EQ(s_travels[0], (UiDistrict{NORMAL_MAP, -2, 0, 0}));
    EXPECT_FALSE(FrameIsEnabled(list));
    // The party's "waiting" with 1 does not end the travel; the game frame's signal does.
    Do([] {
        const uintptr_t waiting[1] = {1};
        FrameBroadcastMsg(0x10000130, (uintptr_t)waiting, 0);
    });
    EXPECT_FALSE(FrameIsEnabled(list));
    Do([] { FrameBroadcastMsg(UI_MSG_PREGAME_INPUT, 0, 0); });
    EXPECT_TRUE(FrameIsEnabled(list));
    // The mission context never changed in this test, so once input returns the list falls back to
    // the district the player is still in.
    EXPECT_EQ(SelectedValue(list), V(2, 2, 3, 1));
    EXPECT_TRUE(s_chosen.empty());
}

TEST_F(DistrictTest, TheDialogEntryOpensTheSelectionDialogAndItsAnswerIsTheChoice)
{
    NetGameClientSetAccountTerritoryForTests(0);
    const unsigned control = Selector({NORMAL_MAP, 0, 0, 1});
    Pick(control, DIALOG_ENTRY);
    const unsigned dialog = FrameGetChild(control, DISTRICT_CHILD_DIALOG);
    ASSERT_NE(dialog, 0u);
    EXPECT_FALSE(FrameIsEnabled(List(control)));

    // Account 0 may use territories 0-4 and international districts: regions 0, 4, 3, 5.
    const unsigned regions = FrameGetChild(dialog, DISTRICT_DIALOG_REGIONS);
    // The order matters below, where regions are picked by index: index 2 is region 3 and index 3
    // is region 5, the international one.
    EXPECT_EQ(Values(regions), (std::vector<uint32_t>{0, 4, 3, 5}));
    EXPECT_EQ(SelectedValue(regions), 0u);
    const unsigned numbers = FrameGetChild(dialog, DISTRICT_DIALOG_NUMBERS);
    EXPECT_EQ(Values(numbers), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(SelectedValue(numbers), 0u) << "the dialog opens on any district";

    // Region 3 holds territories 1, 3 and 4 with their own languages.
    Do([=] {
        FrameSendMsg(regions, 95, 2, 0);
        FrameNotifyParent(regions, 7, 2, 0);
    });
    const unsigned languages = FrameGetChild(dialog, DISTRICT_DIALOG_LANGUAGES);
    EXPECT_EQ(Values(languages), (std::vector<uint32_t>{1, 6, 8}));
    EXPECT_TRUE(FrameIsVisible(languages));
    Do([=] {
        FrameSendMsg(languages, 95, 1, 0);
        FrameNotifyParent(languages, 7, 1, 0);
    });
    // International districts have one language and no language list.
    Do([=] {
        FrameSendMsg(regions, 95, 3, 0);
        FrameNotifyParent(regions, 7, 3, 0);
    });
    EXPECT_FALSE(FrameIsVisible(languages));
    // The language is picked again after the detour through region 5. Index 1 of {1, 6, 8} is
    // language 6, which in region 3 means territory 3; with the number left at 0 the accepted
    // answer is territory 3, language 6, any district.
    Do([=] {
        FrameSendMsg(regions, 95, 2, 0);
        FrameNotifyParent(regions, 7, 2, 0);
        FrameSendMsg(languages, 95, 1, 0);
        FrameNotifyParent(languages, 7, 1, 0);
    });
    Do([=] { FrameNotifyParent(FrameGetChild(dialog, DISTRICT_DIALOG_ACCEPT), 7, 0, 0); });
    EXPECT_FALSE(FrameIsValid(dialog));
    ASSERT_EQ(s_chosen.size(), 1u);
    EXPECT_EQ(s_chosen[0], (UiDistrict{NORMAL_MAP, 3, 6, 0}));
    EXPECT_TRUE(FrameIsEnabled(List(control)));
}

TEST_F(DistrictTest, AnAccountOfTerritory5Or6SeesOnlyItsOwnRegion)
{
    for (const auto& [account, region] : {std::pair{5u, 2u}, std::pair{6u, 1u}})
    {
        NetGameClientSetAccountTerritoryForTests(account);
        // Language 7 is needed here: with language 0 an account of territory 5 gets no dialog
        // entry, and the following Pick would find nothing to pick.
        const unsigned control = Selector({NORMAL_MAP, (int32_t)account, 7, 0});
        Pick(control, DIALOG_ENTRY);
        const unsigned dialog = FrameGetChild(control, DISTRICT_CHILD_DIALOG);
        ASSERT_NE(dialog, 0u);
        const unsigned regions = FrameGetChild(dialog, DISTRICT_DIALOG_REGIONS);
        EXPECT_EQ(Values(regions), std::vector<uint32_t>{region}) << account;
        EXPECT_FALSE(FrameIsEnabled(regions)) << "one region is no choice";
        EXPECT_EQ(Values(FrameGetChild(dialog, DISTRICT_DIALOG_LANGUAGES)), std::vector<uint32_t>{7});
        // Cancel re-selects the current district and ends the wait.
        Do([=] { FrameNotifyParent(FrameGetChild(dialog, DISTRICT_DIALOG_CANCEL), 7, 0, 0); });
        EXPECT_FALSE(FrameIsValid(dialog));
        EXPECT_TRUE(FrameIsEnabled(List(control)));
        // Cancelling tells the parent nothing, and this holds over both passes, since the vector
        // is not emptied between them.
        EXPECT_TRUE(s_chosen.empty());
        Do([=] { FrameDestroy(control); });
    }
}
