// Asynchronous HTTP requests for the web portal: one process-wide web session, one request per
// call, the whole response body collected in memory and handed to a completion function with the
// HTTP status. Nothing here knows XML or the portal.
//
// Built on libcurl's multi interface, driven by one worker thread ("GcWeb") that the session
// starts; requests are queued to it and run side by side.
//
// Threads: GcWebRequest may be called from any thread once the session is open. Completion
// functions run on the worker thread, exactly once per request: result 0 with the response
// (whatever its HTTP status), result 1 when the request failed (connection, TLS, certificate).
// GcWebClose fails every request still running with result 1 and joins the worker.
#pragma once

#include "Base/Rtl/Types.h"

enum : unsigned
{
    GC_WEB_GET = 0,
    GC_WEB_POST = 1,
    GC_WEB_OK = 0,
    GC_WEB_FAILED = 1,
};

struct GcWebResponse
{
    uint32_t status;
    uint32_t bytes;
    const uint8_t* body; // not terminated
};

struct GcWebHeader
{
    const char16_t* name;
    const char16_t* value;
};

using GcWebCompletion = void (*)(unsigned result, const GcWebResponse* response, void* param);

// Sets up the HTTP library and the TLS library under it: once, on the process's first thread
// before other threads use them (the library's rule), so that their per-thread state belongs to a
// thread that lives until exit. GcWebOpen sets them up itself when nothing did.
void GcWebStartup();
void GcWebOpen();
void GcWebClose();
// host and path in UTF-8; port 0: the scheme's default. The body (from MemAlloc, may be null)
// passes to the request, which frees it after completion. Headers with an empty value are not
// sent.
void GcWebRequest(const char* host, bool secure, unsigned method, unsigned port, const char* path,
                  unsigned headerCount, const GcWebHeader* headers, unsigned bodyBytes,
                  void* body, GcWebCompletion completion, void* param);
// The user agent: "<short name>/<build>.0 (Win32)".
const char* GcWebUserAgent();
