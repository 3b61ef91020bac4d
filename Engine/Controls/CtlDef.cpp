// The default procedures of controls and dialogs, and Tab-key focus movement.
#include "Engine/Controls/Ctl.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameInput.h"

#include "Base/Os/OsInput.h"
#include "Base/Rtl/Err.h"
#include "Engine/Event/Event.h"

namespace
{

// A frame is offered to a focus visitor if it has CtlDefProc among its classes, is visible, and
// neither it nor an ancestor is disabled.
bool IIsCandidate(unsigned frameId)
{
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledInTree(frameId) &&
           FrameIsVisible(frameId);
}

// The search starts at the parent, so a dialog does not count as its own. The result is 0 outside
// a dialog, where CtlDefProc then leaves Tab alone.
unsigned IFindDialog(unsigned frameId)
{
    for (unsigned id = FrameGetParent(frameId); id; id = FrameGetParent(id))
        if (FrameHasClass(id, CtlDefDlgProc))
            return id;
    return 0;
}

// The focus moves into the dialog from its first child unless it is already there.
void IFocusIntoDialog(unsigned dialogId, bool always)
{
    const unsigned focus = FrameGetFocus();
    if (!always && focus && (focus == dialogId || FrameIsAncestor(dialogId, focus)))
        return;
    // Without CTL_FOCUS_SKIP_START the first child and its subtree are tried as well. A dialog
    // without children leaves the focus where it is.
    if (const unsigned first = FrameGetRelative(dialogId, FRAME_REL_FIRST_CHILD, 0))
        CtlDefFindFocus(first, 0, CtlDefTabStopFocus, 0);
}

} // namespace

uintptr_t CtlDefProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_ELEMENT:
            if (((const FrameElementMsg*)wparam)->element == 0)
                return 0;
            break;
        case FRAME_MSG_CLASS_CREATE:
            ((FrameClassCreateMsg*)wparam)->baseProc = FrameDefaultElementProc;
            return 0;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(FrameHasClass(hdr.frameId, CtlDefProc),
                        "FrameHasClass(frameId, CtlDefProc)");
            break;
        case FRAME_MSG_KEY_DOWN:
        {
            const FrameKeyMsg* key = (const FrameKeyMsg*)wparam;
            // Tab together with other modifiers, such as Ctrl, moves nothing. In each case the key
            // still goes on to FrameDefProc.
            if (key->key == OS_KEY_TAB && IFindDialog(hdr.frameId))
            {
                if (key->modifiers == EVENT_MOD_SHIFT)
                    CtlDefFindFocus(hdr.frameId, CTL_FOCUS_BACKWARD | CTL_FOCUS_SKIP_START,
                                    CtlDefTabStopFocus, 0);
                else if (key->modifiers == 0)
                    CtlDefFindFocus(hdr.frameId, CTL_FOCUS_SKIP_START, CtlDefTabStopFocus, 0);
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN:
            if (((const FrameMouseMsg*)wparam)->button == FRAME_MOUSE_BUTTON_LEFT &&
                FrameTestStyles(hdr.frameId, CTL_STYLE_TAB_STOP))
                FrameSetFocus(hdr.frameId);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

uintptr_t CtlDefDlgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam)
{
    switch (hdr.msgId)
    {
        case FRAME_MSG_POPUP_ACTIVATE:
            if (wparam)
                IFocusIntoDialog(hdr.frameId, false);
            break;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(FrameHasClass(hdr.frameId, CtlDefDlgProc),
                        "FrameHasClass(frameId, CtlDefDlgProc)");
            break;
        case FRAME_MSG_ENABLE:
            CtlDefEnableChildren(hdr.frameId, wparam != 0);
            break;
        case FRAME_MSG_FOCUS:
            if (wparam)
            {
                // The dialog itself took the focus: pass it to the first tab stop, or to nobody.
                IFocusIntoDialog(hdr.frameId, true);
                // Moving the focus runs other frames' handlers, which may destroy the dialog, so
                // it is checked before use. If it still has the focus, no tab stop was found.
                if (FrameIsValid(hdr.frameId) && FrameGetFocus() == hdr.frameId)
                    FrameSetFocus(0);
            }
            break;
        case FRAME_MSG_MOUSE_DOWN:
            IFocusIntoDialog(hdr.frameId, false);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Visits children before their parent and returns 1 to end the search, either because the visitor
// accepted a frame or because stopId was reached; callers can't tell which. The stop frame itself
// is not visited. A stopId of 0 matches no frame, so the whole subtree is walked.
uintptr_t CtlDefVisitSubtree(unsigned frameId, unsigned stopId, unsigned firstRelation,
                             unsigned nextRelation, CtlFocusVisitor visitor, uintptr_t user)
{
    if (frameId == stopId)
        return 1;
    for (unsigned child = FrameGetRelative(frameId, firstRelation, 0); child;
         child = FrameGetRelative(frameId, nextRelation, child))
        if (CtlDefVisitSubtree(child, stopId, firstRelation, nextRelation, visitor, user))
            return 1;
    if (IIsCandidate(frameId))
        return visitor(frameId, user) ? 1 : 0;
    return 0;
}

// Walks from startId through its siblings, each with its subtree, climbs out of nested groups and
// wraps around at the nearest dialog. With children A, B, C and a forward search from B that skips
// the start, it tries C, then A, and ends on meeting B again.
void CtlDefFindFocus(unsigned startId, uint32_t flags, CtlFocusVisitor visitor, uintptr_t user)
{
    ASSERT_TEXT(startId, "frameId");
    const bool backward = (flags & CTL_FOCUS_BACKWARD) != 0;
    const unsigned first = backward ? FRAME_REL_LAST_CHILD : FRAME_REL_FIRST_CHILD;
    const unsigned next = backward ? FRAME_REL_PREV_SIBLING : FRAME_REL_NEXT_SIBLING;
    if (!(flags & CTL_FOCUS_SKIP_START) &&
        CtlDefVisitSubtree(startId, 0, first, next, visitor, user))
        return;
    unsigned current = startId;
    for (;;)
    {
        const unsigned parent = FrameGetParent(current);
        // The top was reached without passing a dialog: there is nothing to wrap around in, so the
        // search ends with the focus unchanged.
        if (!parent)
            return;
        unsigned sibling = FrameGetRelative(parent, next, current);
        if (!sibling)
        {
            if (!FrameHasClass(parent, CtlDefDlgProc))
            {
                current = parent; // climbing out: the parent itself is not visited
                continue;
            }
            sibling = FrameGetRelative(parent, first, 0); // wrap around inside the dialog
            ASSERT_TEXT(sibling, "frameId");
        }
        if (sibling == startId)
            return;
        // After climbing out of a group the walk comes back to that group, not to startId itself.
        // Passing startId as the stop ends the search there; without it the walk would circle
        // forever when no frame accepts.
        for (unsigned child = FrameGetRelative(sibling, first, 0); child;
             child = FrameGetRelative(sibling, next, child))
            if (CtlDefVisitSubtree(child, startId, first, next, visitor, user))
                return;
        if (IIsCandidate(sibling) && visitor(sibling, user))
            return;
        current = sibling;
    }
}

// Returning 0 lets the search go on to the next candidate; 1 ends it with the focus set here.
uintptr_t CtlDefTabStopFocus(unsigned frameId, uintptr_t)
{
    if (!FrameTestStyles(frameId, CTL_STYLE_TAB_STOP))
        return 0;
    FrameSetFocus(frameId);
    return 1;
}

void CtlDefEnableChildren(unsigned frameId, bool enabled)
{
    for (unsigned child = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frameId, FRAME_REL_NEXT_SIBLING, child))
    {
        // A popup keeps its own enabled state, and so does everything below it.
        if (FrameTestStyles(child, FRAME_STYLE_POPUP))
            continue;
        FrameEnable(child, enabled);
        CtlDefEnableChildren(child, enabled);
    }
}
