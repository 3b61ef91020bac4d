// Joins the dialog module to the interface's start: the game menu's class on the root frame and
// the error dialogs and message boxes of the Game frame. Once, at start-up, before the root is
// created.
#pragma once

void UiDialogRegister();
