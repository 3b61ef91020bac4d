// Native dialog windows on a private X server: DPI scaling of size and input, word wrap, the
// window table, the pump, and a screenshot of a dialog against its reference image.
#include <gtest/gtest.h>

#include "Base/Os/OsX11.h"
#include "Base/Os/Window/OsWindow.h"
#include "Tests/Support/Png.h"
#include "Tests/Support/TestSupport.h"
#include "Tests/Support/Xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The window under test. A test supplies its drawing as a callable that it can swap between
// repaints, and reads back the events and idle calls recorded here.
struct Dialog : OsWindow
{
    // May be empty, and a repaint then draws nothing. A callable that refers to a test's locals
    // must be replaced before any repaint that comes after those locals have gone.
    std::function<void(Dialog&)> paint;
    std::vector<OsMsg> events;
    int idles = 0;
    ~Dialog()
    {
        // Closing a window keeps its table record, so the record is released here. An index of ~0u
        // means that the dialog holds none, as when it was never created.
        if (m_index != ~0u)
            OsWindowDestroyData(this);
    }
    void OnIdle() override { ++idles; }
    void OnEvent(const OsMsg& m) override { events.push_back(m); }
    void OnPaint(uint8_t*, unsigned, unsigned) override
    {
        if (paint)
            paint(*this);
    }
};

// The tests mix plain Xlib calls with the window functions on one shared connection, which lets
// them look into the event queue that the pump empties.
class NativeWindowTest : public ::testing::Test
{
protected:
    // Obtained from OsX11GetDisplay and closed through OsX11CloseDisplay. It stays null when SetUp
    // stops early, and TearDown still runs then, hence its check.
    Display* display = nullptr;

    void SetUp() override
    {
        VY_REQUIRE_XVFB();
        display = OsX11GetDisplay();
        ASSERT_NE(display, nullptr);
        // Without the resource the scale is the default one. The screenshot test counts on this
        // when it reads 320 by 160 pixels from a dialog of that size.
        SetDpi(0);
        // Wrapping depends on the locale, so the tests must not inherit the one of the shell that
        // runs them.
        setenv("LANG", "en_US.UTF-8", 1);
    }
    void TearDown() override
    {
        if (display)
        {
            // The property belongs to the server and not to the connection, so it has to be
            // removed while the connection is still open.
            SetDpi(0);
            OsInputResetForTests();
            OsX11CloseDisplay();
        }
    }

    // Sets the Xft.dpi resource on the server (0 removes every resource).
    void SetDpi(unsigned dpi)
    {
        const Atom resources = XInternAtom(display, "RESOURCE_MANAGER", False);
        if (!dpi)
            XDeleteProperty(display, DefaultRootWindow(display), resources);
        else
        {
            const std::string text = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
            // Replaces the whole property, so Xft.dpi becomes the only resource on the server.
            // With format 8 the length counts bytes.
            XChangeProperty(display, DefaultRootWindow(display), resources, XA_STRING, 8,
                            PropModeReplace, (const unsigned char*)text.data(), (int)text.size());
        }
        // Waits until the server has carried out the change, so that the next reading of the DPI
        // sees it.
        XSync(display, False);
    }

    // Pumps until the window has been shown and painted.
    void Settle()
    {
        // Handling an event can send requests whose own events come back only after another sync,
        // so one round is not enough. The pump runs only while events are queued and is told not
        // to wait, so a quiet window ends each round at once.
        for (int i = 0; i < 20; ++i)
        {
            XSync(display, False);
            while (XPending(display))
                OsWindowPumpMessage(0);
        }
    }

    // Gives the root position of the window's top left pixel, because simulated pointer motion
    // takes root coordinates. Xlib demands the child argument, whose result is not used.
    void ClientOrigin(uintptr_t window, int* x, int* y)
    {
        Window child;
        XTranslateCoordinates(display, (Window)window, DefaultRootWindow(display), 0, 0, x, y, &child);
    }
};

TEST_F(NativeWindowTest, ScalesSizeAndPointerForTheScreenDpi)
{
    // Set before the dialog is created, which then gets its pixel size from it: 144 / 96 = 1.5, so
    // 400 by 200 becomes 600 by 300.
    SetDpi(144);
    EXPECT_FLOAT_EQ(OsGetDpiScale(), 1.5f);
    Dialog dialog;
    OsWindowCreate(&dialog, "Scaled", 400, 200, true);
    Settle();
    const uintptr_t handle = OsWindowGetHandle(&dialog);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(OsWindowGetCurrent(), handle);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, (Window)handle, &attributes);
    EXPECT_EQ(attributes.width, 600);
    EXPECT_EQ(attributes.height, 300);

    int x, y;
    ClientOrigin(handle, &x, &y);
    // Drops what showing the window produced, so that only events from the simulated pointer are
    // looked at.
    dialog.events.clear();
    // Screen -1 means the one the pointer is on. Pixel (300, 150) within the window, divided by
    // 1.5, is the (200, 100) expected below. The motion must come first, since a simulated button
    // acts wherever the pointer is.
    XTestFakeMotionEvent(display, -1, x + 300, y + 150, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    Settle();
    std::vector<OsMsg> buttons;
    // Other kinds of event may arrive while settling and would upset the count and the indices
    // used below.
    for (const OsMsg& m : dialog.events)
        if (m.type == OS_MSG_BUTTON_DOWN || m.type == OS_MSG_BUTTON_UP || m.type == OS_MSG_MOUSE_MOVE)
            buttons.push_back(m);
    ASSERT_EQ(buttons.size(), 3u);
    for (const OsMsg& m : buttons)
    {
        EXPECT_EQ(m.x, 200);
        EXPECT_EQ(m.y, 100);
    }
    EXPECT_EQ(buttons[1].type, (uint32_t)OS_MSG_BUTTON_DOWN);
    EXPECT_EQ(buttons[2].type, (uint32_t)OS_MSG_BUTTON_UP);

    // Fonts are made for the window's DPI, measured back in 96-DPI units.
    const unsigned font = OsWindowAddFont(&dialog, -12, false, false);
    EXPECT_EQ(OsWindowGetFontHeight(&dialog, font), 12u);
    unsigned width96 = 0;
    // Text can be measured only during a repaint, so the width is taken inside the callable and
    // checked afterwards.
    dialog.paint = [&](Dialog& d) { width96 = OsWindowGetTextWidth(&d, font, "Hello, world"); };
    OsWindowRepaint(&dialog);
    // The range is wide because the width depends on the font installed; 0 would mean that nothing
    // was measured.
    EXPECT_GT(width96, 50u);
    EXPECT_LT(width96, 90u);
    EXPECT_EQ(OsWindowGetTextWidth(&dialog, font, "Hello"), 0u); // outside a repaint
}

struct WrapResult
{
    // Where the undrawn rest of the text begins. It stays null if the callable stops before it
    // draws.
    const char* next = nullptr;
    // The width of the prefix given as `fits`, not a measurement of the line drawn.
    unsigned lineWidth = 0;
};

// Draws `text` wrapped into a box just too narrow for it, and reports where the rest begins.
WrapResult Wrap(Dialog& dialog, unsigned font, const char* text, const char* fits)
{
    WrapResult result;
    // The callable refers to the locals of this call, so it is good only for the repaint below,
    // which runs it before returning. Replace it before repainting again.
    dialog.paint = [&](Dialog& d) {
        const unsigned full = OsWindowGetTextWidth(&d, font, text);
        const unsigned prefix = OsWindowGetTextWidth(&d, font, fits);
        // The box is 2 units narrower than the whole text, so this makes sure the prefix still
        // fits into it. A failure leaves only the callable, with `next` still null.
        ASSERT_LT(prefix + 2, full);
        const OsWindowRect rect = {10, 10, 10 + (int)full - 2, 40};
        OsWindowDrawText(&d, font, 0, rect, OS_TEXT_WRAP, text, &result.next);
        result.lineWidth = prefix;
    };
    OsWindowRepaint(&dialog);
    return result;
}

TEST_F(NativeWindowTest, WrapBreaksAtTheLastSpaceOrAnywhereInEastAsianLocales)
{
    Dialog dialog;
    OsWindowCreate(&dialog, "Wrap", 300, 100, false);
    Settle();
    const unsigned font = OsWindowAddFont(&dialog, -13, false, false);
    const char* text = "alpha beta   gammadelta";
    // All but the final "a" fits, yet the break goes back to the last space and "gammadelta" moves
    // down whole. The three spaces at the break belong to neither line.
    WrapResult western = Wrap(dialog, font, text, "alpha beta   gammadelt");
    EXPECT_STREQ(western.next, "gammadelta");

    // A line without a space after its first word stays cut where it stops fitting.
    const char* word = "abcdefghijklmnop";
    WrapResult unbroken = Wrap(dialog, font, word, "abcdefghijklmno");
    EXPECT_STREQ(unbroken.next, "p");

    // Changed after the dialog and font were made: the same text now breaks between letters, so
    // the locale counts when text is drawn.
    setenv("LANG", "ja_JP.UTF-8", 1);
    WrapResult japanese = Wrap(dialog, font, text, "alpha beta   gammadelt");
    EXPECT_STREQ(japanese.next, "a");
    setenv("LANG", "en_US.UTF-8", 1);

    // `next` skips the spaces and one line break; drawing outside a repaint only sets it.
    const char* rest = nullptr;
    OsWindowDrawText(&dialog, font, 0, {0, 0, 100, 20}, 0, "one  \ntwo", &rest);
    EXPECT_STREQ(rest, "one  \ntwo");
    // Even without OS_TEXT_WRAP the line ends at the line break; the two spaces and the break are
    // skipped, which leaves "two".
    dialog.paint = [&](Dialog& d) { OsWindowDrawText(&d, font, 0, {0, 0, 100, 20}, 0, "one  \ntwo", &rest); };
    OsWindowRepaint(&dialog);
    EXPECT_STREQ(rest, "two");
}

TEST_F(NativeWindowTest, TableReusesIndicesAndThePumpRunsIdleProcedures)
{
    EXPECT_EQ(OsWindowPumpMessage(0), 0); // no window
    {
        Dialog first;
        OsWindowCreate(&first, "First", 100, 50, true);
        EXPECT_EQ(first.m_index, 0u);
        EXPECT_EQ(OsWindowAddFont(&first, -10, false, false), 0u);
        EXPECT_EQ(OsWindowAddFont(&first, -12, true, true), 1u);
        Settle();
        // Gives up index 0 together with its fonts, so `second` takes index 0 again and its font
        // numbers restart at 0.
        OsWindowDestroyData(&first);
    }
    Dialog second;
    OsWindowCreate(&second, "Second", 100, 50, true);
    EXPECT_EQ(second.m_index, 0u);
    EXPECT_EQ(OsWindowAddFont(&second, -10, false, false), 0u);
    Dialog third;
    OsWindowCreate(&third, "Third", 100, 50, true);
    EXPECT_EQ(third.m_index, 1u);
    Settle();

    // Settling ran the pump and may have counted idle calls, so both counts start again from zero.
    second.idles = third.idles = 0;
    EXPECT_EQ(OsWindowPumpMessage(0), 1);
    EXPECT_EQ(second.idles, 1);
    EXPECT_EQ(third.idles, 1);

    // A timer tick arrives as an event; waiting pumps sleep until it is due.
    OsWindowSetTimer(&second, 20);
    second.events.clear();
    // A waiting pump may return without an event for this dialog, so up to ten are tried.
    for (int i = 0; i < 10 && second.events.empty(); ++i)
        OsWindowPumpMessage(1);
    ASSERT_FALSE(second.events.empty());
    EXPECT_EQ(second.events.back().type, (uint32_t)OS_MSG_TIMER);
    OsWindowKillTimer(&second);

    // Closing returns 1 when there was a window to close and 0 when it had already gone.
    EXPECT_EQ(OsWindowClose(&second), 1);
    EXPECT_EQ(OsWindowClose(&second), 0);
    EXPECT_EQ(OsWindowClose(&third), 1);
    EXPECT_EQ(OsWindowGetCurrent(), 0u);
    EXPECT_EQ(OsWindowPumpMessage(0), 0); // records remain, windows are gone
}

TEST_F(NativeWindowTest, CloseRequestDestroysTheWindowWithoutAnEvent)
{
    Dialog dialog;
    OsWindowCreate(&dialog, "Close", 100, 50, true);
    Settle();
    const uintptr_t handle = OsWindowGetHandle(&dialog);
    // Builds the message a window manager sends for the close box: WM_PROTOCOLS in format 32, with
    // WM_DELETE_WINDOW as its first value.
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = (Window)handle;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is this connection.
    XSendEvent(display, (Window)handle, False, NoEventMask, &close);
    dialog.events.clear();
    Settle();
    EXPECT_EQ(OsWindowGetHandle(&dialog), 0u);
    EXPECT_EQ(OsWindowGetCurrent(), 0u);
}

// Minimising asks the window manager to iconify the window (a WM_CHANGE_STATE message with
// IconicState on the root window), unless it already is; a second connection stands for the
// window manager.
TEST_F(NativeWindowTest, MinimizeAsksTheWindowManagerToIconify)
{
    Dialog dialog;
    OsWindowCreate(&dialog, "Minimise", 100, 50, true);
    Settle();
    const uintptr_t handle = OsWindowGetHandle(&dialog);
    ASSERT_NE(handle, 0u);
    Display* manager = XOpenDisplay(XvfbDisplayName().c_str());
    ASSERT_NE(manager, nullptr);
    // Requests to the window manager reach only clients that selected these masks on the root
    // window. The dialog has to be shown before this, because from here on the server hands map
    // requests to this connection and does not carry them out.
    XSelectInput(manager, DefaultRootWindow(manager), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(manager, False);

    OsWindowMinimize(handle);
    OsWindowMinimize(0); // no window: nothing
    // The order matters: the first sync makes the server handle the request, the second brings the
    // resulting message into the manager's queue.
    XSync(display, False);
    XSync(manager, False);
    const Atom changeState = XInternAtom(manager, "WM_CHANGE_STATE", False);
    unsigned iconify = 0;
    while (XPending(manager))
    {
        XEvent event;
        XNextEvent(manager, &event);
        if (event.type == ClientMessage && event.xclient.message_type == changeState)
        {
            EXPECT_EQ(event.xclient.window, (Window)handle);
            EXPECT_EQ(event.xclient.data.l[0], IconicState);
            ++iconify;
        }
    }
    EXPECT_EQ(iconify, 1u);

    // Once the window manager says it is iconic, nothing more is asked.
    const Atom wmState = XInternAtom(manager, "WM_STATE", False);
    // WM_STATE holds the state and the icon window. Xlib takes format 32 data as an array of long,
    // even where long has 64 bits.
    const long iconic[2] = {IconicState, None};
    XChangeProperty(manager, (Window)handle, wmState, wmState, 32, PropModeReplace, (const unsigned char*)iconic, 2);
    // The state must be on the server before OsWindowMinimize looks for it over the other
    // connection.
    XSync(manager, False);
    OsWindowMinimize(handle);
    XSync(display, False);
    XSync(manager, False);
    unsigned more = 0;
    while (XPending(manager))
    {
        XEvent event;
        XNextEvent(manager, &event);
        more += event.type == ClientMessage && event.xclient.message_type == changeState;
    }
    EXPECT_EQ(more, 0u);
    XCloseDisplay(manager);
}

// The dialog of the screenshot: a bold title centred, a wrapped paragraph, an underlined line
// at the bottom right, on the dialog face colour.
void PaintSample(Dialog& d, unsigned title, unsigned body, unsigned link)
{
    OsWindowDrawText(&d, title, 0x202020, {0, 12, 320, 40}, OS_TEXT_CENTER, "Update available", nullptr);
    const char* text = "A new version of the game is ready. It will be installed the next time the "
                       "game starts.";
    int top = 44;
    // Each call draws one line and moves `text` to the start of the next. This must run during a
    // repaint: outside one the draw call hands the text back unchanged and the loop would not end.
    while (*text)
    {
        OsWindowDrawText(&d, body, 0x000000, {16, top, 304, top + 20}, OS_TEXT_WRAP, text, &text);
        top += 18;
    }
    OsWindowDrawText(&d, link, 0x0000C0, {16, 110, 304, 150}, OS_TEXT_RIGHT | OS_TEXT_BOTTOM,
                     "Details", nullptr);
}

TEST_F(NativeWindowTest, DialogScreenshotMatchesTheReference)
{
    Dialog dialog;
    OsWindowCreate(&dialog, "Updater", 320, 160, false);
    const unsigned title = OsWindowAddFont(&dialog, -16, true, false);
    const unsigned body = OsWindowAddFont(&dialog, -13, false, false);
    const unsigned link = OsWindowAddFont(&dialog, -13, false, true);
    dialog.paint = [&](Dialog& d) { PaintSample(d, title, body, link); };
    Settle();
    OsWindowRepaint(&dialog);
    XSync(display, False);

    const Window handle = (Window)OsWindowGetHandle(&dialog);
    // The server returns an image only while the window is viewable and the area lies wholly on
    // the screen.
    XImage* shot = XGetImage(display, handle, 0, 0, 320, 160, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    RgbImage got;
    got.width = 320;
    got.height = 160;
    got.rgb.resize(320 * 160 * 3);
    for (unsigned y = 0; y < 160; ++y)
        for (unsigned x = 0; x < 320; ++x)
        {
            const unsigned long pixel = XGetPixel(shot, (int)x, (int)y);
            uint8_t* out = &got.rgb[(y * 320 + x) * 3];
            // Takes the pixel as 0xRRGGBB, with red in the high byte, and stores three bytes in
            // the order red, green, blue.
            out[0] = (pixel >> 16) & 0xFF;
            out[1] = (pixel >> 8) & 0xFF;
            out[2] = pixel & 0xFF;
        }
    XDestroyImage(shot);
    // Written before the comparison, so that a failed run leaves its picture to look at.
    const std::string written = TestOutputFile("DialogText.png");
    ASSERT_TRUE(PngWrite(written, got)) << written;

    const std::string reference = std::string(VY_TEST_DATA_DIR) + "/DialogText.png";
    // With the variable set, the new screenshot becomes the reference, and the comparison below
    // then sets it against itself.
    if (getenv("VY_UPDATE_REFERENCES"))
    {
        ASSERT_TRUE(PngWrite(reference, got));
    }
    RgbImage expected;
    ASSERT_TRUE(PngRead(reference, &expected)) << reference;
    // Glyph edges may shift slightly between FreeType builds: allow small differences.
    EXPECT_LT(ImageCountDiffering(got, expected, 48), 200u)
        << "the screenshot is " << written;
}

} // namespace
