// Pixel rects on the OpenGL ES 3 back end under the private X server: a frame's one-pixel
// outlines, solid and dashed, drawn through the graphics core on the X11 main window and read
// back. An outline covers the outermost pixels of its rect on every side (columns x0 and x1 - 1,
// rows y0 and y1 - 1, one frame unit a pixel) and nothing inside or outside; along each edge,
// counted from the rect's x0 (bottom and top) or y0 (left and right), pixel i shows bit i mod 32
// of the dash mask.
#include "Tests/Engine/Frame/FrameWindowSupport.h"

#include "Engine/Frame/FrameContent.h"

#include <algorithm>
#include <string>

namespace
{

using namespace frwin;

constexpr uint32_t kWidth = 1024, kHeight = 768; // the smallest window at one frame unit a pixel
constexpr uint32_t kClear = 0xFF102040;

struct IOutline
{
    Rect rect;
    uint32_t color;
    uint32_t dashMask;
};

// A solid outline; dashed ones longer than one dash period, with dashes of 6 and gaps of 2 and
// with an irregular pattern whose gaps are wide enough to show between the dash ends; and a
// narrow one two pixels high, all outermost rows and columns. Apart by more than two pixels.
const IOutline kOutlines[] = {
    {{10, 10, 50, 40}, 0xFFFFFFFF, 0xFFFFFFFF},
    {{70, 20, 150, 90}, 0xFFFFE000, 0xFCFCFCFC},
    {{170, 100, 260, 150}, 0xFF40C0FF, 0xFF00F0F0},
    {{170, 30, 230, 32}, 0xFF00FF00, 0xFFFFFFFF},
};

struct IScene
{
    GroundFrame ground;
    unsigned frame = 0;
};
IScene* s_scene = nullptr;

uintptr_t IOutlineProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId != FRAME_MSG_PAINT || !(((const FrameMsgContent*)wparam)->layers & 1))
        return FrameDefProc(hdr, wparam, lparam);
    for (const IOutline& o : kOutlines)
        FrameAddPixelRect({hdr.frameId, o.rect, o.color, o.dashMask, 0, nullptr});
    return 0;
}

void IBuildScene()
{
    s_scene->ground.clear = kClear;
    s_scene->ground.Create(kWidth, kHeight);
    s_scene->frame = FrameCreate(0, 0, 5, IOutlineProc, 0, nullptr);
    FrameSetRect(s_scene->frame, {0, 0}, {(float)kWidth, (float)kHeight});
}

// What an outline shows at one of its pixels.
enum IShows
{
    SHOWS_NOTHING, // not the outline's pixel
    SHOWS_CLEAR,   // a gap of the dash
    SHOWS_COLOR,
    SHOWS_BLEND, // a dash's end: the texture filter may blend the colour with the gap, also over
                 // the other edge's colour at a corner
};

// Pixel i along an edge shows bit i mod 32 of the mask. Where bit i differs from a neighbour's,
// a rasteriser that interpolates the texture coordinate half a pixel off samples between the two
// texels, so such a pixel may be anything between the colour and the clear colour.
IShows IAlongEdge(uint32_t mask, uint32_t i)
{
    const auto bit = [mask](uint32_t k) { return (mask >> (k % 32)) & 1; };
    if (bit(i + 31) != bit(i) || bit(i + 1) != bit(i))
        return SHOWS_BLEND;
    return bit(i) ? SHOWS_COLOR : SHOWS_CLEAR;
}

// The pixel whose lower-left corner is (x, y): its outermost rows and columns are the outline's,
// a corner belonging to a row and a column (the later edge drawn over the earlier).
IShows IOutlinePixel(const IOutline& o, float x, float y)
{
    const Rect& r = o.rect;
    if (!RectHolds(r, x, y))
        return SHOWS_NOTHING;
    const bool row = y == r.y0 || y == r.y1 - 1, column = x == r.x0 || x == r.x1 - 1;
    IShows shows = SHOWS_NOTHING;
    for (const IShows edge : {row ? IAlongEdge(o.dashMask, (uint32_t)(x - r.x0)) : SHOWS_NOTHING,
                              column ? IAlongEdge(o.dashMask, (uint32_t)(y - r.y0)) : SHOWS_NOTHING})
        shows = std::max(shows, edge);
    return shows;
}

// Each channel of c within the tolerance of the range the channels of a and b span.
bool IBetween(uint32_t c, uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int v = (int)((c >> shift) & 0xFF), p = (int)((a >> shift) & 0xFF), q = (int)((b >> shift) & 0xFF);
        if (v < std::min(p, q) - 2 || v > std::max(p, q) + 2)
            return false;
    }
    return true;
}

class FramePixelRectWindow : public FrameWindowFixture
{
protected:
    void TearDown() override
    {
        FrameWindowFixture::TearDown();
        s_scene = nullptr;
    }
};

TEST_F(FramePixelRectWindow, OutlinesCoverTheirRectsOutermostPixelsAsTheDashMaskSays)
{
    IScene scene;
    s_scene = &scene;
    ShowAndCapture(&scene.ground, kWidth, kHeight, IBuildScene);
    const WindowPicture& picture = scene.ground.picture;

    // Every pixel of the rects grown by two: the outlines' own pixels, the insides and the
    // surroundings, which must stay the clear colour.
    unsigned wrong = 0;
    std::string first;
    for (const IOutline& o : kOutlines)
        for (float y = o.rect.y0 - 2; y < o.rect.y1 + 2; ++y)
            for (float x = o.rect.x0 - 2; x < o.rect.x1 + 2; ++x)
            {
                const uint32_t got = picture.At(x, y);
                const IShows shows = IOutlinePixel(o, x, y);
                const uint32_t want = shows == SHOWS_COLOR ? o.color & 0xFFFFFF : kClear & 0xFFFFFF;
                if (shows == SHOWS_BLEND ? IBetween(got, o.color, kClear) : ColorNear(got, want))
                    continue;
                if (!wrong++)
                    first = "(" + std::to_string((int)x) + ", " + std::to_string((int)y) + "): " + ColorHex(got) +
                            (shows == SHOWS_BLEND ? " not a blend of " + ColorHex(o.color) + " and "
                                                  : " against ") +
                            ColorHex(want);
            }
    EXPECT_EQ(wrong, 0u) << "first: " << first;
}

} // namespace
