// Controls: frames whose top class is a control procedure. Every control procedure names
// CtlDefProc as its base (dialog-like containers CtlDefDlgProc), keeps a property block in its
// class instance slot from FRAME_MSG_CREATE to FRAME_MSG_DESTROY, answers control messages
// numbered from FRAME_MSG_EX, draws through element and text messages sent to its own top class
// (so a skin class stacked above it changes its look; the control's own answer is a plain
// fallback) and tells its parent about user actions by notifications from FRAME_NOTIFY_EX.
//
// This header holds what every control shares: the default procedures, Tab-key focus movement
// inside the nearest dialog, the enabled state of a dialog's children, and the senders of
// control messages, one per shape and number, which carry no checks.
//
// Threads: the interface thread only, like the frame system; nothing here locks.
#pragma once

#include "Engine/Frame/Frame.h"

// Once per process, by whoever starts the interface (and by tests), before the first control is
// made: the image control becomes the one the frame system's gamepad cursor shows and the
// marked-up text builds its keyword tables. CtlShutdown releases what the controls keep
// process-wide (tables, pools, the bullet image) and gives the frame system its stand-ins back.
void CtlStartup();
void CtlShutdown();

// The control takes the keyboard focus when clicked with the left button and is a stop of
// Tab-key focus movement.
constexpr uint32_t CTL_STYLE_TAB_STOP = 0x1000;

// Base of every control procedure: consumes element 0, moves the focus with Tab and Shift+Tab
// inside the nearest CtlDefDlgProc ancestor, focuses a tab stop clicked with the left button;
// everything else goes on to the frame system's base procedure.
uintptr_t CtlDefProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Base of dialog-like containers: hands the focus to the first tab stop inside when the dialog
// becomes the top popup, is clicked or gets the focus itself while the focus is elsewhere, and
// enables or disables its non-popup descendants with itself.
uintptr_t CtlDefDlgProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);

// Visits frames in focus order: forward is first child and next sibling, backward last child and
// previous sibling; children come before their parent, the walk wraps around inside the nearest
// dialog and never leaves it. A candidate has class CtlDefProc and is enabled up to its nearest
// popup and visible. The visitor returns non-zero to stop.
using CtlFocusVisitor = uintptr_t (*)(unsigned frameId, uintptr_t user);
constexpr uint32_t CTL_FOCUS_BACKWARD = 0x1;
constexpr uint32_t CTL_FOCUS_SKIP_START = 0x2; // the start frame's own subtree is not visited
void CtlDefFindFocus(unsigned startId, uint32_t flags, CtlFocusVisitor visitor, uintptr_t user);
// 1 when the walk must stop (the stop frame was reached or the visitor returned non-zero).
uintptr_t CtlDefVisitSubtree(unsigned frameId, unsigned stopId, unsigned firstRelation,
                             unsigned nextRelation, CtlFocusVisitor visitor, uintptr_t user);
// Gives the focus to a frame with CTL_STYLE_TAB_STOP: 1 then, else 0.
uintptr_t CtlDefTabStopFocus(unsigned frameId, uintptr_t user);
// FrameEnable on every descendant reached through children that are not popups.
void CtlDefEnableChildren(unsigned frameId, bool enabled);

// ---- Senders ----------------------------------------------------------------------------------
// Each sends one control message and returns the control's reply, or for a getter the 32-bit
// result word the control wrote through lparam. Controls answer a getter with
// *(uint32_t*)lparam = value. A "pair" sends the address of a two-word record as wparam.

struct CtlMsgPair
{
    uintptr_t first;  // a pointer, or the first value
    uintptr_t second; // a count, or the second value
};

uintptr_t CtlSendMsg84(unsigned frameId);
uintptr_t CtlSendMsg84Out(unsigned frameId, void* out);
uint32_t CtlGetMsg84(unsigned frameId);
uint32_t CtlGetMsg84OrZero(unsigned frameId);
// The reply word of message 84 itself (wparam and lparam 0).
uint32_t CtlGetMsg84Value(unsigned frameId);
uintptr_t CtlSendMsg85(unsigned frameId, uintptr_t value);
uint32_t CtlGetMsg85(unsigned frameId);
uintptr_t CtlSendMsg86(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg86NoArg(unsigned frameId);
uint32_t CtlGetMsg86(unsigned frameId);
uint32_t CtlGetMsg86OrZero(unsigned frameId);
uintptr_t CtlSendMsg87(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg87NoArg(unsigned frameId);
uintptr_t CtlSendMsg87Out(unsigned frameId, void* out);
uintptr_t CtlSendMsg87Pair(unsigned frameId, const void* pointer, uintptr_t count);
uint32_t CtlGetMsg87(unsigned frameId);
uintptr_t CtlSendMsg88(unsigned frameId, uintptr_t value);
uint32_t CtlGetMsg88(unsigned frameId, uintptr_t value);
uint32_t CtlGetMsg88NoArg(unsigned frameId);
uintptr_t CtlSendMsg89(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg90(unsigned frameId, uintptr_t value);
uint32_t CtlGetMsg90(unsigned frameId);
uintptr_t CtlSendMsg91(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg91Pair(unsigned frameId, uintptr_t first, uintptr_t second);
uint32_t CtlGetMsg91(unsigned frameId);
uintptr_t CtlSendMsg92(unsigned frameId, uintptr_t value);
uint32_t CtlGetMsg92(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg93(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg94(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg94NoArg(unsigned frameId);
// wparam points at the caller's float.
uintptr_t CtlSendMsg94ByRef(unsigned frameId, const float* value);
uintptr_t CtlSendMsg95(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg96(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg97(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg98(unsigned frameId, uintptr_t value);
uintptr_t CtlSendMsg100(unsigned frameId);
uintptr_t CtlSendMsg102(unsigned frameId, uintptr_t value);

// The scrolling view's messages count down from 0x7FFFFFFF.
constexpr uint32_t CTL_VIEW_MSG_HEADER_FRAME = 0x7FFFFFFF;
constexpr uint32_t CTL_VIEW_MSG_SCROLL_BAR2 = 0x7FFFFFFE;
constexpr uint32_t CTL_VIEW_MSG_PAGE_FRAME = 0x7FFFFFFC;
constexpr uint32_t CTL_VIEW_MSG_SCROLL_BAR3 = 0x7FFFFFFB;
uint32_t CtlViewGetHeaderFrame(unsigned frameId);
uintptr_t CtlViewGetScrollBar2Data(unsigned frameId, uint32_t record[4]);
uint32_t CtlViewGetPageFrame(unsigned frameId);
uintptr_t CtlViewGetScrollBar3Data(unsigned frameId, uint32_t record[4]);
