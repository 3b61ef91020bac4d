// Non-client elements: moving, closing, toggling and sizing a window by the parts it names in
// its hit test.
#include "FrameInputSupport.h"
#include "FrameTestSupport.h"

#include "Tests/Support/TestSupport.h"

namespace
{

using intest::Trace;

constexpr uint32_t WINDOW = 40;

// The window's elements: a 20-unit bar along its y1 edge (toggle, move bar, close from x0 to
// x1) and a 10-unit sizing corner at its (x1, y0) corner.
uint32_t IElements(uint32_t code, Vec2 local, Vec2 size)
{
    if (code != WINDOW)
        return 0;
    if (local.y >= size.y - 20)
        return local.x < 20 ? FRAME_ELEMENT_TOGGLE
               : local.x >= size.x - 20 ? FRAME_ELEMENT_CLOSE
                                        : FRAME_ELEMENT_MOVE;
    if (local.x >= size.x - 10 && local.y < 10)
        return 6;
    return 0;
}

class FrameNonclientTest : public intest::FrameInputFixture
{
protected:
    void SetUp() override
    {
        FrameInputFixture::SetUp();
        m_followNonclient = true;
        intest::s_elements = IElements;
    }


    unsigned CreateWindow()
    {
        const unsigned id = Create(0, WINDOW, {100, 100, 400, 300});
        Step();
        return id;
    }
};

TEST_F(FrameNonclientTest, TheMoveBarMovesPastAThreshold)
{
    const unsigned window = CreateWindow();
    Run({
        {[] { Move(200, 290); }, {"40:nc:0,12"}},
        {[] { Down(200, 290); }, {"40:nc:12,12"}},
        {[] { Move(203, 290); }, {}}, // 3 units: not yet
        {[] { Move(205, 290); }, {"40:movebegin"}},
        {[] { Move(210, 280); }, {}},
        {[] { Up(210, 280); }, {"40:moveend", "40:nc:0,12"}},
    });
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(window), {110, 90, 410, 290}));
    EXPECT_FALSE(FrameGetState(window) & FRAME_STATE_MOVING);
}

TEST_F(FrameNonclientTest, TheCloseButtonClosesOnlyWhenReleasedOverIt)
{
    const unsigned window = CreateWindow();
    Run({
        {[] { Move(390, 290); }, {"40:nc:0,2"}},
        {[] { Down(390, 290); }, {"40:nc:2,2"}},
        {[] { Move(200, 200); }, {"40:nc:2,1"}}, // the track element follows the pointer
        {[] { Up(200, 200); }, {"40:nc:0,1"}},
    });
    EXPECT_TRUE(FrameIsValid(window));
    Run({
        {[] { Down(390, 290); }, {"40:nc:2,2"}},
        {[] { Up(390, 290); }, {"40:close"}},
    });
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(FrameNonclientTest, TheToggleButtonFlipsTheKeepBit)
{
    const unsigned window = CreateWindow();
    Run({
        {[] { Down(105, 290); }, {"40:nc:13,13"}},
        {[] { Up(105, 290); }, {"40:toggle:1", "40:nc:0,13"}},
    });
    FramePlacement p;
    FrameGetPlacement(window, &p);
    EXPECT_TRUE(p.flags & FRAME_PLACE_KEEP);
    Run({
        {[] { Down(105, 290); }, {"40:nc:13,13"}},
        {[] { Up(105, 290); }, {"40:toggle:0", "40:nc:0,13"}},
    });
}

TEST_F(FrameNonclientTest, ACornerSizesTheWindow)
{
    const unsigned window = CreateWindow();
    Run({
        {[] { Down(395, 105); }, {"40:nc:6,6"}},
        // 30 right and 20 down: wider and taller at the (x1, y0) corner.
        {[] { Move(425, 85); }, {"40:sizebegin"}},
        {[] { Up(425, 85); }, {"40:sizeend", "40:nc:0,6"}},
    });
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(window), {100, 80, 430, 300}));
    EXPECT_FALSE(FrameGetState(window) & FRAME_STATE_SIZING);
}

TEST_F(FrameNonclientTest, APressWithAnotherButtonHeldIsNotHandled)
{
    const unsigned window = CreateWindow();
    FrameSetMouseFlags(window, FRAME_MOUSE_RIGHT, 0);
    Run({
        {[] { Down(200, 290, 2); }, {}},
        {[] { Down(200, 290); }, {}},
        {[] { Move(260, 250); }, {"40:nc:0,1"}}, // nothing held: only the track follows
    });
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(window), {100, 100, 400, 300}));
}

TEST_F(FrameNonclientTest, TitlesAreKeptUntilDecoded)
{
    const unsigned window = CreateWindow();
    const uint16_t coded[] = {0x100 + 5, 0}; // string id 5
    FrameSetTitle(window, coded);
    FrameSetHotkeyText(window, coded);
    EXPECT_STREQ((const char*)FrameGetTitle(window), "");
    EXPECT_STREQ((const char*)FrameGetHotkeyText(window), "");
    EXPECT_ASSERT(FrameSetTitle(window, nullptr), "encodedTitle");
    FrameDestroy(window);
}

} // namespace
