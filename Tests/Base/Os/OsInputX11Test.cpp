// OS input from a real X server: keys, buttons, wheel and motion injected with XTest into a small
// window must come out as the expected event sequence.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "Base/Os/OsX11.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Tests/Support/Xvfb.h"

#include "Platform/Ime/ImeXim.h"

#include <X11/extensions/XTest.h>

#include <string>
#include <vector>

namespace
{

// Root-window coordinates of the test window. XTest absolute motion takes root coordinates while
// the expected events hold client ones, so MoveTo adds these offsets: client 50,60 is injected as
// 150,140.
constexpr int kWinX = 100, kWinY = 80, kWinW = 400, kWinH = 300;

// A comparable copy of the OsMsg fields the tests look at. Equality covers all five, so a field
// that a message kind leaves unwritten has to be cleared before two sequences are compared.
struct Ev
{
    uint32_t type;
    int32_t x, y;
    uint32_t code, flags;
    bool operator==(const Ev& o) const
    {
        return type == o.type && x == o.x && y == o.y && code == o.code && flags == o.flags;
    }
};

// Prints the code as signed, so that a wheel step down reads c-120 in a failure message and not
// c4294967176.
std::string Describe(const std::vector<Ev>& evs)
{
    std::string s;
    for (const Ev& e : evs)
        s += "{" + std::to_string(e.type) + " " + std::to_string(e.x) + "," + std::to_string(e.y) +
             " c" + std::to_string((int32_t)e.code) + " f" + std::to_string(e.flags) + "} ";
    return s;
}

// A small window of the game's kind: its events become queued input records.
class X11InputTest : public ::testing::Test
{
public:
    // Stays null when SetUp stops before fetching the connection; TearDown takes that as the sign
    // that there is nothing to undo.
    Display* display = nullptr;
    // Zero means no window to destroy. The close-request test sets it back to zero because its
    // window is gone by then.
    Window window = 0;

    void SetUp() override
    {
        VY_REQUIRE_XVFB();
        // Input state lives outside the fixture, so what an earlier test left, such as held keys
        // or buttons, is dropped before this one begins.
        OsInputResetForTests();
        display = OsX11GetDisplay();
        ASSERT_NE(display, nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), kWinX, kWinY, kWinW,
                                     kWinH, 0, 0, 0);
        // The server delivers only events selected at the time they happen, so selection and
        // handler are in place before the window is mapped and focused.
        OsInputX11SelectInput(window);
        OsX11SetWindowProc(window, OsInputX11PostEvent, nullptr);
        // Mapping has to come before the focus request: X answers XSetInputFocus with BadMatch for
        // a window that is not viewable.
        XMapWindow(display, window);
        XSync(display, False);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        // Puts the pointer inside the window, at client 10,10, so that injected buttons are
        // delivered to it.
        XTestFakeMotionEvent(display, -1, kWinX + 10, kWinY + 10, 0);
        OsInputRegisterRawMouse();
        // Mapping, focusing and moving the pointer make events of their own. They are pumped and
        // thrown away here, so a test sees just the input it injects.
        Pump();
        OsMsg m;
        while (OsInputGetMsg(&m))
            ;
    }

    // GoogleTest runs this even when SetUp failed or skipped, hence the check for a missing
    // display. The connection is closed last because destroying the window still needs it.
    void TearDown() override
    {
        if (!display)
            return;
        OsInputResetForTests();
        OsX11SetWindowProc(window, nullptr, nullptr);
        if (window)
            XDestroyWindow(display, window);
        OsX11CloseDisplay();
    }

    // XSync waits until the server has handled everything sent so far, which brings the resulting
    // events into Xlib's queue; the inner loop then dispatches them. Handling an event can send
    // new requests that cause further events, so one pass might leave some behind and three rounds
    // are made.
    void Pump()
    {
        for (int round = 0; round < 3; ++round)
        {
            XSync(display, False);
            int quit = 0;
            while (OsInputPumpMessage(&quit))
                ;
        }
    }

    // Empties the message queue, so each call returns only what arrived since the last one. Some
    // tests call it just for that effect and ignore the result.
    std::vector<Ev> Events()
    {
        Pump();
        std::vector<Ev> out;
        OsMsg m;
        while (OsInputGetMsg(&m))
            out.push_back({m.type, m.x, m.y, m.code, m.flags});
        return out;
    }

    // Takes the program's key code and looks up the X keycode to inject. Zero means the key has
    // none; the assertion then leaves this helper but not the calling test, which goes on with a
    // recorded failure.
    void Key(unsigned key, bool press)
    {
        const unsigned keycode = OsInputX11KeycodeOfKey(key);
        ASSERT_NE(keycode, 0u) << key;
        XTestFakeKeyEvent(display, keycode, press, 0);
    }
    // Nothing is pumped between press and release: both wait until Events() is called.
    void Tap(unsigned key)
    {
        Key(key, true);
        Key(key, false);
    }
    // Takes X button numbers: 1 left, 2 middle, 3 right, 4 and 5 wheel up and down, 8 and 9 the
    // side buttons.
    void Button(unsigned button, bool press) { XTestFakeButtonEvent(display, button, press, 0); }
    // The screen argument -1 means the screen the pointer is on now.
    void MoveTo(int clientX, int clientY)
    {
        XTestFakeMotionEvent(display, -1, kWinX + clientX, kWinY + clientY, 0);
    }
};

// The steps share one window and run in table order, and later ones build on earlier ones: the
// clicks expect the position left by the motion step, and the double click needs the single click
// just before it. Moving or removing a step can break those after it.
TEST_F(X11InputTest, InjectedInputGivesTheExpectedEvents)
{
    // Expected on each key release in the table as well, since the key was down before it. A first
    // press carries 0.
    const uint32_t R = OS_MSG_FLAG_REPEAT;
    struct Step
    {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture anything and reach the fixture
        // through their argument.
        void (*act)(X11InputTest&);
        std::vector<Ev> expected;
    };
    const Step steps[] = {
        {"letter", [](X11InputTest& t) { t.Tap('A'); },
         {{OS_MSG_KEY_DOWN, 0, 0, 'A', 0}, {OS_MSG_CHAR, 0, 0, 'a', 0}, {OS_MSG_KEY_UP, 0, 0, 'A', R}}},
        {"shifted digit",
         [](X11InputTest& t) {
             // Shift is still down while the digit is tapped, so the character becomes '!'
             // although the key code stays '1'. This relies on a US-like layout.
             t.Key(OS_KEY_SHIFT, true);
             t.Tap('1');
             t.Key(OS_KEY_SHIFT, false);
         },
         {{OS_MSG_KEY_DOWN, 0, 0, OS_KEY_SHIFT, 0},
          {OS_MSG_KEY_DOWN, 0, 0, '1', 0},
          {OS_MSG_CHAR, 0, 0, '!', 0},
          {OS_MSG_KEY_UP, 0, 0, '1', R},
          {OS_MSG_KEY_UP, 0, 0, OS_KEY_SHIFT, R}}},
        {"shifted tab (its tab character is a control character and gives no event)",
         [](X11InputTest& t) {
             // With Shift held, X usually reports the Tab key under another keysym, ISO_Left_Tab;
             // the expected code is still that of Tab.
             t.Key(OS_KEY_SHIFT, true);
             t.Tap(OS_KEY_TAB);
             t.Key(OS_KEY_SHIFT, false);
         },
         {{OS_MSG_KEY_DOWN, 0, 0, OS_KEY_SHIFT, 0},
          {OS_MSG_KEY_DOWN, 0, 0, OS_KEY_TAB, 0},
          {OS_MSG_KEY_UP, 0, 0, OS_KEY_TAB, R},
          {OS_MSG_KEY_UP, 0, 0, OS_KEY_SHIFT, R}}},
        {"print screen", [](X11InputTest& t) { t.Tap(OS_KEY_PRINT_SCREEN); },
         {{OS_MSG_KEY_DOWN, 0, 0, 16, 0}, {OS_MSG_KEY_UP, 0, 0, 16, R}}},
        {"key outside the table (Pause)",
         [](X11InputTest& t) {
             // X keycodes on Linux are the evdev codes plus 8, so keycode 127 is injected directly
             // and Key() with its lookup is passed by.
             XTestFakeKeyEvent(t.display, 119 + 8, True, 0);
             XTestFakeKeyEvent(t.display, 119 + 8, False, 0);
         },
         {{OS_MSG_KEY_DOWN, 0, 0, 116, 0}, {OS_MSG_KEY_UP, 0, 0, 116, R}}},
        {"Alt+F4 gives no key-down for F4",
         [](X11InputTest& t) {
             t.Key(OS_KEY_ALT, true);
             // F4, as the function keys have consecutive codes from F1. Its press is left out of
             // the expected list, but its release still arrives, with the repeat flag.
             t.Tap(OS_KEY_F1 + 3);
             t.Key(OS_KEY_ALT, false);
         },
         {{OS_MSG_KEY_DOWN, 0, 0, OS_KEY_ALT, 0},
          {OS_MSG_KEY_UP, 0, 0, OS_KEY_F1 + 3, R},
          {OS_MSG_KEY_UP, 0, 0, OS_KEY_ALT, R}}},
        {"number-pad Enter types no character", [](X11InputTest& t) { t.Tap(OS_KEY_NUMPAD_ENTER); },
         {{OS_MSG_KEY_DOWN, 0, 0, OS_KEY_NUMPAD_ENTER, 0}, {OS_MSG_KEY_UP, 0, 0, OS_KEY_NUMPAD_ENTER, R}}},
        {"motion", [](X11InputTest& t) { t.MoveTo(50, 60); }, {{OS_MSG_MOUSE_MOVE, 50, 60, 0, 0}}},
        {"left click",
         [](X11InputTest& t) {
             // No motion here: 50,60 comes from the step before.
             t.Button(1, true);
             t.Button(1, false);
         },
         {{OS_MSG_BUTTON_DOWN, 50, 60, OS_BUTTON_LEFT, 0}, {OS_MSG_BUTTON_UP, 50, 60, OS_BUTTON_LEFT, 0}}},
        {"second click soon after is a double click",
         [](X11InputTest& t) {
             // Same button, same place, shortly after the previous click: the press now has flags
             // 1, the release stays 0.
             t.Button(1, true);
             t.Button(1, false);
         },
         {{OS_MSG_BUTTON_DOWN, 50, 60, OS_BUTTON_LEFT, 1}, {OS_MSG_BUTTON_UP, 50, 60, OS_BUTTON_LEFT, 0}}},
        {"middle, right and side buttons",
         [](X11InputTest& t) {
             // Each of these buttons is clicked once, so none of the presses may count as a double
             // click; the left double click before them must not carry over.
             for (unsigned b : {2u, 3u, 8u, 9u})
             {
                 t.Button(b, true);
                 t.Button(b, false);
             }
         },
         {{OS_MSG_BUTTON_DOWN, 50, 60, OS_BUTTON_MIDDLE, 0},
          {OS_MSG_BUTTON_UP, 50, 60, OS_BUTTON_MIDDLE, 0},
          {OS_MSG_BUTTON_DOWN, 50, 60, OS_BUTTON_RIGHT, 0},
          {OS_MSG_BUTTON_UP, 50, 60, OS_BUTTON_RIGHT, 0},
          {OS_MSG_BUTTON_DOWN, 50, 60, OS_BUTTON_X1, 0},
          {OS_MSG_BUTTON_UP, 50, 60, OS_BUTTON_X1, 0},
          {OS_MSG_BUTTON_DOWN, 50, 60, OS_BUTTON_X2, 0},
          {OS_MSG_BUTTON_UP, 50, 60, OS_BUTTON_X2, 0}}},
        {"wheel",
         [](X11InputTest& t) {
             // Wheel events are expected at the pointer's position, so the move makes 70,20
             // visible in them. X reports a wheel notch as a press and release of button 4 or 5;
             // the pair must give one event, +120 or -120, not two.
             t.MoveTo(70, 20);
             for (unsigned b : {4u, 5u})
             {
                 t.Button(b, true);
                 t.Button(b, false);
             }
         },
         {{OS_MSG_MOUSE_MOVE, 70, 20, 0, 0},
          {OS_MSG_WHEEL, 70, 20, 120, 0},
          {OS_MSG_WHEEL, 70, 20, (uint32_t)-120, 0}}},
    };
    for (const Step& step : steps)
    {
        step.act(*this);
        // Fields a kind does not write keep what the record held: compare only what it writes.
        std::vector<Ev> got = Events();
        for (Ev& e : got)
        {
            if (e.type == OS_MSG_KEY_DOWN || e.type == OS_MSG_KEY_UP || e.type == OS_MSG_CHAR)
                e.x = e.y = 0;
            if (e.type == OS_MSG_MOUSE_MOVE)
                e.code = e.flags = 0;
            if (e.type == OS_MSG_WHEEL)
                e.flags = 0;
        }
        // The whole sequence is compared, so a surplus event fails a step just as a missing one
        // does.
        EXPECT_EQ(got, step.expected) << step.what << ": got " << Describe(got);
    }
}

// True while another client cannot take the pointer, i.e. while we hold it.
bool PointerIsHeld()
{
    // A client may grab again a pointer it holds itself, so the question has to come from a second
    // connection to get a refusal.
    Display* other = XOpenDisplay(nullptr);
    const Window root = DefaultRootWindow(other);
    const int result = XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    // A granted grab is given back at once, so that asking does not change the answer for later
    // calls.
    if (result == GrabSuccess)
        XUngrabPointer(other, CurrentTime);
    XCloseDisplay(other);
    // Only this result counts as held; a grab refused for another reason reads as not held.
    return result == AlreadyGrabbed;
}

// The server drops a second injected press of a held key, so auto-repeat is shown with events
// built here: a press of a key already down is a repeat, for the key and its character.
TEST_F(X11InputTest, APressOfAHeldKeyIsARepeat)
{
    // Zeroed, so the modifier state is empty and Q types a lower-case 'q'.
    XEvent e = {};
    e.xkey.type = KeyPress;
    e.xkey.display = display;
    e.xkey.window = window;
    e.xkey.keycode = OsInputX11KeycodeOfKey('Q');
    // A press fills two records, the key in r[0] and its character in r[1]; a release fills only
    // r[0].
    OsWinMsg r[OS_X11_MAX_RECORDS];
    uint32_t previous[3];
    // No release comes between the two rounds, so the second press finds the key already down.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(OsInputX11Convert(e, r, OS_X11_MAX_RECORDS), 2u);
        EXPECT_EQ(r[1].message, 0x102u);
        EXPECT_EQ(r[1].wParam, (uint32_t)'q');
        // As in Windows key messages, bit 30 of lParam tells whether the key was down before. The
        // three results must be clear, set, set: first press, repeat, release.
        previous[i] = r[0].lParam & (1u << 30);
    }
    e.xkey.type = KeyRelease;
    ASSERT_EQ(OsInputX11Convert(e, r, OS_X11_MAX_RECORDS), 1u);
    previous[2] = r[0].lParam & (1u << 30);
    EXPECT_EQ(previous[0], 0u);
    EXPECT_NE(previous[1], 0u);
    EXPECT_NE(previous[2], 0u);
    OsMsg m;
    // Carries the release record one stage further, into the OsMsg form that the other tests read
    // from the queue.
    ASSERT_EQ(OsInputTranslate(r[0], &m), 1);
    EXPECT_EQ(m.type, (uint32_t)OS_MSG_KEY_UP);
    EXPECT_EQ(m.code, (uint32_t)'Q');
}

// With the X server's input method attached and enabled, keys are looked up through its input
// context (the built-in one of Xlib when no input-method server runs).
TEST_F(X11InputTest, KeysPassThroughTheInputMethodContext)
{
    ImeBackend* xim = ImeXimCreate(display);
    if (!xim)
        GTEST_SKIP() << "no input method for this locale";
    ASSERT_TRUE(xim->Attach(window, nullptr));
    xim->SetEnabled(true);
    Tap('B');
    const std::vector<Ev> got = Events();
    // Destroyed only after Events(), as the keys are looked up while pumping, and before TearDown
    // closes the display it was created on.
    ImeXimDestroy(xim);
    const std::vector<Ev> expected = {{OS_MSG_KEY_DOWN, 0, 0, 'B', 0}, {OS_MSG_CHAR, 0, 0, 'b', 0},
                                      {OS_MSG_KEY_UP, 0, 0, 'B', OS_MSG_FLAG_REPEAT}};
    std::vector<Ev> keys;
    // Keeps the key and character events only and zeroes their coordinates, which these kinds do
    // not write.
    for (Ev e : got)
        if (e.type == OS_MSG_KEY_DOWN || e.type == OS_MSG_CHAR || e.type == OS_MSG_KEY_UP)
            keys.push_back({e.type, 0, 0, e.code, e.flags});
    EXPECT_EQ(keys, expected) << Describe(got);
}

// Follows the pointer through overlapping presses: left down, held; right down and left up, still
// held; right up, free. Events() is called before each question so that the presses and releases
// have been handled by then.
TEST_F(X11InputTest, CaptureIsHeldWhileAnyButtonIsDown)
{
    EXPECT_FALSE(PointerIsHeld());
    Button(1, true);
    Events();
    EXPECT_TRUE(PointerIsHeld());
    Button(3, true);
    Button(1, false);
    Events();
    EXPECT_TRUE(PointerIsHeld()); // the right button still holds it
    Button(3, false);
    Events();
    EXPECT_FALSE(PointerIsHeld());
}

TEST_F(X11InputTest, RelativeModeHidesTheCursorAndReportsMotionAsDeltas)
{
    // Gives the mode a known starting point, client 200,150, which the absolute motion and the
    // final position below are measured against.
    MoveTo(200, 150);
    Events();
    ASSERT_EQ(OsInputBeginRelativeMouse(), 1);
    EXPECT_TRUE(PointerIsHeld());
    XTestFakeRelativeMotionEvent(display, 7, -3, 0);
    std::vector<Ev> got = Events();
    // The motion may arrive in more than one event, so the deltas are summed before they are
    // compared.
    int dx = 0, dy = 0;
    for (const Ev& e : got)
    {
        EXPECT_EQ(e.type, (uint32_t)OS_MSG_MOUSE_DELTA) << Describe(got);
        dx += e.x;
        dy += e.y;
    }
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, -3);

    // An absolute device is measured from where the cursor was when the mode began, in
    // 1/65535 of the screen.
    const int screenW = DisplayWidth(display, 0), screenH = DisplayHeight(display, 0);
    // The starting point in device units, rounded to nearest. On a screen 1280 wide, 300 pixels
    // become 15360.
    const int startX = (int)((kWinX + 200) / (double)screenW * 65535.0 + 0.5);
    const int startY = (int)((kWinY + 150) / (double)screenH * 65535.0 + 0.5);
    // The second argument marks the values as absolute. 65535 / 64 is cut to 1023, which on a
    // 1280-wide screen is 19.98 pixels while 20 are expected, so the conversion back must round
    // and not truncate.
    OsInputRawMotion(window, true, startX + 65535 / 64, startY - 65535 / 32);
    got = Events();
    ASSERT_EQ(got.size(), 1u) << Describe(got);
    EXPECT_EQ(got[0].x, screenW / 64);
    EXPECT_EQ(got[0].y, -screenH / 32);

    OsInputEndRelativeMouse();
    EXPECT_FALSE(PointerIsHeld());
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    // Asks the server itself, relative to the window, so the check does not rest on the program's
    // own idea of the position.
    XQueryPointer(display, window, &root, &child, &rx, &ry, &wx, &wy, &mask);
    EXPECT_EQ(wx, 200); // put back where it was
    EXPECT_EQ(wy, 150);

    // Outside relative mode raw motion produces nothing, pointer motion a move (the first one
    // is the cursor being put back).
    XTestFakeRelativeMotionEvent(display, 5, 5, 0);
    got = Events();
    for (const Ev& e : got)
        EXPECT_EQ(e.type, (uint32_t)OS_MSG_MOUSE_MOVE) << Describe(got);
    ASSERT_FALSE(got.empty());
    // The last event counts: the restored 200,150 plus the injected 5,5.
    EXPECT_EQ(got.back().x, 205);
    EXPECT_EQ(got.back().y, 155);
}

TEST_F(X11InputTest, RelativeModeNeedsTheFocus)
{
    // Focus on the root window takes it from the test window. Events() lets the program handle the
    // loss before relative mode is requested, which then must be refused with 0.
    XSetInputFocus(display, DefaultRootWindow(display), RevertToParent, CurrentTime);
    Events();
    EXPECT_EQ(OsInputBeginRelativeMouse(), 0);
}

TEST_F(X11InputTest, TouchContactsTakeTheLowestFreeSlot)
{
    // Touch positions are given in hundredths of a screen pixel: client x 1 is sent as (100 + 1) *
    // 100 = 10100 and must come out as 1.
    auto touch = [&](uint32_t id, uint32_t flags, int x, int y) {
        const OsTouchInput in = {id, flags, (kWinX + x) * 100, (kWinY + y) * 100};
        OsInputTouch(window, &in, 1);
    };
    // The expected code is the slot, not the contact's id. Contact 11 takes slot 0 and 12 takes
    // slot 1; lifting 11 frees slot 0 for 13, while 12 keeps slot 1 and its later move is reported
    // there.
    touch(11, OS_TOUCH_DOWN, 1, 2);
    touch(12, OS_TOUCH_DOWN, 3, 4);
    touch(11, OS_TOUCH_UP, 1, 2);
    touch(99, OS_TOUCH_UP, 0, 0);   // never went down: skipped
    touch(13, OS_TOUCH_DOWN, 5, 6); // reuses slot 0
    touch(12, OS_TOUCH_MOVE, 7, 8);
    const std::vector<Ev> got = Events();
    const std::vector<Ev> expected = {
        {OS_MSG_TOUCH_DOWN, 1, 2, 0, 0}, {OS_MSG_TOUCH_DOWN, 3, 4, 1, 0}, {OS_MSG_TOUCH_UP, 1, 2, 0, 0},
        {OS_MSG_TOUCH_DOWN, 5, 6, 0, 0}, {OS_MSG_TOUCH_MOVE, 7, 8, 1, 0},
    };
    EXPECT_EQ(got, expected) << Describe(got);
    EXPECT_EQ(OsInputTouch(window, nullptr, 0), 0);
}

TEST_F(X11InputTest, FocusAndCloseRequests)
{
    // A second window is needed to take the focus away and give it back. Both changes are made
    // before pumping, so the expected list holds the three events of the loss followed by the
    // three of the gain.
    Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    std::vector<Ev> got = Events();
    std::vector<uint32_t> types;
    for (const Ev& e : got)
        types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<uint32_t>{OS_MSG_ACTIVATE, OS_MSG_ACTIVATE_APP, OS_MSG_KILL_FOCUS,
                                            OS_MSG_ACTIVATE_APP, OS_MSG_ACTIVATE, OS_MSG_SET_FOCUS}))
        << Describe(got);
    EXPECT_TRUE(OsInputIsKeyDownAsync(OS_KEY_SPACE) == false);
    Key(OS_KEY_SPACE, true);
    // A sync without pumping is enough for the asynchronous query. OsInputIsKeyDown is asked below
    // only after Events() has processed the key.
    XSync(display, False);
    EXPECT_TRUE(OsInputIsKeyDownAsync(OS_KEY_SPACE));
    Key(OS_KEY_SPACE, false);
    Key(OS_KEY_SHIFT, true);
    Events();
    EXPECT_TRUE(OsInputIsKeyDown(OS_KEY_SHIFT));
    Key(OS_KEY_SHIFT, false);
    Events();
    EXPECT_FALSE(OsInputIsKeyDown(OS_KEY_SHIFT));
    EXPECT_EQ(OsInputGetKeyChar('Q'), (unsigned)'Q');
    EXPECT_EQ(OsInputGetKeyChar(OS_KEY_SEMICOLON), (unsigned)';');

    // The window manager's close request destroys the window without an event.
    XEvent close = {};
    // Built as a window manager sends it: a WM_PROTOCOLS message in 32-bit format with the
    // WM_DELETE_WINDOW atom in its first item. Sent with an empty event mask, it goes to the
    // client that created the window.
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSendEvent(display, window, False, NoEventMask, &close);
    got = Events();
    XWindowAttributes attributes;
    XSync(display, False);
    // Asking about a destroyed window raises an X error, so a silent handler stands in meanwhile.
    // The syncs around it make earlier errors reach the old handler and this one the silent
    // handler.
    int (*old)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    EXPECT_EQ(XGetWindowAttributes(display, window, &attributes), 0);
    XSync(display, False);
    XSetErrorHandler(old);
    XDestroyWindow(display, other);
    // Already destroyed, so TearDown must not destroy it again.
    window = 0;
}

TEST_F(X11InputTest, ARefusedRequestIsLoggedAndSurvived)
{
    // Created before the bad request, so that it is there when the error line is written.
    LogQueue* reader = LogQueueCreate(0);
    XWindowAttributes attributes;
    // Xlib's default error handler ends the process; getting a 0 back here shows that the
    // program's own handler took the error.
    EXPECT_EQ(XGetWindowAttributes(display, 0x3FFFFFF, &attributes), 0); // no such window
    XSync(display, False);
    bool logged = false;
    int severity;
    // Reads until the queue returns null, so unrelated lines may stand before or after the wanted
    // one. Severity and text must match on the same line.
    while (const char16_t* text = LogQueueRead(reader, &severity))
        logged |= severity == LOG_ERROR && StrStr(text, u"X11: ") != nullptr;
    LogQueueDestroy(reader);
    EXPECT_TRUE(logged);
}

} // namespace
