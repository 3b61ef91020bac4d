// The HUD widgets as the player sees them: under the private X server, through the graphics core
// and the OpenGL ES 3 back end on the X11 main window, each widget's picture read back against
// the golden picture that a reference program draws from the scene's values with raw OpenGL ES,
// not through the widget (Tools/UiGolden, scripts/make-hud-goldens).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932 of the window's).
//
// The item image (Tests/Support/Ui/ItemImageScene.h): a PvP item's tinted frame background, the
// substitute picture, the frame overlay, the glyph badge, a key label and the three digits of a
// stack of 250, each quad from its own atlas cell. On Mesa it matches within 2 everywhere; frame
// cells without their half-texel inset change 6,918 pixels, digits one cell off 9,142, the
// background without the item's tint 14,691.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Vy/Ui/Hud/GmItemImage.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstItem.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"

#include "Tests/Support/Png.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/ItemImageScene.h"
#include "Tests/Support/Ui/UiContent.h"

#include <string>
#include <vector>

namespace
{

namespace item = itemimagescene;

struct IHudShot
{
    uint32_t clear = 0;
    unsigned ground = 0;
    bool capture = false;
    frwin::WindowPicture picture;
};

IHudShot* s_shot = nullptr;

uintptr_t IGroundProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        case FRAME_MSG_CLASS_INIT:
        case FRAME_MSG_CLASS_SHUTDOWN:
            return 0;
        case FRAME_MSG_PREPARE:
            GrDeviceClear(HGrDevice(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &s_shot->clear);
            return 0;
        case FRAME_MSG_RENDER_DONE:
            if (s_shot->capture)
                s_shot->picture.Read(frwin::s_width, frwin::s_height);
            return 0;
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

// The window's ground: the clear colour under everything, and the capture.
void IMakeGround(uint32_t clear)
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    s_shot->clear = clear;
    s_shot->ground = FrameCreate(0, 0, 1000, IGroundProc, 0, nullptr);
    FrameSetRect(s_shot->ground, {0, 0}, {(float)frwin::s_width, (float)frwin::s_height});
    FrameRegisterMsg(s_shot->ground, FRAME_MSG_PREPARE);
    FrameRegisterMsg(s_shot->ground, FRAME_MSG_RENDER_DONE);
}

void IBuildItemImage()
{
    IMakeGround(item::CLEAR);
    PrefSetFlag(item::TINT_PREF, 1);
    const GmItemImageCreate create = {item::FLAGS, 0, 0, GM_CTL_ITEM_TYPES};
    const unsigned image = FrameCreate(s_shot->ground, 0, 1, GmCtlItemImageProc, (uintptr_t)&create, nullptr);
    FrameSetRect(image, {item::FRAME_X, item::FRAME_Y}, {item::FRAME_WIDTH, item::FRAME_HEIGHT});
    const GmItemImageItem pvp = {0, item::PVP_ITEM, GM_ITEM_KIND_PVP_ITEM};
    FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&pvp, 0);
    FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_STACK_COUNT, item::STACK, 0);
    FrameSendMsg(image, GM_ITEM_IMAGE_MSG_SET_KEY, item::KEY, 0);
}

class GmHudWindow : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_shot = &m_shot;
        ASSERT_TRUE(m_archive.Open(m_dir.File("Vy.dat")));
        for (const uicontent::ArtSpec& art : uicontent::Arts())
            m_archive.Put(art.id, uicontent::ArtFile(art));
    }

    void TearDown() override
    {
        FrameWindowFixture::TearDown();
        CtlShutdown();
        s_shot = nullptr;
    }

    void PutArt(const item::Art& art)
    {
        m_archive.Put(art.file, uicontent::Tga32(art.width, art.height, item::ArtTexels(art)));
    }

    // The window of the size with the scene built inside the context; frames drawn until the
    // screen has its size, then more, the last read back.
    void Show(unsigned width, unsigned height, std::function<void()> build)
    {
        Start(width, height, true, std::move(build));
        for (int i = 0; i < 100 && FrameGetScreenDims().x != (float)width; ++i)
            ScheduleAfter(16);
        ASSERT_FLOAT_EQ(FrameGetScale(), 1);
        for (int i = 0; i < 20; ++i)
            ScheduleAfter(16);
        m_shot.capture = true;
        ScheduleAfter(16);
        m_shot.capture = false;
        ASSERT_FALSE(m_shot.picture.Empty());
    }

    TempDir m_dir;
    CTestArchive m_archive;
    IHudShot m_shot;
};

} // namespace

TEST_F(GmHudWindow, AnItemImageShowsItsTintedFrameIconBadgeKeyAndDigits)
{
    // The item's row as the scene has it: its flags give the green tint.
    ASSERT_EQ(ConstItemPvpGetItem(item::PVP_ITEM)->itemFlags, item::PVP_ITEM_FLAGS);
    for (const item::Art& art :
         {item::FRAME_ART, item::GLYPH_ART, item::KEY_ART, item::SUBSTITUTE_ART, item::OVERLAY_ART})
        PutArt(art);
    // The item's own picture file is there (the substitute is drawn): no placeholder covers it.
    m_archive.Put(ConstItemPvpGetItem(item::PVP_ITEM)->fileId, std::vector<uint8_t>(16, 0));
    Show(item::WIDTH, item::HEIGHT, IBuildItemImage);
    PngWrite(TestOutputFile("GmItemImage.png"), m_shot.picture.Rgb());
    EXPECT_TRUE(m_shot.picture.MatchesGolden(VY_HUD_GOLDEN_DIR, "GmItemImage.png", "VY_REMAKE_HUD_GOLDEN"));
}
