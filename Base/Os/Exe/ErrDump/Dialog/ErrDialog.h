// The crash dialog and the report mail.
//
// After an assertion or a failure report the crash reporter shows the dialog (once
// ErrDialogInstall has made it the reporter's dialog): it explains the failure, takes the user's
// notes and whether to include a reply address, shows the report on request, and mails it to the
// maker's error-report service with a visible countdown of 60 seconds. Where an X server can be
// reached the dialog is a native window; otherwise it asks on the terminal, and without one it
// sends nothing. The mail goes out over SMTP on the program's own sockets (IoSocket.h) and counts
// as sent only when the server accepts the message after its data.
//
// The ten texts are English defaults that the start-up code replaces with localised ones. The
// relay, the greeting domain, the sender and the recipients belong to the deployment; the values
// here are the program's own defaults. All of this runs on the failing thread; the mail runs on
// the I/O workers.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned ERR_TEXTS = 10;

// Sets text index (8-bit, kept by pointer); indices of 10 or more are ignored.
void ErrSetText(unsigned index, const char* text);
const char* ErrGetText(unsigned index);
// The reply address the user interface knows for the player.
void ErrSetReplyAddress(const char16_t* address);
// Deployment values: the relay as "host:port" (port 25 without one), the domain of the greeting,
// the fixed sender address and the recipients separated by ';'. Null keeps a value.
void ErrSetMailConfig(const char* server, const char* domain, const char* sender, const char* recipients);

// Makes the dialog the crash reporter's (ErrSetDialogProc). Called once at start-up.
void ErrDialogInstall();
// The dialog: 0 when it cannot be shown (or was closed).
int ErrShowDialog(const char16_t* title, const char* kind, const char* path, int line, unsigned textCapacity,
                  char* text);

// The mail: a job that runs on the I/O workers.
struct ErrMailJob;
// Builds the mail record inside the last bytes of the report's text buffer (the report is cut
// before it) and starts the exchange; the job, or null when sent synchronously (the result is
// then in *result when given).
ErrMailJob* ErrMailSend(const char16_t* title, const char* server, const char* kind, const char* path, int line,
                        const char* notesUtf8, unsigned textCapacity, char* text, int synchronous, int includeAddress,
                        uint32_t* result);
// 1 when there is no job (exit code 0) or it has ended (exit code: 0 sent, 1 not); 0 while it runs.
int ErrThreadDone(ErrMailJob* job, uint32_t* exitCode);
// Stops the job (when it still runs) and frees it.
void ErrThreadKill(ErrMailJob* job);

// Where the dialog talks when there is no X server: the terminal by default. Tests give files, and
// the dialog then talks there even with a display.
void ErrDialogSetConsoleForTests(int inFd, int outFd);
// The send deadline (60,000 ms; 0 restores it). Tests only.
void ErrDialogSetDeadlineForTests(unsigned ms);
void ErrDialogResetForTests();
