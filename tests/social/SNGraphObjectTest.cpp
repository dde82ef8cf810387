/*
 * Checks how SNGraphObject wraps JSON. Nested dictionaries and arrays become wrappers on first
 * read, and later reads return the same wrapper, so edits through it reach the outer JSON. Other
 * checks cover accessor selectors inferred from names, protocol conformance, the keys of an open
 * graph object made for posting, and id comparison.
 */
#include "social/SNGraphObject.h"

#include "tests/social/SocialTestSupport.h"

TEST(SNGraphObject, WrapsLazilyAndKeepsTheWrapper) {
    Value json = Value::dictionary({{"name", "Ann"},
                                    {"place", Value::dictionary({{"id", "9"}})},
                                    {"friends", Value::array({Value::dictionary({{"id", "1"}}), "x"})}});
    auto object = SNGraphObject::graphObjectWrappingDictionary(json);
    // Wrapping a value that already holds a graph object returns that very object rather than a
    // new wrapper.
    EXPECT_EQ(SNGraphObject::graphObjectWrappingDictionary(Value(object)), object);
    Value place = object->objectForKey("place");
    ASSERT_TRUE(place.objectAs<SNGraphObject>());
    // A second read of "place" returns the wrapper cached by the first read.
    EXPECT_EQ(object->objectForKey("place").object(), place.object());
    place.objectAs<SNGraphObject>()->setObject("Paris", "name");
    EXPECT_EQ(object->jsonValue()["place"]["name"], Value("Paris"));

    auto friends = object->objectForKey("friends").objectAs<SNGraphObjectArray>();
    ASSERT_TRUE(friends);
    EXPECT_TRUE(friends->objectAtIndex(0).objectAs<SNGraphObject>());
    // Array elements that are not dictionaries come back unwrapped.
    EXPECT_EQ(friends->objectAtIndex(1), Value("x"));

    // A plain dictionary is copied: later changes to it are not seen.
    Value plain = Value::dictionary({{"a", 1}});
    auto copy = SNGraphObject::graphObjectWrappingDictionary(plain);
    plain.set("a", 2);
    EXPECT_EQ(copy->objectForKey("a"), Value(1));
}

TEST(SNGraphObject, InfersAccessorsFromNames) {
    auto object = SNGraphObject::graphObject();
    EXPECT_TRUE(object->respondsToSelector("first_name"));
    EXPECT_TRUE(object->respondsToSelector("setName:"));
    // "set:" names no property, and a selector with two arguments matches no accessor.
    EXPECT_FALSE(object->respondsToSelector("set:"));
    EXPECT_FALSE(object->respondsToSelector("setA:b:"));
    object->performSelector("setName:", Value("Ann"));
    object->performSelector("setURL:", Value("u"));
    EXPECT_EQ(object->performSelector("name"), Value("Ann"));
    // The property name after "set" only has its first letter lowercased, so "setURL:" stores
    // under "uRL".
    EXPECT_EQ(object->objectForKey("uRL"), Value("u"));
    EXPECT_EQ(object->performSelector("absent"), Value());
}

TEST(SNGraphObject, ProtocolsConformOnlyWhenEveryMethodIsInferable) {
    SNGraphObjectProtocol graph{"SNGraphObject", false, true, {}, false, {}};
    SNGraphObjectProtocol user{"SNGraphUser", true, false, {"name", "setName:"}, false, {graph}};
    // This copy differs from user only in declaring optional methods, and that alone stops it from
    // conforming.
    SNGraphObjectProtocol optional = user;
    optional.declaresOptionalInstanceMethods = true;
    SNGraphObjectProtocol unrelated{"Other", false, false, {"name"}, false, {}};
    SNGraphObjectProtocol twoColons{"Odd", true, false, {"set:with:"}, false, {}};
    auto object = SNGraphObject::graphObject();
    EXPECT_TRUE(object->conformsToProtocol(user));
    EXPECT_FALSE(object->conformsToProtocol(optional));
    EXPECT_FALSE(object->conformsToProtocol(unrelated));
    EXPECT_FALSE(object->conformsToProtocol(twoColons));
}

TEST(SNGraphObject, OpenGraphObjectForPostHoldsOnlyWhatWasGiven) {
    auto object = SNGraphObject::openGraphObjectForPostWithType(Value("app:photo"), Value(), Value(), Value(), Value());
    // Only the type was given, so besides "type" the object holds just the two fixed keys, listed
    // in this order.
    EXPECT_EQ(object->keyEnumerator(), (std::vector<std::string>{"fbsdk:create_object", "data", "type"}));
    EXPECT_TRUE(object->provisionedForPost());
    object->setProvisionedForPost(false);
    // Clearing the post flag removes one key, leaving two.
    EXPECT_EQ(object->count(), 2u);
}

TEST(SNGraphObject, IdentifiersCompareAsTextsOnly) {
    auto a = Value::dictionary({{"id", "5"}});
    EXPECT_TRUE(SNGraphObject::isGraphObjectID(a, Value::dictionary({{"id", "5"}})));
    // Ids match only as text: equal numbers do not count, while an object compared with itself
    // does.
    EXPECT_FALSE(SNGraphObject::isGraphObjectID(Value::dictionary({{"id", 5}}), Value::dictionary({{"id", 5}})));
    auto object = Value(SNGraphObject::graphObject());
    EXPECT_TRUE(SNGraphObject::isGraphObjectID(object, object));
}
