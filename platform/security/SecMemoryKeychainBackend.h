#pragma once
// SecMemoryKeychainBackend: generic-password items kept in this process's
// memory only, for unit tests; they vanish with the object.
//
// Thread-safe (one lock around every call). Items are found in the order in
// which they were added.

#include <mutex>
#include <vector>

#include "platform/security/SecKeychainBackend.h"

class SecMemoryKeychainBackend final : public SecKeychainBackend {
public:
    OSStatus add(const SecGenericPassword& item) override;
    OSStatus find(const SecGenericPasswordQuery& query, std::size_t limit, bool withData,
                  std::vector<SecGenericPassword>& found) override;
    OSStatus update(const SecGenericPasswordQuery& query, const SecGenericPasswordChanges& changes) override;
    OSStatus remove(const SecGenericPasswordQuery& query) override;

private:
    std::mutex mutex_;
    std::vector<SecGenericPassword> items_;
};
