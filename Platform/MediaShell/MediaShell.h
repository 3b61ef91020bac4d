// The media-centre shell, as a layer that records what was asked.
//
// This system has no media-centre shell of the desktop's own. The layer answers whether the
// machine counts as one (no, unless a test says so) and keeps the requests to open the shell in
// order (and logs them). Any thread; each call takes one lock.
#pragma once

#include "Base/Rtl/Types.h"

// Non-zero when the machine counts as a media centre.
int MediaShellIsPresent();
// Opens the shell (recorded); 1.
int MediaShellOpen();

// Times the shell was opened.
unsigned MediaShellGetOpenCount();
// Makes the machine count as a media centre or not, and forgets the requests. Tests only.
void MediaShellSetPresentForTests(int present);
