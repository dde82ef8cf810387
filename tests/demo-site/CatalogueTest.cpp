/*
 * Checks buildCatalogue, which makes the list of demo cards from a seed. The first test shows that
 * equal seeds give equal cards and that another seed changes most of them. The second checks that
 * one catalogue has no ties in any sort key, uses every category and several authors, and spreads
 * card ages across the day, week and month periods.
 */
#include "tools/demo-site/Catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using demosite::buildCatalogue;

TEST(Catalogue, SameSeedSameCardsOtherSeedOtherCards) {
    const auto first = buildCatalogue(3);
    const auto again = buildCatalogue(3);
    const auto other = buildCatalogue(4);
    ASSERT_EQ(first.size(), again.size());
    int differing = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].title, again[i].title);
        EXPECT_EQ(first[i].ageSeconds, again[i].ageSeconds);
        EXPECT_EQ(first[i].randomKey, again[i].randomKey);
        // Counts cards whose title or view count changes under seed 4; more than 100 must, so the
        // seed really drives the content.
        differing += first[i].title != other[i].title || first[i].vantled != other[i].vantled;
    }
    EXPECT_GT(differing, 100);
}

TEST(Catalogue, HoldsEnoughCardsForEverySortAndPeriodToDiffer) {
    const auto cards = buildCatalogue(1);
    ASSERT_GE(cards.size(), 200u);
    std::set<std::int64_t> ages, views, favourites, randomKeys;
    std::map<std::string, int> perCategory, perAuthor;
    int lastDay = 0, lastWeek = 0, lastMonth = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& card = cards[i];
        EXPECT_EQ(card.id, static_cast<int>(i) + 1);  // pictures and pages address cards by id
        EXPECT_FALSE(card.categories.empty());
        ages.insert(card.ageSeconds);
        views.insert(card.vantled);
        favourites.insert(card.favoritedBase);
        randomKeys.insert(card.randomKey);
        for (const auto& category : card.categories) ++perCategory[category];
        ++perAuthor[card.author];
        // Ages are in seconds, and the bounds are one, seven and thirty days; the counts must
        // strictly grow so that each period lists a different set of cards.
        lastDay += card.ageSeconds <= 24 * 3600;
        lastWeek += card.ageSeconds <= 7 * 24 * 3600;
        lastMonth += card.ageSeconds <= 30 * 24 * 3600;
    }
    // No ties, so every order is fully determined.
    EXPECT_EQ(ages.size(), cards.size());
    EXPECT_EQ(views.size(), cards.size());
    EXPECT_EQ(favourites.size(), cards.size());
    EXPECT_EQ(randomKeys.size(), cards.size());
    // Every category that catalogueCategories lists is used by at least one card.
    EXPECT_EQ(perCategory.size(), demosite::catalogueCategories().size());
    EXPECT_GE(perCategory.size(), 5u);
    EXPECT_GE(perAuthor.size(), 8u);
    EXPECT_GT(lastDay, 0);
    EXPECT_GT(lastWeek, lastDay);
    EXPECT_GT(lastMonth, lastWeek);
    // Some cards are older than thirty days, so all time differs from the last month.
    EXPECT_GT(static_cast<int>(cards.size()), lastMonth);
    EXPECT_LT(lastDay, 24);  // the last day fits on one page, all time does not
}
