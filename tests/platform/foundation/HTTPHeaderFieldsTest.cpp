#include "platform/foundation/HTTPHeaderFields.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <string>
#include <vector>

TEST(HTTPHeaderFields, KeepsFirstSpellingAndOrder) {
    HTTPHeaderFields fields;
    fields.set("X-B", "1");
    fields.set("Accept", "a");
    fields.set("x-b", "2");
    std::vector<HTTPHeaderFields::Field> expected{{"X-B", "2"}, {"Accept", "a"}};
    EXPECT_EQ(expected, std::vector<HTTPHeaderFields::Field>(fields.begin(), fields.end()));
}

TEST(HTTPHeaderFields, EqualityIgnoresCaseOfNamesAndOrder) {
    HTTPHeaderFields a{{"A", "1"}, {"B", "2"}};
    HTTPHeaderFields b{{"b", "2"}, {"a", "1"}};
    HTTPHeaderFields c{{"a", "1"}, {"b", "3"}};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// A response's fields are as many as its server sends. Below the number from
// which names are found by hash, at it and far past it: names match in any
// case, setting keeps a field's place and first spelling, adding joins values,
// removal keeps the others findable and in order, copies are independent.
TEST(HTTPHeaderFields, ManyFieldsKeepEveryPromise) {
    const std::size_t indexed = HTTPHeaderFields::kIndexedSize;
    for (const std::size_t size : {std::size_t(3), indexed - 1, indexed, indexed + 1, std::size_t(3000)}) {
        SCOPED_TRACE(size);
        auto name = [](std::size_t i) { return "X-Field-" + std::to_string(i); };
        auto upper = [](std::string text) {
            for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
            return text;
        };
        HTTPHeaderFields fields;
        std::vector<HTTPHeaderFields::Field> expected;
        for (std::size_t i = 0; i < size; ++i) {
            fields.add(name(i), std::to_string(i));
            expected.emplace_back(name(i), std::to_string(i));
        }
        fields.add(upper(name(0)), "again");  // a repeated field joins the first
        expected[0].second += ",again";
        fields.set(upper(name(size - 1)), "set");
        expected[size - 1].second = "set";
        EXPECT_EQ(expected, std::vector<HTTPHeaderFields::Field>(fields.begin(), fields.end()));
        for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(fields.value(upper(name(i))), expected[i].second) << i;
        EXPECT_FALSE(fields.contains("X-Absent"));

        HTTPHeaderFields reversed;
        for (auto it = expected.rbegin(); it != expected.rend(); ++it) reversed.set(upper(it->first), it->second);
        EXPECT_EQ(reversed, fields);
        HTTPHeaderFields copy = fields;
        copy.set(name(0), "changed");
        EXPECT_NE(copy, fields);
        EXPECT_EQ(fields.value(name(0)), expected[0].second) << "a copy is independent";

        ASSERT_TRUE(fields.remove(upper(name(size / 2))));
        EXPECT_FALSE(fields.remove(name(size / 2)));
        expected.erase(expected.begin() + std::ptrdiff_t(size / 2));
        EXPECT_EQ(expected, std::vector<HTTPHeaderFields::Field>(fields.begin(), fields.end()));
        for (const auto& [fieldName, value] : expected) ASSERT_EQ(fields.value(fieldName), value) << fieldName;
        fields.set(name(size / 2), "back");
        EXPECT_EQ(fields.size(), size);
        EXPECT_EQ(std::prev(fields.end())->first, name(size / 2)) << "a field set again comes last";
    }
}
