// Shared by the root frame's files only: the root's duties, each in a file of its own.
//   UiRootUrl.cpp    the confirmation before a web address opens (child 8), UiOpenUrlNow
//   UiRootLeave.cpp  the leave prompt (child 9) and its stored value
//   UiRootNotice.cpp the play-time notice in the chat and the rating notice (child 6)
//   UiRootDuties.cpp the per-frame work, the scale on resize, the process-wide resources, the
//                    window's position and minimising
#pragma once

#include "Engine/Frame/Frame.h"

// ---- Dialogs ----------------------------------------------------------------------------------
// A message box of the root (styles: the message box's button and icon bits) replacing its child
// of that code; 0 when it could not be made. Captions are text ids; check 0: no check box.
unsigned IRootDialogCreate(unsigned rootId, uint32_t childCode, uint32_t styles,
                           const uint16_t* text, unsigned okText, unsigned cancelText,
                           unsigned checkText);

// ---- Web addresses ----------------------------------------------------------------------------
void IRootUrlRequest(unsigned rootId, const char* url);
// A notification of the confirmation dialog; true when it was one.
bool IRootUrlNotify(const FrameNotifyMsg& notify);

// ---- Leave prompt -----------------------------------------------------------------------------
void IRootLeavePrompt(unsigned rootId, uint32_t value);
uint32_t IRootLeaveValue();
bool IRootLeaveNotify(const FrameNotifyMsg& notify);
void IRootLeaveReset();

// ---- Notices ----------------------------------------------------------------------------------
// UI_MSG_PLAY_STATE {a, b}: the play-time check runs while either is non-zero.
void IRootPlayState(unsigned rootId, uint32_t a, uint32_t b);
void IRootPlayTimeCheck(unsigned rootId);
void IRootRatingStart(unsigned rootId);
void IRootRatingStop(unsigned rootId);
void IRootRatingCheck(unsigned rootId);

// ---- Process-wide resources and per-frame work ------------------------------------------------
// The native dialogs' caption and icons, the system cursors, the window-moved handler.
void IRootResourcesCreate();
void IRootResourcesDestroy();
// The screen changed size: the interface scale is chosen again.
void IRootScreenResized();
