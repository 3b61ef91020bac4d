// The download dialog: the control list, painting, focus, hover and presses.
#include "Vy/Download/DnDlg.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <cstring>

namespace
{

// GDI character heights of the four sizes.
constexpr int kDnFontHeights[DN_DLG_FONT_SIZES] = {-15, -18, -22, -36};

// Cancels a pending hover, so that the timer can't move the focus after a key or a click. The
// hovered control keeps its DN_STATE_HOVERED.
void IDnStopHover(DnDlg* dlg)
{
    OsWindowKillTimer(dlg);
}

// Right and bottom are exclusive, so two controls that share an edge never both hold a point on
// it.
bool IDnContains(const DnCtl* ctl, int32_t x, int32_t y)
{
    return x >= ctl->m_rect.left && y >= ctl->m_rect.top && x < ctl->m_rect.right && y < ctl->m_rect.bottom;
}

// Presses a control for Enter, Space or the mouse: it becomes the pressed one.
void IDnPress(DnDlg* dlg, DnCtl* ctl)
{
    // Callers pass the result of a search directly, and null means that nothing matched.
    if (!ctl)
        return;
    ctl->m_state |= DN_STATE_PRESSED;
    dlg->m_dirty = true;
}

// Activation: a pressed control with an id sends its command; then nothing stays pressed.
void IDnActivate(DnDlg* dlg, DnCtl* ctl)
{
    // The pressed bit decides, so releasing the mouse over another control than the pressed one
    // sends nothing. OnCommand may delete ctl, so it must not be used after this call; the loop
    // below reads the list afresh.
    if (ctl && (ctl->m_state & DN_STATE_PRESSED) && ctl->m_id)
        dlg->OnCommand(ctl->m_id);
    // The command may have cleared the list; whatever is left is released.
    for (unsigned i = 0; i < dlg->m_count; ++i)
        dlg->m_controls[i]->m_state &= ~DN_STATE_PRESSED;
    dlg->m_dirty = true;
}

// Gives the focus to one control: a button is highlighted itself, otherwise the default button.
void IDnFocus(DnDlg* dlg, DnCtl* chosen, DnCtl* defaultButton)
{
    // Clearing both bits everywhere first leaves one focused control and at most one highlighted.
    // The chosen control must not be null.
    for (unsigned i = 0; i < dlg->m_count; ++i)
        dlg->m_controls[i]->m_state &= ~(DN_STATE_FOCUSED | DN_STATE_HIGHLIGHTED);
    chosen->m_state |= DN_STATE_FOCUSED;
    // Enter looks for a highlighted button when the focused control can't be pressed, so in that
    // case the highlight goes to the default button.
    if (chosen->m_state & DN_STATE_PRESSABLE)
        chosen->m_state |= DN_STATE_HIGHLIGHTED;
    else if (defaultButton)
        defaultButton->m_state |= DN_STATE_HIGHLIGHTED;
    dlg->m_dirty = true;
}

// Takes the first match in list order, the same choice DnDlgMoveFocus makes during its own pass.
DnCtl* IDnDefaultButton(DnDlg* dlg)
{
    for (unsigned i = 0; i < dlg->m_count; ++i)
        if ((dlg->m_controls[i]->m_state & (DN_STATE_DEFAULT | DN_STATE_PRESSABLE)) ==
            (DN_STATE_DEFAULT | DN_STATE_PRESSABLE))
            return dlg->m_controls[i];
    return nullptr;
}

// Searches from the topmost control down. Unlike DnDlgFindAt it passes over controls that don't
// react to hovering, so a picture lying on top doesn't hide a button from the pointer.
DnCtl* IDnHoverTarget(DnDlg* dlg, int32_t x, int32_t y)
{
    // The test comes before the decrement, so the unsigned index ends properly after 0 and an
    // empty list is skipped.
    for (unsigned i = dlg->m_count; i-- > 0;)
    {
        DnCtl* ctl = dlg->m_controls[i];
        if ((ctl->m_state & DN_STATE_HOVERABLE) && IDnContains(ctl, x, y))
            return ctl;
    }
    return nullptr;
}

// Enter and Space just mark a control as pressed here; the command is sent on key up, through
// IDnActivate.
void IDnKeyDown(DnDlg* dlg, uint32_t key)
{
    switch (key)
    {
        case OS_KEY_SHIFT: dlg->m_shift = true; break;
        case OS_KEY_ENTER:
        case OS_KEY_NUMPAD_ENTER:
        {
            IDnStopHover(dlg);
            // The focused button comes before the highlighted one. The second search matters when
            // the focus is on a control that can't be pressed, or on none.
            DnCtl* ctl = DnDlgFindByState(dlg, DN_STATE_FOCUSED | DN_STATE_PRESSABLE);
            IDnPress(dlg, ctl ? ctl : DnDlgFindByState(dlg, DN_STATE_HIGHLIGHTED | DN_STATE_PRESSABLE));
            break;
        }
        case OS_KEY_SPACE:
            IDnStopHover(dlg);
            // Space has no fallback to the default button; without a focused button IDnPress gets
            // null and does nothing.
            IDnPress(dlg, DnDlgFindByState(dlg, DN_STATE_FOCUSED | DN_STATE_PRESSABLE));
            break;
        case OS_KEY_TAB:
        case OS_KEY_DOWN:
        case OS_KEY_LEFT:
        case OS_KEY_RIGHT:
        case OS_KEY_UP:
        {
            IDnStopHover(dlg);
            // While a button is held down the focus stays where it is.
            if (DnDlgFindByState(dlg, DN_STATE_PRESSED))
                break;
            // Tab takes its direction from the Shift state kept in m_shift; Left and Up go back,
            // Right and Down go forward.
            const bool backwards = key == OS_KEY_TAB ? dlg->m_shift : (key == OS_KEY_LEFT || key == OS_KEY_UP);
            DnDlgMoveFocus(dlg, 1, backwards);
            break;
        }
        default: break;
    }
}

} // namespace

DnDlg::DnDlg() = default;

DnDlg::~DnDlg()
{
    // After an earlier DnDlgDestroy the list is empty and m_created is false, so the native window
    // isn't destroyed twice.
    DnDlgDestroy(this);
}

void DnDlg::RepaintIfDirty()
{
    if (!m_dirty)
        return;
    // Cleared before the repaint, so that a change made during it marks the dialog dirty again and
    // isn't lost.
    m_dirty = false;
    OsWindowRepaint(this);
}

// The handlers change control states and set m_dirty; OnEvent repaints once afterwards. Commands
// are sent from inside this call, when a key or the mouse button is released.
void DnDlg::HandleMessage(const OsMsg& msg)
{
    switch (msg.type)
    {
        case OS_MSG_DEVICE_CHANGE:
            if (msg.code == 1)
                OnDeviceArrival();
            break;
        case OS_MSG_KEY_DOWN: IDnKeyDown(this, msg.code); break;
        case OS_MSG_KEY_UP:
            // Press and release are matched by the pressed state, not by the key, so the release
            // of any of these keys activates the pressed button.
            if (msg.code == OS_KEY_SHIFT)
                m_shift = false;
            else if (msg.code == OS_KEY_ENTER || msg.code == OS_KEY_NUMPAD_ENTER || msg.code == OS_KEY_SPACE)
                IDnActivate(this, DnDlgFindByState(this, DN_STATE_PRESSED | DN_STATE_PRESSABLE));
            break;
        // Once the window has lost the focus, the release of Shift may go to another window, which
        // would leave m_shift stuck on.
        case OS_MSG_KILL_FOCUS: m_shift = false; break;
        case OS_MSG_BUTTON_DOWN:
        {
            IDnStopHover(this);
            if (msg.code != OS_BUTTON_LEFT)
                break;
            DnCtl* ctl = DnDlgFindAt(this, msg.x, msg.y);
            // Only what can be pressed is pressed: a click on a picture or a text sends nothing.
            if (ctl && (ctl->m_state & DN_STATE_PRESSABLE))
                IDnPress(this, ctl);
            break;
        }
        case OS_MSG_MOUSE_MOVE:
        {
            DnCtl* hovered = DnDlgFindByState(this, DN_STATE_HOVERED);
            DnCtl* under = IDnHoverTarget(this, msg.x, msg.y);
            // Moves within one control end here and don't restart the timer, so the delay counts
            // from the moment the pointer enters the control.
            if (hovered == under)
                break;
            // The bit is taken from the old control before the new one gets it, so at most one
            // control is hovered.
            if (hovered)
                hovered->m_state &= ~DN_STATE_HOVERED;
            if (under)
            {
                under->m_state |= DN_STATE_HOVERED;
                OsWindowSetTimer(this, DN_DLG_HOVER_MS);
            }
            else
                IDnStopHover(this);
            m_dirty = true;
            break;
        }
        case OS_MSG_BUTTON_UP:
            // Over an empty place or another control this sends no command, but IDnActivate still
            // releases the pressed button.
            if (msg.code == OS_BUTTON_LEFT)
                IDnActivate(this, DnDlgFindAt(this, msg.x, msg.y));
            break;
        case OS_MSG_TIMER:
        {
            // Stopping the timer first makes it fire once for each hover.
            IDnStopHover(this);
            DnCtl* hovered = DnDlgFindByState(this, DN_STATE_HOVERED);
            // The hover moves an existing focus and doesn't create one: nothing happens when no
            // control is focused or the hovered one already is.
            if (hovered && !(hovered->m_state & DN_STATE_FOCUSED) && DnDlgFindByState(this, DN_STATE_FOCUSED))
                IDnFocus(this, hovered, IDnDefaultButton(this));
            break;
        }
        default: break;
    }
}

void DnDlg::Paint(const DnSurface& s)
{
    for (unsigned i = 0; i < m_count; ++i)
        m_controls[i]->Draw(s);
}

void DnDlg::OnIdle()
{
    // Picks up changes made outside message handling, such as DnDlgSetControlData, which sets
    // m_dirty without repainting.
    RepaintIfDirty();
}

void DnDlg::OnEvent(const OsMsg& msg)
{
    HandleMessage(msg);
    // A command may have called DnDlgDestroy, which clears m_created, so this is checked before
    // painting. The DnDlg object itself must outlive HandleMessage, since its members are read
    // here.
    if (m_created && OsWindowGetHandle(this))
        RepaintIfDirty();
}

void DnDlg::OnPaint(uint8_t* pixels, unsigned width, unsigned height)
{
    unsigned pixelWidth, pixelHeight;
    OsWindowGetPixelSize(this, &pixelWidth, &pixelHeight);
    // The bitmap's width serves as the stride, while the drawn size is the smaller of window and
    // bitmap: a 900-pixel window in a 1024-pixel bitmap is drawn 900 wide with stride 1024.
    const DnSurface surface = {pixels,
                               width,
                               pixelWidth < width ? pixelWidth : width,
                               pixelHeight < height ? pixelHeight : height,
                               m_baseWidth,
                               m_baseHeight,
                               this};
    Paint(surface);
}

void DnDlgCreate(DnDlg* dlg, const char* title, unsigned width, unsigned height, unsigned options)
{
    // A dialog must go through DnDlgDestroy before it is created again.
    ASSERT(!dlg->m_created);
    OsWindowCreate(dlg, title, width, height, (options & DN_DLG_CLOSE_BOX) != 0);
    dlg->m_created = true;
    dlg->m_baseWidth = width;
    dlg->m_baseHeight = height;
    // Fonts are stored by size, then style, and DnDlgGetFont computes the same index: size 2 in
    // bold is 2 * 3 + 1 = 7.
    for (unsigned size = 0; size < DN_DLG_FONT_SIZES; ++size)
        for (unsigned style = 0; style < DN_DLG_FONT_STYLES; ++style)
            dlg->m_fonts[size * DN_DLG_FONT_STYLES + style] =
                OsWindowAddFont(dlg, kDnFontHeights[size], style == 1, style == 2);
    dlg->m_dirty = true;
}

void DnDlgAddControls(DnDlg* dlg, std::initializer_list<DnCtl*> controls)
{
    const unsigned needed = dlg->m_count + (unsigned)controls.size();
    if (needed > dlg->m_capacity)
    {
        // Starts at 16 and doubles until the new controls fit: 40 controls in an empty list lead
        // through 32 to 64.
        unsigned capacity = dlg->m_capacity ? dlg->m_capacity * 2 : 16;
        while (capacity < needed)
            capacity *= 2;
        dlg->m_controls = (DnCtl**)REALLOC(dlg->m_controls, capacity * sizeof(DnCtl*));
        dlg->m_capacity = capacity;
    }
    for (DnCtl* ctl : controls)
    {
        ASSERT(ctl);
        dlg->m_controls[dlg->m_count++] = ctl;
    }
    // Start 0 leaves the focus alone when a focusable control already has it, so adding more
    // controls later doesn't move it. The call also makes the dialog dirty.
    DnDlgMoveFocus(dlg, 0, false);
}

void DnDlgClearControls(DnDlg* dlg)
{
    // The count drops before the delete, so the list no longer includes a control while its
    // destructor runs. The array stays allocated for the next controls.
    while (dlg->m_count)
        delete dlg->m_controls[--dlg->m_count];
    dlg->m_dirty = true;
}

void DnDlgDestroy(DnDlg* dlg)
{
    DnDlgClearControls(dlg);
    MemFree(dlg->m_controls);
    dlg->m_controls = nullptr;
    dlg->m_capacity = 0;
    // The window is destroyed only if it was created; resetting the flag lets DnDlgCreate pass its
    // assertion again.
    if (dlg->m_created)
    {
        OsWindowDestroyData(dlg);
        dlg->m_created = false;
    }
    dlg->m_dirty = false;
    dlg->m_shift = false;
}

void DnDlgSetControlData(DnDlg* dlg, uint32_t id, const void* bytes, unsigned count)
{
    DnCtl* ctl = nullptr;
    for (unsigned i = 0; i < dlg->m_count && !ctl; ++i)
        if (dlg->m_controls[i]->m_id == id)
            ctl = dlg->m_controls[i];
    ASSERT_TEXT(ctl, "control");
    DnCtlSetData(ctl, bytes, count);
    dlg->m_dirty = true;
}

void DnDlgSetControlText(DnDlg* dlg, uint32_t id, const char* text)
{
    // The added 1 counts the terminator, so the stored text stays terminated.
    DnDlgSetControlData(dlg, id, text, StrLenAnsi(text) + 1);
}

DnCtl* DnDlgFindByState(DnDlg* dlg, uint32_t mask)
{
    // All bits of the mask must be set; a mask of 0 would match the first control.
    for (unsigned i = 0; i < dlg->m_count; ++i)
        if ((dlg->m_controls[i]->m_state & mask) == mask)
            return dlg->m_controls[i];
    return nullptr;
}

DnCtl* DnDlgFindAt(DnDlg* dlg, int32_t x, int32_t y)
{
    // Runs backwards because later controls are painted over earlier ones.
    for (unsigned i = dlg->m_count; i-- > 0;)
        if (IDnContains(dlg->m_controls[i], x, y))
            return dlg->m_controls[i];
    return nullptr;
}

void DnDlgCenterRect(DnRect* out, const DnRect& area, int32_t width, int32_t height, int32_t windowWidth,
                     int32_t windowHeight)
{
    DnRect r;
    // A width larger than the area gives an overhang on both sides: 140 in an area from 0 to 100
    // runs from -20 to 120. The steps below move it to 0 to 140, and a window 130 wide cuts it at
    // 130.
    r.left = area.left + (area.right - area.left - width) / 2;
    r.top = area.top + (area.bottom - area.top - height) / 2;
    r.right = r.left + width;
    r.bottom = r.top + height;
    // Moved right or down into the window, then clipped at its far edges.
    if (r.left < 0)
    {
        // Must come before r.left is set to 0, since it shifts the right edge by the negative left
        // value.
        r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0)
    {
        r.bottom -= r.top;
        r.top = 0;
    }
    if (r.right > windowWidth)
        r.right = windowWidth;
    if (r.bottom > windowHeight)
        r.bottom = windowHeight;
    *out = r;
}

unsigned DnDlgGetFont(DnDlg* dlg, uint32_t flags)
{
    unsigned size = 0;
    // When several size flags are set the largest wins, and underlining wins over bold, as no font
    // has both.
    if (flags & DN_TEXT_SIZE3)
        size = 3;
    else if (flags & DN_TEXT_SIZE2)
        size = 2;
    else if (flags & DN_TEXT_SIZE1)
        size = 1;
    const unsigned style = (flags & DN_TEXT_UNDERLINE) ? 2 : ((flags & DN_TEXT_BOLD) ? 1 : 0);
    return size * DN_DLG_FONT_STYLES + style;
}

// One pass over the list finds the default button, the first and last focusable controls and the
// new focus, and clears the old marks on the way.
void DnDlgMoveFocus(DnDlg* dlg, int start, bool backwards)
{
    DnCtl* defaultButton = nullptr;
    DnCtl* firstFocusable = nullptr;
    DnCtl* lastFocusable = nullptr;
    DnCtl* chosen = nullptr;
    DnCtl* previousFocusable = nullptr;
    bool afterFocused = false;
    for (unsigned i = 0; i < dlg->m_count; ++i)
    {
        DnCtl* ctl = dlg->m_controls[i];
        // Both bits are read before the end of the loop body clears the focus, as the choice
        // depends on the old state.
        const bool focusable = ctl->m_state & DN_STATE_FOCUSABLE;
        const bool focused = ctl->m_state & DN_STATE_FOCUSED;
        if (!defaultButton && (ctl->m_state & DN_STATE_DEFAULT) && (ctl->m_state & DN_STATE_PRESSABLE))
            defaultButton = ctl;
        if (focusable)
        {
            if (!firstFocusable)
                firstFocusable = ctl;
            lastFocusable = ctl;
        }
        if (!chosen)
        {
            if (!start && focused && focusable)
                chosen = ctl;
            else if (start && focused)
            {
                // Going back, the choice is the last focusable control seen before this one. It is
                // null when there is none, and the wrap after the loop then applies.
                if (backwards)
                    chosen = previousFocusable;
                else
                    afterFocused = true;
            }
            else if (start && afterFocused && focusable)
                chosen = ctl;
        }
        // Updated after the choice, otherwise moving backwards would pick the focused control
        // itself.
        if (focusable)
            previousFocusable = ctl;
        ctl->m_state &= ~(DN_STATE_FOCUSED | DN_STATE_HIGHLIGHTED);
    }
    // Wraps around at the ends: with A, B and C focusable, forward from C leads to A and backward
    // from A to C. It also covers a list in which nothing had the focus.
    if (!chosen)
        chosen = backwards ? lastFocusable : firstFocusable;
    // Without a focusable control the default button is still highlighted, so Enter can press it.
    if (!chosen)
    {
        if (defaultButton)
            defaultButton->m_state |= DN_STATE_HIGHLIGHTED;
        dlg->m_dirty = true;
        return;
    }
    IDnFocus(dlg, chosen, defaultButton);
}
