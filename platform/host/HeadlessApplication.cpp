/*
 * Hands off to UIApplicationMain when there is no script. Otherwise it launches with the made
 * delegate (none if the factory is empty), waits once for idle, runs the script and terminates.
 * The exit status depends only on that first wait.
 */
#include "platform/host/HeadlessApplication.h"

#include "platform/host/HeadlessDriver.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"

int HeadlessApplicationMain(int argc, char** argv,
                            const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                            const std::function<void(HeadlessDriver& driver)>& script) {
    if (!script) return UIApplicationMain(argc, argv, makeDelegate);
    auto application = UIApplication::sharedApplication();
    auto delegate = makeDelegate ? makeDelegate() : nullptr;
    application->launch(delegate);
    HeadlessDriver driver;
    const bool settled = driver.runUntilIdle();
    script(driver);
    application->terminate();
    return settled ? 0 : 1;
}
