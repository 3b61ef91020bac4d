// The network diagnostic's dialog and entry: a native window with a row per test and one button
// (Cancel, then View results), pumped by DiagRun while the "Diag" thread runs the tests.
#include "Base/Os/Exe/ExeIo.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Url.h"
#include "Base/Os/Window/OsWindow.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Net/Diag/DiagLocal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

// Runs the diagnostic's window and tells the caller whether the user asked for the results.
// DiagRun owns the run state and loops: it takes the notices posted by the test thread, pumps
// window messages and sleeps briefly. Notices set the rows and the dialog's state, while clicks
// and keys end up in Command, which either raises the cancel flag and event or sets the result
// that ends the loop. The run's lock guards the notices on their way between the two threads. The
// test thread has to be stopped before the run state it works on is freed.
constexpr unsigned DIAG_WIDTH = 400;
constexpr unsigned DIAG_HEIGHT = 190;
constexpr int DIAG_ROW_TOP = 16;
constexpr int DIAG_ROW_HEIGHT = 22;
constexpr OsWindowRect kDiagButton = {150, 146, 250, 172};
constexpr unsigned DIAG_SLEEP_MS = 10;
constexpr unsigned DIAG_PUMPS_PER_ROUND = 32;
constexpr uint32_t DIAG_TEXT = 0x000000;
constexpr uint32_t DIAG_TEXT_DISABLED = 0x838383;

// Both hooks are optional: without s_openProc the report goes to UrlOpen, and without s_watchProc
// nobody is told of the progress.
DiagOpenProc s_openProc;
DiagWatchProc s_watchProc;

class IDiagDialog : public OsWindow
{
public:
    ~IDiagDialog()
    {
        if (m_index != ~0u)
            OsWindowDestroyData(this);
    }

    void OnEvent(const OsMsg& msg) override
    {
        switch (msg.type)
        {
            case OS_MSG_KEY_DOWN:
                // All four keys act like the button, so Escape cancels a running test but opens
                // the results once the tests have finished.
                if (msg.code == OS_KEY_ENTER || msg.code == OS_KEY_NUMPAD_ENTER || msg.code == OS_KEY_SPACE ||
                    msg.code == OS_KEY_ESCAPE)
                    Command();
                break;
            case OS_MSG_BUTTON_DOWN:
                // A click counts only if it starts and ends inside the button. Pressing another
                // mouse button, or pressing outside, clears the flag, and while cancelling the
                // button does not react.
                m_pressed = msg.code == OS_BUTTON_LEFT && Inside(msg.x, msg.y) && m_state != DIAG_STATE_CANCELLING;
                Repaint();
                break;
            case OS_MSG_BUTTON_UP:
                if (m_pressed && Inside(msg.x, msg.y))
                    Command();
                m_pressed = false;
                Repaint();
                break;
            default: break;
        }
    }

    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override
    {
        for (unsigned i = 0; i < DIAG_TESTS; ++i)
        {
            // Row 2, for example, has its top at 16 + 22 * 2 = 60 and ends at 82; the last of the
            // five rows ends at 126, above the button at 146.
            const int top = DIAG_ROW_TOP + DIAG_ROW_HEIGHT * (int)i;
            OsWindowDrawText(this, m_font, DIAG_TEXT, {20, top, 250, top + DIAG_ROW_HEIGHT}, OS_TEXT_VCENTER,
                             DiagTestLabel(i), nullptr);
            const char* status = m_status[i] == 1 ? "Testing..." : (m_status[i] == 2 ? "Complete" : "");
            OsWindowDrawText(this, m_font, DIAG_TEXT, {260, top, 390, top + DIAG_ROW_HEIGHT}, OS_TEXT_VCENTER, status,
                             nullptr);
        }
        PaintButton(pixels, width, height);
    }

    // The button or the window's close command.
    void Command()
    {
        // While cancelling, neither branch applies, so a repeated command does nothing until the
        // test thread has answered.
        if (m_state == DIAG_STATE_RUNNING)
        {
            // Two signals, because network steps poll the flag while child processes are ended
            // through the event.
            m_run->cancelled.store(true);
            ExeEventSet(&m_run->cancelEvent);
            m_state = DIAG_STATE_CANCELLING;
            Repaint();
        }
        else if (m_state == DIAG_STATE_FINISHED)
            m_result = 1;
    }

    void Repaint()
    {
        // Without a native window this does nothing, so callers need not check whether the window
        // could be created.
        if (OsWindowGetHandle(this))
            OsWindowRepaint(this);
    }

    DiagRunState* m_run = nullptr;
    unsigned m_font = 0;
    unsigned m_state = DIAG_STATE_RUNNING;
    // Per row: 0 not started, 1 testing, 2 complete.
    unsigned m_status[DIAG_TESTS] = {};
    bool m_pressed = false;
    // Negative while the dialog goes on; 0 ends it without results, 1 ends it and opens the
    // report.
    int m_result = -1;

private:
    bool Inside(int32_t x, int32_t y) const
    {
        // The right and bottom edges are exclusive, as in the painting loops.
        return x >= kDiagButton.left && x < kDiagButton.right && y >= kDiagButton.top && y < kDiagButton.bottom;
    }

    // A flat push button with a border that the default look of dialogs has: grey face, darker
    // edge, a blue one while it can be pressed, the face darker while pressed.
    void PaintButton(uint8_t* pixels, unsigned width, unsigned height)
    {
        unsigned pw, ph;
        OsWindowGetPixelSize(this, &pw, &ph);
        // The button is laid out in the 400 x 190 units of the window but filled pixel by pixel,
        // so its edges are scaled. With 800 pixels across, left 150 becomes 150 * 800 / 400 = 300
        // and right 250 becomes 500.
        const int l = kDiagButton.left * (int)pw / (int)DIAG_WIDTH, t = kDiagButton.top * (int)ph / (int)DIAG_HEIGHT;
        const int r = kDiagButton.right * (int)pw / (int)DIAG_WIDTH, b = kDiagButton.bottom * (int)ph / (int)DIAG_HEIGHT;
        const bool enabled = m_state != DIAG_STATE_CANCELLING;
        const uint32_t face = m_pressed ? 0xCCE4F7 : (enabled ? 0xE1E1E1 : 0xCCCCCC);
        const uint32_t edge = enabled ? 0x0078D7 : 0xBFBFBF;
        // The bounds by width and height keep the writes inside the pixel buffer when the scaled
        // button reaches past it.
        for (int y = t; y < b && y < (int)height; ++y)
            for (int x = l; x < r && x < (int)width; ++x)
            {
                const bool border = x == l || x == r - 1 || y == t || y == b - 1;
                const uint32_t c = border ? edge : face;
                // Three bytes per pixel with the lowest byte of the colour first: the edge
                // 0x0078D7 is stored as D7, 78, 00.
                uint8_t* p = pixels + ((size_t)y * width + (size_t)x) * 3;
                p[0] = (uint8_t)c;
                p[1] = (uint8_t)(c >> 8);
                p[2] = (uint8_t)(c >> 16);
            }
        const char* text = m_state == DIAG_STATE_RUNNING ? "Cancel" : (enabled ? "View results" : "Canceling");
        OsWindowDrawText(this, m_font, enabled ? DIAG_TEXT : DIAG_TEXT_DISABLED, kDiagButton,
                         OS_TEXT_CENTER | OS_TEXT_VCENTER, text, nullptr);
    }
};

// Takes the test thread's notices; false once the run has ended (cancelled).
bool IDiagTakeNotices(DiagRunState* run, IDiagDialog* dialog)
{
    // The notices are moved to a local array under the lock and handled after it is released, so
    // that the test thread can post while the watch hook and the repaint run.
    TArray<DiagNotice> notices{16};
    {
        CritSectScope scope(&run->lock);
        notices.Append(run->notices.Ptr(), run->notices.Count());
        run->notices.SetCount(0);
    }
    bool going = true;
    for (const DiagNotice& n : notices)
        switch (n.kind)
        {
            case DIAG_NOTICE_END:
                dialog->m_result = 0;
                going = false;
                break;
            case DIAG_NOTICE_TEST_STATE:
                // The index check keeps a notice with a test number of 5 or more from writing past
                // the rows.
                if (n.a < DIAG_TESTS)
                    dialog->m_status[n.a] = n.b ? 2 : 1;
                if (s_watchProc && !n.b)
                    s_watchProc(n.a);
                break;
            case DIAG_NOTICE_STATE:
                // This also replaces the cancelling state: if Cancel came after the test thread
                // last looked at the flag, the run counts as finished and the results can be
                // viewed.
                dialog->m_state = n.a;
                if (s_watchProc && n.a == DIAG_STATE_FINISHED)
                    s_watchProc(DIAG_WATCH_FINISHED);
                break;
            default: break;
        }
    if (notices.Count())
        dialog->Repaint();
    return going;
}

void IDiagOpenReport(const char16_t* reportPath)
{
    char native[1024];
    if (!ExePathToNative(reportPath, native, sizeof(native)))
        return;
    if (s_openProc)
        s_openProc(native);
    else
        UrlOpen(native);
}

} // namespace

void DiagTextInit(DiagText* text)
{
    CritSectInit(&text->lock);
}

void DiagTextDestroy(DiagText* text)
{
    text->bytes.Clear();
    CritSectDestroy(&text->lock);
}

void DiagTextAppend(DiagText* text, const char* data, size_t bytes)
{
    // The lock is held for one append, so each piece stays whole, but pieces of different threads
    // may alternate.
    CritSectScope scope(&text->lock);
    text->bytes.Append(data, (unsigned)bytes);
}

void DiagTextPrintf(DiagText* text, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the length the full text would have had. For 1500 characters the buffer
    // holds 1023 and the terminator, so 1023 are appended and the rest is cut off.
    if ((size_t)n >= sizeof(buffer))
        n = (int)sizeof(buffer) - 1;
    DiagTextAppend(text, buffer, (size_t)n);
}

void DiagPost(DiagRunState* run, unsigned kind, unsigned a, unsigned b)
{
    CritSectScope scope(&run->lock);
    run->notices.Add({kind, a, b});
}

void DiagSetTestState(DiagRunState* run, unsigned test, bool done)
{
    DiagPost(run, DIAG_NOTICE_TEST_STATE, test, done ? 1 : 0);
}

const char16_t* DiagGetReportName()
{
    return u"NetworkDiag.log";
}

void DiagSetOpenProcForTests(DiagOpenProc proc)
{
    s_openProc = proc;
}

void DiagSetWatchForTests(DiagWatchProc proc)
{
    s_watchProc = proc;
}

// Blocks until the dialog has ended and the test thread is gone. Returns 1 if the user chose to
// view the results, otherwise 0.
int DiagRun(const char16_t* reportPath)
{
    DiagRunState* run = new DiagRunState;
    CritSectInit(&run->lock);
    ExeEventInit(&run->cancelEvent, 1, 0);
    ExeEventInit(&run->testEvent, 0, 0);
    StrCopy(run->reportPath, reportPath, arrsize(run->reportPath));

    IDiagDialog dialog;
    dialog.m_run = run;
    char title[128];
    StrToAnsi(title, ProductGetName(), sizeof(title));
    OsWindowCreate(&dialog, title, DIAG_WIDTH, DIAG_HEIGHT, true);
    dialog.m_font = OsWindowAddFont(&dialog, -12, false, false);
    // Without a window the tests still run and write their report; the loop then ends by itself
    // with result 0.
    const bool shown = OsWindowGetHandle(&dialog) != 0;
    dialog.Repaint();

    DiagTestsStart(run);
    for (;;)
    {
        if (!IDiagTakeNotices(run, &dialog))
            break;
        if (shown)
        {
            int alive = 1;
            // The limit per round lets the loop get back to the notices even when messages keep
            // coming, and a result set by one message stops the pumping at once.
            for (unsigned i = 0; i < DIAG_PUMPS_PER_ROUND && alive && dialog.m_result < 0; ++i)
                alive = OsWindowPumpMessage(0);
            if (!alive || !OsWindowGetHandle(&dialog))
            {
                dialog.m_result = 0; // closed
                break;
            }
        }
        else if (dialog.m_state == DIAG_STATE_FINISHED)
            dialog.m_result = 0; // nobody to view the results
        if (dialog.m_result >= 0)
            break;
        ExeSleep(DIAG_SLEEP_MS);
    }
    // Closing the window leaves the loop with tests still running, so they are cancelled and
    // waited for here. The thread uses the run's lock and events, which may be destroyed only
    // after it.
    DiagTestsStop(run);
    // Takes what was posted after the last round. A result of 1 is not overwritten, since it needs
    // the finished state, and that is the thread's last notice.
    IDiagTakeNotices(run, &dialog);
    OsWindowDestroyData(&dialog);
    const int result = dialog.m_result > 0 ? 1 : 0;
    ExeEventDestroy(&run->cancelEvent);
    ExeEventDestroy(&run->testEvent);
    CritSectDestroy(&run->lock);
    delete run;
    if (result)
        IDiagOpenReport(reportPath);
    return result;
}
