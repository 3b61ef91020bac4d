// Joins the dialog module to the interface's start: the game menu's class on the root frame, the
// error dialogs and message boxes of the Game frame and the skins of the root's message boxes.
// Once, at start-up, before the root is created.
#pragma once

void UiDialogRegister();
