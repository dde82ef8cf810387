/*
 * Unit tests of the favourites table on its own. markFavorites adds ids with their notes and tags
 * and removes others, the internalSet methods apply a card's own changes, and reads return notes
 * and tags by card id. One test runs marks on a second thread while the calling thread reads and
 * changes the table.
 */
#include "common/QDFavoritesManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QDCard cardWithId(QDCardId id) {
    return QDCard(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, nullptr, nullptr, nullptr);
}

}  // namespace

TEST(QDFavoritesManager, NotesOfANonFavouriteAreEmptyNotAbsent) {
    QDFavoritesManager manager;
    EXPECT_FALSE(manager.isFavorited(1));
    // A card that is no favourite reads as empty text, unlike the nullopt that a favourite without
    // notes gives.
    EXPECT_EQ(manager.notesForCardId(1), "");
    EXPECT_EQ(manager.tagsForCardId(1), "");
}

TEST(QDFavoritesManager, MarksAddThenRemove) {
    QDFavoritesManager manager;
    manager.markFavorites({{1, QDNotesTags("n1", "t1")}, {2, QDNotesTags("n2", "t2")}}, {});
    // Marking replaces the whole entry, so passing nullopt tags clears them. Id 3 appears in both
    // lists and ends removed.
    manager.markFavorites({{1, QDNotesTags("new", std::nullopt)}, {3, QDNotesTags()}}, {3, 2});
    EXPECT_TRUE(manager.isFavorited(1));
    EXPECT_EQ(manager.notesForCardId(1), "new");
    EXPECT_EQ(manager.tagsForCardId(1), std::nullopt);
    EXPECT_FALSE(manager.isFavorited(2)) << "removed by the second page";
    EXPECT_FALSE(manager.isFavorited(3)) << "an id in both arguments ends as no favourite";
}

TEST(QDFavoritesManager, KeysCardIdsInSixtyFourBits) {
    QDFavoritesManager manager;
    const QDCardId large = 4294967296ULL + 5;  // would alias id 5 if cut to 32 bits
    manager.markFavorites({{large, QDNotesTags("big", "")}}, {});
    EXPECT_TRUE(manager.isFavorited(large));
    EXPECT_FALSE(manager.isFavorited(5));
}

TEST(QDFavoritesManager, ANewLocalFavouriteStartsWithoutNotesOrTags) {
    QDFavoritesManager manager;
    QDCard card = cardWithId(8);
    manager.markFavorites({{8, QDNotesTags("x", "y")}}, {});
    // Favouriting a card clears any notes and tags marked for it, so they read as nullopt until
    // set again.
    manager.internalSetFavorited(true, card);
    EXPECT_TRUE(manager.isFavorited(8));
    EXPECT_EQ(manager.notesForCardId(8), std::nullopt);
    EXPECT_EQ(manager.tagsForCardId(8), std::nullopt);

    manager.internalSetNotes("fresh", card);
    manager.internalSetTags("a, b", card);
    EXPECT_EQ(manager.notesForCardId(8), "fresh");
    EXPECT_EQ(manager.tagsForCardId(8), "a, b");

    manager.internalSetFavorited(false, card);
    EXPECT_FALSE(manager.isFavorited(8));
}

TEST(QDFavoritesManager, NotesOfANonFavouriteAreNotStored) {
    QDFavoritesManager manager;
    QDCard card = cardWithId(9);
    // Notes and tags for a card that is no favourite are dropped.
    manager.internalSetNotes("ignored", card);
    manager.internalSetTags("ignored", card);
    EXPECT_FALSE(manager.isFavorited(9));
    EXPECT_EQ(manager.notesForCardId(9), "");
}

// The reply queue marks pages while the main thread reads and changes the
// table; under the thread sanitizer this shows any unguarded access.
TEST(QDFavoritesManager, ReplyQueueMarksWhileTheMainThreadReadsAndChanges) {
    QDFavoritesManager manager;
    QDCard card = cardWithId(1);
    std::atomic<bool> done{false};
    std::thread replyQueue([&] {
        for (int page = 0; page < 2000; ++page) {
            // Each page adds id page mod 50 and removes the id 25 further on, so a page never adds
            // and removes the same id.
            manager.markFavorites({{static_cast<QDCardId>(page % 50), QDNotesTags("n", "t")}},
                                  {static_cast<QDCardId>((page + 25) % 50)});
        }
        done = true;
    });
    int reads = 0;
    while (!done) {
        manager.internalSetFavorited(reads % 2 == 0, card);
        manager.internalSetNotes("note", card);
        (void)manager.notesForCardId(static_cast<QDCardId>(reads % 50));
        (void)manager.isFavorited(static_cast<QDCardId>(reads % 50));
        ++reads;
    }
    replyQueue.join();
    // After the join, one last mark on the calling thread gives a result the test can check.
    manager.markFavorites({{1, QDNotesTags("final", "t")}}, {});
    EXPECT_EQ(manager.notesForCardId(1), "final");
}
