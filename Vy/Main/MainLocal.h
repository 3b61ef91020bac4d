// Shared by the client's start-up files only.
#pragma once

#include "Base/Rtl/Types.h"

// The user's data folder of the client ($XDG_DATA_HOME/Orrendel, else
// ~/.local/share/Orrendel), created when missing, with no trailing separator. Without either
// variable, or when it cannot be created, the program's folder. Answers the length.
unsigned MainGetDataFolder(char16_t* dst, unsigned dstChars);

// Stand-ins for subsystems that are not built yet, each answering as that subsystem's absence
// requires. They live together in MainStubs.cpp and go as their modules land.

// Self-update, single-instance lock, archive and the file servers: 1 to go on to the game, 0 to
// end the start. Without a file client the servers cannot be reached: the client says so on
// the terminal and in the log, and answers 0.
int DownloadStartup();
void DownloadShutdown();
// The network diagnostic with its report in the data folder (MainDiag.cpp).
void NetDiagRun(const char16_t* reportFolder);
