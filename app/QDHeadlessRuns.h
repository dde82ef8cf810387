#pragma once
// The two headless runs that end by themselves: a script of driver actions
// (--script) and one screenshot of the grid once its first page of cards has
// loaded with its pictures (--screenshot). Each launches the application
// with the given delegate maker, returns the exit status (0 on success, 1
// otherwise) and tells what went wrong on standard error. Main thread only.

#include <functional>
#include <memory>
#include <string>

class UIApplicationDelegate;

using QDDelegateMaker = std::function<std::shared_ptr<UIApplicationDelegate>()>;

// How long the screenshot run waits for the first page, in seconds.
inline constexpr double kFirstPageTimeout = 30.0;

int runHeadlessScript(int argc, char** argv, const QDDelegateMaker& makeDelegate, const std::string& scriptFile);
int runHeadlessScreenshot(int argc, char** argv, const QDDelegateMaker& makeDelegate, const std::string& imageFile);

// Whether the grid's first page and the pictures it asked for are still on
// their way: the card list has loaded nothing yet, or requests are in flight.
bool firstPageLoading();
