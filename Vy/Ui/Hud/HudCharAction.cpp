// The character action button, its menu and the menu's items.
#include "Vy/Ui/Hud/HudCharAction.h"

#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Ui.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"

#include <algorithm>
#include <string>

namespace
{

// Opens a menu of actions from a button and reports the chosen one to the button's parent. The
// button owns the menu, and the menu owns one item for each usable mask bit, with the action as
// its child code. A clicked item notifies the menu, which passes the action to the button. In a
// drag the button follows the pointer itself and finds the item by hit test. GmCharActionProc sets
// the skin's button underneath and lets it handle a press before the menu opens or closes.
constexpr float GM_ACTION_DEAD_ZONE2 = 16;
constexpr unsigned GM_ACTION_HIGHLIGHT_LAYER = 5;
// A check box that acts on the press, drawn as a framed button without its indicator.
constexpr uint32_t GM_ACTION_BUTTON_STYLES = CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_ON_PRESS | CTLBTN_STYLE_NO_INDICATOR;

// The name is borrowed from the button's m_name. The item encodes it into its label during
// creation and keeps no pointer to this record.
struct IActionItemCreate
{
    unsigned action;
    const char16_t* name;
};

// One row of the menu: a text child with code 0, whose colour and border follow m_highlight. The
// button sends the highlight message during a drag.
class CCharActionItem : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        const IActionItemCreate& c = *(const IActionItemCreate*)createParam;
        ASSERT_TEXT(c.action < CHAR_ACTIONS, "createParam.action < CHAR_ACTIONS");
        const unsigned text = FrameCreate(m_frameId, 0x20280, 0, CtlTextProc,
                                          (uintptr_t)TextEncodeStringArgs(GmCharActionLabel(c.action), 7, c.name, 0), nullptr);
        FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, GM_CHAR_ACTION_ITEM_COLOR, 0);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT)
            return false;
        m_highlight = wparam != 0;
        FrameSendMsg(FrameGetChild(m_frameId, 0), CTLTEXT_MSG_SET_COLOR,
                     m_highlight ? GM_CHAR_ACTION_ITEM_HIGHLIGHT : GM_CHAR_ACTION_ITEM_COLOR, 0);
        // The text changes colour by message, but the border is painted content, so it is cleared
        // to be drawn again in the new state.
        FrameClearContent(m_frameId);
        return true;
    }

    // The interface's highlight border over a highlighted item.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (paint.layers & (1u << GM_ACTION_HIGHLIGHT_LAYER))
            UiArtDrawHighlight(m_frameId, {0, 0, paint.clientWidth, paint.clientHeight}, GM_ACTION_HIGHLIGHT_LAYER,
                               false, m_highlight, nullptr);
    }

    void OnFrameQueryRect(Rect* insets) override { *insets = {1, 0, 1, 2}; }

    void OnFrameMeasure(FrameMsgMeasure* m) override { m->result = FrameMeasureUnbounded(FrameGetChild(m_frameId, 0)); }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {l.clientWidth, l.clientHeight});
    }

    void OnFrameMouseUp(const FrameMouseMsg& m) override
    {
        // No action is sent along: the menu reads it from the item's child code.
        if (m.button == 0)
            FrameNotifyParent(m_frameId, 7, 0, 0);
    }

    bool m_highlight = false;
};

uintptr_t IActionItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCharActionItem>(hdr, wparam, lparam);
}

// The menu: its items stacked from the top; an item's click goes up as 7 with the action.
class CCharActionMenu : public UiCtlInstance
{
public:
    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.notifyId == 7 && n.childCode < CHAR_ACTIONS)
            FrameNotifyParent(m_frameId, 7, n.childCode, 0);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        Vec2 size = {0, 0};
        for (uint32_t a = 0; a < CHAR_ACTIONS; ++a)
            if (const unsigned item = FrameGetChild(m_frameId, a))
            {
                const Vec2 s = FrameMeasureUnbounded(item);
                // The 2 added each way equals the item's insets from OnFrameQueryRect, 1 + 1
                // across and 0 + 2 down. Labels of 80 x 14 and 100 x 14 make a menu of 102 x 32.
                size.x = std::max(size.x, s.x + 2);
                size.y += s.y + 2;
            }
        m->result = size;
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        // y grows upwards, so stacking starts at the client height and goes down. In a menu 32
        // high, two items of 16 stand at y 16 and y 0. Codes whose mask bit was clear have no
        // child and leave no gap.
        float top = l.clientHeight;
        for (uint32_t a = 0; a < CHAR_ACTIONS; ++a)
            if (const unsigned item = FrameGetChild(m_frameId, a))
            {
                const float h = FrameMeasureUnbounded(item).y + 2;
                FrameSetRect(item, {0, top - h}, {l.clientWidth, h});
                top -= h;
            }
    }
};

uintptr_t IActionMenuProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CCharActionMenu>(hdr, wparam, lparam);
}

class CCharAction : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t createParam) override
    {
        if (const GmCharActionCreate* c = (const GmCharActionCreate*)createParam)
        {
            m_mask = c->actionMask;
            // Copied up to the terminator or 20 characters, so the creator's string need not
            // outlive creation. Without a create record the mask stays 0 and a press opens no
            // menu.
            if (c->name)
                for (unsigned i = 0; i < CHAR_ACTION_NAME_CHARS && c->name[i]; ++i)
                    m_name += c->name[i];
        }
    }

    unsigned Menu() { return FrameGetChild(m_frameId, GM_CHAR_ACTION_CHILD_MENU); }

    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        if (m.button != 0)
            return;
        // A press while the menu is open closes it. The menu's destroying notification then
        // unchecks the button in OnFrameNotify.
        if (const unsigned menu = Menu())
            FrameDestroy(menu);
        else if (m_mask & 0x3F)
        {
            // Reached only with one of bits 0 to 5 set, so a mask of 0x40 alone opens nothing.
            const unsigned menu = FrameCreate(m_frameId, 0x4028, GM_CHAR_ACTION_CHILD_MENU, IActionMenuProc, 0, nullptr);
            FrameAddClass(menu, UiCtlTipFrameProc, 0);
            for (unsigned a = 0; a < CHAR_ACTIONS; ++a)
                if (m_mask & (1u << a))
                {
                    // A mask of 0x05 makes items 0 and 2. The record lives on the stack, so each
                    // item has to read it while being created.
                    const IActionItemCreate item = {a, m_name.c_str()};
                    FrameCreate(menu, 0, a, IActionItemProc, (uintptr_t)&item, nullptr);
                }
            m_highlighted = CHAR_ACTION_NONE;
            FrameRequestLayout(m_frameId);
        }
        m_press = {m.x, m.y};
        // Reset on each press, so releasing without a drag chooses nothing and leaves the menu
        // open for a second click.
        m_moved = false;
    }

    // Returns the action under a point given in the button's client coordinates, or
    // CHAR_ACTION_NONE when the menu is closed or the point misses its items.
    unsigned HitTest(const Vec2& point)
    {
        const unsigned menu = Menu();
        if (!menu)
            return CHAR_ACTION_NONE;
        const Rect me = FrameGetClientRect(m_frameId);
        // Item rectangles are compared in the space of the button's client rectangle. With the
        // button at (300, 200), the point (10, -20) becomes (310, 180).
        const Vec2 p = {me.x0 + point.x, me.y0 + point.y};
        for (unsigned a = 0; a < CHAR_ACTIONS; ++a)
            if (const unsigned item = FrameGetChild(menu, a))
            {
                const Rect r = FrameGetOuterRect(item);
                // The upper edges are excluded, so a point on the border between two items belongs
                // to one of them.
                if (p.x >= r.x0 && p.y >= r.y0 && p.x < r.x1 && p.y < r.y1)
                    return a;
            }
        return CHAR_ACTION_NONE;
    }

    void OnFrameMouseMove(const FrameMouseMsg& m) override
    {
        const unsigned menu = Menu();
        if (!(m.buttonState & 1) || !menu)
            return;
        const float dx = m.x - m_press.x, dy = m.y - m_press.y;
        // Squared distances are compared: a move of (3, 2) gives 13 and is ignored, (4, 0) gives
        // 16 and counts. Once m_moved is set the test is skipped, so coming back near the press
        // still updates the highlight.
        if (!m_moved && dx * dx + dy * dy < GM_ACTION_DEAD_ZONE2)
            return;
        const unsigned action = HitTest({m.x, m.y});
        if (action != m_highlighted)
        {
            // Either value may be CHAR_ACTION_NONE, which is 6. The menu has no child with that
            // code, so nothing is sent for it.
            if (const unsigned old = FrameGetChild(menu, m_highlighted))
                FrameSendMsg(old, GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT, 0, 0);
            if (const unsigned item = FrameGetChild(menu, action))
                FrameSendMsg(item, GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT, 1, 0);
            m_highlighted = action;
        }
        m_moved = true;
    }

    void OnFrameMouseUp(const FrameMouseMsg& m) override
    {
        if (m.button != 0 || !m_moved)
            return;
        const unsigned action = HitTest({m.x, m.y});
        if (action != CHAR_ACTION_NONE)
            FrameNotifyParent(m_frameId, GM_CHAR_ACTION_NOTIFY_CHOSEN, action, 0);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != GM_CHAR_ACTION_CHILD_MENU)
            return;
        // The menu gone, the button stands out no longer.
        if (n.notifyId == FRAME_NOTIFY_DESTROYING)
            FrameSendMsg(m_frameId, CTLBTN_MSG_SET_CHECKED, 0, 0);
        else if (n.notifyId == 7 && n.wparam < CHAR_ACTIONS)
        {
            FrameNotifyParent(m_frameId, GM_CHAR_ACTION_NOTIFY_CHOSEN, n.wparam, 0);
            FrameDestroy(n.childId);
        }
    }

    void OnFrameLayout(const FrameMsgLayout&) override
    {
        if (const unsigned menu = Menu())
        {
            const Vec2 s = FrameMeasureUnbounded(menu);
            // The menu hangs below the button: one 32 high spans y -32 to 0, its top on the
            // button's lower edge.
            FrameSetRect(menu, {0, -s.y}, s);
        }
    }

    uint32_t m_mask = 0;
    std::u16string m_name;
    Vec2 m_press = {0, 0};
    bool m_moved = false;
    unsigned m_highlighted = CHAR_ACTION_NONE;
};

} // namespace

uint32_t GmCharActionLabel(unsigned action)
{
    // Indexed by action, so the order has to follow the mask bits: action 0 is text 443 and action
    // 5 is text 445.
    static const uint32_t LABELS[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};
    ASSERT_TEXT(action < CHAR_ACTIONS, "action < CHAR_ACTIONS");
    return LABELS[action];
}

uintptr_t GmCharActionProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The game skin's button, checked (drawn pressed) from the press that opens the menu until the
    // menu goes, without a check mark.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE && wparam)
    {
        FrameClassCreateMsg& create = *(FrameClassCreateMsg*)wparam;
        create.baseProc = UiCtlBtnFrameProc;
        create.baseCreateParam = 0; // the button has no caption: the create record is the menu's
        if (create.styles)
            *create.styles |= GM_ACTION_BUTTON_STYLES;
        return 0;
    }
    // The press works on the button as its skin left it: checked when it opens the menu, no
    // longer when it closes it.
    if (hdr.msgId == FRAME_MSG_MOUSE_DOWN && wparam && hdr.param && *hdr.param)
    {
        // The skin goes first so that its change of the check mark is done before the menu code
        // runs. If the press closes the menu, the uncheck from OnFrameNotify then comes last.
        const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
        // The default handling may have destroyed the frame or its instance, so both are tested
        // again before the pointer is used. Returning here keeps FrameProc from handling the same
        // press a second time.
        if (FrameIsValid(hdr.frameId) && *hdr.param)
            UiCtlInstance::Ptr<CCharAction>(hdr)->OnFrameMouseDown(*(const FrameMouseMsg*)wparam);
        return result;
    }
    return UiCtlInstance::FrameProc<CCharAction>(hdr, wparam, lparam);
}
