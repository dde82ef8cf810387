#pragma once
// The demo site's catalogue of cards, made afresh from a seed at every start so
// that the same seed always gives the same cards, counts and picture colours.
// Ages are seconds before the site's start, spread so that each time period
// (last day, week, month, all time) holds a different number of cards. Pure
// data; building it is cheap and has no side effects.

#include <cstdint>
#include <string>
#include <vector>

namespace demosite {

struct CatalogueCard {
    int id = 0;
    std::string title;
    std::string number;
    std::string description;
    std::string author;
    std::vector<std::string> categories;
    std::int64_t ageSeconds = 0;      // before the site's start
    std::int64_t vantled = 0;         // view count, all distinct
    std::int64_t favoritedBase = 0;   // favourites of people outside this site, all distinct
    std::int64_t randomKey = 0;       // position in the "random" order, fixed per seed
};

inline constexpr int kCatalogueSize = 230;

std::vector<CatalogueCard> buildCatalogue(std::uint32_t seed);

// Every category name, in alphabetical order.
const std::vector<std::string>& catalogueCategories();

// A small deterministic generator (SplitMix64): the same seed gives the same
// numbers on every platform, unlike the standard distributions.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, bound).
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

private:
    std::uint64_t state_ = 0;
};

}  // namespace demosite
