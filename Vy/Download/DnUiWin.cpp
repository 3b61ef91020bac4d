// The patcher's interface in the download windows.
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/ExeQuit.h"
#include "Base/Os/OsX11.h"
#include "Base/Os/Path.h"
#include "Base/Rtl/Str.h"
#include "Vy/Download/DnArchiveWin.h"
#include "Vy/Download/DnError.h"
#include "Vy/Download/DnSplash.h"
#include "Vy/Download/DnUi.h"

namespace
{

IDnPatchView* IWinOpenPatch()
{
    // Allocated with new and handed out as the plain interface pointer; nothing here deletes it.
    DnPatchWindow* window = new DnPatchWindow();
    DnPatchCreate(window);
    return window;
}

IDnPatchView* IWinOpenInstall(char16_t* installFolder, unsigned chars)
{
    DnInstallWindow* window = new DnInstallWindow();
    DnInstallCreate(window, installFolder, chars, {});
    return window;
}

// Waits for the user's answer; a closed window answers 3.
int IWinInstallChoice(const char16_t* installPath, int uninstall)
{
    char16_t shown[MAX_PATH];
    ExePathToDisplay(installPath, shown, arrsize(shown));
    char path[MAX_PATH];
    StrToAnsi(path, shown, arrsize(path));
    // Lives on the stack, unlike the other windows, because just its answer leaves this function.
    DnInstallChoiceWindow window;
    DnInstallChoiceCreate(&window, path, uninstall != 0);
    window.RepaintIfDirty();
    // A negative m_answer means no choice yet. The handle is tested after the pump, since the
    // message just handled may have closed the window.
    while (window.m_answer < 0)
        if (ExeQuitGetSignal() || !OsWindowPumpMessage(1) || !OsWindowGetHandle(&window))
            return 3;
    return window.m_answer;
}

IDnDiscView* IWinOpenDisc()
{
    DnDiscWindow* window = new DnDiscWindow();
    DnDiscCreate(window);
    return window;
}

// Filled by position, so the order must follow the members of DnUi.
const DnUi s_windows = {IWinOpenPatch,     IWinOpenInstall,  IWinInstallChoice,
                        DownloadShowError, DnRepairProgress, IWinOpenDisc};

} // namespace

const DnUi* DownloadWindowUi()
{
    return &s_windows;
}

int DownloadUiStartup()
{
    // Without an X11 display this returns 0 before DownloadSetUi, so the interface set earlier
    // stays in place.
    if (!OsX11GetDisplay())
        return 0;
    DownloadSetUi(&s_windows);
    return 1;
}
