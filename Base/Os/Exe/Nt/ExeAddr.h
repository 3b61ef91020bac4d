// Host lookup and IPv4 network addresses.
//
// ExeAddrLookup resolves a host name on the "ExeLookup" thread without blocking its caller and
// calls the lookup procedure exactly once on that thread: with the IPv4 addresses found, or with
// none when the lookup failed, was cancelled or was still pending at shutdown. Lookups run one at
// a time in the order they were asked. The address helpers are pure and cheap.
//
// Threads: any thread may start and cancel lookups; procedures run on "ExeLookup" without any
// lock of this module held, one at a time.
#pragma once

#include "Base/Os/Exe/IoSocket.h"
#include "Base/Rtl/Types.h"

// Called as proc(param, name as the caller passed it, count, addresses); the array lives only
// during the call.
using ExeAddrLookupProc = void (*)(void* param, const char16_t* name, unsigned count,
                                   const ExeNetAddr* addrs);

// name may end in ":port" (decimal, 0x hexadecimal, 0 octal), which replaces defaultPort unless
// it reads as 0. *cancelId receives the id for ExeAddrCancelLookup.
void ExeAddrLookup(unsigned* cancelId, ExeAddrLookupProc proc, const char16_t* name,
                   unsigned defaultPort, void* param);

// Cancels the unanswered lookups of proc with that id (0: all of them); their procedures are
// called with no address.
void ExeAddrCancelLookup(ExeAddrLookupProc proc, unsigned cancelId);

// Stops the lookup thread; lookups still pending are answered with no address.
void ExeAddrShutdown(unsigned waitMs);

// Parses "a.b.c.d[:port]" after leading blanks (numbers in base 0, missing trailing parts 0);
// 0.0.0.0 and ports outside 1-65535 fail. 1 and the address, or 0.
int ExeAddrFromString(ExeNetAddr* addr, const char16_t* str, unsigned defaultPort);

// Format 0: "a.b.c.d"; format 1: "a.b.c.d:port".
enum : unsigned
{
    EXE_ADDR_FORMAT_HOST = 0,
    EXE_ADDR_FORMAT_HOST_PORT = 1,
};
void ExeAddrToString(const ExeNetAddr* addr, char16_t* str, unsigned strChars, unsigned format);

// -1, 0 or 1: by the address word, then by the port word (both as stored).
int ExeAddrCompare(const ExeNetAddr* a, const ExeNetAddr* b);
// 1 when the IPv4 addresses are equal (ports ignored).
int ExeAddrEqualHost(const ExeNetAddr* a, const ExeNetAddr* b);
unsigned ExeAddrGetPort(const ExeNetAddr* addr);
void ExeAddrSetPort(ExeNetAddr* addr, unsigned port);

// Test seam: replaces the system resolver; answers the number of IPv4 addresses (network order)
// written to addrs, at most maxAddrs, 0 when the name does not resolve. Null restores it.
using ExeAddrResolveProc = unsigned (*)(const char* name, uint32_t* addrs, unsigned maxAddrs);
void ExeAddrSetResolveProcForTests(ExeAddrResolveProc proc);
// Test seam: 1 once ExeAddrShutdown has told the lookup thread to stop, until a later lookup
// starts it again; a test that holds a lookup in its resolver waits on it before letting go.
int ExeAddrIsStoppingForTests();
