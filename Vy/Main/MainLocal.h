// Shared by the client's start-up files only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct LogQueue;
struct PrefMapping;

// The user's data folder of the client ($XDG_DATA_HOME/Orrendel, else
// ~/.local/share/Orrendel), created when missing, with no trailing separator. Without either
// variable, or when it cannot be created, the program's folder. Answers the length.
unsigned MainGetDataFolder(char16_t* dst, unsigned dstChars);
// The log queue the start made (the interface reads it).
LogQueue* MainGetLogQueue();
// Hands the install layer its texts and the installation's GUID.
void MainInstSetRegistry();
// Joins the engine model to the map (MainMapModels.cpp); the last of the map's registrations.
void MainRegisterMapModels();
void MainRegisterHud();
// The game view with the game windows' hidden feeds as its children.
uintptr_t MainGameViewProc(const FrameMsgHdr& hdr, uintptr_t wparam, uintptr_t lparam);
// Loads the composite data and joins the composites to the item client, the character client and
// the Game frame (MainComposite.cpp).
void MainCompositeStart();
// When the composite data could not be read: says so, in a box over the interface that ends the
// client with status 1 when acknowledged (display: after the root exists), else on the terminal
// with status 1 at once; answers whether it did.
bool MainCompositeEndIfDamaged(bool display);

// The network diagnostic with its report in the data folder (MainDiag.cpp).
void NetDiagRun(const char16_t* reportFolder);
// Installs the cinematic scripts' host of the running client (MainCinematic.cpp).
void MainCinematicHostInstall();
