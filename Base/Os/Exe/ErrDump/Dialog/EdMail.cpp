// The mail record and the message it becomes.
#include "Base/Os/Exe/ErrDump/Dialog/EdDialogLocal.h"

#include "Base/Os/Exe/ExeTime.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"


namespace
{

// Appends text; a line that starts with a dot gets a second one, so that no line of the data
// reads as its end (the user's notes may hold anything).
void IErrAppendData(TArray<char>* out, const char* text)
{
    for (const char* p = text; *p; ++p)
    {
        const bool lineStart = !out->Count() || (*out)[out->Count() - 1] == '\n';
        if (lineStart && *p == '.')
            out->Add('.');
        out->Add(*p);
    }
}

void IErrAppend(TArray<char>* out, const char* text)
{
    out->Append(text, StrLenAnsi(text));
}

} // namespace

void IErrMailMessage(const ErrMail* mail, const ErrMailConfig& config, TArray<char>* message)
{
    IErrAppend(message, "From: ");
    IErrAppend(message, config.sender);
    IErrAppend(message, " <");
    IErrAppend(message, config.sender);
    IErrAppend(message, ">\r\nTo: ");
    IErrAppend(message, config.recipients);
    IErrAppend(message, "\r\nSubject: ");
    IErrAppend(message, mail->subject);
    IErrAppend(message, "\r\nContent-Type: text/plain; charset=");
    IErrAppend(message, "\"utf-8\"");
    IErrAppend(message, "\r\n\r\n");
    IErrAppendData(message, mail->text);
    IErrAppendData(message, "\r\n*--> Email from <--*\r\n");
    IErrAppendData(message, mail->reply);
    IErrAppendData(message, "\r\n\r\n");
    IErrAppendData(message, mail->body);
    IErrAppend(message, "\r\n.\r\n");
}

ErrMailJob* IErrMailStart(ErrMail* mail, const ErrMailConfig& config);

ErrMailJob* ErrMailSend(const char16_t* title, const char* server, const char* kind, const char* path, int line,
                        const char* notesUtf8, unsigned textCapacity, char* text, int synchronous, int includeAddress,
                        uint32_t* result)
{
    // The source file's name, after its last separator.
    const char* file = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            file = p + 1;

    // The record takes the end of the text buffer; the report is cut just before it.
    uintptr_t at = (uintptr_t)(text + textCapacity - sizeof(ErrMail)) & ~(uintptr_t)7;
    ErrMail* mail = (ErrMail*)at;
    text[(char*)mail - text - 1] = 0;
    MemZero(mail, sizeof(*mail));
    mail->text = text;

    StrCopyAnsi(mail->host, server, sizeof(mail->host));
    char* colon = (char*)StrChrAnsi(mail->host, ':');
    mail->port = 25;
    if (colon)
    {
        *colon = 0;
        mail->port = StrToUnsignedAnsi(colon + 1, nullptr, 0);
    }

    ErrMailConfig config;
    IErrGetMailConfig(&config);
    if (includeAddress)
        IErrGetReplyAddress(mail->reply, sizeof(mail->reply));
    else
        StrCopyAnsi(mail->reply, config.sender, sizeof(mail->reply));

    char titleAnsi[MAX_PATH];
    StrToAnsi(titleAnsi, title, sizeof(titleAnsi));
    const bool notes = notesUtf8 && notesUtf8[0];
    StrPrintfAnsi(mail->subject, sizeof(mail->subject), "Error:%s %s (%s:%u)%s", kind, titleAnsi, file, (unsigned)line,
                  notes ? " (notes)" : "");
    if (notes)
        StrPrintfAnsi(mail->body, sizeof(mail->body), "User notes:\r\n%s\r\n", notesUtf8);

    ErrMailJob* job = IErrMailStart(mail, config);
    if (!synchronous)
        return job;
    uint32_t code = 1;
    while (!ErrThreadDone(job, &code))
    {
        ExeSleepMs(10);
    }
    ErrThreadKill(job);
    if (result)
        *result = code;
    return nullptr;
}
