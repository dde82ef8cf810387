#pragma once
// The program as a function: reads the command line, points the process at
// its bundle and home folders, refuses a bundle it cannot run with, hands a
// launch URL to an instance already running, and runs the application in the
// desktop host or headless (plain, with a script, or taking one screenshot
// of the grid). Returns the exit status: 0; 1 when the application cannot
// start or a script or screenshot failed; 2 for a bad command line.
// Main thread only; once per process (the services it starts are the
// process's own).
//
// `runDesktop` runs the application in the desktop host's window; the
// desktop program passes it. Without it (the `quindara` program, which does
// not load the desktop toolkit) a run that wants a window hands its command
// line over to the desktop program (app/QDDesktopProgram.h) and runs
// headless when there is none.

#include <functional>

#include "app/QDHeadlessRuns.h"

using QDDesktopRunner = std::function<int(int argc, char** argv, const QDDelegateMaker& makeDelegate)>;

int QDApplicationMain(int argc, char** argv, const QDDesktopRunner& runDesktop = nullptr);
