// The stylist window as the player opens it on the character's own look: under the private X
// server, through the graphics core and the OpenGL ES 3 back end on the X11 main window, the window
// of the scene (Tests/Support/Ui/StylistScene.h) laid out by its form from the data archive the
// content writer filled (Tests/Support/Ui/UiContent.h), read back against the golden picture that a
// reference program draws from the scene's values and the controls' published rules with raw
// OpenGL ES, not through the window (Tools/UiGolden, scripts/make-stylist-golden).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932 of the window's).
//
// No doll class is registered (the icons and the preview are their plain coloured panels, no
// character). Its texts are in a font of 5 x 24 blocks (the labels', the check boxes' and the
// buttons' captions; the block font draws every glyph alike: where a line stands and how long it
// is shows, not its letters). What is drawn is the preview's panel, the four option rows each
// scrolled to the current choice's icon, selected, with their scroll bars, the two check boxes,
// the size slider at the middle and the three buttons' faces, Apply disabled (nothing changed).
// On Mesa 1,751 pixels lie beyond 2, none by more than 8: the bilinear inner edge of each selected
// icon's frame (an icon clips what it draws, so only that edge of the grown frame shows) and the
// stretched middles of the nine-grids of the slider's track and the bars' thumbs, where the
// graphics core's texture coordinates differ from the reference's by a fraction of a texel. Rows
// left unscrolled change 46,453 pixels. Apply enabled (2,600 pixels of its face) or the thumb one
// size on change fewer pixels than the allowance: the probes of the scene catch them.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Ui/GameWindows/GmIconRow.h"
#include "Vy/Ui/GameWindows/GmStylist.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Const/Const.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/Ui/BlockTexts.h"
#include "Tests/Support/Ui/StylistScene.h"

#include <map>
#include <string>

namespace
{

namespace scene = stylistscene;

uint32_t IWord()
{
    return CharCliAppearanceMake(GM_LOOK_PROFESSION, scene::PROFESSION) | CharCliAppearanceMake(GM_LOOK_SEX, scene::SEX) |
           CharCliAppearanceMake(GM_LOOK_HAIR_STYLE, scene::STYLE) | CharCliAppearanceMake(GM_LOOK_HAIR_COLOR, scene::COLOR) |
           CharCliAppearanceMake(GM_LOOK_FACE, scene::FACE) | CharCliAppearanceMake(GM_LOOK_SKIN, scene::SKIN);
}

// Uses of both features, no game master, nothing drawn or sent.
const GmStylistWorld kWorld = {
    IWord,
    [](uint32_t) { return 1u; },
    [] { return false; },
    [] { return 0u; },
    [](uint32_t) {},
};

// Nothing equipped, no display flags.
const GmDollWorld kDollWorld = {
    [](unsigned, uint32_t* shown) -> uint32_t
    {
        *shown = 0;
        return 0;
    },
    [] { return 0u; },
};

constexpr unsigned TEXTS_PER_FILE = 4096;

frwin::GroundFrame* s_ground = nullptr;
const blockfont::CBlockTexts* s_texts = nullptr;

void IBuild()
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    s_texts->Use();
    FrameLoadFormFile(CTestArchive::Name(uicontent::FORM_FILE_ID).c_str());
    s_ground->clear = scene::CLEAR;
    s_ground->Create(frwin::s_width, frwin::s_height);
    const unsigned window = FrameCreate(s_ground->frame, 0, 1, GmStylistWindowProc, 0, nullptr);
    FrameSetRect(window, {scene::WINDOW_X, scene::WINDOW_Y}, {scene::WINDOW_W, scene::WINDOW_H});
}

class GmStylistWindow : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_ground = &m_ground;
        s_texts = &m_texts;
        // Every text the scene does not name is empty: it draws nothing.
        std::map<uint32_t, std::u16string> texts;
        for (const scene::Text& t : scene::TEXTS)
            texts[t.id] = t.text;
        m_texts.Write(m_dir, texts, TEXTSTRS, TEXTS_PER_FILE);
        m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
        GmStylistSetWorldForTests(&kWorld);
        GmDollSetWorldForTests(&kDollWorld);
    }

    void TearDown() override
    {
        UiWindowFixture::TearDown();
        GmStylistSetWorldForTests(nullptr);
        GmDollSetWorldForTests(nullptr);
        CtlShutdown();
        s_ground = nullptr;
        s_texts = nullptr;
    }

    frwin::GroundFrame m_ground;
    blockfont::CBlockTexts m_texts;
};

} // namespace

TEST_F(GmStylistWindow, OpensOnTheCharactersLookWithItsChoicesSelected)
{
    ASSERT_NO_FATAL_FAILURE(ShowAndCaptureDecoded(&m_ground, scene::WIDTH, scene::HEIGHT, IBuild));
    PngWrite(TestOutputFile("GmStylist.png"), m_ground.picture.Rgb());
    EXPECT_TRUE(m_ground.picture.MatchesGolden(VY_STYLIST_GOLDEN_DIR, "GmStylist.png", "VY_REMAKE_STYLIST_GOLDEN"));
    for (const scene::Probe& probe : scene::PROBES)
        EXPECT_TRUE(m_ground.picture.PixelMatchesGolden(VY_STYLIST_GOLDEN_DIR, "GmStylist.png", probe.x, probe.y)) << probe.what;
}
