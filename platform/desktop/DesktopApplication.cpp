/*
 * Starts the application in a GTK window when a display opens, and otherwise hands it all to
 * UIApplicationMain to run headless. With a display the launch is queued on the main run loop, the
 * host window is shown, and the GTK loop runs until the application terminates, then the exit
 * status is 0.
 */
#include "platform/desktop/DesktopApplication.h"

#include "platform/desktop/DesktopHost.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"

int DesktopApplicationMain(int argc, char** argv,
                           const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate) {
    if (!DesktopHost::openDisplay(&argc, &argv)) return UIApplicationMain(argc, argv, makeDelegate);
    auto host = DesktopHost::shared();
    auto application = UIApplication::sharedApplication();
    // Without a factory the application launches with a null delegate.
    auto delegate = makeDelegate ? makeDelegate() : nullptr;
    // Launch from the loop, as UIApplicationMain does.
    NSRunLoop::mainRunLoop()->performBlock([application, delegate] { application->launch(delegate); });
    host->show();
    host->runUntilTerminated();
    return 0;
}
