// The tests of the network diagnostic, run in order on the "Diag" thread, and the report they
// write.
#include "Base/Os/DnsName.h"
#include "Base/Os/Exe/ExePath.h"
#include "Base/Os/Exe/ExeFd.h"
#include "Base/Os/Exe/ExeThread.h"
#include "Base/Os/Exe/ExeTime.h"
#include "Base/Os/Exe/IoSocket.h"
#include "Base/Os/Exe/Nt/ExeAddr.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Net/Diag/DiagLocal.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{

// Runs the five tests one after the other, gathers their output in one text and writes it to the
// report file, while notices tell the dialog which test is under way. Each test gets an IDiagStep
// of its own; network operations are started with the number of expected callbacks in its pending
// counter, and IDiagWait blocks the test thread until that count is 0, cancelling the operations
// on timeout or user cancel. Commands and route traces are run by the DiagExec functions and end
// through the cancel event. The report is written before the final notice is posted, because the
// dialog may open it right away.
constexpr unsigned DIAG_RULE_CHARS = 78;
constexpr unsigned DIAG_DEFAULT_STEP_MS = 10000;
constexpr unsigned DIAG_SETTLE_MS = 1000;   // waits for the callbacks of a cancelled step
constexpr unsigned DIAG_SLICE_MS = 20;      // how often a waiting step looks at the cancel flag
constexpr unsigned DIAG_HTTP_PORT = 80;
constexpr unsigned DIAG_GAME_PORT = 6112;
// Further addresses of a host are ignored.
constexpr unsigned DIAG_MAX_ADDRS = 16;
constexpr unsigned DIAG_HOST_CHARS = 256;

enum IDiagKind : unsigned
{
    DIAG_KIND_COMMAND,
    DIAG_KIND_HTTP,
    DIAG_KIND_CONNECT,
    DIAG_KIND_ROUTE,
};

// One row of the test table. The command is set for the command and route kinds only; a route
// appends the address to it.
struct IDiagTest
{
    const char* label;
    IDiagKind kind;
    const char* command;
};

// The Linux counterparts of the adapter settings, the connection list and the route trace.
constexpr IDiagTest kDiagTests[DIAG_TESTS] = {
    {"Gathering adapter settings", DIAG_KIND_COMMAND, "ip address"},
    {"Detecting network connections", DIAG_KIND_COMMAND, "ss -tun"},
    {"Discovering external address", DIAG_KIND_HTTP, nullptr},
    {"Checking server connectivity", DIAG_KIND_CONNECT, nullptr},
    {"Tracing network paths", DIAG_KIND_ROUTE, "tracepath -n"},
};

// ---- Targets --------------------------------------------------------------------------------

struct IDiagDefaultHosts
{
    // Storage for the default names: DiagTargets only points to them, so they have to outlive each
    // run. An empty echo name means that none has been built yet.
    char echo[DIAG_HOST_CHARS];
    char connect[DIAG_CONNECT_HOSTS][DIAG_HOST_CHARS];
    char route[DIAG_HOST_CHARS];
};

// Writes up to DIAG_HOST_CHARS bytes, so out must have that much room.
void IDiagHostName(const char16_t* name, char* out)
{
    char16_t wide[DIAG_HOST_CHARS];
    DnsNameFormat(0, name, 1, 1, arrsize(wide), wide, 0);
    StrToUtf8(out, wide, DIAG_HOST_CHARS);
}

// The override for tests, in force while s_targetsSet is true. These variables have no lock, so
// they should be set before a run starts.
DiagTargets s_targets;
bool s_targetsSet;
IDiagDefaultHosts s_defaultHosts;
unsigned s_stepWaitMs;

// ---- Steps ----------------------------------------------------------------------------------

// One network step: its callbacks, counted down to 0, set the run's test event.
struct IDiagStep
{
    DiagRunState* run;
    CritSect lock;
    // Must be set before the operation starts, since a callback may come before the starting call
    // has returned.
    std::atomic<int> pending{0};
    // Lookup.
    unsigned lookupId = 0;
    unsigned addrCount = 0;
    ExeNetAddr addrs[DIAG_MAX_ADDRS];
    // Connections.
    NtSock* sock = nullptr; // the page's connection while it is open
    bool connected = false;
    bool failed = false;
    // The raw reply with its headers, collected over several reads.
    TArray<char> answer{4096};
    // Where the connection callbacks write their lines; set only while a host's attempts are
    // running.
    DiagText* report = nullptr;
};

void IDiagDone(IDiagStep* step)
{
    // fetch_sub returns the value before the subtraction, so of six callbacks only the one that
    // takes the count from 1 to 0 sets the event.
    if (step->pending.fetch_sub(1) == 1)
        ExeEventSet(&step->run->testEvent);
}

using IDiagCancelProc = void (*)(IDiagStep* step);

// Waits for the step's callbacks up to the step wait or a cancel, then cancels what is still
// pending and waits for the rest in 1,000 ms steps, so that no callback outlives the step.
void IDiagWait(IDiagStep* step, IDiagCancelProc cancel)
{
    const uint32_t start = ExeTimeGetMs();
    const unsigned limit = DiagGetStepWait();
    // The counter decides, not the event: a wake-up that comes early merely leads to another look
    // at pending.
    while (step->pending.load() > 0)
    {
        // The short slices make a user's cancel take effect after about 20 ms instead of after the
        // whole step wait.
        if (step->run->cancelled.load() || ExeTimeGetMs() - start >= limit)
            break;
        ExeEventWait(&step->run->testEvent, DIAG_SLICE_MS);
    }
    if (step->pending.load() > 0)
    {
        cancel(step);
        // This loop has no time limit. It relies on each cancelled operation still delivering the
        // callback that counts pending down; one that never did would hang the run.
        while (step->pending.load() > 0)
            ExeEventWait(&step->run->testEvent, DIAG_SETTLE_MS);
    }
    // Leaves the event clear for the next wait, as the loop can end on the counter without having
    // consumed the signal.
    ExeEventReset(&step->run->testEvent);
}

void IDiagLookupProc(void* param, const char16_t*, unsigned count, const ExeNetAddr* addrs)
{
    IDiagStep* step = (IDiagStep*)param;
    // With 20 addresses the first 16 are kept. They are copied because the test thread reads them
    // after this callback has returned.
    step->addrCount = count < DIAG_MAX_ADDRS ? count : DIAG_MAX_ADDRS;
    if (step->addrCount)
        memcpy(step->addrs, addrs, step->addrCount * sizeof(ExeNetAddr));
    IDiagDone(step);
}

void IDiagCancelLookup(IDiagStep* step)
{
    ExeAddrCancelLookup(IDiagLookupProc, step->lookupId);
}

// Looks the host up; false (with the line in the report) when it does not resolve, and false
// when the run was cancelled meanwhile.
bool IDiagLookup(IDiagStep* step, DiagText* report, const char* host, unsigned defaultPort)
{
    char16_t wide[DIAG_HOST_CHARS];
    StrFromUtf8(wide, host, arrsize(wide));
    // Cleared first, so that a lookup that times out does not leave the previous host's addresses
    // behind.
    step->addrCount = 0;
    step->pending.store(1);
    ExeAddrLookup(&step->lookupId, IDiagLookupProc, wide, defaultPort, step);
    IDiagWait(step, IDiagCancelLookup);
    // Checked before the address count, so that a lookup stopped by the user is not reported as
    // failed.
    if (step->run->cancelled.load())
        return false; // nothing more of this test is tried
    if (step->addrCount)
        return true;
    DiagTextPrintf(report, "%s - address lookup failed\n", host);
    return false;
}

void IDiagAddrText(const ExeNetAddr& addr, char* out, unsigned bytes)
{
    char16_t wide[64];
    ExeAddrToString(&addr, wide, arrsize(wide), EXE_ADDR_FORMAT_HOST_PORT);
    StrToUtf8(out, wide, bytes);
}

// ---- The external address -------------------------------------------------------------------

int IDiagPageNotify(NtSock* sock, unsigned code, void* notice, void** userSlot)
{
    // Handles the page's connection. The step's single pending count is taken back exactly once,
    // either when connecting fails or when the open connection has closed. The user slot carries
    // the step from the connected notice to the later ones.
    switch (code)
    {
        case IO_SOCKET_NOTIFY_CONNECT_FAILED:
        {
            IDiagStep* step = (IDiagStep*)((IoSocketConnectNotice*)notice)->param;
            step->failed = true;
            IDiagDone(step);
            return 0;
        }
        case IO_SOCKET_NOTIFY_CONNECTED:
        {
            IDiagStep* step = (IDiagStep*)((IoSocketConnectNotice*)notice)->param;
            CritSectScope scope(&step->lock);
            // Under the lock, because IDiagCancelPage may look at the socket from the test thread
            // at the same moment.
            step->sock = sock;
            step->connected = true;
            *userSlot = step;
            return 1;
        }
        case IO_SOCKET_NOTIFY_READ:
        {
            IoSocketReadNotice* read = (IoSocketReadNotice*)notice;
            IDiagStep* step = (IDiagStep*)*userSlot;
            read->consumed = read->bytes;
            if (!step)
                return 0;
            CritSectScope scope(&step->lock);
            step->answer.Append((const char*)read->data, read->bytes);
            // The page is whole once its body has ended: no need to wait for the server to close
            // a connection it may keep alive.
            step->answer.Add(0);
            // The search covers the whole reply so far, so a tag split between two reads is found
            // too. The zero byte added for strstr is removed again, or the next read would be
            // appended behind it and the text would seem to end there.
            const bool whole = strstr(step->answer.Ptr(), "</body>") != nullptr;
            step->answer.Pop();
            // Disconnecting leads to the closed notice, which ends the wait.
            if (whole)
                IoSocketDisconnect(sock);
            return 1;
        }
        case IO_SOCKET_NOTIFY_CLOSED:
        {
            IDiagStep* step = (IDiagStep*)*userSlot;
            if (step)
            {
                CritSectEnter(&step->lock);
                // Cleared before the socket is deleted, so that a cancel cannot disconnect a
                // socket that no longer exists.
                step->sock = nullptr;
                CritSectLeave(&step->lock);
            }
            IoSocketDelete(sock);
            // Comes last and outside the lock: once the count is 0, the test thread may go on and
            // delete the step together with its lock.
            if (step)
                IDiagDone(step);
            return 0;
        }
        default: return 1;
    }
}

void IDiagCancelPage(IDiagStep* step)
{
    // Covers both phases: a connection still being made is cancelled, and one already open is
    // disconnected. Either way a notice takes back the pending count.
    IoSocketConnectCancel(IDiagPageNotify, 0);
    CritSectScope scope(&step->lock);
    if (step->sock)
        IoSocketDisconnect(step->sock);
}

void IDiagRunPage(IDiagStep* step, DiagText* report)
{
    const char* host = DiagGetTargets().echoHost;
    // A target without a host is skipped without a line in the report.
    if (!host || !IDiagLookup(step, report, host, DIAG_HTTP_PORT))
        return;
    char request[DIAG_HOST_CHARS + 64];
    // The fixed part is 36 bytes long, so a host name of 255 characters gives 291 bytes, which
    // fits the buffer of 320.
    const int bytes = snprintf(request, sizeof(request), "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", host);
    step->answer.SetCount(0);
    step->connected = step->failed = false;
    step->pending.store(1);
    unsigned cancelId = 0;
    // Only the first address is tried, and the request is handed over together with the connect.
    IoSocketConnect(&cancelId, &step->addrs[0], IDiagPageNotify, 0, step, request, (unsigned)bytes, 0, 0, 0, 0);
    IDiagWait(step, IDiagCancelPage);
    // The flag stays set after the connection has closed, so a reply cut short by the timeout is
    // still examined below.
    if (!step->connected)
    {
        DiagTextPrintf(report, "Connect failed\n");
        return;
    }
    step->answer.Add(0);
    const char* text = step->answer.Ptr();
    // The tags must match exactly; a body tag with attributes or capitals counts as an invalid
    // response.
    const char* body = strstr(text, "<body>");
    const char* end = body ? strstr(body, "</body>") : nullptr;
    if (!end)
    {
        DiagTextPrintf(report, "Invalid http response\n");
        return;
    }
    body += strlen("<body>");
    // For "<body>abc</body>" the start has moved on by 6 and end - body is 3, so just "abc" is
    // appended. DiagTextAppend is used because the body may be longer than the buffer of
    // DiagTextPrintf.
    DiagTextAppend(report, body, (size_t)(end - body));
    DiagTextPrintf(report, "\n\n");
}

// ---- Connectivity ---------------------------------------------------------------------------

struct IDiagAttempt
{
    // One connection attempt, allocated by IDiagRunConnect and deleted by the notice that brings
    // its outcome. It has its own copy of the address, because the port differs between attempts.
    IDiagStep* step;
    ExeNetAddr addr;
};

int IDiagConnectNotify(NtSock* sock, unsigned code, void* notice, void**)
{
    switch (code)
    {
        case IO_SOCKET_NOTIFY_CONNECT_FAILED:
        case IO_SOCKET_NOTIFY_CONNECTED:
        {
            // Success and failure both end the attempt: its line is written, then the count goes
            // down. Lines therefore appear in the order of the answers, not of the addresses.
            IDiagAttempt* attempt = (IDiagAttempt*)((IoSocketConnectNotice*)notice)->param;
            IDiagStep* step = attempt->step;
            char address[64];
            IDiagAddrText(attempt->addr, address, sizeof(address));
            DiagTextPrintf(step->report, "%20s - connect %s\n", address,
                           code == IO_SOCKET_NOTIFY_CONNECTED ? "succeeded" : "failed");
            delete attempt;
            if (code == IO_SOCKET_NOTIFY_CONNECTED)
                IoSocketDisconnect(sock); // a connection that answered is closed at once
            IDiagDone(step);
            return 0;
        }
        // Arrives after the attempt has been deleted and counted, when the step may be gone as
        // well, so only the socket is touched.
        case IO_SOCKET_NOTIFY_CLOSED: IoSocketDelete(sock); return 0;
        default: return 0;
    }
}

void IDiagCancelConnects(IDiagStep*)
{
    IoSocketConnectCancel(IDiagConnectNotify, 0);
}

void IDiagRunConnect(IDiagStep* step, DiagText* report)
{
    const DiagTargets& targets = DiagGetTargets();
    for (const char* host : targets.connectHosts)
    {
        // After a cancel the remaining hosts are passed over without output.
        if (!host || step->run->cancelled.load())
            continue;
        DiagTextPrintf(report, "%s\n", host);
        if (!IDiagLookup(step, report, host, DIAG_GAME_PORT))
            continue;
        // Every address on each port at once.
        DiagText results;
        // Callbacks write to a text of this host alone, which joins the report after the wait and
        // so stays below the host's name.
        DiagTextInit(&results);
        step->report = &results;
        // The full number is set before the first attempt: 3 addresses on 2 ports make 6. Counting
        // up one by one could reach 0 while attempts were still being started.
        step->pending.store((int)(step->addrCount * DIAG_CONNECT_PORTS));
        for (unsigned port = 0; port < DIAG_CONNECT_PORTS; ++port)
            for (unsigned i = 0; i < step->addrCount; ++i)
            {
                IDiagAttempt* attempt = new IDiagAttempt{step, step->addrs[i]};
                // Replaces the port that came with the lookup.
                ExeAddrSetPort(&attempt->addr, targets.connectPorts[port]);
                unsigned cancelId = 0;
                IoSocketConnect(&cancelId, &attempt->addr, IDiagConnectNotify, 0, attempt, nullptr, 0, 0, 0, 0, 0);
            }
        IDiagWait(step, IDiagCancelConnects);
        DiagTextAppend(report, results.bytes.Ptr(), results.bytes.Count());
        DiagTextPrintf(report, "\n");
        step->report = nullptr;
        DiagTextDestroy(&results);
    }
}

// ---- Route trace ----------------------------------------------------------------------------

void IDiagRunRoute(IDiagStep* step, DiagText* report, const char* command)
{
    const char* host = DiagGetTargets().routeHost;
    if (!host || !IDiagLookup(step, report, host, DIAG_HTTP_PORT))
        return;
    // One trace per address, all at once, each into its own text; appended in address order.
    const unsigned count = step->addrCount;
    // Only the first count entries are initialised, and the same ones are destroyed below.
    DiagText texts[DIAG_MAX_ADDRS];
    ExeThread* threads[DIAG_MAX_ADDRS];
    for (unsigned i = 0; i < count; ++i)
    {
        char address[64], line[128];
        char16_t wide[64];
        // Without the port, since the trace command expects a bare address.
        ExeAddrToString(&step->addrs[i], wide, arrsize(wide), EXE_ADDR_FORMAT_HOST);
        StrToUtf8(address, wide, sizeof(address));
        snprintf(line, sizeof(line), "%s %s", command, address);
        DiagTextInit(&texts[i]);
        // The cancel event is manual reset, so setting it once ends all the traces.
        threads[i] = DiagExecStart(line, &texts[i], &step->run->cancelEvent);
    }
    for (unsigned i = 0; i < count; ++i)
    {
        // A trace's text is read only after its thread has ended. The step wait does not apply
        // here: traces run until they are done or the user cancels.
        ExeThreadWaitClose(threads[i]);
        DiagTextAppend(report, texts[i].bytes.Ptr(), texts[i].bytes.Count());
        DiagTextDestroy(&texts[i]);
    }
}

// ---- The run --------------------------------------------------------------------------------

void IDiagRule(DiagText* report)
{
    char rule[DIAG_RULE_CHARS + 1];
    memset(rule, '=', DIAG_RULE_CHARS);
    rule[DIAG_RULE_CHARS] = '\n';
    // The rule is 78 characters and a line feed, appended by size, as there is no terminating
    // zero.
    DiagTextAppend(report, rule, sizeof(rule));
}

void IDiagSection(DiagText* report, const char* title)
{
    DiagTextPrintf(report, "\n");
    IDiagRule(report);
    DiagTextPrintf(report, "= %s\n", title);
    IDiagRule(report);
}

void IDiagRunTest(DiagRunState* run, DiagText* report, unsigned test)
{
    const IDiagTest& t = kDiagTests[test];
    // A fresh step for each test, so that no addresses, flags or replies carry over from the one
    // before.
    IDiagStep* step = new IDiagStep;
    step->run = run;
    CritSectInit(&step->lock);
    switch (t.kind)
    {
        case DIAG_KIND_COMMAND: DiagExecRun(t.command, report, &run->cancelEvent); break;
        case DIAG_KIND_HTTP: IDiagRunPage(step, report); break;
        case DIAG_KIND_CONNECT: IDiagRunConnect(step, report); break;
        case DIAG_KIND_ROUTE: IDiagRunRoute(step, report, t.command); break;
    }
    CritSectDestroy(&step->lock);
    delete step;
}

// The report on disk: every line feed becomes CR LF; carriage returns and zero bytes that were
// in the text already are dropped.
void IDiagWriteReport(DiagRunState* run, DiagText* report)
{
    TArray<char> out{DIAG_TEXT_RESERVE};
    for (char c : report->bytes)
    {
        // Dropping the old carriage returns first keeps CR LF input from turning into CR CR LF:
        // "a\r\nb\n" becomes "a\r\nb\r\n".
        if (c == '\r' || c == 0)
            continue;
        if (c == '\n')
            out.Add('\r');
        out.Add(c);
    }
    char native[1024];
    if (!ExePathToNative(run->reportPath, native, sizeof(native)))
    {
        LogMsg(LOG_ERROR, "Diagnostic: no native path for the report %S", run->reportPath);
        return;
    }
    // Owner-only: the report holds the machine's addresses and hardware addresses. A report of
    // an older run with wider rights is narrowed.
    const int fd = open(native, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The mode given to open counts only when the file is created, so fchmod sets it for an
    // existing file too, before the first byte is written. The checks stop at the first failure.
    if (fd < 0 || fchmod(fd, 0600) != 0 || !ExeFdWriteAll(fd, out.Ptr(), out.Count()))
        LogMsg(LOG_ERROR, "Diagnostic: cannot write the report %S", run->reportPath);
    else
        LogMsg(LOG_DEBUG, "Diagnostic: report written to %S", run->reportPath);
    if (fd >= 0)
        close(fd);
}

uint32_t IDiagThreadProc(ExeThreadRec* rec)
{
    DiagRunState* run = (DiagRunState*)rec->param;
    DiagText report;
    DiagTextInit(&report);
    DiagTextPrintf(&report, "Tessaryn diagnostic utility [%u]\n\n", BuildGetId());
    struct utsname system;
    if (uname(&system) == 0)
        DiagTextPrintf(&report, "%s version: %s\nBuild %s\n%s\n\n", system.sysname, system.release, system.version,
                       system.machine);
    // The flag is looked at between tests; a test already running notices a cancel through its own
    // waits or the cancel event.
    for (unsigned test = 0; test < DIAG_TESTS && !run->cancelled.load(); ++test)
    {
        DiagSetTestState(run, test, false);
        IDiagSection(&report, kDiagTests[test].label);
        const uint32_t start = ExeTimeGetMs();
        IDiagRunTest(run, &report, test);
        // The clock is in milliseconds, so 1534 are shown as 1.53 seconds.
        DiagTextPrintf(&report, "Completed in %3.2f seconds\n\n", (double)(ExeTimeGetMs() - start) / 1000.0);
        DiagSetTestState(run, test, true);
    }
    // Read once, so that the result line and the final notice agree even if the user cancels while
    // the report is being written.
    const bool cancelled = run->cancelled.load();
    IDiagSection(&report, "Result");
    DiagTextPrintf(&report, "Test %s\n<EOF>\n", cancelled ? "canceled" : "complete");
    // A cancelled run writes its report as well, with the sections reached so far.
    IDiagWriteReport(run, &report);
    DiagTextDestroy(&report);
    if (cancelled)
        DiagPost(run, DIAG_NOTICE_END, 0, 0);
    else
        DiagPost(run, DIAG_NOTICE_STATE, DIAG_STATE_FINISHED, 0);
    return 0;
}

} // namespace

const char* DiagTestLabel(unsigned test)
{
    // An index out of range gives an empty label.
    return test < DIAG_TESTS ? kDiagTests[test].label : "";
}

void DiagTestsStart(DiagRunState* run)
{
    // The thread starts using the run at once, so its lock and events have to be initialised
    // before this call.
    run->thread = ExeThreadCreate(IDiagThreadProc, run, u"Diag");
}

void DiagTestsStop(DiagRunState* run)
{
    // Also called after a run that finished normally; the thread has then already read the flag
    // for the last time, and only the wait matters.
    run->cancelled.store(true);
    ExeEventSet(&run->cancelEvent);
    if (run->thread)
        ExeThreadWaitClose(run->thread);
    run->thread = nullptr;
}

// Returns the override if one is set, otherwise the defaults, whose names are built on the first
// call and then kept.
const DiagTargets& DiagGetTargets()
{
    if (s_targetsSet)
        return s_targets;
    if (!s_defaultHosts.echo[0])
    {
        IDiagHostName(u"Whoami", s_defaultHosts.echo);
        const char16_t* names[DIAG_CONNECT_HOSTS] = {u"Diag", u"File", u"Auth", u"Gateway"};
        for (unsigned i = 0; i < DIAG_CONNECT_HOSTS; ++i)
            IDiagHostName(names[i], s_defaultHosts.connect[i]);
        IDiagHostName(u"Route", s_defaultHosts.route);
    }
    static DiagTargets defaults;
    defaults.echoHost = s_defaultHosts.echo;
    for (unsigned i = 0; i < DIAG_CONNECT_HOSTS; ++i)
        defaults.connectHosts[i] = s_defaultHosts.connect[i];
    // Each address of a connect host is therefore tried on port 6112 and on port 80.
    defaults.connectPorts[0] = DIAG_GAME_PORT;
    defaults.connectPorts[1] = DIAG_HTTP_PORT;
    defaults.routeHost = s_defaultHosts.route;
    return defaults;
}

unsigned DiagGetStepWait()
{
    // A stored value of 0 stands for the default of 10,000 ms.
    return s_stepWaitMs ? s_stepWaitMs : DIAG_DEFAULT_STEP_MS;
}

void DiagSetTargetsForTests(const DiagTargets* targets)
{
    // Null brings the defaults back. The strings behind the host pointers are not copied, so they
    // must stay valid while the override is in force.
    s_targetsSet = targets != nullptr;
    if (targets)
        s_targets = *targets;
}

void DiagSetStepWaitForTests(unsigned ms)
{
    s_stepWaitMs = ms;
}
