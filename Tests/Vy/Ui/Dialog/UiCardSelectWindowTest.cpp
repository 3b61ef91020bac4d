// The card selector as the player sees it: under the private X server, through the graphics core
// and the OpenGL ES 3 back end on the X11 main window, one card faded in and settled in front of
// the selector's camera, its picture and face read from the test's archive. The window read back
// matches the golden picture that the reference program draws from the scene's values with raw
// OpenGL ES (Tools/UiGolden/MakeCardGolden, scripts/make-card-golden) within the picture tests'
// tolerance (every channel within 2, at most 0.5 % of the pixels beyond). The pointer over the
// card lights it (the parent hears of it) and grows it by a tenth; selected, it grows by a fifth
// and its border shows around the face.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Ui/Controls/UiCardSelect.h"
#include "Vy/Ui/UiDraw.h"

#include "Vy/Pref/Pref.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestArchive.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Ui/CardScene.h"
#include "Tests/Support/Ui/UiContent.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

namespace card = cardscene;

struct ICardShot
{
    frwin::GroundFrame ground;
    unsigned selector = 0;
    std::vector<std::string> notices;
};

ICardShot* s_cards = nullptr;

void ICardBuildScene()
{
    CtlStartup();
    PrefResetForTests();
    s_cards->ground.clear = card::CLEAR;
    s_cards->ground.onNotify = [](const FrameNotifyMsg& n) {
        s_cards->notices.push_back("n" + std::to_string(n.notifyId));
    };
    s_cards->ground.Create(card::WIDTH, card::HEIGHT);
    static const UiCardSelectParams params = {card::CARD_WIDTH, card::CARD_HEIGHT, card::DEPTH_OFFSET, card::DEPTH, card::CAPTION_DIVISOR, card::PLACES};
    s_cards->selector = FrameCreate(s_cards->ground.frame, 0, 1, UiCardSelectFrameProc, (uintptr_t)&params, nullptr);
    FrameSetRect(s_cards->selector, {0, 0}, {(float)card::WIDTH, (float)card::HEIGHT});
    const HGrMaterial face = UiSolidMaterial(card::FACE_COLOR);
    const UiCardAdd add = {1, face, {0, 0, 1, 1}};
    FrameSendMsg(s_cards->selector, UI_CARD_MSG_ADD, (uintptr_t)&add, 0);
    HandleClose(face);
}

class UiCardSelectWindow : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        UiWindowFixture::SetUp();
        if (!m_started)
            return;
        s_cards = &m_shot;
        m_archive.Put(card::CARD_ART, uicontent::Tga32(64, 64, std::vector<uint32_t>(64 * 64, card::CARD_COLOR)));
    }

    void TearDown() override
    {
        UiWindowFixture::TearDown();
        CtlShutdown();
        s_cards = nullptr;
    }

    // The real pointer moves there: the X server tells the window.
    static void Pointer(float x, float y)
    {
        Display* display = OsX11GetDisplay();
        const Window window = (Window)GrDeviceGetWindow(frwin::s_device);
        XWarpPointer(display, 0, window, 0, 0, 0, 0, (int)x, (int)(card::HEIGHT - 1 - y));
        XSync(display, False);
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            ScheduleAfter(16);
    }

    void Capture()
    {
        m_shot.ground.capture = true;
        ScheduleAfter(16);
        m_shot.ground.capture = false;
    }

    // The width of what was drawn across the window's middle row.
    unsigned CardWidth() const
    {
        unsigned first = card::WIDTH, last = 0;
        for (unsigned x = 0; x < card::WIDTH; ++x)
            if (!frwin::ColorNear(m_shot.ground.picture.At((float)x, card::HEIGHT / 2.0f), card::CLEAR, 4))
            {
                first = std::min(first, x);
                last = x;
            }
        return last >= first ? last - first + 1 : 0;
    }

    // The face's right edge on the middle row: the last pixel of its colour.
    float FaceRight() const
    {
        float right = 0;
        for (unsigned x = 0; x < card::WIDTH; ++x)
            if (frwin::ColorNear(m_shot.ground.picture.At((float)x, card::HEIGHT / 2.0f), card::FACE_COLOR, 4))
                right = (float)x;
        return right;
    }

    // Captions in text: string 0 of the language's one string file shows its literal parameter, in
    // the graphics core's own font.
    void SetUpText()
    {
        const std::string file = m_dir.File("strings0.str");
        WriteFileBytes(file, strfile::File({strfile::RawRecord(u"%str1%")}));
        const std::u16string name = ProgramPathOf(file);
        evtest::IRunInContext([name] {
            const char16_t* names[] = {name.c_str()};
            TextSetDownloadFunc(nullptr, 1);
            TextSetLanguageFiles(0, 1, names);
            const FrameFontExtents extents = {0, 30};
            FrameFontRegister(0, 0, 0, 0, &extents, 0, nullptr, nullptr, 0);
            const uint32_t white = 0xFFFFFFFF;
            FrameTextStyleRegister(0, 0, 0, &white, u"Body");
            FrameFontFlushCache();
        });
    }

    // The card's caption, its decode completed before the next frame.
    void Caption(const std::u16string& text)
    {
        evtest::IRunInContext([text] {
            const UiCardCaption caption = {0, 0, TextEncodeStringArgs(0, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0)};
            FrameSendMsg(s_cards->selector, UI_CARD_MSG_SET_CAPTION, (uintptr_t)&caption, 0);
            // Nothing here runs the text cache's per-frame update, which the client's root frame
            // does: the decode waits for the string file's read until the cache is pumped.
            EXPECT_TRUE(WaitUntil([] {
                TextUpdate(16);
                return TextGetDecodeCounts(nullptr, nullptr) == 0;
            }));
        });
    }

    // The box round the caption's white (a lit card's colours stay below it).
    Rect CaptionBox() const
    {
        Rect box = {1e9f, 1e9f, -1, -1};
        for (unsigned y = 0; y < card::HEIGHT; ++y)
            for (unsigned x = 0; x < card::WIDTH; ++x)
                if (frwin::ColorNear(m_shot.ground.picture.At((float)x, (float)y), 0xFFFFFFFF, 40))
                    box = {std::min(box.x0, (float)x), std::min(box.y0, (float)y), std::max(box.x1, (float)x + 1),
                           std::max(box.y1, (float)y + 1)};
        return box;
    }

    // The face's extent on the middle row.
    float FaceWidth() const
    {
        float left = -1, right = 0;
        for (unsigned x = 0; x < card::WIDTH; ++x)
            if (frwin::ColorNear(m_shot.ground.picture.At((float)x, card::HEIGHT / 2.0f), card::FACE_COLOR, 4))
            {
                if (left < 0)
                    left = (float)x;
                right = (float)x + 1;
            }
        return left < 0 ? 0 : right - left;
    }

    ICardShot m_shot;
};

TEST_F(UiCardSelectWindow, ASettledCardMatchesItsPictureGrowsUnderThePointerAndShowsItsBorderWhenSelected)
{
    Start(card::WIDTH, card::HEIGHT, true, ICardBuildScene);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != card::WIDTH; ++i)
        ScheduleAfter(16);
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    ASSERT_EQ(FrameGetScreenDims().x, (float)card::WIDTH);
    ASSERT_EQ(FrameGetScreenDims().y, (float)card::HEIGHT);
    // The pointer rests in a corner, off the card; the card fades in, tips up and settles.
    Pointer(4, 4);
    Frames(200);
    Capture();
    ASSERT_FALSE(m_shot.ground.picture.Empty());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_UI_GOLDEN_DIR, "UiCardSelect.png", "VY_REMAKE_UI_GOLDEN"));
    PngWrite(TestOutputFile("UiCardSelect.png"), m_shot.ground.picture.Rgb());
    const unsigned settled = CardWidth();
    const uint32_t besideFace = m_shot.ground.picture.At(FaceRight() + 3, card::HEIGHT / 2.0f);

    // The pointer over the card lights it: the parent hears of it and the card grows by a tenth.
    m_shot.notices.clear();
    Pointer(card::WIDTH / 2.0f, card::HEIGHT / 2.0f);
    Frames(60);
    Capture();
    EXPECT_EQ(std::count(m_shot.notices.begin(), m_shot.notices.end(), "n7"), 1);
    EXPECT_NEAR(CardWidth(), settled * 1.1, 3);

    // Selected, it grows by a fifth and its border shows around the face.
    evtest::IRunInContext([] { FrameSendMsg(s_cards->selector, UI_CARD_MSG_SELECT, 0, 0); });
    Frames(60);
    Capture();
    EXPECT_NEAR(CardWidth(), settled * 1.2, 3);
    EXPECT_FALSE(frwin::ColorNear(m_shot.ground.picture.At(FaceRight() + 3, card::HEIGHT / 2.0f), besideFace, 8))
        << "the border beside the face";
}

// A caption is one whole line across the card: a short name keeps the caption's size; a name
// wider than the card is shrunk into it, all of it on the one line, never broken into lines or
// cut to the letters that fit.
TEST_F(UiCardSelectWindow, ACaptionWiderThanTheCardIsShrunkOntoOneLine)
{
    Start(card::WIDTH, card::HEIGHT, true, ICardBuildScene);
    for (int i = 0; i < 100 && FrameGetScreenDims().x != card::WIDTH; ++i)
        ScheduleAfter(16);
    Pointer(4, 4);
    Frames(200);
    Capture();
    const float face = FaceWidth();
    ASSERT_GT(face, 100) << "the settled card's face";
    EXPECT_LT(CaptionBox().x1, 0) << "no caption yet";

    SetUpText();
    Caption(u"Ab");
    Frames(10);
    Capture();
    const Rect shortBox = CaptionBox();
    ASSERT_GT(shortBox.x1, shortBox.x0) << "the short caption is drawn";
    const float lineHeight = shortBox.y1 - shortBox.y0;
    EXPECT_LT(shortBox.x1 - shortBox.x0, face / 2) << "at its own size";

    // Forty letters at that size would run far beyond the face.
    const std::u16string name = u"Abcdefghij Abcdefghij Abcdefghij Abcdefgh";
    Caption(name);
    Frames(10);
    Capture();
    const Rect longBox = CaptionBox();
    PngWrite(TestOutputFile("UiCardSelectLongCaption.png"), m_shot.ground.picture.Rgb());
    ASSERT_GT(longBox.x1, longBox.x0) << "the long caption is drawn";
    EXPECT_LE(longBox.x1 - longBox.x0, face + 2) << "within the card";
    EXPECT_GT(longBox.x1 - longBox.x0, face * 0.6f) << "the whole line, shrunk to the card's width";
    EXPECT_LT(longBox.y1 - longBox.y0, lineHeight) << "one line, smaller than the short caption's";
}

} // namespace
