// IPv4 address records: parsing, printing and comparing.
#include "Base/Os/Exe/Nt/ExeAddr.h"

#include "Base/Rtl/Err.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <arpa/inet.h>

namespace
{

const char16_t* const s_fmts[] = {u"%S", u"%S:%u"};

bool IIsBlank(char16_t ch)
{
    return ch == ' ' || (ch >= 9 && ch <= 13);
}

bool IIsTerminator(char16_t ch)
{
    return !ch || ch == ':' || IIsBlank(ch);
}

} // namespace

int ExeAddrFromString(ExeNetAddr* addr, const char16_t* str, unsigned defaultPort)
{
    ASSERT_TEXT(addr, "addr");
    ASSERT_TEXT(str, "str");
    // Clearing first means a failed parse leaves an all-zero record, not the caller's old address.
    MemZero(addr, sizeof(*addr));
    const char16_t* p = str;
    while (IIsBlank(*p))
        ++p;

    uint32_t host = 0;
    unsigned parts = 0;
    for (;;)
    {
        // Every part must start with a digit, so signs, inner blanks and empty parts such as
        // "1..2" or a trailing dot fail here.
        if (*p < '0' || *p > '9')
            return 0;
        const char16_t* end;
        const uint32_t value = StrToUnsigned(p, &end, 0);
        if (value >= 256 || end == p)
            return 0;
        host = (host << 8) | value;
        ++parts;
        p = end;
        if (IIsTerminator(*p))
            break;
        if (parts == 4 || *p != '.')
            return 0;
        ++p;
    }
    // Missing parts are filled in on the right: "10.1" leaves host 0x0A01 after two parts, and the
    // shift by 16 makes it 10.1.0.0. With four parts the shift is 0.
    host <<= 8 * (4 - parts);
    if (!host)
        return 0;

    unsigned port = defaultPort;
    if (*p == ':')
        port = StrToUnsigned(p + 1, nullptr, 0);
    if (port < 1 || port > 65535)
        return 0;
    addr->family = EXE_NET_AF_INET;
    addr->port = htons((uint16_t)port);
    addr->addr = htonl(host);
    return 1;
}

void ExeAddrToString(const ExeNetAddr* addr, char16_t* str, unsigned strChars, unsigned format)
{
    ASSERT_TEXT(str, "str");
    ASSERT_TEXT(format < arrsize(s_fmts), "format < arrsize(s_fmts)");
    char dotted[INET_ADDRSTRLEN];
    in_addr in;
    in.s_addr = addr->addr;
    inet_ntop(AF_INET, &in, dotted, sizeof(dotted));
    StrPrintf(str, strChars, s_fmts[format], dotted, (unsigned)ntohs(addr->port));
}

int ExeAddrCompare(const ExeNetAddr* a, const ExeNetAddr* b)
{
    if (a->addr != b->addr)
        return a->addr < b->addr ? -1 : 1;
    const int ports = (int)a->port - (int)b->port;
    return ports < 0 ? -1 : ports > 0 ? 1 : 0;
}

int ExeAddrEqualHost(const ExeNetAddr* a, const ExeNetAddr* b)
{
    return a->addr == b->addr;
}

unsigned ExeAddrGetPort(const ExeNetAddr* addr)
{
    return ntohs(addr->port);
}

void ExeAddrSetPort(ExeNetAddr* addr, unsigned port)
{
    addr->port = htons((uint16_t)port);
}
