// The account pages' backing art.
#include "Vy/Ui/Account/ActPageArt.h"

#include "Engine/Frame/FrameContent.h"
#include "Vy/Ui/UiDraw.h"

namespace
{

// Draws one backing picture behind an account page whenever the page is painted: the class flags
// choose art and colour pair, the client size gives the rectangle, and the page's default handling
// follows.
constexpr uint32_t PAGE_ART = 191398;
constexpr uint32_t PAGE_ART_OTHER = 191400;
constexpr float PAGE_ART_HEIGHT = 380;
constexpr float PAGE_ART_RIGHT_GAP = 8;
constexpr int32_t PAGE_ART_OP = 7;
constexpr uint32_t PAGE_ART_TEXTURE_FLAGS = 410;

struct IPair
{
    float brightness;
    float contrast;
};
constexpr IPair PAIRS[2][3] = {
    {{0, 1}, {-3, 1}, {-1.6f, 0.46f}}, // 191398
    {{0, 1}, {-3, 1}, {-2.5f, 1}},     // 191400
};

} // namespace

ActPageArtLook ActPageArtChoose(uint32_t classFlags)
{
    const unsigned art = (classFlags & ACT_PAGE_ART_OTHER) ? 1 : 0;
    // The dark flag wins when both are set. Flags 0x1 | 0x8 select row 1, pair 2: art 191400 with
    // brightness -2.5 and contrast 1.
    const unsigned pair = (classFlags & ACT_PAGE_ART_DARK) ? 1 : (classFlags & ACT_PAGE_ART_DEEP) ? 2 : 0;
    return {art ? PAGE_ART_OTHER : PAGE_ART, PAIRS[art][pair].brightness, PAIRS[art][pair].contrast};
}

Rect ActPageArtRect(float clientWidth, float clientHeight)
{
    // The y axis runs upwards, so the top strip ends at clientHeight: a 300 x 500 page gives {0,
    // 120, 292, 500}. A page lower than 380 gets a negative lower edge.
    return {0, clientHeight - PAGE_ART_HEIGHT, clientWidth - PAGE_ART_RIGHT_GAP, clientHeight};
}

uintptr_t ActPageArtClassProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_PAINT)
    {
        const FrameMsgContent& paint = *(const FrameMsgContent*)wparam;
        if (paint.layers & 1)
        {
            const ActPageArtLook look = ActPageArtChoose(hdr.flags);
            UiAddAdjustedArt(hdr.frameId, ActPageArtRect(paint.clientWidth, paint.clientHeight), look.art,
                             look.brightness, look.contrast, PAGE_ART_OP, PAGE_ART_TEXTURE_FLAGS, 0);
        }
    }
    return FrameDefProc(hdr, wparam, lparam);
}
