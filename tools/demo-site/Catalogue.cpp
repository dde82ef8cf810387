/*
 * Builds the demo catalogue from a 32-bit seed. One SeededRandom stream first draws three
 * shuffles, giving each card an age rank, a view rank and a favourite rank. It then draws each
 * card's title, author, categories, description, view noise and sort key, always in the same
 * order, so a seed always yields the same cards. Reordering any draw changes every card drawn
 * after it.
 */
#include "tools/demo-site/Catalogue.h"

#include <algorithm>
#include <array>
#include <numeric>

#include <fmt/format.h>

namespace demosite {
namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

const std::array<const char*, 24> kAdjectives{
    "Amber", "Quiet", "Silver", "Hidden", "Golden", "Misty", "Crimson", "Hollow",
    "Bright", "Frozen", "Velvet", "Restless", "Pale", "Copper", "Wild", "Lonely",
    "Electric", "Painted", "Sleeping", "Distant", "Broken", "Secret", "Tidal", "Paper"};

const std::array<const char*, 24> kNouns{
    "Harbour", "Staircase", "Lantern", "Orchard", "Bridge", "Window", "Meadow", "Alley",
    "Lighthouse", "Market", "Fox", "Kettle", "Rooftop", "Canal", "Heron", "Station",
    "Garden", "Tower", "Bakery", "Dune", "Cathedral", "Ferry", "Owl", "Skyline"};

const std::array<const char*, 12> kAuthors{
    "ann", "Bram Oduya", "Celine Marr", "dev_ostrander", "Elif Kaya", "Farid Noor",
    "Greta Lind", "Hiro Tanabe", "Ines Alvarez", "Jonah Pike", "Kalani Ho", "Lotte Brink"};

const std::array<const char*, 8> kMoods{
    "early morning", "late evening", "a grey afternoon", "the first snow",
    "a summer storm", "blue hour", "a windy day", "midnight"};

// Swaps each position, from the end down, with one chosen by random.below(i + 1). Since it only
// swaps, the result is always an ordering of 0..count-1, used as ranks.
std::vector<int> shuffledIndices(int count, SeededRandom& random) {
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    for (int i = count - 1; i > 0; --i)
        std::swap(order[static_cast<std::size_t>(i)],
                  order[random.below(static_cast<std::uint64_t>(i) + 1)]);
    return order;
}

// Age of the card at position `rank` of the newest-first order. The bands keep
// well clear of the period edges so a long-running site still answers alike.
std::int64_t ageForRank(int rank) {
    if (rank < 8) return kHour + rank * 7 * kHour / 3;                 // up to ~17 h
    if (rank < 28) return 36 * kHour + (rank - 8) * 6 * kHour;         // 1.5 to 6.25 days
    if (rank < 68) return 8 * kDay + (rank - 28) * 12 * kHour;         // 8 to 27.5 days
    return 32 * kDay + (rank - 68) * 4 * kDay + (rank % 7) * kHour;    // 32 days onwards
}

// Changes ASCII capitals only.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// Each call adds a fixed step to state_ and mixes the result, so the output depends only on the
// start state and on how many calls were made.
std::uint64_t SeededRandom::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

const std::vector<std::string>& catalogueCategories() {
    // Already in alphabetical order; the function-local static is built once.
    static const std::vector<std::string> categories{
        "Abstract", "Animals", "Architecture", "Food", "Landscapes", "Night", "Portraits", "Street"};
    return categories;
}

std::vector<CatalogueCard> buildCatalogue(std::uint32_t seed) {
    SeededRandom random(0xC0FFEE0000000000ULL ^ seed);
    const auto& categories = catalogueCategories();
    const std::vector<int> ageRank = shuffledIndices(kCatalogueSize, random);
    const std::vector<int> viewRank = shuffledIndices(kCatalogueSize, random);
    const std::vector<int> favouriteRank = shuffledIndices(kCatalogueSize, random);

    std::vector<CatalogueCard> cards;
    cards.reserve(kCatalogueSize);
    for (int i = 0; i < kCatalogueSize; ++i) {
        const auto index = static_cast<std::size_t>(i);
        CatalogueCard card;
        // An id of 7 gets the number "0007".
        card.id = i + 1;
        const char* adjective = kAdjectives[random.below(kAdjectives.size())];
        const char* noun = kNouns[random.below(kNouns.size())];
        card.title = fmt::format("{} {}", adjective, noun);
        card.number = fmt::format("{:04d}", card.id);
        // Authors are uneven on purpose: the first few submit most of the cards.
        const auto authorPick = random.below(kAuthors.size() * 2);
        // A pick from 0 to 11 names that author; a pick from 12 to 23 folds through % 4 onto the
        // first four (17 gives the second).
        card.author = kAuthors[authorPick < kAuthors.size() ? authorPick : authorPick % 4];
        const auto& first = categories[random.below(categories.size())];
        card.categories.push_back(first);
        // A second category is drawn one time in three and dropped when it repeats the first, so a
        // card has one or two. Sorting keeps their order independent of the draw order.
        if (random.below(3) == 0) {
            const auto& second = categories[random.below(categories.size())];
            if (second != first) card.categories.push_back(second);
        }
        std::sort(card.categories.begin(), card.categories.end());
        card.description = fmt::format("Seen in {}: the {} {}, filed under {}.",
                                       kMoods[random.below(kMoods.size())], lower(adjective),
                                       lower(noun), fmt::join(card.categories, " and "));
        card.ageSeconds = ageForRank(ageRank[index]);
        // View rank r gives a value from 40+17r to 40+17r+16; these ranges never overlap, so
        // ordering by vantled follows viewRank. favoritedBase is twice the favourite rank: 0, 2, 4
        // and so on.
        card.vantled = 40 + viewRank[index] * 17 + static_cast<std::int64_t>(random.below(17));
        card.favoritedBase = favouriteRank[index] * 2;
        // Shifting right by 2 keeps the value below 2^62, so it is never negative as an int64_t.
        card.randomKey = static_cast<std::int64_t>(random.next() >> 2);
        cards.push_back(std::move(card));
    }
    return cards;
}

}  // namespace demosite
