#pragma once
// One request for a page of cards, read from the path
// "cards/<source>/<time period>/<sort>/<page>" and its query parameters, and
// checked before it reaches storage: unknown words, pages below 1, unknown or
// repeated parameters and oversized lists are refused with a reason the client
// can show. A plain value; parsing has no side effects.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/demo-site/FormEncoding.h"

namespace demosite {

inline constexpr int kCardsPerPage = 24;

enum class CardSource { All, Favorites };
enum class TimePeriod { LastDay, LastWeek, LastMonth, AllTime };
enum class CardSort { DateAdded, ByDate, ByFavorited, ByVantled, Random };

struct CardQuery {
    CardSource source = CardSource::All;
    TimePeriod period = TimePeriod::AllTime;
    CardSort sort = CardSort::ByDate;
    int page = 1;  // counted from 1
    // Filters, each lower-cased; an empty list filters nothing.
    std::vector<std::string> categories;    // "cats_included": any of them
    std::vector<std::string> userTags;      // "user_tags": the caller's favourites tagged with any
    std::vector<std::string> includeWords;  // "term_included": every word, in title or description
    std::vector<std::string> excludeWords;  // "terms_excluded": none of them
    std::vector<std::string> authors;       // "authors": any of them
    // Whether the query needs to know who asks (favourites or own tags).
    bool needsAccount() const { return source == CardSource::Favorites || !userTags.empty(); }
};

std::optional<CardQuery> parseCardQuery(std::string_view source, std::string_view period,
                                        std::string_view sort, std::string_view page,
                                        const FormFields& parameters, std::string* reason);

// The span of a period in seconds; nullopt for all time.
std::optional<std::int64_t> periodSeconds(TimePeriod period);

}  // namespace demosite
