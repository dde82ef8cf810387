#include <gtest/gtest.h>

#include <memory>

#include "common/QDCard.h"
#include "common/QDFavoritesManager.h"

namespace {

QDCardPtr makeCard(QDCardId id, const char* number = "0042", const char* title = "Pie") {
    return std::make_shared<QDCard>(id, title, number, std::nullopt, std::nullopt, 0, 0, nullptr, nullptr, nullptr);
}

}  // namespace

TEST(QDCard, DescriptionShowsIdNumberAndTitle) {
    EXPECT_EQ(makeCard(42)->description(), "<QDCard id='42' number='0042' title='Pie' />");
    EXPECT_EQ(makeCard(4294967296ULL + 7)->description(), "<QDCard id='4294967303' number='0042' title='Pie' />");
}

TEST(QDCard, FavouriteStateNotesAndTagsComeFromTheSharedTable) {
    // Ids of this test only, so the shared table's other users are not disturbed.
    const QDCardId favourite = 9100000001ULL, plain = 9100000002ULL;
    auto manager = QDFavoritesManager::sharedInstance();
    manager->markFavorites({{favourite, QDNotesTags("crisp", "apple, pie")}}, {plain});

    auto favouriteCard = makeCard(favourite);
    EXPECT_TRUE(favouriteCard->isFavorited());
    EXPECT_EQ(favouriteCard->notes(), "crisp");
    EXPECT_EQ(favouriteCard->tags(), "apple, pie");

    auto plainCard = makeCard(plain);
    EXPECT_FALSE(plainCard->isFavorited());
    EXPECT_EQ(plainCard->notes(), "");
    EXPECT_EQ(plainCard->tags(), "");

    manager->markFavorites({}, {favourite});
    EXPECT_FALSE(favouriteCard->isFavorited());
}
