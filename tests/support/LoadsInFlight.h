#pragma once
// A test ends only once every load it started has ended: a load still on its
// way would land in the next test, or run on under the exit of the program.

// Turns the main run loop (connections scheduled there end only while it
// turns) until no URL connection of the process is loading; true when none
// was left before `seconds` of real time passed. Call on the main thread.
bool spinMainRunLoopUntilLoadsEnd(double seconds = 20);
