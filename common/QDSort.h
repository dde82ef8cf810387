#pragma once
// The order of a card list, a plain int: 0 date added to the favourites (only
// meaningful for the favourites source), 1 latest (the default), 2 most
// favorited, 3 most vantled, 4 random. QDSort turns a value into the words
// each place uses and reads the server's words back.
//
// Class functions only; pure and safe from any thread. A value outside 0-4
// gives an empty text (and no website value).

#include <optional>
#include <string>
#include <string_view>

class QDSort {
public:
    QDSort() = delete;

    static constexpr int defaultSort = 1;

    // "date-added", "by-date", "by-favorited", "by-vantled", "random": the
    // request path and the saved-search text.
    static std::string apiStringForSortType(int sort);
    // "date added", "latest", "most favorited", "most vantled", "random".
    static std::string stringForSortType(int sort);
    // As the display words, but "randomized" for 4.
    static std::string shareStringForSortType(int sort);
    // "date-added", "latest", "favorited", "vantled", "random".
    static std::string analyticsStringForSortType(int sort);
    // The website's "sort" value: none for 0 and 1, else "favorited",
    // "vantled", "random".
    static std::optional<std::string> websiteUrlParameter(int sort);
    // "most-favorited" 2, "most-vantled" 3, "random" 4, compared exactly; any
    // other text gives 1.
    static int sortTypeForString(std::string_view text);
};
