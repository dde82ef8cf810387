#pragma once
// The site's categories, fetched from the server once per run when the
// store is made. Observers of "categories" hear the list arrive. A failed
// fetch is reported to analytics and not retried: the list stays empty.
// Reads are safe from any thread; fetching and its reply run on the main thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/QDCategoriesStorage.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class QDCategories final : public NSObject, public QDCategoriesStorage {
public:
    // The application's store, made (and fetching) on first use.
    static std::shared_ptr<QDCategories> sharedInstance();
    // A new store with an empty list that starts its fetch at once.
    static std::shared_ptr<QDCategories> create();

    std::vector<std::string> categories() const override;
    // Announced to observers of "categories".
    void setCategories(std::vector<std::string> categories);
    // Asks the server for the list; no login needed.
    void fetchCategories();

    Value valueForKey(const std::string& key) const override;

    QDCategories() = default;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> categories_;
};
