/*
 * Holds one process-wide SNSystemAccountStore behind a mutex. setSharedStore replaces it, and
 * sharedStore hands it out, making an SNSystemAccountStoreAdapter on first use when none was
 * registered.
 */
#include "social/SNSystemAccountStore.h"

#include <mutex>

#include "social/SNSystemAccountStoreAdapter.h"

namespace {

std::mutex storeMutex;
std::shared_ptr<SNSystemAccountStore>& storeSlot() {
    // The slot is heap-allocated and never freed, so it stays usable during static destruction.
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
    if (!storeSlot()) storeSlot() = std::make_shared<SNSystemAccountStoreAdapter>();
    return storeSlot();
}
