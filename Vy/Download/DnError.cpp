// The download error window.
#include "Vy/Download/DnError.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExeQuit.h"
#include "Base/Rtl/Log.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnDlg.h"
#include "Vy/Download/DnSplash.h"

#include <cstdio>

namespace
{

constexpr unsigned DN_ERROR_WIDTH = 512;
constexpr unsigned DN_ERROR_HEIGHT = 360;
constexpr uint32_t DN_ERROR_OK = 1;
constexpr unsigned DN_ERROR_SLEEP_MS = 10;
constexpr unsigned DN_ERROR_PUMPS_PER_ROUND = 32; // the messages handled between two sleeps, at most
constexpr uint32_t kDnErrorStripes[] = {0xFFA8A29C, 0xFFA29C96, 0xFFA8A29C, 0xFF9C9690};

class DnErrorDlg : public DnDlg
{
public:
    void OnCommand(uint32_t id) override
    {
        if (id == DN_ERROR_OK)
            m_done = true;
    }
    bool m_done = false;
};

} // namespace

void DownloadShowError(const char* message)
{
    LogMsg(LOG_ERROR, "Download: %s", message);
    DnErrorDlg dlg;
    DnDlgCreate(&dlg, DN_SPLASH_TITLE, DN_ERROR_WIDTH, DN_ERROR_HEIGHT, 0);
    if (!OsWindowGetHandle(&dlg))
    {
        fprintf(stderr, "%s\n", message);
        return;
    }
    const uint8_t* banner = DnCtlGetBanner();
    unsigned bannerWidth, bannerHeight;
    DnCtlGetImageSize(banner, &bannerWidth, &bannerHeight);
    DnRect bannerRect;
    DnDlgCenterRect(&bannerRect, {28, 50, 488, 186}, (int32_t)bannerWidth, (int32_t)bannerHeight, DN_ERROR_WIDTH,
                    DN_ERROR_HEIGHT);
    // The box lies below the banner, and the text ends above the button's row: the longest
    // message (another copy running) takes seven lines, and none may run under the button.
    DnDlgAddControls(&dlg, {
        new DnCtlPattern(0, {0, 0, DN_ERROR_WIDTH, DN_ERROR_HEIGHT}, arrsize(kDnErrorStripes), kDnErrorStripes),
        new DnCtlTiledImage(0, bannerRect, banner),
        new DnCtlFill(0, {32, 190, 480, 354}, 0xF0804040),
        new DnCtlFrame(0, {32, 190, 480, 354}, 0xFF000000),
        new DnCtlText(0, {36, 194, 476, 320}, 0xFFFFFFFF, DN_TEXT_LINES | DN_TEXT_BOLD, message),
        new DnCtlButton(DN_ERROR_OK, {388, 324, 468, 348}, 0xFFD4D0C8, 0xFF000000, 0, ConstTxtEmbGet(13)),
    });
    dlg.RepaintIfDirty();
    // A signal that asks the program to end ends the wait as OK does.
    while (!dlg.m_done && !ExeQuitGetSignal())
    {
        int alive = 1;
        for (unsigned i = 0; i < DN_ERROR_PUMPS_PER_ROUND && alive && !dlg.m_done; ++i)
            alive = OsWindowPumpMessage(0);
        if (!alive || !OsWindowGetHandle(&dlg))
            break; // closed
        if (!dlg.m_done)
            ExeSleep(DN_ERROR_SLEEP_MS);
    }
    DnDlgDestroy(&dlg);
}
