/*
 * Tests cards: their description text, keyed-archive round trips of single cards and pages, how
 * unarchiving treats missing or wrongly typed fields, and how favourite state, notes and tags come
 * from the shared favourites table. ForeignCard archives arbitrary fields under the card's class
 * name, so the card's decoder meets input it did not write. Each test that touches the table wraps
 * its card in SharedTableCard, whose destructor unmarks the id.
 */
#include "common/QDCard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/QDFavoritesManager.h"
#include "platform/foundation/NSCoder.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"

namespace {

const auto kOldAndNew = NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew;

// Fills only the id, title and number; every other field is empty or zero.
QDCardPtr makeCard(QDCardId id, const char* number = "0042", const char* title = "Pie") {
    return std::make_shared<QDCard>(id, title, number, std::nullopt, std::nullopt, 0, 0, nullptr, nullptr, nullptr);
}

// Fills all ten constructor arguments. A vantled count of 4000000000 is above the signed 32-bit
// limit of 2147483647.
QDCardPtr fullCard(QDCardId id) {
    return std::make_shared<QDCard>(
        id, "Pie", "0042", "apple pie", "ann", 4000000000u, 7, NSURL::URLWithString("http://127.0.0.1/post/42"),
        NSURL::URLWithString("http://127.0.0.1/card/42"), NSURL::URLWithString("http://127.0.0.1/img/42.jpg"));
}

// Archives the card and reads it back, failing the test if unarchiving reports an error.
QDCardPtr roundTrip(const QDCardPtr& card) {
    std::shared_ptr<NSError> error;
    const Value read =
        NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(card), &error);
    EXPECT_EQ(error, nullptr);
    return read.objectAs<QDCard>();
}

// Archives itself under the card's class name, with whatever fields a test
// gives it: how a damaged or older page cache looks to the reader.
class ForeignCard final : public NSObject, public NSCoding {
public:
    explicit ForeignCard(std::function<void(NSCoder&)> write) : write_(std::move(write)) {}
    void encodeWithCoder(NSCoder& coder) const override { write_(coder); }
    // Reporting "QDCard" as the class name makes the unarchiver build a QDCard from whatever
    // fields write_ stored.
    std::string classNameForCoder() const override { return "QDCard"; }

private:
    std::function<void(NSCoder&)> write_;
};

QDCardPtr readForeign(std::function<void(NSCoder&)> write) {
    auto foreign = std::make_shared<ForeignCard>(std::move(write));
    return NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(foreign))
        .objectAs<QDCard>();
}

// The card reads the shared favourites table, so each test uses ids of its own
// and leaves the table as it found it.
struct SharedTableCard {
    // Each test gives its own id, and the destructor unmarks it, so the shared table is left as it
    // was.
    explicit SharedTableCard(QDCardId id) : card(makeCard(id)) {}
    ~SharedTableCard() { manager->markFavorites({}, {card->cardId()}); }

    const std::shared_ptr<QDFavoritesManager>& manager = QDFavoritesManager::sharedInstance();
    QDCardPtr card;
};

}  // namespace

TEST(QDCard, DescriptionShowsIdNumberAndTitle) {
    EXPECT_EQ(makeCard(42)->description(), "<QDCard id='42' number='0042' title='Pie' />");
    // An id past 32 bits prints whole: 4294967296 + 7 = 4294967303.
    EXPECT_EQ(makeCard(4294967296ULL + 7)->description(), "<QDCard id='4294967303' number='0042' title='Pie' />");
}

TEST(QDCard, ArchiveKeepsAllTenFields) {
    const auto card = fullCard(42);
    const auto read = roundTrip(card);
    ASSERT_TRUE(read);
    // The card read back is a new object, not the archived pointer.
    EXPECT_NE(read, card);
    EXPECT_EQ(read->cardId(), 42u);
    EXPECT_EQ(read->title(), "Pie");
    EXPECT_EQ(read->number(), "0042");
    EXPECT_EQ(read->desc(), "apple pie");
    EXPECT_EQ(read->author(), "ann");
    EXPECT_EQ(read->vantledCount(), 4000000000u) << "unsigned counters beyond the signed range come back";
    EXPECT_EQ(read->favoritedCount(), 7u);
    ASSERT_TRUE(read->postUrl() && read->permalink() && read->image());
    EXPECT_EQ(read->postUrl()->absoluteString(), "http://127.0.0.1/post/42");
    EXPECT_EQ(read->permalink()->absoluteString(), "http://127.0.0.1/card/42");
    EXPECT_EQ(read->image()->absoluteString(), "http://127.0.0.1/img/42.jpg");
}

TEST(QDCard, ArchiveKeepsIdsWhole) {
    // Ids at the edges: 2^31, 2^32 - 1, 2^32 + 5 and 2^64 - 1, each of which must come back
    // unchanged.
    for (QDCardId id : {0ULL, 2147483648ULL, 4294967295ULL, 4294967296ULL + 5, 18446744073709551615ULL}) {
        SCOPED_TRACE(id);
        const auto read = roundTrip(fullCard(id));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->cardId(), id);
    }
}

TEST(QDCard, ArchivedPageOfCardsComesBackInOrder) {
    // The page mixes a full card with minimal ones; both the order and every id must survive.
    Value page = Value::array({fullCard(1), makeCard(2), makeCard(3)});
    const Value read = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(page));
    ASSERT_EQ(read.count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto card = read[i].objectAs<QDCard>();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->cardId(), i + 1);
    }
}

TEST(QDCard, ArchiveWithMissingFieldsGivesZeroAndNothing) {
    // Only a title is written, so the id and count read back as 0, and the other fields read back
    // as empty.
    const auto read = readForeign([](NSCoder& coder) { coder.encodeObject("Pie", "title"); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->cardId(), 0u);
    EXPECT_EQ(read->title(), "Pie");
    EXPECT_EQ(read->number(), std::nullopt);
    EXPECT_EQ(read->vantledCount(), 0u);
    EXPECT_EQ(read->image(), nullptr);
}

TEST(QDCard, ArchiveFieldsOfTheWrongKindAreIgnored) {
    const auto read = readForeign([](NSCoder& coder) {
        // Each field is written with a value of another kind, such as a string id, a number title,
        // or a card as the image. Each one reads back as if it were missing.
        coder.encodeObject("not a number", "cardId");
        coder.encodeObject(42, "title");
        coder.encodeObject(Value::array({"x"}), "number");
        coder.encodeObject("http://127.0.0.1/not-an-object", "postUrl");
        coder.encodeObject(NSURL::URLWithString("http://127.0.0.1/img.jpg"), "desc");
        coder.encodeObject(makeCard(5), "image");
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->cardId(), 0u);
    EXPECT_EQ(read->title(), std::nullopt);
    EXPECT_EQ(read->number(), std::nullopt);
    EXPECT_EQ(read->desc(), std::nullopt);
    EXPECT_EQ(read->postUrl(), nullptr);
    EXPECT_EQ(read->image(), nullptr);
}

TEST(QDCard, FavouriteStateNotesAndTagsComeFromTheSharedTable) {
    SharedTableCard favourite(9100000001ULL);
    SharedTableCard plain(9100000002ULL);
    // The first argument lists favourites with their notes and tags, and the second lists ids to
    // unmark.
    favourite.manager->markFavorites({{favourite.card->cardId(), QDNotesTags("crisp", "apple, pie")}},
                                     {plain.card->cardId()});

    EXPECT_TRUE(favourite.card->isFavorited());
    EXPECT_EQ(favourite.card->notes(), "crisp");
    EXPECT_EQ(favourite.card->tags(), "apple, pie");
    EXPECT_FALSE(plain.card->isFavorited());
    // A card that is not a favourite reads empty strings, not empty optionals.
    EXPECT_EQ(plain.card->notes(), "");
    EXPECT_EQ(plain.card->tags(), "");

    favourite.manager->markFavorites({}, {favourite.card->cardId()});
    EXPECT_FALSE(favourite.card->isFavorited());
}

TEST(QDCard, FavouriteChangeIsSeenWithOldAndNewState) {
    SharedTableCard shared(9200000001ULL);
    std::vector<KVOChange> changes;
    auto token = shared.card->addObserver("favorited", kOldAndNew, [&](const KVOChange& c) { changes.push_back(c); });

    shared.manager->internalSetFavorited(true, *shared.card);
    shared.manager->internalSetFavorited(false, *shared.card);

    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].oldValue, Value(false));
    EXPECT_EQ(changes[0].newValue, Value(true));
    EXPECT_EQ(changes[1].oldValue, Value(true));
    EXPECT_EQ(changes[1].newValue, Value(false));
}

TEST(QDCard, NotesAndTagsChangesAreSeenAndMayReadTheCardAgain) {
    SharedTableCard shared(9200000002ULL);
    QDCard& card = *shared.card;
    shared.manager->internalSetFavorited(true, card);
    std::vector<Value> notesSeen;
    auto notesToken = card.addObserver("notes", kOldAndNew, [&](const KVOChange& c) {
        notesSeen.push_back(c.oldValue);
        notesSeen.push_back(c.newValue);
        // Called from inside the change, this read already sees the new notes.
        notesSeen.push_back(card.notes() ? Value(*card.notes()) : Value());  // reads the table from inside
    });
    int tagChanges = 0;
    auto tagsToken = card.addObserver("tags", NSKeyValueObservingOptionNew, [&](const KVOChange& c) {
        ++tagChanges;
        EXPECT_EQ(c.newValue, Value("a, b"));
    });

    shared.manager->internalSetNotes("crisp", card);
    shared.manager->internalSetTags("a, b", card);

    EXPECT_EQ(notesSeen, (std::vector<Value>{Value(), Value("crisp"), Value("crisp")}))
        << "a new local favourite has no notes until given some";
    EXPECT_EQ(tagChanges, 1);
}

TEST(QDCard, NotesOfANonFavouriteAreAnnouncedButNotKept) {
    SharedTableCard shared(9200000003ULL);
    int changes = 0;
    auto token = shared.card->addObserver("notes", kOldAndNew, [&](const KVOChange& c) {
        ++changes;
        EXPECT_EQ(c.oldValue, Value(""));
        EXPECT_EQ(c.newValue, Value(""));
    });
    // The card is not a favourite, so the change is announced with "" both before and after.
    shared.manager->internalSetNotes("lost", *shared.card);
    EXPECT_EQ(changes, 1);
}

TEST(QDCard, MarkingAPageAnnouncesNothing) {
    SharedTableCard shared(9200000004ULL);
    int changes = 0;
    auto token =
        shared.card->addObserver("favorited", NSKeyValueObservingOptionNone, [&](const KVOChange&) { ++changes; });
    // Marking a card through markFavorites makes it a favourite without any "favorited"
    // announcement, even though an observer is registered.
    shared.manager->markFavorites({{shared.card->cardId(), QDNotesTags()}}, {});
    EXPECT_TRUE(shared.card->isFavorited());
    EXPECT_EQ(changes, 0);
}
