#pragma once
// The application's entry on a desktop: with a display it shows the
// application in the desktop host's window; without one (or when GTK cannot
// open the display) it runs headless, as UIApplicationMain does. Returns the
// process's exit status. Main thread only.

#include <functional>
#include <memory>

class UIApplicationDelegate;

int DesktopApplicationMain(int argc, char** argv,
                           const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate);
