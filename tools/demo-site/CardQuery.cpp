/*
 * Turns a cards path's four words and its query parameters into a CardQuery. Source, period and
 * sort are looked up in small name tables, the page is parsed as a number from 1, and one
 * combination rule is checked. Then each allowed filter parameter is size-capped and split into a
 * lower-cased list. Refusals name the accepted words using the same tables the lookup uses, so
 * message and lookup cannot drift apart.
 */
#include "tools/demo-site/CardQuery.h"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace demosite {
namespace {

constexpr std::size_t kMaxListItems = 50;
constexpr std::size_t kMaxValueBytes = 1000;

// Linear and case-sensitive: "Random" does not match "random".
template <typename Enum, std::size_t N>
std::optional<Enum> lookUp(const std::array<std::pair<std::string_view, Enum>, N>& table,
                           std::string_view word) {
    for (const auto& [name, value] : table)
        if (name == word) return value;
    return std::nullopt;
}

template <typename Enum, std::size_t N>
std::string namesOf(const std::array<std::pair<std::string_view, Enum>, N>& table) {
    std::string names;
    // For kSources this gives "all, favorites".
    for (const auto& [name, value] : table) names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

constexpr std::array<std::pair<std::string_view, CardSource>, 2> kSources{{
    {"all", CardSource::All}, {"favorites", CardSource::Favorites}}};
constexpr std::array<std::pair<std::string_view, TimePeriod>, 4> kPeriods{{
    {"last-day", TimePeriod::LastDay}, {"last-week", TimePeriod::LastWeek},
    {"last-month", TimePeriod::LastMonth}, {"all-time", TimePeriod::AllTime}}};
constexpr std::array<std::pair<std::string_view, CardSort>, 5> kSorts{{
    {"date-added", CardSort::DateAdded}, {"by-date", CardSort::ByDate},
    {"by-favorited", CardSort::ByFavorited}, {"by-vantled", CardSort::ByVantled},
    {"random", CardSort::Random}}};

// Splits on space, comma, tab, CR and LF; runs of separators add no empty words. "Red,  fox\n"
// gives {"red","fox"}.
std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) words.push_back(lowerAscii(current));
        current.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r') flush();
        else current.push_back(c);
    }
    flush();
    return words;
}

}  // namespace

// The words are checked in path order (source, period, sort, page), so only the first bad one is
// reported. The query's fields are set only after all four have parsed.
std::optional<CardQuery> parseCardQuery(std::string_view source, std::string_view period,
                                        std::string_view sort, std::string_view page,
                                        const FormFields& parameters, std::string* reason) {
    auto refuse = [&](std::string why) -> std::optional<CardQuery> {
        if (reason) *reason = std::move(why);
        return std::nullopt;
    };
    CardQuery query;
    const auto sourceValue = lookUp(kSources, source);
    if (!sourceValue)
        return refuse(fmt::format("unknown card source \"{}\" (use {})", source, namesOf(kSources)));
    const auto periodValue = lookUp(kPeriods, period);
    if (!periodValue)
        return refuse(fmt::format("unknown time period \"{}\" (use {})", period, namesOf(kPeriods)));
    const auto sortValue = lookUp(kSorts, sort);
    if (!sortValue) return refuse(fmt::format("unknown sort \"{}\" (use {})", sort, namesOf(kSorts)));
    const auto pageValue = parsePositiveNumber(page);
    if (!pageValue) return refuse(fmt::format("page \"{}\" is not a number from 1", page));
    query.source = *sourceValue;
    query.period = *periodValue;
    query.sort = *sortValue;
    query.page = *pageValue;
    // date-added ranks favourites by when they were added, so "all/…/date-added/1" is refused.
    if (query.sort == CardSort::DateAdded && query.source != CardSource::Favorites)
        return refuse("sort \"date-added\" orders favourites by when they were added; "
                      "it needs the source \"favorites\"");

    std::string why;
    const auto values = FormValues::check(
        parameters, {"cats_included", "user_tags", "term_included", "terms_excluded", "authors"}, &why);
    if (!values) return refuse(why);
    for (const auto& [name, value] : values->fields()) {
        // The size cap comes before splitting, so 1001 bytes is refused even when they hold a
        // single item.
        if (value.size() > kMaxValueBytes)
            return refuse(fmt::format("parameter \"{}\" is longer than {} bytes", name, kMaxValueBytes));
        std::vector<std::string> items =
            name == "term_included" ? splitWords(value) : splitList(value);
        // The list cap applies after splitting: 51 items is refused, 50 passes.
        if (items.size() > kMaxListItems)
            return refuse(fmt::format("parameter \"{}\" lists more than {} items", name, kMaxListItems));
        // The final else takes "authors", the only name left among the five that the check allows.
        if (name == "cats_included") query.categories = std::move(items);
        else if (name == "user_tags") query.userTags = std::move(items);
        else if (name == "term_included") query.includeWords = std::move(items);
        else if (name == "terms_excluded") query.excludeWords = std::move(items);
        else query.authors = std::move(items);
    }
    return query;
}

// A month counts as 30 days, so LastMonth is 2,592,000 seconds; only AllTime has no limit.
std::optional<std::int64_t> periodSeconds(TimePeriod period) {
    constexpr std::int64_t day = 24 * 3600;
    switch (period) {
    case TimePeriod::LastDay: return day;
    case TimePeriod::LastWeek: return 7 * day;
    case TimePeriod::LastMonth: return 30 * day;
    case TimePeriod::AllTime: return std::nullopt;
    }
    // Reached only for a value outside the four enumerators.
    return std::nullopt;
}

}  // namespace demosite
