// The options window as the player opens it on the graphics page: under the private X server,
// through the graphics core and the OpenGL ES 3 back end on the X11 main window, the window of
// the scene (Tests/Support/Ui/OptionsScene.h) with its dialog skin, laid out by its form from the
// data archive the content writer filled (Tests/Support/Ui/UiContent.h), read back against the
// golden picture that a reference program draws from the scene's values and the controls'
// published rules with raw OpenGL ES, not through the window (Tools/UiGolden,
// scripts/make-options-golden). Its texts are in a font of 5 x 24 blocks: where a line stands and
// how long it is shows, not its letters. What is drawn: the dialog skin with its title and close
// box, the content's title line, the six tabs (graphics chosen), the page body, and on the page the
// header, the labels, the four drop lists with their chosen items, the DPI check box, the quality
// labels and slider, and the top of the advanced page (its header and its first row, cut by the
// view).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932), and none more than 8 off. On Mesa 2,281 pixels lie beyond 2, none by more than
// 5: one row through the stretched middle of each nine-grid of the lists, the tabs and the slider's
// track, where the graphics core's texture coordinates differ from the reference's by a fraction of
// a texel.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Const/Const.h"
#include "Vy/Lang/LangApi.h"
#include "Vy/Mission/MissionCli.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Dialog/UiGameMenu.h"
#include "Vy/Ui/Options/Options.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Prop.h"

#include "Tests/Support/Ui/BlockTexts.h"
#include "Tests/Support/Ui/OptionsScene.h"

#include <map>
#include <string>

namespace
{

namespace scene = optionsscene;

constexpr unsigned TEXTS_PER_FILE = 4096;
constexpr uint32_t WINDOW_STYLES = 0x20, SKIN_FLAGS = 89, TITLE_TEXT = 1345, PAGE_MSG_SELECT = 91;

frwin::GroundFrame* s_ground = nullptr;
const blockfont::CBlockTexts* s_texts = nullptr;
void* s_mission = nullptr;

void IBuild()
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    LangStartup();
    s_texts->Use();
    s_mission = MissionCliContextCreate();
    PropSetSlot(PROP_SLOT_MISSION, s_mission);
    FrameLoadFormFile(CTestArchive::Name(uicontent::FORM_FILE_ID).c_str());
    s_ground->clear = scene::CLEAR;
    s_ground->Create(frwin::s_width, frwin::s_height);
    OptResetForTests();
    OptRegister();
    const unsigned window = FrameCreate(s_ground->frame, WINDOW_STYLES, 1, DlgOptionsProc, 0, nullptr);
    FrameAddClass(window, UiCtlDlgFrameProc, SKIN_FLAGS);
    FrameSetTitle(window, TextEncodeString(TITLE_TEXT));
    FrameSetRect(window, {scene::WINDOW_X, scene::WINDOW_Y}, {scene::WINDOW_W, scene::WINDOW_H});
    FrameSendMsg(FrameGetChild(window, OPT_CHILD_TABS), PAGE_MSG_SELECT, OPT_TAB_GRAPHICS, 0);
}

class OptionsWindowGles : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_ground = &m_ground;
        s_texts = &m_texts;
        std::map<uint32_t, std::u16string> texts;
        for (const scene::Text& t : scene::TEXTS)
            texts[t.id] = t.text;
        m_texts.Write(m_dir, texts, TEXTSTRS, TEXTS_PER_FILE);
        m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
    }

    void TearDown() override
    {
        UiWindowFixture::TearDown();
        UiGameMenuSetOptionsContent(nullptr);
        OptResetForTests();
        if (s_mission)
            MissionCliContextDestroy(s_mission);
        s_mission = nullptr;
        CtlShutdown();
        s_ground = nullptr;
        s_texts = nullptr;
    }

    frwin::GroundFrame m_ground;
    blockfont::CBlockTexts m_texts;
};

} // namespace

TEST_F(OptionsWindowGles, TheGraphicsPageShowsItsListsCheckBoxesAndSliders)
{
    ASSERT_NO_FATAL_FAILURE(ShowAndCaptureDecoded(&m_ground, scene::WIDTH, scene::HEIGHT, IBuild));
    ExpectGoldenWithin(m_ground, VY_OPTIONS_GOLDEN_DIR, "OptionsGraphics.png", "VY_REMAKE_OPTIONS_GOLDEN", 3932, 8);
}
