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
// The first picture registers no doll class (the icons and the preview are their plain coloured
// panels, no character); the second registers the character doll with the realm's character in the
// archive, under a clock of the test's own (50 s a render: the dolls' springs settle and their
// rings' layers stand at whole turns), runs the models' clock as the game view does, and is held
// to the same program's pictures of the dolls: outside the figures' silhouettes (where its picture
// of the rings with the figures differs from that of the rings alone) to the rings' golden, every
// channel within 2 on all but 1 % of the pixels (5,606 beyond 2 on Mesa: the pictures' own 1,751
// and the rings' texel edges) and at most 100 beyond 24 (18 on Mesa, at the silhouettes' edges);
// inside them the figure must cover the ring: at most 100 pixels within 24 of the ring (8 on
// Mesa). The figure's colours are probed: the face's skin. Tinting the rings with red and blue
// swapped puts 87,952 pixels beyond 24; the rings' eye 225 units from their axis instead of
// 220.22, 13,354 beyond 2; the figure turned 0.3 rad puts 6,207 pixels of it outside its
// silhouettes and leaves 271 of them to the ring; an 11 degree least field of view instead of 10,
// 1,439 and 11,399.
// Its texts are in a font of 5 x 24 blocks (the labels', the check boxes' and the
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
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Const/Const.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Hud/GmDoll.h"

#include "Engine/Model/MdlBloat.h"
#include "Engine/Model/Model.h"
#include "Tools/Content/Content.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/Ui/BlockTexts.h"
#include "Tests/Support/Ui/StylistScene.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>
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

// The character the dolls draw, as the realm's store holds it: the composite data, the skeleton
// and the bare parts of the scene's profession and sex, their pictures and the skin texture.
bool ICharacterWanted(const ContentRow& row)
{
    const std::string& n = row.name;
    const std::string suffix = "." + std::to_string(scene::PROFESSION) + "." + std::to_string(scene::SEX);
    return n == "model.body" || n == "picture.texture.skin" || row.base == COMPOSITE_CUBE_FILE_ID ||
           n.rfind("picture.outfit.", 0) == 0 ||
           (n.rfind("model.outfit.", 0) == 0 && n.size() > suffix.size() &&
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0);
}

void IPutCharacter(CTestArchive* archive)
{
    std::vector<ContentRow> rows;
    std::string error;
    ASSERT_TRUE(ContentReadIds(std::string(VY_CONTENT_DIR) + "/ids.tsv", &rows, &error)) << error;
    const ContentSources sources{"", &rows};
    for (const ContentRow& row : rows)
    {
        if (!row.Stored() || (row.base != COMPOSITE_DATA_FILE_ID && !ICharacterWanted(row)))
            continue;
        SCOPED_TRACE(row.name);
        const ContentWriter* writer = ContentFindWriter(row.writer);
        ASSERT_TRUE(writer);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer->write(sources, row, &bytes, &error)) << error;
        if (row.base == COMPOSITE_DATA_FILE_ID)
            ASSERT_TRUE(CompositeDataParse(bytes.data(), (unsigned)bytes.size()));
        else if (row.kind == kContentKindModel)
            ASSERT_TRUE(MdlBloat(row.base, (unsigned)bytes.size(), bytes.data(), nullptr));
        else
            archive->Put(row.base, bytes);
    }
}

frwin::GroundFrame* s_ground = nullptr;

// The models' clock, which the game view runs in the game: a frame's step before each frame.
uintptr_t IModelClockProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PREPARE)
        ModelFrameUpdate(0.016f);
    return FrameDefProc(hdr, wparam, lparam);
}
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
    FrameAddClass(s_ground->frame, IModelClockProc, 0);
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
        ASSERT_NO_FATAL_FAILURE(IPutCharacter(&m_archive));
        GmStylistSetWorldForTests(&kWorld);
        GmDollSetWorldForTests(&kDollWorld);
    }

    void TearDown() override
    {
        UiWindowFixture::TearDown();
        GmStylistSetWorldForTests(nullptr);
        GmDollSetWorldForTests(nullptr);
        GmWindowsSetDollProc(nullptr);
        CtlShutdown();
        CompositeReleaseAll();
        CompositeDataFree();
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

namespace
{

// The doll under a clock of its own: every render steps it 50 s, so that its springs (the camera's
// framing, the ring's tint) have settled by the picture and its ring's two layers (moving 0.4 and
// -0.6 turns of their art a second of phase, a tenth of the clock) stand at whole turns.
constexpr float DOLL_STEP = 50;

uintptr_t ISteppedDollProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId != FRAME_MSG_RENDER_3D || !wparam)
        return GmDollProc(hdr, wparam, lparam);
    FrameMsgRender3d stepped = *(const FrameMsgRender3d*)wparam;
    stepped.elapsed = DOLL_STEP;
    return GmDollProc(hdr, (uintptr_t)&stepped, lparam);
}

// The largest channel difference of two pixels of the pictures.
int IDiff(const RgbImage& a, const RgbImage& b, size_t pixel)
{
    int d = 0;
    for (size_t c = 0; c < 3; ++c)
        d = std::max(d, std::abs((int)a.rgb[pixel * 3 + c] - (int)b.rgb[pixel * 3 + c]));
    return d;
}

// A pixel of the bare figure: the skin's pale warm colour (red over green over blue, blue at least
// half the red), none of the panels' grey, blue or yellow nor the ring's cool layers.
bool ISkin(uint32_t rgb)
{
    const int r = (int)(rgb >> 16 & 0xFF), g = (int)(rgb >> 8 & 0xFF), b = (int)(rgb & 0xFF);
    return r > g && g > b && r - b >= 40 && 2 * b >= r;
}

} // namespace

// The stylist's real doll on the same window: the character's figure in the preview (framed by
// the whole-figure preset, which for the bare figure is its head) and in the icons, over the
// doll's ring. Outside the figures' silhouettes the window, the five dolls' rings with it, matches
// the reference's picture of the rings; inside them the figure covers the ring, and the face's
// skin shows at the preview's middle and at the selected hair style icon's, alike in both
// (the same look). Without the doll class the panels' plain colours are there and the probes fail.
TEST_F(GmStylistWindow, TheDollsDrawTheCharacterInThePreviewAndTheIcons)
{
    GmWindowsSetDollProc(ISteppedDollProc);
    ASSERT_NO_FATAL_FAILURE(ShowAndCaptureDecoded(&m_ground, scene::WIDTH, scene::HEIGHT, IBuild));
    const RgbImage got = m_ground.picture.Rgb();
    PngWrite(TestOutputFile("GmStylistDoll.png"), got);
    RgbImage rings, figures;
    ASSERT_TRUE(PngRead(std::string(VY_STYLIST_GOLDEN_DIR) + "/GmStylistDoll.png", &rings));
    ASSERT_TRUE(PngRead(std::string(VY_STYLIST_GOLDEN_DIR) + "/GmStylistDollFigures.png", &figures));
    ASSERT_EQ(rings.width, got.width);
    ASSERT_EQ(rings.height, got.height);
    ASSERT_EQ(figures.width, got.width);
    ASSERT_EQ(figures.height, got.height);
    // The figures' silhouettes are where the two goldens differ. Outside them the picture is the
    // rings' golden; inside them the figure covers the ring.
    RgbImage outside = rings;
    size_t silhouette = 0, ringInside = 0, figureOutside = 0;
    for (size_t i = 0; i < (size_t)got.width * got.height; ++i)
    {
        if (IDiff(figures, rings, i) <= 2)
        {
            figureOutside += IDiff(got, rings, i) > 24;
            continue;
        }
        ++silhouette;
        ringInside += IDiff(got, rings, i) <= 24;
        std::copy_n(&got.rgb[i * 3], 3, &outside.rgb[i * 3]);
    }
    const std::string masked = TestOutputFile("GmStylistDoll-golden-masked.png");
    ASSERT_TRUE(PngWrite(masked, outside));
    EXPECT_LE(ImageCountDiffering(got, outside, 2), (size_t)got.width * got.height / 100) << masked;
    EXPECT_LE(figureOutside, 100u) << masked;
    EXPECT_GT(silhouette, 100000u);
    EXPECT_LE(ringInside, 100u);

    const uint32_t preview = m_ground.picture.At(scene::WINDOW_X + 8 + 120, scene::WINDOW_Y + 96 + 286);
    const uint32_t icon = m_ground.picture.At(scene::WINDOW_X + 256 + 42, scene::WINDOW_Y + 538 + 42);
    EXPECT_TRUE(ISkin(preview)) << std::hex << preview;
    EXPECT_TRUE(ISkin(icon)) << std::hex << icon;
    EXPECT_EQ(preview, icon);
}
