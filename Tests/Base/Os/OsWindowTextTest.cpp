// Window titles on a real X server: both names are written in their own encodings, and read back
// with the UTF-8 one preferred.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "Base/Os/OsX11.h"
#include "Tests/Support/Xvfb.h"

#include <X11/Xatom.h>

#include <string>

namespace
{

class OsWindowTextTest : public ::testing::Test
{
public:
    Display* display = nullptr;
    Window window = 0;

    void SetUp() override
    {
        VY_REQUIRE_XVFB();
        display = OsX11GetDisplay();
        ASSERT_NE(display, nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
    }
    void TearDown() override
    {
        if (window)
            XDestroyWindow(display, window);
    }

    // A property's bytes as the server holds them.
    std::string Property(const char* name)
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &items, &after, &data);
        std::string bytes(data ? (const char*)data : "", data ? items : 0);
        if (data)
            XFree(data);
        return bytes;
    }
};

TEST_F(OsWindowTextTest, BothNamesAreWrittenAndTheUtf8OneIsReadBack)
{
    const char16_t* title = u"\u00C6r\u00F8 \u2013 \u6F22";
    ASSERT_EQ(OsSetWindowText(window, title), 1);
    EXPECT_EQ(Property("_NET_WM_NAME"), "\xC3\x86r\xC3\xB8 \xE2\x80\x93 \xE6\xBC\xA2");
    EXPECT_EQ(Property("WM_NAME"), "\xC6r\xF8 ? ?"); // Latin-1, the rest as '?'

    char16_t back[64];
    EXPECT_EQ(OsGetWindowText(window, back, 64), 7u);
    EXPECT_EQ(std::u16string(back), std::u16string(title));
    // A short buffer keeps what fits and its terminator.
    EXPECT_EQ(OsGetWindowText(window, back, 3), 2u);
    EXPECT_EQ(std::u16string(back), u"\u00C6r");
}

TEST_F(OsWindowTextTest, WithoutAUtf8NameTheLegacyNameIsLatin1)
{
    XStoreName(display, window, "Caf\xE9");
    char16_t back[16] = {u'x'};
    EXPECT_EQ(OsGetWindowText(window, back, 16), 4u);
    EXPECT_EQ(std::u16string(back), u"Caf\u00E9");
    // A window with no name at all reads as empty.
    const Window unnamed =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
    EXPECT_EQ(OsGetWindowText(unnamed, back, 16), 0u);
    EXPECT_EQ(back[0], 0);
    XDestroyWindow(display, unnamed);
}

} // namespace
