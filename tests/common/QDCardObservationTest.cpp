// Observers of a card's "favorited", "notes" and "tags" keys.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/QDCard.h"
#include "common/QDFavoritesManager.h"
#include "platform/foundation/NSKeyValueObserving.h"

namespace {

// Asks each change for both the value before and the value after.
const auto kOldAndNew = NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew;

// The card reads the shared table, so these tests use ids of their own.
class QDCardObservation : public ::testing::Test {
protected:
    // Unmarks the card's id in the shared table, so no favourite is left under it for later tests.
    void TearDown() override { manager->markFavorites({}, {card->cardId()}); }

    const std::shared_ptr<QDFavoritesManager>& manager = QDFavoritesManager::sharedInstance();
    QDCardPtr card = std::make_shared<QDCard>(9200000001ULL, "Pie", "0001", std::nullopt, std::nullopt, 0, 0, nullptr,
                                              nullptr, nullptr);
};

}  // namespace

TEST_F(QDCardObservation, FavouriteChangeIsSeenWithOldAndNewState) {
    std::vector<KVOChange> changes;
    auto token = card->addObserver("favorited", kOldAndNew, [&](const KVOChange& c) { changes.push_back(c); });

    // Each call announces one change, carrying the old and the new favourite state.
    manager->internalSetFavorited(true, *card);
    manager->internalSetFavorited(false, *card);

    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].oldValue, Value(false));
    EXPECT_EQ(changes[0].newValue, Value(true));
    EXPECT_EQ(changes[1].oldValue, Value(true));
    EXPECT_EQ(changes[1].newValue, Value(false));
}

TEST_F(QDCardObservation, NotesAndTagsChangesAreSeenAndMayReadTheCardAgain) {
    manager->internalSetFavorited(true, *card);
    std::vector<Value> notesSeen;
    auto notesToken = card->addObserver("notes", kOldAndNew, [&](const KVOChange& c) {
        notesSeen.push_back(c.oldValue);
        notesSeen.push_back(c.newValue);
        // Reading the card from inside the observer already gives the new notes, as the third
        // expected entry shows.
        notesSeen.push_back(card->notes() ? Value(*card->notes()) : Value());  // reads the table from inside
    });
    int tagChanges = 0;
    auto tagsToken = card->addObserver("tags", NSKeyValueObservingOptionNew, [&](const KVOChange& c) {
        ++tagChanges;
        EXPECT_EQ(c.newValue, Value("a, b"));
    });

    // A single notes change and a single tags change are expected, since each call announces once.
    manager->internalSetNotes("crisp", *card);
    manager->internalSetTags("a, b", *card);

    EXPECT_EQ(notesSeen, (std::vector<Value>{Value(), Value("crisp"), Value("crisp")}))
        << "a new local favourite has no notes until given some";
    EXPECT_EQ(tagChanges, 1);
}

// The card was never made a favourite. Setting notes announces one change, but both old and new
// read "", so "lost" is not kept.
TEST_F(QDCardObservation, NotesOfANonFavouriteAreAnnouncedButNotKept) {
    int changes = 0;
    auto token = card->addObserver("notes", kOldAndNew, [&](const KVOChange& c) {
        ++changes;
        EXPECT_EQ(c.oldValue, Value(""));
        EXPECT_EQ(c.newValue, Value(""));
    });
    manager->internalSetNotes("lost", *card);
    EXPECT_EQ(changes, 1);
}

TEST_F(QDCardObservation, MarkingAPageAnnouncesNothing) {
    int changes = 0;
    auto token = card->addObserver("favorited", NSKeyValueObservingOptionNone, [&](const KVOChange&) { ++changes; });
    // markFavorites sets the state directly: isFavorited() turns true without any "favorited"
    // announcement.
    manager->markFavorites({{card->cardId(), QDNotesTags()}}, {});
    EXPECT_TRUE(card->isFavorited());
    EXPECT_EQ(changes, 0);
}
