// The item image control: its atlas cells and quads as number tables, its stack digits, tints and
// key cells, and the control's messages, tooltip and drawn layers on the recording back end.
#include "Tests/Vy/Ui/Controls/UiCtlTestSupport.h"

#include "Vy/Ui/Hud/GmItemImage.h"
#include "Vy/Ui/Hud/GmTipItem.h"

#include "Vy/Const/Const.h"
#include "Vy/Const/ConstItem.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Support/ProgramPath.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

using namespace uitest;

// Compares all four edges with gtest's float tolerance, because expected values such as 52.5f /
// 128 are computed here separately from the code under test.
void IExpectRect(const Rect& got, float x0, float y0, float x1, float y1)
{
    EXPECT_FLOAT_EQ(got.x0, x0);
    EXPECT_FLOAT_EQ(got.y0, y0);
    EXPECT_FLOAT_EQ(got.x1, x1);
    EXPECT_FLOAT_EQ(got.y1, y1);
}

} // namespace

// Counts 0 and 1 give no digits at all, since a single item needs no number. From 2 up the decimal
// digits come most significant first, so 250 gives 2, 5, 0, and from 10000 up the result stays at
// four nines.
TEST(GmItemImageDigits, ShowsTheCountsDigitsAndNineThousandNineHundredNinetyNineAtMost)
{
    struct Row
    {
        uint32_t count;
        std::vector<uint8_t> digits;
    };
    const Row rows[] = {
        {0, {}},           {1, {}},           {2, {2}},          {9, {9}},
        {10, {1, 0}},      {250, {2, 5, 0}},  {999, {9, 9, 9}},  {1000, {1, 0, 0, 0}},
        {9999, {9, 9, 9, 9}}, {10000, {9, 9, 9, 9}}, {65535, {9, 9, 9, 9}},
        {0xFFFFFFFE, {9, 9, 9, 9}},
    };
    for (const Row& row : rows)
    {
        // The buffer holds exactly the four digits the cap allows. The 0xEE filler is no decimal
        // digit, so a returned length larger than the number of digits written shows up in the
        // comparison.
        uint8_t digits[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const unsigned n = GmItemImageDigits(row.count, digits);
        EXPECT_EQ(std::vector<uint8_t>(digits, digits + n), row.digits) << row.count;
    }
}

TEST(GmItemImageCells, InsetCellsAreHalfATexelInsideTheirCellAndPlainCellsAreNot)
{
    // The frame art: 128 x 128 in cells of 52 x 64, two columns and two rows.
    const GmItemAtlas frame = {128, 128, 52, 64};
    // The inset call returns two things: the cell's whole-pixel corner, and its texture rectangle
    // drawn in by half a texel on every side.
    Vec2 pixel;
    Rect uv;
    // Two columns fit because 128 / 52 rounds down to 2, so index 3 is column 1, row 1, with its
    // corner at (52, 64). The cell spans 52 to 104 across, and the inset makes that 52.5 to 103.5
    // before dividing by 128.
    GmItemImageCellUv(frame, 3, &pixel, &uv);
    EXPECT_EQ(pixel.x, 52);
    EXPECT_EQ(pixel.y, 64);
    IExpectRect(uv, 52.5f / 128, 64.5f / 128, 103.5f / 128, 127.5f / 128);
    GmItemImageCellUv(frame, 0, &pixel, &uv);
    IExpectRect(uv, 0.5f / 128, 0.5f / 128, 51.5f / 128, 63.5f / 128);

    // The key art: 24 x 24 cells, five to a row; the space bar's cell 10 starts row 2.
    const GmItemAtlas keys = {128, 128, 24, 24};
    GmItemImageCellUv(keys, 10, &pixel, &uv);
    EXPECT_EQ(pixel.x, 0);
    EXPECT_EQ(pixel.y, 48);
    // With five cells to a row, 21 is row 4, column 1: 4 * 24 = 96 down and 24 across.
    GmItemImageCellUv(keys, 21, &pixel, &uv);
    EXPECT_EQ(pixel.x, 24);
    EXPECT_EQ(pixel.y, 96);
    IExpectRect(uv, 24.5f / 128, 96.5f / 128, 47.5f / 128, 119.5f / 128);

    // The digits: 20 x 20 cells of a 128 x 64 art, six to a row, no inset.
    const GmItemAtlas digits = {128, 64, 20, 20};
    // Six columns put index 7 at column 1, row 1, pixels 20 to 40 both ways. The art is not
    // square, so u is divided by 128 and v by 64; mixing up the two sizes would fail here.
    GmItemImageCellRect(digits, 7, &uv);
    IExpectRect(uv, 20.0f / 128, 20.0f / 64, 40.0f / 128, 40.0f / 64);
    GmItemImageCellRect(digits, 0, &uv);
    IExpectRect(uv, 0, 0, 20.0f / 128, 20.0f / 64);
}

// The 2 x 2 atlas holds indices 0 to 3, so 4 is the first one refused. EXPECT_DEATH runs the call
// in a child process and looks for "imageIndex" in its error output, so the assertion text must
// keep that word.
TEST(GmItemImageCells, AnIndexPastTheAtlasIsAnAssertion)
{
    const GmItemAtlas frame = {128, 128, 52, 64};
    Rect uv;
    EXPECT_DEATH(GmItemImageCellRect(frame, 4, &uv), "imageIndex");
}

// The vertices run lower left, lower right, upper left, upper right. Positions have y growing
// upwards while v grows downwards, so the lower two vertices carry the larger v.
TEST(GmItemImageQuads, EachModelsFourVerticesWithTheirTextureCorners)
{
    struct Row
    {
        unsigned model;
        GmItemVertex v[4];
    };
    // Models 4 and 9 are squares 0.3125 wide whose texture corners fall on 20 x 20 cells of a 128
    // x 64 art. Model 9 has cell 0, ending at 20/128 = 0.15625 and 20/64 = 0.3125. Model 4 starts
    // at 100/128 = 0.78125 and 20/64 = 0.3125, which is column 5, row 1. Model 1 reaches slightly
    // below y = 0, so positions are not confined to 0 to 1.
    const Row rows[] = {
        {0,
         {{0, 0, 0, 0, 63.0f / 128},
          {0.734375f, 0, 0, 51.0f / 128, 63.0f / 128},
          {0, 1, 0, 0, 0},
          {0.734375f, 1, 0, 51.0f / 128, 0}}},
        {1,
         {{0.34375f, -0.03125f, 0, 0, 0.1875f},
          {0.84375f, -0.03125f, 0, 0.1875f, 0.1875f},
          {0.34375f, 0.46875f, 0, 0, 0},
          {0.84375f, 0.46875f, 0, 0.1875f, 0}}},
        {4,
         {{0.4375f, 0.0625f, 0, 0.78125f, 0.625f},
          {0.75f, 0.0625f, 0, 0.9375f, 0.625f},
          {0.4375f, 0.375f, 0, 0.78125f, 0.3125f},
          {0.75f, 0.375f, 0, 0.9375f, 0.3125f}}},
        {9,
         {{0.5625f, 0.625f, 0, 0, 0.3125f},
          {0.875f, 0.625f, 0, 0.15625f, 0.3125f},
          {0.5625f, 0.9375f, 0, 0, 0},
          {0.875f, 0.9375f, 0, 0.15625f, 0}}},
    };
    for (const Row& row : rows)
    {
        GmItemVertex got[4];
        GmItemImageQuad(row.model, got);
        for (unsigned i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(got[i].x, row.v[i].x) << row.model << ":" << i;
            EXPECT_FLOAT_EQ(got[i].y, row.v[i].y) << row.model << ":" << i;
            EXPECT_EQ(got[i].z, 0.0f);
            EXPECT_FLOAT_EQ(got[i].u, row.v[i].u) << row.model << ":" << i;
            EXPECT_FLOAT_EQ(got[i].v, row.v[i].v) << row.model << ":" << i;
        }
    }
}

TEST(GmItemImageTables, TintsKeyCellsAndFrameCells)
{
    // The combined rows fix the precedence: 0x10 wins over 0x400000, which wins over 0x20000.
    // 0x10000000 changes the tint that 0x10 gives but has no tint of its own, and it leaves the
    // one from 0x400000 alone.
    const std::pair<uint32_t, uint32_t> tints[] = {
        {0, 0xFFFFFFFF},          {0x10, 0xFF00FF00},       {0x10000010, 0xFFED1C24},
        {0x10400000, 0xFFAF78FF}, {0x400010, 0xFF00FF00},   {0x420000, 0xFFAF78FF},
        {0x20000, 0xFFFFD232},    {0x10000000, 0xFFFFFFFF},
    };
    for (const auto& [flags, tint] : tints)
        EXPECT_EQ(GmItemImageTint(flags), tint) << std::hex << flags;

    // Two key ranges share cells 0 to 8, as key - 49 and key - 96, so 57 and 104 both give 8. The
    // code just below each range, 48 and 95, gives cell 9. The -1 rows probe neighbours of the
    // accepted codes, such as 31, 44, 58 and 105, where an off-by-one range would show.
    const std::pair<uint32_t, int> keys[] = {
        {49, 0}, {57, 8}, {96, 0}, {104, 8}, {48, 9}, {95, 9}, {32, 10}, {43, 21},
        {0, -1}, {31, -1}, {44, -1}, {58, -1}, {70, -1}, {105, -1},
    };
    for (const auto& [key, cell] : keys)
        EXPECT_EQ(GmItemImageKeyCell(key), cell) << key;

    // For the background, -1 means that none is drawn. 0x2 suppresses it even when 0x1000 is set,
    // and 0x1000 is tested ahead of 0x4, so both together give 2 and not 3.
    EXPECT_EQ(GmItemImageBackgroundCell(0), 0);
    EXPECT_EQ(GmItemImageBackgroundCell(0x1), -1);
    EXPECT_EQ(GmItemImageBackgroundCell(0x2 | 0x1000), -1);
    EXPECT_EQ(GmItemImageBackgroundCell(0x1000 | 0x4), 2);
    EXPECT_EQ(GmItemImageBackgroundCell(0x4), 3);
    // An overlay always has a cell in these cases, with 0 as the fallback. 0x4 beats 0x8, which
    // beats 0x800, and 0x1000 matters only to the background.
    EXPECT_EQ(GmItemImageOverlayCell(0x4 | 0x8 | 0x800), 3u);
    EXPECT_EQ(GmItemImageOverlayCell(0x8 | 0x800), 2u);
    EXPECT_EQ(GmItemImageOverlayCell(0x800), 1u);
    EXPECT_EQ(GmItemImageOverlayCell(0x1000), 0u);
}

namespace
{

class GmItemImageTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        evtest::IRunInContext([] { ConstStartup(); });
    }

    // Each image takes a fresh child code, so one test can hold several under the same parent. The
    // create block goes in by address; the braced temporaries the tests pass live until this call
    // has returned.
    unsigned MakeImage(const GmItemImageCreate& create)
    {
        return At(GmCtlItemImageProc, {10, 10, 74, 74}, 0, (uintptr_t)&create, m_nextCode++);
    }

    // The result is taken before the step, so it is the handler's direct answer; the step then
    // lets the message's effects settle before the caller looks. A pointer in wparam must stay
    // valid for the whole call, which the tests ensure by passing their own locals.
    uintptr_t Send(unsigned frame, uint32_t msg, uintptr_t wparam = 0)
    {
        uintptr_t result = 0;
        evtest::IRunInContext([&] { result = FrameSendMsg(frame, msg, wparam, 0); });
        Step();
        return result;
    }

    // How many models the control added to each content layer in a fresh draw.
    std::map<unsigned, unsigned> LayerCounts(unsigned frame)
    {
        Step();
        Drawn();
        // Clearing the content makes the control add its models again, so the counts cover one
        // complete draw.
        evtest::IRunInContext([&] { FrameClearContent(frame); });
        Step();
        // A layer without model calls gets no entry, so comparing whole maps also proves that no
        // other layer was drawn.
        std::map<unsigned, unsigned> counts;
        for (const IDrawn& d : s_drawn)
            if (d.call.frameId == frame && d.call.kind == UI_DRAW_MODELS)
                counts[d.call.layer] += d.call.modelCount;
        s_drawn.clear();
        return counts;
    }

    // The search starts at 1 because 0 stands for no item, which also frees 0 to report that
    // nothing was found. Callers assert on the result before relying on it or share the same table
    // search.
    static uint32_t PvpItemWithoutPicture()
    {
        for (unsigned i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
            if (ConstItemPvpGetItem(i)->fileId == 0)
                return i;
        return 0;
    }

    static uint32_t UnlockWithPicture()
    {
        for (unsigned i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
            if (ConstItemPvpGetUnlock(i)->fileId != 0)
                return i;
        return 0;
    }

    uint32_t m_nextCode = 1;
};

} // namespace

TEST_F(GmItemImageTest, WithoutAnItemOnlyTheBackgroundAndTheOverlayAreDrawn)
{
    // The stack-count flag is set here, yet without an item no digit layer appears.
    const unsigned plain = MakeImage({GM_ITEM_IMAGE_STACK_COUNT, 0, 0, GM_CTL_ITEM_TYPES});
    const unsigned bare = MakeImage({GM_ITEM_IMAGE_NO_BACKGROUND_A, 0, 0, GM_CTL_ITEM_TYPES});
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(LayerCounts(plain), (std::map<unsigned, unsigned>{{1, 1}, {4, 1}}));
    EXPECT_EQ(LayerCounts(bare), (std::map<unsigned, unsigned>{{4, 1}}));
    EXPECT_EQ(Send(plain, GM_ITEM_IMAGE_MSG_GET_ITEM), 0u);
    EXPECT_EQ(Send(plain, GM_ITEM_IMAGE_MSG_GET_STACK_COUNT), 0u);
    EXPECT_FALSE(FrameHasTip(plain));
}

TEST_F(GmItemImageTest, AnItemDrawsIconBadgeKeyAndTheDigitsOfItsStack)
{
    const uint32_t unlock = UnlockWithPicture();
    ASSERT_NE(unlock, 0u);
    const unsigned image = MakeImage({GM_ITEM_IMAGE_STACK_COUNT | GM_ITEM_IMAGE_BADGE_GLYPH, 0, 0,
                                      GM_CTL_ITEM_TYPES});
    ASSERT_TRUE(FrameIsValid(image));
    const GmItemImageItem item = {0, unlock, GM_ITEM_KIND_PVP_UNLOCK};
    Send(image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&item);
    ASSERT_TRUE(FrameIsValid(image));
    Send(image, GM_ITEM_IMAGE_MSG_SET_STACK_COUNT, 250);
    // Key 51 maps to cell 2 (51 - 49), so a label is drawn and layer 5 holds two models.
    Send(image, GM_ITEM_IMAGE_MSG_SET_KEY, 51);
    EXPECT_EQ(Send(image, GM_ITEM_IMAGE_MSG_GET_ITEM), unlock);
    EXPECT_EQ(Send(image, GM_ITEM_IMAGE_MSG_GET_STACK_COUNT), 250u);
    // Background 1, icon 2, overlay 4, badge and key 5, three digits 6.
    EXPECT_EQ(LayerCounts(image),
              (std::map<unsigned, unsigned>{{1, 1}, {2, 1}, {4, 1}, {5, 2}, {6, 3}}));
    EXPECT_TRUE(FrameHasTip(image));

    // One of a stack shows no digits, a key outside the table no label, the picture badge
    // replaces the glyph.
    Send(image, GM_ITEM_IMAGE_MSG_SET_STACK_COUNT, 1);
    Send(image, GM_ITEM_IMAGE_MSG_SET_KEY, 70);
    Send(image, GM_ITEM_IMAGE_MSG_SET_FLAGS,
         GM_ITEM_IMAGE_STACK_COUNT | GM_ITEM_IMAGE_BADGE_GLYPH | GM_ITEM_IMAGE_BADGE_PICTURE);
    EXPECT_EQ(LayerCounts(image), (std::map<unsigned, unsigned>{{1, 1}, {2, 1}, {4, 1}, {5, 1}}));
}

TEST_F(GmItemImageTest, ThePlaceholderCoversAPictureNotYetInTheArchive)
{
    const uint32_t unlock = UnlockWithPicture();
    const unsigned image = MakeImage({0, 0, unlock, GM_ITEM_KIND_PVP_UNLOCK});
    ASSERT_FALSE(GmCtlItemImageFileReady(unlock, GM_ITEM_KIND_PVP_UNLOCK));
    // Called for its steps and redraw; the counts are not needed.
    LayerCounts(image);
    const unsigned wait = FrameGetChild(image, GM_ITEM_IMAGE_CHILD_WAIT);
    ASSERT_NE(wait, 0u);
    // It polls and stays while the file is missing; a new item takes it away.
    Steps(20, 16);
    EXPECT_TRUE(FrameIsValid(wait));
    EXPECT_EQ(FrameGetOpacity(wait), 1.0f);
    // Item 0 removes the placeholder frame itself, unlike an arriving picture, which only fades
    // it.
    const GmItemImageItem none = {0, 0, GM_ITEM_KIND_PVP_UNLOCK};
    Send(image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&none);
    Step();
    EXPECT_FALSE(FrameIsValid(wait));
}

TEST_F(GmItemImageTest, APvpItemWithoutPictureIsNoItemAndItemZeroRemovesTheTip)
{
    const uint32_t unlock = UnlockWithPicture();
    const uint32_t bare = PvpItemWithoutPicture();
    ASSERT_NE(bare, 0u);
    const unsigned image = MakeImage({0, 0, 0, GM_CTL_ITEM_TYPES});
    const GmItemImageItem item = {0, unlock, GM_ITEM_KIND_PVP_UNLOCK};
    // An item with a tooltip goes in first, so that its loss after the next message can be seen.
    Send(image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&item);
    EXPECT_TRUE(FrameHasTip(image));
    const GmItemImageItem pvp = {0, bare, GM_ITEM_KIND_PVP_ITEM};
    Send(image, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&pvp);
    EXPECT_EQ(Send(image, GM_ITEM_IMAGE_MSG_GET_ITEM), 0u);
    EXPECT_FALSE(FrameHasTip(image));

    // Faded and no-tip images never carry a tooltip.
    for (uint32_t flags : {GM_ITEM_IMAGE_FADED, GM_ITEM_IMAGE_NO_TIP})
    {
        const unsigned quiet = MakeImage({flags, 0, 0, GM_CTL_ITEM_TYPES});
        // This same item gave the first image a tooltip, so only the flag can account for its
        // absence.
        Send(quiet, GM_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&item);
        EXPECT_FALSE(FrameHasTip(quiet)) << flags;
    }
}

TEST_F(GmItemImageTest, ItsSizeIsTheOneItWasGiven)
{
    // The frame is placed 64 x 64, but the control measures 1 x 1 until a size is set. Afterwards
    // it returns that size whatever room is offered, here 300 x 300.
    const unsigned image = MakeImage({0, 0, 0, GM_CTL_ITEM_TYPES});
    Vec2 size = {0, 0};
    evtest::IRunInContext([&] { size = FrameMeasure(image, {300, 300}); });
    Step();
    EXPECT_EQ(size.x, 1);
    EXPECT_EQ(size.y, 1);
    const Vec2 wanted = {48, 52};
    Send(image, GM_ITEM_IMAGE_MSG_SET_SIZE, (uintptr_t)&wanted);
    evtest::IRunInContext([&] { size = FrameMeasure(image, {300, 300}); });
    Step();
    EXPECT_EQ(size.x, 48);
    EXPECT_EQ(size.y, 52);
}

TEST_F(GmItemImageTest, ThePlaceholderFadesOnceThePictureArrives)
{
    const uint32_t unlock = UnlockWithPicture();
    const uint32_t fileId = ConstItemPvpGetUnlock(unlock)->fileId;
    const std::u16string path = ProgramPathOf(m_dir.File("Vy.dat"));
    const HArchive archive =
        FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    // The default archive is set with no property context selected, and the fixture's context is
    // put back straight afterwards because the later frame calls need it.
    PropContextSet(nullptr);
    FileSetDefaultArchive(archive);
    PropContextSet(m_prop);

    // Fixes each step at 16 ms, on which the step counts below depend.
    SteadySteps(16);
    const unsigned image = MakeImage({0, 0, unlock, GM_ITEM_KIND_PVP_UNLOCK});
    LayerCounts(image);
    const unsigned wait = FrameGetChild(image, GM_ITEM_IMAGE_CHILD_WAIT);
    ASSERT_NE(wait, 0u);
    // 0.16 s is longer than the 0.1 s poll, so at least one poll has found the file missing and
    // left the placeholder opaque.
    Steps(10);
    EXPECT_EQ(FrameGetOpacity(wait), 1.0f);

    // The picture arrives: within 0.1 s the placeholder starts fading, over 0.75 s.
    if (HFile file = FileOpenArchiveId(archive, fileId, 0, FILE_OPEN_WRITE, nullptr))
    {
        // The bytes are no real picture: the file's presence in the archive is enough for the
        // readiness check asserted below.
        const uint8_t bytes[16] = {};
        FileWrite(file, bytes, sizeof(bytes));
        HandleClose(file);
    }
    ASSERT_TRUE(GmCtlItemImageFileReady(unlock, GM_ITEM_KIND_PVP_UNLOCK));
    Steps(8); // 0.128 s: the poll has seen it
    const float fading = FrameGetOpacity(wait);
    EXPECT_LT(fading, 1.0f);
    EXPECT_GT(fading, 0.5f);
    // 28 steps make 0.448 s since the file arrived. With up to 0.1 s lost to the poll, the fade
    // has run 0.348 to 0.448 s of its 0.75 s, hence the wide bounds around one half.
    Steps(20); // 0.32 s more: about halfway
    EXPECT_LT(FrameGetOpacity(wait), 0.75f);
    EXPECT_GT(FrameGetOpacity(wait), 0.25f);
    // This brings the total to 68 steps, 1.088 s, past the 0.85 s that the longest poll delay and
    // the full fade need together.
    Steps(40);
    EXPECT_EQ(FrameGetOpacity(wait), 0.0f);
    EXPECT_TRUE(FrameIsValid(wait)); // it stays, at opacity 0

    // The default is dropped before the archive is closed, so it never refers to a closed handle.
    PropContextSet(nullptr);
    FileSetDefaultArchive(HArchive());
    PropContextSet(m_prop);
    HandleClose(archive);
}
