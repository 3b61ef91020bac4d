// Frame fonts and text styles: font data by set, step and face with their fallbacks, the size
// factor, the DPI step, the cache and the style table.
#include "Tests/Engine/Frame/FrameTestSupport.h"

#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Fnt/GrFont.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/PropScope.h"
#include "Tests/Support/TestSupport.h"

namespace
{

using namespace frtest;

class FrameFont : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        FrameFontResetForTests();
    }
    void TearDown() override
    {
        FrameFontResetForTests();
        FrameFixture::TearDown();
    }

    // A face served by the built-in font at this height.
    static void Builtin(uint32_t set, uint32_t step, uint32_t face, int32_t height,
                        int32_t offset = 0, uint32_t flags = 0)
    {
        const FrameFontExtents extents = {height, height};
        FrameFontRegister(set, step, face, flags, &extents, 0, nullptr, nullptr, offset);
    }

    static float Height(uint32_t face)
    {
        float height = 0;
        HGrFont font;
        FrameFontGet(face, &font, &height, nullptr, nullptr);
        HandleClose(font);
        return height;
    }

    InteractivePropScope m_interactive;
};

TEST_F(FrameFont, WithoutFontDataEveryFrameHasTheBuiltInFourteenPixelLine)
{
    const unsigned frame = Create(0, 1);
    EXPECT_FLOAT_EQ(FrameGetTextHeight(frame), 14);
    FrameSetScreenMetrics(800, 600, 96, 96); // one pixel is 1 / 0.9 units
    EXPECT_FLOAT_EQ(FrameGetTextHeight(frame), 14 / 0.9f);
    EXPECT_FLOAT_EQ(FrameFontGetSizeFactor(), 1);
}

TEST_F(FrameFont, StepsBeyondTheLastGrowTheLastOnesFontsOnce)
{
    for (uint32_t step = 0; step < 5; ++step)
        Builtin(0, step, 0, 10 + 2 * (int32_t)step, 2);
    FrameFontSetUiStep(6); // two beyond step 4: 1 + 0.15 x 2
    float height = 0, offset = 0;
    FrameFontGet(0, nullptr, &height, nullptr, &offset);
    EXPECT_FLOAT_EQ(height, 23); // 18 x 1.3, truncated
    EXPECT_FLOAT_EQ(offset, 3);  // 2 x 1.3 on a whole pixel
    // A face served by a lower one takes its scaled height, not scaled a second time, whichever
    // is asked first.
    EXPECT_FLOAT_EQ(Height(3), 23);
    FrameFontFlushCache();
    EXPECT_FLOAT_EQ(Height(3), 23);
    EXPECT_FLOAT_EQ(Height(0), 23);

    // Negative steps use step 0 for fonts; the size factor shrinks by a tenth per step.
    FrameFontSetUiStep(-2);
    EXPECT_FLOAT_EQ(Height(0), 10);
    EXPECT_FLOAT_EQ(FrameFontGetSizeFactor(), 0.8f);
    // Step 2 against the base: 14 / 10.
    FrameFontSetUiStep(2);
    EXPECT_FLOAT_EQ(FrameFontGetSizeFactor(), 1.4f);
    FrameFontSetUiStep(6);
    EXPECT_FLOAT_EQ(FrameFontGetSizeFactor(), 2.3f);
    // The text step counts for fonts but not for the size factor.
    FrameFontSetUiStep(0);
    FrameFontSetTextStep(1);
    EXPECT_FLOAT_EQ(Height(0), 12);
    EXPECT_FLOAT_EQ(FrameFontGetSizeFactor(), 1);
}

TEST_F(FrameFont, HolesFallBackToTheNearestLowerFaceAndStepsToSetZero)
{
    Builtin(0, 0, 0, 10);
    Builtin(0, 0, 2, 12);
    Builtin(0, 0, 7, 20, 0, 0x40);
    Builtin(1, 0, 0, 30);
    struct Case
    {
        uint32_t face;
        float height;
    } cases[] = {{0, 10}, {1, 10}, {2, 12}, {5, 12}, {7, 20}, {40, 20}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Height(c.face), c.height) << c.face;
    uint32_t flags = 0;
    FrameFontGet(9, nullptr, nullptr, &flags, nullptr);
    EXPECT_EQ(flags, 0x40u);
    FrameFontSelectSet(1);
    EXPECT_FLOAT_EQ(Height(2), 30);
    FrameFontSelectSet(5); // no such set: set 0
    EXPECT_FLOAT_EQ(Height(2), 12);
}

TEST_F(FrameFont, TheDpiStepIsTheStepWhoseHeightRatioIsNearest)
{
    const int32_t heights[] = {10, 12, 15, 20};
    for (uint32_t step = 0; step < 4; ++step)
        Builtin(0, step, 0, heights[step]);
    struct Case
    {
        float scale;
        float height;
    } cases[] = {{1, 10}, {1.25f, 12}, {1.4f, 15}, {1.8f, 20}, {3, 20}, {1.05f, 10}};
    for (const Case& c : cases)
    {
        FrameFontSetDpiScale(c.scale);
        EXPECT_FLOAT_EQ(Height(0), c.height) << c.scale;
    }
}

TEST_F(FrameFont, FontFilesServeTheirInclusiveRangesAndANullNameKeepsItsPlace)
{
    const FrameFontExtents extents = {16, 20};
    const char16_t* names[] = {u"fontA.dat", nullptr, u"fontC.dat"};
    const FrameFontRange ranges[] = {{0x20, 0x7F}, {0x80, 0xFF}, {0x100, 0x1FF}};
    FrameFontRegister(0, 0, 0, 0, &extents, 3, names, ranges, 0);
    HGrFont font;
    float height = 0;
    FrameFontGet(0, &font, &height, nullptr, nullptr);
    EXPECT_FLOAT_EQ(height, 20);
    // Measuring reaches for the range files: the third name serves 0x100 to 0x1FF, which the core
    // takes with an exclusive end; nothing serves the second range.
    LogQueue* reader = LogQueueCreate(0);
    float width = 0;
    GrFontMeasureText(font, u"\u0150\u00E9", 2, 1000, 20, 0, nullptr, &width);
    EXPECT_TRUE(ReadLogUntil(reader, u"Failed to load font range 0x100 - 0x200"));
    LogQueueDestroy(reader);
    HandleClose(font);

    // A face with files cannot be registered again; one of the built-in font can.
    Builtin(0, 0, 1, 12);
    Builtin(0, 0, 1, 13);
    EXPECT_FLOAT_EQ(Height(1), 13);
    EXPECT_ASSERT(FrameFontRegister(0, 0, 0, 0, &extents, 3, names, ranges, 0),
                  "data->fileCount == 0");
}

// The frame system's end forgets the fonts and styles, so that the next start registers its
// fonts with files again instead of asserting on them.
TEST_F(FrameFont, TheEndOfTheFontsForgetsWhatWasRegistered)
{
    const FrameFontExtents extents = {16, 20};
    const char16_t* names[] = {u"fontA.dat"};
    const FrameFontRange ranges[] = {{0x20, 0x7F}};
    const uint32_t white = 0xFFFFFFFF;
    FrameFontRegister(0, 0, 0, 0, &extents, 1, names, ranges, 0);
    FrameTextStyleRegister(2, 0, 0, &white, u"Named");
    EXPECT_FLOAT_EQ(Height(0), 20);
    FrameFontShutdown();
    EXPECT_EQ(FrameTextStyleFind(u"Named"), -1);
    FrameFontRegister(0, 0, 0, 0, &extents, 1, names, ranges, 0);
    EXPECT_FLOAT_EQ(Height(0), 20);
    FrameFontShutdown();
    EXPECT_FLOAT_EQ(Height(0), 14); // the built-in font: no font data
}

TEST_F(FrameFont, ChangingTheSelectionMakesNewFontsAndKeepsHandedOutOnes)
{
    Builtin(0, 0, 0, 10);
    Builtin(1, 0, 0, 30);
    HGrFont before;
    FrameFontGet(0, &before, nullptr, nullptr, nullptr);
    HGrFont again;
    FrameFontGet(0, &again, nullptr, nullptr, nullptr);
    EXPECT_EQ(HandleGetObject(before), HandleGetObject(again)); // cached
    FrameFontSelectSet(1);
    HGrFont after;
    FrameFontGet(0, &after, nullptr, nullptr, nullptr);
    EXPECT_NE(HandleGetObject(after), HandleGetObject(before));
    EXPECT_EQ(GrFontGetMetrics(before).cellHeight, 21u); // still usable
    HandleClose(before);
    HandleClose(again);
    HandleClose(after);
}

TEST_F(FrameFont, StylesResolveFindAndInherit)
{
    const uint32_t red = 0xFFFF0000, blue = 0x800000FF;
    Builtin(0, 0, 0, 10);
    Builtin(0, 0, 1, 16);
    FrameTextStyleRegister(0, 0, 0, &red, u"Body");
    FrameTextStyleRegister(3, 1, 0x10, &blue, u"Title");
    EXPECT_EQ(FrameTextStyleGet(1)->color, 0xFFFFFFFFu); // skipped: the default style
    EXPECT_EQ(FrameTextStyleGet(9)->face, 1u);           // beyond: the last
    EXPECT_EQ(FrameTextStyleGet((uint32_t)-1)->flags, 0x10u);
    EXPECT_EQ(FrameTextStyleFind(u"tITLE"), 3);
    EXPECT_EQ(FrameTextStyleFind(u"Caption"), -1);
    EXPECT_FLOAT_EQ(FrameTextStyleGetHeight(3), 16);

    const unsigned parent = Create(0, 1);
    FrameSetTextStyle(parent, 3);
    const unsigned child = Create(parent, 2);
    EXPECT_FLOAT_EQ(FrameGetTextHeight(child), 16);
    FrameSetTextStyle(parent, 0);
    EXPECT_FLOAT_EQ(FrameGetTextHeight(parent), 10);
    EXPECT_FLOAT_EQ(FrameGetTextHeight(child), 16); // children keep theirs
    const uint32_t clear = 0x00FFFFFF;
    EXPECT_ASSERT(FrameTextStyleRegister(4, 0, 0, &clear, nullptr), "color.a != 0");
}

TEST_F(FrameFont, AFaceWithNoRegisteredFaceBelowItIsMisuse)
{
    Builtin(0, 0, 7, 20);
    EXPECT_ASSERT(Height(5), "(*fontDataArray)[fontDataIndex].height != 0");
}

} // namespace
