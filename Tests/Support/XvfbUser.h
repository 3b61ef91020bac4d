// A user at the screen of the tests' private X server (Xvfb.h): a display connection of its own
// that finds a program's top-level window by its title and clicks and types into it through
// XTest, as a person would, and looks at it (a screenshot). For tests whose program, in this
// process or a child, waits for the user. Header-only; the user links X11 and Xtst (X11::X11
// X11::Xtst).
#pragma once

#include "Tests/Support/Png.h"
#include "Tests/Support/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstring>
#include <thread>

class XvfbUser
{
public:
    struct Shown
    {
        Window window;
        int x, y, width, height;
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

    void Key(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    // The window's pixels as the screen shows them; false when it cannot be read.
    bool Shot(const Shown& window, RgbImage* image)
    {
        XSync(m_display, False);
        XImage* shot = XGetImage(m_display, window.window, 0, 0, (unsigned)window.width,
                                 (unsigned)window.height, AllPlanes, ZPixmap);
        if (!shot)
            return false;
        image->width = (unsigned)window.width;
        image->height = (unsigned)window.height;
        image->rgb.clear();
        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < window.width; ++x)
            {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image->rgb.push_back((uint8_t)(pixel >> 16));
                image->rgb.push_back((uint8_t)(pixel >> 8));
                image->rgb.push_back((uint8_t)pixel);
            }
        XDestroyImage(shot);
        return true;
    }

private:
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

    Display* m_display;
};
