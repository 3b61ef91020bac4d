// The game view's answer to the options' customize page: the windows the player may arrange, as
// the page reads the record it broadcasts.
#include "Tests/Vy/Ui/GameView/HudFixture.h"
#include "Vy/Ui/Options/Options.h"

using namespace hudtest;

namespace
{

// The page's flag bits.
constexpr uint32_t NO_CHECK_BOX = 0x1, NO_OUTLINE = 0x2;

OptWindowQuery Ask()
{
    OptWindowQuery query = {};
    FrameBroadcastMsg(OPT_MSG_WINDOW_QUERY, 0, (uintptr_t)&query);
    return query;
}

} // namespace

TEST_F(GmHudTest, TheViewAnswersTheCustomizePagesQueryWithItsHudWindows)
{
    EXPECT_EQ(Ask().count, 0u) << "no game view, no answer";
    CreateView();
    const OptWindowQuery query = Ask();
    EXPECT_EQ(query.container, m_view);
    ASSERT_EQ(query.count, 29u);
    ASSERT_TRUE(query.codes && query.flags && query.prefs);
    EXPECT_EQ(query.firstPlaceCode, 147u);

    // Rows of the desktop list by code: its preference and what the page makes of it.
    struct Row
    {
        uint32_t code, pref, flags;
    } rows[] = {
        {11, 3, NO_CHECK_BOX},  // the bundle shows whenever carried: an outline, no box
        {13, 4, 0},             // chat
        {112, 22, 0},           // skill bar
        {121, 28, NO_CHECK_BOX},// start menu bar
        {123, 35, 0},           // task tracker (kind 4: listed and placed)
        {82, 14, NO_OUTLINE},   // input guide: listed, no outline
    };
    for (const Row& r : rows)
    {
        unsigned i = 0;
        while (i < query.count && query.codes[i] != r.code)
            ++i;
        ASSERT_LT(i, query.count) << r.code;
        EXPECT_EQ(query.prefs[i], r.pref) << r.code;
        EXPECT_EQ(query.flags[i] & (NO_CHECK_BOX | NO_OUTLINE), r.flags) << r.code;
    }
    // Every listed window the page would give a box is a child of the container it names.
    for (unsigned i = 0; i < query.count; ++i)
        if (!(query.flags[i] & NO_CHECK_BOX) && query.codes[i] != 78 && query.codes[i] != 102)
        {
            EXPECT_NE(FrameGetChild(query.container, query.codes[i]), 0u) << query.codes[i];
        }
    FrameDestroy(m_view);
}

TEST_F(GmHudTest, AnObserversViewOffersItsNineWindows)
{
    HudFake::observing = true;
    CreateView();
    const OptWindowQuery query = Ask();
    EXPECT_EQ(query.container, m_view);
    EXPECT_EQ(query.count, 9u);
    FrameDestroy(m_view);
}
