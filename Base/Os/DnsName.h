// Host names of the game's servers: a short name, a number, an optional instance and one of two
// base domains ("Auth1.<base>", "File3.<base>"). The base domains belong to the deployment: the
// values here are the program's own defaults, replaced with DnsNameSetBase before use. Cheap and
// reentrant; the bases are process-wide settings made at start-up.
#pragma once

#include "Base/Rtl/Types.h"

constexpr unsigned DNS_BASES = 2;

enum : unsigned
{
    DNS_NAME_FINAL_DOT = 0x1,   // a final "." (a fully qualified name)
    DNS_NAME_INSTANCE = 0x2,    // always name the instance, even instance 1
};

// "<name><number>[.<instance>].<base>[.]" into buffer (chars characters), cut to fit. The
// instance is named when it is not 1 or DNS_NAME_INSTANCE is set. Asserts a valid base.
void DnsNameFormat(unsigned dnsBase, const char16_t* name, unsigned number, int instance, unsigned chars,
                   char16_t* buffer, unsigned flags);

// Replaces a base domain (copied; at most 127 characters); null restores the default.
void DnsNameSetBase(unsigned dnsBase, const char* domain);
