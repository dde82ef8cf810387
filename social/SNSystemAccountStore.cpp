#include "social/SNSystemAccountStore.h"

#include <mutex>

#include "social/SNErrors.h"

namespace {

// No device accounts here: nothing can be renewed or granted.
class UnavailableSystemAccountStore final : public SNSystemAccountStore {
public:
    bool canRequestAccessWithoutUI() override { return false; }
    SNTaskPtr renewSystemAuthorizationAsTask() override { return SNTask::taskWithResult(Value(2)); }
    SNTaskPtr requestAccessToFacebookAccountStoreAsTask(const std::shared_ptr<SNSession>&) override {
        return SNTask::taskWithError(SNMakeError(SNErrorLoginFailedOrCancelled));
    }
    void setForceBlockingRenew(bool) override {}
};

std::mutex storeMutex;
std::shared_ptr<SNSystemAccountStore>& storeSlot() {
    static auto* slot = new std::shared_ptr<SNSystemAccountStore>();
    return *slot;
}

}  // namespace

void SNSystemAccountStore::setSharedStore(std::shared_ptr<SNSystemAccountStore> store) {
    std::lock_guard<std::mutex> lock(storeMutex);
    storeSlot() = std::move(store);
}

std::shared_ptr<SNSystemAccountStore> SNSystemAccountStore::sharedStore() {
    std::lock_guard<std::mutex> lock(storeMutex);
    if (!storeSlot()) storeSlot() = std::make_shared<UnavailableSystemAccountStore>();
    return storeSlot();
}
