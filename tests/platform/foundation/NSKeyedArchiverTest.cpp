/*
 * Tests keyed archiving of Values and of NSCoding objects that are registered under a class name.
 * ArchivedCard and ArchivedPage encode their fields by key, and NSCodingRegistration links their
 * names to static initWithCoder functions that rebuild them on unarchiving. The tests check round
 * trips of nested objects and of every kind of root, and that one object referenced twice comes
 * back as one. They also check that unarchivable objects, cycles and misuse of an archiver throw,
 * that archiving to a file reports errors, and that a failed write leaves the earlier file
 * readable.
 */
#include "platform/foundation/NSKeyedArchiver.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSFileWriting.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSURL.h"
#include "tests/support/TemporaryHome.h"

namespace {

// A record shaped like the cards the page cache stores: an unsigned 32-bit
// id written through the signed 32-bit encoding, texts, counts and URLs.
class ArchivedCard final : public NSObject, public NSCoding {
public:
    // Held unsigned but written through encodeInt with a cast, so values above INT_MAX travel as
    // negative ints and are cast back on decode.
    uint32_t cardId = 0;
    std::string title;
    Value number;  // may be nil
    int64_t views = 0;
    bool favorite = false;
    double rating = 0;
    std::shared_ptr<NSURL> image;

    // Each field goes under its own key. The last one uses the key $class to show that a user key
    // of that name is kept apart from the archive's own entries.
    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeInt(static_cast<int>(cardId), "cardId");
        coder.encodeObject(title, "title");
        coder.encodeObject(number, "number");
        coder.encodeInt64(views, "views");
        coder.encodeBool(favorite, "favorite");
        coder.encodeDouble(rating, "rating");
        coder.encodeObject(image, "image");
        coder.encodeObject("kept apart from the archive's own keys", "$class");
    }
    // Reads back by the same keys encodeWithCoder used. The image goes through
    // decodeObjectOfClass<NSURL>, and the $class check runs during decoding.
    static std::shared_ptr<ArchivedCard> initWithCoder(NSCoder& decoder) {
        auto card = std::make_shared<ArchivedCard>();
        // The cast back to uint32_t restores values such as 4000000000 that were stored as
        // negative ints.
        card->cardId = static_cast<uint32_t>(decoder.decodeIntForKey("cardId"));
        card->title = decoder.decodeObjectForKey("title").stringValue();
        card->number = decoder.decodeObjectForKey("number");
        card->views = decoder.decodeInt64ForKey("views");
        card->favorite = decoder.decodeBoolForKey("favorite");
        card->rating = decoder.decodeDoubleForKey("rating");
        card->image = decoder.decodeObjectOfClass<NSURL>("image");
        EXPECT_EQ(decoder.decodeObjectForKey("$class"), Value("kept apart from the archive's own keys"));
        return card;
    }
};

// A page of cards with one of them also shown as its cover.
class ArchivedPage final : public NSObject, public NSCoding {
public:
    // Starts as an empty array rather than null.
    Value cards = Value::array();
    std::shared_ptr<ArchivedCard> cover;
    Value extra;

    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeObject(cards, "cards");
        coder.encodeObject(cover, "cover");
        coder.encodeObject(extra, "extra");
    }
    static std::shared_ptr<ArchivedPage> initWithCoder(NSCoder& decoder) {
        auto page = std::make_shared<ArchivedPage>();
        page->cards = decoder.decodeObjectForKey("cards");
        // The cover was encoded as the same object as cards[0], and the test expects this call to
        // return that same restored instance.
        page->cover = decoder.decodeObjectOfClass<ArchivedCard>("cover");
        page->extra = decoder.decodeObjectForKey("extra");
        return page;
    }
};

// Not archivable at all.
class Plain final : public NSObject {};

// Holds another object that may lead back to it.
class Link final : public NSObject, public NSCoding {
public:
    // Two Links that point at each other form a cycle, which the test expects the archiver to
    // reject.
    std::shared_ptr<Link> next;
    void encodeWithCoder(NSCoder& coder) const override { coder.encodeObject(next, "next"); }
};

// These namespace-scope registrations run during static initialization, before any test, and tie
// the class names to their decoding functions.
const NSCodingRegistration registerCard("ArchivedCard", ArchivedCard::initWithCoder);
const NSCodingRegistration registerPage("ArchivedPage", ArchivedPage::initWithCoder);

// Builds a card with a non-ASCII title, a number kept as a string with leading zeros, a views
// count past 32 bits and a relative URL resolved against a base.
std::shared_ptr<ArchivedCard> sampleCard(uint32_t id) {
    auto card = std::make_shared<ArchivedCard>();
    card->cardId = id;
    card->title = "Pie \xF0\x9F\xA5\xA7";
    card->number = Value("0042");
    card->views = 5'000'000'000LL;
    card->favorite = true;
    card->rating = 4.25;
    card->image = NSURL::URLWithString("pictures/pie.png", NSURL::URLWithString("http://example.com/"));
    return card;
}

}  // namespace

TEST(NSKeyedArchiver, RoundTripsValuesObjectsAndNestedObjects) {
    // 4000000000 does not fit in a signed 32-bit int, so it exercises the cast through encodeInt.
    auto card = sampleCard(4'000'000'000U);  // above the signed 32-bit range
    auto page = std::make_shared<ArchivedPage>();
    // The same card is element 0 and also the cover. The third element is nil, to show that null
    // elements survive.
    page->cards = Value::array({card, sampleCard(7), Value()});
    page->cover = card;
    // The keys are not in alphabetical order. The values mix INT64_MIN, a real, false, raw bytes,
    // a negative date, a set, and an error that carries an underlying error.
    page->extra = Value::dictionary({
        {"z", int64_t(INT64_MIN)},
        {"a", 0.1},
        {"flag", false},
        {"bytes", NSData(std::vector<uint8_t>{0, 255})},
        {"when", NSDate(-12.5)},
        {"tags", Value::set({"b", "a"})},
        {"error", NSError::errorWithDomain("NetkitErrorDomain", -1011,
                                           Value::dictionary({{NSLocalizedDescriptionKey, "Request failed"},
                                                              {NSUnderlyingErrorKey, NSError::errorWithDomain("d", 1)}}))},
    });

    std::shared_ptr<NSError> error;
    Value back = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(page), &error);
    // The failure message calls error->description() only when the assertion fails, which is when
    // error is non-null.
    ASSERT_EQ(error, nullptr) << error->description();
    auto restored = back.objectAs<ArchivedPage>();
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->cards.count(), 3u);
    auto first = restored->cards[0].objectAs<ArchivedCard>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cardId, 4'000'000'000U);
    EXPECT_EQ(first->title, card->title);
    EXPECT_EQ(first->number, Value("0042"));
    EXPECT_EQ(first->views, 5'000'000'000LL);
    EXPECT_TRUE(first->favorite);
    EXPECT_DOUBLE_EQ(first->rating, 4.25);
    ASSERT_NE(first->image, nullptr);
    EXPECT_TRUE(first->image->isEqual(*card->image));
    EXPECT_EQ(first->image->absoluteString(), "http://example.com/pictures/pie.png");
    EXPECT_EQ(restored->cards[1].objectAs<ArchivedCard>()->cardId, 7u);
    EXPECT_TRUE(restored->cards[2].isNull());
    // One object in two places comes back as one object.
    EXPECT_EQ(restored->cover, first);
    // Values come back equal, key order and kinds included.
    EXPECT_EQ(restored->extra, page->extra);
    EXPECT_EQ(restored->extra.ifDictionary()->keys(), page->extra.ifDictionary()->keys());
    // Integer and boolean kinds must come back as such, not as reals.
    EXPECT_TRUE(restored->extra["z"].isInteger());
    EXPECT_TRUE(restored->extra["flag"].isBoolean());
    auto restoredError = restored->extra["error"].objectAs<NSError>();
    ASSERT_NE(restoredError, nullptr);
    EXPECT_EQ(restoredError->code(), -1011);
    EXPECT_EQ(restoredError->localizedDescription(), "Request failed");
    ASSERT_NE(restoredError->underlyingError(), nullptr);
    EXPECT_EQ(restoredError->underlyingError()->domain(), "d");
}

TEST(NSKeyedArchiver, RootsOfEveryKindRoundTrip) {
    struct Row {
        const char* name;
        Value root;
    };
    // Each root must come back equal, including nil and the 64-bit integer that a double would
    // round.
    const std::array<Row, 7> rows{{
        {"text", Value("hello")},
        {"64-bit integer", Value(int64_t(9007199254740993LL))},
        {"real", Value(2.5)},
        {"empty array", Value::array()},
        {"nested arrays", Value::array({Value::array({Value::array({1})})})},
        {"URL", Value(NSURL::URLWithString("http://a/b?c#d"))},
        {"nil", Value()},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<NSError> error;
        Value back = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(row.root),
                                                                &error);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(back, row.root);
    }
}

TEST(NSKeyedArchiver, ObjectsThatCannotBeArchivedRaise) {
    // Plain is not NSCoding, so archiving it throws whether it is the root or inside an array.
    EXPECT_THROW(NSKeyedArchiver::archivedDataWithRootObject(Value(std::make_shared<Plain>())), NSException);
    EXPECT_THROW(NSKeyedArchiver::archivedDataWithRootObject(Value::array({1, std::make_shared<Plain>()})),
                 NSException);
    // a and b point at each other, and archiving either one must throw.
    auto a = std::make_shared<Link>(), b = std::make_shared<Link>();
    a->next = b;
    b->next = a;
    EXPECT_THROW(NSKeyedArchiver::archivedDataWithRootObject(Value(a)), NSException);
    b->next = nullptr;  // break the cycle so the objects can go
    EXPECT_FALSE(NSKeyedArchiver::isArchivable(Value::dictionary({{"x", std::make_shared<Plain>()}})));
    EXPECT_TRUE(NSKeyedArchiver::isArchivable(Value::dictionary({{"x", NSURL::URLWithString("http://a/")}})));

    // A fresh archiver throws on decoding and on reading its data before finishEncoding, and it
    // throws on encoding after finishEncoding.
    NSKeyedArchiver archiver;
    EXPECT_THROW(archiver.decodeObjectForKey("x"), NSException);
    EXPECT_THROW(archiver.encodedData(), NSException);
    archiver.finishEncoding();
    EXPECT_THROW(archiver.encodeInt(1, "late"), NSException);
}

TEST(NSKeyedArchiver, ArchivesToFilesAndReportsFailures) {
    TemporaryHome home;
    const std::string path = home.path() + "/page.archive";
    auto card = sampleCard(1);
    std::shared_ptr<NSError> error;
    // archiveRootObject reports success through its return value and fills error on failure.
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObject(card, path, &error));
    auto back = NSKeyedUnarchiver::unarchiveObjectWithFile(path, &error).objectAs<ArchivedCard>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->title, card->title);

    // An object that cannot be archived is a failed write, not an exception.
    EXPECT_FALSE(NSKeyedArchiver::archiveRootObject(Value(std::make_shared<Plain>()), path, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSCoderInvalidValueError);
    // A folder that does not exist.
    error = nullptr;
    // A path whose parent folder does not exist fails the write and sets an error.
    EXPECT_FALSE(NSKeyedArchiver::archiveRootObject(Value(1), home.path() + "/missing/x", &error));
    EXPECT_NE(error, nullptr);
    error = nullptr;
    // Reading a file that does not exist gives a null Value and sets error.
    EXPECT_TRUE(NSKeyedUnarchiver::unarchiveObjectWithFile(home.path() + "/none", &error).isNull());
    EXPECT_NE(error, nullptr);
}

TEST(NSKeyedArchiver, AWriteInterruptedHalfWayLeavesTheOldArchive) {
    TemporaryHome home;
    const std::string path = home.path() + "/page.archive";
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObject(Value("old"), path));
    // Makes file writes fail after 10 bytes. The later call with -1 turns this off again, so other
    // tests are unaffected.
    NSFileWritingSimulateFailureAfterBytes(10);
    std::shared_ptr<NSError> error;
    bool written = NSKeyedArchiver::archiveRootObject(Value("new and longer"), path, &error);
    NSFileWritingSimulateFailureAfterBytes(-1);
    EXPECT_FALSE(written);
    EXPECT_NE(error, nullptr);
    // After the failed write, the target file must still hold the earlier archive whole.
    EXPECT_EQ(NSKeyedUnarchiver::unarchiveObjectWithFile(path), Value("old"));
}
