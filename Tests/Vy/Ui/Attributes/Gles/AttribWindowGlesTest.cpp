// The attributes window as the player sees it: under the private X server, through the graphics
// core and the OpenGL ES 3 back end on the X11 main window, the window of one character
// (Tests/Support/Ui/AttribScene.h) with its attribute list, experience panel and faction page,
// its forms read from a data archive the content writer filled (Tests/Support/Ui/UiContent.h) and
// its texts in a font of 5 x 24 blocks. The window read back matches the golden picture that the
// reference program draws from the scene's values with raw OpenGL ES (Tools/UiGolden,
// scripts/make-attrib-golden).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932); since the window's texts and bars cover few pixels, no more than 24 of them (a
// glyph's column) may be beyond as well. On Mesa the picture matches the golden exactly. Of the
// art only the rank buttons' and the faction's icon are in the archive (plain cells), the skin's
// is left out, so the
// picture shows the window's own arrangement: the list row's rank buttons (the decrease button
// enabled, the increase button disabled), level and name, the doll's place (its figure not
// drawn) pushing the experience bar (the skin's stat bar: without its fill art the filled part
// and the rest of the track in two colours) and stat lines down, the tab captions and the faction row
// with its icon (the only row: no space above it, no separator under it).
// The block font draws every glyph alike: which digit a caption shows is not in the picture, only
// where it stands.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/Attributes/Attrib.h"
#include "Vy/Ui/Hud/GmAgentDoll.h"
#include "Vy/Ui/Hud/GmDoll.h"

#include "Vy/Char/CharData.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstChar.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/AttribScene.h"
#include "Tests/Support/Ui/BlockTexts.h"
#include "Tests/Support/Ui/QuietDollWorld.h"
#include "Tests/Support/Ui/UiContent.h"

#include <map>
#include <string>
#include <vector>

namespace
{

namespace scene = attribscene;

constexpr unsigned TEXTS_PER_FILE = 4096;

const CharAttrib s_entry = {scene::ATTRIBUTE, scene::RANK, scene::LEVEL, scene::REFUND, scene::COST};

uint32_t IStat(unsigned stat)
{
    switch (stat)
    {
        case 0: return scene::EXPERIENCE;
        case 9: return scene::CHAR_LEVEL;
        case 11: return scene::FACTION_AMOUNT;
        case 13: return scene::SKILL_POINTS;
        default: return 0;
    }
}

std::vector<uint16_t> s_playerName; // coded

const AttribWorld kWorld = {
    [] { return scene::AGENT; },
    [](uint32_t agent) { return agent == scene::AGENT; },
    [](uint32_t agent, unsigned attrib) { return agent == scene::AGENT && attrib == scene::ATTRIBUTE ? &s_entry : nullptr; },
    [](uint32_t agent, unsigned* cursor) -> const CharAttrib*
    { return agent == scene::AGENT && (*cursor)++ == 0 ? &s_entry : nullptr; },
    [](uint32_t) { return scene::POINTS; },
    [](uint32_t, unsigned) {},
    [](uint32_t, unsigned) {},
    [] { return AttribPlace{true, false, false}; },
    IStat,
    [](unsigned faction) { return faction == 2 ? scene::FACTION_MAX : 0u; },
    [] { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    []() -> const uint16_t* { return s_playerName.data(); },
    []() -> const CharAcctNameData* { return nullptr; },
    [](unsigned*) { return 0xFFFFFFFFu; },
    [](uint32_t) -> const CharTitle* { return nullptr; },
    [](uint32_t) -> const CharTitleTier* { return nullptr; },
    [] { return 0u; },
    [] { return 0u; },
    [] { return 0u; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t) {},
    [] {},
};

struct IAttribShot
{
    frwin::GroundFrame ground;
    blockfont::CBlockTexts texts;
    unsigned window = 0;
    void* mission = nullptr;
};

IAttribShot* s_shot = nullptr;

void IBuildScene()
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    s_shot->texts.Use();

    s_shot->mission = MissionCliContextCreate();
    PropSetSlot(PROP_SLOT_MISSION, s_shot->mission);
    AttribResetForTests();
    s_playerName.clear();
    for (const uint16_t* w = TextEncodeStringArgs(8, TEXT_PARAM_LITERAL_FIRST, scene::PLAYER_NAME, 0);; ++w)
    {
        s_playerName.push_back(*w);
        if (!*w)
            break;
    }
    AttribSetWorldForTests(&kWorld);
    GmAgentDollSetWorldForTests(&uitest::kQuietDollWorld);
    s_shot->ground.clear = scene::CLEAR;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    s_shot->window = FrameCreate(s_shot->ground.frame, 0, 1, AttribFrameProc, 0, nullptr);
    const scene::Box& w = scene::WINDOW;
    FrameSetRect(s_shot->window, {w.x0, w.y0}, {w.x1 - w.x0, w.y1 - w.y0});
    // The doll's figure is the character doll's to draw (its own pictures test it): here it draws
    // no part, and keeps its place.
    const unsigned doll = FrameGetChild(FrameGetChild(s_shot->window, ATTRIB_CHILD_DOLL), GM_AGENT_DOLL_CHILD_DOLL);
    FrameSendMsg(doll, GM_DOLL_CTL_HIDE_PARTS, 0xFFFFFFFFu, 0);
}

class AttribWindowGles : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        std::map<uint32_t, std::u16string> texts;
        for (const scene::Text& t : scene::TEXTS)
            texts[t.id] = t.text;
        ConstStartup();
        texts[ConstAttribGetNameTextId(scene::ATTRIBUTE)] = scene::ATTRIBUTE_NAME;
        texts[ConstCharGetFactionName(2)] = scene::FACTION_NAME;
        // Every other text is empty: what the scene does not name draws nothing.
        m_shot.texts.Write(m_dir, texts, TEXTSTRS, TEXTS_PER_FILE);
        ASSERT_TRUE(m_archive.Open(m_dir.File("Vy.dat")));
        m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
        m_archive.Put(ATTRIB_RANK_ART, uicontent::Tga32(scene::RANK_ART_WIDTH, scene::RANK_ART_HEIGHT, scene::RankArtTexels()));
        m_archive.Put(ATTRIB_FACTION_ICONS[2], uicontent::Tga32(32, 32, std::vector<uint32_t>(32 * 32, scene::FACTION_ICON_COLOR)));
    }

    void TearDown() override
    {
        // The window's doll closes its models on the frame system's clock.
        if (m_started && frwin::s_device)
        {
            evtest::IRunInContext([] {
                FrameDestroy(s_shot->window);
                PropSetSlot(PROP_SLOT_MISSION, nullptr);
            });
            Schedule();
        }
        FrameWindowFixture::TearDown();
        MissionCliContextDestroy(m_shot.mission);
        AttribSetWorldForTests(nullptr);
        GmAgentDollSetWorldForTests(nullptr);
        CtlShutdown();
        s_shot = nullptr;
    }

    TempDir m_dir;
    CTestArchive m_archive;
    IAttribShot m_shot;
};

} // namespace

TEST_F(AttribWindowGles, TheWindowShowsItsAttributeListExperienceAndFactionPage)
{
    // The scene's experience lies in the level whose range the reference fills the bar by.
    uint64_t start = 0, end = 0;
    CharDataExperienceGetRange(scene::EXPERIENCE, &start, &end);
    ASSERT_EQ(start, scene::LEVEL_START);
    ASSERT_EQ(end, scene::LEVEL_END);
    ASSERT_EQ(scene::RANK_ART_WIDTH, ATTRIB_RANK_ART_WIDTH);
    ASSERT_EQ(scene::RANK_ART_CELL, ATTRIB_RANK_ART_CELL);
    ASSERT_NO_FATAL_FAILURE(ShowAndCaptureDecoded(&m_shot.ground, scene::WIDTH, scene::HEIGHT, IBuildScene));
    PngWrite(TestOutputFile("AttribWindow.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_ATTRIB_GOLDEN_DIR, "AttribWindow.png", "VY_REMAKE_ATTRIB_GOLDEN"));
    // The window draws few pixels beside the allowance: a line moved by one pixel stays within
    // it. At most one glyph's column of them may differ.
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_ATTRIB_GOLDEN_DIR) + "/AttribWindow.png", &golden));
    EXPECT_LE(ImageCountDiffering(m_shot.ground.picture.Rgb(), golden, 2), 24u);
}
