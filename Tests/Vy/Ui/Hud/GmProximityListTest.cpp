// The proximity interaction list: where the selection goes when rows come and go, the next key,
// the interact key (not for an agent that has just vanished), the key icon of the next key, and
// the empty selection broadcast when the list goes.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmNamePlate.h"
#include "Vy/Ui/Hud/GmProximityList.h"

#include "Tests/Support/CodedText.h"

#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Engine/Gr/Img/ImgFmt.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

using Heard = std::vector<std::string>;

struct IListFake
{
    std::set<uint32_t> gone;
    bool gamepad = true;
    Heard heard;
};

IListFake* s_listFake = nullptr;
HFrameImageList s_listIcons = {};

const GmProximityListWorld FAKE_PROXLIST_WORLD = {
    [](uint32_t agent) { return s_listFake->gone.count(agent) == 0; },
    [] { return s_listFake->gamepad; },
    [](uint32_t action, HFrameImageList* list, unsigned* cell) {
        *list = s_listIcons;
        (void)action;
        *cell = 0;
        return s_listIcons != HFrameImageList{};
    },
    [](uint32_t) { return 0u; },
};

// The rows' name labels: agent 10 a character, 11 an item on the ground, 12 a gadget; each name a
// text of its own (the character's 101, the item's 102, the gadget's 103, professions 104).
const GmNamePlateWorld FAKE_PROXLIST_NAMES = {
    [](uint32_t agent) { return agent == 10 ? 219u : agent == 11 ? 1024u : agent == 12 ? 512u : 0u; },
    [](uint32_t agent) { return agent == 10 ? TextEncodeString(101) : nullptr; },
    [](uint32_t agent) { return agent == 12 ? TextEncodeString(103) : nullptr; },
    [](uint32_t agent) { return agent == 11 ? TextEncodeString(102) : nullptr; },
    [](uint32_t) { return (const uint16_t*)nullptr; },
    [](uint32_t) { return 0u; },
    [](uint32_t, bool withLevel) { return withLevel ? TextEncodeString(105) : TextEncodeString(104); },
};

uintptr_t IProxSelectionRecorder(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == GM_PROXIMITY_SELECTED && s_listFake)
    {
        const GmProximityEntry& e = *(const GmProximityEntry*)wparam;
        s_listFake->heard.push_back("sel " + std::to_string(e.agent) + ":" + std::to_string(e.action));
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Rows of agents 1..count, each selected in turn up to `selected`.
GmProximitySelection IProxRows(unsigned count, int selected)
{
    GmProximitySelection s;
    for (unsigned agent = 1; agent <= count; ++agent)
        s.Add({agent, 2});
    while (s.selected != selected)
        s.Next();
    return s;
}

class GmProximityListTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        s_listFake = &m_fake;
        s_listIcons = UiImageListCreate(GM_PROXLIST_ART_TALK, 0, UI_ART_OP, UI_ART_FLAGS, Coord2u{32, 16}, Coord2u{64, 32}, 1);
        GmProximityListSetWorld(&FAKE_PROXLIST_WORLD);
        GmNamePlateWorldSetForTests(&FAKE_PROXLIST_NAMES);
        const unsigned recorder = FrameCreate(m_parent, 0, 0x7EEE0004, IProxSelectionRecorder, 0, nullptr);
        FrameRegisterMsg(recorder, GM_PROXIMITY_SELECTED);
        m_list = At(GmProximityListProc, {600, 300, 792, 428});
        uitest::s_log.clear();
    }
    void TearDown() override
    {
        if (FrameIsValid(m_list))
            FrameDestroy(m_list);
        GmProximityListSetWorld(nullptr);
        GmNamePlateWorldSetForTests(nullptr);
        HandleCloseSafe(s_listIcons);
        s_listFake = nullptr;
        UiFixture::TearDown();
    }
    void Enter(uint32_t agent, uint32_t action)
    {
        const GmProximityEntry e = {agent, action};
        FrameBroadcastMsg(GM_PROXIMITY_ENTERED, (uintptr_t)&e, 0);
        Step();
    }
    void Leave(uint32_t agent)
    {
        const GmProximityEntry e = {agent, 2};
        FrameBroadcastMsg(GM_PROXIMITY_LEFT, (uintptr_t)&e, 0);
        Step();
    }
    // The gamepad's keys as a physical key remapped to them.
    void Press(uint32_t key)
    {
        constexpr unsigned physical = 20;
        std::vector<uint32_t> table(KEYS);
        for (unsigned i = 0; i < KEYS; ++i)
            table[i] = i;
        table[physical] = key;
        FrameSetKeyRemapTable(KEYS, table.data());
        Key(physical);
        table[physical] = physical;
        FrameSetKeyRemapTable(KEYS, table.data());
    }
    Heard Take()
    {
        Heard heard = std::move(m_fake.heard);
        m_fake.heard.clear();
        for (const std::string& line : uitest::s_log)
            if (line.rfind("n7:", 0) == 0)
                heard.push_back(line);
        uitest::s_log.clear();
        return heard;
    }
    bool KeyIconShown() const { return FrameIsShown(FrameGetChild(m_list, GM_PROXLIST_CHILD_KEY_ICON)); }
    unsigned Rows() const
    {
        unsigned count = 0;
        const unsigned items = FrameGetChild(m_list, GM_PROXLIST_CHILD_ITEMS);
        for (uint32_t code = 0; code < 16; ++code)
            count += CtlFrameListGetItemFrameId(items, code) != 0;
        return count;
    }

    IListFake m_fake;
    unsigned m_list = 0;
};

} // namespace

TEST(GmProximitySelectionTest, TheSelectionAfterARowLeaves)
{
    struct Case
    {
        unsigned rows;
        int selected;
        uint32_t leaving;
        int expectSelected;       // index after the removal
        uint32_t expectAgent;     // 0: none
        bool expectBroadcast;
    };
    const Case cases[] = {
        {3, 1, 2, 1, 3, true},   // the second leaves: the former third is the new second
        {3, 2, 3, 1, 2, true},   // the last leaves: the new last
        {1, 0, 1, -1, 0, true},  // the only row leaves: {0, 0}
        {3, 2, 1, 1, 3, false},  // a row before the selection: the same agent stays selected
        {3, 0, 3, 0, 1, false},  // a row after it: nothing changes
        {3, 1, 9, 1, 2, false},  // an agent not listed: nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.selected) + " selected, agent " +
                     std::to_string(c.leaving) + " leaves");
        GmProximitySelection s = IProxRows(c.rows, c.selected);
        const GmProximitySelection::Change change = s.Remove(c.leaving);
        EXPECT_EQ(s.selected, c.expectSelected);
        EXPECT_EQ(s.Selected() ? s.Selected()->agent : 0u, c.expectAgent);
        EXPECT_EQ(change.broadcast, c.expectBroadcast);
    }
    // Codes count up and are not reused.
    GmProximitySelection s = IProxRows(2, 0);
    s.Remove(2);
    s.Add({7, 3});
    EXPECT_EQ(s.rows.back().code, 2u);
}

TEST_F(GmProximityListTest, RowsFollowTheTrackerAndTheKeysSelectAndInteract)
{
    Enter(10, 2);
    EXPECT_EQ(Take(), Heard{"sel 10:2"}); // the first row is selected at once
    EXPECT_FALSE(KeyIconShown());         // one row: no icon of the next key
    Press(GM_PROXLIST_KEY_NEXT);
    EXPECT_EQ(Take(), Heard{"sel 10:2"}); // 0 modulo 1: selected again
    Enter(11, 3);
    Enter(12, 5);
    EXPECT_EQ(Take(), Heard{});
    EXPECT_EQ(Rows(), 3u);
    EXPECT_TRUE(KeyIconShown());
    Press(GM_PROXLIST_KEY_NEXT);
    Press(GM_PROXLIST_KEY_NEXT);
    Press(GM_PROXLIST_KEY_NEXT);
    EXPECT_EQ(Take(), (Heard{"sel 11:3", "sel 12:5", "sel 10:2"}));

    // The interact key asks the parent to act on the selected agent...
    uint32_t asked[2] = {};
    uitest::s_onNotify = [&](const FrameNotifyMsg& n) {
        if (n.notifyId == GM_PROXLIST_NOTIFY_PERFORM && n.lparam)
            asked[0] = ((const GmProximityEntry*)n.lparam)->agent, asked[1] = ((const GmProximityEntry*)n.lparam)->action;
    };
    Press(GM_PROXLIST_KEY_INTERACT);
    EXPECT_EQ(asked[0], 10u);
    EXPECT_EQ(asked[1], 2u);
    // ...but not for one whose view has just gone.
    m_fake.gone.insert(10);
    asked[0] = 0;
    Take();
    Press(GM_PROXLIST_KEY_INTERACT);
    EXPECT_EQ(Take(), Heard{});
    EXPECT_EQ(asked[0], 0u);

    // The selected row leaves: its place goes to the next one. Without the gamepad the next
    // key's icon hides, two rows or not.
    m_fake.gamepad = false;
    Leave(10);
    EXPECT_EQ(Take(), Heard{"sel 11:3"});
    EXPECT_EQ(Rows(), 2u);
    EXPECT_FALSE(KeyIconShown());
    Leave(11);
    Leave(12);
    EXPECT_EQ(Take(), (Heard{"sel 12:5", "sel 0:0"}));
    EXPECT_EQ(Rows(), 0u);
}

TEST_F(GmProximityListTest, GoingWithASelectionBroadcastsNone)
{
    Enter(20, 5);
    Take();
    FrameDestroy(m_list);
    Step();
    EXPECT_EQ(Take(), Heard{"sel 0:0"});
}

// Each row names its agent with the agent name label in text style 7: a character to talk to with
// its professions (no level), an item or a gadget by its own name, the item's being the name of
// the item the agent shows.
TEST_F(GmProximityListTest, RowsNameTheirAgentsWithTheNameLabel)
{
    Enter(10, 2);
    Enter(11, 3);
    Enter(12, 5);
    Steps(3);
    const unsigned items = FrameGetChild(m_list, GM_PROXLIST_CHILD_ITEMS);
    auto line = [&](uint32_t code, uint32_t which) {
        const unsigned label = FrameGetChild(CtlFrameListGetItemFrameId(items, code), 1);
        return label ? FrameGetChild(label, which) : 0u;
    };
    auto coded = [&](unsigned text) {
        TArray<char16_t> words;
        FrameSendMsg(text, 88, 0, (uintptr_t)&words);
        std::vector<uint16_t> w(words.Ptr(), words.Ptr() + words.Count());
        w.push_back(0);
        const uint16_t* at = w.data();
        return words.Count() ? CodedSegmentForm(CodedReadSegment(at)) : std::string();
    };
    const struct
    {
        uint32_t code, styles;
        std::string name, professions;
    } rows[] = {
        {0, GM_NAME_PLATE_STYLE_PLAYER_NAMES | GM_NAME_PLATE_STYLE_NO_LEVEL, "T101", "T104"},
        {1, GM_NAME_PLATE_STYLE_NO_LEVEL, "T102", "T1"},
        {2, GM_NAME_PLATE_STYLE_NO_LEVEL, "T103", "T1"},
    };
    for (const auto& r : rows)
    {
        const unsigned label = FrameGetChild(CtlFrameListGetItemFrameId(items, r.code), 1);
        ASSERT_TRUE(label && FrameHasClass(label, GmNamePlateProc)) << r.code;
        EXPECT_EQ(FrameTestStyles(label, 0xFFFFFFFF) & 0xF000, r.styles) << r.code;
        EXPECT_EQ(coded(line(r.code, GM_NAME_PLATE_CHILD_NAME)), r.name) << r.code;
        EXPECT_EQ(coded(line(r.code, GM_NAME_PLATE_CHILD_PROFESSIONS)), r.professions) << r.code;
        EXPECT_EQ(FrameGetTextHeight(line(r.code, GM_NAME_PLATE_CHILD_NAME)), FrameTextStyleGetHeight(7)) << r.code;
    }
    EXPECT_NE(FrameTextStyleGetHeight(7), FrameTextStyleGetHeight(0)); // the style tells
}
