// The patcher's user interface: everything the patcher, the archive opening and the disc install
// show or ask, behind one table of procedures. The download windows (native windows, DnSplash.h,
// DnError.h and DnArchiveWin.h) provide one table, which the start installs when an X display
// can be opened; the terminal provides another, which writes progress lines and messages to
// standard error and asks nothing (a failure is acknowledged at once, the installer takes the
// folder it was given, a missing disc gives up). Without a table set, the terminal's is used.
//
// Every call comes from the thread running the patcher (the client's interactive context, or
// the main thread during start-up); a window is pumped by the calls that use it.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vy/Download/DnTrack.h"

// An open patcher window: the patch window of an installed client, or the installer's window.
// Deleting it closes it.
class IDnPatchView
{
public:
    virtual ~IDnPatchView() = default;
    // One round of the patcher loop with the file client's state (EFileCliState) and the
    // tracker's figures; handles the window's messages. 0 ends the loop: the window was closed,
    // or the user acknowledged a failure (a state above 3 shows the connection failure).
    virtual int Update(unsigned fileCliState, const DownloadTrackInfo& progress) = 0;
    // The new executable may be written now (the installer: once its folder was accepted).
    virtual bool IsReadyForExecutable() = 0;
    // The installer could not write the program: shows why, until the user acknowledges it.
    virtual void ShowInstallFailure() = 0;
    // A failure that ends the patch (the archive cannot be written: a full disk): shows the
    // 8-bit message (a heading, "\n\n", the body) in the failure view until the user
    // acknowledges it; Update answers 0 from then on.
    virtual void ShowFailure(const char* message) = 0;
    virtual void Repaint() = 0;
};

// The window of the install from disc.
class IDnDiscView
{
public:
    virtual ~IDnDiscView() = default;
    virtual void SetProgress(unsigned percent) = 0; // 0-100
    // Handles the pending window messages: false once the window was closed.
    virtual bool Pump() = 0;
    // Asks for the disc numbered `disc`: 1 when it is in, 0 when the user gave up.
    virtual int AskForDisc(unsigned disc) = 0;
};

struct DnUi
{
    // The patch window (1280 x 800, halved on a small screen).
    IDnPatchView* (*openPatch)();
    // The installer's window; installFolder (chars units) is where it installs, and the user may
    // pick another.
    IDnPatchView* (*openInstall)(char16_t* installFolder, unsigned chars);
    // An installed copy exists at installPath: 0 run it, 1 reinstall here, 2 uninstall, 3 closed.
    int (*installChoice)(const char16_t* installPath, int uninstall);
    // A start-up failure (8-bit text in the user's language, a heading, "\n\n" and the body),
    // shown until the user acknowledges it.
    void (*showError)(const char* message);
    // The archive being repaired: shown while done differs from total, closed when they meet.
    void (*repairProgress)(uint64_t done, uint64_t total);
    IDnDiscView* (*openDiscInstall)();
};

// The table in use from now on (null: the terminal's).
void DownloadSetUi(const DnUi* ui);
const DnUi* DownloadGetUi();
const DnUi* DownloadTerminalUi();
// The download windows' table; the windows wait for the user.
const DnUi* DownloadWindowUi();
// The start's choice: the windows' table when an X display can be opened (1), else the
// terminal's stays (0).
int DownloadUiStartup();
