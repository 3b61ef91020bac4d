// The tabard designer as a guild's leader sees it: under the private X server, through the graphics
// core and the OpenGL ES 3 back end on the X11 main window, the page of the scene
// (Tests/Support/Ui/TabardScene.h) read back against the golden picture that a reference program
// draws from the scene's values with raw OpenGL ES, not through the page (Tools/UiGolden,
// scripts/make-tabard-golden).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932 of the window's).
//
// The scene: the content's forms lay the page and its pickers out (the page a little larger than
// its forms' default size); the guild's leader with the guild's own tabard as the design and no
// gold; the guild
// client is told of the guild and the membership as its messages arrive unpacked, the page gets
// the service record. No character is controlled (the doll shows nothing) and no font is loaded
// (no text shows): what is drawn is the buttons' faces, the check marks of the colour slots, the
// swatches in their colours, the brightness slider, the emblem entries (their pictures tinted on
// the layout art's background, framed, the selected one highlighted) in their view with its scroll
// bar, the image buttons and the price's coin. The emblem entries match within 2 but for a few
// corner pixels; the stretched art of the slider and the scroll bar's track shows its ramps half
// a texel aside (with the corner pixels, 2,651 differ). The page's margin 8 instead of 6 changes
// 9,965 pixels, the swatches in one row 9,099, the emblems scrolled a column off 12,288, scrolled
// to put the selection mid-view 15,371, the view without its scroll bar 7,163, emblem pictures
// left at their file's alpha (not unpacked) 11,459. A pressed slot button or swatch changes fewer
// pixels than the allowance (as does the zoom button a unit off, 42): the marks that tell the
// current slot and the selected swatch's edge are probed as well.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Ui/Vendor/Vendor.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstSmall.h"
#include "Vy/Guild/GuildCli.h"
#include "Vy/Guild/GuildCliLocal.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"

#include "Base/Rtl/Prop.h"
#include "Net/Msg/Msg.h"

#include "Tests/Support/DdsWriter.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/TabardScene.h"
#include "Tests/Support/Ui/UiContent.h"

#include <cstring>
#include <vector>

namespace
{

namespace scene = tabardscene;

// The guild client's messages as it receives them unpacked: the guild's short record (288) and
// the player's own guild (280).
struct IShortInfo
{
    uint32_t id, guildId;
    uint8_t guid[16];
    char16_t name[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t status;
    uint32_t emblem[GUILD_EMBLEM_WORDS];
    uint32_t faction, points, flags;
};
struct IOwnGuild
{
    uint32_t id, guildId;
    uint8_t guid[16];
    uint32_t rank;
};

// The size the guild client unpacks a received message to.
unsigned IUnpackedSize(uint32_t id)
{
    unsigned count = 0;
    const MsgSendDesc* descs = GuildCliGetRecvDescs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (descs[i].cmds[0] == id)
            return MsgFieldsGetSize(descs[i].cmds, descs[i].count, 0xFFFF);
    return 0;
}

struct ITabardShot
{
    frwin::GroundFrame ground;
    void* contexts[4] = {};
};

ITabardShot* s_shot = nullptr;

constexpr PropSlot IC_SLOTS[4] = {PROP_SLOT_GUILD, PROP_SLOT_ITEM, PROP_SLOT_CHARACTER,
                                  PROP_SLOT_MISSION};

void IBuild()
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    FrameLoadFormFile(CTestArchive::Name(uicontent::FORM_FILE_ID).c_str());
    s_shot->contexts[0] = GuildCliContextCreate();
    s_shot->contexts[1] = ItemCliContextCreate();
    s_shot->contexts[2] = CharCliContextCreate();
    s_shot->contexts[3] = MissionCliContextCreate();
    for (unsigned i = 0; i < 4; ++i)
        PropSetSlot(IC_SLOTS[i], s_shot->contexts[i]);
    // The guild, then the player in it as its leader.
    IShortInfo info = {};
    info.id = 288;
    info.guildId = scene::GUILD;
    info.guid[0] = (uint8_t)scene::GUILD;
    memcpy(info.name, u"Wardens", sizeof(u"Wardens"));
    memcpy(info.tag, u"WRD", sizeof(u"WRD"));
    info.status = scene::GUILD_STAGE;
    memcpy(info.emblem, scene::TABARD, sizeof(info.emblem));
    GuildCliHandler(288)(&info, nullptr);
    IOwnGuild own = {280, scene::GUILD, {}, scene::RANK};
    own.guid[0] = (uint8_t)scene::GUILD;
    GuildCliHandler(280)(&own, nullptr);

    s_shot->ground.clear = scene::CLEAR;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    static const uintptr_t record[] = {CHAR_TRANSACTION_GUILD_TABARD, 0, scene::PRICE, 0, 0, 0};
    const unsigned page =
        FrameCreate(s_shot->ground.frame, 0, 1, VnGuildTabardProc, (uintptr_t)record, nullptr);
    FrameSetRect(page, {scene::PAGE_X, scene::PAGE_Y}, {scene::PAGE_W, scene::PAGE_H});
}

class VnGuildTabardWindow : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
    }

    void TearDown() override
    {
        if (m_started && frwin::s_device)
            evtest::IRunInContext(
                []
                {
                    for (PropSlot slot : IC_SLOTS)
                        PropSetSlot(slot, nullptr);
                });
        UiWindowFixture::TearDown();
        GuildCliContextDestroy(m_shot.contexts[0]);
        ItemCliContextDestroy(m_shot.contexts[1]);
        CharCliContextDestroy(m_shot.contexts[2]);
        MissionCliContextDestroy(m_shot.contexts[3]);
        CtlShutdown();
        s_shot = nullptr;
    }

    ITabardShot m_shot;
};

} // namespace

TEST_F(VnGuildTabardWindow, TheLeadersDesignerShowsTheGuildsTabardInItsPickers)
{
    ASSERT_EQ(IUnpackedSize(288), sizeof(IShortInfo));
    ASSERT_EQ(IUnpackedSize(280), sizeof(IOwnGuild));
    for (unsigned emblem = 0; emblem < ConstGuildGetValidEmblemCount(); ++emblem)
        m_archive.Put(ConstGuildGetEmblem(emblem),
                      ddsfile::Argb(scene::EMBLEM_FILE_SIDE, scene::EMBLEM_FILE_SIDE,
                                    [emblem](unsigned x, unsigned y)
                                    { return scene::EmblemFileTexel(emblem, x, y); }));
    Show(m_shot.ground, scene::WIDTH, scene::HEIGHT, IBuild);
    if (HasFatalFailure())
        return;
    PngWrite(TestOutputFile("VnGuildTabard.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_TABARD_GOLDEN_DIR, "VnGuildTabard.png",
                                                    "VY_REMAKE_TABARD_GOLDEN"));
    // Which slot and swatch show pressed: only the current ones, each mark's centre the colour of
    // its art cell.
    const uint32_t unchecked = uicontent::ArtColor(scene::CHECK_ART, 2 + 0),
                   checked = uicontent::ArtColor(scene::CHECK_ART, 2 + 2);
    for (unsigned slot = 0; slot < 3; ++slot)
    {
        const uint32_t got = m_shot.ground.picture.At(scene::SLOT_MARK_X[slot], scene::SLOT_MARK_Y);
        EXPECT_TRUE(frwin::ColorNear(got, slot == 1 ? checked : unchecked))
            << "slot " << slot << ": " << frwin::ColorHex(got);
    }
    const uint32_t selected = m_shot.ground.picture.At(scene::SELECTED_EDGE_X, scene::SWATCH_EDGE_Y),
                   neighbour = m_shot.ground.picture.At(scene::NEIGHBOUR_EDGE_X, scene::SWATCH_EDGE_Y);
    // The selected swatch's edge: its highlighted frame, lightened by the selection band over it.
    for (unsigned shift : {0u, 8u, 16u})
        EXPECT_GE((selected >> shift) & 0xFF, (scene::SWATCH_HIGHLIGHT >> shift) & 0xFF) << frwin::ColorHex(selected);
    EXPECT_TRUE(frwin::ColorNear(neighbour, scene::CLEAR)) << frwin::ColorHex(neighbour);
}
