// The download error window: start-up failures that come before the game's own interface exists
// (another copy running, an archive that cannot be opened) shown in a small native window of
// the download front end, with the caller waiting until the user acknowledges it.
//
// Runs on the start-up thread, which it blocks: it pumps the window itself with 10 ms sleeps
// (ExeSleep, so never on an I/O worker). The message is also logged; where no window can be
// shown (no X display) it goes to the terminal instead.
#pragma once

// Shows the 8-bit message (a heading, "\n\n", the body) with an OK button; returns when OK is
// pressed or the window is closed.
void DownloadShowError(const char* message);
