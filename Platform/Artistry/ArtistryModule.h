// Loading the outside adaptive-music library: a module opened by path at run time and its exports
// found by name (dlopen here). The library itself is not part of the program; on this platform it
// is normally absent.
#pragma once

struct ArtistryModule;

// Null when the module cannot be loaded.
ArtistryModule* ArtistryModuleLoad(const char* nativePath);
void* ArtistryModuleSymbol(ArtistryModule* module, const char* name);
void ArtistryModuleFree(ArtistryModule* module);
