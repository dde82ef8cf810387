#pragma once
// The logged-in user's categories, observable under "categories" and offered
// to category menus as QDCategoriesStorage. The list is emptied silently and
// fetched again after every login or logout and accepted favourite
// ("PostFavorited"); a tag change leaves it alone. Dropping stale replies,
// threading and failure reporting are those of QDUserStringListStore.

#include <memory>
#include <string>
#include <vector>

#include "common/QDCategoriesStorage.h"
#include "common/QDUserStringListStore.h"

class QDUserCategories final : public QDUserStringListStore, public QDCategoriesStorage {
public:
    // The application's store, made (and fetching) on first use.
    static std::shared_ptr<QDUserCategories> sharedInstance();
    // A new store: an empty list, its observers in place, then a fetch.
    static std::shared_ptr<QDUserCategories> create();

    std::vector<std::string> categories() const override { return list(); }
    // Announced to observers of "categories".
    void setCategories(std::vector<std::string> categories) { setList(std::move(categories)); }
    // Asks the server for the list when someone is logged in.
    void fetchUserCategories() { fetchList(); }

    QDUserCategories() : QDUserStringListStore("categories") {}

private:
    void requestList(Strings success, Failure failure) override;
};
