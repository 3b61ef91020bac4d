// The data archive's windows: repair progress and the install from disc.
#include "Vy/Download/DnArchiveWin.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Str.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnSplash.h"

#include <cstring>

namespace
{

// Builds two dialogs over one shared striped background and drives them from the calls that report
// work. Progress reports open the repair dialog, move its bar and delete it at the end. The disc
// dialog is the caller's object and has to go through DnDiscCreate before percents are set,
// messages are pumped or a disc is asked for. Its percent is kept in the progress control alone,
// and AskForDisc reads it back before rebuilding the view.
constexpr unsigned DN_ARCHIVE_WIDTH = 512;
constexpr unsigned DN_ARCHIVE_HEIGHT = 360;
constexpr unsigned DN_ARCHIVE_SLEEP_MS = 10;
constexpr uint64_t DN_ARCHIVE_BAR_FULL = 4096; // a bar's value when full
constexpr unsigned DN_ARCHIVE_PUMPS_PER_ROUND =
    32; // the messages handled between two sleeps, at most
constexpr uint32_t DN_ARCHIVE_LIGHT = 0xFFE0E0E0;
constexpr uint32_t DN_ARCHIVE_DARK = 0xFF464646;
// Mid greys, on which both the dark repair text and the light disc texts read.
constexpr uint32_t kDnArchiveStripes[] = {0xFF8E9196, 0xFF888B90, 0xFF8E9196, 0xFF82858A};

// Embedded texts.
enum : int
{
    DN_ARCHIVE_TXT_REPAIRING = 7,
    DN_ARCHIVE_TXT_OK = 13,
    DN_ARCHIVE_TXT_INSTALLING = 24,
    DN_ARCHIVE_TXT_INSERT_DISC = 25,
    DN_ARCHIVE_TXT_VIRUS_SCANNER = 26,
};

// Control ids.
enum : uint32_t
{
    // Both ids are 1 without clashing, because the repair bar and the OK button sit in different
    // dialogs.
    DN_ARCHIVE_ID_REPAIR_BAR = 1,
    DN_ARCHIVE_ID_DISC_OK = 1,
    DN_ARCHIVE_ID_DISC_PROGRESS = 2,
};

DnDlg* s_repair;

// The pattern fills the whole dialog, so this has to come before the controls that are to show on
// top.
void IArchiveBackground(DnDlg* dlg)
{
    const uint8_t* banner = DnCtlGetBanner();
    unsigned width, height;
    DnCtlGetImageSize(banner, &width, &height);
    DnRect bannerRect;
    DnDlgCenterRect(&bannerRect, {28, 50, 488, 186}, (int32_t)width, (int32_t)height,
                    DN_ARCHIVE_WIDTH, DN_ARCHIVE_HEIGHT);
    DnDlgAddControls(dlg, {new DnCtlPattern(0, {0, 0, DN_ARCHIVE_WIDTH, DN_ARCHIVE_HEIGHT},
                                            arrsize(kDnArchiveStripes), kDnArchiveStripes),
                           new DnCtlTiledImage(0, bannerRect, banner)});
}

void IShowDiscView(DnDiscWindow* w, uint32_t percent)
{
    DnDlgClearControls(w);
    IArchiveBackground(w);
    DnDlgAddControls(
        w, {
               new DnCtlText(0, {56, 310, 484, 350}, DN_ARCHIVE_LIGHT, DN_TEXT_LINES | DN_TEXT_BOLD,
                             ConstTxtEmbGet(DN_ARCHIVE_TXT_VIRUS_SCANNER)),
               new DnCtlProgress(DN_ARCHIVE_ID_DISC_PROGRESS, {28, 254, 484, 278}, DN_ARCHIVE_DARK,
                                 DN_ARCHIVE_LIGHT, percent),
               new DnCtlText(0, {28, 234, 484, 254}, DN_ARCHIVE_LIGHT, DN_TEXT_BOLD,
                             ConstTxtEmbGet(DN_ARCHIVE_TXT_INSTALLING)),
           });
}

uint32_t IDiscPercent(DnDiscWindow* w)
{
    uint32_t percent = 0;
    for (unsigned i = 0; i < w->m_count; ++i)
        if (w->m_controls[i]->m_id == DN_ARCHIVE_ID_DISC_PROGRESS &&
            w->m_controls[i]->m_dataBytes == sizeof(percent))
            memcpy(&percent, w->m_controls[i]->m_data, sizeof(percent));
    return percent;
}

void ISetRepairBar(uint64_t done, uint64_t total)
{
    // Scales to the value DnCtlBar draws as full: 1 of 4 gives 1 x 4096 / 4 = 1024. The product
    // fits in 64 bits while done is below 2^52, and a total of 0 counts as full instead of
    // dividing by zero.
    const uint32_t value =
        total ? (uint32_t)(done * DN_ARCHIVE_BAR_FULL / total) : DN_ARCHIVE_BAR_FULL;
    DnDlgSetControlData(s_repair, DN_ARCHIVE_ID_REPAIR_BAR, &value, sizeof(value));
    s_repair->RepaintIfDirty();
    OsWindowPumpMessage(0);
}

} // namespace

// ---- Install from disc -----------------------------------------------------------------------

void DnDiscCreate(DnDiscWindow* w)
{
    DnDlgCreate(w, DN_SPLASH_TITLE, DN_ARCHIVE_WIDTH, DN_ARCHIVE_HEIGHT, DN_DLG_CLOSE_BOX);
    IShowDiscView(w, 0);
    w->RepaintIfDirty();
}

void DnDiscWindow::SetProgress(unsigned percent)
{
    const uint32_t value = percent;
    DnDlgSetControlData(this, DN_ARCHIVE_ID_DISC_PROGRESS, &value, sizeof(value));
    RepaintIfDirty();
}

bool DnDiscWindow::Pump()
{
    // The handle is looked at after the message, so a message that destroys the window already
    // makes this call answer false.
    return OsWindowPumpMessage(0) && OsWindowGetHandle(this);
}

int DnDiscWindow::AskForDisc(unsigned disc)
{
    char text[256];
    StrPrintfAnsi(text, sizeof(text), ConstTxtEmbGet(DN_ARCHIVE_TXT_INSERT_DISC), disc);
    // The band from y 230 down covers the label, bar and scanner text without deleting them, so
    // the percent can still be read when the request ends. The controls copy their texts, which
    // lets text be a local buffer.
    DnDlgAddControls(this, {
                               new DnCtlPattern(0, {0, 230, DN_ARCHIVE_WIDTH, DN_ARCHIVE_HEIGHT},
                                                arrsize(kDnArchiveStripes), kDnArchiveStripes),
                               new DnCtlText(0, {28, 250, 484, 300}, DN_ARCHIVE_LIGHT,
                                             DN_TEXT_LINES | DN_TEXT_SIZE2, text),
                               new DnCtlButton(DN_ARCHIVE_ID_DISC_OK, {350, 308, 484, 332},
                                               DN_ARCHIVE_DARK, DN_ARCHIVE_LIGHT, DN_STATE_DEFAULT,
                                               ConstTxtEmbGet(DN_ARCHIVE_TXT_OK)),
                           });
    RepaintIfDirty();
    // A device arriving before the request may have set this to 1 already; without the reset the
    // loop would end at once.
    m_answer = -1;
    while (m_answer < 0)
    {
        int alive = 1;
        for (unsigned i = 0; i < DN_ARCHIVE_PUMPS_PER_ROUND && alive && m_answer < 0; ++i)
            alive = OsWindowPumpMessage(0);
        // A closed window wins over an answer given in the same round: the result is 0 even if
        // m_answer was already 1.
        if (!alive || !OsWindowGetHandle(this))
            m_answer = 0; // closed
        else if (m_answer < 0)
            ExeSleepMs(DN_ARCHIVE_SLEEP_MS);
    }
    const int answer = m_answer;
    m_answer = -1;
    // The argument is evaluated before the call, so the percent is read before IShowDiscView
    // clears the controls that hold it.
    IShowDiscView(this, IDiscPercent(this));
    RepaintIfDirty();
    return answer;
}

void DnDiscWindow::OnCommand(uint32_t id)
{
    if (id == DN_ARCHIVE_ID_DISC_OK && m_answer < 0)
        m_answer = 1;
}

void DnDiscWindow::OnDeviceArrival()
{
    if (m_answer < 0)
        m_answer = 1;
}

// ---- Repair ----------------------------------------------------------------------------------

void DnRepairProgress(uint64_t done, uint64_t total)
{
    // Reports of (0, 8), (4, 8) and (8, 8) open the window with an empty bar, move it to 2048,
    // then show 4096 and delete the window. If the first report already has done equal to total,
    // no window is opened.
    if (done == total)
    {
        if (!s_repair)
            return;
        ISetRepairBar(done, total);
        delete s_repair;
        s_repair = nullptr;
        return;
    }
    if (!s_repair)
    {
        s_repair = new DnDlg();
        // Nothing to close: the repair goes on until the archive layer is done.
        DnDlgCreate(s_repair, DN_SPLASH_TITLE, DN_ARCHIVE_WIDTH, DN_ARCHIVE_HEIGHT, 0);
        IArchiveBackground(s_repair);
        DnDlgAddControls(
            s_repair,
            {
                new DnCtlBar(DN_ARCHIVE_ID_REPAIR_BAR, {80, 330, 404, 334}, DN_ARCHIVE_DARK),
                new DnCtlText(0, {80, 298, 404, 326}, DN_ARCHIVE_DARK, DN_TEXT_SIZE2,
                              ConstTxtEmbGet(DN_ARCHIVE_TXT_REPAIRING)),
            });
    }
    ISetRepairBar(done, total);
}

DnDlg* DnRepairGetWindow()
{
    return s_repair;
}
