// The alert: a small modal box that needs none of the game's graphics, for failures of 3-D output
// and of the graphics driver and for questions the graphics options ask when old video settings
// cannot be restored. It is a dialog of the download front end's window (DnDlg.h) with a message,
// a link to a web page of the program's address table, and an OK button or Yes and No buttons.
// The link minimises the game window, when a graphics device has one, and opens the page.
//
// Both calls block the calling thread and pump the box's native window until it is answered or
// its window is gone (closed, or never created: no display), then destroy it.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned ALERT_WIDTH = 600;
constexpr unsigned ALERT_HEIGHT = 200;

// Element ids (commands).
enum : uint32_t
{
    ALERT_ID_LINK = 1,
    ALERT_ID_OK = 2,
    ALERT_ID_YES = 2,
    ALERT_ID_NO = 3,
};

// Shows the 8-bit message with OK.
void AlertRunModal(const char* message, unsigned urlId);
// Shows the message and the question with Yes and No: 1 when Yes was chosen, else 0 (No, the
// window closed, or no window).
int AlertAskYesNo(const char* message, const char* question, unsigned urlId);

// Tests: called once the box is laid out and painted, before it waits for the user.
class DnDlg;
using AlertShownProc = void (*)(DnDlg* dlg);
void AlertSetShownProc(AlertShownProc proc);
