// The scrolling view: a page behind a clipping frame, scroll bars by overflow, an optional header,
// smooth wheel and bar scrolling; and the wheel accumulator.
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Controls/CtlScroll.h"

#include "Engine/Frame/FrameInput.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Math.h"

#include <algorithm>
#include <cmath>

namespace
{

// How far a bar moves for a line or a wheel step until CTL_VIEW_MSG_SET_LINE_STEP sets another
// distance.
constexpr int32_t VIEW_LINE_STEP = 32;
// The wheel amount that makes up one step: three deltas of 40 move the page once.
constexpr float VIEW_WHEEL_STEP = 120;
// Content may exceed the room by this much before a bar appears, so a rounding difference in a
// measured size brings up none: 300.05 in a room of 300 still fits.
constexpr float VIEW_FIT_SLACK = 0.1f;
constexpr float VIEW_BAR_GAP = 4;
constexpr uint32_t VIEW_CHILD_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PASS_LAYOUT;
constexpr uint32_t VIEW_HSCROLL_STYLES = CTL_SCROLL_STYLE_HORIZONTAL | FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t VIEW_VSCROLL_STYLES = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t VIEW_PAGE_CODE = 0;
// Margin placement of the pieces.
constexpr uint32_t VIEW_PLACE_TOP = FRAME_MARGIN_Y1 | FRAME_MARGIN_FILL_X | FRAME_MARGIN_CONSUME_Y;
constexpr uint32_t VIEW_PLACE_BOTTOM =
    FRAME_MARGIN_Y0 | FRAME_MARGIN_FILL_X | FRAME_MARGIN_CONSUME_Y;
constexpr uint32_t VIEW_PLACE_RIGHT =
    FRAME_MARGIN_X1 | FRAME_MARGIN_FILL_Y | FRAME_MARGIN_CONSUME_X;
constexpr uint32_t VIEW_PLACE_LEFT = FRAME_MARGIN_X0 | FRAME_MARGIN_FILL_Y | FRAME_MARGIN_CONSUME_X;

// Made when the frame is created and deleted when it is destroyed. Scroll positions are not kept
// here: the bars hold them, and the code asks the bars each time.
struct IView
{
    int32_t lineStep = VIEW_LINE_STEP;
    unsigned frame = 0;
    // Zero hides the bars but does not remove them; a hidden bar keeps its position and can still
    // be moved by message.
    int32_t barsShown = 1;
    CtlWheelAccum wheel;
    Vec2 pageSize = {0, 0}; // the size the last layout gave the page
};

IView* IGetView(const FrameMsgHdr& hdr)
{
    return CtlProps<IView>(hdr);
}

bool IScrollsX(uint32_t styles)
{
    return (styles & (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP)) != 0;
}

bool IScrollsY(uint32_t styles)
{
    return (styles & (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT)) != 0;
}

unsigned IClip(unsigned viewId)
{
    return FrameGetChild(viewId, CTL_VIEW_CHILD_CLIP);
}

// Zero while there is no clip frame or no page in it. Callers must test for that, since a view can
// exist before its page does.
unsigned IPage(unsigned viewId)
{
    const unsigned clip = IClip(viewId);
    return clip ? FrameGetChild(clip, VIEW_PAGE_CODE) : 0;
}

// A missing bar gives all zeros, so the records sent to the parent need no separate mark for it.
CtlViewBarData IBarData(unsigned barId)
{
    CtlViewBarData data = {0, 0, 0, 0};
    if (!barId)
        return data;
    data.page = CtlGetMsg86(barId);
    CtlScrollRange range;
    CtlScrollGetRange(&range, barId);
    data.min = range.min;
    data.max = range.max;
    data.pos = (int32_t)CtlGetMsg87(barId);
    return data;
}

// The clip frame's child offset follows the bars' positions.
void IApplyOffset(unsigned viewId)
{
    const unsigned clip = IClip(viewId);
    if (!clip)
        return;
    const unsigned h = FrameGetChild(viewId, CTL_VIEW_CHILD_HSCROLL);
    const unsigned v = FrameGetChild(viewId, CTL_VIEW_CHILD_VSCROLL);
    // A missing bar counts as position 0, which brings the page back to its start when a bar has
    // gone. The cast to a signed type keeps negative positions negative.
    const float x = h ? (float)(int32_t)CtlGetMsg87(h) : 0;
    const float y = v ? (float)(int32_t)CtlGetMsg87(v) : 0;
    // Y grows upward, so scrolling down moves the page up: positions of 40 across and 100 down
    // give {-40, 100}.
    FrameSetOffset(clip, {-x, y});
}

// A position for a missing bar is dropped, and an equal one sends nothing. After a change the
// offset is read back from both bars and not taken from pos.
void ISetBarPos(unsigned viewId, uint32_t code, int32_t pos)
{
    const unsigned bar = FrameGetChild(viewId, code);
    if (!bar || (int32_t)CtlGetMsg87(bar) == pos)
        return;
    CtlSendMsg92(bar, (uintptr_t)(intptr_t)pos);
    IApplyOffset(viewId);
}

// A bar made when missing, shown per barsShown, placed against its edge with a gap after it.
unsigned IPlaceBar(IView* view, uint32_t code, uint32_t styles, FrameProc extra, uint32_t place,
                   uint32_t gapEdge, Rect* margins)
{
    // Copied out first, because creating the bar can destroy the view, and the IView is deleted
    // with it.
    const unsigned viewId = view->frame;
    unsigned bar = FrameGetChild(viewId, code);
    // A bar that is already there is used again, which is how its scroll position lives through a
    // new layout.
    if (!bar)
    {
        bar = FrameCreate(viewId, styles, code, CtlScroll, 0, nullptr);
        if (!bar || !FrameIsValid(viewId))
            return 0;
        // The skin's class is added only when the bar is made; a bar that exists already keeps the
        // look it has.
        if (extra)
            FrameAddClass(bar, extra, 0);
    }
    FrameShow(bar, view->barsShown != 0);
    // Placing the bar takes its room from the margins, and the gap then comes off the same edge,
    // so the pieces placed later start beyond both.
    FramePlaceInMargins(bar, place, margins, nullptr);
    FrameMarginsConsume(VIEW_BAR_GAP, gapEdge, margins);
    return bar;
}

// The position goes with the bar, so one made later starts anew. Nothing happens if there is none.
void IDestroyBar(unsigned viewId, uint32_t code)
{
    if (const unsigned bar = FrameGetChild(viewId, code))
        FrameDestroy(bar);
}

// Measures the page in the room without bars, decides on the bars from that, places them and then
// the header, measures again if the room shrank, and only then sets ranges, clip and page. Many of
// these calls can run other code that destroys the view, so view must not be touched after one
// without a FrameIsValid test.
void IViewLayout(IView* view, uint32_t styles, float width, float height)
{
    const unsigned viewId = view->frame;
    const unsigned page = IPage(viewId);
    if (!page)
        return;
    Rect margins = {0, 0, width, height};
    const unsigned header = FrameGetChild(viewId, CTL_VIEW_CHILD_HEADER);
    const bool headerShown = header && FrameIsShown(header);
    if (headerShown)
    {
        Vec2 occupied = {0, 0};
        // Only a trial, to learn how much height the header takes. The margins start over below,
        // and the header gets its real place once the bars have theirs.
        FrameMeasureInMargins(header, VIEW_PLACE_TOP, &margins, &occupied, nullptr);
        ASSERT_TEXT(MathRectIsValid(margins), "MathRectIsValid(margins)");
    }
    const Vec2 avail = {margins.x1 - margins.x0, margins.y1 - margins.y0};
    const bool scrollsX = IScrollsX(styles);
    const bool scrollsY = IScrollsY(styles);
    // A scrolling axis is asked for with 0 in place of the room, so the page is not held to it. A
    // room of 300 by 200 that scrolls only vertically asks for {300, 0}.
    Vec2 content = FrameMeasure(page, {scrollsX ? 0 : avail.x, scrollsY ? 0 : avail.y});
    if (!FrameIsValid(viewId) || !FrameIsValid(page))
        return;

    margins = {0, 0, width, height};
    CtlViewContentSize record;
    const Vec2 before = view->pageSize;
    // Taken before the bars are moved or destroyed, as their old positions could not be read
    // afterwards.
    record.before = {before.x, before.y, IBarData(FrameGetChild(viewId, CTL_VIEW_CHILD_HSCROLL)),
                     IBarData(FrameGetChild(viewId, CTL_VIEW_CHILD_VSCROLL))};

    FrameProc extra = nullptr;
    // The view sends this to itself so that a class above it can fill in a procedure for the bars.
    // It stays null if none answers.
    FrameSendMsg(viewId, CTL_VIEW_MSG_SCROLL_PROC, 0, (uintptr_t)&extra);
    if (!FrameIsValid(viewId))
        return;
    // Shows a bar even if the content fits, though only on an axis that the styles let scroll.
    const bool always = (styles & CTL_VIEW_STYLE_SCROLL_ALWAYS) != 0;

    unsigned vbar = 0;
    // The vertical bar is settled first and takes the full height; a horizontal bar then gets the
    // width that is left. Both are judged by the room as it was before either was placed.
    if (!scrollsY || (!always && content.y <= avail.y + VIEW_FIT_SLACK))
        IDestroyBar(viewId, CTL_VIEW_CHILD_VSCROLL);
    else
    {
        const bool left = (styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) != 0;
        vbar = IPlaceBar(view, CTL_VIEW_CHILD_VSCROLL, VIEW_VSCROLL_STYLES, extra,
                         left ? VIEW_PLACE_LEFT : VIEW_PLACE_RIGHT,
                         left ? FRAME_MARGIN_X0 : FRAME_MARGIN_X1, &margins);
    }
    unsigned hbar = 0;
    if (!FrameIsValid(viewId))
        return;
    if (!scrollsX || (!always && content.x <= avail.x + VIEW_FIT_SLACK))
        IDestroyBar(viewId, CTL_VIEW_CHILD_HSCROLL);
    else
    {
        const bool bottom = (styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) != 0;
        hbar = IPlaceBar(view, CTL_VIEW_CHILD_HSCROLL, VIEW_HSCROLL_STYLES, extra,
                         bottom ? VIEW_PLACE_BOTTOM : VIEW_PLACE_TOP,
                         bottom ? FRAME_MARGIN_Y0 : FRAME_MARGIN_Y1, &margins);
    }
    if (!FrameIsValid(viewId))
        return;
    // After the bars, so the header lies beside the vertical bar and not across it.
    if (headerShown && FrameIsValid(header))
        FramePlaceInMargins(header, VIEW_PLACE_TOP, &margins, nullptr);

    const Vec2 remain = {margins.x1 - margins.x0, margins.y1 - margins.y0};
    if (remain.x != avail.x || remain.y != avail.y)
    {
        // A page that wraps may grow taller when it gets narrower: a room of 300 less a bar of 16
        // and its gap of 4 asks again with 280. An axis with a bar is still asked for with 0.
        content = FrameMeasure(page, {hbar ? 0 : remain.x, vbar ? 0 : remain.y});
        if (!FrameIsValid(viewId) || !FrameIsValid(page))
            return;
    }
    if (vbar)
    {
        // The room can be negative in a very small view, and the rounded value is unsigned, hence
        // the floor at zero.
        CtlSendMsg91(vbar, MathRoundU(std::max(remain.y, 0.0f)));
        // Rounded up so that the last fraction of the content can be reached: a height of 640.2
        // gives a range to 641.
        const CtlScrollRange range = {0, (int32_t)std::ceil(content.y)};
        CtlSendMsg93(vbar, (uintptr_t)&range);
    }
    if (hbar)
    {
        CtlSendMsg91(hbar, MathRoundU(std::max(remain.x, 0.0f)));
        const CtlScrollRange range = {0, (int32_t)std::ceil(content.x)};
        CtlSendMsg93(hbar, (uintptr_t)&range);
    }
    if (!FrameIsValid(viewId) || !FrameIsValid(page))
        return;

    const unsigned clip = IClip(viewId);
    FrameSetRect(clip, {margins.x0, margins.y0}, remain);
    // Alignment matters only while the content is smaller than the room: 200 in a room of 300
    // starts at 100 when aligned right. Larger content starts at the left edge, and the bar moves
    // it.
    const float x =
        (styles & CTL_VIEW_STYLE_ALIGN_RIGHT) && content.x < remain.x ? remain.x - content.x : 0;
    // Y counts from the clip's bottom, so the page's top is laid on the clip's top: content of 500
    // in a room of 200 gets -300. Smaller content aligned to the bottom gets 0.
    const float y =
        (styles & CTL_VIEW_STYLE_ALIGN_BOTTOM) && content.y < remain.y ? 0 : remain.y - content.y;
    FrameSetRect(page, {x, y}, content);
    view->pageSize = content;
    // Needed even if no position changed, because a bar may have been made or destroyed above.
    IApplyOffset(viewId);

    const bool barShown = (hbar && FrameIsShown(hbar)) || (vbar && FrameIsShown(vbar));
    // The view takes the wheel only while a bar is shown; otherwise the flag is cleared again.
    FrameSetMouseFlags(viewId, barShown ? FRAME_MOUSE_WHEEL : 0, barShown ? 0 : FRAME_MOUSE_WHEEL);

    // Only a changed page size is reported, not a moved bar. The record is a local, so a parent
    // that wants to keep it must copy it.
    if (content.x != before.x || content.y != before.y)
    {
        record.after = {content.x, content.y, IBarData(hbar), IBarData(vbar)};
        FrameNotifyParent(viewId, CTL_VIEW_NOTIFY_CONTENT_SIZE, (uintptr_t)&record, 0);
    }
}

// A frame of the caller's made as a child of the parent: the page of the clip frame or the
// view's header.
unsigned ICreateChild(unsigned parentId, uint32_t code, const CtlViewCreate& create)
{
    // The layout styles are added to the caller's own, so the child takes part in layout whatever
    // the caller passed.
    return FrameCreate(parentId, create.styles | VIEW_CHILD_STYLES, code, create.proc,
                       create.createParam, nullptr);
}

void ICreatePage(IView* view, const CtlViewCreate& create)
{
    const unsigned viewId = view->frame;
    // Forgetting the old size makes the next layout report the new page, even one just as large as
    // the last.
    view->pageSize = {0, 0};
    const unsigned clip = IClip(viewId);
    // The old page goes before the new one comes, since IPage finds the page by its code and there
    // must be one at most.
    FrameDestroyChildren(clip);
    ICreateChild(clip, VIEW_PAGE_CODE, create);
    // The caller's procedure runs during creation and may have destroyed the view.
    if (FrameIsValid(viewId))
        FrameRequestLayout(viewId);
}

// The clip frame only passes the page's notifications up to the view.
uintptr_t ICtlViewClipProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    if (hdr.msgId == FRAME_MSG_NOTIFY)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        // The view gets these under the clip frame's code and hands them on to its own parent, so
        // the parent sees the page's notifications as coming from the view. Lower ids end here.
        if (n.notifyId >= FRAME_NOTIFY_EX)
            return FrameNotifyParent(hdr.frameId, n.notifyId, n.wparam, n.lparam);
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Turns the bar's notifications into signed moves by a line or a page, or into a position. Moves
// go back to the bar, which holds the position.
void IViewBarNotify(IView* view, const FrameNotifyMsg& n)
{
    const unsigned bar = n.childId;
    const int32_t step = view->lineStep;
    switch (n.notifyId)
    {
        case 7:
            CtlSendMsg89(bar, (uintptr_t)(intptr_t)step);
            break;
        case 8:
            CtlSendMsg89(bar, (uintptr_t)(intptr_t)-step);
            break;
        case 9:
            // One line step less than a page, so the last line seen before stays in view: a page
            // of 200 with a step of 32 moves by 168.
            CtlSendMsg89(bar, (uintptr_t)(intptr_t)((int32_t)CtlGetMsg86(bar) - step));
            break;
        case 10:
            CtlSendMsg89(bar, (uintptr_t)(intptr_t)(step - (int32_t)CtlGetMsg86(bar)));
            break;
        case 11:
            ISetBarPos(view->frame, n.childCode, (int32_t)n.wparam);
            break;
        default:
            break;
    }
}

void IViewEnsureVisible(unsigned viewId, const Rect& rect)
{
    ASSERT_TEXT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "MathRectIsValid(data)");
    if (const unsigned h = FrameGetChild(viewId, CTL_VIEW_CHILD_HSCROLL))
    {
        // Rounded outward, so that a rectangle with fractional edges is covered whole.
        const CtlScrollRange span = {(int32_t)std::floor(rect.x0), (int32_t)std::ceil(rect.x1)};
        CtlSendMsg90(h, (uintptr_t)&span);
    }
    // Moving the horizontal bar can run code that destroys the view.
    if (!FrameIsValid(viewId))
        return;
    if (const unsigned v = FrameGetChild(viewId, CTL_VIEW_CHILD_VSCROLL))
    {
        CtlScrollRange range;
        CtlScrollGetRange(&range, v);
        // The rectangle's y grows upward while the bar counts down from the page's top, so the
        // edges are turned around at the range's end: with a maximum of 500, a rectangle from 300
        // to 320 becomes 180 to 200.
        const CtlScrollRange span = {range.max - (int32_t)std::ceil(rect.y1),
                                     range.max - (int32_t)std::floor(rect.y0)};
        CtlSendMsg90(v, (uintptr_t)&span);
    }
}

// The view's own messages; false for the ones the page gets.
bool IViewMsg(IView* view, const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned viewId = hdr.frameId;
    // True makes CtlView return 0, so answers go out through the pointer in lparam. False sends
    // the message on to the page.
    switch (hdr.msgId)
    {
        case CTL_VIEW_MSG_HEADER_FRAME:
            ASSERT_TEXT(lparam, "headerId");
            *(uint32_t*)lparam = FrameGetChild(viewId, CTL_VIEW_CHILD_HEADER);
            return true;
        case CTL_VIEW_MSG_SCROLL_BAR2:
        case CTL_VIEW_MSG_SCROLL_BAR3:
            ASSERT_TEXT(lparam, "scrollData");
            *(CtlViewBarData*)lparam = IBarData(FrameGetChild(
                viewId, hdr.msgId == CTL_VIEW_MSG_SCROLL_BAR2 ? CTL_VIEW_CHILD_HSCROLL
                                                              : CTL_VIEW_CHILD_VSCROLL));
            return true;
        case CTL_VIEW_MSG_SCROLL_PROC:
            // Nothing is written here, so the null that IViewLayout put in its variable stays, and
            // the bars get no extra class.
            return true; // a skin above answers
        case CTL_VIEW_MSG_PAGE_FRAME:
            ASSERT_TEXT(lparam, "pageId");
            *(uint32_t*)lparam = IPage(viewId);
            return true;
        case CTL_VIEW_MSG_SET_BARS_SHOWN:
            view->barsShown = (int32_t)wparam;
            // The flag reaches the bars only in the next layout, where IPlaceBar applies it.
            FrameRequestLayout(viewId);
            return true;
        case CTL_VIEW_MSG_ENSURE_VISIBLE:
            IViewEnsureVisible(viewId, *(const Rect*)wparam);
            return true;
        case CTL_VIEW_MSG_CREATE_HEADER:
            // The old header is destroyed first, because the header is found by its code and a
            // second child with that code would be ambiguous.
            if (const unsigned old = FrameGetChild(viewId, CTL_VIEW_CHILD_HEADER))
                FrameDestroy(old);
            ICreateChild(viewId, CTL_VIEW_CHILD_HEADER, *(const CtlViewCreate*)wparam);
            if (FrameIsValid(viewId))
                FrameRequestLayout(viewId);
            return true;
        case CTL_VIEW_MSG_SET_HPOS:
            ISetBarPos(viewId, CTL_VIEW_CHILD_HSCROLL, (int32_t)wparam);
            return true;
        case CTL_VIEW_MSG_SET_LINE_STEP:
            view->lineStep = (int32_t)wparam;
            return true;
        case CTL_VIEW_MSG_CREATE_PAGE:
            ICreatePage(view, *(const CtlViewCreate*)wparam);
            return true;
        case CTL_VIEW_MSG_SET_VPOS:
            ISetBarPos(viewId, CTL_VIEW_CHILD_VSCROLL, (int32_t)wparam);
            return true;
        case CTL_VIEW_MSG_SHOW_HEADER:
        {
            const unsigned header = FrameGetChild(viewId, CTL_VIEW_CHILD_HEADER);
            // Showing or hiding needs a header that was made before; the layout is asked for
            // because the header's height changes the room for the page.
            ASSERT_TEXT(header, "headerId");
            FrameShow(header, wparam != 0);
            FrameRequestLayout(viewId);
            return true;
        }
        default:
            return false;
    }
}

} // namespace

// The step is stored without its sign, since direction comes from the deltas. A step of zero is
// allowed and makes CtlWheelAccumAdd pass the deltas through.
void CtlWheelAccumInit(CtlWheelAccum* accum, float step, uint32_t flags)
{
    accum->remainder = 0;
    accum->step = std::fabs(step);
    accum->flags = flags;
}

// Returns the whole steps gathered so far and keeps the rest, which is smaller than a step. With a
// step of 120, a delta of 50 returns 0, and 80 after it returns 120 and keeps 10.
float CtlWheelAccumAdd(CtlWheelAccum* accum, float delta)
{
    // A delta that is not finite would stay in the remainder and spoil every later sum.
    if (delta == 0 || !std::isfinite(delta))
        return 0;
    // Turning the wheel back takes effect at once: a remainder of 100 followed by -30 leaves -30
    // and not 70. With nothing gathered the reset changes nothing.
    if ((accum->flags & CTL_WHEEL_RESET_ON_REVERSE) && (delta < 0) != (accum->remainder < 0))
        accum->remainder = 0;
    accum->remainder += delta;
    const float step = accum->step;
    // Written as a negated test so that a step that is not a number also lands here and never
    // reaches the remainder arithmetic.
    if (!(step > 0) || !std::isfinite(step))
    {
        // Without a step every delta is a step of its own.
        const float whole = accum->remainder;
        accum->remainder = 0;
        return whole;
    }
    if (std::fabs(accum->remainder) < step)
        return 0;
    // The whole steps at once: a large delta costs no more than a small one.
    const float rest = std::fmod(accum->remainder, step);
    // The remainder of fmod has the sign of its first argument, so both directions work alike:
    // -250 with a step of 120 returns -240 and keeps -10.
    const float whole = accum->remainder - rest;
    accum->remainder = rest;
    return whole;
}

uintptr_t CtlView(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Null until FRAME_MSG_CREATE has stored the view and again after FRAME_MSG_DESTROY, which is
    // why the cases below test it before use.
    IView* view = IGetView(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
        {
            const FrameClassCreateMsg& c = *(FrameClassCreateMsg*)wparam;
            const uint32_t styles = *c.styles;
            // A bar has one edge per axis. IViewLayout looks at only one style of each pair and
            // relies on this.
            ASSERT_TEXT(!((styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) &&
                          (styles & CTL_VIEW_STYLE_SCROLL_ON_RIGHT)),
                        "!((styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) && (styles & "
                        "CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
            ASSERT_TEXT(!((styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) &&
                          (styles & CTL_VIEW_STYLE_SCROLL_ON_TOP)),
                        "!((styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && (styles & "
                        "CTL_VIEW_STYLE_SCROLL_ON_TOP))");
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        }
        case FRAME_MSG_CREATE:
        {
            view = new IView;
            view->frame = hdr.frameId;
            CtlWheelAccumInit(&view->wheel, VIEW_WHEEL_STEP, CTL_WHEEL_RESET_ON_REVERSE);
            *hdr.param = (uintptr_t)view;
            // The view is already stored in the frame's parameter, so a message that arrives while
            // the clip frame is made finds it.
            const unsigned clip = FrameCreate(hdr.frameId, VIEW_CHILD_STYLES, CTL_VIEW_CHILD_CLIP,
                                              ICtlViewClipProc, 0, nullptr);
            if (!clip || !FrameIsValid(hdr.frameId))
                return 0;
            // The clip frame takes no mouse input itself; it only cuts the page off at its edges.
            FrameSetMouseFlags(clip, 0, FRAME_MOUSE_ALL);
            FrameSetOffset(clip, {0, 0});
            // The creation parameter may be null: the view then stays empty until
            // CTL_VIEW_MSG_CREATE_PAGE.
            if (const CtlViewCreate* create = *(const CtlViewCreate* const*)wparam)
                ICreatePage(view, *create);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            delete view;
            *hdr.param = 0;
            return 0;
        case FRAME_MSG_LAYOUT:
            if (view)
            {
                const FrameMsgLayout& l = *(const FrameMsgLayout*)wparam;
                IViewLayout(view, hdr.styles, l.clientWidth, l.clientHeight);
                // The layout can end with the view destroyed, and the default procedure must not
                // be called for it then.
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            const unsigned page = IPage(hdr.frameId);
            if (!page)
                break;
            const Vec2 size = FrameMeasure(page, {m.availableWidth, m.availableHeight});
            // The view asks for the page's size but not for more than is offered; what goes beyond
            // that is left to scrolling.
            m.result = {std::min(size.x, m.availableWidth), std::min(size.y, m.availableHeight)};
            return 0;
        }
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (!view || n.notifyId < FRAME_NOTIFY_EX)
                break;
            // The bars' notifications end in the view, and the page's, which arrive through the
            // clip frame, go on to the parent. Those of other children, such as the header, get
            // the default handling.
            if (n.childCode == CTL_VIEW_CHILD_HSCROLL || n.childCode == CTL_VIEW_CHILD_VSCROLL)
            {
                IViewBarNotify(view, n);
                return 0;
            }
            if (n.childCode == CTL_VIEW_CHILD_CLIP)
                return FrameNotifyParent(hdr.frameId, n.notifyId, n.wparam, n.lparam);
            break;
        }
        case FRAME_MSG_MOUSE_WHEEL:
            if (view)
            {
                // The amount is gathered even when there is no bar, and a single message may yield
                // no step at all.
                const float d = CtlWheelAccumAdd(
                    &view->wheel, FrameMouseMsgAmount(*(const FrameMouseMsg*)wparam));
                // The vertical bar has precedence; the wheel moves the page sideways only if there
                // is no vertical one.
                unsigned bar = FrameGetChild(hdr.frameId, CTL_VIEW_CHILD_VSCROLL);
                if (!bar)
                    bar = FrameGetChild(hdr.frameId, CTL_VIEW_CHILD_HSCROLL);
                // The sign picks the direction: a positive amount moves the bar back toward its
                // start by the view's line step.
                if (d != 0 && bar)
                    CtlSendMsg89(bar,
                                 (uintptr_t)(intptr_t)(d > 0 ? -view->lineStep : view->lineStep));
                if (!FrameIsValid(hdr.frameId))
                    return 0;
            }
            break;
        case FRAME_MSG_GAMEPAD_POINT:
            // Points at the page in place of the view, which has nothing of its own to select.
            if (lparam)
                if (const unsigned page = IPage(hdr.frameId))
                    ((FrameGamepadPointMsg*)lparam)->redirectId = page;
            break;
        default:
            if (hdr.msgId >= FRAME_MSG_EX && view)
            {
                if (IViewMsg(view, hdr, wparam, lparam))
                    return 0;
                // Messages the view does not know go to the page with their answer returned, so a
                // caller can talk to the page through the view. Without a page they get the
                // default handling.
                if (const unsigned page = IPage(hdr.frameId))
                    return FrameSendMsg(page, hdr.msgId, wparam, lparam);
            }
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t CtlViewSetBarsShown(unsigned frameId, bool shown)
{
    return FrameSendMsg(frameId, CTL_VIEW_MSG_SET_BARS_SHOWN, shown ? 1 : 0, 0);
}

// The rectangle is in the page's coordinates, with y growing upward, and must not be inverted. An
// axis without a bar is left alone.
uintptr_t CtlViewEnsureVisible(unsigned frameId, const Rect& rect)
{
    return FrameSendMsg(frameId, CTL_VIEW_MSG_ENSURE_VISIBLE, (uintptr_t)&rect, 0);
}

// Replaces a header that is already there. The description is read during the call, so it may be a
// local of the caller.
uintptr_t CtlViewCreateHeader(unsigned frameId, const CtlViewCreate& create)
{
    return FrameSendMsg(frameId, CTL_VIEW_MSG_CREATE_HEADER, (uintptr_t)&create, 0);
}

// Moves the horizontal bar. Bars come and go with the layout, so a position set before the first
// layout finds no bar and is dropped.
uintptr_t CtlViewSetScrollBar2Pos(unsigned frameId, int32_t pos)
{
    return FrameSendMsg(frameId, CTL_VIEW_MSG_SET_HPOS, (uintptr_t)(intptr_t)pos, 0);
}

uintptr_t CtlViewSetLineStep(unsigned frameId, int32_t step)
{
    return FrameSendMsg(frameId, CTL_VIEW_MSG_SET_LINE_STEP, (uintptr_t)(intptr_t)step, 0);
}

// Destroys the page that was there, so frame ids the caller holds from it are no longer valid
// afterwards.
uintptr_t CtlViewCreatePage(unsigned frameId, const CtlViewCreate& create)
{
    return FrameSendMsg(frameId, CTL_VIEW_MSG_CREATE_PAGE, (uintptr_t)&create, 0);
}

uintptr_t CtlViewSetScrollBar3Pos(unsigned frameId, int32_t pos)
{
    return FrameSendMsg(frameId, CTL_VIEW_MSG_SET_VPOS, (uintptr_t)(intptr_t)pos, 0);
}

uintptr_t CtlViewShowHeader(unsigned frameId, bool show)
{
    return FrameSendMsg(frameId, CTL_VIEW_MSG_SHOW_HEADER, show ? 1 : 0, 0);
}
