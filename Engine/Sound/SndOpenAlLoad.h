// Loading the OpenAL library before the OpenAL device binds to it. The message layer owns the
// loader (`GcDllLoadOpenAl`), and it stands above this module, so the client's start registers it
// here. Until one is registered openal-soft, which is linked into the program, counts as loaded.
//
// Threads: register before the sound layer starts; the load runs on the thread opening the device.
#pragma once

// The loader's shape: 1 when the library is loaded; *error is set when it could not be put in place.
using SndOpenAlLoaderProc = int (*)(int* error);

void SndSetOpenAlLoader(SndOpenAlLoaderProc loader);

// 1 when the OpenAL library is loaded and may be called.
int SndOpenAlLibraryLoad();
