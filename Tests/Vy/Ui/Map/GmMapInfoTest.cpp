// The world map's information panel: the wedge towards the pin by where the pin lies, and the
// panel of a guild hall with a fake game: its form without a district picker, its destination,
// Travel told to the parent and Cancel closing it.
#include "Tests/Vy/Ui/Map/GmMapLayerTestSupport.h"
#include "Vy/Ui/Map/GmMapInfo.h"

#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlMissionImage.h"
#include "Vy/Ui/Controls/UiTabard.h"

#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/FrameGamepadLocal.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using namespace maptest;

std::vector<uint16_t> Indices(const GmMapInfoWedge& w)
{
    return std::vector<uint16_t>(w.indices, w.indices + w.indexCount);
}

// Content (0, 0)-(200, 100): the inner rectangle runs from (5, 4) to (196, 103).
TEST(GmMapInfoWedgeOf, TrianglesByWhereThePinLies)
{
    const Rect content{0, 0, 200, 100};
    const struct
    {
        Vec2 pin;
        std::vector<uint16_t> indices;
    } cases[] = {
        {{100, 50}, {}},                       // inside
        {{100, 102}, {}},                      // above the content's top, inside the art's edge
        {{100, 150}, {0, 2, 1}},               // above
        {{100, -20}, {0, 2, 1}},               // below
        {{250, 50}, {0, 1, 3}},                // right
        {{2, 50}, {0, 1, 3}},                  // left of the inner edge
        {{300, 200}, {0, 2, 1, 0, 1, 3}},      // diagonal
    };
    for (const auto& c : cases)
        EXPECT_EQ(Indices(GmMapInfoWedgeOf(content, c.pin)), c.indices) << c.pin.x << "," << c.pin.y;

    // Up and to the right: the near corner is the inner top right, the far ones the other ends.
    const GmMapInfoWedge w = GmMapInfoWedgeOf(content, {300, 200});
    const Vec2 expected[4] = {{300, 200}, {196, 103}, {5, 103}, {196, 4}};
    for (unsigned k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(w.vertices[k].x, expected[k].x) << k;
        EXPECT_FLOAT_EQ(w.vertices[k].y, expected[k].y) << k;
    }
    // Down and to the left: near is the inner bottom left.
    const GmMapInfoWedge d = GmMapInfoWedgeOf(content, {-50, -50});
    EXPECT_FLOAT_EQ(d.vertices[1].x, 5);
    EXPECT_FLOAT_EQ(d.vertices[1].y, 4);
    EXPECT_FLOAT_EQ(d.vertices[2].x, 196);
    EXPECT_FLOAT_EQ(d.vertices[3].y, 103);
}

class GmMapInfoTest : public MapLayerFixture
{
protected:
    void TearDown() override
    {
        InContext([this] {
            if (m_panel && FrameIsValid(m_panel))
                FrameDestroy(m_panel);
        });
        MapLayerFixture::TearDown();
        FrameFormResetForTests();
    }
    // The panel's forms as the realm serves them, for tests that press its children.
    void LoadForms()
    {
        const std::string forms = m_forms.File("forms.txt");
        WriteFileBytes(forms, uicontent::Utf16File(uicontent::MapInfoFormText()));
        FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
    }
    // The panel of mission 7 (pin (10, 10)) at a rectangle, after a frame.
    void OpenPanel(const Rect& r)
    {
        const GmMapInfoCreate create{7, 10, 10};
        m_panel = At(GmMapInfoProc, r, 0, (uintptr_t)&create, 6);
        Step();
    }
    unsigned m_panel = 0;
    TempDir m_forms;
};

TEST_F(GmMapInfoTest, AGuildHallHasNoDistrictPickerAndTravelsToItself)
{
    m_game.row.type = 4; // a guild hall
    m_game.row.world = 1;
    const GmMapInfoCreate create{7, 10, 10};
    m_panel = At(GmMapInfoProc, {300, 300, 620, 600}, 0, (uintptr_t)&create, 6);
    Step();
    ASSERT_TRUE(m_panel);
    EXPECT_FALSE(FrameGetChild(m_panel, GM_MAP_INFO_CHILD_DISTRICT));
    EXPECT_FALSE(FrameGetChild(m_panel, GM_MAP_INFO_CHILD_PORTS));
    for (uint32_t code : {GM_MAP_INFO_CHILD_TITLE, GM_MAP_INFO_CHILD_DESC, GM_MAP_INFO_CHILD_THUMB,
                          GM_MAP_INFO_CHILD_TRAVEL, GM_MAP_INFO_CHILD_CANCEL})
        EXPECT_TRUE(FrameGetChild(m_panel, code)) << code;
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_panel, GM_MAP_INFO_CHILD_TABARD))); // no owner
    // A window of the game's skin with a title band, no inner spacing and a grip that widens it:
    // its edges 9, 10, 9 and 3, the top 20 more for the band.
    Rect insets{};
    InContext([&] { insets = IFrameInsets(IFrameGet(m_panel)); });
    EXPECT_EQ((std::vector<float>{insets.x0, insets.y0, insets.x1, insets.y1}), (std::vector<float>{9, 10, 9, 23}));
    // The thumbnail sits in the border child without a panel of its own.
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(m_panel, GM_MAP_INFO_CHILD_THUMB), UI_MISSION_IMAGE_STYLE_NO_PANEL));
    // A description longer than its box scrolls: the text is the page of a view.
    EXPECT_TRUE(CtlViewGetPageFrame(FrameGetChild(m_panel, GM_MAP_INFO_CHILD_DESC)));

    GmMapTravelDestination d{};
    InContext([&] { FrameSendMsg(m_panel, GM_MAP_INFO_MSG_DESTINATION, (uintptr_t)&d, 0); });
    EXPECT_EQ(d.mission, 7u);
    EXPECT_EQ(d.district, 0);

    ctltest::s_log.clear();
    InContext([&] { FrameNotifyParent(FrameGetChild(m_panel, GM_MAP_INFO_CHILD_TRAVEL), 7, 0, 0); });
    EXPECT_EQ(ctltest::s_log, (ctltest::Log{"n7:6:0"}));
    InContext([&] { FrameNotifyParent(FrameGetChild(m_panel, GM_MAP_INFO_CHILD_CANCEL), 7, 0, 0); });
    Step();
    EXPECT_FALSE(FrameIsValid(m_panel));
}

// An alliance-controlled location held by an alliance: the tabard shows that alliance's cape in
// its own framed child (insets left 8, bottom 5, right 8, top 8), and the thumbnail has its border
// child drawn over it. Without an owner the tabard stays hidden and empty.
TEST_F(GmMapInfoTest, AnOwnedLocationShowsItsOwnersTabard)
{
    m_game.row.type = 4;
    m_game.row.factionThreshold = 5; // alliance-controlled, key 5
    GuildCliLocation owner{};
    owner.key = 5;
    for (uint32_t k = 0; k < GUILD_EMBLEM_WORDS; ++k)
        owner.emblem[k] = k + 1;
    struct
    {
        bool owned;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases)
    {
        if (c.owned)
            m_game.owner = owner;
        else
            m_game.owner.reset();
        OpenPanel({300, 300, 620, 600});
        ASSERT_TRUE(m_panel);
        const unsigned tabard = FrameGetChild(m_panel, GM_MAP_INFO_CHILD_TABARD);
        ASSERT_TRUE(tabard);
        EXPECT_EQ(FrameIsShown(tabard), c.owned);
        EXPECT_EQ(UiTabardGetIdForTests(tabard) != 0, c.owned);
        Rect insets{};
        int32_t borderDepth = -1;
        InContext([&] {
            insets = IFrameInsets(IFrameGet(tabard));
            if (const unsigned border = FrameGetChild(m_panel, GM_MAP_INFO_CHILD_BORDER))
                borderDepth = IFrameGet(border)->relation.depth;
        });
        EXPECT_EQ((std::vector<float>{insets.x0, insets.y0, insets.x1, insets.y1}),
                  (std::vector<float>{8, 5, 8, 8}));
        EXPECT_EQ(borderDepth, 2);
        // The frame's art lies under the cape, on a layer that shows without the keyboard focus,
        // from the cape out to the tabard's edges.
        if (c.owned)
        {
            const Rect outer = FrameGetOuterRect(tabard);
            const std::string x1 = std::to_string((int)(outer.x1 - outer.x0 - 8));
            const std::string y1 = std::to_string((int)(outer.y1 - outer.y0 - 5));
            std::vector<std::string> frames;
            for (const std::string& line : Redraw(tabard))
                if (line.rfind("nine:175175:", 0) == 0)
                    frames.push_back(line.substr(line.find('@')));
            EXPECT_EQ(frames, (std::vector<std::string>{"@1:-8,-5," + x1 + "," + y1}));
        }
        InContext([&] { FrameDestroy(m_panel); });
        Step();
    }
}

// With a gamepad the panel is one group for its navigation.
TEST_F(GmMapInfoTest, AGamepadNavigatesWithinThePanel)
{
    InContext([] { FrameGamepadEnable(); });
    m_game.row.type = 4; // a guild hall: the smallest panel
    const GmMapInfoCreate create{7, 10, 10};
    m_panel = At(GmMapInfoProc, {300, 300, 620, 600}, 0, (uintptr_t)&create, 6);
    Step();
    ASSERT_TRUE(m_panel);
    uint32_t flags = 0;
    InContext([&] { flags = IFrameGet(m_panel)->gamepad.flags; });
    EXPECT_EQ(flags & FRAME_GAMEPAD_NAV_CONTAINER, FRAME_GAMEPAD_NAV_CONTAINER);
    InContext([] { IFrameGamepad().support = false; });
}

} // namespace

namespace
{

// A port of world 1 (mission 7); the ports reached by sea: mission 500 of world 2, mission 501
// of world 1 itself and mission 502 of world 3, all visited; the list holds 500 and then 502.
GmMapMissionRow IPortRow(uint32_t mission)
{
    GmMapMissionRow row{};
    row.successor = MISSIONS;
    row.type = 1;
    row.pinX = row.pinY = 100;
    row.world = mission == 500 ? 2 : mission == 502 ? 3 : 1;
    row.flags = mission == 7 ? (uint32_t)GM_MAP_MISSION_NO_TRAVEL : 0u;
    row.nameText = 1;
    return row;
}

const std::vector<uint32_t> kPortsVisited = [] {
    std::vector<uint32_t> bits(20, 0);
    bits[500 / 32] |= 1u << (500 % 32);
    bits[501 / 32] |= 1u << (501 % 32);
    bits[502 / 32] |= 1u << (502 % 32);
    return bits;
}();

GmMapWorld IPortWorld()
{
    GmMapWorld w = kLayerGame;
    w.missionRow = [](uint32_t mission, GmMapMissionRow* out) {
        *out = IPortRow(mission);
        return mission < MISSIONS;
    };
    w.chapterPort = [](unsigned chapter) -> uint32_t {
        return chapter == 1 ? 500 : chapter == 2 ? 501 : chapter == 0 ? 502 : MISSIONS;
    };
    w.visitedMaps = [] { return CharBitSet{kPortsVisited.data(), (unsigned)kPortsVisited.size()}; };
    return w;
}
const GmMapWorld kPortWorld = IPortWorld();

// The port list holds the other world's port only, selected as the destination; picking another
// port makes it the destination with the district back to any.
TEST_F(GmMapInfoTest, APortListsTheOtherWorldsPortsAndTheChoiceIsTheDestination)
{
    GmMapSetWorld(&kPortWorld);
    OpenPanel({300, 300, 620, 700});
    ASSERT_TRUE(m_panel);
    const unsigned list = FrameGetChild(m_panel, GM_MAP_INFO_CHILD_PORTS);
    ASSERT_TRUE(list);
    EXPECT_TRUE(FrameGetChild(m_panel, GM_MAP_INFO_CHILD_PORTS_CAPTION));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, 500));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 501)); // the location's own world
    GmMapTravelDestination d{};
    InContext([&] { FrameSendMsg(m_panel, GM_MAP_INFO_MSG_DESTINATION, (uintptr_t)&d, 0); });
    EXPECT_EQ(d.mission, 500u);
    EXPECT_EQ(d.district, 0);

    InContext([&] { FrameNotifyParent(list, 9, 7, 0); });
    InContext([&] { FrameSendMsg(m_panel, GM_MAP_INFO_MSG_DESTINATION, (uintptr_t)&d, 0); });
    EXPECT_EQ(d.mission, 7u);
    EXPECT_EQ(d.district, 0);
}

// The ports are bulleted items in a scrolling view on the plain panel (its margins 6, 4, 6, 4):
// a press on a port marks its bullet (image 0, the others image 1) and makes it the
// destination; a double click on it travels.
TEST_F(GmMapInfoTest, APortIsPickedByItsBulletedItemAndADoubleClickTravels)
{
    GmMapSetWorld(&kPortWorld);
    LoadForms();
    OpenPanel({300, 300, 620, 700});
    ASSERT_TRUE(m_panel);
    const unsigned list = FrameGetChild(m_panel, GM_MAP_INFO_CHILD_PORTS);
    ASSERT_TRUE(CtlViewGetPageFrame(list));
    Rect insets{};
    InContext([&] { insets = IFrameInsets(IFrameGet(list)); });
    EXPECT_EQ((std::vector<float>{insets.x0, insets.y0, insets.x1, insets.y1}), (std::vector<float>{6, 4, 6, 4}));

    const auto bulletImages = [&] {
        std::vector<uint32_t> images;
        for (uint32_t port : {500u, 502u})
        {
            CtlImageListRec image{{}, 99};
            const unsigned item = CtlFrameListGetItemFrameId(list, port);
            if (const unsigned bullet = item ? FrameGetChild(item, UI_BULLET_ITEM_CHILD_BULLET) : 0)
                CtlImageListGetImage(bullet, &image);
            HandleCloseSafe(image.imageList);
            images.push_back(image.imageIndex);
        }
        return images;
    };
    const auto destination = [&] {
        GmMapTravelDestination d{};
        InContext([&] { FrameSendMsg(m_panel, GM_MAP_INFO_MSG_DESTINATION, (uintptr_t)&d, 0); });
        return d.mission;
    };
    EXPECT_EQ(bulletImages(), (std::vector<uint32_t>{0, 1})); // the first port chosen at the start
    EXPECT_EQ(destination(), 500u);

    const Rect second = FrameGetOuterRect(CtlFrameListGetItemFrameId(list, 502));
    ASSERT_GT(second.y1, second.y0);
    const float x = (second.x0 + second.x1) / 2, y = (second.y0 + second.y1) / 2;
    Click(x, y);
    Step();
    EXPECT_EQ(bulletImages(), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(destination(), 502u);
    EXPECT_EQ(Take({"n7"}), ctltest::Log{}); // one press: no travel

    Click(x, y, true);
    Step();
    EXPECT_EQ(Take({"n7"}), (ctltest::Log{"n7:6:0"}));
}

} // namespace
