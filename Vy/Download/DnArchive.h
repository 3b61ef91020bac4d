// The client's data archive: the start-up that finishes a pending self-update, keeps a second
// copy of the client from running and opens the archives; the archive's reference count; and the
// install of content from installation discs (folders holding "CDROM.ini").
//
// The data archive is the product's short name with ".dat" in the program's folder, opened for
// writing (a damaged one is repaired while a window shows the progress); a read-only snapshot
// archive (".snapshot") beside it, when there is one, is searched after it. The archives stay
// open while anyone holds a reference; the last release flushes and closes them.
//
// Start-up and shutdown run on the main thread with no property context current; the rest on
// the client's event context. Windows go through the patcher's interface (DnUi.h).
#pragma once

#include "Base/Rtl/Handles.h"
#include "Base/Rtl/Types.h"

// Self-update hand-over, single-instance lock, archive: 1 to go on, 0 to end the program (the
// user has been told why, or another copy runs, or this process handed over to a new one).
int DownloadStartup();
// At program shutdown: closes the patcher's window, shuts the file client down, releases the
// archive and forgets the remembered requests.
void DownloadShutdown();

// Takes a reference; with open 1 also opens the archives when they are not open yet. 0 when
// they cannot be opened (the user was told).
int DownloadArchiveOpen(int open);
void DownloadArchiveRelease();
// Writes the archive's pending tables (final: the last flush of a tracking run).
void DownloadArchiveFlush(int final);
HArchive DownloadArchiveGetInterface();
HArchive DownloadArchiveGetSnapshot();

// Copies the installation discs named by the install registration into the archive: 1 when done
// or when there is nothing to install, 0 when the user gave up.
int DownloadInstallFromDisc();

// Tests: the folder of the archives instead of the program's (null: the program's again).
void DownloadSetFolderForTests(const char16_t* folder);
