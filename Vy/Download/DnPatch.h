// The patcher: before the game starts, the client makes sure it is the servers' current
// executable and that the content of the main manifest is in the archive. It starts the file
// client, compares the servers' program file id with its own (writing and starting a new
// executable through the self-update hand-over when they differ), otherwise fetches manifest 0,
// and shows all of it in a window (DnUi.h). When the client runs as its own installer it does
// the same while installing into the folder the user picks. The headless patcher does the same
// in steps driven by an event timer, without windows.
//
// Both end as when no server can be reached once they have had no working file server for 60 s.
// A write to the archive that fails (a full disk) ends them: nothing more is fetched, the user is
// told what happened and where (window and terminal), the exit status becomes 1, and the files
// already flushed stay. Content counts as up to date only once the archive holds it on disk. A
// signal that asks the program to end (ExeQuit.h) ends the loop as a closed window does.
//
// All entries run on the client's interactive event context; the loop blocks it and handles the
// window itself, 10 ms a round.
#pragma once

#include "Base/Rtl/Types.h"

// Patch states of the headless patcher.
enum DownloadHeadlessState : unsigned
{
    DOWNLOAD_HEADLESS_CONNECTING = 0,
    DOWNLOAD_HEADLESS_EXECUTABLE = 1, // fetching the executable
    DOWNLOAD_HEADLESS_MANIFEST = 2,   // fetching the manifest's files
    DOWNLOAD_HEADLESS_PATCHED = 3,    // the new executable was written and started
    DOWNLOAD_HEADLESS_COMPLETE = 4,   // the content is up to date
    DOWNLOAD_HEADLESS_FAILED = 5,
};

// 1 to start the game, 0 to end. install: the client may run as the installer; image: fetch
// every file of the dependency table and end; update: install from disc first; arg: the restart
// argument of a new executable; fqdn: fully qualified host names.
int DownloadCheck(int install, int image, int update, int arg, int fqdn);
void DownloadHeadlessBegin(int image, int fqdn);
unsigned DownloadHeadlessStep();
// Writes the fetched executable beside the installed one and starts it.
void DownloadHeadlessPatch(int image);
// 1 when the executable of that file id was written (and started).
int DownloadWriteExecutable(uint32_t programFileId, int arg);
// The install-choice window: 0 run the installed copy, 1 reinstall here, 2 uninstall, 3 closed.
int DownloadShowInstallChoice(const char16_t* installPath, int uninstall, int arg);
// 1 when the process may install into the folder: the user can write it, or the system's
// administrator check passes (which may arrange a relaunch with more rights at exit).
int DownloadMayInstall(const char16_t* folder);
// Closes the patcher's window when one is still open.
void DownloadSplashClose();
// Tests: forgets the headless state and the patcher's window.
void DownloadPatchResetForTests();
// Tests: how long the patchers wait for a working file server before they say they cannot
// connect (0 restores 60 s).
void DownloadSetConnectLimitForTests(uint32_t ms);
