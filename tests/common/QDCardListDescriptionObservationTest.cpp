// Observers of a card list description's keys, "title" above all.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/QDCardListDescription.h"
#include "platform/foundation/NSKeyValueObserving.h"

namespace {

// Asks for both old and new values so the title tests can compare the first old title with the
// last new one.
const auto kOldAndNew = NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew;
using Change = std::function<void(QDCardListDescription&)>;

// Builds a filter naming one category, whose name feeds the derived title.
std::shared_ptr<QDCategoryQueryParameter> category(std::string name) {
    return std::make_shared<QDCategoryQueryParameter>(std::move(name));
}

}  // namespace

TEST(QDCardListDescription, TitleObserversHearEveryChangeThatMovesTheTitle) {
    struct Row {
        const char* name;
        Change change;
        Value oldTitle;
        Value newTitle;
    };
    // The title is derived, never set. Source 1 gives "my favorites", a category gives its
    // lower-cased name, and a forced title overrides both. Sort and period changes still notify,
    // with an empty title on both sides.
    const std::array<Row, 6> rows{{
        {"source", [](QDCardListDescription& d) { d.setCardSource(1); }, Value(), Value("my favorites")},
        {"filter added", [](QDCardListDescription& d) { d.addQueryParameter(category("Food")); }, Value(),
         Value("food")},
        {"filters replaced",
         [](QDCardListDescription& d) {
             // With two categories the title comes from the last one, "b".
             d.replaceQueryParameters({category("A"), category("B")});
         },
         Value(), Value("b")},
        {"forced title", [](QDCardListDescription& d) { d.setForcedTitle("saved"); }, Value(), Value("saved")},
        {"sort", [](QDCardListDescription& d) { d.setSort(2); }, Value(), Value()},
        {"time period", [](QDCardListDescription& d) { d.setTimePeriod(0); }, Value(), Value()},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto description = std::make_shared<QDCardListDescription>();
        std::vector<KVOChange> changes;
        auto token = description->addObserver("title", kOldAndNew, [&](const KVOChange& c) { changes.push_back(c); });
        row.change(*description);
        // Checking only the first old and last new values lets one change notify the title more
        // than once without failing.
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.front().oldValue, row.oldTitle);
        EXPECT_EQ(changes.back().newValue, row.newTitle);
    }
}

TEST(QDCardListDescription, ClearingASavedSearchIsSeenOnTheTitle) {
    auto description = std::make_shared<QDCardListDescription>();
    description->addQueryParameter(category("Food"));
    description->setForcedTitle("saved");
    std::vector<Value> titles;
    auto token = description->addObserver("title", NSKeyValueObservingOptionNew,
                                          [&](const KVOChange& c) { titles.push_back(c.newValue); });
    // After a sort change the title falls back to the category's "food", so the forced title does
    // not outlast the sort change.
    description->setSort(3);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), Value("food"));
}

TEST(QDCardListDescription, EachSetterAnnouncesItsOwnKey) {
    struct Row {
        const char* key;
        Change change;
        Value newValue;
    };
    const std::array<Row, 4> rows{{
        {"sort", [](QDCardListDescription& d) { d.setSort(4); }, Value(4)},
        {"timePeriod", [](QDCardListDescription& d) { d.setTimePeriod(1); }, Value(1)},
        {"cardSource", [](QDCardListDescription& d) { d.setCardSource(1); }, Value(1)},
        {"forcedTitle", [](QDCardListDescription& d) { d.setForcedTitle("x"); }, Value("x")},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        auto description = std::make_shared<QDCardListDescription>();
        std::vector<Value> seen;
        auto token = description->addObserver(row.key, NSKeyValueObservingOptionNew,
                                              [&](const KVOChange& c) { seen.push_back(c.newValue); });
        row.change(*description);
        // Exactly one notification per setter, carrying the new value.
        EXPECT_EQ(seen, std::vector<Value>{row.newValue});
    }
}

TEST(QDCardListDescription, FilterChangesAreAnnouncedAsOneChangeEach) {
    auto description = std::make_shared<QDCardListDescription>();
    std::vector<std::size_t> counts;
    // Records the new list's size each time. The add, the replace and the clear each notify once,
    // giving 1, 2 and 0, rather than once per element.
    auto token = description->addObserver("queryParameters", NSKeyValueObservingOptionNew,
                                          [&](const KVOChange& c) { counts.push_back(c.newValue.count()); });
    description->addQueryParameter(category("Food"));
    description->replaceQueryParameters({category("A"), std::make_shared<QDIncludeKeywordsQueryParameter>("pie")});
    description->clearQueryParameters();
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 0}));
}

TEST(QDCardListDescription, LeavingTheFavouritesAnnouncesTheSortItTurnsBack) {
    auto description = std::make_shared<QDCardListDescription>();
    description->setCardSource(1);
    // Sort 0 is set while the source is 1. Switching the source to 0 changes the sort to 1 and
    // announces it.
    description->setSort(0);
    std::vector<Value> sorts;
    auto token = description->addObserver("sort", NSKeyValueObservingOptionNew,
                                          [&](const KVOChange& c) { sorts.push_back(c.newValue); });
    description->setCardSource(0);
    EXPECT_EQ(sorts, std::vector<Value>{Value(1)});
}
