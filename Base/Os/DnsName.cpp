/*
 * Builds server host names from a name, a number and a base domain chosen by index. DnsNameSetBase
 * stores an override for a base, and DnsNameFormat uses it or else falls back to the built-in
 * name. One lock guards the overrides and their flags.
 */
#include "Base/Os/DnsName.h"

#include "Base/Os/Exe/ExeCritSect.h"
#include "Base/Rtl/Err.h"
#include "Base/Rtl/Str.h"
#include "Net/Msg/MsgDeploy.h"

namespace
{

// The deployment's base domains (the live and the test realm), shared with the servers.
const char* const (&s_dnsBaseNames)[DNS_BASES] = MSG_DEPLOY_DNS_BASE_NAMES;
static_assert(DNS_BASES == MSG_DEPLOY_DNS_BASES);

CritSect s_lock = CRITSECT_STATIC_INIT;
char s_bases[DNS_BASES][128];
bool s_basesSet[DNS_BASES];

} // namespace

void DnsNameSetBase(unsigned dnsBase, const char* domain)
{
    ASSERT_TEXT(dnsBase < arrsize(s_dnsBaseNames), "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    CritSectScope scope(&s_lock);
    // Null only clears the flag; the old text stays in s_bases but is no longer read.
    s_basesSet[dnsBase] = domain != nullptr;
    if (domain)
        StrCopyAnsi(s_bases[dnsBase], domain, sizeof(s_bases[dnsBase]));
}

void DnsNameFormat(unsigned dnsBase, const char16_t* name, unsigned number, int instance, unsigned chars,
                   char16_t* buffer, unsigned flags)
{
    ASSERT_TEXT(dnsBase < arrsize(s_dnsBaseNames), "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    char16_t suffix[4] = {};
    if (instance != 1 || (flags & DNS_NAME_INSTANCE))
        StrPrintf(suffix, arrsize(suffix), u".%d", instance);
    char base[128];
    {
        // The base is copied out under the lock, so the formatting below works on a stable string
        // even if another thread replaces the base meanwhile.
        CritSectScope scope(&s_lock);
        StrCopyAnsi(base, s_basesSet[dnsBase] ? s_bases[dnsBase] : s_dnsBaseNames[dnsBase], sizeof(base));
    }
    StrPrintf(buffer, chars, u"%s%u%s.%S%s", name, number, suffix, base, (flags & DNS_NAME_FINAL_DOT) ? u"." : u"");
}
