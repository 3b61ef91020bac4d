// The portal reply scanner on arbitrary bytes: the reply, error and row readers over the same
// input, with every text they return read back (so a span outside the input shows).
#include "Net/Portal/PortalScan.h"

#include <cstring>
#include <vector>

namespace
{
unsigned s_sink;

void ITouch(const char* text, unsigned bytes)
{
    for (unsigned k = 0; k < bytes; ++k)
        s_sink += (unsigned char)text[k];
}

void IRow(const char* text, unsigned bytes, void*)
{
    ITouch(text, bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so reads past the end are caught.
    std::vector<char> body(data, data + size);
    const char* text = body.empty() ? nullptr : body.data();
    static const char* const s_names[] = {"Session", "UserId", "AuthType", "KeyData", "Token"};
    PortalText found[5];
    for (bool check : {true, false})
        if (PortalScanReply(text, (unsigned)size, check, 5, s_names, found))
            for (const PortalText& f : found)
                if (f.text)
                    ITouch(f.text, f.bytes);
    PortalErrorBlock block;
    if (PortalScanError(text, (unsigned)size, &block))
        s_sink += (unsigned)block.error + block.server + block.module + (unsigned)block.line;
    PortalScanRows(text, (unsigned)size, IRow, nullptr);
    // Keeps the reads from being optimised away.
    if (s_sink == 0xFFFFFFFF)
        __builtin_trap();
    return 0;
}
