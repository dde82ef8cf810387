/*
 * Tests MTModel on the shared hit meta model. It covers lasting versus temporary values, read-only
 * keys, keys written as "&" plus a URL parameter, and numbers stored as text. It also checks which
 * values paramsWithValues puts into a hit: keyed by URL parameter, leaving out unknown keys and
 * values equal to an assumed default.
 */
#include "analytics/MTModel.h"

#include <gtest/gtest.h>

#include "analytics/MTHitFormat.h"
#include "tests/analytics/LogCapture.h"

namespace {

class MTModelTest : public ::testing::Test {
protected:
    LogCapture log;
    MTModel model{MTHitMetaModel::sharedInstance()};
};

}  // namespace

TEST_F(MTModelTest, ReadOnlyKeysRefuseOrdinarySetsButTakeRawOnes) {
    // An ordinary set of a read-only key is refused and logged, and it stores nothing.
    EXPECT_FALSE(model.setValue(Value("UA-1"), "trackingId"));
    EXPECT_TRUE(log.contains("ERROR: Trying to set key trackingId, but this field is read-only."));
    EXPECT_FALSE(model.get("trackingId"));
    // rawSetValue skips the read-only check. The third argument asks for a temporary value.
    EXPECT_TRUE(model.rawSetValue(Value("UA-1"), "trackingId", true));
    EXPECT_EQ(model.get("trackingId"), "UA-1");
    // The table, not the raw call, decides that the value lasts.
    model.clearTemporaryValues();
    EXPECT_EQ(model.paramsWithValues().at("tid"), "UA-1");
}

TEST_F(MTModelTest, AmpersandKeysNameUrlParameters) {
    // "&cd3" matches no key in the table, so the value is stored and sent under that parameter
    // name.
    EXPECT_TRUE(model.setValue(Value("x"), "&cd3"));
    EXPECT_EQ(model.paramsWithValues().at("cd3"), "x");
    EXPECT_FALSE(model.setValue(Value("UA-2"), "&tid"));  // resolves to the read-only trackingId
    EXPECT_TRUE(log.contains("Trying to set key trackingId, but this field is read-only."));
    EXPECT_TRUE(model.setValue(Value("Home"), "&cd"));
    EXPECT_EQ(model.get("description"), "Home");
}

TEST_F(MTModelTest, NumbersAreKeptAsTheirTextAndOtherValuesAreRefused) {
    // Integers and doubles are stored as their text, "42" and "1.5".
    EXPECT_TRUE(model.setValue(Value(42), "eventValue"));
    EXPECT_EQ(model.paramsWithValues().at("ev"), "42");
    EXPECT_TRUE(model.setValue(Value(1.5), "appVersion"));
    EXPECT_EQ(model.get("appVersion"), "1.5");
    // An array is refused, and the log shows its printed form.
    EXPECT_FALSE(model.setValue(Value::array({1}), "appVersion"));
    EXPECT_TRUE(log.contains("ERROR: Cannot set non-string value (\n    1\n)"));
}

TEST_F(MTModelTest, TemporaryNilHidesTheLastingValueForOneHit) {
    model.setValue(Value("Home"), "description");
    // A temporary null masks the lasting "Home" until clearTemporaryValues, then the lasting value
    // shows again.
    EXPECT_TRUE(model.setValue(Value(), "description", true));
    EXPECT_FALSE(model.get("description"));
    EXPECT_FALSE(model.paramsWithValues().count("cd"));
    model.clearTemporaryValues();
    EXPECT_EQ(model.paramsWithValues().at("cd"), "Home");
}

TEST_F(MTModelTest, TemporaryKeysOfTheTableLastOneHit) {
    // These keys are temporary in the table, so even an ordinary set lands among the temporary
    // values and values() stays empty.
    for (const char* key : {"hitType", "sessionControl", "eventCategory", "eventAction", "eventLabel"})
        model.setValue(Value("v"), key);
    EXPECT_EQ(model.paramsWithValues().size(), 5u);
    EXPECT_TRUE(model.values().empty());
    model.clearTemporaryValues();
    EXPECT_TRUE(model.paramsWithValues().empty());
}

TEST_F(MTModelTest, AssumedValuesAndUnknownKeysStayOutOfHits) {
    model.setValue(Value("100"), "sampleRate");
    model.setValue(Value("1"), "exFatal");
    // An unknown key is kept and readable but has no URL parameter, so it never reaches a hit.
    // "100" and "1" equal the assumed values of sampleRate and exFatal, so they are left out too.
    model.setValue(Value("kept"), "noSuchKey");
    EXPECT_TRUE(model.paramsWithValues().empty());
    EXPECT_EQ(model.get("noSuchKey"), "kept");
    model.setValue(Value("50"), "sampleRate");
    model.setValue(Value("0"), "exFatal");
    // Once the values differ from the assumed ones, both appear under their URL parameters.
    EXPECT_EQ(model.paramsWithValues(), (MTHitParameters{{"exf", "0"}, {"sf", "50"}}));
}

TEST_F(MTModelTest, DictionarySetsTryEveryEntry) {
    ValueDictionary entries{{"trackingId", "refused"}, {"eventCategory", "c"}, {"&cm1", 7}};
    // The result is false because trackingId is refused, yet the other entries are still applied.
    // The "&cm1" number becomes "7".
    EXPECT_FALSE(model.setFromDictionary(entries, true));
    EXPECT_EQ(model.paramsWithValues(), (MTHitParameters{{"cm1", "7"}, {"ec", "c"}}));
}
