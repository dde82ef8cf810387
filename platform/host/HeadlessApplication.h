#pragma once
// The application's headless mode: launches the application with its
// delegate as UIApplicationMain would, lets the interface settle, hands a
// driver to `script` (which taps, types, rotates and takes screenshots),
// then terminates the application and returns the exit status: 0, or 1 when
// the interface never became idle. Without a script the main run loop runs
// until something calls terminate(). Main thread only.

#include <functional>
#include <memory>

class HeadlessDriver;
class UIApplicationDelegate;

int HeadlessApplicationMain(int argc, char** argv,
                            const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                            const std::function<void(HeadlessDriver& driver)>& script);
