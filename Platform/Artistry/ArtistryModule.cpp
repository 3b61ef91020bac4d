/*
 * Loads a native shared library with dlopen and passes the system's handle around as an opaque
 * ArtistryModule pointer; null means not loaded.
 */
#include "Platform/Artistry/ArtistryModule.h"

#include <dlfcn.h>

ArtistryModule* ArtistryModuleLoad(const char* nativePath)
{
    return (ArtistryModule*)dlopen(nativePath, RTLD_NOW | RTLD_LOCAL);
}

void* ArtistryModuleSymbol(ArtistryModule* module, const char* name)
{
    return module ? dlsym((void*)module, name) : nullptr;
}

void ArtistryModuleFree(ArtistryModule* module)
{
    if (module)
        dlclose((void*)module);
}
