// The client's start and shutdown steps, run by main on the process's first thread: MainStart
// once before the run loop, MainShutdown once after it. Neither reports failure to main.
#pragma once

void MainStart();
void MainShutdown();

// The process entry's work, run once on the first thread: MainStart, the run step (ExeIoRun, which
// parks this thread while the I/O workers run everything until ExeRequestExit), MainShutdown.
// The I/O layer stops at exit. Answers 0.
int MainRun();
