// The reader of the account portal's XML replies: a small scanner that finds the child elements
// of the first element and their text (no entity decoding), and the Error element of a 4xx reply.
// It reads untrusted bytes: every read stays inside the given buffer, and nothing is allocated.
//
// Threads: pure functions; any thread.
#pragma once

#include "Base/Rtl/Types.h"

struct PortalText
{
    const char* text; // inside the scanned body; null when the element was not found
    unsigned bytes;
};

struct PortalErrorBlock
{
    int16_t error;
    uint16_t server;
    uint16_t module;
    int16_t line;
};
static_assert(sizeof(PortalErrorBlock) == 8);

// Finds the children of the first element named by names (exact comparison); with checkName the
// first element must be "Reply" (compared without regard to case). false when the body cannot be
// read (or the first element is misnamed).
bool PortalScanReply(const char* body, unsigned bytes, bool checkName, unsigned count,
                     const char* const* names, PortalText* out);
// The Error element (the first element itself, or its child; names without regard to case):
// its integer attributes code, server, module and line. false when there is none.
bool PortalScanError(const char* body, unsigned bytes, PortalErrorBlock* out);
// Calls proc with the text of the Alias element of every Row child of the first element (names
// without regard to case). false when the body cannot be read.
using PortalRowProc = void (*)(const char* text, unsigned bytes, void* param);
bool PortalScanRows(const char* body, unsigned bytes, PortalRowProc proc, void* param);
