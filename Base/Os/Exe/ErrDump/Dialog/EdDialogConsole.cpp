// The crash dialog on the terminal, for a process without an X server. Without a terminal on
// both ends nothing is asked and nothing is sent.
#include "Base/Os/Exe/ErrDump/Dialog/EdDialogLocal.h"

#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Str.h"

#include <unistd.h>

namespace
{

// A value of 0 or more also makes ErrShowDialog skip the window (IErrConsoleForced).
int s_inFd = -1; // -1: the terminal
int s_outFd = -1;

void IErrPut(int fd, const char* text)
{
    ExeFdWriteAll(fd, text, StrLenAnsi(text));
}

void IErrPutText(int fd, unsigned index)
{
    char text[1024];
    IErrPlainText(ErrGetText(index), text, sizeof(text));
    IErrPut(fd, text);
}

// One line without its line break; false at the end of the input.
bool IErrGetLine(int fd, char* dst, unsigned dstChars)
{
    unsigned n = 0;
    for (;;)
    {
        char ch;
        if (!ExeFdReadAll(fd, &ch, 1))
        {
            // Input that ends without a line break still counts as a line if it held text.
            dst[n] = 0;
            return n > 0;
        }
        if (ch == '\n')
            break;
        // An overlong line is cut but read to its end, so the rest cannot pass for the answer to
        // the next question. Carriage returns are dropped: "s\r\n" gives "s".
        if (ch != '\r' && n + 1 < dstChars)
            dst[n++] = ch;
    }
    dst[n] = 0;
    return true;
}

} // namespace

void ErrDialogSetConsoleForTests(int inFd, int outFd)
{
    s_inFd = inFd;
    s_outFd = outFd;
}

bool IErrConsoleForced()
{
    return s_inFd >= 0;
}

void IErrResetConsoleForTests()
{
    s_inFd = s_outFd = -1;
}

int IErrDialogConsole(ErrDialogState* state)
{
    int in = s_inFd, out = s_outFd;
    if (in < 0)
    {
        // Both standard input and standard error must be terminals. The prompts go to standard
        // error, so a redirected standard output does not matter.
        if (!isatty(0) || !isatty(2))
            return 0;
        in = 0;
        out = 2;
    }
    IErrPut(out, "\n");
    IErrPut(out, state->title);
    IErrPut(out, "\n");
    IErrPutText(out, 2);
    IErrPut(out, "\n");
    IErrPutText(out, 3);
    IErrPut(out, "\n\n");

    IErrPutText(out, 4);
    IErrPut(out, "\n> ");
    char notes[ERR_NOTES_ANSI];
    // The end of the input at this or a later question leaves the dialog without sending. An empty
    // line is valid and means no notes.
    if (!IErrGetLine(in, notes, sizeof(notes)))
        return 0;
    IErrPutText(out, 5);
    IErrPut(out, " [Y/n] ");
    char answer[64];
    if (!IErrGetLine(in, answer, sizeof(answer)))
        return 0;
    // Yes is the default: an empty line, or anything not starting with n or N, includes the
    // address.
    const int includeAddress = answer[0] != 'n' && answer[0] != 'N';

    for (;;)
    {
        IErrPut(out, "[s] ");
        IErrPutText(out, 0);
        IErrPut(out, "  [d] ");
        IErrPutText(out, 1);
        IErrPut(out, "  [w] ");
        IErrPutText(out, 9);
        IErrPut(out, " ");
        // The end of the input has to count as "don't send" here, or the loop would ask forever.
        // An unknown answer just repeats the choices.
        if (!IErrGetLine(in, answer, sizeof(answer)) || answer[0] == 'd' || answer[0] == 'D')
            return 0;
        if (answer[0] == 'w' || answer[0] == 'W')
        {
            IErrPut(out, state->text);
            IErrPut(out, "\n");
            continue;
        }
        if (answer[0] == 's' || answer[0] == 'S')
            break;
    }

    // The state is fresh at this point, so this is the first attempt and is not refused.
    IErrDialogSend(state, notes, includeAddress);
    for (;;)
    {
        int seconds = 0;
        const ErrSendStatus status = IErrDialogPoll(state, &seconds);
        if (status == ERR_SEND_RUNNING)
        {
            // The loop polls about 20 times a second, but the text is written only when the whole
            // second changes.
            if (seconds != state->secondsShown)
            {
                state->secondsShown = seconds;
                char countdown[128];
                IErrCountdownText(seconds, countdown, sizeof(countdown));
                IErrPut(out, countdown);
                IErrPut(out, "\r");
            }
            ExeSleepMs(50);
            continue;
        }
        IErrPut(out, "\n");
        // Text 6 reports success. Text 7 covers both a failed send and one that ran past the
        // deadline.
        IErrPutText(out, status == ERR_SEND_SENT ? 6 : 7);
        IErrPut(out, "\n");
        return 0;
    }
}
