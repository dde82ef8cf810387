#pragma once
// What a category menu reads: a list of category names, observable under
// the key "categories". Both the site's categories (QDCategories) and the
// logged-in user's (QDUserCategories) offer it, so a screen can show either.

#include <string>
#include <vector>

class QDCategoriesStorage {
public:
    virtual ~QDCategoriesStorage() = default;
    virtual std::vector<std::string> categories() const = 0;
};
