// The start menu: item table, queries, shortcuts, and the bar, popup and row frames.
#include "Vy/Ui/Hud/HudStartMenu.h"
#include "Vy/Ui/Hud/GmStartMenuIcon.h"

#include "Vy/Ui/Hud/HudWorld.h"
#include "Vy/Ui/Controls/GmCtl.h"
#include "Vy/Ui/Controls/UiCtl.h"
#include "Vy/Ui/Controls/UiCtlGame.h"
#include "Vy/Ui/UiCtlInstance.h"
#include "Vy/Ui/UiDraw.h"
#include "Vy/Ui/UiRoot.h"

#include "Vy/Const/ConstKey.h"
#include "Vy/Pref/Pref.h"

#include "Engine/Controls/CtlButton.h"
#include "Engine/Controls/CtlModel.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// The index is the item number used throughout: s_popupOrder, the tests for items 2 and 14, the
// child codes of the popup's rows and the stored drag payload all depend on it, so rows cannot be
// reordered alone. Items 10 and 11 share their key action and window preference and differ in
// flags and label, as do 13 and 14.
const GmStartMenuItemRow s_startMenuItems[START_MENU_ITEMS] = {
    {184, 38, 0x4048, 843},  {138, 39, 0x48, 844},   {143, 40, 0x40, 35893}, {135, 41, 0, 846},
    {185, 42, 0, 847},       {186, 43, 0, 848},      {228, 44, 0, 69098},    {139, 45, 0x48, 849},
    {140, 46, 0, 850},       {182, 47, 0x4, 851},    {194, 48, 0x480, 852},  {194, 48, 0x100, 853},
    {141, 49, 0, 854},       {191, 50, 0x10, 855},   {191, 50, 0x1200, 47732},
    {142, 52, 0x40, 856},    {189, 53, 0x2000, 1151},
};

// Read from the bottom of the popup upwards, since rows are laid out lowest first: item 3 stands
// lowest and item 1 on top. Each of the 17 items occurs once, with three separators between
// groups. A repeated item would give two rows the same child code.
const int s_popupOrder[START_MENU_POPUP_ROWS] = {3,  12, 6,  START_MENU_SEPARATOR,
                                                16, 13, 14, 5,
                                                4,  START_MENU_SEPARATOR,
                                                10, 11, 9,  8,
                                                START_MENU_SEPARATOR,
                                                15, 2,  0,  7,
                                                1};

constexpr uint32_t MISSION_FLAG_GAME_SCORE = 0x40000;
constexpr uint32_t MISSION_FLAG_80000 = 0x80000;
// The square of 4 units, compared with IDistance2. A pointer moved by (3, 2) gives 13 and is still
// a click; (4, 0) gives 16 and counts as a move.
constexpr float START_MENU_DEAD_ZONE2 = 16;
constexpr uint32_t START_MENU_CHAPTER_5_LABEL = 78943;
constexpr uint32_t START_MENU_ROW_LABEL = 0xFFFFEAB8;
constexpr uint32_t START_MENU_ROW_GREY = 0xFFA0A0A0;
constexpr uint32_t START_MENU_DRAG_KIND = 9;
// The bar's four faces (at rest, lit, pressed, pressed and lit), 128 x 27 one below the other;
// the popup's back, a nine-grid.
constexpr uint32_t START_MENU_BAR_ART = 919560, START_MENU_POPUP_ART = 919562;
constexpr float START_MENU_ART_SIDE = 128, START_MENU_FACE_HEIGHT = 27, START_MENU_BAR_HEIGHT = 21;
// A check box that acts on the press, drawn as the skin's framed button without its indicator.
constexpr uint32_t START_MENU_BAR_STYLES = CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_ON_PRESS | CTLBTN_STYLE_NO_INDICATOR;
constexpr uint32_t START_MENU_ROW_TEXT_EFFECTS = 16;
// The gamepad's glyph on the bar: the button bound to the menu's action.
constexpr uint32_t START_MENU_GAMEPAD_ACTION = 303;
constexpr float START_MENU_GLYPH_SIDE = 17, START_MENU_GLYPH_END = 4, START_MENU_GLYPH_EDGE = 2;
constexpr unsigned START_MENU_GLYPH_LAYER = 9;
// A shortcut dragged onto the bar goes away.
constexpr int32_t START_MENU_DROP_REMOVE = 9;


// The precondition for each use of s_startMenuItems by item number; START_MENU_ITEM_NONE must be
// filtered out by the caller beforehand.
void ICheckItem(unsigned item)
{
    ASSERT_TEXT(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
}

// The mission flag counts only on a map of kind 1. Two of the enabling rules in
// GmStartMenuIsItemEnabled rest on this.
bool IStartMenuGameScore(const HudWorld& w)
{
    return w.mapKind() == 1 && (w.missionFlags() & MISSION_FLAG_GAME_SCORE);
}

Vec2 IPoint(uintptr_t lparam)
{
    return lparam ? *(const Vec2*)lparam : Vec2{0, 0};
}

// The low edges belong to the rectangle and the high edges do not, so stacked rows never both
// claim a point: with rows at 0 to 24 and 24 to 48, y = 24 falls in the second.
bool IRectHas(const Rect& r, const Vec2& p)
{
    return p.x >= r.x0 && p.y >= r.y0 && p.x < r.x1 && p.y < r.y1;
}

float IDistance2(const Vec2& a, const Vec2& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Whether a frame's centre lies left of (x) or below (y) its parent's middle.
Vec2 IStartMenuCentreOffset(unsigned frame)
{
    // Example: a bar 84 wide at x = 10 in a parent 1000 wide gives 10 + 42 - 500 = -448, left of
    // the middle. The y axis points up, so a positive y means the upper half.
    Vec2 position, size, parent;
    FrameGetMetrics(frame, &position, &size, &parent, nullptr);
    return {position.x + size.x / 2 - parent.x / 2, position.y + size.y / 2 - parent.y / 2};
}

// ---- Row -------------------------------------------------------------------------------------

class CStartMenuItem : public UiCtlInstance
{
public:
    // Builds the row from children with fixed codes: 0 the icon, 1 the highlight, 2 the label and
    // 3 the key name. Measuring, layout and highlighting find them again by these codes.
    void OnFrameCreate(uintptr_t createParam) override
    {
        m_item = (unsigned)createParam;
        ASSERT_TEXT(m_item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
        // Taken once, for the colours only. The bar asks GmStartMenuIsItemEnabled again when the
        // row is chosen, so a change while the popup is open still counts.
        m_enabled = GmStartMenuIsItemEnabled(m_item);
        // The icon takes part only in the hover tests: clicks and drags are the row's.
        const unsigned icon = FrameCreate(m_frameId, 0x3000300, 0, GmStartMenuIconProc, m_item, nullptr);
        if (icon)
            FrameSetMouseFlags(icon, FRAME_MOUSE_MOVE, FRAME_MOUSE_ALL & ~FRAME_MOUSE_MOVE);
        const unsigned label = FrameCreate(m_frameId, 0x22300, 2, CtlTextProc,
                                           (uintptr_t)GmStartMenuGetItemText(m_item), nullptr);
        // The highlight lies behind the row's icon and texts.
        if (const unsigned selection = FrameCreate(m_frameId, 0x80, 1, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepth(selection, -1);
        FrameSetTextStyle(label, 7);
        FrameSendMsg(label, CTLTEXT_MSG_SET_EFFECTS, START_MENU_ROW_TEXT_EFFECTS, 0);
        FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, m_enabled ? START_MENU_ROW_LABEL : START_MENU_ROW_GREY, 0);
        // The key that runs the item, by its display name, unless the gamepad is the input.
        uint32_t boundKey = START_MENU_KEY_NONE;
        GmStartMenuGetItemKey(m_item, nullptr, &boundKey);
        // Without a bound key, or with the gamepad active, child 3 does not exist. OnFrameMeasure
        // and OnFrameLayout therefore test for it before making room.
        if (boundKey < START_MENU_KEY_NONE && !FrameGamepadIsActive())
        {
            const unsigned key = FrameCreate(m_frameId, 0x24300, 3, CtlTextProc, (uintptr_t)ConstKeyGetName(boundKey), nullptr);
            FrameSetTextStyle(key, 7);
            FrameSendMsg(key, CTLTEXT_MSG_SET_EFFECTS, START_MENU_ROW_TEXT_EFFECTS, 0);
            if (!m_enabled)
                FrameSendMsg(key, CTLTEXT_MSG_SET_COLOR, START_MENU_ROW_GREY, 0);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != GM_START_MENU_MSG_CHOOSE)
            return false;
        // Towards a row this message only switches the highlight, on for a wparam other than 0.
        // The popup sends it while the pointer is dragged over the rows from the bar.
        SetHighlight(wparam != 0);
        return true;
    }

    void OnFrameMouseHover(bool entered) override { SetHighlight(entered); }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        const float label = FrameMeasureUnbounded(FrameGetChild(m_frameId, 2)).x;
        // The label starts at 28 and needs its own width beyond that. A key name up to 26 wide
        // gets a fixed column of 30, a wider one its width plus 8: a label of 80 gives 138 with a
        // key of 10 and 156 with a key of 40.
        float width = 24 + label + 4;
        if (const unsigned key = FrameGetChild(m_frameId, 3))
        {
            const float k = FrameMeasureUnbounded(key).x;
            width += k <= 26 ? 30 : k + 8;
        }
        m->result = {width, 24};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const float h = l.clientHeight;
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, (h - 21) / 2}, {21, 21});
        const unsigned label = FrameGetChild(m_frameId, 2);
        FrameSetRect(label, {28, 0}, {FrameMeasureUnbounded(label).x, 24});
        if (const unsigned key = FrameGetChild(m_frameId, 3))
        {
            const float k = FrameMeasureUnbounded(key).x;
            const float x = k > 26 ? l.clientWidth - k - 4 : l.clientWidth - 13 - k / 2;
            FrameSetRect(key, {x, 0}, {k, h});
        }
    }

    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        // Remembers where the press began, for the distance test in OnFrameMouseMove. Clearing
        // m_dragging lets the coming release count as a click.
        m_press = {m.x, m.y};
        m_dragging = false;
    }

    void OnFrameMouseMove(const FrameMouseMsg& m) override
    {
        // A drag starts only with the left button held, the dragging preference on and the pointer
        // at least 4 units from the press. Once it has started, m_dragging keeps later moves from
        // starting it again.
        if (!(m.buttonState & 1) || m_dragging || (m.flags & 0x2) ||
            !HudWorldGet().prefFlag(START_MENU_PREF_DRAGGING) ||
            IDistance2(m_press, {m.x, m.y}) < START_MENU_DEAD_ZONE2)
            return;
        m_dragging = true;
        const uint32_t item = m_item;
        FrameDragStart(m_frameId, 0, 0, START_MENU_DRAG_KIND, &item, sizeof(item));
        // The icon's picture follows the pointer, held at its centre.
        GmStartMenuIconModel picture = {{24, 24}, {}};
        const Vec2 offset = {12, 12};
        if (const unsigned icon = FrameGetChild(m_frameId, 0))
            FrameSendMsg(icon, GM_START_MENU_ICON_MSG_MAKE_MODEL, (uintptr_t)&offset, (uintptr_t)&picture);
        FrameCreateDragFrame(0, CtlDragModelProc, (uintptr_t)&picture.model, {24, 24}, offset);
        // This method owns the model handle the icon filled in and gives it up once the drag frame
        // has been created from it.
        HandleCloseSafe(picture.model);
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // The icon handles pointer movement itself, so its notification 11 passes the on or off
        // state to the whole row.
        if (n.childCode == 0 && n.notifyId == 11)
            SetHighlight(n.wparam != 0);
    }

    void OnFrameMouseUp(const FrameMouseMsg& m) override
    {
        // A release that ends a drag is not a click. The notification carries no item, because the
        // popup reads it from the row's child code.
        if (m.button == 0 && !m_dragging)
            FrameNotifyParent(m_frameId, GM_START_MENU_ROW_NOTIFY_CHOOSE, 0, 0);
    }

    // The gamepad's click chooses the row, its back button cancels the menu.
    void OnFrameGamepadQuery(uintptr_t wparam, uintptr_t lparam) override
    {
        if (!wparam)
            return;
        // Only the two actions dealt with here are answered with 1; for other buttons the answer
        // is left untouched.
        const uint32_t action = ((const FrameGamepadButtonMsg*)wparam)->button;
        if (action == FRAME_GAMEPAD_ACTION_CLICK)
            FrameNotifyParent(m_frameId, GM_START_MENU_ROW_NOTIFY_CHOOSE, 0, 0);
        else if (action == FRAME_GAMEPAD_ACTION_BACK)
            FrameNotifyParent(m_frameId, GM_START_MENU_ROW_NOTIFY_CANCEL, 0, 0);
        else
            return;
        if (lparam)
            *(uintptr_t*)lparam = 1;
    }

    // The gamepad's cursor rests on the row's icon.
    void OnFrameFocusQuery(const Vec2&, FrameGamepadPointMsg* answer) override
    {
        if (answer)
            if (const unsigned icon = FrameGetChild(m_frameId, 0))
                answer->redirectId = icon;
    }

    // Called by GmStartMenuItemProc when the drag is over, whether or not a target took it. The
    // drag frame, cursor and flag are reset first, because the bar answers a drop by destroying
    // the popup together with its rows.
    void DragEnded(const Vec2& point, bool dropped)
    {
        FrameDestroyDragFrame();
        FrameClearCursor(m_frameId);
        m_dragging = false;
        if (!dropped)
            return;
        // The picture is held at its centre, so 12 is taken off each axis to get the icon's low
        // corner: a pointer at (60, 20) gives (48, 8). The point is then mapped into the popup's
        // coordinates, the first of three such steps on its way up to the bar's parent.
        const Vec2 at = FrameMapPoint(m_frameId, {point.x - 12, point.y - 12}, FrameGetParent(m_frameId));
        FrameNotifyParent(m_frameId, GM_START_MENU_ROW_NOTIFY_DROP, (uintptr_t)&at, 0);
    }

    void SetHighlight(bool on)
    {
        // Hover, the icon's notification and the popup's message can all report the same state;
        // only a change reaches the highlight and the icon.
        if (m_highlight == on)
            return;
        m_highlight = on;
        const unsigned selection = FrameGetChild(m_frameId, 1);
        ASSERT_TEXT(selection, "selectionFrameId");
        FrameSendMsg(selection, GM_SELECTION_MSG_HIGHLIGHT, on, 0);
        if (const unsigned icon = FrameGetChild(m_frameId, 0))
            FrameSendMsg(icon, GM_START_MENU_ICON_MSG_SET_HIGHLIGHT, on, 0);
    }

    Vec2 m_press = {0, 0};
    bool m_dragging = false;
    bool m_enabled = false;
    bool m_highlight = false;
    unsigned m_item = 0;
};

// ---- Popup -----------------------------------------------------------------------------------

class CStartMenuPopup : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // Separators get the codes -16, -15 and -14. As unsigned numbers they lie far above the
        // item range and as signed ones they are negative, which is how the notification and
        // measuring code tells them from rows.
        int separator = -16;
        for (int row : s_popupOrder)
        {
            if (row == START_MENU_SEPARATOR)
                FrameCreate(m_frameId, 0x300, (uint32_t)separator++, UiCtlDividerFrameProc, 0, nullptr);
            else if (GmStartMenuIsItemShown((unsigned)row))
                FrameCreate(m_frameId, 0x300, (uint32_t)row, GmStartMenuItemProc, (uintptr_t)row, nullptr);
        }
    }

    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & 1))
            return;
        // The background reaches beyond the client area by the border on each side. With a width
        // of 180 and the unmirrored border it runs from -4 to 190.
        const Rect b = Border();
        UiAddNineGrid(m_frameId, {-b.x0, -b.y0, paint.clientWidth + b.x1, paint.clientHeight + b.y1},
                      START_MENU_POPUP_ART, {START_MENU_ART_SIDE, START_MENU_ART_SIDE}, UI_ART_OP, UI_ART_FLAGS, 0);
    }

    // Left 4, bottom 24, right 10, top 10, mirrored like the popup's place: the sides swap when it
    // stands right of its parent's middle, the top and bottom when it stands above it.
    Rect Border()
    {
        Rect b = {4, 24, 10, 10};
        // The two axes are mirrored independently. A popup right of and above the middle gets left
        // 10, bottom 10, right 4 and top 24. OnFramePaint and OnFrameQueryRect both use this
        // result, so the picture and the insets agree.
        const Vec2 offset = IStartMenuCentreOffset(m_frameId);
        if (offset.x > 0)
            std::swap(b.x0, b.x1);
        if (offset.y > 0)
            std::swap(b.y0, b.y1);
        return b;
    }

    void OnFrameQueryRect(Rect* insets) override { *insets = Border(); }

    // Rows in creation order, lowest first.
    template <typename F> void ForRows(F f)
    {
        for (unsigned child = FrameGetRelative(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_REL_NEXT_SIBLING, child))
            if (FrameIsShown(child))
                f(child);
    }

    float RowHeight(unsigned row) { return FrameMeasureUnbounded(row).y; }

    void OnFrameMeasure(FrameMsgMeasure* m) override
    {
        // At least 180 wide, more if a row needs it. Separators add height but have no say in the
        // width.
        float w = 180, h = 0;
        ForRows([&](unsigned row) {
            if ((int32_t)FrameGetChildCode(row) >= 0)
                w = std::max(w, FrameMeasureUnbounded(row).x);
            h += RowHeight(row);
        });
        m->result = {w, h};
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        float y = 0;
        // Stacks the rows upwards from 0 with the heights OnFrameMeasure added up, so the last one
        // ends at the measured height.
        ForRows([&](unsigned row) {
            const float h = RowHeight(row);
            FrameSetRect(row, {0, y}, {l.clientWidth, h});
            y += h;
        });
    }

    unsigned HitTest(const Vec2& point)
    {
        for (unsigned item = 0; item < START_MENU_ITEMS; ++item)
            if (const unsigned row = FrameGetChild(m_frameId, item))
            {
                // Both rectangles are in the same outer space; subtracting the popup's client
                // corner makes the row comparable with the point. A row at y 324 to 348 in a popup
                // starting at 300 is tested as 24 to 48. Over a separator or outside the rows the
                // result is START_MENU_ITEM_NONE.
                const Rect r = FrameGetOuterRect(row), mine = FrameGetClientRect(m_frameId);
                const Rect local = {r.x0 - mine.x0, r.y0 - mine.y0, r.x1 - mine.x0, r.y1 - mine.y0};
                if (IRectHas(local, point))
                    return item;
            }
        return START_MENU_ITEM_NONE;
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t lparam, uintptr_t*)
    {
        if (hdr.msgId == GM_START_MENU_MSG_HOVER)
        {
            const unsigned item = HitTest(IPoint(lparam));
            // The bar sends this for each pointer move, so messages go out only when the item
            // changes. Moving off the rows turns the last highlight off. m_highlighted follows
            // this path alone, not the hover of the rows themselves.
            if (item != m_highlighted)
            {
                if (const unsigned old = FrameGetChild(m_frameId, m_highlighted))
                    FrameSendMsg(old, GM_START_MENU_MSG_CHOOSE, 0, 0);
                if (const unsigned row = FrameGetChild(m_frameId, item))
                    FrameSendMsg(row, GM_START_MENU_MSG_CHOOSE, 1, 0);
                m_highlighted = item;
            }
            return true;
        }
        if (hdr.msgId == GM_START_MENU_MSG_CHOOSE)
        {
            // Releasing outside the rows chooses nothing and leaves the popup open.
            const unsigned item = HitTest(IPoint(lparam));
            if (item != START_MENU_ITEM_NONE)
                FrameNotifyParent(m_frameId, GM_START_MENU_ROW_NOTIFY_CHOOSE, item, 0);
            return true;
        }
        return false;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        // Lets only rows through: separator codes, read as unsigned, exceed the item range.
        if (n.childCode >= START_MENU_ITEMS)
            return;
        if (n.notifyId == GM_START_MENU_ROW_NOTIFY_DROP && n.wparam)
        {
            // Second step of the drop: from the popup's coordinates to the bar's, now with the
            // item number attached. The record lives on the stack, so the receiver must copy what
            // it wants to keep.
            const Vec2 at = FrameMapPoint(m_frameId, *(const Vec2*)n.wparam, FrameGetParent(m_frameId));
            GmStartMenuDrop drop = {n.childCode, at.x, at.y};
            FrameNotifyParent(m_frameId, GM_START_MENU_ROW_NOTIFY_DROP, (uintptr_t)&drop, 0);
        }
        else if (n.notifyId == GM_START_MENU_ROW_NOTIFY_CHOOSE)
            FrameNotifyParent(m_frameId, GM_START_MENU_ROW_NOTIFY_CHOOSE, n.childCode, 0);
        else if (n.notifyId == GM_START_MENU_ROW_NOTIFY_CANCEL)
            FrameNotifyParent(m_frameId, GM_START_MENU_ROW_NOTIFY_CANCEL, 0, 0);
    }

    unsigned m_highlighted = START_MENU_ITEM_NONE;
};

// ---- Bar -------------------------------------------------------------------------------------

class CStartMenuBar : public UiCtlInstance
{
public:
    void OnFrameCreate(uintptr_t) override
    {
        FrameSetMouseFlags(m_frameId, 8, 0);
        // GmStartMenuBarProc answers this message by clearing the painted content, so the
        // gamepad's glyph appears or goes when the input device changes.
        FrameRegisterMsg(m_frameId, FRAME_MSG_GAMEPAD_ACTIVE);
        const unsigned caption = FrameCreate(m_frameId, 0x80, 1, CtlTextProc,
                                             (uintptr_t)TextEncodeString(GM_START_MENU_BAR_TITLE), nullptr);
        FrameSetTextStyle(caption, 7);
        FrameSendMsg(caption, CTLTEXT_MSG_SET_COLOR, 0xFFF0F0F0, 0);
        // The caption takes no mouse input, so a press on the text reaches the bar.
        FrameSetMouseFlags(caption, 0, 0xFFFFFFFF);
    }

    void OnFrameMeasure(FrameMsgMeasure* m) override { m->result = {84, 21}; }

    void OnFramePlace(const FrameMsgMoved& moved) override
    {
        // Goes by the bar's low x edge: in a parent 1000 wide, 499 is left and 500 is right. The
        // face, the glyph and the caption all depend on the side, so a change needs both a repaint
        // and a new layout, while moves within one half need neither.
        const bool left = moved.x < moved.parentWidth / 2;
        if (left != m_leftSide)
        {
            m_leftSide = left;
            FrameClearContent(m_frameId);
            FrameRequestLayout(m_frameId);
        }
    }

    // The face for the button's state, 128 units wide at the bar's scale and 3 of its units taller
    // than it above and below, from its inner end: mirrored when the bar stands on the right.
    void DrawFace(const FrameElementMsg& e)
    {
        // The state is asked of the underlying button control, which the popup's opening and
        // closing keep checked or unchecked. Checked or pushed adds 2 and lit adds 1: an open menu
        // under the mouse gives face 3, which starts at 3 * 27 = 81 in the art.
        uint32_t checked = 0, pushed = 0;
        FrameSendMsg(m_frameId, CTLBTN_MSG_GET_CHECKED, 0, (uintptr_t)&checked);
        FrameSendMsg(m_frameId, CTLBTN_MSG_GET_PUSHED, 0, (uintptr_t)&pushed);
        const bool lit = FrameIsUnderMouse(m_frameId) || FrameHasFocus(m_frameId);
        const unsigned face = (checked || pushed ? 2u : 0u) + (lit ? 1u : 0u);
        // Example: a bar 42 high has a scale of 2, so the face is drawn 256 wide and reaches 6
        // beyond the bar above and below.
        const float h = e.rect.y1 - e.rect.y0, u = h / START_MENU_BAR_HEIGHT;
        const float w = START_MENU_ART_SIDE * u;
        const Rect rect = m_leftSide ? Rect{e.rect.x0, e.rect.y0 - 3 * u, e.rect.x0 + w, e.rect.y1 + 3 * u}
                                     : Rect{e.rect.x1 - w, e.rect.y0 - 3 * u, e.rect.x1, e.rect.y1 + 3 * u};
        const float top = face * START_MENU_FACE_HEIGHT;
        // On the right side the source starts at the art's far edge and has a negative width,
        // which flips the picture without separate art.
        const Vec2 origin = m_leftSide ? Vec2{0, top} : Vec2{START_MENU_ART_SIDE, top};
        const Vec2 size = {m_leftSide ? START_MENU_ART_SIDE : -START_MENU_ART_SIDE, START_MENU_FACE_HEIGHT};
        UiAddArt(m_frameId, rect, START_MENU_BAR_ART, {START_MENU_ART_SIDE, START_MENU_ART_SIDE}, origin, size,
                 UI_ART_OP, UI_ART_FLAGS, e.layer);
    }

    // While the gamepad is the input, the button that opens the menu stands at the bar's outer
    // end, against its outer edge.
    void OnFramePaint(const FrameMsgContent& paint) override
    {
        if (!(paint.layers & (1u << START_MENU_GLYPH_LAYER)) || !FrameGamepadIsActive())
            return;
        FrameGamepadBindingDesc binding = {};
        HFrameImageList list = {};
        unsigned cell = 0;
        // With no button bound to the action, or no icon for that button, the bar is simply drawn
        // without a glyph.
        if (!FrameGamepadFindBinding(START_MENU_GAMEPAD_ACTION, &binding) ||
            !UiInputGetGamepadButtonIcon(binding.button, &list, &cell))
            return;
        const float side = START_MENU_GLYPH_SIDE;
        const float x = m_leftSide ? START_MENU_GLYPH_END : paint.clientWidth - START_MENU_GLYPH_END - side;
        const bool upper = IStartMenuCentreOffset(m_frameId).y > 0;
        // The glyph keeps 2 from the bar's outer edge. At the measured height of 21 both cases
        // give 2, since 21 - 2 - 17 = 2; the side matters only for a bar of another height.
        const float y = upper ? paint.clientHeight - START_MENU_GLYPH_EDGE - side : START_MENU_GLYPH_EDGE;
        UiAddImage(m_frameId, {x, y, x + side, y + side}, list, cell, START_MENU_GLYPH_LAYER);
    }

    void OnFrameLayout(const FrameMsgLayout& l) override
    {
        const unsigned caption = FrameGetChild(m_frameId, 1);
        const float tw = FrameMeasureUnbounded(caption).x;
        // On the left the caption starts at 22 but moves back so that 9 remain free behind it,
        // down to 0 at the least. In a bar 84 wide a text of 40 starts at 22, one of 60 at 15 and
        // one of 80 at 0.
        const float outer = std::max(0.0f, std::min(22.0f, l.clientWidth - 9 - tw));
        FrameSetRect(caption, {m_leftSide ? outer : 9, 0}, {tw, l.clientHeight});
    }

    // A press opens the popup or closes the open one. GmStartMenuBarProc calls this itself after
    // the button's own handling, not by way of FrameProc.
    void OnFrameMouseDown(const FrameMouseMsg& m) override
    {
        if (m.button != 0)
            return;
        if (!FrameGetChild(m_frameId, GM_START_MENU_CHILD_POPUP))
        {
            // Decides whether the first release after a movement already chooses a row, or only
            // arms the next one.
            m_releaseArmed = !(m.flags & 0x2);
            GmStartMenuOpenPopup();
        }
        else
            FrameDestroy(FrameGetChild(m_frameId, GM_START_MENU_CHILD_POPUP));
        m_press = {m.x, m.y};
        m_moved = false;
    }

    void OnFrameMouseMove(const FrameMouseMsg& m) override
    {
        const unsigned popup = FrameGetChild(m_frameId, GM_START_MENU_CHILD_POPUP);
        if (!(m.buttonState & 1) || !popup)
            return;
        // Small movements within the dead zone do not count, so an ordinary click leaves the popup
        // open. Once the pointer has left the zone, m_moved lets each later move through, even
        // back near the press.
        if (!m_moved && IDistance2(m_press, {m.x, m.y}) < START_MENU_DEAD_ZONE2)
            return;
        // The bar receives these moves, so the point has to be mapped into the popup's coordinates
        // before the popup can find the row under it.
        const Vec2 at = FrameMapPoint(m_frameId, {m.x, m.y}, popup);
        FrameSendMsg(popup, GM_START_MENU_MSG_HOVER, 0, (uintptr_t)&at);
        m_moved = true;
    }

    void OnFrameMouseUp(const FrameMouseMsg& m) override
    {
        const unsigned popup = FrameGetChild(m_frameId, GM_START_MENU_CHILD_POPUP);
        // Without a movement the release belongs to the click that opened the menu and chooses
        // nothing. After one, press, drag and release work as a single gesture that picks the row
        // under the pointer.
        if (m.button != 0 || !m_moved)
            return;
        if (!m_releaseArmed)
        {
            m_releaseArmed = true;
            return;
        }
        if (popup)
        {
            const Vec2 at = FrameMapPoint(m_frameId, {m.x, m.y}, popup);
            FrameSendMsg(popup, GM_START_MENU_MSG_CHOOSE, 0, (uintptr_t)&at);
        }
    }

    bool OnControlMsg(const FrameMsgHdr& hdr, uintptr_t, uintptr_t, uintptr_t*)
    {
        if (hdr.msgId != GM_START_MENU_MSG_TOGGLE)
            return false;
        if (const unsigned popup = FrameGetChild(m_frameId, GM_START_MENU_CHILD_POPUP))
            FrameDestroy(popup);
        else
        {
            // No press on the bar came before this opening, so there is no release to be
            // swallowed.
            m_releaseArmed = true;
            GmStartMenuOpenPopup();
        }
        return true;
    }

    void OnFrameNotify(const FrameNotifyMsg& n) override
    {
        if (n.childCode != GM_START_MENU_CHILD_POPUP)
            return;
        const unsigned popup = n.childId;
        switch (n.notifyId)
        {
            // The popup gone, the bar stands out no longer.
            case FRAME_NOTIFY_DESTROYING: FrameSendMsg(m_frameId, CTLBTN_MSG_SET_CHECKED, 0, 0); break;
            case GM_START_MENU_ROW_NOTIFY_DROP:
                if (n.wparam)
                {
                    // Works on a copy, as the record belongs to the popup. This third mapping
                    // leads from the bar's coordinates to those of its parent, where
                    // GmStartMenuDropShortcut can place the icon.
                    GmStartMenuDrop drop = *(const GmStartMenuDrop*)n.wparam;
                    const Vec2 at = FrameMapPoint(m_frameId, {drop.x, drop.y}, FrameGetParent(m_frameId));
                    drop.x = at.x;
                    drop.y = at.y;
                    FrameNotifyParent(m_frameId, GM_START_MENU_NOTIFY_DROP, (uintptr_t)&drop, 0);
                }
                FrameDestroy(popup);
                break;
            case GM_START_MENU_ROW_NOTIFY_CHOOSE:
                // A greyed row keeps the popup open and reports nothing. For an enabled one the
                // parent hears of the choice first, and the popup goes afterwards.
                if (n.wparam < START_MENU_ITEMS && GmStartMenuIsItemEnabled((unsigned)n.wparam))
                {
                    FrameNotifyParent(m_frameId, GM_START_MENU_NOTIFY_CHOOSE, n.wparam, 0);
                    FrameDestroy(popup);
                }
                break;
            case GM_START_MENU_ROW_NOTIFY_CANCEL: FrameDestroy(popup); break;
        }
    }

    void GmStartMenuOpenPopup()
    {
        // The popup is a child of the bar, so its position below is relative to the bar. Its
        // destruction comes back to OnFrameNotify, which unchecks the button.
        const unsigned popup = FrameCreate(m_frameId, 0x300, GM_START_MENU_CHILD_POPUP,
                                           GmStartMenuPopupProc, 0, nullptr);
        const Vec2 size = FrameMeasureUnbounded(popup);
        Vec2 position, bar, parent;
        FrameGetMetrics(m_frameId, &position, &bar, &parent, nullptr);
        const Vec2 centre = IStartMenuCentreOffset(m_frameId);
        // Opens towards the middle of the parent and overlaps the bar by 15. With a bar of 84 x 21
        // and a popup of 180 x 400, a bar in the lower half puts it at y = 6, rising; one in the
        // upper half at y = -385, so that its top lies at 15. On the right x = 84 - 180 = -96
        // lines up the right edges.
        const float y = centre.y <= 0 ? bar.y - 15 : 15 - size.y;
        const float x = centre.x <= 0 ? 0 : bar.x - size.x;
        FrameSetRect(popup, {x, y}, size);
    }

    Vec2 m_press = {0, 0};
    bool m_moved = false;
    bool m_leftSide = false;
    // False makes the next release after a movement arm the gesture instead of choosing a row.
    bool m_releaseArmed = false;
};

} // namespace

const GmStartMenuItemRow& GmStartMenuGetItemRow(unsigned item)
{
    ICheckItem(item);
    return s_startMenuItems[item];
}

uint32_t GmStartMenuGetItemTextId(unsigned item)
{
    ICheckItem(item);
    // Only the label of item 2 changes with the chapter; its key, preference and flags stay those
    // of the table.
    if (item == 2 && HudWorldGet().chapter5())
        return START_MENU_CHAPTER_5_LABEL;
    return s_startMenuItems[item].labelText;
}

const uint16_t* GmStartMenuGetItemText(unsigned item)
{
    return TextEncodeString(GmStartMenuGetItemTextId(item));
}

// Each flag set in the item's row adds a condition and all of them must hold, so an item with
// flags of 0 is shown everywhere. The same word also carries the enabling flags, which are not
// looked at here.
bool GmStartMenuIsItemShown(unsigned item)
{
    ICheckItem(item);
    const HudWorld& w = HudWorldGet();
    const uint32_t f = s_startMenuItems[item].flags;
    if ((f & START_MENU_SHOWN_PLAYER_FLAG_4) && !w.playerFlag4())
        return false;
    // The looser form of the rule above: a game master passes without the player flag.
    if ((f & START_MENU_SHOWN_PLAYER_FLAG_4_OR_GM) && !w.playerFlag4() && !w.gameMaster())
        return false;
    if ((f & START_MENU_SHOWN_GAME) && w.mapKind() != 1)
        return false;
    if ((f & START_MENU_SHOWN_OUTPOST) && w.mapKind() != 0)
        return false;
    if ((f & START_MENU_SHOWN_OBSERVER) && !w.observing())
        return false;
    if ((f & START_MENU_SHOWN_NOT_OBSERVER) && w.observing())
        return false;
    if ((f & START_MENU_SHOWN_NOT_DECK) && w.steamDeck())
        return false;
    return true;
}

// Works like GmStartMenuIsItemShown but on the enabling flags: an item that fails here still has
// its row, drawn grey, and cannot be chosen.
bool GmStartMenuIsItemEnabled(unsigned item)
{
    ICheckItem(item);
    const HudWorld& w = HudWorldGet();
    const uint32_t f = s_startMenuItems[item].flags;
    if ((f & START_MENU_ENABLED_GAME_FLAG) && !IStartMenuGameScore(w))
        return false;
    if ((f & START_MENU_ENABLED_OUTPOST) && w.mapKind() != 0)
        return false;
    if ((f & START_MENU_ENABLED_NOT_OBSERVER) && w.observing())
        return false;
    if ((f & START_MENU_ENABLED_NOT_TYPE_4) && w.missionType() == 4)
        return false;
    if ((f & START_MENU_ENABLED_NOT_FLAG_80000) && (w.missionFlags() & MISSION_FLAG_80000))
        return false;
    // Less strict than the first rule: a score is enough even when the mission does not carry the
    // game score flag.
    if ((f & START_MENU_ENABLED_SCORE) && !IStartMenuGameScore(w) && !w.hasScore())
        return false;
    // Applies on maps of kind 1 only; elsewhere the item stays enabled in that chapter too.
    if ((f & START_MENU_ENABLED_NOT_CHAPTER_5) && w.mapKind() == 1 && w.chapter5())
        return false;
    return true;
}

bool GmStartMenuIsItemUsable(unsigned item)
{
    if (!GmStartMenuIsItemShown(item) || !GmStartMenuIsItemEnabled(item))
        return false;
    // Item 14 additionally needs a party. This is not part of the enabled test, so without a party
    // the row is not greyed for that reason.
    return item != 14 || HudWorldGet().partyId() != 0;
}

void GmStartMenuGetItemKey(unsigned item, uint32_t* keyAction, uint32_t* boundKey)
{
    ICheckItem(item);
    // Either output may be null when the caller wants only the other value.
    if (keyAction)
        *keyAction = s_startMenuItems[item].keyAction;
    if (boundKey)
        *boundKey = HudWorldGet().boundKey(s_startMenuItems[item].keyAction);
}

// Steps through the items that share a key action. Start with *ordinal at 0 and pass the same
// variable again: for the action of items 10 and 11 the calls return 10, 11 and then
// START_MENU_ITEM_NONE, with the ordinal going to 1, to 2 and staying there. The caller can so
// take the first one that is usable.
unsigned GmStartMenuFindItemByKey(uint32_t keyAction, unsigned* ordinal)
{
    ASSERT(ordinal);
    unsigned count = 0;
    for (unsigned item = 0; item < START_MENU_ITEMS; ++item)
    {
        if (s_startMenuItems[item].keyAction != keyAction)
            continue;
        if (count++ == *ordinal)
        {
            ++*ordinal;
            return item;
        }
    }
    return START_MENU_ITEM_NONE;
}

uint32_t GmStartMenuGetWindowPref(unsigned item)
{
    ICheckItem(item);
    return s_startMenuItems[item].windowPref;
}

bool GmStartMenuIsShortcutShown(unsigned item)
{
    PrefWindow window = {};
    HudWorldGet().windowGet(GmStartMenuGetWindowPref(item), &window);
    // Bit 0x2 of the stored flags means hidden. GmStartMenuDropShortcut clears it and
    // GmStartMenuRemoveShortcut sets it.
    return !(window.flags & 0x2);
}

const int* GmStartMenuPopupOrder()
{
    return s_popupOrder;
}

// Restores a shortcut at its stored place and returns the new icon's frame. The preference is only
// read, and whether the shortcut should be shown is for the caller to ask beforehand.
unsigned GmStartMenuCreateShortcut(unsigned item, unsigned parent, uint32_t childCode)
{
    ICheckItem(item);
    // One child code holds one icon, so an earlier one is destroyed before its replacement is
    // made.
    if (const unsigned old = FrameGetChild(parent, childCode))
        FrameDestroy(old);
    const unsigned icon = FrameCreate(parent, 0, childCode, GmStartMenuIconProc, item, nullptr);
    PrefWindow window = {};
    HudWorldGet().windowGet(GmStartMenuGetWindowPref(item), &window);
    FramePlacement placement = {};
    PrefWindowToPosition(window, &placement);
    FrameSetPlacement(icon, &placement);
    return icon;
}

namespace
{
// 0 the low edge, 1 the high edge, 2 the centre.
unsigned IStartMenuNearest(float pos, float len, float size)
{
    // Distances are absolute, so an icon partly outside the parent still finds its nearest edge.
    // For an icon of 24 at 10 in 1000 they are 10 to the low edge, 966 to the high edge and 478 to
    // the centre. Ties go to an edge before the centre, and to the low edge before the high one.
    const float low = std::fabs(pos), high = std::fabs(pos + len - size);
    const float centre = std::fabs(pos + len / 2 - size / 2);
    const unsigned edge = high < low ? 1 : 0;
    const float edgeDistance = std::min(low, high);
    return centre < edgeDistance ? 2 : edge;
}
} // namespace

void GmStartMenuAnchor(const Vec2& point, const Vec2& iconSize, const Vec2& parentSize,
                       FramePlacement* placement)
{
    static const uint32_t X_FLAGS[3] = {FRAME_PLACE_X0, FRAME_PLACE_X1, 0};
    static const uint32_t Y_FLAGS[3] = {FRAME_PLACE_Y0, FRAME_PLACE_Y1, 0};
    // Each axis picks its anchor by itself, so an icon can hang on the right edge and yet be
    // centred vertically. A centred axis contributes no flag.
    const unsigned x = IStartMenuNearest(point.x, iconSize.x, parentSize.x);
    const unsigned y = IStartMenuNearest(point.y, iconSize.y, parentSize.y);
    const uint32_t flags = X_FLAGS[x] | Y_FLAGS[y];
    // The values the frame layout keeps for these anchors (as FrameSetRectAnchored stores them).
    auto axis = [](unsigned kind, float pos, float len, float size, float* v1, float* v2) {
        if (kind == 0)
        {
            *v1 = pos;
            *v2 = pos + len;
        }
        else if (kind == 1)
        {
            *v1 = size - pos;
            *v2 = size - pos - len;
        }
        else
        {
            *v1 = size / 2 - pos;
            *v2 = pos + len - size / 2;
        }
    };
    placement->flags = flags;
    // Turns the position into distances from the chosen anchor. In a parent of 1000, an icon of 24
    // at 10 stores 10 and 34; at 970 it stores 30 and 6 from the high edge; at 488 it stores 12
    // and 12 around the centre.
    axis(x, point.x, iconSize.x, parentSize.x, &placement->x1, &placement->x2);
    axis(y, point.y, iconSize.y, parentSize.y, &placement->y1, &placement->y2);
}

// Places a shortcut where it was dropped and stores that place, so GmStartMenuCreateShortcut can
// restore it. The point is the icon's low corner in the parent's coordinates, as the bar's drop
// notification delivers it.
unsigned GmStartMenuDropShortcut(unsigned item, unsigned parent, uint32_t childCode,
                                 const Vec2& point)
{
    ICheckItem(item);
    if (const unsigned old = FrameGetChild(parent, childCode))
        FrameDestroy(old);
    const unsigned icon = FrameCreate(parent, 0, childCode, GmStartMenuIconProc, item, nullptr);
    const Rect client = FrameGetClientRect(parent);
    const Vec2 parentSize = {client.x1 - client.x0, client.y1 - client.y0};
    // The anchor depends on the icon's size, so the icon has to exist before its placement can be
    // worked out.
    const Vec2 iconSize = FrameMeasureUnbounded(icon);
    FramePlacement placement = {};
    GmStartMenuAnchor(point, iconSize, parentSize, &placement);
    FrameSetPlacement(icon, &placement);
    PrefWindow window = {};
    const unsigned pref = GmStartMenuGetWindowPref(item);
    HudWorldGet().windowGet(pref, &window);
    PrefWindowFromPosition(pref, placement, &window);
    // Clears the hidden bit, or the shortcut would count as not shown although its icon is there,
    // and sets bit 0x1.
    window.flags = (window.flags & ~0x2u) | 0x1;
    HudWorldGet().windowSet(pref, window);
    return icon;
}

void GmStartMenuRemoveShortcut(unsigned item, unsigned parent, uint32_t childCode)
{
    ICheckItem(item);
    if (const unsigned icon = FrameGetChild(parent, childCode))
        FrameDestroy(icon);
    // Stored as hidden, with both low bits set and a zeroed place, so the former position is not
    // kept. The preference is written even when no icon is there.
    HudWorldGet().windowSet(GmStartMenuGetWindowPref(item), {0x3, 0, 0, 0, 0});
}

void GmStartMenuToggle(unsigned barFrame)
{
    FrameSendMsg(barFrame, GM_START_MENU_MSG_TOGGLE, 0, 0);
}

uintptr_t GmStartMenuBarProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // Cases that return keep the message from CStartMenuBar; those that break pass it on to
    // FrameProc below.
    switch (hdr.msgId)
    {
        // The game skin's button, checked (drawn pressed) while its popup is open, without a check
        // mark; its caption is the bar's own.
        case FRAME_MSG_CLASS_CREATE:
            if (FrameClassCreateMsg* create = (FrameClassCreateMsg*)wparam)
            {
                create->baseProc = UiCtlBtnFrameProc;
                create->baseCreateParam = 0;
                // The styles are added to those the creator asked for.
                if (create->styles)
                    *create->styles |= START_MENU_BAR_STYLES;
            }
            return 0;
        case FRAME_MSG_GAMEPAD_ACTIVE:
            FrameClearContent(hdr.frameId);
            break;
        // The face is the bar's own art.
        case FRAME_MSG_ELEMENT:
            // Element 0 is answered here and goes no further, which keeps the skin from painting
            // its own face. Before the instance exists nothing is drawn for it; other elements
            // take the normal path.
            if (wparam && ((const FrameElementMsg*)wparam)->element == 0)
            {
                if (hdr.param && *hdr.param)
                    UiCtlInstance::Ptr<CStartMenuBar>(hdr)->DrawFace(*(const FrameElementMsg*)wparam);
                return 0;
            }
            break;
        case FRAME_MSG_DRAG_OVER:
            if (wparam)
            {
                const FrameDragMsg& over = *(const FrameDragMsg*)wparam;
                // Only shortcut icons are accepted; a row dragged out of the popup has another
                // kind and passes on. Here acceptance is an address to write the answer to, while
                // the dragged row later reads the same field as a plain value.
                if (over.kind == GM_START_MENU_ICON_DRAG_KIND && over.acceptance)
                {
                    *(int32_t*)over.acceptance = START_MENU_DROP_REMOVE;
                    return 0;
                }
            }
            break;
        // The bar has no border of its own: the popup opens from its very edges.
        case FRAME_MSG_GET_INSETS:
            ASSERT_TEXT(lparam, "clientBorder");
            *(Rect*)lparam = {0, 0, 0, 0};
            return 0;
        // The press works on the button as its skin left it: checked when it opens the popup.
        case FRAME_MSG_MOUSE_DOWN:
            if (wparam && hdr.param && *hdr.param)
            {
                const uintptr_t result = FrameDefProc(hdr, wparam, lparam);
                // The default handling may have destroyed the frame or its instance, so both are
                // checked before the bar acts on the press. Returning its result keeps FrameProc
                // from handling the press a second time.
                if (FrameIsValid(hdr.frameId) && *hdr.param)
                    UiCtlInstance::Ptr<CStartMenuBar>(hdr)->OnFrameMouseDown(*(const FrameMouseMsg*)wparam);
                return result;
            }
            break;
    }
    return UiCtlInstance::FrameProc<CStartMenuBar>(hdr, wparam, lparam);
}

uintptr_t GmStartMenuPopupProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    return UiCtlInstance::FrameProc<CStartMenuPopup>(hdr, wparam, lparam);
}

uintptr_t GmStartMenuItemProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    // The cursor tells whether the dragged row would be taken where it is.
    if (hdr.msgId == FRAME_MSG_DRAG_MOVE && wparam)
        GmStartMenuDragCursor(hdr.frameId, (int32_t)(intptr_t)((const FrameDragMsg*)wparam)->acceptance);
    // The instance pointer is tested because the message may only reach a row that has its object.
    // The message then still goes through FrameProc like the others.
    if (hdr.msgId == FRAME_MSG_DRAG_END && hdr.param && *hdr.param && wparam)
    {
        // The drag's acceptance is not 0 when a target took the drop.
        const FrameDragMsg& end = *(const FrameDragMsg*)wparam;
        UiCtlInstance::Ptr<CStartMenuItem>(hdr)->DragEnded({end.x, end.y}, end.acceptance != 0);
    }
    return UiCtlInstance::FrameProc<CStartMenuItem>(hdr, wparam, lparam);
}

