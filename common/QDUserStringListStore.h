#pragma once
// A list of names that belongs to the logged-in user and lives on the server
// (their tags, their categories), kept by one store per list. The store
// fetches the list while someone is logged in; each notification it follows
// empties the list silently (observers are not told) and fetches it again, so
// after a logout it stays empty. Observers of the store's key hear each list
// that arrives.
//
// A reply to a fetch made before the list was last emptied is dropped: it may
// hold a user who has since logged out, or be older than a fetch still
// coming. Failures go to analytics. Reads are safe from any thread;
// notifications, fetches and replies are handled on the main thread. A
// subclass names the key and the server call; the store must be owned by a
// std::shared_ptr before it follows notifications or fetches.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSError;

class QDUserStringListStore : public NSObject {
public:
    // The list under the store's key; other keys as NSObject answers them.
    Value valueForKey(const std::string& key) const override;

protected:
    using Strings = std::function<void(const std::vector<std::string>& strings)>;
    using Failure = std::function<void(const std::shared_ptr<NSError>& error)>;

    explicit QDUserStringListStore(std::string key) : key_(std::move(key)) {}

    // Starts following `notificationNames` and makes the first fetch.
    void observeAndFetch(std::initializer_list<const char*> notificationNames);

    std::vector<std::string> list() const;
    // Announced to observers of the store's key.
    void setList(std::vector<std::string> list);
    // Asks the server for the list when someone is logged in.
    void fetchList();

    // The server call that delivers this list.
    virtual void requestList(Strings success, Failure failure) = 0;

private:
    void emptyAndFetch();

    const std::string key_;
    mutable std::mutex mutex_;
    std::vector<std::string> list_;
    // Advanced whenever the list is emptied; older replies are dropped.
    uint64_t generation_ = 0;
    std::vector<NSNotificationToken> observers_;
};
