// Crash reports: where they go and how they are written. ErrAssertFail (Base/Rtl/Err.h) hands a
// failed assertion to the report written here; the process then ends.
#pragma once

#include "Base/Rtl/Types.h"

// The crash log "Tessaryn.log" lives in the crash-log folder: the program's folder until
// ErrSetLogFolder sets it (once; later calls are ignored). The folder is created.
void ErrSetLogFolder(const char16_t* path);
void ErrGetLogFolder(char16_t* dst, unsigned dstChars);

// Restores the start-up state (no staged sections, folder unset). Tests only.
void ErrResetForTests();

// Hides the active window when it is a top-most pop-up and drops its top-most state, so that an
// error window shown next is not covered by a full-screen game window.
void OsHideTopmostPopup();
