/*
 * Builds a small message box from the download dialog's controls and runs it as a blocking loop.
 * Both entry points create the window, add their controls and hand the dialog to IRun, which pumps
 * messages until OnCommand records an answer or the window goes away, and then destroys it. The
 * answer travels back through the m_answered and m_result fields of the dialog, which lives on the
 * caller's stack.
 */
#include "Vy/Alert/Alert.h"

#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Url.h"
#include "Base/Os/Window/OsWindow.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDevice.h"
#include "Vy/Const/ConstText.h"
#include "Vy/Download/DnDlg.h"

namespace
{
constexpr uint32_t ALERT_FACE = 0xFFECE9D8;
constexpr uint32_t ALERT_TEXT = 0xFF000000;
constexpr uint32_t ALERT_LINK = 0xFF003399;
constexpr uint32_t ALERT_LINK_HOVER = 0xFFFF3300;
constexpr unsigned ALERT_URL_CHARS = 260;
constexpr unsigned ALERT_SLEEP_MS = 10;
constexpr unsigned ALERT_PUMPS_PER_ROUND = 32;
enum : int
{
    ALERT_TEXT_TITLE = 52,
    ALERT_TEXT_YES = 53,
    ALERT_TEXT_NO = 54,
    ALERT_TEXT_OK = 55,
};

AlertShownProc s_shownProc;

class AlertDlg : public DnDlg
{
public:
    explicit AlertDlg(unsigned urlId) : m_urlId(urlId) {}
    void OnCommand(uint32_t id) override
    {
        if (id == ALERT_ID_LINK)
        {
            // The box stays open; the game window makes way and the page opens in the user's
            // browser.
            if (GrDeviceExists())
                OsWindowMinimize(GrDeviceGetWindow(HGrDevice()));
            if (m_urlId)
                UrlOpenById(m_urlId);
            return;
        }
        // ALERT_ID_OK and ALERT_ID_YES are both 2, so this one test covers all three buttons, and
        // OK also sets m_result, which AlertRunModal ignores.
        if (id == ALERT_ID_OK || id == ALERT_ID_NO)
        {
            m_result = id == ALERT_ID_YES;
            m_answered = true;
        }
    }
    unsigned m_urlId;
    bool m_answered = false;
    bool m_result = false;
};

// Leaves an empty string for id 0 or an id outside the address table, so the link control still
// gets valid text.
void IUrlText(unsigned urlId, char* text)
{
    text[0] = 0;
    if (urlId && urlId < URL_IDS)
        UrlBuild(urlId, "", ALERT_URL_CHARS, text);
}

// Pumps the box until it is answered or its window is gone.
void IRun(AlertDlg& dlg)
{
    // Painted before the hook runs, so the hook sees a finished box.
    dlg.RepaintIfDirty();
    if (s_shownProc)
        s_shownProc(&dlg);
    while (!dlg.m_answered)
    {
        int alive = 1;
        // Handles at most 32 messages a round and stops early once an answer is in, so that a
        // steady stream of messages cannot put off the window check below.
        for (unsigned i = 0; i < ALERT_PUMPS_PER_ROUND && alive && !dlg.m_answered; ++i)
            alive = OsWindowPumpMessage(0);
        if (!alive || !OsWindowGetHandle(&dlg))
            break;
        // Gives up the processor between rounds, since the pump is polled; an answered box skips
        // the wait.
        if (!dlg.m_answered)
            ExeSleep(ALERT_SLEEP_MS);
    }
    DnDlgDestroy(&dlg);
}

bool ICreate(AlertDlg& dlg, const char* message)
{
    DnDlgCreate(&dlg, ConstTxtEmbGet(ALERT_TEXT_TITLE), ALERT_WIDTH, ALERT_HEIGHT, DN_DLG_CLOSE_BOX);
    if (OsWindowGetHandle(&dlg))
        return true;
    // Without a window the user cannot see the message, so the log is where it ends up.
    LogMsg(LOG_ERROR, "Alert: %s", message);
    DnDlgDestroy(&dlg);
    return false;
}
} // namespace

void AlertSetShownProc(AlertShownProc proc)
{
    s_shownProc = proc;
}

void AlertRunModal(const char* message, unsigned urlId)
{
    AlertDlg dlg(urlId);
    if (!ICreate(dlg, message))
        return;
    char url[ALERT_URL_CHARS];
    IUrlText(urlId, url);
    DnDlgAddControls(&dlg, {
        new DnCtlFill(0, {0, 0, ALERT_WIDTH, ALERT_HEIGHT}, ALERT_FACE),
        new DnCtlText(0, {16, 16, 584, 128}, ALERT_TEXT, DN_TEXT_LINES, message),
        new DnCtlButton(ALERT_ID_OK, {262, 167, 338, 190}, ALERT_FACE, ALERT_TEXT, DN_STATE_DEFAULT,
                        ConstTxtEmbGet(ALERT_TEXT_OK)),
        new DnCtlTextButton(ALERT_ID_LINK, {16, 128, 584, 144}, ALERT_LINK, ALERT_LINK_HOVER, 0, 0, url),
    });
    IRun(dlg);
}

int AlertAskYesNo(const char* message, const char* question, unsigned urlId)
{
    AlertDlg dlg(urlId);
    if (!ICreate(dlg, message))
        return 0;
    char url[ALERT_URL_CHARS];
    IUrlText(urlId, url);
    DnDlgAddControls(&dlg, {
        new DnCtlFill(0, {0, 0, ALERT_WIDTH, ALERT_HEIGHT}, ALERT_FACE),
        new DnCtlText(0, {16, 16, 584, 96}, ALERT_TEXT, DN_TEXT_LINES, message),
        new DnCtlText(0, {16, 128, 584, 144}, ALERT_TEXT, DN_TEXT_LINES, question),
        new DnCtlButton(ALERT_ID_YES, {220, 167, 296, 190}, ALERT_FACE, ALERT_TEXT, DN_STATE_DEFAULT,
                        ConstTxtEmbGet(ALERT_TEXT_YES)),
        new DnCtlButton(ALERT_ID_NO, {304, 167, 380, 190}, ALERT_FACE, ALERT_TEXT, 0, ConstTxtEmbGet(ALERT_TEXT_NO)),
        new DnCtlTextButton(ALERT_ID_LINK, {16, 96, 584, 128}, ALERT_LINK, ALERT_LINK_HOVER, 0, 0, url),
    });
    IRun(dlg);
    // Closing the window leaves m_result at its initial false, so that counts as No.
    return dlg.m_result ? 1 : 0;
}
