// The page-turning book's turn: zones, presses that may not start a turn, releases that complete
// or give up, turns asked from the contents, the spring's snap and where a sheet's halves go; and
// the small rules of the book's art and contents.
#include "Vy/Ui/Book/BkFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Shared by the tests here because the sound callback in IBook captures nothing and needs a static
// place to write. IBook empties it, so a test must check the sounds of one book before it makes
// the next.
std::vector<uint32_t> s_sounds;

BkTurn IBook(int pages, int front)
{
    // Pages count from 0, the contents, so `front` runs to `pages` - 1. The list is cleared after
    // the jump so that it holds only what the test itself causes.
    BkTurn t;
    t.sound = [](uint32_t file) { s_sounds.push_back(file); };
    t.pageCount = pages;
    BkTurnJump(&t, front);
    s_sounds.clear();
    return t;
}

// Ticks until the book rests; the pages the turning sheet showed, in order.
std::vector<int> ISettle(BkTurn* t)
{
    // At least one tick runs, even for a book already at rest, and 2000 ticks end the loop if the
    // spring never settles. Comparing the floats for equality works because the spring snaps onto
    // its target.
    std::vector<int> turning;
    for (int n = 0;
         n == 0 || (n < 2000 && (t->pageFront != t->pageTarget || t->position != t->target)); ++n)
    {
        // Read before the tick, so a sheet already turning on entry is counted; -1 means no sheet
        // turns, and repeats of the same page collapse into one entry.
        if (t->turningPage >= 0 && (turning.empty() || turning.back() != t->turningPage))
            turning.push_back(t->turningPage);
        BkTurnTick(t, 1.0f / 60);
    }
    return turning;
}

} // namespace

TEST(BkTurn, ZonesAreTestedCornersFirst)
{
    // The ranges are half-open: 63.9 is still in a corner, 64 is not, and 512 and 450 lie off the
    // book. (0, 0) lies in the left half too, but the corner wins; the halves part at 256.
    const struct
    {
        float x, y;
        unsigned zone;
    } cases[] = {
        {0, 0, 0},
        {63.9f, 63.9f, 0},
        {64, 10, 4},
        {448, 0, 1},
        {511.9f, 63, 1},
        {0, 386, 2},
        {10, 449.9f, 2},
        {448, 386, 3},
        {300, 200, 5},
        {255.9f, 200, 4},
        {512, 10, BK_ZONE_NONE},
        {10, 450, BK_ZONE_NONE},
        {-1, 10, BK_ZONE_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BkTurnZone(c.x, c.y), c.zone) << c.x << "," << c.y;
}

TEST(BkTurn, PressesThatCannotTurnAreIgnored)
{
    BkTurn first = IBook(5, 0);
    EXPECT_FALSE(BkTurnPress(&first, 10, 10, 0)); // back from the contents
    EXPECT_FALSE(BkTurnPress(&first, 100, 200, 0));
    BkTurn last = IBook(5, 4);
    EXPECT_FALSE(BkTurnPress(&last, 500, 10, 0)); // forward from the last page
    EXPECT_FALSE(BkTurnPress(&last, 300, 200, 0));
    EXPECT_TRUE(BkTurnPress(&last, 10, 10, 0));
    // From page 0 of 5 this corner could turn forward, but BkTurnGoTo has started a turn and no
    // tick has finished it, so the press is refused and grabs nothing.
    BkTurn settling = IBook(5, 0);
    BkTurnGoTo(&settling, 2);
    EXPECT_FALSE(BkTurnPress(&settling, 500, 10, 0));
    EXPECT_EQ(settling.grabbed, BK_ZONE_NONE);
}

TEST(BkTurn, ReleasesCompleteOrGiveUp)
{
    // The line mirrors for a forward turn: 512 - 179.2 = 332.8, so 340 falls short and 330 is past
    // it. Giving up sounds slow even after 100 ms; for a completed turn the time held picks the
    // sound.
    const struct
    {
        int front;
        float pressX, pressY, releaseX, releaseY;
        uint32_t heldMs;
        int page;
        uint32_t sound;
    } cases[] = {
        {1, 500, 10, 500, 10, 100, 2, BK_SOUND_FLIP},   // a click in a corner turns forward
        {1, 500, 10, 500, 10, 1500, 2, BK_SOUND_SLOW},  // slowly
        {2, 10, 440, 10, 440, 100, 1, BK_SOUND_FLIP},   // and back
        {1, 400, 200, 340, 200, 100, 1, BK_SOUND_SLOW}, // a half dragged short of the line gives up
        {1, 400, 200, 330, 200, 100, 2, BK_SOUND_FLIP}, // past it completes
        {2, 100, 200, 170, 200, 100, 2, BK_SOUND_SLOW}, // back: the line is at 179.2
        {2, 100, 200, 190, 200, 100, 1, BK_SOUND_FLIP},
        {1, 500, 10, 500, 200, 100, 1, BK_SOUND_SLOW}, // a corner left for its half
    };
    for (const auto& c : cases)
    {
        BkTurn t = IBook(5, c.front);
        ASSERT_TRUE(BkTurnPress(&t, c.pressX, c.pressY, 1000));
        BkTurnDrag(&t, c.releaseX);
        BkTurnRelease(&t, c.releaseX, c.releaseY, 1000 + c.heldMs);
        // The release settles the target and the sound at once; `pageFront` follows only after the
        // ticks in ISettle.
        EXPECT_EQ(t.pageTarget, c.page) << c.pressX << "->" << c.releaseX;
        EXPECT_EQ(s_sounds, std::vector<uint32_t>{c.sound}) << c.pressX << "->" << c.releaseX;
        ISettle(&t);
        EXPECT_EQ(t.pageFront, c.page);
        EXPECT_EQ(t.turningPage, -1);
    }
}

TEST(BkTurn, TheContentsTurnAtMostThreeSheets)
{
    // Nine pages away is more than three, so the book jumps to 9 - 3 = 6 and turns the rest, with
    // one jump sound for the whole way. Two pages away there is no jump, and each sheet has its
    // own flip.
    BkTurn far = IBook(13, 0);
    BkTurnGoToFromContents(&far, 9);
    EXPECT_EQ(far.pageFront, 6); // jumped at once
    EXPECT_EQ(ISettle(&far), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(far.pageFront, 9);
    EXPECT_EQ(s_sounds, std::vector<uint32_t>{BK_SOUND_JUMP});

    BkTurn near = IBook(13, 7);
    BkTurnGoToFromContents(&near, 9);
    EXPECT_EQ(ISettle(&near), (std::vector<int>{8, 9}));
    EXPECT_EQ(s_sounds, (std::vector<uint32_t>{BK_SOUND_FLIP, BK_SOUND_FLIP}));

    BkTurn back = IBook(13, 12);
    BkTurnGoToFromContents(&back, 0);
    EXPECT_EQ(back.pageFront, 3);
    EXPECT_EQ(ISettle(&back), (std::vector<int>{2, 1, 0}));
}

TEST(BkTurn, TheSpringSnapsWithinAUnit)
{
    BkTurn t = IBook(5, 1);
    // Half a unit away with a step of 0.0001 s, the spring alone would barely move, so landing
    // exactly on 100 shows the snap.
    t.position = 100.5f;
    t.target = 100;
    t.velocity = 0;
    BkTurnTick(&t, 0.0001f);
    EXPECT_EQ(t.position, 100.0f);
    // Farther away it moves part of the way: w = 2 / 0.1, one step of 1/60 s.
    t.position = 200;
    BkTurnTick(&t, 1.0f / 60);
    EXPECT_GT(t.position, 100.0f);
    EXPECT_LT(t.position, 200.0f);
}

TEST(BkTurn, SheetGeometry)
{
    // The resting page ignores the position: its halves stay at 0 and 256.
    const BkSheetPlace front = BkSheetGeometry(123, true, BK_DIR_FORWARD);
    EXPECT_EQ(front.leftX, 0);
    EXPECT_EQ(front.rightX, 256);
    EXPECT_FALSE(front.shadeShown);
    // Forward, 512 - 256 = 256 units are left and each half takes 128, the right one shifted by
    // the 256 - 128 it lacks. The shade's (512 - (256 + 20)) / 64 is above 1 and is held to 1.
    const BkSheetPlace fwd = BkSheetGeometry(256, false, BK_DIR_FORWARD);
    EXPECT_EQ(fwd.leftX, 256);
    EXPECT_EQ(fwd.leftWidth, 128);
    EXPECT_EQ(fwd.rightX, 384);
    EXPECT_EQ(fwd.rightShift, 128);
    EXPECT_EQ(fwd.shadeWidth, 128);
    EXPECT_EQ(fwd.shadeOpacity, 1);
    // Backward, the halves share the 40 units left of the fold, 20 each, and the shift is 256 - 20
    // = 236.
    const BkSheetPlace back = BkSheetGeometry(40, false, BK_DIR_BACK);
    EXPECT_EQ(back.leftX, 0);
    EXPECT_EQ(back.leftWidth, 20);
    EXPECT_EQ(back.rightX, 20);
    EXPECT_EQ(back.rightShift, 236);
    EXPECT_FLOAT_EQ(back.shadeOpacity, 20.0f / 64);
    EXPECT_FALSE(BkSheetGeometry(500, false, BK_DIR_FORWARD).leftShown); // 6 units wide
    EXPECT_EQ(BkSheetGeometry(440, false, BK_DIR_FORWARD).shadeOpacity,
              52.0f / 64); // (512 - (440 + 20)) / 64
    const BkSheetPlace none = BkSheetGeometry(200, false, BK_DIR_NONE);
    EXPECT_FALSE(none.leftShown || none.rightShown || none.shadeShown);
}

TEST(BkArt, EachKindLoadsItsRows)
{
    const struct
    {
        uint32_t kind;
        std::vector<unsigned> files;
    } cases[] = {{0, {3, 4, 5, 6, 8, 9, 10}}, {1, {0, 1, 2, 6}}, {2, {}}, {3, {7}}};
    // The kinds load one after another without a free between them, so each list also shows that
    // the files of the kind before are gone.
    for (const auto& c : cases)
    {
        BkArtLoad(c.kind);
        std::vector<unsigned> loaded;
        for (unsigned f = 0; f < BK_ART_FILES + 1; ++f)
            if (BkArtIsLoaded(f))
                loaded.push_back(f);
        EXPECT_EQ(loaded, c.files) << c.kind;
    }
    // Kind 3 was loaded last and holds file 7, so the check below would fail if the free left it
    // loaded.
    BkArtFree();
    EXPECT_FALSE(BkArtIsLoaded(7));
}

TEST(BkArt, IconCellsAndBackgrounds)
{
    // A row has three cells starting at row * 3, so row 1 gives 3 to 5 and row 4 ends at 14; no
    // row gives a cell past them all. The first argument also shifts the choice: with both flags
    // true, 3 takes its row's third cell and 0 its first.
    EXPECT_GE(BkIconCell(3, BK_ICON_ROW_NONE, false, true), 15u);
    EXPECT_EQ(BkIconCell(3, 1, false, true), 4u);
    EXPECT_EQ(BkIconCell(3, 1, true, true), 5u);
    EXPECT_EQ(BkIconCell(3, 1, false, false), 3u);
    EXPECT_EQ(BkIconCell(0, 3, true, true), 9u);
    EXPECT_EQ(BkIconCell(2, 4, false, false), 14u);
    EXPECT_EQ(BkBackgroundArt(0, 0, true), 4u);
    EXPECT_EQ(BkBackgroundArt(0, 0, false), 3u);
    EXPECT_EQ(BkBackgroundArt(0, 1, false), 6u);
    EXPECT_EQ(BkBackgroundArt(1, 0, true), 0u);
}

TEST(BkToc, PagesOneToNineLeftTenToEighteenRight)
{
    // `pages` counts the contents, so 13 means pages 1 to 12, and `end` is one past the last page
    // listed. With 5 the right range is the empty 5 to 5, its start held to the count; with 25 the
    // right still ends at 19, leaving later pages unlisted.
    const struct
    {
        unsigned pages, leftFirst, leftEnd, rightFirst, rightEnd;
    } cases[] = {{1, 1, 1, 1, 1},
                 {5, 1, 5, 5, 5},
                 {13, 1, 10, 10, 13},
                 {19, 1, 10, 10, 19},
                 {25, 1, 10, 10, 19}};
    for (const auto& c : cases)
    {
        const BkTocRange l = BkTocLeftRange(c.pages), r = BkTocRightRange(c.pages);
        EXPECT_EQ(l.first, c.leftFirst);
        EXPECT_EQ(l.end, c.leftEnd);
        EXPECT_EQ(r.first, c.rightFirst) << c.pages;
        EXPECT_EQ(r.end, c.rightEnd) << c.pages;
    }
}
