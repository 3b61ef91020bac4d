// What both ways of showing the crash dialog share: the one send attempt with its countdown.
#include "Base/Os/Exe/ErrDump/Dialog/EdDialogLocal.h"

#include "Base/Os/Exe/ErrDump/ErrDump.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Str.h"

#include <atomic>

void IErrResetTextsForTests();
void IErrResetConsoleForTests();

namespace
{

// Time allowed for a send in milliseconds; the tests shorten it.
std::atomic<unsigned> s_deadlineMs{ERR_MAIL_DEADLINE_MS};

} // namespace

int IErrDialogSend(ErrDialogState* state, const char* notes, int includeAddress)
{
    // The attempt is counted before the mail starts, so a failed send also uses up the dialog's
    // only try.
    if (state->attempts)
        return 0;
    ErrThreadKill(state->job);
    state->job = nullptr;
    ++state->attempts;

    // The notes go from 8-bit text through UTF-16 to UTF-8. At most 511 UTF-16 units of up to
    // three bytes each make 1533 bytes, which fit utf8 with the terminator.
    char16_t wide[ERR_NOTES_CHARS];
    StrFromAnsi(wide, notes, arrsize(wide));
    char utf8[ERR_NOTES_ANSI];
    StrToUtf8(utf8, wide, sizeof(utf8));
    char16_t title[MAX_PATH];
    StrFromAnsi(title, state->title, arrsize(title));
    ErrMailConfig config;
    IErrGetMailConfig(&config);
    state->job = ErrMailSend(title, config.server, state->kind, state->path, state->line, utf8, state->capacity,
                             state->text, 0, includeAddress, nullptr);
    state->deadline = ExeTimeGetMs() + s_deadlineMs.load();
    // No countdown value is negative, so the first poll differs from -1 and the countdown is drawn
    // at once.
    state->secondsShown = -1;
    return 1;
}

ErrSendStatus IErrDialogPoll(ErrDialogState* state, int* secondsLeft)
{
    if (!state->attempts)
        return ERR_SEND_NONE;
    uint32_t code;
    // Completion is tested before the deadline, so a send that finished just in time still counts
    // as sent. *secondsLeft is written only for ERR_SEND_RUNNING.
    if (ErrThreadDone(state->job, &code))
        return code == 0 ? ERR_SEND_SENT : ERR_SEND_FAILED;
    // The signed difference survives a wrap of the millisecond clock. A send started 4096 ms
    // before the wrap has its deadline at 55904; when the clock reads 904, 55000 ms are left.
    const int32_t left = (int32_t)(state->deadline - ExeTimeGetMs());
    if (left <= 0)
        return ERR_SEND_FAILED;
    *secondsLeft = left / 1000;
    return ERR_SEND_RUNNING;
}

void IErrDialogEnd(ErrDialogState* state)
{
    ErrThreadKill(state->job);
    state->job = nullptr;
}

void IErrPlainText(const char* text, char* dst, unsigned dstChars)
{
    // A single '&' is dropped and a double one becomes one: "Sho&w" gives "Show" and "a && b"
    // gives "a & b". dstChars must be at least 1 for the terminator.
    unsigned n = 0;
    for (const char* p = text; *p && n + 1 < dstChars; ++p)
    {
        if (*p == '&' && p[1] != '&')
            continue;
        if (*p == '&')
            ++p;
        dst[n++] = *p;
    }
    dst[n] = 0;
}

void IErrCountdownText(int seconds, char* dst, unsigned dstChars)
{
    char format[128];
    // Text 8 serves as a printf format with one unsigned argument, so a replacement must fit that.
    // The default gives "Cancel send:59" for 59.
    IErrPlainText(ErrGetText(8), format, sizeof(format));
    StrPrintfAnsi(dst, dstChars, format, (unsigned)seconds);
}

int ErrShowDialog(const char16_t* title, const char* kind, const char* path, int line, unsigned textCapacity,
                  char* text)
{
    ErrDialogState state = {};
    StrToAnsi(state.title, title, sizeof(state.title));
    state.kind = kind;
    state.path = path;
    state.line = line;
    state.capacity = textCapacity;
    state.text = text;
    int shown = 0;
    int result = IErrConsoleForced() ? 0 : IErrDialogWindow(&state, &shown);
    // The console is asked only when no window was shown, so closing the window does not bring up
    // the same questions again.
    if (!shown)
        result = IErrDialogConsole(&state);
    // Reached on every way out of the dialog; this is what ends a send that was cancelled or ran
    // past its deadline.
    IErrDialogEnd(&state);
    return result;
}

void ErrDialogInstall()
{
    ErrSetDialogProc(ErrShowDialog);
}

void ErrDialogSetDeadlineForTests(unsigned ms)
{
    s_deadlineMs.store(ms ? ms : ERR_MAIL_DEADLINE_MS);
}

void ErrDialogResetForTests()
{
    s_deadlineMs.store(ERR_MAIL_DEADLINE_MS);
    IErrResetTextsForTests();
    IErrResetConsoleForTests();
}
