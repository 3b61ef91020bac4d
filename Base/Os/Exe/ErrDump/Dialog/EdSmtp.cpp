// The report mail's SMTP exchange on the program's sockets.
//
// The relay's name is looked up, its addresses are tried in turn, and the exchange runs on the I/O
// workers as the server's lines arrive: in each state a line that starts with the state's reply
// ('?' any character) moves it on, other lines are dropped. The mail counts as sent only when the
// server accepts the message with a 2xx reply after its data; a rejection there, a connection
// that ends early or a relay that cannot be reached leaves it unsent.
#include "Base/Os/Exe/ErrDump/Dialog/EdDialogLocal.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Os/Exe/IoSocket.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <atomic>
#include <cstdarg>

namespace
{

constexpr unsigned SMTP_LINE_BYTES = 1460;
constexpr unsigned SMTP_ADDRESSES = 16;
constexpr uint8_t SMTP_RELAY_PROTOCOL = 0x08; // the relay's first byte on a port other than 25

enum ISmtpState : unsigned
{
    SMTP_GREETING,  // "2?? " -> helo
    SMTP_HELO,      // "2?? " -> mail from
    SMTP_RECIPIENT, // "2?? " -> rcpt to, while recipients remain
    SMTP_LAST_RCPT, // "2?? " -> data
    SMTP_DATA,      // "354 " -> the message
    SMTP_SENT,      // "2?? " -> quit: the server took the message
    SMTP_QUIT,      // waiting for the server to close
};

int IErrMailNotify(NtSock* sock, unsigned code, void* notice, void** userSlot);
void IErrMailLookup(void* param, const char16_t* name, unsigned count, const ExeNetAddr* addrs);

} // namespace

struct ErrMailJob
{
    CritSect lock;
    std::atomic<int> refs{2}; // the owner and the exchange
    std::atomic<int> done{0};
    uint32_t exitCode = 1;
    bool killed = false;
    unsigned lookupId = 0;
    unsigned connectId = 0;

    ErrMail* mail;
    ErrMailConfig config;
    ExeNetAddr addrs[SMTP_ADDRESSES];
    unsigned addrCount = 0;
    unsigned nextAddr = 0;
    NtSock* sock = nullptr;
    unsigned state = SMTP_GREETING;
    const char* recipient; // the next recipient in config.recipients
    bool accepted = false;
    char line[SMTP_LINE_BYTES];
    unsigned lineUsed = 0;
};

namespace
{

void IErrMailRelease(ErrMailJob* job)
{
    if (job->refs.fetch_sub(1) == 1)
    {
        CritSectDestroy(&job->lock);
        delete job;
    }
}

// The exchange's end: the result is kept and the exchange's reference dropped. Exactly once.
void IErrMailFinish(ErrMailJob* job, uint32_t code)
{
    {
        CritSectScope scope(&job->lock);
        job->exitCode = job->killed ? 1 : code;
    }
    job->done.store(1);
    IErrMailRelease(job);
}

// Sends each string (without terminator) in order; the last send's result.
int ErrSendStrings(NtSock* sock, ...)
{
    va_list args;
    va_start(args, sock);
    int result = 1;
    while (const char* text = va_arg(args, const char*))
        result = IoSocketSend(sock, text, StrLenAnsi(text));
    va_end(args);
    return result;
}

// Connects to the next address; false when none is left (the exchange is over: the caller
// finishes it once it has let go of the job's lock).
bool IErrMailConnectNext(ErrMailJob* job)
{
    if (job->killed || job->nextAddr >= job->addrCount)
        return false;
    const ExeNetAddr* addr = &job->addrs[job->nextAddr++];
    const bool relay = job->mail->port != 25;
    IoSocketConnect(&job->connectId, addr, IErrMailNotify, 0, job, relay ? &SMTP_RELAY_PROTOCOL : nullptr,
                    relay ? 1 : 0, 0, 0, 0, 0);
    return true;
}

void IErrMailLookup(void* param, const char16_t*, unsigned count, const ExeNetAddr* addrs)
{
    ErrMailJob* job = (ErrMailJob*)param;
    bool connecting;
    {
        CritSectScope scope(&job->lock);
        job->addrCount = count < SMTP_ADDRESSES ? count : SMTP_ADDRESSES;
        for (unsigned i = 0; i < job->addrCount; ++i)
            job->addrs[i] = addrs[i];
        connecting = IErrMailConnectNext(job);
    }
    if (!connecting)
        IErrMailFinish(job, 1);
}

bool IErrMatches(const char* line, unsigned length, const char* pattern)
{
    for (unsigned i = 0; pattern[i]; ++i)
        if (i >= length || (pattern[i] != '?' && pattern[i] != line[i]))
            return false;
    return true;
}

// The next recipient into dst (blanks before it skipped, up to the next ';'); true when more follow.
bool IErrNextRecipient(ErrMailJob* job, char* dst, unsigned dstChars)
{
    const char* p = job->recipient;
    while (*p == ' ' || *p == '\t')
        ++p;
    unsigned n = 0;
    while (*p && *p != ';')
    {
        if (n + 1 < dstChars)
            dst[n++] = *p;
        ++p;
    }
    dst[n] = 0;
    if (*p == ';')
        ++p;
    job->recipient = p;
    while (*p == ' ' || *p == '\t' || *p == ';')
        ++p;
    return *p != 0;
}

// One line from the server; the caller holds the job's lock.
void IErrMailLine(ErrMailJob* job, const char* line, unsigned length)
{
    NtSock* sock = job->sock;
    const ErrMailConfig& config = job->config;
    // Every step waits for a positive reply; the message itself for the go-ahead.
    if (!IErrMatches(line, length, job->state == SMTP_DATA ? "354 " : "2?? "))
        return;
    switch (job->state)
    {
    case SMTP_GREETING:
        ErrSendStrings(sock, "helo ", config.domain, "\r\n", nullptr);
        job->state = SMTP_HELO;
        return;
    case SMTP_HELO:
        ErrSendStrings(sock, "mail from:<", config.sender, ">\r\n", nullptr);
        job->state = SMTP_RECIPIENT;
        return;
    case SMTP_RECIPIENT:
    {
        char recipient[256];
        const bool more = IErrNextRecipient(job, recipient, sizeof(recipient));
        ErrSendStrings(sock, "rcpt to:<", recipient, ">\r\n", nullptr);
        job->state = more ? SMTP_RECIPIENT : SMTP_LAST_RCPT;
        return;
    }
    case SMTP_LAST_RCPT:
        ErrSendStrings(sock, "data\r\n", nullptr);
        job->state = SMTP_DATA;
        return;
    case SMTP_DATA:
    {
        TArray<char> message;
        IErrMailMessage(job->mail, config, &message);
        IoSocketSend(sock, message.Ptr(), message.Count());
        job->state = SMTP_SENT;
        return;
    }
    case SMTP_SENT:
        job->accepted = true;
        ErrSendStrings(sock, "quit\r\n", nullptr);
        job->state = SMTP_QUIT;
        return;
    default:
        return;
    }
}

int IErrMailNotify(NtSock* sock, unsigned code, void* notice, void** userSlot)
{
    switch (code)
    {
    case IO_SOCKET_NOTIFY_CONNECT_FAILED:
    {
        ErrMailJob* job = (ErrMailJob*)((IoSocketConnectNotice*)notice)->param;
        bool connecting;
        {
            CritSectScope scope(&job->lock);
            connecting = IErrMailConnectNext(job);
        }
        if (!connecting)
            IErrMailFinish(job, 1);
        return 0;
    }
    case IO_SOCKET_NOTIFY_CONNECTED:
    {
        ErrMailJob* job = (ErrMailJob*)((IoSocketConnectNotice*)notice)->param;
        *userSlot = job;
        CritSectScope scope(&job->lock);
        job->sock = sock;
        if (job->killed)
        {
            IoSocketDisconnect(sock);
            return 0;
        }
        return 1;
    }
    case IO_SOCKET_NOTIFY_READ:
    {
        ErrMailJob* job = (ErrMailJob*)*userSlot;
        IoSocketReadNotice* read = (IoSocketReadNotice*)notice;
        read->consumed = read->bytes;
        CritSectScope scope(&job->lock);
        if (job->killed)
            return 0;
        for (uint32_t i = 0; i < read->bytes; ++i)
        {
            const char ch = (char)read->data[i];
            if (job->lineUsed < SMTP_LINE_BYTES)
                job->line[job->lineUsed++] = ch;
            if (ch != '\n')
                continue;
            IErrMailLine(job, job->line, job->lineUsed);
            job->lineUsed = 0;
        }
        if (job->lineUsed == SMTP_LINE_BYTES)
            job->lineUsed = 0; // a line longer than the buffer is dropped
        return 1;
    }
    case IO_SOCKET_NOTIFY_CLOSED:
    {
        ErrMailJob* job = (ErrMailJob*)*userSlot;
        bool accepted;
        {
            CritSectScope scope(&job->lock);
            job->sock = nullptr;
            accepted = job->accepted;
        }
        IoSocketDelete(sock);
        IErrMailFinish(job, accepted ? 0 : 1);
        return 0;
    }
    }
    return 1;
}

} // namespace

ErrMailJob* IErrMailStart(ErrMail* mail, const ErrMailConfig& config)
{
    ErrMailJob* job = new ErrMailJob;
    CritSectInit(&job->lock);
    job->mail = mail;
    job->config = config;
    job->recipient = job->config.recipients;
    char16_t host[128];
    StrFromAnsi(host, mail->host, arrsize(host));
    ExeAddrLookup(&job->lookupId, IErrMailLookup, host, mail->port, job);
    return job;
}

int ErrThreadDone(ErrMailJob* job, uint32_t* exitCode)
{
    if (!job)
    {
        *exitCode = 0;
        return 1;
    }
    if (!job->done.load())
    {
        *exitCode = 259; // still running
        return 0;
    }
    CritSectScope scope(&job->lock);
    *exitCode = job->exitCode;
    return 1;
}

void ErrThreadKill(ErrMailJob* job)
{
    if (!job)
        return;
    {
        CritSectScope scope(&job->lock);
        job->killed = true;
        if (job->sock)
            IoSocketDisconnect(job->sock);
    }
    if (!job->done.load())
    {
        // A lookup or connect still pending ends now, as a failure.
        ExeAddrCancelLookup(IErrMailLookup, job->lookupId);
        IoSocketConnectCancel(IErrMailNotify, job->connectId);
    }
    IErrMailRelease(job);
}
