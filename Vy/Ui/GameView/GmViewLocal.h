// Shared by the game view's own files only.
#pragma once

#include "Vy/Ui/GameView/GmView.h"

struct FrameKeyMsg;
struct FrameMouseMsg;

// Floating windows (GmViewDialog.cpp).
void GmViewDialogsReopen(unsigned view);
void GmViewDialogsKeyRemap(unsigned view);

// The player's keys and pointer on the world: only the movement and camera input so far
// (GmViewInput.cpp).
void GmViewInputRegister(unsigned view);
uintptr_t GmViewInputKey(unsigned view, uint32_t msgId, const FrameKeyMsg& key);
uintptr_t GmViewInputMouse(unsigned view, uint32_t msgId, const FrameMouseMsg& mouse);
void GmViewInputReset();
// The notifications of the view's children: windows, shortcuts, touch controls, buttons.
struct FrameNotifyMsg;
void GmViewOnNotify(unsigned view, const FrameNotifyMsg& msg);
