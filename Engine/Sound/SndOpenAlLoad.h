// Loading the OpenAL library before the OpenAL device binds to it. The message layer owns the
// real loader (it writes the library out of the data archive and loads it); here openal-soft is
// linked directly, so this seam stands in for that loader and answers success.
#pragma once

// 1 when the OpenAL library is loaded and may be called.
int SndOpenAlLibraryLoad();
