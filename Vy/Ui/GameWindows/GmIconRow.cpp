// The model panels, their fade and the row of model icons the stylist and the roster share.
#include "Vy/Ui/GameWindows/GmIconRow.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Array.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Vy/Char/CharCli.h"
#include "Vy/Composite/Composite.h"
#include "Vy/Item/ItemCli.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/GameWindows/GmStylist.h"
#include "Vy/Ui/UiDraw.h"

#include <algorithm>
#include <cmath>

namespace
{

// Draws character models on coloured squares, one as a preview or many as a row of clickable
// icons, and passes looks, equipment and opacity to the doll class laid over them. The doll
// procedure has to be set before a panel is attached, since a panel adds it at creation. A row is
// used in order: Create builds the view and its list, SetCount fills it, then Select and
// ScrollToSelected act on the icons. A click travels from icon to list to view to OnRowMessage,
// which tells the row's parent the index and leaves the selection to it. The fade is driven by the
// row frame's timer messages.
constexpr float ICON_FADE_SECONDS = 1, ICON_FADE_STEP = 0.01666f;
constexpr uint32_t ICON_STYLES = 0x1040;
// The icons' view: a scroll bar along its bottom once they are wider than the row.
constexpr uint32_t ICON_ROW_VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_ALIGN_BOTTOM;
constexpr uint32_t ICON_LIST_MSG_CLEAR = 84, ICON_LIST_MSG_LAYOUT = 96, ICON_LIST_MSG_MEASURE = 97;
constexpr uint32_t ICON_LIST_NOTIFY_ITEM = 7;
constexpr uint32_t ICON_PREVIEW_MOUSE_FLAGS = 9, ICON_MOUSE_FLAGS = 0x19;
constexpr unsigned ICON_ROW_CHILD_VIEW = 0;
// Layer numbers, used as bit positions in a paint message's layer mask: 9 tests 0x200 and 8 tests
// 0x100.
constexpr unsigned ICON_FRAME_LAYER = 9, ICON_FRAME_LAYER_SELECTED = 8;
constexpr float ICON_FRAME_GROW_SELECTED = 4;

// Null until GmWindowsSetDollProc runs; a panel attached while it is null stays a plain square.
FrameProc s_gmDoll;

const GmDollWorld s_dollClients = {
    [](unsigned slot, uint32_t* shown) -> uint32_t
    {
        const uint32_t inventory = ItemCliGetPlayerInventoryId();
        return inventory ? ItemCliGetEquippedItem(inventory, slot, shown) : 0;
    },
    CharCliGetDisplayFlags,
};
// Never null: clearing the test world puts the player's own inventory and display flags back.
const GmDollWorld* s_dollWorld = &s_dollClients;
constexpr unsigned DOLL_EQUIP_SLOTS = 9;

struct IDollBackground
{
    uint32_t color, flag;
};

// A coloured square the doll draws over; the colour follows doll message 86.
class CModelPanel
{
public:
    // Stores the colour before anything is sent, so the square has it even when there is no doll.
    void Attach(unsigned frame, uint32_t color)
    {
        m_color = color;
        if (!s_gmDoll)
            return;
        FrameAddClass(frame, s_gmDoll, 0);
        // The doll's ring turns from its own colour to the panel's.
        const IDollBackground background = {color, 0};
        FrameSendMsg(frame, GM_DOLL_MSG_BACKGROUND, (uintptr_t)&background, 0);
    }

    // Returns false even for messages it acts on, so they are not reported as consumed.
    bool Handle(unsigned frame, const FrameMsgHdr& hdr, uintptr_t wparam)
    {
        if (hdr.msgId == GM_DOLL_MSG_BACKGROUND && wparam)
        {
            m_color = ((const IDollBackground*)wparam)->color;
            // The painted content holds the old colour, so it is dropped when the colour changes.
            FrameClearContent(frame);
        }
        else if (hdr.msgId == FRAME_MSG_PAINT && wparam)
        {
            const FrameMsgContent& content = *(const FrameMsgContent*)wparam;
            if (content.layers & 1)
                UiAddSolidQuad(frame, content.client, m_color, 0);
        }
        return false;
    }

private:
    uint32_t m_color = 0;
};

class CModelIcon : public CtlInstance<CModelIcon>
{
public:
    void OnCreate(uintptr_t createParam)
    {
        // The creation parameter is the icon's place in the row, and each click reports it.
        m_index = (uint32_t)createParam;
        m_panel.Attach(m_frameId, GM_ICON_COLOR);
        FrameSetMouseFlags(m_frameId, ICON_MOUSE_FLAGS, 0);
    }

    void OnMeasure(FrameMsgMeasure* m) { m->result = {GM_ICON_SIZE, GM_ICON_SIZE}; }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        // Both sides are reduced to a bool, so repeating the current state sends nothing to the
        // doll.
        if (hdr.msgId == GM_ICON_MSG_SELECT && (wparam != 0) != m_selected)
        {
            m_selected = wparam != 0;
            const IDollBackground background = {m_selected ? GM_ICON_COLOR_SELECTED : GM_ICON_COLOR, 0};
            // This goes to the icon's own frame, where the panel's Handle takes the new colour as
            // well. The struct is a local, so its pointer is good only during the call.
            FrameSendMsg(m_frameId, GM_DOLL_MSG_BACKGROUND, (uintptr_t)&background, 0);
            FrameSendMsg(m_frameId, GM_DOLL_MSG_SELECTED, m_selected, 0);
        }
        else if (hdr.msgId == FRAME_MSG_MOUSE_DOWN && wparam && ((const FrameMouseMsg*)wparam)->button == 0)
            FrameNotifyParent(m_frameId, GM_ICON_NOTIFY_CLICK, m_index, 0);
        else if (hdr.msgId == FRAME_MSG_PAINT && wparam)
            PaintFrame(*(const FrameMsgContent*)wparam);
        // The panel sees every message, paint included: one paint can yield both the frame art and
        // the square.
        return m_panel.Handle(m_frameId, hdr, wparam);
    }

private:
    // The frame art over the model: the selected one reaches past the icon on every side.
    void PaintFrame(const FrameMsgContent& content) const
    {
        const unsigned layer = m_selected ? ICON_FRAME_LAYER_SELECTED : ICON_FRAME_LAYER;
        if (!(content.layers & (1u << layer)))
            return;
        // Selected, a client rect from 0 to 50 is drawn from -4 to 54 on both axes.
        const float grow = m_selected ? ICON_FRAME_GROW_SELECTED : 0;
        const Rect& r = content.client;
        UiAddNineGrid(m_frameId, {r.x0 - grow, r.y0 - grow, r.x1 + grow, r.y1 + grow},
                      m_selected ? GM_ICON_FRAME_ART_SELECTED : GM_ICON_FRAME_ART, {32, 32}, UI_ART_OP, UI_ART_FLAGS, layer, 0);
    }

    CModelPanel m_panel;
    uint32_t m_index = 0;
    bool m_selected = false;
};

// The preview's base class: the panel background, the doll and its grey square.
class CModelPreview : public CtlInstance<CModelPreview>
{
public:
    void OnCreate(uintptr_t)
    {
        m_panel.Attach(m_frameId, GM_PREVIEW_COLOR);
        FrameSetMouseFlags(m_frameId, ICON_PREVIEW_MOUSE_FLAGS, 0);
    }

    bool OnMessage(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        return m_panel.Handle(m_frameId, hdr, wparam);
    }

private:
    CModelPanel m_panel;
};

uintptr_t IModelPreviewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CModelPreview::FrameProc(hdr, wparam, lparam);
}

} // namespace

// Gives 0 when no summary can be had.
uint32_t GmPlayerAppearance()
{
    CompositeSummary summary;
    return CompositeGetSummary({}, &summary) ? summary.appearance : 0;
}

void GmWindowsSetDollProc(FrameProc proc)
{
    s_gmDoll = proc;
}

// The pointer is kept, not the struct, so the world must outlive its use here.
void GmDollSetWorldForTests(const GmDollWorld* world)
{
    s_dollWorld = world ? world : &s_dollClients;
}

// Sends slots first to 8, except skip; a skip of 9 or more leaves none out. Slots 7 and 8 also
// need their flag among the display flags, so a flag of 0 always omits that slot. With first 2,
// skip 3 and only slot 8's flag set, slots 2, 4, 5, 6 and 8 are sent.
void GmDollShowEquipment(unsigned frame, unsigned first, unsigned skip, uint32_t slot7Flag, uint32_t slot8Flag)
{
    const uint32_t display = s_dollWorld->displayFlags();
    for (unsigned slot = first; slot < DOLL_EQUIP_SLOTS; ++slot)
    {
        if (slot == skip || (slot == 7 && !(display & slot7Flag)) || (slot == 8 && !(display & slot8Flag)))
            continue;
        uint32_t shown = 0;
        const uint32_t item = s_dollWorld->equipped(slot, &shown);
        // A slot that is not shown is still sent, with item 0, unlike the slots passed over above.
        GmDollSend(frame, GM_DOLL_MSG_EQUIP, {shown ? item : 0, slot, 0});
    }
}

void GmDollSend(unsigned frame, uint32_t msg, std::initializer_list<uint32_t> words)
{
    // Missing words stay 0 and words past the fourth are dropped, so a receiver can read four.
    uint32_t data[4] = {};
    std::copy_n(words.begin(), std::min<size_t>(words.size(), 4), data);
    // The look and selected messages carry their first word by value; the others carry a pointer
    // to this local array, valid only during the call.
    FrameSendMsg(frame, msg, msg == GM_DOLL_MSG_LOOK || msg == GM_DOLL_MSG_SELECTED ? data[0] : (uintptr_t)data, 0);
}

void GmDollSendOpacity(unsigned frame, float opacity)
{
    FrameSendMsg(frame, GM_DOLL_MSG_OPACITY, (uintptr_t)&opacity, 0);
}

uintptr_t GmModelIconProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return CModelIcon::FrameProc(hdr, wparam, lparam);
}

void GmModelPreviewAttach(unsigned frame)
{
    FrameAddClass(frame, UiCtlPanelFrameProc, 1);
    FrameAddClass(frame, IModelPreviewProc, 0);
}

// Places items left to right without wrapping. Items 50 and 60 wide start at x 0 and 50; one 60
// high in a client height of 80 gets y 20.
void IconRowLayout(const TArray<unsigned>& items, const FrameMsgLayout& layout)
{
    float x = 0;
    for (unsigned at = 0; at < items.Count(); ++at)
    {
        const Vec2 size = FrameMeasureUnbounded(items[at]);
        FrameSetRect(items[at], {x, layout.clientHeight - size.y}, size);
        x += size.x;
    }
}

// Must agree with IconRowLayout: widths add up and the greatest height counts. Items of 50 by 50
// and 60 by 58 give 110 by 58, and an empty list gives 0 by 0.
void IconRowMeasure(const TArray<unsigned>& items, FrameMsgMeasure* measure)
{
    Vec2 size = {0, 0};
    for (unsigned at = 0; at < items.Count(); ++at)
    {
        const Vec2 item = FrameMeasureUnbounded(items[at]);
        size = {size.x + item.x, std::max(size.y, item.y)};
    }
    measure->result = size;
}

// Starting again during a fade sets it back to time 0. No opacity is sent here; the first goes out
// with the first tick.
void CGmFade::Start(unsigned frame)
{
    m_start = 0;
    m_end = 1;
    m_time = 0;
    m_duration = ICON_FADE_SECONDS;
    FrameSetTimer(frame, 0, ICON_FADE_STEP);
}

float CGmFade::Tick(unsigned frame, const FrameMsgTimer& timer)
{
    m_time += timer.elapsed;
    // Time is held at the duration: 0.99 plus a tick of 0.02 becomes 1, not 1.01. The timer is
    // then not set again, which ends the fade.
    if (m_time >= m_duration)
        m_time = m_duration;
    else
        FrameSetTimer(frame, 0, ICON_FADE_STEP);
    return Opacity();
}

void CGmIconRow::Create(unsigned frame, const char16_t* form, uint32_t zoom)
{
    // Kept for SetCount, which sends it to each icon it makes, so Create has to come first.
    m_zoom = zoom;
    const CtlViewCreate page = {0, CtlFrameListProc, 0};
    const unsigned view = FrameCreate(frame, ICON_ROW_VIEW_STYLES, ICON_ROW_CHILD_VIEW, UiCtlViewFrameProc, (uintptr_t)&page, u"Icons");
    const unsigned list = view ? CtlViewGetPageFrame(view) : 0;
    FrameSendMsg(list, ICON_LIST_MSG_LAYOUT, (uintptr_t)IconRowLayout, 0);
    FrameSendMsg(list, ICON_LIST_MSG_MEASURE, (uintptr_t)IconRowMeasure, 0);
    FrameApplyForm(frame, form);
}

void CGmIconRow::SetCount(unsigned frame, unsigned count)
{
    // An unchanged count keeps the existing icons and what was sent to them. Any other count
    // rebuilds them all, and they start with only the camera set, so the caller must send looks
    // and equipment again.
    if (count == m_count)
        return;
    m_count = count;
    const unsigned list = List(frame);
    FrameSendMsg(list, ICON_LIST_MSG_CLEAR, 0, 0);
    // The index serves as both item code and creation parameter, so the click's item code matches
    // the icon's place.
    for (uint32_t index = 0; index < count; ++index)
        GmDollSend(CtlFrameListCreateItem(list, ICON_STYLES, index, GmModelIconProc, index), GM_DOLL_MSG_CAMERA, {0, 0, m_zoom});
    // New icons start unselected. The stored index survives a shorter row: with 3 selected, a
    // count of 2 marks nothing, and a later count of 6 marks icon 3 again.
    Mark(frame, true);
}

void CGmIconRow::Select(unsigned frame, int32_t index)
{
    // The old icon must be unmarked while m_selected still names it. A negative index then leaves
    // none marked.
    Mark(frame, false);
    m_selected = index;
    Mark(frame, true);
}

// The selected icon's look; a selection past the icons (a row of no slots) marks nothing.
void CGmIconRow::Mark(unsigned frame, bool selected) const
{
    if (const unsigned icon = m_selected >= 0 ? Icon(frame, (uint32_t)m_selected) : 0)
        FrameSendMsg(icon, GM_ICON_MSG_SELECT, selected, 0);
}

unsigned CGmIconRow::Icon(unsigned frame, uint32_t index) const
{
    // An index outside the row gives frame 0 without asking the list.
    return index < m_count ? CtlFrameListGetItemFrameId(List(frame), index) : 0;
}

unsigned CGmIconRow::List(unsigned frame)
{
    const unsigned view = FrameGetChild(frame, ICON_ROW_CHILD_VIEW);
    return view ? CtlViewGetPageFrame(view) : 0;
}

void CGmIconRow::ScrollToSelected(unsigned frame)
{
    // Set before the test below, so a request that cannot be met yet waits for the view's content
    // size notification in OnRowMessage.
    m_scrollPending = true;
    const unsigned view = FrameGetChild(frame, ICON_ROW_CHILD_VIEW), list = List(frame);
    const Rect page = list ? FrameGetOuterRect(list) : Rect{};
    // Before the view has laid its page out it has no bar to move: its first layout does it.
    if (page.x1 > page.x0 && FrameGetChild(view, CTL_VIEW_CHILD_HSCROLL))
        ApplyScroll(frame);
}

// The view's position becomes the selected icon's left edge in the row: the icons before it, each
// at its measured width, as IconRowLayout lays them (icons not laid out yet have no rect).
void CGmIconRow::ApplyScroll(unsigned frame)
{
    // Cleared before the range check, so a request without a valid selection is dropped, not
    // retried.
    m_scrollPending = false;
    if (m_selected < 0 || (uint32_t)m_selected >= m_count)
        return;
    float left = 0;
    for (uint32_t i = 0; i < (uint32_t)m_selected; ++i)
        left += FrameMeasureUnbounded(Icon(frame, i)).x;
    // Rounded once, after the sum: three icons of 50.4 before the selected one give 151.2, hence
    // 151, where rounding each would give 150.
    CtlViewSetScrollBar2Pos(FrameGetChild(frame, ICON_ROW_CHILD_VIEW), (int32_t)std::lround(left));
}

// Returns true only for timer messages. Each one is taken as a fade tick whatever its id, so
// another timer on this frame would advance the fade.
bool CGmIconRow::OnRowMessage(unsigned frame, const FrameMsgHdr& hdr, uintptr_t wparam, bool (*shown)(uint32_t index))
{
    if (hdr.msgId == FRAME_MSG_TIMER)
    {
        const float opacity = m_fade.Tick(frame, *(const FrameMsgTimer*)wparam);
        // Icons the filter rejects get opacity 0 on each tick; a null filter fades in the whole
        // row.
        for (uint32_t i = 0; i < m_count; ++i)
            GmDollSendOpacity(Icon(frame, i), !shown || shown(i) ? opacity : 0);
        return true;
    }
    uint32_t index = 0;
    if (hdr.msgId == FRAME_MSG_NOTIFY && Clicked(*(const FrameNotifyMsg*)wparam, &index))
        FrameNotifyParent(frame, GM_ROW_NOTIFY_PICK, index, 0);
    else if (hdr.msgId == FRAME_MSG_NOTIFY && m_scrollPending)
    {
        const FrameNotifyMsg& n = *(const FrameNotifyMsg*)wparam;
        if (n.childCode == ICON_ROW_CHILD_VIEW && n.notifyId == CTL_VIEW_NOTIFY_CONTENT_SIZE)
            ApplyScroll(frame);
    }
    return false;
}

// Unwraps two levels: the view's notification points to the list's, which holds the icon's own
// code and item. The index is written only when the result is true.
bool CGmIconRow::Clicked(const FrameNotifyMsg& n, uint32_t* index) const
{
    if (n.childCode != ICON_ROW_CHILD_VIEW || n.notifyId != ICON_LIST_NOTIFY_ITEM || !n.wparam)
        return false;
    const CtlFrameListNotify& item = *(const CtlFrameListNotify*)n.wparam;
    if (item.notifyId != GM_ICON_NOTIFY_CLICK)
        return false;
    // Item codes run from 0 to m_count - 1, so in a row of 4 the code 4 is logged and ignored.
    if (item.itemCode >= m_count)
    {
        LogMsg(LOG_ERROR, "Option row: a click on icon %u of %u", item.itemCode, m_count);
        return false;
    }
    *index = item.itemCode;
    return true;
}
