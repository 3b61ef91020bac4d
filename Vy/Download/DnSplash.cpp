// The patcher's windows: install choice, install and patch.
#include "Vy/Download/DnSplash.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Install/Install.h"
#include "Base/Rtl/Str.h"
#include "Net/FileCli/FcProgress.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnTrack.h"

#include <cmath>

namespace
{

constexpr unsigned DN_SMALL_WIDTH = 512;
constexpr unsigned DN_SMALL_HEIGHT = 360;
constexpr unsigned DN_PATCH_WIDTH = 1280;
constexpr unsigned DN_PATCH_HEIGHT = 800;
constexpr uint32_t DN_PATCH_REFRESH_MS = 200;
constexpr uint32_t DN_CONNECT_MIN_MS = 750;     // the connecting bar shows at least this long
constexpr uint32_t DN_CONNECT_GLINT_MS = 500;   // the highlight's run once connected
constexpr uint32_t DN_SPLASH_CHARS = 260;

// Colours of the small windows.
constexpr uint32_t DN_GREY_TEXT = 0xFF464646;
constexpr uint32_t DN_LINK_FOCUSED = 0xFFE0E0E0;
constexpr uint32_t DN_BUTTON_FACE = 0xFFD4D0C8;
constexpr uint32_t DN_BLACK = 0xFF000000;
constexpr uint32_t DN_DARK_FRAME = 0xFF404040;
constexpr uint32_t DN_FAILURE_FILL = 0xF0804040;
constexpr uint32_t DN_WHITE = 0xFFFFFFFF;
// Stripes of mid greys, on which both the dark texts and the light focused links read.
constexpr uint32_t kDnChoiceStripes[] = {0xFFA6A39C, 0xFFA09D96, 0xFFA6A39C, 0xFF9A9790};
constexpr uint32_t kDnInstallStripes[] = {0xFFA3A6AB, 0xFF9DA0A5, 0xFFA3A6AB, 0xFF979A9F};

// Embedded texts.
enum : int
{
    DN_TXT_INSTALLED_AT = 0,
    DN_TXT_WHAT_NEXT = 1,
    DN_TXT_RUN = 3,
    DN_TXT_REINSTALL = 4,
    DN_TXT_UNINSTALL = 5,
    DN_TXT_CANNOT_CONNECT = 8,
    DN_TXT_CANNOT_INSTALL = 9,
    DN_TXT_CHANGE = 12,
    DN_TXT_OK = 13,
    DN_TXT_CONNECTING = 14,
    DN_TXT_CONNECTING_DOTS = 15,
    DN_TXT_DOWNLOADING_DOTS = 16,
    DN_TXT_DOWNLOADING_MB = 17,
    DN_TXT_DOWNLOADING_KB = 18,
    DN_TXT_DECOMPRESSING = 19,
    DN_TXT_LOADING = 20,
    DN_TXT_FAILED = 21,
    DN_TXT_FILE_LEFT = 22,
    DN_TXT_FILES_LEFT = 23,
};

// Control ids.
enum : uint32_t
{
    // These ids are the install window's. Controls that are not addressed again after they are
    // added carry id 0 there.
    DN_ID_GLINT = 1,
    DN_ID_CHANGE = 2,
    DN_ID_ACCEPT = 3,
    DN_ID_ACKNOWLEDGE = 4,
    DN_ID_BAR = 5,
    // The patch window has its own numbering, which overlaps the install window's: 2 is the Change
    // button there and the progress bar here. An id therefore means something only together with
    // the window whose handler or control call uses it.
    DN_ID_PATCH_SPLASH = 0,
    DN_ID_PATCH_LOGO = 1,
    DN_ID_PATCH_PROGRESS = 2,
    DN_ID_PATCH_STATUS = 3,
    DN_ID_PATCH_FILES = 4,
    DN_ID_PATCH_OK = 6,
};

constexpr DnRect kDnPictureRect = {415, 292, 495, 356};

const char* IText(int id)
{
    return ConstTxtEmbGet(id);
}

// The pattern and the banner that begin every 512 x 360 view.
void IAddBackground(DnDlg* dlg, const uint32_t* stripes, unsigned count)
{
    // Both small windows start a view with this, giving their own stripes. The banner's size is
    // read from its data instead of being fixed here, so the rectangle follows the picture.
    const uint8_t* banner = DnCtlGetBanner();
    unsigned width, height;
    DnCtlGetImageSize(banner, &width, &height);
    DnRect bannerRect;
    DnDlgCenterRect(&bannerRect, {28, 50, 488, 186}, (int32_t)width, (int32_t)height, DN_SMALL_WIDTH, DN_SMALL_HEIGHT);
    DnDlgAddControls(dlg, {new DnCtlPattern(0, {0, 0, DN_SMALL_WIDTH, DN_SMALL_HEIGHT}, count, stripes),
                           new DnCtlTiledImage(0, bannerRect, banner)});
}

DnCtl* IPicture()
{
    return new DnCtlTiledImage(0, kDnPictureRect, DnCtlGetPicture());
}

DnCtl* IIcon(const DnRect& rect)
{
    return new DnCtlTiledImage(0, rect, DnCtlGetIcon());
}

// The folder as the user's file system names it.
void IFolderAnsi(const char16_t* folder, char* out, unsigned chars)
{
    // The result is for showing only. The folder check, the browser and the copy handed back to
    // the patcher all work on the wide m_folder, so a character the 8-bit code page cannot hold
    // changes the label and not the place of installation.
    char16_t shown[MAX_PATH];
    ExePathToDisplay(folder, shown, arrsize(shown));
    StrToAnsi(out, shown, chars);
}

// The host's callback, when one is set, replaces the system's lookup. The two functions below
// follow the same pattern, so the window can run without touching the real installation or opening
// system dialogs.
int IGetInstallPath(const DnInstallHost& host, unsigned chars, char16_t* path)
{
    return host.getInstallPath ? host.getInstallPath(chars, path) : InGetInstallPath(chars, path);
}

// Non-zero lets the installation go on. Both variants get m_folder itself as a writable buffer
// with its size, not a constant copy.
int ICheckFolder(DnInstallWindow* window)
{
    if (window->m_host.checkFolder)
        return window->m_host.checkFolder(window->m_folder, arrsize(window->m_folder));
    return InFolderValidate(OsWindowGetHandle(window), arrsize(window->m_folder), window->m_folder);
}

// Non-zero means the folder view has to be drawn again from m_folder; on zero the caller leaves
// the view as it is.
int IBrowseFolder(DnInstallWindow* window)
{
    if (window->m_host.browseFolder)
        return window->m_host.browseFolder(window->m_folder, arrsize(window->m_folder));
    return InFolderBrowse(window->m_folder, arrsize(window->m_folder));
}

// ---- Install window views -------------------------------------------------------------------

void IInstallBegin(DnInstallWindow* w)
{
    DnDlgClearControls(w);
    IAddBackground(w, kDnInstallStripes, arrsize(kDnInstallStripes));
    // No bar value in use equals this, so the first value after a change of view counts as a
    // change and reaches the new bar. Without it a new bar could miss a value equal to the last
    // one of the old view.
    w->m_lastFraction = ~0u;
}

void IShowConnecting(DnInstallWindow* w)
{
    IInstallBegin(w);
    DnDlgAddControls(w, {new DnCtlText(0, {60, 298, 502, 326}, DN_GREY_TEXT, DN_TEXT_SIZE2, IText(DN_TXT_CONNECTING_DOTS)),
                         new DnCtlBar(DN_ID_BAR, {80, 330, 404, 334}, DN_GREY_TEXT)});
    w->m_state = DN_INSTALL_CONNECTING;
}

// Also the way back when the folder check refuses: the user sees the folder again and can change
// it or accept it once more. The whole view is rebuilt because the folder's text is fixed when its
// control is made.
void IShowFolder(DnInstallWindow* w)
{
    IInstallBegin(w);
    char folder[DN_SPLASH_CHARS];
    IFolderAnsi(w->m_folder, folder, arrsize(folder));
    DnDlgAddControls(w, {
        IPicture(),
        new DnCtlFill(0, {15, 230, 404, 254}, DN_BUTTON_FACE),
        new DnCtlFrame(0, {15, 230, 404, 254}, DN_DARK_FRAME),
        IIcon({22, 234, 38, 252}),
        new DnCtlText(0, {42, 234, 402, 252}, DN_BLACK, 0, folder),
        new DnCtlButton(DN_ID_ACCEPT, {417, 258, 496, 282}, DN_BUTTON_FACE, DN_BLACK, DN_STATE_DEFAULT, IText(DN_TXT_OK)),
        new DnCtlButton(DN_ID_CHANGE, {417, 230, 496, 254}, DN_BUTTON_FACE, DN_BLACK, 0, IText(DN_TXT_CHANGE)),
    });
    w->m_state = DN_INSTALL_FOLDER;
}

// Serves two states with the same look. In DN_INSTALL_ACCEPTED the folder is still to be checked
// by the next Update; in DN_INSTALL_DOWNLOADING it has passed, and only then is it copied into the
// caller's buffer. A null buffer skips the copy.
void IShowDownloading(DnInstallWindow* w, unsigned state)
{
    // The patcher writes the program into the folder the user accepted.
    if (state == DN_INSTALL_DOWNLOADING && w->m_accepted)
        StrCopy(w->m_accepted, w->m_folder, w->m_acceptedChars);
    IInstallBegin(w);
    DnDlgAddControls(w, {IPicture(),
                         new DnCtlText(0, {60, 298, 502, 326}, DN_GREY_TEXT, DN_TEXT_SIZE2, IText(DN_TXT_DOWNLOADING_DOTS)),
                         new DnCtlBar(DN_ID_BAR, {80, 330, 404, 334}, DN_GREY_TEXT)});
    w->m_state = state;
}

// Replaces the whole view, so no bar is left to update. `state` must be one that Update has no
// branch for: the window then just pumps messages until the OK button sets DN_INSTALL_DONE.
void IShowFailure(DnInstallWindow* w, const char* text, bool picture, unsigned state)
{
    IInstallBegin(w);
    if (picture)
        DnDlgAddControls(w, {IPicture()});
    DnDlgAddControls(w, {
        new DnCtlFill(0, {32, 158, 480, 294}, DN_FAILURE_FILL),
        new DnCtlFrame(0, {32, 158, 480, 294}, DN_BLACK),
        new DnCtlText(0, {36, 162, 458, 290}, DN_WHITE, DN_TEXT_LINES | DN_TEXT_BOLD, text),
        new DnCtlButton(DN_ID_ACKNOWLEDGE, {388, 258, 468, 282}, DN_BUTTON_FACE, DN_BLACK, 0, IText(DN_TXT_OK)),
    });
    w->m_state = state;
}

// The steps of the slowing fill of the connecting bar after t ms (4096 at most).
uint32_t IConnectingSteps(uint32_t t)
{
    // With t in whole milliseconds this is true for 0 alone.
    if (t * 4096u < 4000u)
        return 0;
    // g is the cost of one step in 1/4096 ms. It grows by about 1/1024 with each step, which is
    // what slows the bar down.
    uint32_t g = 4000, steps = 0;
    while (steps < 4096)
    {
        // Only whole milliseconds are taken off, so steps are free while g is below 4096. For t =
        // 1, g climbs by 3 from 4000 to 4096 in 32 free steps, the 33rd takes the millisecond, and
        // the result is 33; t = 2 gives 34. The test at the loop's end keeps t at least as large
        // as the next step's cost, so the unsigned subtraction does not wrap.
        t -= g >> 12;
        g += g >> 10;
        ++steps;
        if (t * 4096u / g == 0)
            break;
    }
    return steps;
}

// Runs the connecting animation; true when it is done.
bool IAnimateConnecting(DnInstallWindow* w, bool connected)
{
    // Two stages: the slowing fill until the client is connected and the minimum time has passed,
    // then a full bar with the highlight running over the picture. It is called once per Update
    // and keeps its progress in the window, so it never blocks the patcher's loop.
    const uint32_t now = OsWindowGetTimeMs();
    if (!w->m_animating)
    {
        // The clock starts at the first call rather than at the window's creation, so the minimum
        // time counts from when the animation begins.
        w->m_animating = true;
        w->m_startMs = now;
    }
    if (!connected || now - w->m_startMs < DN_CONNECT_MIN_MS)
    {
        const uint32_t value = IConnectingSteps(now - w->m_startMs);
        // Steps get longer than a loop round as the bar slows down, so many rounds give the same
        // value; those skip the repaint.
        if (value != w->m_lastFraction)
        {
            w->m_lastFraction = value;
            DnDlgSetControlData(w, DN_ID_BAR, &value, sizeof(value));
            w->RepaintIfDirty();
        }
        return false;
    }
    // Latched so that the picture and the highlight are added once; adding them on each round
    // would pile up controls.
    if (!w->m_connected)
    {
        w->m_connected = true;
        w->m_connectedMs = now;
        DnDlgAddControls(w, {IPicture(), new DnCtlGlint(DN_ID_GLINT, kDnPictureRect, 0xFFE0E0E0, 0xFF404040, 0xFF6A6A6A)});
    }
    const uint32_t full = DOWNLOAD_FRACTION_ONE;
    // The highlight moves one unit every 2 ms, so it has come to about 250 when the 500 ms are
    // over and the function reports that it is done.
    const uint32_t position = (now - w->m_connectedMs) / 2;
    DnDlgSetControlData(w, DN_ID_BAR, &full, sizeof(full));
    DnDlgSetControlData(w, DN_ID_GLINT, &position, sizeof(position));
    w->m_lastFraction = full;
    w->RepaintIfDirty();
    return now - w->m_connectedMs >= DN_CONNECT_GLINT_MS;
}

// ---- Patch window ----------------------------------------------------------------------------

int32_t IHalf(const DnPatchWindow* w, int32_t v)
{
    // Layout numbers are written for 1280 x 800 and pass through here. Halving drops the odd half:
    // 645 becomes 322 and 1225 becomes 612.
    return w->m_halved ? v >> 1 : v;
}

DnRect IPatchRect(const DnPatchWindow* w, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return {IHalf(w, left), IHalf(w, top), IHalf(w, right), IHalf(w, bottom)};
}

// Needs m_halved, which DnPatchCreate sets, because both the rectangles and the text size depend
// on it. The status and the count of files share one rectangle: the first starts at its left edge,
// the second is aligned to the right.
void IShowPatch(DnPatchWindow* w)
{
    unsigned splashBytes, logoBytes, fillBytes;
    const uint8_t* splash = DnArtGetSplash(&splashBytes);
    const uint8_t* logo = DnArtGetLogo(&logoBytes);
    const uint8_t* fill = DnArtGetProgressFill(&fillBytes);
    const uint32_t size = w->m_halved ? DN_TEXT_SIZE1 : DN_TEXT_SIZE3;
    DnDlgClearControls(w);
    DnDlgAddControls(w, {
        new DnCtlImage(DN_ID_PATCH_SPLASH, IPatchRect(w, 0, 0, DN_PATCH_WIDTH, DN_PATCH_HEIGHT), splash, splashBytes),
        new DnCtlImage(DN_ID_PATCH_LOGO, IPatchRect(w, 0, 20, 740, 270), logo, logoBytes),
        new DnCtlText(DN_ID_PATCH_STATUS, IPatchRect(w, 60, 645, 1225, 715), DN_WHITE, DN_TEXT_BOLD | size,
                      IText(DN_TXT_CONNECTING)),
        new DnCtlText(DN_ID_PATCH_FILES, IPatchRect(w, 60, 645, 1225, 715), DN_WHITE, DN_TEXT_BOLD | size | DN_TEXT_RIGHT,
                      ""),
        new DnCtlImageProgress(DN_ID_PATCH_PROGRESS, IPatchRect(w, 60, 715, 1225, 740), 0xFF1F2433, fill, fillBytes, 0),
    });
}

// Unlike the install window's failure view this one does not clear the controls: the panel is
// added to the view already there, so IShowPatch must have run first. Leaving DN_PATCH_PROGRESS
// also stops Update from adding the panel again in the next round.
void IShowPatchFailure(DnPatchWindow* w, const char* text)
{
    const uint32_t size = w->m_halved ? DN_TEXT_SIZE1 : DN_TEXT_SIZE3;
    DnDlgAddControls(w, {
        new DnCtlFill(0, IPatchRect(w, 60, 260, 1220, 620), 0xC0C02040),
        new DnCtlFrame(0, IPatchRect(w, 60, 260, 1220, 620), 0xFFC02040),
        new DnCtlText(0, IPatchRect(w, 76, 276, 1180, 604), 0xFFFFFFE0, DN_TEXT_LINES | DN_TEXT_BOLD | size, text),
        new DnCtlButton(DN_ID_PATCH_OK, IPatchRect(w, 1096, 564, 1204, 604), 0xE0E0E0C0, 0x20202020, DN_STATE_DEFAULT,
                        IText(DN_TXT_OK)),
    });
    w->m_state = DN_PATCH_FAILED;
}

void IPatchProgress(DnPatchWindow* w, const DownloadTrackInfo& info)
{
    const uint32_t now = OsWindowGetTimeMs();
    // The first call always draws. After that nothing is drawn while info.change stays the same,
    // and changes less than 200 ms after the last drawing wait, except at 100 percent. A change
    // that waits is not lost: m_lastChange keeps its old value, so a later call still sees the
    // difference.
    if (w->m_updated && ((now - w->m_lastMs < DN_PATCH_REFRESH_MS && info.percent != 100) || info.change == w->m_lastChange))
        return;
    w->m_updated = true;
    w->m_lastChange = info.change;
    w->m_lastMs = now;
    DnDlgSetControlData(w, DN_ID_PATCH_PROGRESS, &info.percent, sizeof(info.percent));

    char status[128];
    switch (info.phase)
    {
        case DOWNLOAD_PHASE_DOWNLOADING:
            // The kilobyte figure is bytes / 1024 and ends at 999, just before the other format
            // takes over at 1024000 bytes. There a megabyte counts as 1000 such kilobytes, with
            // the tenth as a number of its own: 2560000 bytes give 2 and 5. Speed is rounded to
            // the nearest kilobyte, so 1536 gives 2.
            if (info.bytes < 1024000)
                StrPrintfAnsi(status, sizeof(status), IText(DN_TXT_DOWNLOADING_KB), info.bytes >> 10, (info.speed + 512) >> 10);
            else
                StrPrintfAnsi(status, sizeof(status), IText(DN_TXT_DOWNLOADING_MB), info.bytes / 1024000,
                              info.bytes / 102400 % 10, (info.speed + 512) >> 10);
            break;
        case DOWNLOAD_PHASE_DECOMPRESSING: StrCopyAnsi(status, IText(DN_TXT_DECOMPRESSING), sizeof(status)); break;
        case DOWNLOAD_PHASE_DONE: StrCopyAnsi(status, IText(DN_TXT_LOADING), sizeof(status)); break;
        case DOWNLOAD_PHASE_FAILED: StrCopyAnsi(status, IText(DN_TXT_FAILED), sizeof(status)); break;
        default: StrCopyAnsi(status, IText(DN_TXT_CONNECTING), sizeof(status)); break;
    }
    DnDlgSetControlText(w, DN_ID_PATCH_STATUS, status);

    // The text stays empty when filesLeft is -1, which also wipes an earlier count. Zero takes the
    // plural form.
    char files[64] = "";
    if (info.filesLeft == 1)
        StrPrintfAnsi(files, sizeof(files), IText(DN_TXT_FILE_LEFT), 1u);
    else if (info.filesLeft != -1)
        StrPrintfAnsi(files, sizeof(files), IText(DN_TXT_FILES_LEFT), (unsigned)info.filesLeft);
    DnDlgSetControlText(w, DN_ID_PATCH_FILES, files);
}

} // namespace

// ---- Shared ----------------------------------------------------------------------------------

void DnSplashWindow::Repaint()
{
    // RepaintIfDirty alone may have nothing to do; the flag is set first so that the window is
    // drawn even when no control has changed.
    m_dirty = true;
    RepaintIfDirty();
}

// ---- Install choice --------------------------------------------------------------------------

void DnInstallChoiceWindow::OnCommand(uint32_t id)
{
    // The three text buttons have the ids 1 to 3 and answer 0 run, 1 reinstall and 2 uninstall,
    // the values DownloadShowInstallChoice returns. Renumbering a button changes the answer.
    if (id >= 1 && id <= 3)
        m_answer = (int)id - 1;
}

void DnInstallChoiceCreate(DnInstallChoiceWindow* w, const char* installPath, bool uninstall)
{
    DnDlgCreate(w, DN_SPLASH_TITLE, DN_SMALL_WIDTH, DN_SMALL_HEIGHT, DN_DLG_CLOSE_BOX);
    IAddBackground(w, kDnChoiceStripes, arrsize(kDnChoiceStripes));
    DnDlgAddControls(w, {
        new DnCtlFill(0, {54, 204, 466, 228}, 0xFF949088),
        new DnCtlFrame(0, {54, 204, 466, 228}, DN_DARK_FRAME),
        IIcon({61, 208, 77, 224}),
        new DnCtlText(0, {81, 208, 464, 226}, DN_BLACK, 0, installPath),
        new DnCtlText(0, {54, 180, 502, 204}, DN_GREY_TEXT, DN_TEXT_SIZE1, IText(DN_TXT_INSTALLED_AT)),
    });
    // When uninstalling, the run button is left out and the question moves down into its row,
    // directly above the other two choices. No button then gives answer 0.
    if (uninstall)
        DnDlgAddControls(w, {new DnCtlText(0, {54, 264, 502, 288}, DN_GREY_TEXT, DN_TEXT_SIZE1, IText(DN_TXT_WHAT_NEXT))});
    else
        DnDlgAddControls(w, {new DnCtlText(0, {54, 240, 502, 264}, DN_GREY_TEXT, DN_TEXT_SIZE1, IText(DN_TXT_WHAT_NEXT)),
                             new DnCtlTextButton(1, {54, 264, 502, 288}, DN_GREY_TEXT, DN_LINK_FOCUSED, DN_TEXT_SIZE1, 0,
                                                 IText(DN_TXT_RUN))});
    DnDlgAddControls(w, {new DnCtlTextButton(2, {54, 288, 502, 312}, DN_GREY_TEXT, DN_LINK_FOCUSED, DN_TEXT_SIZE1, 0,
                                             IText(DN_TXT_REINSTALL)),
                         new DnCtlTextButton(3, {54, 312, 502, 336}, DN_GREY_TEXT, DN_LINK_FOCUSED, DN_TEXT_SIZE1, 0,
                                             IText(DN_TXT_UNINSTALL))});
}

// ---- Install window --------------------------------------------------------------------------

void DnInstallCreate(DnInstallWindow* w, char16_t* folder, unsigned chars, const DnInstallHost& host)
{
    DnDlgCreate(w, DN_SPLASH_TITLE, DN_SMALL_WIDTH, DN_SMALL_HEIGHT, DN_DLG_CLOSE_BOX);
    // The window keeps the caller's buffer by pointer, so that buffer must outlive it. Editing
    // happens in m_folder, a copy, so a folder that was browsed to but not accepted never reaches
    // the caller.
    w->m_host = host;
    w->m_accepted = folder;
    w->m_acceptedChars = chars;
    StrCopy(w->m_folder, folder ? folder : u"", arrsize(w->m_folder));
}

void DnInstallWindow::OnCommand(uint32_t id)
{
    switch (id)
    {
        case DN_ID_CHANGE:
            if (IBrowseFolder(this))
                IShowFolder(this);
            break;
        // Accepting only changes the view and the state; the check of the folder is left to the
        // next Update, outside the handling of this command.
        case DN_ID_ACCEPT: IShowDownloading(this, DN_INSTALL_ACCEPTED); break;
        case DN_ID_ACKNOWLEDGE: m_state = DN_INSTALL_DONE; break;
        default: break;
    }
}

int DnInstallWindow::Update(unsigned d, const DownloadTrackInfo& progress)
{
    // One round of the window: new, connecting, then the folder view or straight to accepted, then
    // downloading. The patcher calls it every round and takes 0 as the end of the run. A new
    // window goes on to the connecting branch in the same call.
    if (m_state == DN_INSTALL_NEW)
        IShowConnecting(this);
    if (m_state == DN_INSTALL_CONNECTING)
    {
        // The failure of the client is tested before the animation, so it shows at once and does
        // not wait for the minimum time.
        if (d > FILECLI_STATE_COMPLETE)
            IShowFailure(this, IText(DN_TXT_CANNOT_CONNECT), false, DN_INSTALL_CONNECT_FAILED);
        else if (IAnimateConnecting(this, d == FILECLI_STATE_CONNECTED || d == FILECLI_STATE_COMPLETE))
        {
            // A registered installation (the program's path) is reinstalled where it is: its
            // folder is the default install folder the window was given.
            char16_t path[DN_SPLASH_CHARS];
            // Emptied first, so that a lookup that reports success without writing a path counts
            // as no installation.
            path[0] = 0;
            // The path found only decides whether the folder view is skipped. It is not copied to
            // m_folder, and the folder still goes through the check as one the user accepted.
            if (IGetInstallPath(m_host, arrsize(path), path) && path[0])
                IShowDownloading(this, DN_INSTALL_ACCEPTED);
            else
                IShowFolder(this);
        }
    }
    else if (m_state == DN_INSTALL_ACCEPTED)
    {
        if (ICheckFolder(this))
            IShowDownloading(this, DN_INSTALL_DOWNLOADING);
        else
            IShowFolder(this);
    }
    else if (m_state == DN_INSTALL_DOWNLOADING)
    {
        // Once ShowFailure has put up a message the state is no longer downloading, so this
        // general text cannot replace the more exact one, even though the patcher goes on passing
        // a failed state.
        if (d > FILECLI_STATE_COMPLETE)
            IShowFailure(this, IText(DN_TXT_CANNOT_CONNECT), false, DN_INSTALL_CONNECT_FAILED);
        else if (progress.fraction != m_lastFraction)
        {
            m_lastFraction = progress.fraction;
            DnDlgSetControlData(this, DN_ID_BAR, &progress.fraction, sizeof(progress.fraction));
            RepaintIfDirty();
        }
    }
    else if (m_state == DN_INSTALL_DONE)
        return 0;
    return OsWindowPumpMessage(m_state == DN_INSTALL_FOLDER);
}

bool DnInstallWindow::IsReadyForExecutable()
{
    // By this state the accepted folder is in the caller's buffer, from which the patcher builds
    // the program's target. Answering true any earlier would install into a folder the user had
    // not confirmed.
    return m_state == DN_INSTALL_DOWNLOADING;
}

void DnInstallWindow::ShowInstallFailure()
{
    IShowFailure(this, IText(DN_TXT_CANNOT_INSTALL), true, DN_INSTALL_FAILED);
}

void DnInstallWindow::ShowFailure(const char* message)
{
    // The patcher's message lies in a local array of its loop; the window shows a copy of its own.
    StrCopyAnsi(m_failure, message, sizeof(m_failure));
    IShowFailure(this, m_failure, true, DN_INSTALL_FAILED);
}

// ---- Patch window ----------------------------------------------------------------------------

void DnPatchCreate(DnPatchWindow* w)
{
    int32_t screen[2];
    OsGetScreenSize(screen);
    const float scale = OsGetDpiScale();
    // The full size is used only when it fits both ways after scaling. At a scale of 1.5 it needs
    // 1920 x 1200, so a 1920 x 1080 screen gets the halved window of 640 x 400. m_halved must be
    // set before the dialog is created, since IHalf reads it for the size.
    const int64_t needWidth = (int64_t)std::ceil(DN_PATCH_WIDTH * scale);
    const int64_t needHeight = (int64_t)std::ceil(DN_PATCH_HEIGHT * scale);
    w->m_halved = screen[0] < needWidth || screen[1] < needHeight;
    DnDlgCreate(w, DN_SPLASH_TITLE, (unsigned)IHalf(w, DN_PATCH_WIDTH), (unsigned)IHalf(w, DN_PATCH_HEIGHT),
                DN_DLG_CLOSE_BOX);
}

void DnPatchWindow::OnCommand(uint32_t id)
{
    if (id == DN_ID_PATCH_OK)
        m_state = DN_PATCH_DONE;
}

int DnPatchWindow::Update(unsigned d, const DownloadTrackInfo& progress)
{
    // The controls are made and painted here, on the first round, and the same call goes on to the
    // progress branch, so the connecting text is replaced at once if there is more to say.
    if (m_state == DN_PATCH_NEW)
    {
        IShowPatch(this);
        m_dirty = true;
        RepaintIfDirty();
        m_state = DN_PATCH_PROGRESS;
    }
    if (m_state == DN_PATCH_PROGRESS)
    {
        IPatchProgress(this, progress);
        // The progress is brought up to date first, so the panel appears over the final figures.
        // The next Update then only pumps messages until OK is pressed, and the one after that
        // returns 0.
        if (d > FILECLI_STATE_COMPLETE)
            IShowPatchFailure(this, IText(DN_TXT_CANNOT_CONNECT));
        RepaintIfDirty();
    }
    else if (m_state == DN_PATCH_DONE)
        return 0;
    return OsWindowPumpMessage(0);
}

bool DnPatchWindow::IsReadyForExecutable()
{
    return m_state == DN_PATCH_PROGRESS;
}

void DnPatchWindow::ShowFailure(const char* message)
{
    // The patcher reports a failure before it calls Update in the same round, so the window may
    // still have no controls. Without this the panel would stand on an empty window, and its state
    // would keep Update from ever building the rest.
    if (m_state == DN_PATCH_NEW)
        IShowPatch(this);
    StrCopyAnsi(m_failure, message, sizeof(m_failure));
    IShowPatchFailure(this, m_failure);
    m_dirty = true;
    RepaintIfDirty();
}
