// The frame system end to end, as the player sees it: under the private X server, through the
// graphics core and the OpenGL ES 3 back end on the X11 main window, a window frame whose title
// is a coded string decoded through the text cache from a string file, text in three styles, the
// tooltip of a frame the pointer hovers, and the software cursor. The window read back matches
// the golden picture (Data/FrameScreenshot.png, our own output, remade with
// scripts/make-frame-golden) within the picture tests' tolerance, and its plain parts match what
// the frame rules give: fill colours at exact pixels, the tooltip where its placement puts it,
// the arrow's pixels, glyph ink only inside each text line's box.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Tests/Engine/Frame/FrameTestSupport.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/Fnt/GrFont.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Str.h"

#include "Tests/Support/ProgramPath.h"
#include "Tests/Support/StringFileWriter.h"
#include "Tests/Support/TestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t SHOT_WIDTH = 1024; // the smallest window drawn at one frame unit a pixel
constexpr uint32_t SHOT_HEIGHT = 768;
constexpr uint32_t SHOT_CLEAR = 0xFF1E3A5A;

// The placeholder fills of the engine's deepest control class, by content layer.
constexpr uint32_t FILL_TITLE_BAR = 0xFF000000; // layer 0
constexpr uint32_t FILL_BUTTON = 0xFF202020;    // layer 1
constexpr uint32_t FILL_BODY = 0xFF808080;      // layer 2
constexpr uint32_t FILL_TIP = 0xFFFFFFFF;       // layer 3

// Screen rects, frame units with y up (one unit a pixel).
const Rect WINDOW_RECT = {100, 300, 500, 600};
const Rect BUTTON_RECT = {120, 340, 240, 380}; // the tooltip's owner, a child of the window
constexpr float TITLE_BAR_HEIGHT = 30;
const Vec2 TIP_SIZE = {160, 36};
// The pointer rests here, over the button, clear of the tooltip.
constexpr int32_t MOUSE_X = 150, MOUSE_Y = 375;

// A text of a frame and its lines as laid out (client coordinates of the frame).
struct IShotText
{
    unsigned frame = 0;
    Rect rect;
    std::vector<Rect> lines;
};

enum : unsigned
{
    SHOT_TITLE,
    SHOT_PLAIN,
    SHOT_UNDERLINED,
    SHOT_SHADOWED,
    SHOT_TIP_TEXT,
    SHOT_TEXTS
};

struct IShot
{
    TempDir dir;
    std::u16string stringFile;
    unsigned window = 0, button = 0;
    IShotText texts[SHOT_TEXTS];
    bool capture = false;
    frwin::WindowPicture picture;
};
IShot* s_shot;

// Text styles 1-3 of the window's body; the built-in font serves them all.
constexpr uint32_t STYLE_PLAIN_COLOR = 0xFFFFE060;
constexpr uint32_t STYLE_UNDERLINED_COLOR = 0xFF1040A0;
constexpr uint32_t STYLE_SHADOWED_COLOR = 0xFFFFFFFF;

void IShotDrawText(unsigned frameId, unsigned which, const char16_t* text, int32_t style,
                   uint32_t color, unsigned layer)
{
    IShotText& t = s_shot->texts[which];
    t.frame = frameId;
    TArray<FrameTextLine> lines;
    FrameTextParams params = {FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &lines, nullptr};
    FrameDrawText(frameId, text, StrLen(text), t.rect, FRAME_TEXT_VCENTER, style, 0, color, &params,
                  nullptr, layer);
    t.lines.clear();
    for (const FrameTextLine& line : lines)
        t.lines.push_back(line.rect);
}

// A placeholder fill of the layer's colour over a rect of the frame's client.
void IShotFill(unsigned frameId, const Rect& rect, unsigned layer)
{
    FrameSendElementMsg(frameId, 0, 0, rect, layer, 0);
}

uintptr_t IShotWindowProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = FrameDefaultElementProc;
            return 0;
        case FRAME_MSG_PREPARE:
            GrDeviceClear(HGrDevice(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &SHOT_CLEAR);
            return 0;
        case FRAME_MSG_RENDER_DONE:
            if (s_shot->capture)
                s_shot->picture.Read(SHOT_WIDTH, SHOT_HEIGHT);
            return 0;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            const float w = content.clientWidth, h = content.clientHeight;
            if (content.layers & 0x1)
                IShotFill(hdr.frameId, {0, h - TITLE_BAR_HEIGHT, w, h}, 0);
            if (content.layers & 0x4)
                IShotFill(hdr.frameId, {0, 0, w, h - TITLE_BAR_HEIGHT}, 2);
            // The title's layer is painted again when its decoded text arrives.
            if (content.layers & 0x10)
                IShotDrawText(hdr.frameId, SHOT_TITLE, FrameGetTitle(hdr.frameId),
                              FRAME_TEXT_STYLE_DEFAULT, 0, 4);
            if (content.layers & (1u << FRAME_CONTENT_TEXT_LAYER))
            {
                IShotDrawText(hdr.frameId, SHOT_PLAIN, u"Style one: plain", 1, 0, 6);
                IShotDrawText(hdr.frameId, SHOT_UNDERLINED, u"Style two: underlined", 2, 0, 6);
                IShotDrawText(hdr.frameId, SHOT_SHADOWED, u"Style three: shadowed", 3, 0, 6);
            }
            return 0;
        }
        default:
            return FrameDefProc(hdr, wparam, lparam);
    }
}

uintptr_t IShotButtonProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE)
    {
        ((FrameClassCreateMsg*)wparam)->baseProc = FrameDefaultElementProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_PAINT && (((const FrameMsgContent*)wparam)->layers & 0x2))
    {
        const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
        IShotFill(hdr.frameId, content.outer, 1);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t IShotTipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = FrameDefaultElementProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameSetRect(hdr.frameId, {0, 0}, TIP_SIZE);
            break;
        case FRAME_MSG_PAINT:
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            if (content.layers & 0x8)
                IShotFill(hdr.frameId, content.outer, 3);
            if (content.layers & (1u << FRAME_CONTENT_TEXT_LAYER))
                IShotDrawText(hdr.frameId, SHOT_TIP_TEXT, u"Opens the gate", 0, 0xFF000000, 6);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Inside the context once the frame system runs: the string file of the title (a packed record
// with a placeholder the title's parameter fills), the styles and the frames.
void IShotBuildScene()
{
    TextSetDownloadFunc(nullptr, 1);
    const char16_t* files[] = {s_shot->stringFile.c_str()};
    TextSetLanguageFiles(0, 1, files);
    EventRegisterHandler(
        EVENT_UPDATE,
        [](const EventHandlerHdr*, const void* data) { TextUpdate(evtest::IU32(data)); }, 0);

    const uint32_t colors[] = {STYLE_PLAIN_COLOR, STYLE_UNDERLINED_COLOR, STYLE_SHADOWED_COLOR};
    const uint32_t white = 0xFFFFFFFF;
    FrameTextStyleRegister(0, 0, 0, &white, nullptr);
    FrameTextStyleRegister(1, 0, 0, &colors[0], u"plain");
    FrameTextStyleRegister(2, 0, GR_FONT_UNDERLINE, &colors[1], u"underlined");
    FrameTextStyleRegister(3, 0, GR_FONT_SHADOW, &colors[2], u"shadowed");

    const Rect& w = WINDOW_RECT;
    s_shot->window = FrameCreate(0, 0, 1, IShotWindowProc, 0, nullptr);
    FrameSetRect(s_shot->window, {w.x0, w.y0}, {w.x1 - w.x0, w.y1 - w.y0});
    FrameRegisterMsg(s_shot->window, FRAME_MSG_PREPARE);
    FrameRegisterMsg(s_shot->window, FRAME_MSG_RENDER_DONE);
    const float width = w.x1 - w.x0, height = w.y1 - w.y0;
    s_shot->texts[SHOT_TITLE].rect = {8, height - TITLE_BAR_HEIGHT, width - 8, height};
    s_shot->texts[SHOT_PLAIN].rect = {12, 220, width - 12, 250};
    s_shot->texts[SHOT_UNDERLINED].rect = {12, 190, width - 12, 220};
    s_shot->texts[SHOT_SHADOWED].rect = {12, 160, width - 12, 190};
    s_shot->texts[SHOT_TIP_TEXT].rect = {8, 0, TIP_SIZE.x - 8, TIP_SIZE.y};
    FrameSetTitle(s_shot->window, TextEncodeStringArgs(0, 7, u"Orrendel", 0));

    const Rect& b = BUTTON_RECT;
    s_shot->button = FrameCreate(s_shot->window, 0, 2, IShotButtonProc, 0, nullptr);
    FrameSetRect(s_shot->button, {b.x0 - w.x0, b.y0 - w.y0}, {b.x1 - b.x0, b.y1 - b.y0});
    FrameSetTip(s_shot->button, 0, IShotTipProc, 0, 0);
}

// The built-in arrow as the frame system draws it, hot spot on its top-left pixel: 'X' black,
// '.' white, the rest transparent.
const char* const SHOT_ARROW[] = {
    "X",           "XX",           "X.X",          "X..X",       "X...X",
    "X....X",      "X.....X",      "X......X",     "X.......X",  "X........X",
    "X.........X", "X..........X", "X......XXXXX", "X...X..X",   "X..XX..X",
    "X.X  X..X",   "XX   X..X",    "X     X..X",   "      X..X", "       X..X",
    "        XX",
};

using frwin::ColorHex;
using frwin::RectHolds;

// Within the picture tolerance: 2 in each channel. The placeholder fills are solid DXT1
// textures, whose 5-6-5 end points hold 0x20 only as 0x21 in red and blue.
using frwin::ColorNear;

class FrameScreenshot : public frwin::FrameWindowFixture
{
protected:
    void SetUp() override
    {
        FrameWindowFixture::SetUp();
        if (!m_started)
            return;
        m_shot.stringFile = ProgramPathOf(m_shot.dir.File("title.str"));
        WriteFileBytes(m_shot.dir.File("title.str"),
                       strfile::File({strfile::PackedRecord(u"Gate of %str1%", 0x41, 7)}));
        s_shot = &m_shot;
    }

    void TearDown() override
    {
        FrameWindowFixture::TearDown();
        s_shot = nullptr;
    }

    // The pixel whose lower-left corner is the frame point (x, y), RGB.
    uint32_t Pixel(float x, float y) const { return m_shot.picture.At(x, y); }

    // The text's lines on the screen.
    std::vector<Rect> Lines(unsigned which) const
    {
        const IShotText& t = m_shot.texts[which];
        const Rect client = FrameGetClientRect(t.frame);
        std::vector<Rect> out;
        for (const Rect& l : t.lines)
            out.push_back({client.x0 + l.x0, client.y0 + l.y0, client.x0 + l.x1, client.y0 + l.y1});
        return out;
    }

    // Over the area, every pixel that is not the fill (glyph ink) lies inside one of the lines
    // of the texts, and each line holds ink; pixels in `skip` are not looked at.
    void ExpectInkOnlyInLines(const char* name, const Rect& area, uint32_t fill,
                              std::vector<unsigned> texts, std::vector<Rect> skip = {})
    {
        std::vector<Rect> lines;
        for (unsigned which : texts)
        {
            const std::vector<Rect> own = Lines(which);
            EXPECT_EQ(own.size(), 1u) << name << " text " << which;
            lines.insert(lines.end(), own.begin(), own.end());
        }
        std::vector<unsigned> ink(lines.size(), 0);
        unsigned stray = 0;
        for (float y = area.y0; y < area.y1; ++y)
            for (float x = area.x0; x < area.x1; ++x)
            {
                bool skipped = false;
                for (const Rect& r : skip)
                    skipped |= RectHolds(r, x, y);
                if (skipped || ColorNear(Pixel(x, y), fill))
                    continue;
                bool inside = false;
                for (size_t i = 0; i < lines.size(); ++i)
                    if (RectHolds(lines[i], x, y))
                    {
                        ++ink[i];
                        inside = true;
                        break;
                    }
                if (!inside && ++stray <= 5)
                    ADD_FAILURE() << name << ": ink outside the lines at " << x << "," << y << ": "
                                  << ColorHex(Pixel(x, y));
            }
        EXPECT_EQ(stray, 0u) << name;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_GT(ink[i], 40u) << name << " line " << i;
    }

    IShot m_shot;
};

TEST_F(FrameScreenshot, TheWindowMatchesItsPictureAndTheFrameRules)
{
    Start(SHOT_WIDTH, SHOT_HEIGHT, false, IShotBuildScene);
    for (int i = 0;
         i < 50 && (FrameGetScreenDims().x != SHOT_WIDTH || !*FrameGetTitle(m_shot.window)); ++i)
        ScheduleAfter(16);
    ASSERT_FLOAT_EQ(FrameGetScale(), 1);
    ASSERT_EQ(FrameGetScreenDims().y, (float)SHOT_HEIGHT);
    EXPECT_EQ(std::u16string(FrameGetTitle(m_shot.window)), u"Gate of Orrendel");

    // The real pointer moves over the button: the X server tells the window, and the button's
    // tooltip opens.
    Display* display = OsX11GetDisplay();
    const Window window = (Window)GrDeviceGetWindow(frwin::s_device);
    XWarpPointer(display, 0, window, 0, 0, 0, 0, MOUSE_X, (int)SHOT_HEIGHT - 1 - MOUSE_Y);
    XSync(display, False);
    for (int i = 0; i < 50 && !FrameGetChild(0, FRAME_CHILD_TIP); ++i)
        ScheduleAfter(16);
    const unsigned tip = FrameGetChild(0, FRAME_CHILD_TIP);
    ASSERT_TRUE(tip);
    EXPECT_EQ(FrameGetMouseFocus(), m_shot.button);
    ScheduleAfter(16);
    m_shot.capture = true;
    ScheduleAfter(16);
    ASSERT_FALSE(m_shot.picture.Empty());
    EXPECT_TRUE(m_shot.picture.MatchesGolden(VY_FRAME_GOLDEN_DIR, "FrameScreenshot.png",
                                             "VY_REMAKE_FRAME_GOLDEN"));

    // The tooltip: its lower-left corner on the button's upper-right one (the default placement).
    const Rect& b = BUTTON_RECT;
    const Rect tipRect = {b.x1, b.y1, b.x1 + TIP_SIZE.x, b.y1 + TIP_SIZE.y};
    EXPECT_TRUE(frtest::IRectEq(FrameGetOuterRect(tip), tipRect));

    // Fills at the corners of each rect, and their neighbours outside.
    const Rect& w = WINDOW_RECT;
    const float bar = w.y1 - TITLE_BAR_HEIGHT;
    const struct
    {
        Vec2 point;
        uint32_t color;
    } fills[] = {
        {{w.x0, w.y0}, FILL_BODY},
        {{w.x1 - 1, w.y0}, FILL_BODY},
        {{w.x0, bar - 1}, FILL_BODY},
        {{w.x1 - 1, bar - 1}, FILL_BODY},
        {{w.x0, bar}, FILL_TITLE_BAR},
        {{w.x1 - 1, w.y1 - 1}, FILL_TITLE_BAR},
        {{w.x0 - 1, 400}, SHOT_CLEAR},
        {{w.x1, 400}, SHOT_CLEAR},
        {{300, w.y0 - 1}, SHOT_CLEAR},
        {{300, w.y1}, SHOT_CLEAR},
        {{b.x0, b.y0}, FILL_BUTTON},
        {{b.x1 - 1, b.y0}, FILL_BUTTON},
        {{b.x0, b.y1 - 1}, FILL_BUTTON},
        {{b.x1 - 1, b.y1 - 1}, FILL_BUTTON},
        {{b.x0 - 1, 360}, FILL_BODY},
        {{b.x1, 360}, FILL_BODY},
        {{180, b.y0 - 1}, FILL_BODY},
        {{180, b.y1}, FILL_BODY},
        {{tipRect.x0, tipRect.y0}, FILL_TIP},
        {{tipRect.x1 - 1, tipRect.y0}, FILL_TIP},
        {{tipRect.x0, tipRect.y1 - 1}, FILL_TIP},
        {{tipRect.x1 - 1, tipRect.y1 - 1}, FILL_TIP},
        {{tipRect.x0 - 1, 398}, FILL_BODY},
        {{tipRect.x1, 398}, FILL_BODY},
        {{320, tipRect.y1}, FILL_BODY},
    };
    for (const auto& f : fills)
        EXPECT_TRUE(ColorNear(Pixel(f.point.x, f.point.y), f.color))
            << f.point.x << "," << f.point.y << ": " << ColorHex(Pixel(f.point.x, f.point.y))
            << " for " << ColorHex(f.color);

    // The software cursor: its 32 x 32 pixels from the arrow's table, the button showing through
    // the transparent part. The hot-spot texel's centre lies on the mouse position, which is the
    // lower-left corner of the pointer's pixel: the tip shows on one of the four pixels sharing
    // that corner.
    auto arrowMismatches = [&](float tipX, float tipY, bool report)
    {
        unsigned wrong = 0;
        for (unsigned row = 0; row < 32; ++row)
            for (unsigned column = 0; column < 32; ++column)
            {
                const char c = row < std::size(SHOT_ARROW) && column < strlen(SHOT_ARROW[row])
                                   ? SHOT_ARROW[row][column]
                                   : ' ';
                const uint32_t expected = c == 'X' ? 0x000000 : c == '.' ? 0xFFFFFF : FILL_BUTTON;
                const uint32_t pixel = Pixel(tipX + (float)column, tipY - (float)row);
                if (!ColorNear(pixel, expected) && ++wrong <= 5 && report)
                    ADD_FAILURE() << "arrow row " << row << " column " << column << ": "
                                  << ColorHex(pixel);
            }
        return wrong;
    };
    std::vector<Vec2> tips;
    for (const Vec2 tipAt : {Vec2{MOUSE_X - 1, MOUSE_Y - 1}, Vec2{MOUSE_X, MOUSE_Y - 1},
                             Vec2{MOUSE_X - 1, MOUSE_Y}, Vec2{MOUSE_X, MOUSE_Y}})
        if (arrowMismatches(tipAt.x, tipAt.y, false) == 0)
            tips.push_back(tipAt);
    EXPECT_EQ(tips.size(), 1u);
    if (tips.empty())
    {
        EXPECT_EQ(arrowMismatches(MOUSE_X, MOUSE_Y, true), 0u);
    }

    // Glyph ink only inside each text's line, and each line inked.
    ExpectInkOnlyInLines("title", {w.x0, bar, w.x1, w.y1}, FILL_TITLE_BAR, {SHOT_TITLE});
    ExpectInkOnlyInLines("body", {w.x0, w.y0, w.x1, bar}, FILL_BODY,
                         {SHOT_PLAIN, SHOT_UNDERLINED, SHOT_SHADOWED}, {BUTTON_RECT, tipRect});
    ExpectInkOnlyInLines("tip", tipRect, FILL_TIP, {SHOT_TIP_TEXT});

    // Each style's colour inks its own line (text pages are ARGB 4444: each channel of the colour
    // rounded to a multiple of 17), and the underlined line has a row of ink along its width.
    const struct
    {
        unsigned text;
        uint32_t color;
    } styled[] = {{SHOT_TITLE, 0xFFFFFFFF},
                  {SHOT_PLAIN, STYLE_PLAIN_COLOR},
                  {SHOT_UNDERLINED, STYLE_UNDERLINED_COLOR},
                  {SHOT_SHADOWED, STYLE_SHADOWED_COLOR},
                  {SHOT_TIP_TEXT, 0xFF000000}};
    for (const auto& st : styled)
    {
        uint32_t color = 0;
        for (int shift = 0; shift < 24; shift += 8)
            color |= (uint32_t)(((st.color >> shift & 0xFF) + 8) / 17 * 17) << shift;
        const std::vector<Rect> lines = Lines(st.text);
        ASSERT_EQ(lines.size(), 1u);
        const Rect& l = lines[0];
        unsigned colored = 0, widestRow = 0;
        for (float y = l.y0; y < l.y1; ++y)
        {
            unsigned row = 0;
            for (float x = l.x0; x < l.x1; ++x)
            {
                colored += ColorNear(Pixel(x, y), color);
                row += !ColorNear(Pixel(x, y), FILL_BODY);
            }
            widestRow = std::max(widestRow, row);
        }
        EXPECT_GT(colored, 40u) << "text " << st.text << " in " << ColorHex(color);
        if (st.text == SHOT_UNDERLINED)
        {
            EXPECT_GE(widestRow, (unsigned)(l.x1 - l.x0) - 2) << "the underline";
        }
    }
}

} // namespace
