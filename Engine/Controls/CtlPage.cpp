// The page control.
#include "Engine/Controls/CtlPage.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlLocal.h"
#include "Engine/Frame/FrameContent.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <vector>

namespace
{

// Shows one page at a time under a row of tab buttons, with pages and tabs as sibling children of
// the control's frame. A tab's child code is the bitwise complement of its page's code, so either
// is found from the other without a table. Adding a page creates both frames and selects the first
// one; a tab click comes back as a notification and ends in the same selection routine as a
// request by message. Looks and sizes are asked for through message 92. Layout places the tabs,
// and measuring later reads the tab rows back from those positions.
constexpr uint32_t NO_PAGE = 0xFFFFFFFF;
constexpr uint32_t TAB_STYLES = CTLBTN_STYLE_ON_PRESS | FRAME_STYLE_PARENT_LAYOUT;
constexpr float PAGE_NO_CAP = 1e30f;

// The selection is kept as a page code, not a frame id, and is looked up again at each use.
// NO_PAGE has the top bit set, so it cannot equal a code that IAddPage accepts.
struct CtlPageProps
{
    unsigned frame = 0;
    uint32_t current = NO_PAGE;
    TArray<uint32_t> order{8}; // page codes as added: the tabs' order
    unsigned tabRows = 0;      // rows of wrapped tabs at the last layout (0: none laid out)
};

// The top bit tells tabs from pages. Page 3 has the tab code 0xFFFFFFFC, which is negative as a
// signed number; page codes therefore have to stay below 0x80000000.
bool IsBtnCode(uint32_t code)
{
    return (int32_t)code < 0;
}

unsigned ITab(unsigned frameId, uint32_t pageCode)
{
    return FrameGetChild(frameId, ~pageCode);
}

// Counts hidden tabs too. IRowHidden depends on that: a single tab that was hidden must still
// count once a second one arrives.
unsigned ITabCount(unsigned frameId)
{
    unsigned count = 0;
    for (unsigned c = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, c))
        if (IsBtnCode(FrameGetChildCode(c)))
            ++count;
    return count;
}

bool IRowHidden(unsigned frameId)
{
    return FrameTestStyles(frameId, CTLPAGE_STYLE_HIDE_SINGLE_TAB) && ITabCount(frameId) < 2;
}

CtlPageMetrics IMetrics(unsigned frameId, bool hidden)
{
    // Zeroed first, so a field that no handler fills in reads as 0 or null.
    CtlPageMetrics metrics = {};
    FrameSendMsg(frameId, 92, hidden ? 1 : 0, (uintptr_t)&metrics);
    return metrics;
}

// Stacks the skin's class on a tab or page, or replaces the one stacked before; the frame's
// user value is the class's index (0 for none).
void IStack(unsigned frameId, FrameProc proc)
{
    // Index 0 means nothing is stacked yet, and then a null class changes nothing. Once a class is
    // stacked its index stays, and later calls replace the class at that index instead of piling
    // up another.
    const unsigned index = (unsigned)FrameGetUserData(frameId);
    if (index)
        FrameSetClass(frameId, index, proc, 0);
    else if (proc)
        FrameSetUserData(frameId, FrameAddClass(frameId, proc, 0));
}

// Expects a page code, not a tab code. Selecting the current page again, or a code without a
// frame, returns before anything changes, so the old page stays visible.
void ISelect(unsigned frameId, CtlPageProps* props, uint32_t code, bool notify)
{
    if (code == props->current)
        return;
    const unsigned page = FrameGetChild(frameId, code);
    if (!page)
        return;
    if (props->current != NO_PAGE)
    {
        // The old page and its tab are looked up separately, as either may be gone by now.
        if (const unsigned old = FrameGetChild(frameId, props->current))
            FrameShow(old, false);
        if (const unsigned tab = ITab(frameId, props->current))
        {
            FrameSendMsg(tab, CTLBTN_MSG_SET_CHECKED, 0, 0);
            FrameSetDepth(tab, -1);
        }
    }
    FrameShow(page, true);
    if (const unsigned tab = ITab(frameId, code))
    {
        FrameSendMsg(tab, CTLBTN_MSG_SET_CHECKED, 1, 0);
        FrameSetDepth(tab, 1);
    }
    FrameClearContent(frameId);
    FrameRequestLayout(frameId);
    // With these styles IMeasure takes the size from the current page alone, so a new selection
    // can change the size the parent has to give.
    if (FrameTestStyles(frameId, CTLPAGE_STYLE_HEIGHT_OF_PAGE | CTLPAGE_STYLE_WIDTH_OF_PAGE))
        FrameRequestParentLayout(frameId);
    // Stored before the popup call and the notification, so a handler that asks for the current
    // page gets the new one, and one that selects it again returns at once.
    props->current = code;
    FrameActivatePopup(page);
    // Kept last because the parent's handler may destroy this control; nothing after it touches
    // props.
    if (notify)
        FrameNotifyParent(frameId, FRAME_NOTIFY_EX, code, 0);
}

unsigned IAddPage(unsigned frameId, CtlPageProps* props, const CtlPageRecord& record)
{
    ASSERT_TEXT(!IsBtnCode(record.pageCode), "!IsBtnCode(pageCode)");
    // Read before the page is created, since the page would itself be the first child afterwards.
    const bool first = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0) == 0;
    const unsigned page =
        FrameCreate(frameId, record.pageStyles | FRAME_STYLE_PASS_LAYOUT, record.pageCode,
                    record.pageProc, record.pageCreateParam, nullptr);
    if (!page)
        return 0;
    // Pages start hidden, and ISelect is what shows one.
    FrameShow(page, false);
    // Added before the tab exists, so the list can hold a code without a tab; ILayout skips such
    // codes.
    props->order.Add(record.pageCode);
    const unsigned tab =
        FrameCreate(frameId, TAB_STYLES, ~record.pageCode, CtlBtnProc, record.caption, nullptr);
    if (!tab)
        return page;
    FrameSetDepth(tab, -1);
    // Asked after the new tab exists, so that it is counted: with the hiding style, the second
    // page is the one that makes this false and brings the metrics of a shown row.
    const bool hidden = IRowHidden(frameId);
    const CtlPageMetrics metrics = IMetrics(frameId, hidden);
    IStack(tab, metrics.tabClass);
    IStack(page, metrics.pageClass);
    if (first)
    {
        // The first page is selected without telling the parent, as no user action caused it.
        ISelect(frameId, props, record.pageCode, false);
        if (FrameTestStyles(frameId, CTLPAGE_STYLE_HIDE_SINGLE_TAB))
            FrameShow(tab, false);
    }
    else if (FrameTestStyles(frameId, CTLPAGE_STYLE_HIDE_SINGLE_TAB))
    {
        // The tab row shows from the second page on: the earlier tabs and pages take the look
        // of a shown row.
        for (unsigned c = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); c;
             c = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, c))
        {
            // The new page and tab already got their classes above.
            if (c == page || c == tab)
                continue;
            if (IsBtnCode(FrameGetChildCode(c)))
            {
                IStack(c, metrics.tabClass);
                FrameShow(c, true);
            }
            else
                IStack(c, metrics.pageClass);
        }
    }
    FrameClearContent(frameId);
    FrameRequestLayout(frameId);
    return page;
}

// The width is the one the tab measured for itself, before the cap and the minimum are applied.
struct ITabRec
{
    unsigned frame;
    float width;
};

// Coordinates grow upwards: the first tab row sits at height less tabHeight, further rows go below
// it, and the pages fill the rest from y 0.
void ILayout(unsigned frameId, CtlPageProps* props, float width, float height)
{
    const bool hidden = IRowHidden(frameId);
    const CtlPageMetrics m = IMetrics(frameId, hidden);
    float pageHeight = height;
    unsigned rows = 0;
    if (!hidden)
    {
        std::vector<ITabRec> tabs;
        for (uint32_t code : props->order)
        {
            const unsigned tab = ITab(frameId, code);
            if (tab && FrameIsShown(tab))
                tabs.push_back({tab, FrameMeasure(tab, {0, 0}).x});
            // Measuring a tab runs its handlers, which may destroy this control. The property
            // block would be gone too, so this is checked before the loop reads the order list
            // again.
            if (!FrameIsValid(frameId))
                return;
        }
        const bool wrap = FrameTestStyles(frameId, CTLPAGE_STYLE_WRAP_TABS) != 0;
        float cap = PAGE_NO_CAP;
        if (!wrap && !tabs.empty())
        {
            const float available = std::max(width - m.leftMargin, 0.0f);
            const float share = available / (float)tabs.size();
            // Lowers a common cap until the tabs fit, so the widest shrink first. With 200
            // available, no spacing and widths 120, 80 and 40, the cap goes to 120, then to 80,
            // where 80 + 80 + 40 fits. The loop ends because each new cap is strictly smaller than
            // the last.
            for (;;)
            {
                float sum = 0, below = 0;
                for (const ITabRec& t : tabs)
                {
                    const float clipped = std::min(t.width, cap);
                    sum += clipped + m.spacing;
                    // A tab at the cap is skipped, so the next cap is the widest width still under
                    // it. If all tabs are at the cap, below stays 0 and the equal share is taken.
                    if (clipped < cap)
                        below = std::max(below, clipped);
                }
                if (sum <= available)
                    break;
                // Shrinking stops at an equal share: below it every tab keeps its width.
                if (below <= share)
                {
                    cap = share;
                    break;
                }
                cap = below;
            }
        }
        float x = m.leftMargin;
        float y = height - m.tabHeight;
        rows = tabs.empty() ? 0 : 1;
        for (const ITabRec& t : tabs)
        {
            // The minimum wins over the cap: a cap of 15 with a minimum of 20 gives 20, even if
            // the row then runs past the width.
            const float w = std::max(std::min(t.width, cap), m.minTabWidth);
            // The first tab of a row is never moved down, so one wider than the control gets a row
            // to itself without an empty row above it. With width 100 and no margin or spacing,
            // tabs of 60 and 50 make two rows.
            if (wrap && x > m.leftMargin && x + w + m.spacing > width)
            {
                x = m.leftMargin;
                y -= m.tabHeight;
                ++rows;
            }
            FrameSetRect(t.frame, {x, y}, {w, m.tabHeight});
            x += w + m.spacing;
        }
        // With height 100, tabs 20 high and no gap, one row leaves 80 for the page and two rows
        // leave 60. A control too low for its tabs gives 0, not a negative height.
        pageHeight = std::max(y - m.gapBelowTabs, 0.0f);
    }
    // The measure counts the rows of wrapped tabs, so the parent measures again when their
    // number changed. Asking on every layout would never let a pass end: a page that lays out
    // its parent brings the control back into the same pass.
    const bool rowsChanged =
        FrameTestStyles(frameId, CTLPAGE_STYLE_WRAP_TABS) != 0 && rows != props->tabRows;
    // Stored before the requests below, so a layout that comes back in the same pass finds the
    // count unchanged and asks for nothing.
    props->tabRows = rows;
    for (unsigned c = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, c))
        if (!IsBtnCode(FrameGetChildCode(c)))
        {
            // Hidden pages get the same rectangle, so a page already has its size when it is
            // selected.
            FrameSetRect(c, {0, 0}, {width, pageHeight});
            if (rowsChanged)
                FrameRequestParentLayout(c);
        }
}

Vec2 IMeasure(unsigned frameId, const CtlPageProps* props, const FrameMsgMeasure& msg)
{
    const bool hidden = IRowHidden(frameId);
    const CtlPageMetrics m = IMetrics(frameId, hidden);
    // Testing against all bits returns the whole style word, which is then checked bit by bit.
    const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFF);
    Vec2 size = {0, 0};
    std::vector<float> rows;
    for (unsigned c = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, c))
    {
        const uint32_t code = FrameGetChildCode(c);
        if (IsBtnCode(code))
        {
            if (FrameIsShown(c))
            {
                // Rows are counted as distinct y positions left by the last layout. Exact
                // comparison works because ILayout gives the tabs of one row the same y.
                const float y = FrameGetOuterRect(c).y0;
                if (std::find(rows.begin(), rows.end(), y) == rows.end())
                    rows.push_back(y);
            }
            continue;
        }
        const Vec2 page = FrameMeasure(c, {msg.availableWidth, msg.availableHeight});
        const bool current = code == props->current;
        // Without the style the widest page counts, so switching pages keeps the size. For pages
        // 300 and 200 wide with the second one current, the result is 300, or 200 with the style.
        // Height follows the same rule.
        if (styles & CTLPAGE_STYLE_WIDTH_OF_PAGE)
            size.x = current ? page.x : size.x;
        else
            size.x = std::max(size.x, page.x);
        if (styles & CTLPAGE_STYLE_HEIGHT_OF_PAGE)
            size.y = current ? page.y : size.y;
        else
            size.y = std::max(size.y, page.y);
    }
    // Adds the rows beyond the first; the first is added below. Three rows of 20 come to 40 + 20.
    if ((styles & CTLPAGE_STYLE_WRAP_TABS) && rows.size() > 1)
        size.y += (float)(rows.size() - 1) * m.tabHeight;
    if (!hidden)
        size.y += m.tabHeight;
    return size;
}

} // namespace

uintptr_t CtlPage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    const unsigned id = hdr.frameId;
    CtlPageProps* props = CtlProps<CtlPageProps>(hdr);
    switch (hdr.msgId)
    {
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE:
            props = new CtlPageProps;
            props->frame = id;
            *hdr.param = (uintptr_t)props;
            break;
        case FRAME_MSG_DESTROY:
            delete props;
            *hdr.param = 0;
            break;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg* n = (const FrameNotifyMsg*)wparam;
            // Lower ids are not the control's own business and go straight to the default
            // procedure.
            if (n->notifyId < FRAME_NOTIFY_EX)
                break;
            if (IsBtnCode(n->childCode))
            {
                // Complementing the tab's code gives its page. This selection does notify the
                // parent, unlike message 91.
                if (n->notifyId == CTLBTN_NOTIFY_CLICK)
                    ISelect(id, props, ~n->childCode, true);
            }
            else
            {
                // A page's notification is passed up under the next id, with the page code and
                // original id in a record. The record is on the stack, so the parent has to copy
                // what it wants to keep.
                CtlPageNotify record = {n->childCode, n->notifyId, n->wparam};
                FrameNotifyParent(id, FRAME_NOTIFY_EX + 1, (uintptr_t)&record, 0);
            }
            // Either branch may have run parent code that destroyed this frame, and the default
            // procedure must not run on it then.
            if (!FrameIsValid(id))
                return 0;
            break;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout* layout = (const FrameMsgLayout*)wparam;
            ILayout(id, props, layout->clientWidth, layout->clientHeight);
            break;
        }
        case FRAME_MSG_MEASURE:
        {
            FrameMsgMeasure* msg = (FrameMsgMeasure*)wparam;
            msg->result = IMeasure(id, props, *msg);
            break;
        }
        case 84:
        {
            const unsigned page = IAddPage(id, props, *(const CtlPageRecord*)wparam);
            if (lparam)
                *(unsigned*)lparam = page;
            return 0;
        }
        case 85:
        case 86:
            // Affects the tab alone. ISelect does not look at the enabled state, so message 91 can
            // still show a page whose tab is disabled.
            if (const unsigned tab = ITab(id, (uint32_t)wparam))
                FrameEnable(tab, hdr.msgId == 86);
            return 0;
        case 87:
            // Gives NO_PAGE while nothing has been selected.
            ASSERT_TEXT(lparam, "code");
            *(uint32_t*)lparam = props->current;
            return 0;
        case 88:
            ASSERT_TEXT(lparam, "itemFrame");
            *(uint32_t*)lparam = FrameGetChild(id, (uint32_t)wparam);
            return 0;
        case 89:
            ASSERT_TEXT(IsBtnCode((uint32_t)wparam), "IsBtnCode(btnCode)");
            *(uint32_t*)lparam = ~(uint32_t)wparam;
            return 0;
        case 90:
        {
            ASSERT_TEXT(lparam, "isEnabled");
            const unsigned tab = ITab(id, (uint32_t)wparam);
            // The tab has to exist here, whereas messages 85 and 86 ignore an unknown page code.
            ASSERT_TEXT(tab, "btnFrame");
            *(uint32_t*)lparam = FrameIsEnabled(tab) ? 1 : 0;
            return 0;
        }
        case 91:
            ISelect(id, props, (uint32_t)wparam, false);
            return 0;
        case 92:
        {
            // The fallback look, the same for a hidden and a shown row. Its classes are null, so
            // IStack leaves new tabs and pages as they were created.
            CtlPageMetrics* metrics = (CtlPageMetrics*)lparam;
            *metrics = {nullptr, nullptr, 0, 1, 0, 20, 0};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

unsigned CtlPageAddPage(unsigned frameId, const CtlPageRecord& record)
{
    // Starts at 0, the value that also reports a page that could not be created.
    unsigned page = 0;
    FrameSendMsg(frameId, 84, (uintptr_t)&record, (uintptr_t)&page);
    return page;
}

// Takes a code with the top bit set, which the handler asserts: 0xFFFFFFFC gives 3.
uint32_t CtlPageCodeFromBtn(unsigned frameId, uint32_t btnCode)
{
    uint32_t code = 0;
    FrameSendMsg(frameId, 89, btnCode, (uintptr_t)&code);
    return code;
}
