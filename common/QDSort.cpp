/*
 * Maps sort values 0-4 to their word sets through one table row per value. Each public function
 * looks up the row by index and returns one column of it. An unknown value gives empty text, or no
 * website value.
 */
#include "common/QDSort.h"

#include <array>

namespace {

// One row per sort value, in value order: the row's index is the sort int. website is null where
// the site takes no sort value.
struct SortWords {
    const char* api;
    const char* display;
    const char* share;
    const char* analytics;
    const char* website;
};

constexpr std::array<SortWords, 5> kSorts{{
    {"date-added", "date added", "date added", "date-added", nullptr},
    {"by-date", "latest", "latest", "latest", nullptr},
    {"by-favorited", "most favorited", "most favorited", "favorited", "favorited"},
    {"by-vantled", "most vantled", "most vantled", "vantled", "vantled"},
    {"random", "random", "randomized", "random", "random"},
}};

// Returns null for a value outside the table, such as -1 or 5; callers turn that into empty text
// or nullopt.
const SortWords* wordsFor(int sort) {
    if (sort < 0 || sort >= static_cast<int>(kSorts.size())) return nullptr;
    return &kSorts[static_cast<std::size_t>(sort)];
}

}  // namespace

std::string QDSort::apiStringForSortType(int sort) {
    const SortWords* words = wordsFor(sort);
    return words ? words->api : "";
}

std::string QDSort::stringForSortType(int sort) {
    const SortWords* words = wordsFor(sort);
    return words ? words->display : "";
}

std::string QDSort::shareStringForSortType(int sort) {
    const SortWords* words = wordsFor(sort);
    return words ? words->share : "";
}

std::string QDSort::analyticsStringForSortType(int sort) {
    const SortWords* words = wordsFor(sort);
    return words ? words->analytics : "";
}

std::optional<std::string> QDSort::websiteUrlParameter(int sort) {
    const SortWords* words = wordsFor(sort);
    if (!words || !words->website) return std::nullopt;
    return std::string(words->website);
}

// Reads only the "most-" forms and "random". For example, "by-favorited" or "latest" gives
// defaultSort, 1, and no text gives 0.
int QDSort::sortTypeForString(std::string_view text) {
    if (text == "most-favorited") return 2;
    if (text == "most-vantled") return 3;
    if (text == "random") return 4;
    return defaultSort;
}
