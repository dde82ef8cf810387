#pragma once
// The two headless runs that end by themselves: a script of driver actions
// (--script) and one screenshot of the grid once its first page of cards has
// loaded with its pictures (--screenshot). Each launches the application
// with the given delegate maker, returns the exit status (0 on success, 1
// otherwise, 2 for a script that cannot be used) and tells what went wrong on standard error. Main thread only.

#include <functional>
#include <memory>
#include <string>

class UIApplicationDelegate;

using QDDelegateMaker = std::function<std::shared_ptr<UIApplicationDelegate>()>;

// How long the screenshot run waits for the first page, in seconds.
inline constexpr double kFirstPageTimeout = 30.0;

// A script that cannot be read or holds a malformed line ends the program
// before launch with status 2 and the messages ("FILE:LINE: ...").
int runScriptFile(int argc, char** argv, const QDDelegateMaker& makeDelegate, const std::string& scriptFile);
int runFirstPageScreenshot(int argc, char** argv, const QDDelegateMaker& makeDelegate, const std::string& imageFile);

// Whether requests (pages of cards, pictures) are queued or in flight.
bool requestsInFlight();
// Whether a card in view still waits for its picture.
bool picturesPending();
// Whether the interface waits for the network: requests or pictures in view.
bool interfaceLoading();
// Whether the grid's first page and the pictures it asked for are still on
// their way: the card list has loaded nothing yet, or requests are in flight.
bool firstPageLoading();
