// The patcher's windows, built from the download dialog (DnDlg.h): the install-choice window
// shown when an installed copy exists elsewhere, the install window of the installer, and the
// large patch window shown while an installed client updates itself and fetches content.
//
// The install and patch windows are the patcher's views (IDnPatchView, DnUi.h): once per round of
// its loop the patcher passes the file client's state and the progress tracker's figures
// (DnTrack.h) to Update and ends the loop when Update answers 0 (the window was closed or a
// failure acknowledged). The patcher owns the tracking: it starts it when it opens a window and
// stops it (with the archive's final flush) when it deletes one; the windows only show the
// figures. The windows read the time from the window layer's clock (OsWindowGetTimeMs), so that
// tests drive them with the offscreen backend's clock.
//
// Everything runs on the patcher's thread, which pumps the windows; nothing here locks.
#pragma once

#include "Vy/Download/DnDlg.h"
#include "Vy/Download/DnUi.h"

#define DN_SPLASH_TITLE "Orrendel Quenmar"

// Deleting a window destroys its dialog.
class DnSplashWindow : public DnDlg, public IDnPatchView
{
public:
    void ShowInstallFailure() override {}
    void Repaint() override;

protected:
    char m_failure[1024] = {}; // the message a failure view shows
};

// The install-choice window: `answer` is -1 until a command: 0 run from the current location,
// 1 reinstall, 2 uninstall. When uninstalling, only the reinstall and uninstall links show.
class DnInstallChoiceWindow : public DnDlg
{
public:
    void OnCommand(uint32_t id) override;
    int m_answer = -1;
};
void DnInstallChoiceCreate(DnInstallChoiceWindow* window, const char* installPath, bool uninstall);

// What the install window asks of the installation: the registered install path (1 and the
// path, else 0; a registered path skips the folder view), checking and creating the chosen folder
// (1 when it can be used) and the folder chooser (1 when a folder was chosen). Null members use
// the OS layer's (InGetInstallPath, InFolderValidate, InFolderBrowse).
struct DnInstallHost
{
    int (*getInstallPath)(unsigned chars, char16_t* path);
    int (*checkFolder)(char16_t* folder, unsigned chars);
    int (*browseFolder)(char16_t* folder, unsigned chars);
};

// Install window states: 0 new, 1 connecting, 2 choosing the folder, 3 folder accepted, 4
// downloading, 5 connection failure, 6 install failure, 7 failure acknowledged.
enum : unsigned
{
    DN_INSTALL_NEW = 0,
    DN_INSTALL_CONNECTING = 1,
    DN_INSTALL_FOLDER = 2,
    DN_INSTALL_ACCEPTED = 3,
    DN_INSTALL_DOWNLOADING = 4,
    DN_INSTALL_CONNECT_FAILED = 5,
    DN_INSTALL_FAILED = 6,
    DN_INSTALL_DONE = 7,
};

class DnInstallWindow : public DnSplashWindow
{
public:
    void OnCommand(uint32_t id) override;
    int Update(unsigned fileCliState, const DownloadTrackInfo& progress) override;
    // In the downloading view, once the folder was accepted.
    bool IsReadyForExecutable() override;
    // The install-failure view (the executable could not be installed).
    void ShowInstallFailure() override;
    // The install-failure view with the message.
    void ShowFailure(const char* message) override;

    DnInstallHost m_host = {};
    unsigned m_state = DN_INSTALL_NEW;
    char16_t m_folder[260] = {}; // the install folder, changed by the user
    char16_t* m_accepted = nullptr; // receives the folder once it was accepted
    unsigned m_acceptedChars = 0;
    uint32_t m_lastFraction = ~0u;
    // The connecting animation.
    bool m_animating = false;
    uint32_t m_startMs = 0;
    uint32_t m_connectedMs = 0;
    bool m_connected = false;
};
// folder (chars units) is the patcher's install folder: shown first, and given the folder the
// user accepted once the window is ready for the executable.
void DnInstallCreate(DnInstallWindow* window, char16_t* folder, unsigned chars, const DnInstallHost& host);

// Patch window states: 0 new, 1 showing progress, 2 a failure shown, 3 failure acknowledged.
enum : unsigned
{
    DN_PATCH_NEW = 0,
    DN_PATCH_PROGRESS = 1,
    DN_PATCH_FAILED = 2,
    DN_PATCH_DONE = 3,
};

class DnPatchWindow : public DnSplashWindow
{
public:
    void OnCommand(uint32_t id) override;
    int Update(unsigned fileCliState, const DownloadTrackInfo& progress) override;
    // Once its view is built, until a failure shows.
    bool IsReadyForExecutable() override;
    // The failure view with the message instead of the connection failure's.
    void ShowFailure(const char* message) override;

    unsigned m_state = DN_PATCH_NEW;
    bool m_halved = false; // the screen is too small for 1280 x 800: every number halved
    bool m_updated = false;
    uint32_t m_lastChange = 0;
    uint32_t m_lastMs = 0;
};
// 1280 x 800, or 640 x 400 when the screen (at its DPI scale) cannot hold that.
void DnPatchCreate(DnPatchWindow* window);
