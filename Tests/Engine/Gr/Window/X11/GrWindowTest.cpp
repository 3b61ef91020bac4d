// The main window on a private X server: creation, geometry, cursor images, keys, close and
// destruction, the single-instance activation and the display modes.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/Window/X11/GrWindow.h"

#include "Base/Os/Ime/OsIme.h"
#include "Base/Os/OsX11.h"
#include "Platform/Ime/ImeBackend.h"
#include "Platform/Ime/ImeXim.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{

// Holds the display, the window and a log of its events for one test. The window reports through
// OnEvent, while input records wait in a separate queue that DrainInput empties.
class GrWindowX11 : public testing::Test
{
protected:
    void SetUp() override
    {
        VY_REQUIRE_XVFB();
        OsInputResetForTests();
        m_display = OsX11GetDisplay();
        ASSERT_NE(m_display, nullptr);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp was skipped or failed; without a display there
        // is nothing to take down.
        if (!m_display)
            return;
        if (m_window)
        {
            // The DESTROY event sets m_destroyed and clears m_window. The window has to end here,
            // while the display is still open to be pumped.
            m_window->Destroy();
            PumpUntil([this] { return m_destroyed; });
        }
        // The input method's connection goes with the display.
        if (ImeBackend* backend = ImeBackendGetActive())
        {
            ImeBackendSetActive(nullptr, nullptr);
            ImeXimDestroy(backend);
        }
        OsImeResetForTests();
        OsInputResetForTests();
        OsX11CloseDisplay();
    }

    // Static because the window takes a plain function pointer; Create passes the fixture as
    // userData. The event is logged before it is acted on, so DESTROY is in m_events too.
    static void OnEvent(const Win32WindowEvent& event, void* userData)
    {
        GrWindowX11* test = (GrWindowX11*)userData;
        test->m_events.push_back(event);
        if (event.event == GR_WINDOW_EVENT_DESTROY)
        {
            test->m_destroyed = true;
            test->m_window = nullptr;
        }
    }

    void Create(const char* title)
    {
        // CREATE arrives inside this call, before m_window is assigned, so OnEvent must not rely
        // on m_window for it.
        m_window = Win32WindowCreate(title, GR_WINDOW_FLAG_OWN_CURSOR, OnEvent, this);
        ASSERT_NE(m_window, nullptr);
    }

    Window Handle() const { return (Window)m_window->GetHandle(); }

    // Pumps the display until the condition holds (2 s at most); reports whether it did.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;)
        {
            // Sends the buffered requests and waits until the server has handled them, so the
            // events they cause directly are in the queue before the pump reads it.
            XSync(m_display, False);
            int quit = 0;
            while (OsInputPumpMessage(&quit))
                m_quit |= quit != 0;
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void PumpBriefly()
    {
        // The condition is the clock alone, so the display is pumped for the full 150 ms. Used
        // before checking that something did not happen.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        PumpUntil([end] { return std::chrono::steady_clock::now() > end; });
    }

    // Searches the log from the start of the test, and the log is not cleared: an earlier event
    // with the same values satisfies a later wait.
    bool Seen(uint32_t event, intptr_t a, intptr_t b) const
    {
        for (const Win32WindowEvent& e : m_events)
            if (e.event == event && e.a == a && e.b == b)
                return true;
        return false;
    }

    // Takes the records out of the queue, so a caller that looks for several must do it in one
    // pass. Reading also has effects: taking the close record destroys the window.
    std::vector<OsMsg> DrainInput()
    {
        std::vector<OsMsg> messages;
        OsMsg msg;
        while (OsInputGetMsg(&msg))
            messages.push_back(msg);
        return messages;
    }

    void Key(KeySym symbol, bool press)
    {
        // The server is told of a physical key, hence the keycode. The last argument is a delay;
        // CurrentTime is 0, so there is none.
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, symbol), press, CurrentTime);
    }

    Display* m_display = nullptr;
    Win32Window* m_window = nullptr;
    std::vector<Win32WindowEvent> m_events;
    bool m_destroyed = false;
    bool m_quit = false;
};

// Looks through the root's children instead of asking about the window itself, since a request on
// a destroyed window raises an X error, which by default ends the process. Windows deeper in the
// tree are not found.
bool WindowExists(Display* display, Window window)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    bool found = false;
    for (unsigned i = 0; i < count; ++i)
        found |= children[i] == window;
    XFree(children);
    return found;
}

} // namespace

TEST_F(GrWindowX11, CreatedPlacedAndCapturedWithItsCursor)
{
    // A window of the class "MOM Class" is hidden and destroyed when the main window comes.
    const Window mom = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 50, 50, 0, 0, 0);
    char momClass[] = "MOM Class";
    XClassHint hint = {momClass, momClass};
    XSetClassHint(m_display, mom, &hint);
    XMapWindow(m_display, mom);
    XSync(m_display, False);

    Create("Orrendel Window Test");
    ASSERT_FALSE(m_events.empty());
    EXPECT_EQ(m_events[0].event, GR_WINDOW_EVENT_CREATE);
    EXPECT_EQ(m_events[0].a, (intptr_t)m_window);
    XSync(m_display, False);
    EXPECT_FALSE(WindowExists(m_display, mom));
    XClassHint ours = {};
    ASSERT_TRUE(XGetClassHint(m_display, Handle(), &ours));
    EXPECT_STREQ(ours.res_class, "Tessaryn_Dx_Window_Class");
    XFree(ours.res_name);
    XFree(ours.res_class);

    // The first input record is the window's DPI.
    std::vector<OsMsg> input = DrainInput();
    ASSERT_FALSE(input.empty());
    EXPECT_EQ(input[0].type, OS_MSG_DPI_CHANGED);
    EXPECT_EQ((uint32_t)input[0].x, m_window->m_dpi);
    EXPECT_EQ((uint32_t)input[0].y, m_window->m_dpi);

    m_window->SetStyle(GR_MODE_WINDOWED, GR_WINDOW_STYLE_FRAMED, 0);
    m_window->Show();
    m_window->MoveClient(40, 50, 320, 240);
    EXPECT_TRUE(PumpUntil([this] {
        return Seen(GR_WINDOW_EVENT_SIZE, 320, 240) && Seen(GR_WINDOW_EVENT_MOVE, 40, 50);
    }));
    bool sized = false, moved = false;
    for (const OsMsg& msg : DrainInput())
    {
        sized |= msg.type == OS_MSG_SIZE && msg.x == 320 && msg.y == 240;
        moved |= msg.type == OS_MSG_MOVE && msg.x == 40 && msg.y == 50;
    }
    EXPECT_TRUE(sized);
    EXPECT_TRUE(moved);
    Win32WindowRect client;
    m_window->GetClientScreenRect(&client);
    EXPECT_EQ(client.left, 40);
    EXPECT_EQ(client.bottom, 290);
    EXPECT_FALSE(m_window->IsMinimized());

    // A cursor image: colour where the mask byte is 128 or more, transparent elsewhere.
    std::vector<uint32_t> argb(32 * 32);
    std::vector<uint8_t> mask(32 * 32);
    for (unsigned i = 0; i < argb.size(); ++i)
    {
        // A multiplicative scramble gives neighbouring pixels unrelated colours. The alpha of 0x80
        // must not show up in the result: opacity comes from the mask alone.
        argb[i] = 0x80000000u | (i * 2654435761u & 0xFFFFFF);
        // Values on both sides of the threshold of 128. The period of 7 does not divide 32, so the
        // pattern shifts from row to row and a misplaced row would show.
        mask[i] = (i % 7) < 3 ? 200 : 100;
    }
    m_window->SetCursorImage(0, argb.data(), mask.data(), 3, 4);
    EXPECT_NE(m_window->m_cursor, 0u);
    // XFixes returns the cursor on display, so the pointer must be over the client area: (140,
    // 150) lies within 40 to 360 by 50 to 290.
    XTestFakeMotionEvent(m_display, -1, 40 + 100, 50 + 100, CurrentTime);
    XSync(m_display, False);
    XFixesCursorImage* shown = XFixesGetCursorImage(m_display);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 32);
    EXPECT_EQ(shown->xhot, 3);
    EXPECT_EQ(shown->yhot, 4);
    unsigned wrong = 0;
    for (unsigned i = 0; i < 32 * 32; ++i)
    {
        const uint32_t expected = mask[i] >= 128 ? 0xFF000000u | (argb[i] & 0xFFFFFF) : 0;
        wrong += (uint32_t)shown->pixels[i] != expected;
    }
    EXPECT_EQ(wrong, 0u);
    XFree(shown);

    // RGB 565 colours widen their channels; other formats leave the window without a cursor.
    std::vector<uint16_t> rgb565(32 * 32, 0xF81F); // magenta
    std::vector<uint8_t> opaque(32 * 32, 255);
    // 0xF81F has 31 in red and blue and 0 in green; 31 of 31 widens to 255, which gives
    // 0xFFFF00FF.
    m_window->SetCursorImage(5, rgb565.data(), opaque.data(), 0, 0);
    XSync(m_display, False);
    shown = XFixesGetCursorImage(m_display);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ((uint32_t)shown->pixels[0], 0xFFFF00FFu);
    XFree(shown);
    m_window->SetCursorImage(3, rgb565.data(), opaque.data(), 0, 0);
    EXPECT_EQ(m_window->m_cursor, 0u);

    // A screenshot of the client area, with a test pattern standing in for the renderer.
    GC gc = XCreateGC(m_display, Handle(), 0, nullptr);
    XSetForeground(m_display, gc, 0x3060A0);
    XFillRectangle(m_display, Handle(), gc, 0, 0, 320, 240);
    XSetForeground(m_display, gc, 0xF0C020);
    XFillRectangle(m_display, Handle(), gc, 80, 60, 160, 120);
    XFreeGC(m_display, gc);
    XSync(m_display, False);
    // XGetImage needs the window viewable and its area on the screen; otherwise the server answers
    // with an error instead of an image.
    XImage* image = XGetImage(m_display, Handle(), 0, 0, 320, 240, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    RgbImage shot;
    shot.width = 320;
    shot.height = 240;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
        {
            const unsigned long p = XGetPixel(image, x, y);
            shot.rgb.push_back((uint8_t)(p >> 16));
            shot.rgb.push_back((uint8_t)(p >> 8));
            shot.rgb.push_back((uint8_t)p);
        }
    XDestroyImage(image);
    const std::string written = TestOutputFile("MainWindowScreenshot.png");
    ASSERT_TRUE(PngWrite(written, shot)) << written;
    RgbImage back;
    ASSERT_TRUE(PngRead(written, &back)) << written;
    EXPECT_EQ(back.width, 320u);
    // Byte offsets of the red channel, three bytes a pixel. The centre (160, 120) lies in the
    // inner rectangle, 80 to 240 by 60 to 180; (5, 5) lies outside it.
    const size_t centre = 3 * (120 * 320 + 160), corner = 3 * (5 * 320 + 5);
    EXPECT_EQ(back.rgb[centre], 0xF0);
    EXPECT_EQ(back.rgb[centre + 2], 0x20);
    EXPECT_EQ(back.rgb[corner + 1], 0x60);
}

TEST_F(GrWindowX11, KeysCloseAndDestroy)
{
    Create("Orrendel Key Test");
    m_window->SetStyle(GR_MODE_WINDOWED, GR_WINDOW_STYLE_FRAMED, 0);
    m_window->Show();
    m_window->MoveClient(10, 10, 200, 150);
    // X refuses the focus to a window that is not viewable, so the window is shown and placed
    // first.
    ASSERT_TRUE(PumpUntil([this] { return Seen(GR_WINDOW_EVENT_SIZE, 200, 150); }));
    XSetInputFocus(m_display, Handle(), RevertToParent, CurrentTime);
    XTestFakeMotionEvent(m_display, -1, 50, 50, CurrentTime);

    Key(XK_Tab, true);
    Key(XK_Tab, false);
    Key(XK_Shift_L, true);
    Key(XK_Tab, true);
    Key(XK_Tab, false);
    Key(XK_Shift_L, false);
    // Alt+Enter in windowed mode asks for full screen.
    Key(XK_Alt_L, true);
    Key(XK_Return, true);
    Key(XK_Return, false);
    Key(XK_Alt_L, false);
    // Keys are handled in order, so once the last one's event is here the earlier ones can be
    // checked without waiting.
    EXPECT_TRUE(PumpUntil([this] { return Seen(GR_WINDOW_EVENT_MAXIMIZE, 0, 0); }));
    EXPECT_TRUE(Seen(GR_WINDOW_EVENT_TAB, 0, 0));
    EXPECT_TRUE(Seen(GR_WINDOW_EVENT_TAB, 1, 0));
    EXPECT_TRUE(Seen(GR_WINDOW_EVENT_SYSCHAR, 13, 0));

    // In full screen the same keys ask for the window back; the client rectangle is the mode's.
    m_window->SetStyle(GR_MODE_FULLSCREEN, GR_WINDOW_STYLE_FRAMED, 0);
    m_window->SetModeSize(1280, 1024);
    Win32WindowRect client;
    m_window->GetClientScreenRect(&client);
    EXPECT_EQ(client.right, 1280);
    Key(XK_Alt_L, true);
    Key(XK_Return, true);
    Key(XK_Return, false);
    Key(XK_Alt_L, false);
    EXPECT_TRUE(PumpUntil([this] { return Seen(GR_WINDOW_EVENT_RESTORE, 0, 0); }));

    // A move in full screen puts the window over the screen at the size given (no window manager
    // does it here): the input learns the size as a maximised one, and no size event comes.
    const size_t before = m_events.size();
    DrainInput();
    m_window->MoveClient(0, 0, 640, 480);
    bool maximised = false;
    // No pump runs between the move and this read, so the record must be queued by MoveClient
    // itself.
    for (const OsMsg& msg : DrainInput())
        maximised |= msg.type == OS_MSG_SIZE && msg.x == 640 && msg.y == 480;
    EXPECT_TRUE(maximised);
    PumpBriefly();
    for (size_t i = before; i < m_events.size(); ++i)
        EXPECT_NE(m_events[i].event, GR_WINDOW_EVENT_SIZE);
    XWindowAttributes placed = {};
    ASSERT_TRUE(XGetWindowAttributes(m_display, Handle(), &placed));
    EXPECT_EQ(placed.x, 0);
    EXPECT_EQ(placed.y, 0);
    EXPECT_EQ(placed.width, 640);
    EXPECT_EQ(placed.height, 480);
    m_window->SetStyle(GR_MODE_WINDOWED, GR_WINDOW_STYLE_FRAMED, 0);

    // The close request does not close the window; the input layer, reading the close record,
    // does. The last visible window's end asks the loop to quit.
    XEvent close = {};
    // This is the message a window manager sends when the user clicks the close button: type
    // WM_PROTOCOLS with WM_DELETE_WINDOW as the first 32-bit item.
    close.xclient.type = ClientMessage;
    close.xclient.window = Handle();
    close.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long)XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    XSendEvent(m_display, Handle(), False, 0, &close);
    PumpBriefly();
    // Kept aside because m_window is null once the window is destroyed.
    const Window handle = Handle();
    EXPECT_TRUE(WindowExists(m_display, handle));
    EXPECT_FALSE(m_destroyed);
    DrainInput();
    EXPECT_TRUE(PumpUntil([this] { return m_destroyed; }));
    EXPECT_FALSE(WindowExists(m_display, handle));
    EXPECT_EQ(m_events.back().event, GR_WINDOW_EVENT_DESTROY);
    EXPECT_TRUE(m_quit);
}

TEST_F(GrWindowX11, FitsRectanglesIntoTheScreen)
{
    Create("Orrendel Fit Test");
    const int w = DisplayWidth(m_display, DefaultScreen(m_display));
    const int h = DisplayHeight(m_display, DefaultScreen(m_display));
    struct Case
    {
        uint32_t style;
        int32_t topMargin;
        Win32WindowRect requested;
        // When set, the expected position is not the requested one but the screen's top left
        // corner, moved down by the top margin; the size is kept.
        bool keepPosition;
        Win32WindowRect expected;
    };
    // With a top margin of 20, a top of 5 moves to 20 and a height of 4995 is cut to h - 20, so
    // the bottom is h. The rectangle beyond the lower right corner is moved up to start at h and
    // cut to the screen's size, w by h. The one at -900 is 800 wide and moves right until its
    // right edge is at 0, which gives -800.
    const Case cases[] = {
        {GR_WINDOW_STYLE_WORK_AREA, 0, {100, 100, 600, 500}, false, {0, 0, w, h}},
        {GR_WINDOW_STYLE_MONITOR, 0, {100, 100, 600, 500}, false, {0, 0, w, h}},
        {GR_WINDOW_STYLE_FRAMED, 0, {100, 100, 600, 500}, false, {100, 100, 600, 500}},
        {GR_WINDOW_STYLE_FRAMED, 0, {100, 100, 600, 500}, true, {0, 0, 500, 400}},
        {GR_WINDOW_STYLE_FRAMED, 20, {100, 100, 600, 500}, true, {0, 20, 500, 420}},
        {GR_WINDOW_STYLE_FRAMED, 20, {100, 5, 600, 5000}, false, {100, 20, 600, 20 + h - 20}},
        {GR_WINDOW_STYLE_FRAMED, 0, {w - 10, h + 50, w - 10 + 2000, h + 3050}, false, {w - 10, h, 2 * w - 10, 2 * h}},
        {GR_WINDOW_STYLE_FRAMED, 0, {-900, 0, -100, 100}, false, {-800, 0, 0, 100}},
    };
    for (const Case& c : cases)
    {
        m_window->SetStyle(GR_MODE_WINDOWED, c.style, 0);
        // Set after SetStyle, so that FitRect sees the margin of the case whatever the style call
        // leaves there. Index 1 is the top.
        m_window->m_frameMargins[1] = c.topMargin;
        Win32WindowRect out;
        m_window->FitRect(&out, c.requested, c.keepPosition);
        EXPECT_EQ(out.left, c.expected.left) << "style " << c.style << " from " << c.requested.left;
        EXPECT_EQ(out.top, c.expected.top) << "style " << c.style << " from " << c.requested.top;
        EXPECT_EQ(out.right, c.expected.right) << "style " << c.style;
        EXPECT_EQ(out.bottom, c.expected.bottom) << "style " << c.style;
    }
    EXPECT_NE(m_window->GetMonitor(), 0u);
}

TEST_F(GrWindowX11, ARunningCopysWindowIsBroughtForward)
{
    Create("Orrendel Instance Test");
    m_window->Show();
    ASSERT_TRUE(PumpUntil([this] {
        XWindowAttributes a = {};
        return XGetWindowAttributes(m_display, Handle(), &a) && a.map_state == IsViewable;
    }));
    // A window of another program with the same title does not count.
    const Window other = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 20, 20, 0, 0, 0);
    // Only the title is set: with no class hint, the window cannot be taken for one of the
    // program's own.
    XStoreName(m_display, other, "Orrendel Other Test");
    XMapWindow(m_display, other);
    // The focus starts elsewhere, so finding it on the main window at the end proves that the
    // activation moved it.
    XSetInputFocus(m_display, other, RevertToParent, CurrentTime);
    XSync(m_display, False);

    EXPECT_EQ(Win32WindowActivateRunning("Orrendel Other Test"), 0);
    // The start of a title is not enough; the whole title has to match.
    EXPECT_EQ(Win32WindowActivateRunning("Orrendel"), 0);
    EXPECT_EQ(Win32WindowActivateRunning("Orrendel Instance Test"), 1);
    XSync(m_display, False);
    Window focus;
    int revert;
    XGetInputFocus(m_display, &focus, &revert);
    EXPECT_EQ(focus, Handle());
    XDestroyWindow(m_display, other);
}

TEST_F(GrWindowX11, DisplayModesComeFromTheServer)
{
    const int w = DisplayWidth(m_display, DefaultScreen(m_display));
    const int h = DisplayHeight(m_display, DefaultScreen(m_display));
    GrDisplayMode mode;
    bool current = false;
    unsigned count = 0;
    // Modes are numbered from 0 and the first refusal ends the list, so count is both the next
    // index and the total.
    while (GrDisplayModeGet(0, count, &mode))
    {
        // One mode of the current screen size is enough, wherever it stands in the list.
        current |= (int)mode.width == w && (int)mode.height == h;
        EXPECT_EQ(mode.colorBits, 32u);
        ++count;
    }
    EXPECT_GE(count, 1u);
    EXPECT_TRUE(current);
    EXPECT_FALSE(GrDisplayModeGet(1, 0, &mode));
}
