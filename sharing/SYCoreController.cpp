#include "sharing/SYCoreController.h"

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "sharing/SYCacheUpdater.h"

namespace {

std::shared_ptr<SYCoreController>& instanceSlot() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* instance = new std::shared_ptr<SYCoreController>;
    return *instance;
}

}  // namespace

std::recursive_mutex& SYCoreController::classLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::shared_ptr<SYCoreController> SYCoreController::sharedInstance() {
    std::lock_guard lock(classLock());
    auto& instance = instanceSlot();
    if (!instance) instance = std::make_shared<SYCoreController>(Passkey{});
    return instance;
}

void SYCoreController::resetSharedInstanceForTesting() {
    std::lock_guard lock(classLock());
    instanceSlot().reset();
}

SYCoreController::~SYCoreController() {
    if (updater_) updater_->cancelCacheUpdate();
}

void SYCoreController::updateDatabase() {
    if (!updater_) {
        updater_ = SYCacheUpdater::create(sharedFromThis<SYCoreController>(), catalogueBaseURL_);
        updater_->setCacheUpdateDelegate(sharedFromThis<SYCoreController>());
    }
    // A refresh that ends at once drops updater_ from inside the call.
    auto updater = updater_;
    if (!updater->isUpdating()) updater->startCacheUpdate();
}

void SYCoreController::cacheUpdaterDidFinish(SYCacheUpdater& updater, bool) {
    // The updater may be the last owner of itself here: keep it alive until
    // this call returns.
    auto keep = updater_;
    if (updater_.get() == &updater) updater_.reset();
    NSUserDefaults::standardUserDefaults()->setObject(Value(NSDate::now()), SYDatabaseLastUpdateKey);
    NSNotificationCenter::defaultCenter()->postNotificationName(SYCacheUpdateNotification);
}
