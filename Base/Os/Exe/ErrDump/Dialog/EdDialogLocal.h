// Shared by the crash dialog's files. Private to Base/Os/Exe/ErrDump/Dialog.
#pragma once

#include "Base/Os/Exe/ErrDump/Dialog/ErrDialog.h"

#include "Base/Os/Exe/ExePath.h"
#include "Base/Rtl/Array.h"

// The mail record, built at the end of the report's text buffer.
struct ErrMail
{
    char* text; // the report text, cut before the record
    uint32_t port;
    char host[128];
    char reply[128];
    char subject[512];
    char body[1554];
};

constexpr unsigned ERR_MAIL_DEADLINE_MS = 60000;
constexpr unsigned ERR_NOTES_CHARS = 512;
constexpr unsigned ERR_NOTES_ANSI = 1536;

// The deployment values in use (ErrSetMailConfig).
struct ErrMailConfig
{
    char server[256];
    char domain[128];
    char sender[128];
    char recipients[512];
};
void IErrGetMailConfig(ErrMailConfig* config);
void IErrGetReplyAddress(char* dst, unsigned dstChars);

// The message of the exchange's data step: headers, report, reply address, notes, the closing
// dot; lines that start with a dot get a second one.
void IErrMailMessage(const ErrMail* mail, const ErrMailConfig& config, TArray<char>* message);

// One dialog's state: the send attempt and its countdown.
struct ErrDialogState
{
    unsigned attempts;
    ErrMailJob* job;
    uint32_t deadline;
    int secondsShown;
    const char* kind;
    const char* path;
    int line;
    unsigned capacity;
    char* text;
    char title[MAX_PATH]; // 8-bit
};

enum ErrSendStatus
{
    ERR_SEND_NONE,    // nothing started
    ERR_SEND_RUNNING, // *secondsLeft tells the countdown
    ERR_SEND_SENT,
    ERR_SEND_FAILED,
};

// Starts the one send a dialog may make (0 for any later attempt); notes are 8-bit text.
int IErrDialogSend(ErrDialogState* state, const char* notes, int includeAddress);
ErrSendStatus IErrDialogPoll(ErrDialogState* state, int* secondsLeft);
void IErrDialogEnd(ErrDialogState* state);
// A text without its '&' markers.
void IErrPlainText(const char* text, char* dst, unsigned dstChars);
// The send button's countdown text.
void IErrCountdownText(int seconds, char* dst, unsigned dstChars);

// The two ways of showing the dialog; 0 when the way is not available here.
int IErrDialogWindow(ErrDialogState* state, int* shown);
int IErrDialogConsole(ErrDialogState* state);
// A test gave the console its files: the dialog talks there whatever display there is.
bool IErrConsoleForced();
