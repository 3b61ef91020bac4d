// The client's start and shutdown steps, run by main on the process's first thread: MainStartup
// once before the run loop, MainShutdown once after it. Neither reports failure to main: an early
// end asks the run step to return at once, and the shutdown step still runs.
//
// MainStartup ends by creating the client's live event context with MainOnCreate and the start
// record; everything after that runs in event contexts: MainOnCreate registers the client's
// handlers and either runs the headless patcher (`-nopatchui`, polled every 0.01 s) or the
// patcher with its window, then starts the game.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vy/Ui/UiStart.h"

struct EventHandlerHdr;

// The start record, handed to the client's context and copied by the interface.
using MainStartInfo = UiStartRecord;

void MainStartup();
void MainShutdown();

// Joins the map components the client has to the map's component table, in component-id order
// (terrain, water, path map, environment, shores, the path-finding library's mesh; the others
// stay the map's stand-ins), then the engine model (prop overlays' meshes, surface kinds). MainStartup calls it once, after its other registrations and before any map exists;
// tests call it to load maps as the client does.
void MainRegisterMapComponents();

// The process entry's work, run once on the first thread: MainStartup, the run step (ExeIoRun, which
// parks this thread while the I/O workers run everything until ExeRequestExit), MainShutdown,
// then the I/O layer's stop (ExeIoShutdown). Answers the process's exit status
// (ExeGetExitStatus): 0, or what a failure set (a full disk, an install folder that cannot be
// written, a lost display, 128 + the number of a signal that ended the run).
int MainRun();

void MainCliGetStartInfo(MainStartInfo* info);
// The copy MainOnCreate keeps for the interface.
const MainStartInfo* MainCliGetStartRecord();
void MainOnCreate(const EventHandlerHdr* hdr, const void* data);
// The install-or-run decision: 1 to carry on, 0 to end the start.
int MainInstCheck(int arg);
int MainInstIsRunInPlace();
void MainStartGame();
