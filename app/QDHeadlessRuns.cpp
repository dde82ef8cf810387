#include "app/QDHeadlessRuns.h"

#include <cstdio>
#include <filesystem>

#include "common/QDCardList.h"
#include "common/QDQuindaraAPIClient.h"
#include "networking/http/NKNetworkActivityIndicatorManager.h"
#include "networking/uikit/UIImageView+Netkit.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/host/HeadlessApplication.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessScript.h"
#include "platform/host/HeadlessViewFinder.h"
#include "platform/host/HeadlessScriptRunner.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIWindow.h"
#include "screens/QDCardGridViewController.h"
#include "screens/QDGridViewCell.h"

namespace {

std::shared_ptr<QDCardGridViewController> gridScreen() {
    auto delegate = UIApplication::sharedApplication()->delegate();
    auto window = delegate ? delegate->window() : nullptr;
    return window ? std::dynamic_pointer_cast<QDCardGridViewController>(window->rootViewController()) : nullptr;
}

}  // namespace

bool requestsInFlight() {
    // Requests waiting in a queue have not started yet, so the activity count
    // does not see them.
    if (NKNetworkActivityIndicatorManager::sharedManager()->activityCount() > 0) return true;
    if (nk_sharedImageRequestOperationQueue()->operationCount() > 0) return true;
    auto client = QDQuindaraAPIClient::sharedClient();
    return client && client->operationQueue()->operationCount() > 0;
}

bool picturesPending() {
    auto grid = gridScreen();
    if (!grid || !grid->gridView()) return false;
    for (const auto& visible : grid->gridView()->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<QDGridViewCell>(visible);
        if (!cell || !cell->card() || !cell->imageView() || cell->imageView()->image()) continue;
        if (!CGRectIsNull(HeadlessViewFinder::visibleRectOnScreen(*cell))) return true;
    }
    return false;
}

// A page whose reply is being read on the client's queue is no longer a
// request in flight, but the grid still waits for it.
bool pageComing() {
    auto grid = gridScreen();
    return grid && grid->cardList() && grid->cardList()->requestsInFlight() > 0;
}

bool interfaceLoading() { return requestsInFlight() || pageComing() || picturesPending(); }

bool firstPageLoading() {
    auto grid = gridScreen();
    if (!grid || !grid->cardList() || !grid->cardList()->loaded()) return true;
    return interfaceLoading();
}

int runFirstPageScreenshot(int, char**, const QDDelegateMaker& makeDelegate, const std::string& imageFile) {
    auto application = UIApplication::sharedApplication();
    // The application holds its delegate weakly: this run keeps it.
    const auto delegate = makeDelegate ? makeDelegate() : nullptr;
    application->launch(delegate);
    HeadlessDriver driver;
    // The grid is there once its first page and pictures are; the progress
    // indicator's fade and the like are not waited out but brought to their
    // end, so the picture shows the screen as it settles, without the wait.
    const bool loaded = driver.runUntil([] { return !firstPageLoading(); }, kFirstPageTimeout);
    driver.finishAnimations();
    driver.setBusyCheck(firstPageLoading);
    const bool settled = driver.runUntilIdle();
    int status = 1;
    if (!driver.screenshot(imageFile)) {
        std::fprintf(stderr, "quindara: cannot write the screenshot %s\n", imageFile.c_str());
    } else {
        std::printf("Screenshot: %s\n", std::filesystem::absolute(imageFile).c_str());
        std::fflush(stdout);
        if (!loaded)
            std::fprintf(stderr, "quindara: the first page had not loaded after %.0f s; the screenshot shows "
                                 "what was on the screen then\n", kFirstPageTimeout);
        else if (settled)
            status = 0;
    }
    application->terminate();
    return status;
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
        // Waiting until idle includes the requests the interface started and
        // the pictures of the cards in view.
        driver.setBusyCheck(interfaceLoading);
        succeeded = runHeadlessScript(*script, driver, &error);
    });
    if (!succeeded) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return settled;
}
