#pragma once
// The program as a function: reads the command line, points the process at
// its bundle and home folders, refuses a bundle it cannot run with, hands a
// launch URL to an instance already running, and runs the application in the
// desktop host or headless (plain, with a script, or taking one screenshot
// of the grid). Returns the exit status: 0; 1 when the application cannot
// start or a script or screenshot failed; 2 for a bad command line.
// Main thread only; once per process (the services it starts are the
// process's own).

int QDApplicationMain(int argc, char** argv);
