#include "platform/foundation/HTTPHeaderFields.h"

#include <gtest/gtest.h>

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
