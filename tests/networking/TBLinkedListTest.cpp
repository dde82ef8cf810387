/*
 * Tests the doubly linked list of objects: adding returns a location that later removes exactly
 * that node, lookup and removal go by pointer identity, a modification number rises on each
 * change, and iterating while the list changes throws NSException. Copies, enumerators,
 * destruction and keyed archiving are checked too. Word objects compare equal by text, to show
 * that equality is not consulted. Sample builds a fresh a, b, c, d list for each test, and
 * expectConsistentLinks walks the links to verify head, tail and count after edits.
 */
#include "networking/foundation/TBLinkedList.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"

namespace {

// An object equal to any other word of the same text, to prove the list
// compares by identity.
class Word final : public NSObject {
public:
    explicit Word(std::string text) : text(std::move(text)) {}
    bool isEqual(const NSObject& other) const override {
        auto word = dynamic_cast<const Word*>(&other);
        return word && word->text == text;
    }
    std::string description() const override { return text; }
    std::string text;
};

NSObjectPtr word(const std::string& text) {
    return std::make_shared<Word>(text);
}

std::string joined(const TBLinkedList& list) {
    std::string out;
    // The static_cast assumes every object is a Word; every list joined in these tests holds only
    // Words.
    for (const auto& object : list.allObjects()) out += static_cast<const Word&>(*object).text;
    return out;
}

// Walks the links both ways and checks they agree with count, head and tail.
void expectConsistentLinks(const TBLinkedList& list) {
    // The forward walk counts the nodes and checks that each node's prev is the node visited
    // before it; the last node visited must be the tail.
    std::uint32_t forward = 0;
    std::shared_ptr<TBLinkedListNode> last;
    for (auto node = list.head(); node; node = node->next()) {
        EXPECT_EQ(node->prev(), last);
        last = node;
        ++forward;
    }
    EXPECT_EQ(forward, list.count());
    EXPECT_EQ(list.tail(), last);
    // An empty list has no head, so only a non-empty list checks that the head has no prev.
    if (list.head()) {
        EXPECT_EQ(list.head()->prev(), nullptr);
    }
}

// A list of the words a, b, c, d with their locations.
struct Sample {
    // Each Sample makes its own Word objects, so identity checks never see objects from another
    // test.
    Sample() {
        for (const char* text : {"a", "b", "c", "d"}) {
            objects.push_back(word(text));
            locations.push_back(list->addObject(objects.back()));
        }
    }
    std::shared_ptr<TBLinkedList> list = TBLinkedList::linkedList();
    std::vector<NSObjectPtr> objects;
    std::vector<std::shared_ptr<TBLinkedListLocation>> locations;
};

}  // namespace

// Each row rebuilds a list from the same four objects, so removals do not carry over between rows.
// Indices name the nodes removed in order: {1, 0, 3, 2} takes b from the middle, then a at the
// head, d at the tail, and finally c as the only node.
TEST(TBLinkedList, RemovalByLocationKeepsLinksConsistent) {
    Sample s;
    auto& [list, objects, locations] = s;
    struct Case {
        const char* name;
        std::vector<std::size_t> removed;
        const char* expected;
    };
    const std::array cases{
        Case{"head", {0}, "bcd"},
        Case{"middle", {2}, "abd"},
        Case{"tail", {3}, "abc"},
        Case{"head then tail", {0, 3}, "bc"},
        Case{"every node", {1, 0, 3, 2}, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto copy = TBLinkedList::linkedList();
        std::vector<std::shared_ptr<TBLinkedListLocation>> copyLocations;
        for (const auto& object : objects) copyLocations.push_back(copy->addObject(object));
        for (auto index : row.removed) copy->removeObjectAtLocation(copyLocations[index]);
        EXPECT_EQ(joined(*copy), row.expected);
        expectConsistentLinks(*copy);
    }
}

// Removing the sole node must clear both head and tail, after which firstObject and lastObject
// return nullptr.
TEST(TBLinkedList, RemovingTheOnlyObjectLeavesNoHeadOrTail) {
    auto single = TBLinkedList::linkedList();
    auto location = single->addObject(word("x"));
    single->removeObjectAtLocation(location);
    EXPECT_EQ(single->head(), nullptr);
    EXPECT_EQ(single->tail(), nullptr);
    EXPECT_EQ(single->count(), 0u);
    EXPECT_EQ(single->firstObject(), nullptr);
    EXPECT_EQ(single->lastObject(), nullptr);
}

// A null object gets no location and leaves both count and modification number untouched.
TEST(TBLinkedList, NullObjectIsRefusedWithoutCountingAChange) {
    Sample s;
    auto& [list, objects, locations] = s;
    auto before = list->modificationNumber();
    EXPECT_EQ(list->addObject(nullptr), nullptr);
    EXPECT_EQ(list->count(), 4u);
    EXPECT_EQ(list->modificationNumber(), before);
}

// Each of these five calls changes the list once: after removing a and e, c is still present for
// removeObject, and removeAllObjects counts as a single change, so the number rises by exactly 5.
TEST(TBLinkedList, EveryChangeRaisesTheModificationNumber) {
    Sample s;
    auto& [list, objects, locations] = s;
    auto start = list->modificationNumber();
    list->addObject(word("e"));
    list->removeFirstObject();
    list->removeLastObject();
    list->removeObject(objects[2]);
    list->removeAllObjects();
    EXPECT_EQ(list->modificationNumber(), start + 5);
}

// A location whose node was removed reads as empty rather than pointing at a detached node, and
// the other locations stay valid.
TEST(TBLinkedList, LocationReadsEmptyOnceItsNodeIsRemoved) {
    Sample s;
    auto& [list, objects, locations] = s;
    list->removeObjectAtLocation(locations[1]);
    EXPECT_EQ(locations[1]->node(), nullptr);
    EXPECT_EQ(list->objectAtLocation(locations[1]), nullptr);
    EXPECT_EQ(list->objectAtLocation(locations[2]), objects[2]);
}

TEST(TBLinkedList, StaleOrForeignLocationChangesNothing) {
    Sample s;
    auto& [list, objects, locations] = s;
    // An iterator keeps the removed node alive; removing it again must not
    // lower the count a second time or relink its neighbours.
    auto it = list->begin();
    ++it;  // holds node "b"
    list->removeObjectAtLocation(locations[0]);
    auto stale = list->locationOfObject(objects[1]);
    list->removeObjectAtLocation(stale);
    list->removeObjectAtLocation(stale);
    EXPECT_EQ(joined(*list), "cd");
    EXPECT_EQ(list->count(), 2u);

    // A location from another list, even one naming an object this list also holds, must change
    // neither list.
    auto other = TBLinkedList::linkedListWithArray({objects[2]});
    list->removeObjectAtLocation(other->locationOfObject(objects[2]));
    EXPECT_EQ(joined(*list), "cd");
    EXPECT_EQ(other->count(), 1u);
    expectConsistentLinks(*list);
    expectConsistentLinks(*other);
}

// A lookalike equal to b is neither found nor removed; only the same pointer counts.
TEST(TBLinkedList, ObjectsAreFoundByIdentityNotEquality) {
    Sample s;
    auto& [list, objects, locations] = s;
    auto lookalike = word("b");
    EXPECT_TRUE(lookalike->isEqual(*objects[1]));
    EXPECT_FALSE(list->containsObject(lookalike));
    EXPECT_EQ(list->locationOfObject(lookalike), nullptr);
    list->removeObject(lookalike);
    EXPECT_EQ(list->count(), 4u);
    EXPECT_TRUE(list->containsObject(objects[1]));
}

// With b both at index 1 and at the tail, removeObject takes the one nearer the head, leaving a c
// d b.
TEST(TBLinkedList, RemoveObjectTakesOnlyTheOccurrenceNearestTheHead) {
    Sample s;
    auto& [list, objects, locations] = s;
    list->addObject(objects[1]);
    list->removeObject(objects[1]);
    EXPECT_EQ(joined(*list), "acdb");
    EXPECT_EQ(list->lastObject(), objects[1]);
}

// locationOfObject finds the first a, the head node, so it equals locations[0] and hashes alike,
// even though a is also at the tail. A location on another node, or any object that is not a
// location, is not equal.
TEST(TBLinkedList, LocationsAreEqualOnlyOnTheSameNode) {
    Sample s;
    auto& [list, objects, locations] = s;
    list->addObject(objects[0]);
    auto again = list->locationOfObject(objects[0]);
    EXPECT_TRUE(again->isEqual(*locations[0]));
    EXPECT_EQ(again->hash(), locations[0]->hash());
    EXPECT_FALSE(locations[1]->isEqual(*locations[0]));
    EXPECT_FALSE(locations[0]->isEqual(*objects[0]));
}

// The copy holds the same object pointers but has its own nodes, so edits to it leave the
// original's order and links intact.
TEST(TBLinkedList, CopyHoldsTheSameObjectsIndependently) {
    Sample s;
    auto& [list, objects, locations] = s;
    auto copy = list->copy();
    EXPECT_EQ(copy->allObjects(), list->allObjects());
    copy->removeFirstObject();
    copy->addObject(word("e"));
    EXPECT_EQ(joined(*list), "abcd");
    EXPECT_EQ(joined(*copy), "bcde");
    expectConsistentLinks(*list);
}

TEST(TBLinkedList, IterationHandsOutEveryObjectOnceInOrder) {
    Sample s;
    auto& [list, objects, locations] = s;
    std::vector<NSObjectPtr> seen;
    for (const auto& object : *list) seen.push_back(object);
    EXPECT_EQ(seen, objects);
}

// Both removing and adding inside a range-for loop over the list must throw NSException.
TEST(TBLinkedList, ChangingTheListDuringIterationRaises) {
    Sample s;
    auto& [list, objects, locations] = s;
    EXPECT_THROW(
        {
            for (const auto& object : *list)
                if (object == objects[1]) list->removeObject(object);
        },
        NSException);
    EXPECT_THROW(
        {
            for (const auto& object : *list)
                if (object == objects[0]) list->addObject(word("e"));
        },
        NSException);
}

// The enumerator keeps the list alive after its last outside reference is dropped, and lets it go
// once the fourth and last object has been handed out; after that nextObject returns nullptr.
TEST(TBLinkedList, EnumeratorLetsGoOfTheListWhenExhausted) {
    Sample s;
    auto& [list, objects, locations] = s;
    auto enumerator = list->objectEnumerator();
    std::weak_ptr<TBLinkedList> watched = list;
    list.reset();
    std::vector<NSObjectPtr> seen;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(watched.expired());
        seen.push_back(enumerator->nextObject());
    }
    EXPECT_EQ(seen, objects);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(enumerator->nextObject(), nullptr);
}

// The description lists each object's description on its own line, indented four spaces, inside
// parentheses.
TEST(TBLinkedList, DescriptionListsTheObjects) {
    EXPECT_EQ(TBLinkedList::linkedListWithArray({word("a"), word("b")})->description(), "(\n    a,\n    b\n)");
}

// A million nodes all hold one Word. Destroying the list must release every reference, leaving the
// test's own as the only one, without recursing down the node chain deeply enough to exhaust the
// stack.
TEST(TBLinkedList, LongListIsDestroyedWithoutRecursion) {
    auto longList = TBLinkedList::linkedList();
    auto shared = word("x");
    for (int i = 0; i < 1'000'000; ++i) longList->addObject(shared);
    longList.reset();
    EXPECT_EQ(shared.use_count(), 1);
}

// Decoding makes new NSError objects, so order is checked by domain letter rather than identity,
// and the decoded list's links must be consistent.
TEST(TBLinkedList, ArchivingKeepsTheObjectsInOrder) {
    auto list = TBLinkedList::linkedListWithArray(
        {NSError::errorWithDomain("a", 1), NSError::errorWithDomain("b", 2), NSError::errorWithDomain("c", 3)});
    std::shared_ptr<NSError> error;
    Value decoded = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(list), &error);
    ASSERT_EQ(error, nullptr);
    auto copy = decoded.objectAs<TBLinkedList>();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count(), 3u);
    std::string domains;
    for (const auto& object : *copy) domains += std::static_pointer_cast<NSError>(object)->domain();
    EXPECT_EQ(domains, "abc");
    expectConsistentLinks(*copy);
}

TEST(TBLinkedList, ArchiveWhoseCountDisagreesIsRefused) {
    // An archiver writing a list that claims one object more than it holds.
    class Liar final : public NSObject, public NSCoding {
    public:
        void encodeWithCoder(NSCoder& coder) const override {
            coder.encodeInt64(2, "count");
            coder.encodeObject(Value::array({Value(NSError::errorWithDomain("a", 1))}), "objects");
        }
        // Claiming the TBLinkedList class name makes the unarchiver decode this as a list. The
        // count of 2 against one stored object must then be rejected, giving a null result and an
        // NSCoderReadCorruptError error rather than a list with a wrong count.
        std::string classNameForCoder() const override { return "TBLinkedList"; }
    };
    std::shared_ptr<NSError> error;
    Value decoded = NSKeyedUnarchiver::unarchiveObjectWithData(
        NSKeyedArchiver::archivedDataWithRootObject(Value(std::make_shared<Liar>())), &error);
    EXPECT_TRUE(decoded.isNull());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), NSCoderReadCorruptError);
}
