// Screenshot files: the next free name in the "Screens" folder below a data folder, numbered
// "vy001.jpg" to "vy999.jpg". The number after the largest one present is taken; past 999 the
// lowest free number is. A three-character stem that is not a number counts as 0.
//
// Taking a shot is two steps. UiScreenshotBegin (the key press) hides the cursor, and the
// interface when asked, and raises the detail (full model detail, the best reflections, terrain,
// shadows and textures); UiScreenshotCapture (after the next drawn frame, frame message 82) reads
// the screen back, writes it as JPEG ("vyNNN.jpg"), or as BMP with the "bmp" parameter or when the
// JPEG write fails, tells the chat (channel 10: text 1862 with the path, or 1863 when no file
// name was free) and puts every setting back. A press while a shot waits does nothing.
//
// UiScreenshotMakePath: file-system calls only, any thread; the two steps: interface thread.
#pragma once

#include "Base/Rtl/Types.h"

// 1 with the path (the folder made when missing), 0 when the folder cannot be made or every
// number is taken.
void UiScreenshotBegin(bool hideInterface);
// Writes the shot; false when no file was written.
bool UiScreenshotCapture();
bool UiScreenshotIsWaiting();

int UiScreenshotMakePath(const char16_t* dataFolder, unsigned chars, char16_t* path);
