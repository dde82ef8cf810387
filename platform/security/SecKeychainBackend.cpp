/*
 * Keeps the process-wide back end behind a mutex and creates the Secret Service back end the first
 * time one is needed. It also provides the attribute matching and the identity-uniqueness check
 * that back ends run before any update changes an item.
 */
#include "platform/security/SecKeychainBackend.h"

#include <mutex>
#include <set>
#include <utility>

#include "platform/security/SecSecretServiceKeychainBackend.h"

namespace {

std::mutex& backendMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SecKeychainBackend>& installedBackend() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* backend = new std::shared_ptr<SecKeychainBackend>;
    return *backend;
}

}  // namespace

// An attribute that is not given matches anything, so an empty query matches every item.
bool SecGenericPasswordQuery::matches(const SecGenericPassword& item) const {
    return (!service || *service == item.service) && (!account || *account == item.account) &&
           (!label || *label == item.label);
}

void SecKeychainSetBackend(std::shared_ptr<SecKeychainBackend> backend) {
    std::lock_guard<std::mutex> lock(backendMutex());
    installedBackend() = std::move(backend);
}

std::shared_ptr<SecKeychainBackend> SecKeychainCopyBackend() {
    std::lock_guard<std::mutex> lock(backendMutex());
    auto& backend = installedBackend();
    // Creating the back end under the lock means concurrent first callers share one instance.
    // After SecKeychainSetBackend(nullptr), the next call creates a fresh default.
    if (!backend) backend = std::make_shared<SecSecretServiceKeychainBackend>();
    return backend;
}

bool SecGenericPasswordChangesKeepIdentitiesUnique(const std::vector<SecGenericPassword>& all,
                                                   const std::vector<bool>& matched,
                                                   const SecGenericPasswordChanges& changes) {
    // `matched` is indexed in step with `all`. Each item enters the set with its identity after
    // the change. Example: the items (s, a1) and (s, a2) both match and the change sets the
    // account to "x", so the second insert of (s, x) fails and the function returns false.
    std::set<std::pair<std::string, std::string>> identities;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::pair<std::string, std::string> identity{all[i].service, all[i].account};
        if (matched[i]) {
            if (changes.service) identity.first = *changes.service;
            if (changes.account) identity.second = *changes.account;
        }
        if (!identities.insert(std::move(identity)).second) return false;
    }
    return true;
}
