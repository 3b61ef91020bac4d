// Gamepad sessions: the pad's reports in (through the OS layer's pad source), the cursor, the
// navigation and the keys and messages they turn into out.
#include "FrameInputSupport.h"

#include "Tests/Support/TestSupport.h"

namespace
{

using intest::Trace;

constexpr uint32_t WINDOW = 70;
constexpr uint32_t KEYS_FRAME = 80;
constexpr uint32_t BUTTON_X = 3;
constexpr uint32_t BUTTON_LB = 7;
constexpr uint32_t BUTTON_RIGHT = 16;
constexpr uint32_t KEY_TAP = 50, KEY_HOLD = 51, KEY_MODIFIER = 100, KEY_SHIFTED_RIGHT = 60;

class FrameGamepadTest : public intest::FrameInputFixture
{
protected:
    void SetUp() override
    {
        FrameInputFixture::SetUp();
        OsGamepadSetSource(&m_pad);
        FrameGamepadEnable();
        // 32 x 32 art with its hot spot at the top-left: the overlay hangs below the point.
        FrameGamepadSetCursorArt(u"pad-cursor.tex", {32, 32}, {0, 0}, 16);
        FrameGamepadSetStickParams(0.05f, 0);
        m_window = Create(0, WINDOW, {100, 100, 700, 600});
        FrameRegisterMsg(m_window, FRAME_MSG_GAMEPAD_CURSOR);
        FrameRegisterMsg(m_window, FRAME_MSG_GAMEPAD_MODIFIER);
        FrameRegisterMsg(m_window, FRAME_MSG_GAMEPAD_BINDINGS);
        FrameGamepadRegister(m_window);
        m_keys = Create(0, KEYS_FRAME, {1000, 750, 1010, 760});
        FrameSetFocus(m_keys);
        Step(1100); // the mouse has rested long enough for the gamepad to take the pointer
    }

    // A navigation target inside the window, at screen coordinates.
    unsigned Target(uint32_t code, Rect rect, uint32_t more = 0)
    {
        const unsigned id = Create(m_window, code, {rect.x0 - 100, rect.y0 - 100, rect.x1 - 100, rect.y1 - 100});
        FrameGamepadSetFlags(id, FRAME_GAMEPAD_NAV_TARGET | FRAME_GAMEPAD_FOCUSABLE | more, 0);
        return id;
    }

    // The right trigger wakes the pad; with the window registered the cursor comes on.
    Trace Activate()
    {
        m_pad.m_plugged = true;
        m_pad.m_raw.rightTrigger = 255;
        return Step();
    }


    void Press(uint16_t raw) { m_pad.m_raw.buttons |= raw; }
    void Release(uint16_t raw) { m_pad.m_raw.buttons &= (uint16_t)~raw; }
    void Stick(int16_t x, int16_t y)
    {
        m_pad.m_raw.thumbLX = x;
        m_pad.m_raw.thumbLY = y;
    }

    // The overlay as the last layout placed it (one interface frame behind the cursor).
    static Rect Overlay() { return FrameGetOuterRect(FrameGetChild(0, FRAME_CHILD_GAMEPAD_CURSOR)); }

    // The distance a 16 ms frame at full deflection moves the cursor: the pad's stick value
    // through the 0.05 dead zone, cubed, times the speed of 0.05 units per millisecond.
    static float StepLength(int16_t raw)
    {
        float x, y;
        OsGamepadNormaliseStick(raw, 0, &x, &y);
        const float v = (std::fabs(x) - 0.05f) / (1 - 0.05f);
        return v * v * v * 0.05f * 16;
    }

    // Binds a button of a modifier row.
    void Bind(uint32_t modifier, uint32_t button, FrameGamepadBinding binding)
    {
        const uint32_t axes[GAMEPAD_AXIS_COUNT] = {};
        m_rows[modifier][button] = binding;
        FrameGamepadSetBindings(modifier, GAMEPAD_BUTTON_COUNT, m_rows[modifier],
                                GAMEPAD_AXIS_COUNT, axes);
    }

    FrameGamepadBinding m_rows[OS_GAMEPAD_MODIFIER_COUNT][GAMEPAD_BUTTON_COUNT] = {};
    intest::IPad m_pad;
    unsigned m_window = 0;
    unsigned m_keys = 0;
};

TEST_F(FrameGamepadTest, TheCursorTakesThePointerMovesAndClicks)
{
    Target(71, {200, 200, 300, 250});
    Step();
    // The cursor comes on and goes onto the window's first control.
    EXPECT_EQ(Activate(), (Trace{"70:gpcursor:1", "71:hover:1", "71:move:b0:v1"}));
    EXPECT_TRUE(FrameGamepadIsActive());
    EXPECT_EQ(FrameGamepadGetActivePad(), 0);
    EXPECT_FALSE(FrameIsCursorShown()); // the mouse cursor gave way
    EXPECT_NEAR(Overlay().x0, 250, 0.01f);
    EXPECT_NEAR(Overlay().y1, 225, 0.01f);
    Run({
        {[&] { Press(OS_PAD_RAW_A); }, {"71:down:b0:v1", "70:click:71"}},
        {[&] { Release(OS_PAD_RAW_A); }, {"71:up:b0:v1"}},
    });
    // Full right: 0.05 units per millisecond, 16 ms a frame.
    Stick(32767, 0);
    for (int i = 0; i < 10; ++i)
        Step();
    Stick(0, 0);
    Step();
    EXPECT_NEAR(Overlay().x0, 250 + 10 * StepLength(32767), 0.01f);
    // Keyboard use long after the last gamepad use hands the pointer back.
    Step(2100);
    KeyDown(5);
    // The mouse takes the pointer where the cursor left it.
    EXPECT_EQ(Step(), (Trace{"70:gpcursor:0", "80:kdown:5", "71:move:b0:v1"}));
    EXPECT_FALSE(FrameGamepadIsActive());
    EXPECT_TRUE(FrameIsCursorShown());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(0, FRAME_CHILD_GAMEPAD_CURSOR)));
}

TEST_F(FrameGamepadTest, AQuickFlickJumpsToTheNeighbourAndAHoldOnlyMoves)
{
    const unsigned left = Target(71, {200, 200, 300, 250});
    const unsigned right = Target(72, {400, 200, 500, 250});
    Step();
    Activate();
    ASSERT_EQ(FrameGetMouseFocus(), left);
    Stick(32767, 0);
    for (int i = 0; i < 5; ++i)
        Step();
    Stick(0, 0);
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(FrameGetMouseFocus(), right);
    EXPECT_NEAR(Overlay().x0, 450, 0.01f);

    // Held for more than 0.3 s: the cursor only moves.
    const float before = Overlay().x0;
    Stick(-32767, 0);
    for (int i = 0; i < 25; ++i)
        Step();
    Stick(0, 0);
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(FrameGetMouseFocus(), right);
    EXPECT_NEAR(Overlay().x0, before - 25 * StepLength(-32767), 0.01f);
}

struct INavCase
{
    const char* name;
    std::vector<Rect> candidates; // visited in this order
    unsigned winner;              // index into candidates
};

TEST_F(FrameGamepadTest, TheDirectionalPadPicksTheBestScoredNeighbour)
{
    // From {200, 200, 300, 400} to the right: the gap counts, and a tenth of the overlap across.
    const INavCase cases[] = {
        {"equal gaps: the greater overlap", {{350, 200, 400, 250}, {350, 250, 400, 400}}, 1},
        {"5 farther with 100 more overlap", {{350, 390, 400, 500}, {355, 200, 400, 310}}, 1},
        {"the same, visited the other way", {{355, 200, 400, 310}, {350, 390, 400, 500}}, 0},
        {"nothing across the path", {{350, 500, 400, 550}, {250, 420, 300, 450}}, 2},
        {"behind it does not count", {{100, 200, 150, 400}, {600, 200, 650, 400}}, 1},
    };
    for (const INavCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const unsigned from = Target(71, {200, 200, 300, 400});
        std::vector<unsigned> ids;
        for (size_t i = 0; i < c.candidates.size(); ++i)
            ids.push_back(Target(90 + (uint32_t)i, c.candidates[i]));
        Step();
        if (!FrameGamepadIsActive())
            Activate();
        FrameGamepadSetCursorPos({250, 300});
        Step();
        ASSERT_EQ(FrameGetMouseFocus(), from);
        Press(OS_PAD_RAW_DPAD_RIGHT);
        Step();
        Release(OS_PAD_RAW_DPAD_RIGHT);
        Step();
        EXPECT_EQ(FrameGetMouseFocus(), c.winner < ids.size() ? ids[c.winner] : from);
        for (unsigned id : ids)
            FrameDestroy(id);
        FrameDestroy(from);
        Step();
    }
}

TEST_F(FrameGamepadTest, ButtonsTapAndHoldTheirKeys)
{
    Bind(0, BUTTON_X, {0, KEY_TAP, KEY_HOLD});
    Activate();
    Run({
        {[&] { Press(OS_PAD_RAW_X); }, {}},
        {[] {}, {}},
        {[&] { Release(OS_PAD_RAW_X); }, {"80:kdown:50", "80:kup:50"}}, // 32 ms: a tap
    });
    // Held 300 ms: the hold key at 250 ms, its release with the button.
    Press(OS_PAD_RAW_X);
    Trace held;
    for (int i = 0; i < 6; ++i)
        for (const std::string& line : Step(50))
            held.push_back(line);
    EXPECT_EQ(held, (Trace{"80:kdown:51"}));
    Release(OS_PAD_RAW_X);
    EXPECT_EQ(Step(), (Trace{"80:kup:51"}));
}

TEST_F(FrameGamepadTest, ModifierButtonsSelectAnotherRow)
{
    const uint32_t modifierKeys[OS_GAMEPAD_MODIFIER_COUNT] = {0, KEY_MODIFIER, 101};
    FrameGamepadSetModifierKeys(OS_GAMEPAD_MODIFIER_COUNT, modifierKeys);
    Bind(0, BUTTON_LB, {KEY_MODIFIER, 0, 0});
    Bind(1, BUTTON_RIGHT, {KEY_SHIFTED_RIGHT, 0, 0});
    const unsigned left = Target(71, {200, 200, 300, 250});
    Target(72, {400, 200, 500, 250});
    Step();
    Activate();
    ASSERT_EQ(FrameGetMouseFocus(), left);
    Run({
        {[&] { Press(OS_PAD_RAW_LEFT_SHOULDER); }, {"70:modifier:1,1"}},
        // With the modifier held the pad's right sends its row's key instead of navigating.
        {[&] { Press(OS_PAD_RAW_DPAD_RIGHT); }, {"80:kdown:60"}},
        {[&] { Release(OS_PAD_RAW_DPAD_RIGHT); }, {"80:kup:60"}},
        {[&] { Release(OS_PAD_RAW_LEFT_SHOULDER); }, {"70:modifier:1,0"}},
    });
    EXPECT_EQ(FrameGetMouseFocus(), left);
    EXPECT_TRUE(FrameGamepadIsModifierDown(0));
    EXPECT_FALSE(FrameGamepadIsModifierDown(1));

    // In toggle mode the button turns the modifier on and off; releases do nothing.
    FrameGamepadSetMode(1);
    Run({
        {[&] { Press(OS_PAD_RAW_LEFT_SHOULDER); }, {"70:modifier:1,1"}},
        {[&] { Release(OS_PAD_RAW_LEFT_SHOULDER); }, {}},
        {[&] { Press(OS_PAD_RAW_LEFT_SHOULDER); }, {"70:modifier:1,0"}},
        {[&] { Release(OS_PAD_RAW_LEFT_SHOULDER); }, {}},
    });
    EXPECT_EQ(FrameGamepadGetModifierKey(1), KEY_MODIFIER);
    FrameGamepadBindingDesc desc = {};
    ASSERT_TRUE(FrameGamepadFindBinding(KEY_SHIFTED_RIGHT, &desc));
    EXPECT_EQ(desc.modifier, 1u);
    EXPECT_EQ(desc.button, BUTTON_RIGHT);
    ++desc.slot;
    EXPECT_FALSE(FrameGamepadFindBinding(KEY_SHIFTED_RIGHT, &desc));
    EXPECT_EQ(desc.key, 0u);
}

// The gamepad's own keys lie above the physical keys: a button bound to one presses it, one bound
// to a modifier key selects the modifier row, and a key beyond the key codes is dropped.
TEST_F(FrameGamepadTest, ButtonsPressKeysAboveThePhysicalKeys)
{
    constexpr uint32_t KEY_PAD_BACK = 302, KEY_PAD_MODIFIER = 307, KEY_PAD_SHIFTED = 311;
    const uint32_t modifierKeys[OS_GAMEPAD_MODIFIER_COUNT] = {0, KEY_PAD_MODIFIER, 308};
    FrameGamepadSetModifierKeys(OS_GAMEPAD_MODIFIER_COUNT, modifierKeys);
    Bind(0, BUTTON_LB, {KEY_PAD_MODIFIER, 0, 0});
    Bind(0, BUTTON_X, {KEY_PAD_BACK, 0, 0});
    Bind(1, BUTTON_X, {KEY_PAD_SHIFTED, 0, 0});
    Bind(0, BUTTON_RIGHT, {FRAME_KEY_CODES, 0, 0});
    FrameRegisterKey(m_keys, KEY_PAD_BACK, 0);
    FrameRegisterKey(m_keys, KEY_PAD_SHIFTED, 0);
    Activate();
    Run({
        {[&] { Press(OS_PAD_RAW_X); }, {"80:kdown:302"}},
        {[&] { Release(OS_PAD_RAW_X); }, {"80:kup:302"}},
        {[&] { Press(OS_PAD_RAW_LEFT_SHOULDER); }, {"70:modifier:1,1"}},
        {[&] { Press(OS_PAD_RAW_X); }, {"80:kdown:311"}},
        {[&] { Release(OS_PAD_RAW_X); }, {"80:kup:311"}},
        {[&] { Release(OS_PAD_RAW_LEFT_SHOULDER); }, {"70:modifier:1,0"}},
        {[&] { Press(OS_PAD_RAW_DPAD_RIGHT); }, {}},
        {[&] { Release(OS_PAD_RAW_DPAD_RIGHT); }, {}},
    });
}

TEST_F(FrameGamepadTest, BackClosesTheEphemeralFrameInsteadOfItsKey)
{
    Bind(0, 2, {61, 0, 0});
    Activate();
    const unsigned ephemeral = Create(0, 85, {600, 600, 700, 700}, FRAME_STYLE_EPHEMERAL);
    Run({
        {[&] { Press(OS_PAD_RAW_B); }, {}},
        {[&] { Release(OS_PAD_RAW_B); }, {}},
    });
    EXPECT_FALSE(FrameIsValid(ephemeral));
    Run({{[&] { Press(OS_PAD_RAW_B); }, {"80:kdown:61"}}}); // nothing left to close
}

TEST_F(FrameGamepadTest, OverridesHoldOnlyWhileTheirFrameHasTheGamepadFocus)
{
    Bind(0, BUTTON_X, {0, KEY_TAP, KEY_HOLD});
    const unsigned plain = Target(71, {200, 200, 300, 250});
    const unsigned special = Target(72, {400, 200, 500, 250});
    static const FrameGamepadOverride overrides[] = {{BUTTON_X, 90}};
    FrameGamepadSetBindingOverrides(special, 1, overrides);
    Step();
    Activate();
    ASSERT_EQ(FrameGetMouseFocus(), plain);
    Run({
        {[&] { FrameGamepadSetCursorPos({450, 225}); }, {"71:hover:0", "72:hover:1", "72:move:b0:v1", "70:bindings"}},
        {[&] { Press(OS_PAD_RAW_X); }, {"80:kdown:90"}},
        {[&] { Release(OS_PAD_RAW_X); }, {"80:kup:90"}},
        {[&] { FrameGamepadSetCursorPos({250, 225}); }, {"72:hover:0", "71:hover:1", "71:move:b0:v1", "70:bindings"}},
        {[&] { Press(OS_PAD_RAW_X); }, {}},
        {[&] { Release(OS_PAD_RAW_X); }, {"80:kdown:50", "80:kup:50"}},
    });
}

TEST_F(FrameGamepadTest, APointSetWhileAIsHeldReachesTheMouseAfterTheRelease)
{
    Target(71, {200, 200, 300, 250});
    Target(72, {400, 200, 500, 250});
    Step();
    Activate();
    Run({
        {[&] { Press(OS_PAD_RAW_A); }, {"71:down:b0:v1", "70:click:71"}},
        {[] { FrameGamepadSetCursorPos({450, 225}); }, {}},
        {[&] { Release(OS_PAD_RAW_A); }, {"71:up:b0:v0", "71:hover:0", "72:hover:1", "72:move:b0:v1"}},
    });
}

TEST_F(FrameGamepadTest, WithoutCursorUsersTheOverlayStaysHiddenUnlessForced)
{
    FrameGamepadUnregister(m_window);
    EXPECT_EQ(Activate(), Trace{});
    EXPECT_TRUE(FrameGamepadIsActive());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(0, FRAME_CHILD_GAMEPAD_CURSOR)));
    FrameGamepadToggleCursor();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(0, FRAME_CHILD_GAMEPAD_CURSOR)));
    // Unplugging the active pad makes the gamepad inactive.
    m_pad.m_plugged = false;
    Step();
    EXPECT_FALSE(FrameGamepadIsActive());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(0, FRAME_CHILD_GAMEPAD_CURSOR)));
}

} // namespace
