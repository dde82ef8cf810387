/*
 * Checks QDCardBuilder. The with... setters fill a card's ten fields, and build() makes a new card
 * on each call. An unfilled builder gives a zero id and counts, no title and no image, and reset()
 * clears only the id and title.
 */
#include "common/QDCardBuilder.h"

#include <gtest/gtest.h>

namespace {

// Gives every field a distinct value, so each getter check below passes only if that particular
// field was copied.
void fill(QDCardBuilder& builder) {
    builder.withCardId(42);
    builder.withTitle("Pie");
    builder.withNumber("0042");
    builder.withDesc("apple pie");
    builder.withAuthor("ann");
    builder.withVantledCount(7);
    builder.withFavoritedCount(3);
    builder.withPostUrl(NSURL::URLWithString("http://127.0.0.1/post/42"));
    builder.withPermalink(NSURL::URLWithString("http://127.0.0.1/card/42"));
    builder.withImage(NSURL::URLWithString("http://127.0.0.1/img/42.jpg"));
}

}  // namespace

TEST(QDCardBuilder, BuildsACardOfTheTenFields) {
    QDCardBuilder builder;
    fill(builder);
    const auto card = builder.build();
    EXPECT_EQ(card->cardId(), 42u);
    EXPECT_EQ(card->title(), "Pie");
    EXPECT_EQ(card->number(), "0042");
    EXPECT_EQ(card->desc(), "apple pie");
    EXPECT_EQ(card->author(), "ann");
    EXPECT_EQ(card->vantledCount(), 7u);
    EXPECT_EQ(card->favoritedCount(), 3u);
    EXPECT_EQ(card->postUrl()->absoluteString(), "http://127.0.0.1/post/42");
    EXPECT_EQ(card->permalink()->absoluteString(), "http://127.0.0.1/card/42");
    EXPECT_EQ(card->image()->absoluteString(), "http://127.0.0.1/img/42.jpg");
    // Compares pointers: a second build from unchanged state still makes a separate card.
    EXPECT_NE(builder.build(), card) << "each build makes a new card";
}

TEST(QDCardBuilder, EmptyBuilderGivesAnEmptyCard) {
    const auto card = QDCardBuilder().build();
    EXPECT_EQ(card->cardId(), 0u);
    EXPECT_EQ(card->title(), std::nullopt);
    EXPECT_EQ(card->image(), nullptr);
    EXPECT_EQ(card->vantledCount(), 0u);
    EXPECT_EQ(card->favoritedCount(), 0u);
}

TEST(QDCardBuilder, ResetClearsOnlyTheIdAndTitle) {
    QDCardBuilder builder;
    fill(builder);
    // The other eight fields survive reset(), so a builder reused for another card keeps the
    // previous card's values unless they are set again.
    builder.reset();
    const auto card = builder.build();
    EXPECT_EQ(card->cardId(), 0u);
    EXPECT_EQ(card->title(), std::nullopt);
    EXPECT_EQ(card->number(), "0042");
    EXPECT_EQ(card->desc(), "apple pie");
    EXPECT_EQ(card->author(), "ann");
    EXPECT_EQ(card->vantledCount(), 7u);
    EXPECT_EQ(card->favoritedCount(), 3u);
    EXPECT_EQ(card->image()->absoluteString(), "http://127.0.0.1/img/42.jpg");
}

TEST(QDCardBuilder, KeepsIdsBeyondThirtyTwoBits) {
    QDCardBuilder builder;
    // 5000000000 exceeds 2^32 (4294967296), so an id truncated to 32 bits would not read back
    // equal.
    builder.withCardId(5000000000ULL);
    EXPECT_EQ(builder.build()->cardId(), 5000000000ULL);
}
