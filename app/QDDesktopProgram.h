#pragma once
// The desktop host lives in a program of its own, `quindara-desktop`, built
// beside `quindara` when the desktop toolkit is installed. Loading the
// toolkit and the browser engine takes longer than the application takes to
// start, so `quindara` does not link them: the headless runs (scripts,
// screenshots, the tests and benchmarks) never pay for them, and a run that
// wants a window hands its whole command line over to the desktop program.
// Main thread, before anything else is started.

#include <string>

// The desktop program's path: beside the running executable.
std::string desktopProgramPath();

// Replaces this process by the desktop program with the same arguments.
// Returns only when there is no desktop program or it cannot be run.
void execDesktopProgram(char** argv);
