// Self-update of the executable.
//
// A running program does not overwrite its own file: the old process writes the new image beside
// the executable under a temporary name (".tmp", else ".000", ".001", ...) and starts it with the
// switch "-image"; the new process, seeing that it runs under a temporary name, waits until the
// old one is gone, copies itself over the executable's proper name (the program's file carries no
// extension), starts that and ends; the program started under the proper name removes the ".tmp"
// file (empties it when it cannot) and deletes the numbered leftovers. A lock file in the user's runtime folder
// ("TS-Mutex-OsPatch") orders the hand-over between processes: each step holds it until its
// process ends or OsPatchFinish releases it.
//
// Files written here may be run by every user and changed only by their owner. Start-up and
// downloader paths only; the calls wait for the other process and are costly.
#pragma once

#include "Base/Rtl/Types.h"

// The extension of the program's own file, and whether a path has it (ignoring case).
constexpr char16_t OS_PROGRAM_EXTENSION[] = u"";
int OsPatchIsProgramName(const char16_t* path);

// Installs and starts a new executable (exePath when it names an existing file, else the running
// program's own path). With bytes 0 nothing is written and the target itself is started. Failure
// to write or to start is an assertion failure ("Unable to write patch file '%S'", "Unable to
// execute patch file '%S'").
int OsPatchInstall(const void* image, unsigned bytes, const char16_t* exePath, int withImageSwitch);
// Early in every start: 0 when this process has just handed itself over and must exit at once; 1
// otherwise.
int OsPatchFinish();
// The running program's path as the self-update sees it (the test seam's when one is set).
void OsPatchGetProgramPath(char16_t* dst, unsigned chars);
// Starts the running program's own path again with the same arguments.
bool OsPatchRestart();
// Starts a program with the running program's arguments, and "-image" when asked.
bool OsPatchLaunch(const char16_t* path, int withImageSwitch);
// Writes a whole file, waiting up to waitMs while it is busy.
bool OsPatchWriteFile(const char16_t* path, const void* data, unsigned bytes, unsigned waitMs);
// Opens for the hand-over: a descriptor or -1. A file that cannot be opened is first moved aside
// to the first ".000" to ".099" name that works.
int OsPatchOpenFile(const char16_t* path, int forWrite, unsigned waitMs);

// Seams for tests: the running program's path as the self-update and the installer see it (null:
// the real one), and the start of a program (null: the system's).
using OsPatchLaunchProc = bool (*)(const char16_t* path, int withImageSwitch);
void OsPatchSetProgramPathForTests(const char16_t* path);
void OsPatchSetLaunchProcForTests(OsPatchLaunchProc proc);
