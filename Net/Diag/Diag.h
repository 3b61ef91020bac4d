// The network diagnostic: a self-contained check of the player's network that shows its progress
// in a small native dialog and writes a plain-text report ("NetworkDiag.log", lines ending in
// CR LF) for support.
//
// Five tests run in order on a thread of their own ("Diag"): the adapter settings ("ip address"),
// the open connections ("ss -tun"), the external address as a web page of the echo service
// reports it, connects to the diagnostic host, the first file server, the first authentication
// server and the platform gateway on ports 6112 and 80, and a route trace ("tracepath -n") to the
// route-test host. Commands run as child processes (posix_spawn, looked up on PATH) on the
// "Diag" thread or on an "Exec" thread each, their output and error read by two "Reader"
// threads; host lookups and connects go through the I/O layer. Every failure is written into the
// report and the run goes on; the report is written even when the user cancels.
//
// DiagRun blocks its caller (the start-up or the interface thread) while the dialog runs, with
// 10 ms sleeps between rounds of its messages; it must not run on an I/O worker. Its dialog is a
// native window of the OS layer; without an X display the run goes on without one and ends when
// the report is written.
#pragma once

#include "Base/Rtl/Types.h"

// Runs the diagnostic with its report at reportPath (a program path), then opens the report with
// the desktop's default program when the user chose "View results". Answers 1 when the results
// were to be viewed, 0 when the run was cancelled or the dialog closed.
int DiagRun(const char16_t* reportPath);
// "NetworkDiag.log".
const char16_t* DiagGetReportName();

// Where the tests go. Hosts are UTF-8 names, optionally with ":port" (the echo service's default
// port is 80). By default they are deployment host names built by DnsNameFormat (base 0).
constexpr unsigned DIAG_CONNECT_HOSTS = 4;
constexpr unsigned DIAG_CONNECT_PORTS = 2;
struct DiagTargets
{
    const char* echoHost;
    const char* connectHosts[DIAG_CONNECT_HOSTS];
    unsigned connectPorts[DIAG_CONNECT_PORTS]; // 6112 and 80
    const char* routeHost;
};

// Test seams: other targets (null restores the defaults); the wait of each network step
// (0 restores 10,000 ms); a procedure that opens the report instead of the desktop's program
// (null restores it).
void DiagSetTargetsForTests(const DiagTargets* targets);
void DiagSetStepWaitForTests(unsigned ms);
using DiagOpenProc = void (*)(const char* nativePath);
void DiagSetOpenProcForTests(DiagOpenProc proc);
// Called on DiagRun's thread as its dialog learns how the run goes: a test started (its index)
// or the run finished (DIAG_WATCH_FINISHED); null removes it.
constexpr unsigned DIAG_WATCH_FINISHED = ~0u;
using DiagWatchProc = void (*)(unsigned test);
void DiagSetWatchForTests(DiagWatchProc proc);
