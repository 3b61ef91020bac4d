// The clipboard on a real X server, against another program: a second connection of the test's
// own plays the other side of the selection exchange.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "Base/Os/Os.h"
#include "Base/Os/OsInput.h"
#include "Base/Os/OsX11.h"
#include "Base/Rtl/Array.h"
#include "Tests/Support/Xvfb.h"

#include <X11/Xatom.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{

// The other program: its own connection and a window to receive or offer the selection.
struct OtherProgram
{
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, utf8 = 0, targets = 0, property = 0;

    OtherProgram()
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        targets = XInternAtom(display, "TARGETS", False);
        property = XInternAtom(display, "OTHER_PROPERTY", False);
    }
    ~OtherProgram()
    {
        if (display)
            XCloseDisplay(display);
    }

    // Asks for the clipboard as a target while our side pumps its connection; the bytes and type
    // of the answer (type None when refused or unanswered).
    std::string Request(Atom target, Atom* type)
    {
        XConvertSelection(display, clipboard, target, property, window, CurrentTime);
        XFlush(display);
        *type = None;
        XEvent event;
        for (int i = 0; i < 2000; ++i)
        {
            int quit = 0;
            while (OsInputPumpMessage(&quit))
            {
            }
            if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
            {
                if (event.xselection.property == None)
                    return "";
                int format;
                unsigned long items, after;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, window, property, 0, 4096, True, AnyPropertyType, type,
                                   &format, &items, &after, &data);
                const size_t bytes = data ? items * (format / 8) : 0;
                std::string value(data ? (const char*)data : "", bytes);
                if (data)
                    XFree(data);
                return value;
            }
            usleep(1000);
        }
        return "";
    }

    // Owns the clipboard and answers requests on its own thread, in UTF-8 unless utf8 is false
    // (then only Latin-1 STRING requests are answered), until stop is set.
    void Serve(const std::string& utf8Text, const std::string& latin1Text, bool answerUtf8,
               std::atomic<bool>* owned, std::atomic<bool>* stop)
    {
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        XSync(display, False);
        owned->store(true);
        while (!stop->load())
        {
            XEvent event;
            if (!XCheckTypedWindowEvent(display, window, SelectionRequest, &event))
            {
                usleep(1000);
                continue;
            }
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply = {};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            const std::string* text = nullptr;
            if (request.target == utf8 && answerUtf8)
                text = &utf8Text;
            else if (request.target == XA_STRING)
                text = &latin1Text;
            if (text)
            {
                XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                PropModeReplace, (const unsigned char*)text->data(),
                                (int)text->size());
                reply.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, (XEvent*)&reply);
            XFlush(display);
        }
    }
};

class OsClipboardX11Test : public ::testing::Test
{
public:
    void SetUp() override
    {
        VY_REQUIRE_XVFB();
        ASSERT_NE(OsX11GetDisplay(), nullptr);
        OsClipboardResetForTests();
    }
    void TearDown() override { OsClipboardResetForTests(); }

    static std::u16string Get(unsigned maxChars)
    {
        TArray<char16_t> text;
        return OsClipboardGetText(maxChars, &text);
    }
};

TEST_F(OsClipboardX11Test, OtherProgramsGetOurTextInEachEncoding)
{
    OtherProgram other;
    ASSERT_NE(other.display, nullptr);
    OsClipboardSetText(u"Caf\u00E9 \u6F22");
    EXPECT_NE(XGetSelectionOwner(other.display, other.clipboard), (Window)None);

    Atom type;
    EXPECT_EQ(other.Request(other.utf8, &type), "Caf\xC3\xA9 \xE6\xBC\xA2");
    EXPECT_EQ(type, other.utf8);
    EXPECT_EQ(other.Request(XA_STRING, &type), "Caf\xE9 ?");
    EXPECT_EQ(type, (Atom)XA_STRING);
    const std::string offered = other.Request(other.targets, &type);
    EXPECT_EQ(type, (Atom)XA_ATOM);
    bool offersUtf8 = false;
    for (size_t i = 0; i + sizeof(Atom) <= offered.size(); i += sizeof(Atom))
        offersUtf8 |= *(const Atom*)(offered.data() + i) == other.utf8;
    EXPECT_TRUE(offersUtf8);
    // Our own text reads back without a round trip, cut to the limit.
    EXPECT_EQ(Get(100), u"Caf\u00E9 \u6F22");
    EXPECT_EQ(Get(4), u"Caf");
}

TEST_F(OsClipboardX11Test, TextOfAnotherProgramIsFetched)
{
    struct Case
    {
        bool answerUtf8;
        unsigned maxChars;
        std::u16string expected;
    } cases[] = {
        {true, 100, u"\u00C6r\u00F8 \u6F22"}, // UTF-8, as offered
        {true, 3, u"\u00C6r"},                // cut to the limit
        {false, 100, u"\u00C6r\u00F8 ?"},     // no UTF-8: the Latin-1 text
        {true, 1, u""},                       // room for the terminator only
    };
    for (const Case& c : cases)
    {
        OtherProgram other;
        ASSERT_NE(other.display, nullptr);
        std::atomic<bool> owned{false}, stop{false};
        std::thread server([&] {
            other.Serve("\xC3\x86r\xC3\xB8 \xE6\xBC\xA2", "\xC6r\xF8 ?", c.answerUtf8, &owned,
                        &stop);
        });
        while (!owned.load())
            usleep(1000);
        EXPECT_EQ(Get(c.maxChars), c.expected) << c.maxChars;
        stop.store(true);
        server.join();
    }
    // Once the other program is gone the clipboard is empty.
    EXPECT_EQ(Get(100), u"");
}

} // namespace
