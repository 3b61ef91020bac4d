// The appearance step's pickers as the player sees them: under the private X server, through the
// graphics core and the OpenGL ES 3 back end on the X11 main window, the appearance panel of the
// scene (Tests/Support/Ui/PickerScene.h) with the hair colour picker open on its 16 portraits,
// read back against the golden picture that a reference program draws from the scene's values and
// the pickers' published layout with raw OpenGL ES, not through the panel
// (Tools/UiGolden/MakePickerGolden, scripts/make-picker-golden).
//
// Tolerance: every channel within 16 and at most 0.5 % of the pixels beyond (3,932 of the
// window's); the probes within 2. The portraits are cells in viewports of their own (the doll
// beneath draws in 3-D): there the frames' bilinear inner edges fall a fraction of a pixel off the
// reference's (4,035 pixels beyond 2, none beyond 16), and the selected portrait, whose cell
// stands at a fraction of a pixel, shows its frame one row higher (352 pixels beyond 16, 278 of
// them beyond 64). Cells 2 pixels off change 7,957 pixels beyond 16.
//
// The portraits are flat squares of their choice's colour (a stand-in for the character doll
// beneath each cell) and the selection band's art is one colour, so that the picture depends
// neither on a figure nor on how far the band has scrolled. No font is loaded: the labels show
// nothing. The probes catch what changes few pixels: the middle of every portrait (its choice's
// colour), the band's edges round the selected portrait and the grown portrait's side (a band or a
// grown portrait 2 pixels off fails them).
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/Ui/PickerScene.h"

#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Composite/CompositeData.h"
#include "Vy/Const/Const.h"
#include "Vy/Const/ConstColor.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Create/CrContext.h"
#include "Vy/Ui/Create/CrPanels.h"
#include "Vy/Ui/Create/CrPicker.h"
#include "Vy/Ui/UiDraw.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"

#include <X11/Xlib.h>

#include <map>
#include <string>

namespace
{

namespace scene = pickerscene;

uint32_t s_random = 0;

const CrContextClients kClients = {
    [] { return 90000u; },
    [] { return s_random++; },
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t) { return 9u; },
    [](unsigned) { return 0u; },
    [](uint32_t msg, uintptr_t wparam) { FrameBroadcastMsg(msg, wparam, 0); },
    [](unsigned, uint32_t) {},
    [](unsigned) {},
    [](uint32_t) {},
};

// What stands in for the character doll beneath each portrait cell: a flat square of the colour of
// the hair colour its word carries.
std::map<unsigned, uint32_t> s_words;

uintptr_t IFlatPortraitProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == CR_PICKER_CELL_MSG_WORD)
    {
        s_words[hdr.frameId] = (uint32_t)wparam;
        FrameClearContent(hdr.frameId);
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        const auto word = s_words.find(hdr.frameId);
        if ((paint.layers & 1) && word != s_words.end())
            UiAddSolidQuad(hdr.frameId, paint.client,
                           scene::PortraitColour(CharCliAppearanceGet(CR_FIELD_HAIR_COLOR, word->second)), 0);
    }
    if (hdr.msgId >= FRAME_MSG_EX)
        return 0;
    return FrameDefProc(hdr, wparam, lparam);
}

frwin::GroundFrame* s_ground = nullptr;
CrContext* s_context = nullptr;

void IBuild()
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    FrameLoadFormFile(CTestArchive::Name(uicontent::FORM_FILE_ID).c_str());
    s_ground->clear = scene::CLEAR;
    s_ground->Create(frwin::s_width, frwin::s_height);
    s_context = CrContextCreate(s_ground->frame);
    CrContextSetPve(s_context);
    CrContextSetChapter(s_context, scene::CHAPTER);
    CrContextSetSex(s_context, scene::SEX);
    CrContextSetProfession(s_context, scene::PROFESSION);
    CrContextSetAppearanceField(s_context, CR_FIELD_HAIR_COLOR, (int32_t)scene::SELECTED);
    CrContextSetState(s_context, CR_STATE_APPEARANCE);
    const unsigned panel = FrameCreate(s_ground->frame, 0, 1, CrAppearanceProc, (uintptr_t)s_context, nullptr);
    FrameSetRect(panel, {scene::PANEL_X, scene::PANEL_Y}, {scene::PANEL_W, scene::PANEL_H});
    for (unsigned picker = 0; picker < 4; ++picker)
        FrameSendMsg(FrameGetChild(panel, picker), CR_PICKER_MSG_EXPAND, picker == scene::OPEN, 0);
}

class CrPickerWindow : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_ground = &m_ground;
        s_random = 0;
        s_words.clear();
        m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
        m_archive.Put(scene::BAND_ART,
                      uicontent::Tga32(scene::BAND_ART_W, scene::BAND_ART_H,
                                       std::vector<uint32_t>(scene::BAND_ART_W * scene::BAND_ART_H, scene::BAND_TEXEL)));
        CrContextSetClients(&kClients);
        CrPickerSetDollProc(IFlatPortraitProc);
    }

    void TearDown() override
    {
        UiWindowFixture::TearDown();
        if (s_context)
            CrContextDestroy(s_context);
        s_context = nullptr;
        CrPickerSetDollProc(nullptr);
        CrContextSetClients(nullptr);
        CtlShutdown();
        s_ground = nullptr;
    }

    frwin::GroundFrame m_ground;
};

} // namespace

TEST_F(CrPickerWindow, TheOpenPickerShowsItsSixteenPortraitsInFourRowsWithTheSelectedOneFramed)
{
    // The scene's choice counts are the character tables'.
    unsigned hairColours = 0, skinColours = 0, hairStyles = 0, faces = 0;
    ConstColorHairGetPalette(scene::RACE, scene::SEX, scene::PROFESSION, &hairColours);
    ConstColorSkinGetPalette(scene::RACE, scene::SEX, scene::PROFESSION, &skinColours);
    CompositeGetList(COMPOSITE_LIST_HAIR_SEX0, scene::RACE, scene::PROFESSION, &hairStyles);
    CompositeGetList(COMPOSITE_LIST_FACES_SEX0, scene::RACE, scene::PROFESSION, &faces);
    ASSERT_EQ(hairStyles, scene::CHOICES[0]);
    ASSERT_EQ(hairColours, scene::CHOICES[1]);
    ASSERT_EQ(faces, scene::CHOICES[2]);
    ASSERT_EQ(skinColours, scene::CHOICES[3]);

    Start(scene::WIDTH, scene::HEIGHT, true, IBuild);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != (float)scene::WIDTH; ++i)
        ScheduleAfter(16);
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    Display* display = OsX11GetDisplay();
    const Window window = (Window)GrDeviceGetWindow(frwin::s_device);
    XWarpPointer(display, 0, window, 0, 0, 0, 0, (int)scene::POINTER_X, (int)(frwin::s_height - 1 - scene::POINTER_Y));
    XSync(display, False);
    for (unsigned i = 0; i < scene::SETTLE_FRAMES; ++i)
        ScheduleAfter(16);
    m_ground.capture = true;
    ScheduleAfter(16);
    m_ground.capture = false;
    const frwin::WindowPicture& picture = m_ground.picture;
    ASSERT_FALSE(picture.Empty());
    PngWrite(TestOutputFile("CrPicker.png"), picture.Rgb());
    RgbImage golden;
    ASSERT_TRUE(PngRead(std::string(VY_PICKER_GOLDEN_DIR) + "/CrPicker.png", &golden));
    EXPECT_LE(ImageCountDiffering(picture.Rgb(), golden, 16), (size_t)scene::WIDTH * scene::HEIGHT / 200)
        << "the picture is in " << TestOutputFile("CrPicker.png");
    for (const scene::Probe& probe : scene::Probes())
        EXPECT_TRUE(picture.PixelMatchesGolden(VY_PICKER_GOLDEN_DIR, "CrPicker.png", probe.x, probe.y)) << probe.what;
}
