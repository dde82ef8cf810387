// The share title and the website path of a card list description: the two
// places where the list is named to the outside world.

#include <fmt/format.h>

#include "common/QDCardListDescription.h"
#include "common/QDCardSource.h"
#include "common/QDConfiguration.h"
#include "common/QDSort.h"
#include "common/QDTimePeriod.h"
#include "networking/blocks/NSArray+BlockExtras.h"

// `titled` joins two parts as "first | second", for example "randomized | " followed by the site
// name.
std::string QDCardListDescription::shareTitle(const std::string& siteName, const std::string& tagLine,
                                              const QDLoginState& login) const {
    auto titled = [](const std::string& first, const std::string& second) {
        return fmt::format("{} | {}", first, second);
    };

    // With favourites, a login with credentials puts the user's name before the site name; without
    // one, the title is the plain site name and tag line.
    if (cardSource_ == QDCardSource::favorites) {
        if (login.hasCredentials) return titled(fmt::format("{}'s favorites", login.username.value_or("")), siteName);
        return titled(siteName, tagLine);
    }
    // Exactly one filter titles the share by its own title. With two or more filters, they play no
    // part, and the sort and time period decide.
    if (queryParameters_.size() == 1) {
        if (auto title = queryParameters_.front()->title()) return titled(*title, siteName);
        return titled(siteName, tagLine);
    }
    // The sort 4 case is checked before the default-sort case, so with the default time period it
    // always reads "randomized".
    if (timePeriod_ == QDTimePeriod::defaultTimePeriod && sort_ == 4) return titled("randomized", siteName);
    if (timePeriod_ == QDTimePeriod::defaultTimePeriod && sort_ == QDSort::defaultSort)
        return titled(siteName, tagLine);
    // Any other sort or time period is named by its share word and period word, joined by a space,
    // before the site name.
    return titled(
        fmt::format("{} {}", QDSort::shareStringForSortType(sort_), QDTimePeriod::stringForTimePeriodType(timePeriod_)),
        siteName);
}

// A setting that is missing or holds no text becomes empty text.
std::string QDCardListDescription::shareTitle() const {
    const auto& settings = QDConfiguration::sharedConfiguration();
    auto text = [&](const char* name) {
        const std::string* value = settings->configValueForName(name).ifText();
        return value ? *value : std::string();
    };
    return shareTitle(text("siteName"), text("tagLine"), QDLoginState::current());
}

std::string QDCardListDescription::websiteUrlForPage(int page, const QDLoginState& login) const {
    std::string path;
    // Only all cards ("/") and favourites with a known username ("/favorites/<name>/") get a path.
    // Any other case returns a bare "/" with no page or query.
    if (cardSource_ == QDCardSource::all) {
        path = "/";
    } else if (cardSource_ == QDCardSource::favorites && login.username) {
        path = fmt::format("/favorites/{}/", *login.username);
    } else {
        return "/";
    }
    // Pages 1 and below add no page segment. Page 3 adds "page/3/", giving "/page/3/" for all
    // cards.
    if (page >= 2) path += fmt::format("page/{}/", page);

    std::vector<std::string> items;
    // Sort, time period or filter helpers that return nothing add no query item.
    if (auto sort = QDSort::websiteUrlParameter(sort_)) items.push_back("sort=" + *sort);
    if (auto days = QDTimePeriod::websiteUrlParameter(timePeriod_)) items.push_back("days=" + *days);
    const auto queries = NSArrayBlockExtras::map(
        queryParameters_, [](const QDQueryParameterPtr& parameter) { return parameter->websiteUrlQueryString(); });
    for (const auto& query : queries) {
        if (query) items.push_back(*query);
    }

    // The first item is joined with "?" and the rest with "&", giving "/page/2/?sort=…&days=…".
    for (std::size_t i = 0; i < items.size(); ++i) path += (i == 0 ? "?" : "&") + items[i];
    return path;
}

std::string QDCardListDescription::websiteUrlForPage(int page) const {
    return websiteUrlForPage(page, QDLoginState::current());
}
