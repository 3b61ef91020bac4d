// The customize page of the options window: the game windows with a check box each (shown or
// hidden), a placement outline on the game view for each, restore-defaults and undo.
#include "Vy/Ui/Options/Options.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Frame/FrameText.h"
#include "Vy/Pref/Pref.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/Options/OptLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"

#include <algorithm>

namespace optcustomize
{

// The FLAG_ bits are tested in the flags of the window query. A window with FLAG_NO_CHECK_BOX gets
// no row in the list; one with FLAG_NO_OUTLINE gets no outline and no snapshot entry, so restore
// and undo leave it alone.
enum : uint32_t
{
    CHILD_RESTORE = 0,
    CHILD_UNDO = 1,
    CHILD_TEXT_A = 2,
    CHILD_TEXT_B = 3,
    CHILD_HEADER = 4,
    CHILD_LIST = 5,
    FLAG_NO_CHECK_BOX = 0x1,
    FLAG_NO_OUTLINE = 0x2,
};
constexpr float RIGHT_WIDTH = 210;
constexpr float BUTTON_WIDTH = 140;

// One window's placement as it stood when the page was created, which is what undo writes back.
struct IEntry
{
    uint32_t code;
    uint32_t pref;
    PrefWindow window;
};

// The page's state: allocated in FRAME_MSG_CREATE, kept in *hdr.param and freed in
// FRAME_MSG_DESTROY.
struct ICustomize
{
    unsigned frameId = 0;
    uint32_t firstPlaceCode = 0;
    TArray<IEntry> snapshot;
    // Runs parallel to the snapshot. The outline frames are created with pointers to these
    // elements, so the array must not be resized once they exist.
    TArray<UiPlaceHandleCreate> outlines;
};

bool ISnapshotHas(const ICustomize& c, uint32_t pref)
{
    for (const IEntry& e : c.snapshot)
        if (e.pref == pref)
            return true;
    return false;
}

// Recomputes both buttons from the preferences instead of tracking edits. A window dragged away
// and put back exactly where it was turns undo off again, while restore stays on if that place is
// not the default.
void IUpdateButtons(const ICustomize& c)
{
    bool anyChanged = false, anyNotDefault = false;
    for (const IEntry& e : c.snapshot)
    {
        PrefWindow now;
        PrefGetWindow(e.pref, &now);
        anyChanged |= !PrefWindowEqual(now, e.window);
        anyNotDefault |= !PrefWindowIsDefault(e.pref);
    }
    OptEnable(c.frameId, CHILD_RESTORE, anyNotDefault);
    OptEnable(c.frameId, CHILD_UNDO, anyChanged);
}

void ICreate(ICustomize& c)
{
    // The broadcast's receivers fill this in. It starts zeroed, so with no answer the count is 0,
    // there is no container, and the page comes up with an empty list and no outlines.
    OptWindowQuery query = {};
    FrameBroadcastMsg(OPT_MSG_WINDOW_QUERY, 0, (uintptr_t)&query);

    OptButton(c.frameId, CHILD_RESTORE, 41930, 0x40100, nullptr);
    OptButton(c.frameId, CHILD_UNDO, 41982, 0x40100, nullptr);
    OptEnable(c.frameId, CHILD_UNDO, false);
    OptText(c.frameId, CHILD_TEXT_A, 758, 0x100, nullptr);
    OptText(c.frameId, CHILD_TEXT_B, 760, 0x100, nullptr);
    if (const unsigned header = OptText(c.frameId, CHILD_HEADER, 38704, 0x100, nullptr))
        FrameSetTextStyle(header, OPT_HEADER_TEXT_STYLE);
    // The query lives on this stack frame; the list procedure reads it only while handling its
    // create message and must not keep the pointer.
    FrameCreate(c.frameId, 0x20000, CHILD_LIST, DlgCustomizeListProc, (uintptr_t)&query, nullptr);

    c.firstPlaceCode = query.firstPlaceCode;
    // The three arrays are read in parallel, so one missing array means no windows at all.
    const uint32_t count = query.codes && query.flags && query.prefs ? query.count : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (query.flags[i] & FLAG_NO_OUTLINE)
            continue;
        IEntry e = {query.codes[i], query.prefs[i], {}};
        PrefGetWindow(e.pref, &e.window);
        c.snapshot.Add(e);
    }
    // Sized in full before the loop, because each frame created below receives the address of its
    // element and growing the array could move it.
    c.outlines.SetCount(c.snapshot.Count());
    for (unsigned k = 0; k < c.snapshot.Count(); ++k)
    {
        c.outlines[k] = {c.snapshot[k].code, c.snapshot[k].pref};
        // Outline codes count snapshot entries, not query entries: if the second of three windows
        // has FLAG_NO_OUTLINE, the third gets firstPlaceCode + 1.
        if (query.container)
            FrameCreate(query.container, 1, c.firstPlaceCode + k, UiCtlPlaceFrameProc, (uintptr_t)&c.outlines[k],
                        nullptr);
    }
    // Only restore needs a check here: the snapshot has just been read from the preferences, so
    // there is nothing to undo yet.
    bool anyNotDefault = false;
    for (const IEntry& e : c.snapshot)
        anyNotDefault |= !PrefWindowIsDefault(e.pref);
    OptEnable(c.frameId, CHILD_RESTORE, anyNotDefault);
    FrameRegisterMsg(c.frameId, PREF_MSG_WINDOW_CHANGED);
}

// Coordinates start at the bottom left, so the column is filled by lowering y from the client
// height. At a width of 600 the texts and buttons take the right 210 from x = 390, a button of 140
// sits centred at x = 425, and the list gets the 390 on the left.
void ILayout(const ICustomize& c, const FrameMsgLayout& layout)
{
    const float w = layout.clientWidth, h = layout.clientHeight;
    if (w <= 0 || h <= 0)
        return;
    const float line = FrameGetTextHeight(c.frameId);
    auto child = [&](uint32_t code) { return FrameGetChild(c.frameId, code); };
    float top = h;
    if (const unsigned header = child(CHILD_HEADER))
    {
        const float hh = FrameMeasure(header, {w, h}).y;
        FrameSetRect(header, {0, top - hh}, {w, hh});
        top -= hh;
    }
    top -= line / 2;
    // At 210 or narrower the right column takes the whole width and rx becomes 0; the list is then
    // given no rectangle.
    const float right = w < RIGHT_WIDTH ? w : RIGHT_WIDTH;
    const float rx = w - right;
    float y = top - line / 2;
    for (uint32_t code : {CHILD_TEXT_A, CHILD_TEXT_B})
        if (const unsigned f = child(code))
        {
            const float th = FrameMeasure(f, {right, h}).y;
            FrameSetRect(f, {rx, y - th}, {right, th});
            y -= th + line;
        }
    for (uint32_t code : {CHILD_RESTORE, CHILD_UNDO})
        if (const unsigned f = child(code))
        {
            const float bw = std::min(BUTTON_WIDTH, right);
            // A button is at least one and a half text lines high, even if it measures smaller.
            const float bh = std::max(FrameMeasure(f, {bw, h}).y, line * 1.5f);
            FrameSetRect(f, {rx + (right - bw) / 2, y - bh}, {bw, bh});
            y -= bh;
        }
    if (const unsigned list = child(CHILD_LIST))
    {
        const float ly = top - line;
        if (rx > 0 && ly > 0)
            FrameSetRect(list, {0, 0}, {rx, ly});
    }
}

} // namespace optcustomize


uintptr_t DlgCustomizeProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    using namespace optcustomize;
    // Null until the create message has stored the state, hence the checks on c in the handlers
    // below.
    ICustomize* c = hdr.param ? (ICustomize*)*hdr.param : nullptr;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
            c = new ICustomize;
            c->frameId = hdr.frameId;
            *hdr.param = (uintptr_t)c;
            ICreate(*c);
            break;
        case FRAME_MSG_DESTROY:
            FrameUnregisterMsg(hdr.frameId, PREF_MSG_WINDOW_CHANGED);
            // Sent before the delete, while the outline array that the frames under the container
            // point into still exists.
            FrameBroadcastMsg(UI_MSG_LAYOUT_MODE_END, 0, 0);
            delete c;
            *hdr.param = 0;
            break;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (!c || n.notifyId != OPT_NOTIFY_SELECT)
                break;
            if (n.childCode == CHILD_RESTORE)
            {
                for (unsigned k = c->snapshot.Count(); k-- > 0;)
                    PrefWindowReset(c->snapshot[k].pref);
                OptEnable(hdr.frameId, CHILD_RESTORE, false);
            }
            else if (n.childCode == CHILD_UNDO)
            {
                for (const IEntry& e : c->snapshot)
                    PrefSetWindow(e.pref, e.window);
                OptEnable(hdr.frameId, CHILD_UNDO, false);
            }
            // The preference calls above run code outside this page, and c is freed with the
            // frame, so c is used again only if the frame survived. The recount then sets both
            // buttons: after a restore, undo is enabled if a default differs from the snapshot.
            if (FrameIsValid(hdr.frameId))
                IUpdateButtons(*c);
            break;
        }
        case FRAME_MSG_LAYOUT:
            if (c)
                ILayout(*c, *(const FrameMsgLayout*)wparam);
            break;
        case PREF_MSG_WINDOW_CHANGED:
            if (c && ISnapshotHas(*c, (uint32_t)wparam))
                IUpdateButtons(*c);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Keeps no state of its own. Each check box has its window's preference number as child code, so a
// notification or a preference message leads straight to its box without a lookup table.
uintptr_t DlgCustomizeListProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    using namespace optcustomize;
    switch (hdr.msgId)
    {
        case FRAME_MSG_CREATE:
        {
            // wparam points to the create parameter, which is itself a pointer to the query.
            const OptWindowQuery* query = wparam ? *(const OptWindowQuery* const*)wparam : nullptr;
            ASSERT_TEXT(query, "data.createParam");
            if (!query)
                break;
            const uint32_t count = query->codes && query->flags && query->prefs ? query->count : 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (query->flags[i] & FLAG_NO_CHECK_BOX)
                    continue;
                // Only windows that currently exist under the container are listed, since the
                // caption is taken from the window's title.
                const unsigned window = query->container ? FrameGetChild(query->container, query->codes[i]) : 0;
                if (!window)
                    continue;
                // A repeated preference number would mean a repeated child code; the first window
                // keeps the box.
                if (FrameGetChild(hdr.frameId, query->prefs[i]))
                {
                    LogMsg(LOG_ERROR, "Options: two windows with preference %u", query->prefs[i]);
                    continue;
                }
                const unsigned box = FrameCreate(hdr.frameId, 0x10300 | CTLBTN_STYLE_CHECKBOX, query->prefs[i],
                                                 UiCtlBtnFrameProc, 0, nullptr);
                if (!box)
                    continue;
                if (const char16_t* title = FrameGetTitle(window))
                    CtlBtnSetText(box, title);
                FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, PrefWindowIsOpen(query->prefs[i]) ? 1 : 0, 0);
            }
            FrameRegisterMsg(hdr.frameId, PREF_MSG_WINDOW_CHANGED);
            break;
        }
        case FRAME_MSG_DESTROY:
            FrameUnregisterMsg(hdr.frameId, PREF_MSG_WINDOW_CHANGED);
            break;
        case FRAME_MSG_NOTIFY:
        {
            const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
            if (n.notifyId == OPT_NOTIFY_CHECKED || n.notifyId == OPT_NOTIFY_UNCHECKED)
                PrefWindowSetOpen(n.childCode, n.notifyId == OPT_NOTIFY_CHECKED);
            break;
        }
        case FRAME_MSG_LAYOUT:
        {
            const FrameMsgLayout& layout = *(const FrameMsgLayout*)wparam;
            // Stacks the boxes downwards from the top edge in sibling order, each at full width
            // and its own measured height.
            float y = layout.clientHeight;
            for (unsigned child = FrameGetRelative(hdr.frameId, FRAME_REL_FIRST_CHILD, 0); child;
                 child = FrameGetRelative(hdr.frameId, FRAME_REL_NEXT_SIBLING, child))
            {
                const float height = FrameMeasure(child, {layout.clientWidth, layout.clientHeight}).y;
                FrameSetRect(child, {0, y - height}, {layout.clientWidth, height});
                y -= height;
            }
            break;
        }
        case FRAME_MSG_MEASURE:
        {
            // The default handler runs first because its size is then replaced, while its return
            // value is still passed on. The size is the widest box by the sum of the heights: 120
            // x 20 and 150 x 20 give 150 x 40.
            const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
            FrameMsgMeasure& m = *(FrameMsgMeasure*)wparam;
            Vec2 size = {0, 0};
            for (unsigned child = FrameGetRelative(hdr.frameId, FRAME_REL_FIRST_CHILD, 0); child;
                 child = FrameGetRelative(hdr.frameId, FRAME_REL_NEXT_SIBLING, child))
            {
                const Vec2 s = FrameMeasure(child, {m.availableWidth, m.availableHeight});
                size.x = std::max(size.x, s.x);
                size.y += s.y;
            }
            m.result = size;
            return result;
        }
        case PREF_MSG_WINDOW_CHANGED:
            // Keeps the tick in step when a window is opened or closed elsewhere, or by restore
            // and undo. Bit 0 of the flags is the shown state; a message without a record leaves
            // the tick as it is.
            if (lparam)
                OptSetChecked(hdr.frameId, (uint32_t)wparam, (((const PrefWindow*)lparam)->flags & 1) != 0);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}
