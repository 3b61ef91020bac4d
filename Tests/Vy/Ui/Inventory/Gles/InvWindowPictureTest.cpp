// The inventory's windows as the player sees them: under the private X server, through the
// graphics core and the OpenGL ES 3 back end on the X11 main window, read back against the golden
// picture a reference program draws from the scene's values with raw OpenGL ES, not through the
// windows (Tools/UiGolden/MakeInventoryGoldens, scripts/make-inventory-goldens).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932 of the window's).
//
// The bag window (Tests/Support/Ui/BagWindowScene.h): the backpack's seven empty slots in rows of
// five over the window's translucent panel and its edge, each slot the item image's frame and
// overlay cells. The item client is filled by the realm's codec inside the window's context.
// Within 2 everywhere on Mesa. The panel drawn opaque changes 8,326 pixels; a top margin one unit
// off 1,512 and an edge of another colour 435, both inside the allowance: the edge's four sides
// and the grid's left and bottom ends are probed as well.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Ui/Inventory/InvRules.h"
#include "Vy/Ui/Inventory/Inventory.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Vy/Const/Const.h"
#include "Vy/Pref/Pref.h"

#include "Tests/Support/GameClients.h"
#include "Tests/Support/GameSession.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/BagWindowScene.h"
#include "Tests/Support/Ui/UiContent.h"

#include <memory>
#include <string>
#include <tuple>

using namespace Realm;

namespace
{

namespace bag = bagwindowscene;

struct IInvShot
{
    frwin::GroundFrame ground;
    std::unique_ptr<GameSession> session;
    unsigned window = 0;
};

IInvShot* s_shot = nullptr;

void IMakeGround(uint32_t clear)
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    s_shot->ground.clear = clear;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    s_shot->session = std::make_unique<GameSession>(std::map<uint32_t, GameSession::Formatter>{},
                                                    GameSession::Home::LIVE_CONTEXT);
}

void IBuildBag()
{
    IMakeGround(bag::CLEAR);
    GameSession& s = *s_shot->session;
    // The player's inventory and its backpack: bag kind 1, no bag item.
    EXPECT_TRUE(s.Send(0x144, {W(bag::INVENTORY), W(0)}));
    EXPECT_TRUE(s.Send(0x13f, {W(bag::INVENTORY), W(1), W(bag::BAG_SLOT), W(bag::BAG_ID), W(bag::SLOTS), W(0)}));
    EXPECT_EQ(s.ErrorLines(), 0u);
    s_shot->window = FrameCreate(s_shot->ground.frame, 0x300, 1, InvBagProc, bag::BAG_SLOT, nullptr);
    FrameSetRect(s_shot->window, {bag::BAG_X, bag::BAG_Y}, {bag::BAG_WIDTH, bag::BAG_HEIGHT});
}

class InvWindowPicture : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        GameClientsRegisterOnce();
        UiWindowFixture::SetUp();
        if (m_started)
            s_shot = &m_shot;
    }

    void TearDown() override
    {
        UiWindowFixture::TearDown();
        m_shot.session.reset();
        CtlShutdown();
        s_shot = nullptr;
    }

    IInvShot m_shot;
};

} // namespace

TEST_F(InvWindowPicture, ABagWindowShowsItsSlotsInRowsOfFiveOverItsPanel)
{
    for (const bag::art::Art& art : {bag::art::FRAME_ART, bag::art::OVERLAY_ART})
        m_archive.Put(art.file, uicontent::Tga32(art.width, art.height, bag::art::ArtTexels(art)));
    ShowAndCapture(&m_shot.ground, bag::WIDTH, bag::HEIGHT, IBuildBag);
    PngWrite(TestOutputFile("InvBagWindow.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_INVENTORY_GOLDEN_DIR, "InvBagWindow.png",
                                                    "VY_REMAKE_INVENTORY_GOLDEN"));
    // The edge is thin beside the allowance: its four sides are probed clear of the slots.
    const float x0 = bag::BAG_X, y0 = bag::BAG_Y, x1 = x0 + bag::BAG_WIDTH - 1, y1 = y0 + bag::BAG_HEIGHT - 1;
    for (const auto& [x, y] : {std::pair{x0, y0 + 2}, {x1, y0 + 2}, {x0 + 100, y0}, {x0 + 44, y1}})
    {
        const uint32_t got = m_shot.ground.picture.At(x, y);
        EXPECT_TRUE(frwin::ColorNear(got, bag::EDGE_SEEN)) << x << "," << y << ": " << frwin::ColorHex(got);
    }
    // So is a margin one unit off: the grid's left and bottom ends are probed, the slots' overlay
    // border on them and the panel just outside.
    const uint32_t border = bag::art::CellColour(1, 0), panel = bag::Over(bag::PANEL, bag::CLEAR);
    const float left = x0 + bag::MARGIN, bottom = y0 + bag::MARGIN;
    for (const auto& [x, y, want] : {std::tuple{left, bottom + 20, border}, {left - 1, bottom + 20, panel},
                                     {left + 20, bottom, border}, {left + 20, bottom - 1, panel}})
    {
        const uint32_t got = m_shot.ground.picture.At(x, y);
        EXPECT_TRUE(frwin::ColorNear(got, want)) << x << "," << y << ": " << frwin::ColorHex(got);
    }
}

namespace
{

constexpr uint32_t PANEL_CLEAR = 0xFF102030;
unsigned s_helmMenu = 0;

// The equipment panel of nobody shown yet: the visibility menus of the player's character with no
// display flags, the helm's among them (state 3, hidden).
void IBuildEquipment()
{
    IMakeGround(PANEL_CLEAR);
    s_shot->window = FrameCreate(s_shot->ground.frame, 0x300, INV_CHILD_EQUIPMENT, InvEquipmentProc, 0, nullptr);
    const Vec2 size = FrameMeasureUnbounded(s_shot->window);
    FrameSetRect(s_shot->window, {0, 0}, size);
    s_helmMenu = FrameGetChild(s_shot->window, INV_EQUIP_CHILD_VIS_FIRST + 1);
}

} // namespace

// A visibility menu shows its state's icon (PaintVisibilityIcons): the helm hidden is the eye
// struck through in red over the menu's background.
TEST_F(InvWindowPicture, AVisibilityMenuShowsItsStatesIcon)
{
    ShowAndCapture(&m_shot.ground, bag::WIDTH, bag::HEIGHT, IBuildEquipment);
    PngWrite(TestOutputFile("InvVisibilityMenu.png"), m_shot.ground.picture.Rgb());
    ASSERT_NE(s_helmMenu, 0u);
    const Rect menu = FrameGetOuterRect(s_helmMenu);
    ASSERT_FLOAT_EQ(menu.x1 - menu.x0, 24);
    ASSERT_FLOAT_EQ(menu.y1 - menu.y0, 24);
    // Inside the stroke, and on the upper and lower lids in their plain (not highlighted) grey:
    // another state's icon has no stroke, the highlighted one gold lids.
    const struct
    {
        float x, y;
        uint32_t want;
    } probes[] = {{12, 11, 0xD03020}, {12, 16, 0xD0D0D0}, {12, 5, 0xD0D0D0}};
    for (const auto& p : probes)
    {
        const uint32_t got = m_shot.ground.picture.At(menu.x0 + p.x, menu.y0 + p.y);
        EXPECT_TRUE(frwin::ColorNear(got, p.want)) << p.x << "," << p.y << ": " << frwin::ColorHex(got);
    }
}

// The panel is its art stretched over the whole panel, under the slots: the rim along every side
// and the fill inside. A panel that shows nobody yet is not the player's own character's: it
// takes the other art, the hero's (the own character's has a warm fill).
TEST_F(InvWindowPicture, TheEquipmentPanelIsItsArtStretchedOverThePanel)
{
    ShowAndCapture(&m_shot.ground, bag::WIDTH, bag::HEIGHT, IBuildEquipment);
    PngWrite(TestOutputFile("InvEquipmentPanel.png"), m_shot.ground.picture.Rgb());
    ASSERT_NE(m_shot.window, 0u);
    const Rect r = FrameGetOuterRect(m_shot.window);
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    ASSERT_GT(w, 64.0f);
    ASSERT_GT(h, 64.0f);
    // The art's 2-texel rim is at least 2 units wide once stretched: probed one unit in.
    const uint32_t rim = uicontent::EQUIPMENT_PANEL_RIM & 0xFFFFFF, fill = uicontent::EQUIPMENT_PANEL_HERO_FILL & 0xFFFFFF;
    const struct
    {
        float x, y;
        uint32_t want;
    } probes[] = {{1, h / 2, rim}, {w - 2, h / 2, rim}, {w / 2, 1, rim}, {w / 2, h - 2, rim},
                  {w * 0.28f, h * 0.25f, fill}};
    for (const auto& p : probes)
    {
        const uint32_t got = m_shot.ground.picture.At(r.x0 + p.x, r.y0 + p.y);
        EXPECT_TRUE(frwin::ColorNear(got, p.want)) << p.x << "," << p.y << ": " << frwin::ColorHex(got);
    }
}

// An empty equip slot shows what goes there over its plate (PaintInvSlotBackgrounds): the helm's
// dome in the middle, the bare plate below its brim.
TEST_F(InvWindowPicture, AnEmptyEquipSlotShowsWhatGoesThere)
{
    ShowAndCapture(&m_shot.ground, bag::WIDTH, bag::HEIGHT, IBuildEquipment);
    PngWrite(TestOutputFile("InvEquipSlots.png"), m_shot.ground.picture.Rgb());
    ASSERT_NE(m_shot.window, 0u);
    const unsigned helm = FrameGetChild(m_shot.window, INV_EQUIP_CHILD_FIRST + 4);
    ASSERT_NE(helm, 0u);
    const Rect r = FrameGetOuterRect(helm);
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    ASSERT_GT(w, 20.0f);
    // Cell texels (from the top) to frame points (y up).
    const auto at = [&](float x, float y)
    { return m_shot.ground.picture.At(r.x0 + w * x / 52, r.y0 + h * (1 - y / 64)); };
    const uint32_t shape = uicontent::INV_SLOT_SHAPE & 0xFFFFFF,
                   plate = uicontent::INV_SLOT_PLATE & 0xFFFFFF;
    for (const auto& [x, y, want] : {std::tuple{26.0f, 27.0f, shape},
                                     {26.0f, 36.0f, shape},
                                     {26.0f, 52.0f, plate},
                                     {8.0f, 24.0f, plate}})
    {
        const uint32_t got = at(x, y);
        EXPECT_TRUE(frwin::ColorNear(got, want)) << x << "," << y << ": " << frwin::ColorHex(got);
    }
}

namespace
{

unsigned s_salvage = 0;
constexpr uint32_t FORMULA = 5;

// A salvage of a stack of ore (item 100, with a formula: it yields materials) without components,
// the kit item 101: only the materials option, chosen, shown without an item.
void IBuildSalvage()
{
    IMakeGround(PANEL_CLEAR);
    GameSession& s = *s_shot->session;
    EXPECT_TRUE(s.Send(0x144, {W(bag::INVENTORY), W(0)}));
    EXPECT_TRUE(s.Send(0x13f, {W(bag::INVENTORY), W(1), W(bag::BAG_SLOT), W(bag::BAG_ID), W(bag::SLOTS), W(0)}));
    for (const auto& [item, type, quantity] : {std::tuple{100u, 11u, 10u}, {101u, 4u, 1u}})
    {
        EXPECT_TRUE(s.Send(0x161, {W(item), W(0x1000), W(type), W(0), W(0), W(FORMULA), W(0), W(0), W(10), W(0), W(quantity),
                                   T(std::u16string(1, (char16_t)0x1F4)), W(0)}));
        EXPECT_TRUE(s.Send(0x13e, {W(bag::INVENTORY), W(item), W(bag::BAG_ID), W(item - 100)}));
    }
    EXPECT_EQ(s.ErrorLines(), 0u);
    static const uint32_t s_words[6] = {100, 0, 0, 0, 100, 101};
    s_salvage = FrameCreate(s_shot->ground.frame, 0x300, 4, InvSalvageProc, (uintptr_t)s_words, nullptr);
    FrameSetRect(s_salvage, {100, 100}, {420, 360});
}

} // namespace

// The materials show their picture twice: the window's icon while they are chosen and the option's
// own picture in place of an item (PaintSalvageMaterials: the slate lump in the middle).
TEST_F(InvWindowPicture, TheSalvageWindowPicturesTheMaterials)
{
    ShowAndCapture(&m_shot.ground, bag::WIDTH, bag::HEIGHT, IBuildSalvage);
    PngWrite(TestOutputFile("InvSalvage.png"), m_shot.ground.picture.Rgb());
    ASSERT_NE(s_salvage, 0u);
    const unsigned icon = FrameGetChild(s_salvage, INV_SALVAGE_CHILD_ICON);
    const unsigned entry = CtlFrameListGetItemFrameId(FrameGetChild(s_salvage, INV_SALVAGE_CHILD_OPTIONS), 3);
    ASSERT_NE(icon, 0u);
    ASSERT_NE(entry, 0u);
    const Rect at = FrameGetOuterRect(icon), option = FrameGetOuterRect(entry);
    EXPECT_FLOAT_EQ(at.x1 - at.x0, 32);
    constexpr uint32_t SLATE = 0x687884;
    for (const auto& [x, y] : {std::pair{(at.x0 + at.x1) / 2, (at.y0 + at.y1) / 2}, {option.x0 + 26, option.y1 - 32}})
    {
        const uint32_t got = m_shot.ground.picture.At(x, y);
        EXPECT_TRUE(frwin::ColorNear(got, SLATE)) << x << "," << y << ": " << frwin::ColorHex(got);
    }
}
