// Screenshot files: the next free name in the "Screens" folder below a data folder, numbered
// "vy001.jpg" to "vy999.jpg". The number after the largest one present is taken; past 999 the
// lowest free number is. A three-character stem that is not a number counts as 0.
//
// File-system calls only; any thread.
#pragma once

#include "Base/Rtl/Types.h"

// 1 with the path (the folder made when missing), 0 when the folder cannot be made or every
// number is taken.
int UiScreenshotMakePath(const char16_t* dataFolder, unsigned chars, char16_t* path);
