#include "app/QDHeadlessRuns.h"

#include <cstdio>
#include <filesystem>

#include "common/QDCardList.h"
#include "networking/http/NKNetworkActivityIndicatorManager.h"
#include "platform/host/HeadlessApplication.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessScript.h"
#include "platform/host/HeadlessScriptRunner.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"
#include "screens/QDCardGridViewController.h"

namespace {

std::shared_ptr<QDCardGridViewController> gridScreen() {
    auto delegate = UIApplication::sharedApplication()->delegate();
    auto window = delegate ? delegate->window() : nullptr;
    return window ? std::dynamic_pointer_cast<QDCardGridViewController>(window->rootViewController()) : nullptr;
}

}  // namespace

bool requestsInFlight() { return NKNetworkActivityIndicatorManager::sharedManager()->activityCount() > 0; }

bool firstPageLoading() {
    auto grid = gridScreen();
    if (!grid || !grid->cardList() || !grid->cardList()->loaded()) return true;
    return requestsInFlight();
}

int runFirstPageScreenshot(int argc, char** argv, const QDDelegateMaker& makeDelegate, const std::string& imageFile) {
    int status = 1;
    const int settled = HeadlessApplicationMain(argc, argv, makeDelegate, [&](HeadlessDriver& driver) {
        driver.setBusyCheck(firstPageLoading);
        const bool loaded = driver.runUntilIdle(kFirstPageTimeout);
        if (!driver.screenshot(imageFile)) {
            std::fprintf(stderr, "quindara: cannot write the screenshot %s\n", imageFile.c_str());
            return;
        }
        std::printf("Screenshot: %s\n", std::filesystem::absolute(imageFile).c_str());
        std::fflush(stdout);
        if (!loaded) {
            std::fprintf(stderr, "quindara: the first page had not loaded after %.0f s; the screenshot shows "
                                 "what was on the screen then\n", kFirstPageTimeout);
            return;
        }
        status = 0;
    });
    return settled != 0 ? settled : status;
}

int runScriptFile(int argc, char** argv, const QDDelegateMaker& makeDelegate, const std::string& scriptFile) {
    std::string error;
    const auto script = HeadlessScript::fromFile(scriptFile, &error);
    if (!script) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    bool succeeded = false;
    const int settled = HeadlessApplicationMain(argc, argv, makeDelegate, [&](HeadlessDriver& driver) {
        // Waiting until idle includes the requests the interface started.
        driver.setBusyCheck(requestsInFlight);
        succeeded = runHeadlessScript(*script, driver, &error);
    });
    if (!succeeded) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return settled;
}
