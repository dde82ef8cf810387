// The block operations of dictionaries, sets, ordered sets and index sets.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "networking/blocks/NSDictionary+BlockExtras.h"
#include "networking/blocks/NSIndexSet+BlockExtras.h"
#include "networking/blocks/NSOrderedSet+BlockExtras.h"
#include "networking/blocks/NSSet+BlockExtras.h"
#include "platform/foundation/Value.h"

namespace {

// Pairs a computed result with its expected value; expectRows labels each failure by its name.
struct Row {
    const char* name;
    bool actual;
    bool expected;
};

template <std::size_t N>
void expectRows(const std::array<Row, N>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
}

// Generic lambdas reused across element types. yes takes any number of arguments, so it fits both
// one-argument and key/value predicates.
auto isEven = [](const auto& v) { return v % 2 == 0; };
auto yes = [](const auto&...) { return true; };

}  // namespace


// Index sets are shared objects here: made filled, read back as lists.
std::shared_ptr<NSMutableIndexSet> indexSetOf(std::initializer_list<std::size_t> values) {
    // Builds a mutable index set from the listed values.
    auto set = NSMutableIndexSet::indexSet();
    for (std::size_t value : values) set->addIndex(value);
    return set;
}

std::vector<std::size_t> listOf(const std::shared_ptr<NSIndexSet>& set) {
    // A null set reads as an empty list, because select gives null when nothing passes.
    return set ? NSIndexSetBlockExtras::indexes(*set) : std::vector<std::size_t>{};
}

TEST(CollectionBlockExtras, AnyNoneAllOverEveryKind) {
    const std::map<std::string, int> dictionary{{"a", 1}, {"b", 2}};
    const std::map<std::string, int> emptyDictionary;
    const std::set<int> set{1, 3, 5};
    const NSOrderedSet<int> ordered{2, 4, 6};
    const auto indexes = indexSetOf({1, 2, 8});
    const auto noIndexes = indexSetOf({});
    auto evenValue = [](const std::string&, int v) { return v % 2 == 0; };
    // For the empty collections, all is true and any is false, because no element decides.
    expectRows(std::array<Row, 12>{{
        {"dictionary any", NSDictionaryBlockExtras::any(dictionary, evenValue), true},
        {"dictionary all", NSDictionaryBlockExtras::all(dictionary, evenValue), false},
        {"empty dictionary all", NSDictionaryBlockExtras::all(emptyDictionary, evenValue), true},
        {"empty dictionary any", NSDictionaryBlockExtras::any(emptyDictionary, yes), false},
        {"set none", NSSetBlockExtras::none(set, isEven), true},
        {"set all odd", NSSetBlockExtras::all(set, [](int v) { return v % 2; }), true},
        {"ordered all", NSOrderedSetBlockExtras::all(ordered, isEven), true},
        {"ordered any", NSOrderedSetBlockExtras::any(ordered, [](int v) { return v > 5; }), true},
        {"index set any", NSIndexSetBlockExtras::any(*indexes, [](std::size_t i) { return i > 7; }), true},
        {"index set none", NSIndexSetBlockExtras::none(*indexes, [](std::size_t i) { return i > 8; }), true},
        {"index set all", NSIndexSetBlockExtras::all(*indexes, [](std::size_t i) { return i > 1; }), false},
        {"empty index set all", NSIndexSetBlockExtras::all(*noIndexes, [](std::size_t) { return false; }), true},
    }});
}

TEST(CollectionBlockExtras, EarlyStopsAtTheFirstDecidingElement) {
    struct StopRow {
        const char* name;
        int calls;
        int expected;
    };
    int calls = 0;
    // counting returns a predicate that gives a fixed answer and bumps calls, which it captures by
    // reference.
    auto counting = [&](bool answer) {
        return [&calls, answer](const auto&...) {
            ++calls;
            return answer;
        };
    };
    // run resets calls, performs one operation and returns how many times the predicate ran.
    auto run = [&](auto&& operation) {
        calls = 0;
        operation();
        return calls;
    };
    const NSOrderedSet<int> ordered{1, 2, 3, 4};
    const std::map<std::string, int> dictionary{{"a", 1}, {"b", 2}, {"c", 3}};
    const auto indexes = indexSetOf({0, 1, 2, 3});
    // The rows are evaluated in order while the array is built, and each run resets calls first.
    const std::array<StopRow, 6> rows{{
        {"ordered match stops at the first pass",
         run([&] { NSOrderedSetBlockExtras::match(ordered, counting(true)); }), 1},
        {"ordered all stops at the first failure", run([&] { NSOrderedSetBlockExtras::all(ordered, counting(false)); }),
         1},
        {"ordered corresponds stops at the first failure",
         run([&] { NSOrderedSetBlockExtras::corresponds(ordered, ordered, counting(false)); }), 1},
        {"dictionary any stops at the first pass", run([&] { NSDictionaryBlockExtras::any(dictionary, counting(true)); }),
         1},
        {"index set match stops at the first pass",
         run([&] { NSIndexSetBlockExtras::match(*indexes, [&](std::size_t) { return counting(true)(); }); }), 1},
        {"select visits everything", run([&] { NSOrderedSetBlockExtras::select(ordered, counting(true)); }), 4},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.calls, row.expected);
    }
}

TEST(CollectionBlockExtras, MatchSelectAndMapResultsPerKind) {
    // Dictionaries: the value of a passing entry; map keeps every key.
    ValueDictionary dictionary{{"one", Value(1)}, {"two", Value(2)}, {"three", Value(3)}};
    // match gives the value of the first passing entry; with no pass, the result tests false.
    EXPECT_EQ(NSDictionaryBlockExtras::match(dictionary, [](const std::string& k, const Value&) { return k == "two"; }),
              Value(2));
    EXPECT_FALSE(NSDictionaryBlockExtras::match(dictionary, [](const std::string&, const Value&) { return false; }));
    auto odd = NSDictionaryBlockExtras::select(dictionary,
                                               [](const std::string&, const Value& v) { return v.intValue() % 2; });
    EXPECT_EQ(odd, (ValueDictionary{{"one", Value(1)}, {"three", Value(3)}}));
    EXPECT_EQ(NSDictionaryBlockExtras::reject(dictionary,
                                              [](const std::string&, const Value& v) { return v.intValue() % 2; }),
              (ValueDictionary{{"two", Value(2)}}));
    // map keeps every key: "two" maps to a null Value yet stays, so the size is 3.
    auto mapped = NSDictionaryBlockExtras::map(dictionary, [](const std::string& key, const Value& v) {
        return v.intValue() == 2 ? Value() : Value(key + "!");
    });
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_TRUE(mapped.find("two")->isNull());  // a place kept for nothing
    EXPECT_EQ(*mapped.find("one"), Value("one!"));

    // Sets: equal results collapse; nothing stays a member in map.
    const std::set<int> set{1, 2, 3};
    // All three inputs map to 7, leaving a single member.
    EXPECT_EQ(NSSetBlockExtras::map(set, [](int) { return 7; }), std::set<int>{7});
    EXPECT_EQ(NSSetBlockExtras::select(set, isEven), std::set<int>{2});
    EXPECT_EQ(NSSetBlockExtras::reject(set, isEven), (std::set<int>{1, 3}));
    // 10 + 1 + 2 + 3 = 16; an empty set returns the initial 10 unchanged.
    EXPECT_EQ(NSSetBlockExtras::reduce(set, 10, [](int sum, int v) { return sum + v; }), 16);
    EXPECT_EQ(NSSetBlockExtras::reduce(std::set<int>{}, 10, [](int sum, int v) { return sum + v; }), 10);
    EXPECT_EQ(NSSetBlockExtras::map(std::unordered_set<int>{1, 2}, [](int v) { return std::to_string(v); }),
              (std::unordered_set<std::string>{"1", "2"}));

    // Ordered sets: order kept, empty set when nothing passes, equal results collapse.
    const NSOrderedSet<int> ordered{5, 2, 7, 4};
    EXPECT_EQ(NSOrderedSetBlockExtras::select(ordered, isEven), (NSOrderedSet<int>{2, 4}));
    EXPECT_TRUE(NSOrderedSetBlockExtras::select(ordered, [](int) { return false; }).empty());
    // 5, 2, 7, 4 map to 1, 0, 1, 0; the repeats collapse, leaving {1, 0} in first-seen order.
    EXPECT_EQ(NSOrderedSetBlockExtras::map(ordered, [](int v) { return v % 2; }), (NSOrderedSet<int>{1, 0}));
    EXPECT_EQ(NSOrderedSetBlockExtras::match(ordered, isEven), 2);
    // A longer other sequence still corresponds, but a shorter one fails, and an empty receiver
    // gives false.
    EXPECT_TRUE(NSOrderedSetBlockExtras::corresponds(ordered, std::vector<int>{5, 2, 7, 4, 9},
                                                     [](int a, int b) { return a == b; }));
    EXPECT_FALSE(NSOrderedSetBlockExtras::corresponds(ordered, NSOrderedSet<int>{5, 2},
                                                      [](int a, int b) { return a == b; }));
    EXPECT_FALSE(NSOrderedSetBlockExtras::corresponds(NSOrderedSet<int>{}, ordered, yes));

    // Index sets: NSNotFound and nothing (not an empty set) when none passes.
    const auto indexes = indexSetOf({1, 4, 6});
    // The first passing index in ascending order is 4.
    EXPECT_EQ(NSIndexSetBlockExtras::match(*indexes, [](std::size_t i) { return i > 3; }), 4u);
    EXPECT_EQ(NSIndexSetBlockExtras::match(*indexes, [](std::size_t i) { return i > 9; }), NSNotFound);
    EXPECT_EQ(listOf(NSIndexSetBlockExtras::select(*indexes, [](std::size_t i) { return i % 2 == 0; })), (std::vector<std::size_t>{4, 6}));
    EXPECT_EQ(NSIndexSetBlockExtras::select(*indexes, [](std::size_t) { return false; }), nullptr);
    EXPECT_EQ(listOf(NSIndexSetBlockExtras::reject(*indexes, [](std::size_t i) { return i == 4; })), (std::vector<std::size_t>{1, 6}));
    // 1, 4 and 6 halve to 0, 2 and 3.
    EXPECT_EQ(listOf(NSIndexSetBlockExtras::map(*indexes, [](std::size_t i) { return i / 2; })), (std::vector<std::size_t>{0, 2, 3}));
    // mapIndex returns a list with one slot per index, keeping a null Value for 4.
    auto objects = NSIndexSetBlockExtras::mapIndex(*indexes, [](std::size_t i) { return i == 4 ? Value() : Value(i); });
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_TRUE(objects[1].isNull());
    EXPECT_EQ(objects[2], Value(6));
    std::vector<std::size_t> visited;
    NSIndexSetBlockExtras::each(*indexes, [&](std::size_t i) { visited.push_back(i); });
    EXPECT_EQ(visited, (std::vector<std::size_t>{1, 4, 6}));
}

TEST(CollectionBlockExtras, InPlaceFormsOfTheMutableKinds) {
    std::map<std::string, int> dictionary{{"a", 1}, {"b", 2}, {"c", 3}};
    NSDictionaryBlockExtras::performSelect(dictionary, [](const std::string&, int v) { return v != 2; });
    EXPECT_EQ(dictionary, (std::map<std::string, int>{{"a", 1}, {"c", 3}}));
    NSDictionaryBlockExtras::performReject(dictionary, [](const std::string& k, int) { return k == "a"; });
    EXPECT_EQ(dictionary, (std::map<std::string, int>{{"c", 3}}));
    NSDictionaryBlockExtras::performMap(dictionary, [](const std::string&, int v) { return v * 10; });
    EXPECT_EQ(dictionary, (std::map<std::string, int>{{"c", 30}}));

    std::set<std::shared_ptr<int>> pointers{std::make_shared<int>(1), std::make_shared<int>(2)};
    // 1 maps to null and is dropped, while 2 maps to 4.
    NSSetBlockExtras::performMap(pointers, [](const std::shared_ptr<int>& p) {
        return *p == 1 ? nullptr : std::make_shared<int>(*p * 2);
    });
    ASSERT_EQ(pointers.size(), 1u);  // nothing is added for a null result
    EXPECT_EQ(**pointers.begin(), 4);
    std::set<int> numbers{1, 2, 3, 4};
    NSSetBlockExtras::performSelect(numbers, isEven);
    EXPECT_EQ(numbers, (std::set<int>{2, 4}));
    NSSetBlockExtras::performReject(numbers, [](int v) { return v == 2; });
    EXPECT_EQ(numbers, std::set<int>{4});

    NSOrderedSet<int> ordered{1, 2, 3, 4};
    NSOrderedSetBlockExtras::performSelect(ordered, [](int v) { return v != 3; });
    EXPECT_EQ(ordered, (NSOrderedSet<int>{1, 2, 4}));
    NSOrderedSetBlockExtras::performMap(ordered, [](int v) { return v == 2 ? 20 : v; });
    EXPECT_EQ(ordered, (NSOrderedSet<int>{1, 20, 4}));
    NSOrderedSetBlockExtras::performMap(ordered, [](int v) { return v == 20 ? 1 : v; });  // would repeat 1: ignored
    EXPECT_EQ(ordered, (NSOrderedSet<int>{1, 20, 4}));
    NSOrderedSetBlockExtras::performReject(ordered, isEven);
    EXPECT_EQ(ordered, NSOrderedSet<int>{1});

    auto indexes = indexSetOf({1, 2, 3, 4});
    // Keeps the even indexes 2 and 4, which are then shifted by 10 to 12 and 14.
    NSIndexSetBlockExtras::performSelect(*indexes, [](std::size_t i) { return i % 2 == 0; });
    EXPECT_EQ(listOf(indexes), (std::vector<std::size_t>{2, 4}));
    NSIndexSetBlockExtras::performMap(*indexes, [](std::size_t i) { return i + 10; });
    EXPECT_EQ(listOf(indexes), (std::vector<std::size_t>{12, 14}));
    NSIndexSetBlockExtras::performReject(*indexes, [](std::size_t i) { return i == 12; });
    EXPECT_EQ(listOf(indexes), (std::vector<std::size_t>{14}));
}

TEST(CollectionBlockExtras, ApplyVisitsEveryElementOfEveryKindOnce) {
    std::map<int, int> dictionary;
    std::set<int> set;
    NSOrderedSet<int> ordered;
    auto indexes = NSMutableIndexSet::indexSet();
    // Each of the four kinds gets the values 0 to 199.
    for (int i = 0; i < 200; ++i) {
        dictionary[i] = i;
        set.insert(i);
        ordered.addObject(i);
        indexes->addIndex(static_cast<std::size_t>(i));
    }
    // sum is atomic so the total stays right even if apply runs the block on several threads.
    std::atomic<int> sum{0};
    NSDictionaryBlockExtras::apply(dictionary, [&](int, int v) { sum += v; });
    NSSetBlockExtras::apply(set, [&](int v) { sum += v; });
    NSOrderedSetBlockExtras::apply(ordered, [&](int v) { sum += v; });
    NSIndexSetBlockExtras::apply(*indexes, [&](std::size_t v) { sum += static_cast<int>(v); });
    // Each kind sums to 199 * 200 / 2 = 19900, so the four kinds give 79600.
    EXPECT_EQ(sum.load(), 4 * (199 * 200 / 2));
}
