// The client's start and shutdown steps, run by main on the process's first thread: MainStart
// once before the run loop, MainShutdown once after it. Neither reports failure to main.
#pragma once

void MainStart();
void MainShutdown();
