#pragma once
// Runs a HeadlessScript's actions in order over a HeadlessDriver, as the
// application's headless mode does with the script it is given:
//
//     bool ok = false;
//     std::string error;
//     int status = HeadlessApplicationMain(argc, argv, makeDelegate, [&](HeadlessDriver& driver) {
//         ok = runHeadlessScript(script, driver, &error);
//     });
//
// Every action returns with the interface idle again (the driver's promise).
// Views named by text are found with HeadlessViewFinder; points and swipes
// are meant as the user sees the screen, turned with the interface.
//
// The first action that fails stops the run: the result is false and *error
// says "NAME:LINE: what failed", NAME being the script's name. Main thread only.

#include <string>

class HeadlessDriver;
class HeadlessScript;

bool runHeadlessScript(const HeadlessScript& script, HeadlessDriver& driver, std::string* error = nullptr);
