#pragma once
// The logged-in user's categories, fetched from the server while someone is
// logged in. Every login or logout and accepted favourite ("PostFavorited")
// empties the list silently (its observers are not told) and fetches it
// again; without a login nothing is fetched, so after a logout it stays
// empty. Observers of "categories" hear each list that arrives.
//
// A reply to a fetch made before the list was last emptied is dropped: it may
// hold the categories of a user who has since logged out, or be older than a
// fetch still coming. Failures go to analytics. Reads are safe from any
// thread; notifications, fetches and replies are handled on the main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/QDCategoriesStorage.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class QDUserCategories final : public NSObject, public QDCategoriesStorage {
public:
    // The application's store, made (and fetching) on first use.
    static std::shared_ptr<QDUserCategories> sharedInstance();
    // A new store: an empty list, its observers in place, then a fetch.
    static std::shared_ptr<QDUserCategories> create();

    std::vector<std::string> categories() const override;
    // Announced to observers of "categories".
    void setCategories(std::vector<std::string> categories);
    // Asks the server for the list when someone is logged in.
    void fetchUserCategories();

    Value valueForKey(const std::string& key) const override;

    QDUserCategories() = default;

private:
    void emptyAndFetch();

    mutable std::mutex mutex_;
    std::vector<std::string> categories_;
    // Advanced whenever the list is emptied; older replies are dropped.
    uint64_t generation_ = 0;
    std::vector<NSNotificationToken> observers_;
};
