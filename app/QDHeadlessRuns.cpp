#include "app/QDHeadlessRuns.h"

#include <cstdio>
#include <filesystem>

#include "common/QDCardList.h"
#include "networking/http/NKNetworkActivityIndicatorManager.h"
#include "platform/host/HeadlessApplication.h"
#include "platform/host/HeadlessDriver.h"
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

bool firstPageLoading() {
    auto grid = gridScreen();
    if (!grid || !grid->cardList() || !grid->cardList()->loaded()) return true;
    return NKNetworkActivityIndicatorManager::sharedManager()->activityCount() > 0;
}

int runHeadlessScreenshot(int argc, char** argv, const QDDelegateMaker& makeDelegate, const std::string& imageFile) {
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

int runHeadlessScript(int argc, char** argv, const QDDelegateMaker& makeDelegate, const std::string& scriptFile) {
    (void)argc;
    (void)argv;
    (void)makeDelegate;
    std::fprintf(stderr, "quindara: cannot run %s: this build has no script runner\n", scriptFile.c_str());
    return 1;
}
