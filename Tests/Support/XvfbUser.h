// A user at the screen of the tests' private X server (Xvfb.h): a display connection of its own
// that finds a program's top-level window by its title and clicks and types into it through
// XTest, as a person would, and looks at it (a screenshot). For tests whose program, in this
// process or a child, waits for the user. Header-only; the user links X11 and Xtst (X11::X11
// X11::Xtst), and Xrandr (X11::Xrandr) when it resizes the screen.
#pragma once

#include "Tests/Support/Png.h"
#include "Tests/Support/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>

class XvfbUser
{
public:
    struct Shown
    {
        Window window = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };

    XvfbUser() : XvfbUser(XvfbDisplayName()) {}
    // At the screen of another server (a test's own XvfbServer).
    explicit XvfbUser(const std::string& display) : m_display(XOpenDisplay(display.c_str()))
    {
        // A window may go between listing and asking about it: such errors are no reason to end.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // Nor is a server that a test takes away: the calls after that answer nothing.
        if (m_display)
            XSetIOErrorExitHandler(m_display, [](Display*, void*) {}, nullptr);
    }
    ~XvfbUser()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XvfbUser(const XvfbUser&) = delete;
    XvfbUser& operator=(const XvfbUser&) = delete;

    bool Ok() const { return m_display != nullptr; }

    // Waits up to timeoutMs for a mapped top-level window titled `title` (of that height unless
    // height is 0); false when none came.
    bool WaitFor(const char* title, Shown* found, unsigned timeoutMs, int height = 0)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (Find(title, height, found))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Moves the pointer to (x, y) of the window; without a window manager the keyboard follows it.
    void Point(const Shown& window, int x, int y)
    {
        XTestFakeMotionEvent(m_display, -1, window.x + x, window.y + y, 0);
        XFlush(m_display);
    }

    void Click(const Shown& window, int x, int y)
    {
        Point(window, x, y);
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XTestFakeButtonEvent(m_display, 1, False, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // As a person clicks: the pointer rests on the spot, the button stays down a moment (or for
    // `heldMs`, a held press).
    void ClickSlowly(const Shown& window, int x, int y, unsigned heldMs = 200)
    {
        Point(window, x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
        XTestFakeButtonEvent(m_display, 1, False, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // Turns the mouse wheel `notches` notches at (x, y) of the window: towards the user (down a
    // page) for a positive count, away for a negative one.
    void Wheel(const Shown& window, int x, int y, int notches)
    {
        Point(window, x, y);
        const unsigned button = notches > 0 ? 5 : 4;
        for (int i = 0; i < (notches > 0 ? notches : -notches); ++i)
        {
            XTestFakeButtonEvent(m_display, button, True, 0);
            XTestFakeButtonEvent(m_display, button, False, 0);
            XFlush(m_display);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    void Key(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    // A key pressed while `held` keys (modifiers) are down, as Ctrl+Shift+H is typed.
    void KeyWith(std::initializer_list<KeySym> held, KeySym symbol)
    {
        for (const KeySym modifier : held)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), True, 0);
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        for (const KeySym modifier : held)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, modifier), False, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    // Holds a key down for `ms` milliseconds (a client that reads the keys' state each frame sees
    // it held), then lets it go.
    void KeyHeld(KeySym symbol, unsigned ms)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        XTestFakeKeyEvent(m_display, code, False, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    // A key pressed and kept down until KeyUp (a held switch, such as the camera's look behind).
    void KeyDown(KeySym symbol)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, symbol), True, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    void KeyUp(KeySym symbol)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, symbol), False, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    // Types ASCII text key by key, holding Shift for the characters the keyboard's shifted level
    // gives (capitals, '@').
    void Type(const char* text)
    {
        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        for (; *text; ++text)
        {
            const KeySym symbol = (KeySym)(unsigned char)*text;
            const KeyCode code = XKeysymToKeycode(m_display, symbol);
            const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != symbol;
            if (shifted)
                XTestFakeKeyEvent(m_display, shift, True, 0);
            XTestFakeKeyEvent(m_display, code, True, 0);
            XTestFakeKeyEvent(m_display, code, False, 0);
            if (shifted)
                XTestFakeKeyEvent(m_display, shift, False, 0);
            XFlush(m_display);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    // The window's pixels as the screen shows them; false when it cannot be read.
    bool Shot(const Shown& window, RgbImage* image)
    {
        return ShotPart(window, 0, 0, window.width, window.height, image);
    }

    // The rectangle of the window at (x, y), width by height, as the screen shows it: a smaller
    // read for a user who must look often at a busy server.
    bool ShotPart(const Shown& window, int x0, int y0, int width, int height, RgbImage* image)
    {
        XSync(m_display, False);
        XImage* shot = XGetImage(m_display, window.window, x0, y0, (unsigned)width,
                                 (unsigned)height, AllPlanes, ZPixmap);
        if (!shot)
            return false;
        image->width = (unsigned)width;
        image->height = (unsigned)height;
        image->rgb.resize((size_t)width * height * 3);
        uint8_t* out = image->rgb.data();
        // The usual 24-bit screen holds each pixel in a little-endian 32-bit word: read the rows
        // directly, so that a user looking often does not slow the program it watches.
        const bool direct = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst &&
                            shot->red_mask == 0xff0000 && shot->green_mask == 0xff00 &&
                            shot->blue_mask == 0xff;
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* row = (const uint8_t*)shot->data + (size_t)y * shot->bytes_per_line;
            for (int x = 0; x < width; ++x, out += 3)
            {
                if (direct)
                {
                    out[0] = row[x * 4 + 2];
                    out[1] = row[x * 4 + 1];
                    out[2] = row[x * 4];
                    continue;
                }
                const unsigned long pixel = XGetPixel(shot, x, y);
                out[0] = (uint8_t)(pixel >> 16);
                out[1] = (uint8_t)(pixel >> 8);
                out[2] = (uint8_t)pixel;
            }
        }
        XDestroyImage(shot);
        return true;
    }

    // The mapped top-level window titled `title` (of that height unless height is 0), if any.
    bool Find(const char* title, int height, Shown* found)
    {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count);
        bool ok = false;
        for (unsigned i = 0; i < count && !ok; ++i)
        {
            XWindowAttributes attributes;
            char* name = nullptr;
            if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
                attributes.map_state != IsViewable || (height && attributes.height != height) ||
                !XFetchName(m_display, children[i], &name))
                continue;
            ok = name && !strcmp(name, title);
            if (ok)
                *found = {children[i], attributes.x, attributes.y, attributes.width,
                          attributes.height};
            XFree(name);
        }
        if (children)
            XFree(children);
        return ok;
    }

    // Sets the screen to width x height through XRandR, as a user changing the display's resolution
    // would: a mode of that size on the server's one output (Xvfb makes any size up to the one it
    // started with). False when the server refuses.
    bool ResizeScreen(int width, int height)
    {
        const Window root = DefaultRootWindow(m_display);
        XRRScreenResources* resources = XRRGetScreenResources(m_display, root);
        if (!resources || !resources->noutput || !resources->ncrtc)
        {
            if (resources)
                XRRFreeScreenResources(resources);
            return false;
        }
        RRMode mode = 0;
        for (int i = 0; i < resources->nmode; ++i)
            if ((int)resources->modes[i].width == width && (int)resources->modes[i].height == height)
                mode = resources->modes[i].id;
        if (!mode)
        {
            char name[32];
            snprintf(name, sizeof(name), "%dx%d", width, height);
            XRRModeInfo info = {};
            info.width = (unsigned)width;
            info.height = (unsigned)height;
            info.hTotal = (unsigned)width;
            info.vTotal = (unsigned)height;
            info.dotClock = (unsigned long)width * (unsigned long)height * 60;
            info.name = name;
            info.nameLength = (unsigned)strlen(name);
            mode = XRRCreateMode(m_display, root, &info);
            XRRAddOutputMode(m_display, resources->outputs[0], mode);
        }
        // The screen holds the output's mode at every step: it grows before and shrinks after.
        const int screen = DefaultScreen(m_display);
        const bool grows = width > DisplayWidth(m_display, screen) || height > DisplayHeight(m_display, screen);
        const int mmWidth = width * 254 / 960, mmHeight = height * 254 / 960; // 96 dots per inch
        if (grows)
            XRRSetScreenSize(m_display, root, width, height, mmWidth, mmHeight);
        const Status set = XRRSetCrtcConfig(m_display, resources, resources->crtcs[0], CurrentTime, 0, 0,
                                            mode, RR_Rotate_0, &resources->outputs[0], 1);
        if (!grows)
            XRRSetScreenSize(m_display, root, width, height, mmWidth, mmHeight);
        XSync(m_display, False);
        XRRFreeScreenResources(resources);
        return set == RRSetConfigSuccess;
    }

private:
    Display* m_display;
};
