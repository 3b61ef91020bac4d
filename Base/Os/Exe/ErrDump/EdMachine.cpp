// The machine block of a report: the program, the host and its addresses, the processor and the
// OS, and the loaded modules (kept in the report for the dump file as well).
#include "Base/Os/Exe/ErrDump/EdLocal.h"

#include "Base/Os/Exe/ExeCpu.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{

// The IPv4 addresses of the machine's interfaces, loopback left out unless it is all there is:
// the first as "%s", each later one as " %s", into at most 256 characters.
void IErrGetIpAddresses(char* dst, unsigned dstChars)
{
    // Set first because the early returns below leave the caller printing this text as it is;
    // without a socket or an interface list the address field stays empty.
    dst[0] = 0;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ifreq requests[32];
    ifconf conf;
    // ifc_len goes in as the buffer's size and comes back as the bytes filled, so the count below
    // is that length over the entry size. At most 32 entries fit.
    conf.ifc_len = sizeof(requests);
    conf.ifc_req = requests;
    const int rc = ioctl(fd, SIOCGIFCONF, &conf);
    close(fd);
    if (rc < 0)
        return;
    const unsigned count = (unsigned)conf.ifc_len / sizeof(ifreq);
    for (int pass = 0; pass < 2 && !dst[0]; ++pass)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            if (requests[i].ifr_addr.sa_family != AF_INET)
                continue;
            const sockaddr_in* addr = (const sockaddr_in*)&requests[i].ifr_addr;
            const uint32_t host = ntohl(addr->sin_addr.s_addr);
            if (pass == 0 && (host >> 24) == 127)
                continue;
            char text[INET_ADDRSTRLEN];
            if (!inet_ntop(AF_INET, &addr->sin_addr, text, sizeof(text)))
                continue;
            const unsigned used = StrLenAnsi(dst);
            StrPrintfAnsi(dst + used, dstChars - used, used ? " %s" : "%s", text);
        }
    }
}

struct IErrModuleWalk
{
    ErrReport* report;
    bool first;
};

// Called by dl_iterate_phdr once per loaded object; a non-zero return ends the walk, which keeps
// the module array within its bounds.
int IErrModuleProc(dl_phdr_info* info, size_t, void* param)
{
    IErrModuleWalk* walk = (IErrModuleWalk*)param;
    ErrReport* report = walk->report;
    if (report->moduleCount >= ERR_MODULES)
        return 1;
    // Starting values are crossed on purpose: an object without a loadable segment leaves low
    // above high and is skipped below.
    uint64_t low = ~0ull, high = 0;
    for (unsigned i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        low = ph.p_vaddr < low ? ph.p_vaddr : low;
        high = ph.p_vaddr + ph.p_memsz > high ? ph.p_vaddr + ph.p_memsz : high;
    }
    if (low > high)
        return 0;
    ErrModule& module = report->modules[report->moduleCount++];
    // Segment addresses are relative to dlpi_addr. Segments at 0x0 (0x1000 bytes) and 0x3000
    // (0x500 bytes) give base dlpi_addr and size 0x3500, gaps included.
    module.base = info->dlpi_addr + low;
    module.size = high - low;
    module.name[0] = 0;
    if (info->dlpi_name && info->dlpi_name[0])
        StrCopyAnsi(module.name, info->dlpi_name, sizeof(module.name));
    else if (walk->first)
    {
        // The loader gives the main program an empty name, so its path comes from the kernel.
        // readlink writes no terminator, hence the byte held back and the zero stored at n, or at
        // 0 on failure.
        const ssize_t n = readlink("/proc/self/exe", module.name, sizeof(module.name) - 1);
        module.name[n > 0 ? n : 0] = 0;
    }
    walk->first = false;
    return 0;
}

} // namespace

void ErrWriteMachine(ErrReport* report)
{
    // Looking up this function's own address yields the load base of the object containing it.
    Dl_info self;
    const void* base = dladdr((const void*)&ErrWriteMachine, &self) ? self.dli_fbase : nullptr;
    const time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    char16_t app[64];
    StrPrintf(app, arrsize(app), u"%s", ProductGetShortName());
    ErrPrintf(report,
              "App: %S\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\n"
              "Flags: %#x\r\nDumpFile: %S\r\n\r\n",
              app, base, ProductGetId(), BuildGetId(), local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
              local.tm_hour, local.tm_min, local.tm_sec, 0u, report->dumpName);

    char host[128];
    utsname name;
    if (!uname(&name) && name.nodename[0])
        StrCopyAnsi(host, name.nodename, sizeof(host));
    else
        StrCopyAnsi(host, "*unknown*", sizeof(host));
    char addresses[256];
    IErrGetIpAddresses(addresses, sizeof(addresses));
    char vendor[12];
    // The vendor text may fill all 12 bytes with no terminator, so it is printed with a length
    // bounded by strnlen.
    ExeCpuGetVendor(vendor);
    const uint32_t signature = ExeCpuGetSignature();
    uint32_t major, minor, build;
    ExeGetOsVersion(&major, &minor, &build);
    const bool is64 = !uname(&name) && !strcmp(name.machine, "x86_64");
    ErrPrintf(report, "*--> %s <--*\r\n", "System");
    // The signature is shown as its three lowest hex digits in decimal: 0x906EA prints as 6:14:10.
    ErrPrintf(report, "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
              host, addresses, ExeCpuGetCount(), (int)strnlen(vendor, sizeof(vendor)), vendor,
              (int)((signature >> 8) & 0xF), (int)((signature >> 4) & 0xF), (int)(signature & 0xF), (int)major,
              (int)minor, is64 ? "64" : "32");

    report->moduleCount = 0;
    IErrModuleWalk walk = {report, true};
    // The walk takes the loader's lock, which a suspended thread could be holding, so it has to
    // finish before threads are stopped.
    dl_iterate_phdr(IErrModuleProc, &walk);
    if (!report->moduleCount)
        return;
    ErrPrintf(report, "*--> %s <--*\r\n", "DllList");
    for (unsigned i = 0; i < report->moduleCount; ++i)
    {
        const ErrModule& module = report->modules[i];
        if (module.name[0])
            ErrPrintf(report, "%p - %s\r\n", (const void*)module.base, module.name);
        else
            ErrPrintf(report, "(unnamed module %p\r\n)", (const void*)module.base);
    }
    ErrPrintf(report, "\r\n");
}
