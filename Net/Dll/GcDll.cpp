#include "Net/Dll/GcDll.h"

#include <AL/alc.h>

#include <atomic>

namespace
{
std::atomic<bool> s_glesLoaded;
std::atomic<bool> s_openAlLoaded;
} // namespace

int GcDllLoadGles(int* error)
{
    if (error)
        *error = 0;
    s_glesLoaded = true;
    return 1;
}

int GcDllLoadOpenAl(int* error)
{
    if (error)
        *error = 0;
    // The library is linked: its entry points are bound before this runs. Asking it whether an
    // extension exists touches it without opening a device.
    (void)alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT");
    s_openAlLoaded = true;
    return 1;
}

void GcDllFreeGles()
{
    s_glesLoaded = false;
}

void GcDllFreeOpenAl()
{
    s_openAlLoaded = false;
}

bool GcDllIsOpenAlLoaded()
{
    return s_openAlLoaded;
}

bool GcDllIsGlesLoaded()
{
    return s_glesLoaded;
}
