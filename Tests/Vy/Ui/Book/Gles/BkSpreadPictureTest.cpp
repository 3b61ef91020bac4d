// The page-turning book as the player sees it: under the private X server, through the frame
// system, the graphics core and the OpenGL ES 3 back end on the X11 main window, read back against
// the golden picture a reference program draws from the scene's values with raw OpenGL ES, not
// through the book (Tools/UiGolden/MakeBookGolden, scripts/make-book-golden).
//
// Tolerance: that of the picture tests, every channel within 2 and at most 0.5 % of the pixels
// beyond (3,932 of the window's).
//
// Within 2 everywhere but 210 pixels of the header band (off by 3) on Mesa. Breaks tried: the
// corners a unit higher (534 pixels beyond) and the close and contents buttons swapped (996), both
// inside the allowance and caught by the probes.
//
// Mid-turn (the second picture): within 2 everywhere but the header band (210 pixels) and the last
// column of each shade (900 pixels, off by up to 10: the scaled, mirrored shade art's edge texel).
// Fault caught: the turning page's halves drawn whole instead of within their narrowed rects
// (32,011 pixels beyond, the left half running past the book's edge).
//
// The spread (Tests/Support/Ui/BookSpreadScene.h): a book opened on a page it does not hold, the
// left page without a picture under its header strip, the right page showing the missing-page
// picture, both page corners, and the close and contents buttons hanging off the book. The item
// client is filled by the realm's codec inside the window's context.
#include "Tests/Support/Ui/UiWindowFixture.h"

#include "Vy/Ui/Book/Book.h"

#include "Engine/Controls/Ctl.h"
#include "Vy/Const/Const.h"
#include "Vy/Pref/Pref.h"

#include "Tests/Support/GameClients.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/Ui/BookSpreadScene.h"
#include "Tests/Vy/Ui/Book/BkSession.h"

#include <memory>
#include <tuple>

using namespace Realm;

namespace
{

namespace scene = bookspreadscene;

struct IBookShot
{
    frwin::GroundFrame ground;
    std::unique_ptr<GameSession> session;
    unsigned book = 0;
    float fold = -1;
};

IBookShot* s_shot = nullptr;

void IOpenBook()
{
    CtlStartup();
    PrefResetForTests();
    ConstStartup();
    s_shot->ground.clear = scene::CLEAR;
    s_shot->ground.Create(frwin::s_width, frwin::s_height);
    s_shot->session = std::make_unique<GameSession>(std::map<uint32_t, GameSession::Formatter>{},
                                                    GameSession::Home::LIVE_CONTEXT);
    GameSession& s = *s_shot->session;
    EXPECT_TRUE(s.Send(0x144, {W(scene::INVENTORY), W(0)}));
    EXPECT_TRUE(s.Send(0x13f, {W(scene::INVENTORY), W(1), W(0), W(scene::BACKPACK_ID), W(10), W(0)}));
    EXPECT_TRUE(s.Send(0x161, bktest::IItem(scene::BOOK_ITEM, bktest::TYPE_BOOK, 0,
                                            {bktest::ICode(647, scene::BOOK), bktest::ICode(648, scene::PAGE_MASK)})));
    EXPECT_TRUE(s.Send(0x13e, {W(scene::INVENTORY), W(scene::BOOK_ITEM), W(scene::BACKPACK_ID), W(0)}));
    EXPECT_EQ(s.ErrorLines(), 0u);
    FrameCreate(s_shot->ground.frame, 0, BK_FEED_CODE, BkFeedProc, 0, nullptr);
    // The feed centres the book in the view's rect: the view is laid out first, as the game
    // view is long before a book opens.
    FrameLayoutPass();
    EXPECT_TRUE(s.Send(0x137, {W(scene::BOOK_ITEM), W(0)}));
    const unsigned window = FrameGetChild(s_shot->ground.frame, BK_WINDOW_CODE);
    s_shot->book = window ? FrameGetChild(window, 0) : 0;
}

BkTurn* ITurn()
{
    return s_shot->book ? BkBookGetTurn(s_shot->book) : nullptr;
}

void IBuildSpread()
{
    IOpenBook();
    if (BkTurn* turn = ITurn())
        BkTurnJump(turn, scene::PAGE);
}

// The right half pressed and dragged to the fold; a long tick settles the spring there (it snaps
// within a unit of its target), and the page stays held.
void IBuildTurn()
{
    IOpenBook();
    BkTurn* turn = ITurn();
    if (!turn)
        return;
    BkTurnJump(turn, scene::TURN_FROM);
    EXPECT_TRUE(BkTurnPress(turn, scene::PRESS_X, scene::PRESS_Y, 0));
    BkTurnDrag(turn, scene::FOLD);
    BkTurnTick(turn, 10);
    s_shot->fold = turn->position;
}

class BkSpreadPicture : public uiwin::UiWindowFixture
{
protected:
    void SetUp() override
    {
        GameClientsRegisterOnce();
        UiWindowFixture::SetUp();
        if (m_started)
            s_shot = &m_shot;
    }

    void TearDown() override
    {
        UiWindowFixture::TearDown();
        m_shot.session.reset();
        CtlShutdown();
        s_shot = nullptr;
    }

    IBookShot m_shot;
};

} // namespace

TEST_F(BkSpreadPicture, ABookOpenOnAMissingPageShowsBothPagesTheirCornersAndItsButtons)
{
    ShowAndCapture(&m_shot.ground, scene::WIDTH, scene::HEIGHT, IBuildSpread);
    ASSERT_NE(m_shot.book, 0u);
    PngWrite(TestOutputFile("BookSpread.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_BOOK_GOLDEN_DIR, "BookSpread.png", "VY_REMAKE_BOOK_GOLDEN"));
    // Thin parts change fewer pixels than the allowance when a unit off: the corners' folds, the
    // missing-page picture's left side, the header strip's top and bottom rows, the buttons'
    // inner sides and their marks (which tell the close button from the contents button) are
    // probed (book coordinates).
    const float bx = scene::BOOK_X, by = scene::BOOK_Y;
    for (const auto& [x, y] : {std::pair{14.0f, 34.0f}, {484.0f, 34.0f}, {328.0f, 300.0f}, {100.0f, 437.0f},
                               {100.0f, 406.0f}, {506.0f, 398.0f}, {5.0f, 398.0f}, {530.0f, 405.0f}, {-30.0f, 405.0f}})
        EXPECT_TRUE(m_shot.ground.picture.PixelMatchesGolden(VY_BOOK_GOLDEN_DIR, "BookSpread.png", bx + x, by + y));
}

// Mid-turn: the next page's halves each as wide as half the way the fold has left to go, the left
// one from the fold showing its page's left edge, the right one showing its page's right edge, the
// shades meeting between them; the resting page shows left of the fold, the buttons over all.
TEST_F(BkSpreadPicture, APageHeldMidTurnShowsBothHalvesOfTheNextPageNarrowedAndShadedAtTheFold)
{
    ShowAndCapture(&m_shot.ground, scene::WIDTH, scene::HEIGHT, IBuildTurn);
    ASSERT_NE(m_shot.book, 0u);
    EXPECT_EQ(m_shot.fold, scene::FOLD);
    PngWrite(TestOutputFile("BookTurn.png"), m_shot.ground.picture.Rgb());
    EXPECT_TRUE(m_shot.ground.picture.MatchesGolden(VY_BOOK_GOLDEN_DIR, "BookTurn.png", "VY_REMAKE_BOOK_GOLDEN"));
    // The turning page's edges: its outer edge at the fold position, the line where its halves
    // meet, the right half's last units and the corners at the bottom (book coordinates).
    const float bx = scene::BOOK_X, by = scene::BOOK_Y;
    for (const auto& [x, y] : {std::pair{298.0f, 200.0f}, {302.0f, 200.0f}, {404.0f, 300.0f}, {408.0f, 300.0f},
                               {420.0f, 300.0f}, {330.0f, 34.0f}, {484.0f, 34.0f}, {296.0f, 34.0f}})
        EXPECT_TRUE(m_shot.ground.picture.PixelMatchesGolden(VY_BOOK_GOLDEN_DIR, "BookTurn.png", bx + x, by + y));
}
