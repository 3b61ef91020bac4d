// Forms: controls of a form file placed by their anchors in a window, scaling to contain,
// minimum sizes, forms given by code, and the warnings of repeated hashes and missing sizes.
// Expected rects follow the form rules; positions are of a control's (x0, y0) corner from its
// window's client (x0, y0) corner.
#include "FrameTestSupport.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/TestSupport.h"

using namespace frtest;

namespace
{

// "BtnAAAES" and "BtnAAAUC" hash to the same value.
const char16_t* const s_formFile = uR"([Main]
DefSize = 400, 300
Ok = 10, 20, 80, 24, RB
Wide = 5, 30, 100, 10, lr
Centre = 0, 0, 50, 40, HV
Free = 10, 10, 40, 20
Screen = 100, 50, 40, 20, SLT
Min = 0, 0, 0, 0, LT, 70, 15
BtnAAAES = 1, 1, 1, 1, LT
BtnAAAUC = 2, 2, 2, 2, LT

[Scaled]
DefSize = 400, 300
ScaleMode = Contain
Ok = 10, 20, 80, 24, RB

[NoSize]
Ok = 10, 20, 80, 24, RB
Corner = 1, 2, 3, 4, LT

[NoScaleSize]
ScaleMode = contain
Corner = 1, 2, 3, 4, LT
)";

class FrameFormTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        FrameFormResetForTests();
        m_log = LogQueueCreate(0);
    }

    void TearDown() override
    {
        LogQueueDestroy(m_log);
        FrameFixture::TearDown();
        FrameFormResetForTests();
        ExeIoShutdown();
    }

    // The form file as UTF-16 text with its byte order mark.
    std::u16string WriteForms(const char16_t* text)
    {
        std::vector<uint8_t> bytes = {0xFF, 0xFE};
        for (const char16_t* p = text; *p; ++p)
        {
            bytes.push_back((uint8_t)*p);
            bytes.push_back((uint8_t)(*p >> 8));
        }
        const std::string path = m_dir.File("forms.txt");
        WriteFileBytes(path, bytes);
        return ProgramPathOf(path);
    }

    // A window at (30, 40) of the given size with named children.
    unsigned Window(float width, float height, std::vector<const char16_t*> children)
    {
        const unsigned window = CreateAt(0, 100, {30, 40, 30 + width, 40 + height});
        uint32_t code = 1;
        for (const char16_t* name : children)
            Create(window, code++, 0, name);
        return window;
    }

    static void Resize(unsigned window, float width, float height)
    {
        FrameSetRect(window, {30, 40}, {width, height});
        FrameLayoutPass();
    }

    // The child's outer rect relative to the window's client (x0, y0) corner.
    static Rect Placed(unsigned window, uint32_t code)
    {
        const Rect outer = FrameGetOuterRect(FrameGetChild(window, code));
        const Rect client = FrameGetClientRect(window);
        return {outer.x0 - client.x0, outer.y0 - client.y0, outer.x1 - client.x0,
                outer.y1 - client.y0};
    }

    bool Logged(const char16_t* text) { return ReadLogUntil(m_log, text); }

    LogQueue* m_log = nullptr;
    TempDir m_dir;
};

} // namespace

TEST_F(FrameFormTest, ControlsArePlacedByTheirAnchors)
{
    FrameLoadFormFile(WriteForms(s_formFile).c_str());
    const unsigned window =
        Window(600, 500, {u"ok", u"Wide", u"Centre", u"Free", u"Screen", u"Min", u"Unnamed"});
    const FrameDlgSpec* spec = FrameApplyForm(window, u"MAIN");
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->defSizeX, 400);
    EXPECT_EQ(spec->defSizeY, 300);
    FrameLayoutPass();

    // Ok, RB: x = 600 - 400 + 10 + 80 - 80, y = 500 - 300 + 20 + 24 - 24.
    EXPECT_TRUE(IRectEq(Placed(window, 1), {210, 220, 290, 244}));
    // Wide, LR: 100 + (600 - 400) wide; vertically unanchored, its centre keeps its offset from
    // the form's centre: 10/2 + 500/2 - 300/2 - 10/2 + 30.
    EXPECT_TRUE(IRectEq(Placed(window, 2), {5, 130, 305, 140}));
    // Centre, HV: 600/2 - 50/2, 500/2 - 40/2.
    EXPECT_TRUE(IRectEq(Placed(window, 3), {275, 230, 325, 270}));
    // Free: 40/2 + 600/2 - 400/2 - 40/2 + 10, 20/2 + 500/2 - 300/2 - 20/2 + 10.
    EXPECT_TRUE(IRectEq(Placed(window, 4), {110, 110, 150, 130}));
    // Screen, SLT: measured from the screen, whatever the window's place.
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(FrameGetChild(window, 5)), {100, 50, 140, 70}));
    // Min: no size of its own and none measured: its minimum.
    EXPECT_TRUE(IRectEq(Placed(window, 6), {0, 0, 70, 15}));
    // A child the form does not name keeps its own (empty) placement.
    EXPECT_TRUE(IRectEq(Placed(window, 7), {0, 0, 0, 0}));
    // The window takes the form's default size as its own.
    const FrameSize16 def = FrameGetDefaultSize(window);
    EXPECT_EQ(def.x, 400);
    EXPECT_EQ(def.y, 300);

    // The form's default size is the window's least size; with a default size of its own it may
    // be narrower than the form, and the LR control never goes below 1 unit.
    Resize(window, 250, 500);
    EXPECT_TRUE(IRectEq(FrameGetOuterRect(window), {30, 40, 430, 540}));
    FrameSetDefaultSize(window, {1, 1});
    Resize(window, 250, 500);
    EXPECT_TRUE(IRectEq(Placed(window, 2), {5, 130, 6, 140}));
    EXPECT_TRUE(IRectEq(Placed(window, 1), {-140, 220, -60, 244}));
}

TEST_F(FrameFormTest, ContainScalesTheFormAndCentresIt)
{
    FrameLoadFormFile(WriteForms(s_formFile).c_str());
    const unsigned window = Window(800, 300, {u"Ok"});
    FrameApplyForm(window, u"Scaled");
    FrameLayoutPass();
    // min(800 / 400, 300 / 300) = 1: no scaling, the anchors apply.
    EXPECT_TRUE(IRectEq(Placed(window, 1), {410, 20, 490, 44}));
    // 2: doubled and centred: x = (800 - 800) / 2 + 20, y = 40 + (600 - 600) / 2.
    Resize(window, 800, 600);
    EXPECT_TRUE(IRectEq(Placed(window, 1), {20, 40, 180, 88}));
    // min(2.25, 2) = 2: x = (900 - 800) / 2 + 20.
    Resize(window, 900, 600);
    EXPECT_TRUE(IRectEq(Placed(window, 1), {70, 40, 230, 88}));
}

TEST_F(FrameFormTest, RepeatedHashesAndMissingSizesAreLoggedAndLoadingGoesOn)
{
    const std::u16string path = WriteForms(s_formFile);
    FrameLoadFormFile(path.c_str());
    EXPECT_TRUE(Logged(u"Frame: Control key 'BtnAAAUC' in form 'Main' hashes to the same value as "
                       u"another key in the same section."));
    EXPECT_TRUE(Logged(u"Control 'Ok' in form 'NoSize' requires a non-zero 'DefSize' width value"));
    EXPECT_TRUE(
        Logged(u"Control 'Ok' in form 'NoSize' requires a non-zero 'DefSize' height value"));
    EXPECT_TRUE(Logged(u"Frame: Form 'NoScaleSize' cannot scale without a non-zero 'DefSize'."));
    EXPECT_FALSE(Logged(u"'Corner'"));

    // The second load changes nothing and warns once per form.
    FrameLoadFormFile(path.c_str());
    for (const char16_t* form : {u"Main", u"Scaled", u"NoSize", u"NoScaleSize"})
    {
        const std::u16string line =
            u"Frame: Form '" + std::u16string(form) + u"' hashes to same value as an existing form.";
        EXPECT_TRUE(Logged(line.c_str()));
    }
    EXPECT_FALSE(Logged(u"hashes to same value"));

    const unsigned window = Window(600, 500, {u"Ok", u"BtnAAAES"});
    FrameApplyForm(window, u"Main");
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(Placed(window, 1), {210, 220, 290, 244}));
    EXPECT_TRUE(IRectEq(Placed(window, 2), {1, 1, 2, 2}));
    // A form that may not scale is placed by its anchors.
    const unsigned other = Window(800, 600, {u"Corner"});
    FrameApplyForm(other, u"NoScaleSize");
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(Placed(other, 1), {1, 2, 4, 6}));

    FrameLoadFormFile(u"\\no\\such\\forms.txt");
    EXPECT_TRUE(Logged(u"Frame: Failed to load form file \\no\\such\\forms.txt"));
    char16_t archived[8];
    FileMakeArchivePath(0x1234, archived);
    FrameLoadFormFile(archived);
    EXPECT_TRUE(Logged(u"Frame: Failed to load form file 0x001234"));
    EXPECT_FALSE(FrameApplyForm(window, u"Absent"));
}

TEST_F(FrameFormTest, FormsFromCodeFindChildrenByCodeAndTheFirstRegistrationWins)
{
    FrameLoadFormFile(WriteForms(s_formFile).c_str());
    const unsigned window = Window(600, 500, {u"Ok", u"Second"});
    const FrameFormControl first[] = {
        {2, 5, 6, 30, 10, FRAME_FORM_ANCHOR_L | FRAME_FORM_ANCHOR_T, 0, 0},
        {1, 0, 0, 20, 20, FRAME_FORM_ANCHOR_R | FRAME_FORM_ANCHOR_B, 0, 0},
    };
    const FrameDlgSpec* spec = FrameApplyFormWithControls(window, u"Coded", {200, 100}, 2, first);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->controlCount, 2u);
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(Placed(window, 2), {5, 6, 35, 16}));
    // RB against a 200 x 100 form in 600 x 500: 600 - 200 + 0 + 20 - 20.
    EXPECT_TRUE(IRectEq(Placed(window, 1), {400, 400, 420, 420}));

    // Later tables under known names change nothing: neither a code table's nor a file's.
    const FrameFormControl second[] = {{2, 50, 60, 30, 10, FRAME_FORM_ANCHOR_L | FRAME_FORM_ANCHOR_T, 0, 0}};
    const unsigned again = Window(600, 500, {u"Ok", u"Second"});
    FrameApplyFormWithControls(again, u"Coded", {200, 100}, 1, second);
    const unsigned main = Window(600, 500, {u"Ok"});
    FrameApplyFormWithControls(main, u"Main", {10, 10}, 1, second);
    FrameLayoutPass();
    EXPECT_TRUE(IRectEq(Placed(again, 2), {5, 6, 35, 16}));
    EXPECT_TRUE(IRectEq(Placed(main, 1), {210, 220, 290, 244}));
}
