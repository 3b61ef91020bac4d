// The formation panel as the leader of a party in an outpost sees it: under the private X server,
// through the graphics core and the OpenGL ES 3 back end on the X11 main window, the party-mode
// panel, the member panel (the roster's two players, the other player's hero and a henchman, each
// an agent bar of name and health, and the invite control's button and edit box) and the party
// buttons (remove, leave, enter, search) with their captions, read back against the golden picture
// that a reference program draws from the scene with raw OpenGL ES, not through the panel
// (Tools/UiGolden/MakeFormationGolden, scripts/make-formation-golden). The scene's texts are in
// the block font of 5 x 24 blocks; the art is the kit's as the content writer paints it.
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond; and no pixel beyond 16 in any channel, since a caption or a name covers few pixels.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/Ui/BlockTexts.h"
#include "Tests/Support/Ui/FormationScene.h"
#include "Tests/Vy/Ui/Party/PtFakeSearch.h"

#include "Vy/Const/Const.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Party/PtWindow.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Text/Text.h"

#include <X11/Xlib.h>

#include <map>
#include <string>
#include <vector>

// Named, not anonymous: the folder's picture tests share one unity source.
namespace iformwin
{

namespace scene = formationscene;

constexpr unsigned TEXTS_PER_FILE = 4096;

struct IFormationShot
{
    frwin::GroundFrame ground;
    blockfont::CBlockTexts texts;
    unsigned panel = 0;
};

IFormationShot* s_shot = nullptr;

std::vector<uint16_t> ICoded(uint32_t id)
{
    TArray<uint16_t> words;
    TextEncodeIntoNoArgs(&words, id);
    std::vector<uint16_t> out(words.Ptr(), words.Ptr() + words.Count());
    if (out.empty() || out.back() != 0)
        out.push_back(0);
    return out;
}

void IBuildPanel()
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    s_shot->texts.Use();
    pttest::s_playerNames = {{scene::LOCAL, ICoded(scene::NAME_LOCAL)},
                             {scene::OTHER, ICoded(scene::NAME_OTHER)}};
    pttest::s_agentNames = {{scene::HERO, ICoded(scene::NAME_HERO)},
                            {scene::HENCHMAN, ICoded(scene::NAME_HENCHMAN)}};
    s_shot->ground.clear = scene::CLEAR;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    s_shot->panel = FrameCreate(s_shot->ground.frame, 0x300, 1, PtFormationProc, 0, nullptr);
    const scene::Box& p = scene::PANEL;
    FrameSetRect(s_shot->panel, {p.x0, p.y0}, {p.x1 - p.x0, p.y1 - p.y0});
}

class PtFormationWindow : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
        std::map<uint32_t, std::u16string> texts;
        for (const scene::Text& t : scene::TEXTS)
            texts[t.id] = t.text;
        m_shot.texts.Write(m_dir, texts, TEXTSTRS, TEXTS_PER_FILE);

        pttest::IReset();
        pttest::ISearchReset();
        pttest::s_local = scene::LOCAL;
        pttest::s_leader = true;
        pttest::s_partySize = scene::PARTY_SIZE;
        pttest::s_searchUsable = true;
        pttest::s_modeChoice = true;
        pttest::s_own.players = {{scene::LOCAL, 0, 1}, {scene::OTHER, 0, 1}};
        pttest::s_own.heroes = {{scene::HERO, scene::OTHER, scene::HERO_ID, {}, 0}};
        pttest::s_own.henchmen = {{scene::HENCHMAN, {}, 0, 0}};
        pttest::s_agentPlayers = {{scene::LOCAL_AGENT, scene::LOCAL},
                                  {scene::OTHER_AGENT, scene::OTHER}};
        pttest::s_playerAgents = {{scene::LOCAL, scene::LOCAL_AGENT},
                                  {scene::OTHER, scene::OTHER_AGENT}};
        PtWorldSetForTests(&pttest::kWorld);
        PtSearchWorldSetForTests(&pttest::kSearchWorld);
    }

    void TearDown() override
    {
        if (m_started && frwin::s_device)
        {
            evtest::IRunInContext([] { FrameDestroy(s_shot->panel); });
            Schedule();
        }
        UiWindowFixture::TearDown();
        CtlShutdown();
        PtWorldSetForTests(nullptr);
        PtSearchWorldSetForTests(nullptr);
        GmStatusWorldSetForTests(nullptr);
        s_shot = nullptr;
    }

    IFormationShot m_shot;
};

} // namespace iformwin

using iformwin::PtFormationWindow;

TEST_F(PtFormationWindow, ALeadersPartyInAnOutpostWithItsButtonsAndInviteControl)
{
    namespace scene = formationscene;
    ASSERT_NO_FATAL_FAILURE(
        ShowAndCaptureDecoded(&m_shot.ground, scene::WIDTH, scene::HEIGHT, iformwin::IBuildPanel));
    const frwin::WindowPicture& picture = m_shot.ground.picture;
    PngWrite(TestOutputFile("PtFormationPanel.png"), picture.Rgb());
    EXPECT_TRUE(picture.MatchesGolden(VY_PARTY_GOLDEN_DIR, "PtFormationPanel.png",
                                      "VY_REMAKE_PARTY_GOLDEN"));
    // Beside the allowance: no pixel strays further. The art sampled at the edges of a stretched
    // image or of the bar's fill differs by a few levels; a box, caption or image out of place or
    // of another cell differs by far more.
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_PARTY_GOLDEN_DIR) + "/PtFormationPanel.png", &golden));
    EXPECT_EQ(ImageCountDiffering(picture.Rgb(), golden, 16), 0u);
}
