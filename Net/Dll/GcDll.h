// Libraries the client loads before anything calls into them: the OpenGL ES pair of the OpenGL ES
// 3 back end and the OpenAL library of the OpenAL sound device.
//
// On this system they are the system's own libraries (Mesa's EGL and GLES, openal-soft), linked
// into the program, so nothing is written out and loading cannot fail: every load call answers 1
// with the error flag clear, and the free calls only forget the loaded state.
//
// Threads: any thread; the loaded state is a pair of atomic flags.
#pragma once

// 1 when loaded. *error is set only when a library could not be put in place for good (never here).
int GcDllLoadGles(int* error);
int GcDllLoadOpenAl(int* error);
void GcDllFreeGles();
void GcDllFreeOpenAl();

// Whether the library is loaded (between a successful load and its free).
bool GcDllIsOpenAlLoaded();
bool GcDllIsGlesLoaded();

// Writes the licence notices file (archive file 382146) beside the program as
// "THIRD-PARTY-LICENSES.md", unless a file with exactly these bytes is there; any failure is
// skipped silently. Calls that may wait: not on an I/O worker.
void GcNoticesWrite();
