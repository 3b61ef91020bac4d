// The kit as the player sees it: under the private X server, through the graphics core and the
// OpenGL ES 3 back end on the X11 main window, a dialog in the dialog skin holding a game
// button, a list, an edit box, an open drop menu and, under the pointer, the edit box's tooltip,
// their art read from a data archive the content writer filled (Tests/Support/Ui/UiContent.h)
// and their texts in a font of 5 x 24 blocks. The window read back matches the golden picture
// that the reference program draws from the scene's values with raw OpenGL ES
// (Tools/UiGolden, scripts/make-ui-golden) within the picture tests' tolerance; apart from the
// drawing, the dialog reports the margins and hit codes of its flags, the open list hangs from
// the drop menu and the tooltip sits with its lower-left corner on the edit box's upper-right
// one.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Tests/Engine/Gr/Fnt/FntTestEncoder.h"

#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Controls/UiTip.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/Dialog/UiDlg.h"
#include "Vy/Ui/Ui.h"

#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Str.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/UiContent.h"
#include "Tests/Support/Ui/UiSkinScene.h"

#include <string>
#include <vector>

namespace
{

using namespace uiscene;

struct IUiShot
{
    TempDir dir;
    std::u16string stringFile;
    std::u16string fontFile;
    std::vector<std::vector<uint16_t>> coded;
    unsigned dialog = 0, button = 0, list = 0, edit = 0, menu = 0;
    unsigned decodes = 0;
    bool capture = false;
    frwin::WindowPicture picture;
};

IUiShot* s_uishot = nullptr;

const uint16_t* IUiShotCoded(const char16_t* text)
{
    const uint16_t* coded = TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, text, 0);
    std::vector<uint16_t> words;
    do
        words.push_back(*coded);
    while (*coded++);
    s_uishot->coded.push_back(words);
    return s_uishot->coded.back().data();
}

// The dialog's frame: clears the screen, pumps the texts, captures the picture and fills the
// drop menu when it opens.
uintptr_t IUiShotDialogProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefDlgProc;
            return 0;
        case FRAME_MSG_PREPARE:
        {
            TextUpdate((unsigned)(*(const float*)wparam * 1000));
            s_uishot->decodes = TextGetDecodeCounts(nullptr, nullptr);
            const uint32_t clear = CLEAR;
            GrDeviceClear(HGrDevice(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
            return 0;
        }
        case FRAME_MSG_RENDER_DONE:
            if (s_uishot->capture)
                s_uishot->picture.Read(WIDTH, HEIGHT);
            return 0;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.childId == s_uishot->menu && n.notifyId == UI_DROP_MENU_NOTIFY_OPENED)
                for (unsigned i = 0; i < 2; ++i)
                {
                    const UiDropMenuEntry entry = {i + 1, nullptr, nullptr, 0,
                                                   IUiShotCoded(MENU_ENTRIES[i])};
                    FrameSendMsg(s_uishot->menu, UI_DROP_MENU_MSG_ADD, (uintptr_t)&entry, 0);
                }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// The drop menu's button: draws the faces the usual button asks for, checked and unchecked.
uintptr_t IUiShotMenuButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = UiCtlDropMenuButtonProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_ELEMENT)
    {
        const FrameElementMsg& e = *(const FrameElementMsg*)wparam;
        if (e.element == 1 || e.element == 2)
        {
            const uint32_t art = e.element == 1 ? MENU_ART_CHECKED : MENU_ART_UNCHECKED;
            UiAddArt(hdr.frameId, e.rect, art, {MENU_ART_SIDE, MENU_ART_SIDE}, {0, 0},
                     {MENU_ART_SOURCE, MENU_ART_SOURCE}, UI_ART_OP, UI_ART_FLAGS, e.layer);
        }
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned IUiShotMake(FrameProc proc, uint32_t styles, const Box& box, uintptr_t param,
                     uint32_t code)
{
    const unsigned id = FrameCreate(s_uishot->dialog, styles, code, proc, param, nullptr);
    FrameSetRect(id, {box.x0, box.y0}, {box.x1 - box.x0, box.y1 - box.y0});
    return id;
}

// Inside the context once the frame system runs.
void IUiShotBuildScene()
{

    CtlStartup();
    PrefResetForTests();
    TextSetDownloadFunc(nullptr, 1);
    const char16_t* files[] = {s_uishot->stringFile.c_str()};
    TextSetLanguageFiles(0, 1, files);
    frwin::RegisterBlockFont(s_uishot->fontFile.c_str());

    s_uishot->dialog = FrameCreate(0, 0, 1000, IUiShotDialogProc, 0, nullptr);
    FrameSetRect(s_uishot->dialog, {DIALOG.x0, DIALOG.y0},
                 {DIALOG.x1 - DIALOG.x0, DIALOG.y1 - DIALOG.y0});
    FrameAddClass(s_uishot->dialog, UiCtlDlgFrameProc, DIALOG_FLAGS);
    FrameSetTitle(s_uishot->dialog, IUiShotCoded(DIALOG_TITLE));
    FrameRegisterMsg(s_uishot->dialog, FRAME_MSG_PREPARE);
    FrameRegisterMsg(s_uishot->dialog, FRAME_MSG_RENDER_DONE);

    static CtlBtnCreateParam caption;
    caption = {IUiShotCoded(BUTTON_CAPTION)};
    s_uishot->button =
        IUiShotMake(UiCtlBtnFrameProc, UI_BTN_STYLE_FRAMED, BUTTON, (uintptr_t)&caption, 1);

    s_uishot->list = IUiShotMake(UiCtlListFrameProc, 0, LIST, 0, 2);
    for (const char16_t* row : LIST_ROWS)
    {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.text.coded = IUiShotCoded(row);
        FrameSendMsg(s_uishot->list, 84, (uintptr_t)&item, 0);
    }
    FrameSendMsg(s_uishot->list, 102, LIST_SELECTED, 0);

    s_uishot->edit = IUiShotMake(UiCtlEditFrameProc, 0, EDIT, 0, 3);
    CtlEditSetText(s_uishot->edit, EDIT_TEXT);
    UiTipSetText(s_uishot->edit, 0, IUiShotCoded(TIP_TEXT));

    static UiDropMenuCreate menu;
    menu = {IUiShotMenuButtonProc, 0};
    s_uishot->menu = IUiShotMake(UiCtlDropMenuFrameProc, 0, MENU, (uintptr_t)&menu, 4);
}

class UiDlgScreenshot : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        s_uishot = &m_shot;
        m_shot.stringFile = ProgramPathOf(m_shot.dir.File("text.str"));
        WriteFileBytes(m_shot.dir.File("text.str"), strfile::File({strfile::RawRecord(u"%str1%")}));
        frwin::WriteBlockFont(m_shot.dir.File("fixed.fnt"));
        m_shot.fontFile = ProgramPathOf(m_shot.dir.File("fixed.fnt"));
        ASSERT_TRUE(m_archive.Open(m_shot.dir.File("Vy.dat")));
        for (const uicontent::ArtSpec& art : uicontent::Arts())
            m_archive.Put(art.id, uicontent::ArtFile(art));
        m_archive.Put(uicontent::FORM_FILE_ID, uicontent::FormFile());
    }

    void TearDown() override
    {
        FrameWindowFixture::TearDown();
        CtlShutdown();
        s_uishot = nullptr;
    }

    // The real pointer moves there: the X server tells the window.
    static void Pointer(float x, float y)
    {
        Display* display = OsX11GetDisplay();
        const Window window = (Window)GrDeviceGetWindow(frwin::s_device);
        XWarpPointer(display, 0, window, 0, 0, 0, 0, (int)x, (int)(HEIGHT - 1 - y));
        XSync(display, False);
    }

    // A point of the dialog's client on the screen.
    static Vec2 InDialog(float x, float y) { return {DIALOG.x0 + 14 + x, DIALOG.y0 + 16 + y}; }

    IUiShot m_shot;
    CTestArchive m_archive;
};

TEST_F(UiDlgScreenshot, TheSkinnedDialogMatchesItsPictureAndTheSkinsGeometry)
{
    Start(WIDTH, HEIGHT, true, IUiShotBuildScene);
    for (int i = 0; i < 100 && (FrameGetScreenDims().x != WIDTH || m_shot.decodes); ++i)
        ScheduleAfter(16);
    ASSERT_EQ(m_shot.decodes, 0u) << "decodes still waiting";
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    for (int i = 0; i < 5; ++i)
        ScheduleAfter(16);
    // The drop menu opens as a press of its button opens it; the pointer rests on the edit box.
    evtest::IRunInContext(
        []
        {
            unsigned button = 0;
            FrameSendMsg(s_uishot->menu, UI_DROP_MENU_MSG_GET_BUTTON, 0, (uintptr_t)&button);
            FrameSendMsg(button, UI_DROP_BUTTON_MSG_CHECK, 1, 0);
            FrameNotifyParent(button, 8, 0, 0);
        });
    const Vec2 over = InDialog(EDIT.x0 + 100, EDIT.y0 + 10);
    Pointer(over.x, over.y);
    // The art files load within their per-frame budget, the texts decode.
    for (int i = 0; i < 120; ++i)
        ScheduleAfter(16);
    m_shot.capture = true;
    ScheduleAfter(16);
    ASSERT_FALSE(m_shot.picture.Empty());
    EXPECT_TRUE(m_shot.picture.MatchesGolden(VY_UI_GOLDEN_DIR, "UiDlgScreenshot.png",
                                             "VY_REMAKE_UI_GOLDEN"));

    // The dialog's margins and hit codes, as its flags give them.
    const Rect insets = FrameQueryRect(m_shot.dialog);
    EXPECT_EQ(insets.x0, 14);
    EXPECT_EQ(insets.y0, 16);
    EXPECT_EQ(insets.x1, 14);
    EXPECT_EQ(insets.y1, 30);
    const float w = DIALOG.x1 - DIALOG.x0, h = DIALOG.y1 - DIALOG.y0;
    EXPECT_EQ(FrameHitTest(m_shot.dialog, {DIALOG.x0 + w - 20, DIALOG.y0 + h - 10}), 2u);
    EXPECT_EQ(FrameHitTest(m_shot.dialog, {DIALOG.x0 + 100, DIALOG.y0 + h - 10}), 12u);
    EXPECT_EQ(FrameHitTest(m_shot.dialog, {DIALOG.x0 + 100, DIALOG.y0 + h - 21}), 1u);
    // The open list hangs from the drop menu's lower-left corner.
    const unsigned dropList = FrameGetChild(m_shot.menu, 1);
    ASSERT_TRUE(dropList);
    const Rect dropRect = FrameGetOuterRect(dropList);
    const Rect menuRect = FrameGetOuterRect(m_shot.menu);
    EXPECT_EQ(dropRect.x0, menuRect.x0);
    EXPECT_EQ(dropRect.y1, menuRect.y0);
    // The tooltip's lower-left corner on the edit box's upper-right one.
    const unsigned tip = FrameGetChild(0, FRAME_CHILD_TIP);
    ASSERT_TRUE(tip);
    const Rect tipRect = FrameGetOuterRect(tip);
    const Rect editRect = FrameGetOuterRect(m_shot.edit);
    EXPECT_EQ(tipRect.x0, editRect.x1);
    EXPECT_EQ(tipRect.y0, editRect.y1);
}

} // namespace
