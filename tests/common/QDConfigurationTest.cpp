#include "common/QDConfiguration.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/UIColor.h"

namespace {

struct Components {
    CGFloat red = -1, green = -1, blue = -1, alpha = -1;
};

Components componentsOf(const std::shared_ptr<UIColor>& color) {
    Components c;
    EXPECT_TRUE(color && color->getRed(&c.red, &c.green, &c.blue, &c.alpha));
    return c;
}

CGFloat byte(int value) { return static_cast<CGFloat>(static_cast<float>(value) / 255.0f); }

}  // namespace

TEST(QDConfiguration, ColoursAreReadFromTheSecondCharacterAsHexadecimal) {
    struct Row {
        const char* name;
        Value text;
        CGFloat red, green, blue;
    };
    const std::array<Row, 10> rows{{
        {"orange", "#FF8000", 1.0, byte(128), 0.0},
        {"lower case digits", "#ff8000", 1.0, byte(128), 0.0},
        {"short form is a plain number", "#fff", 0.0, byte(15), 1.0},
        {"without the hash the first digit is skipped", "FF8000", byte(15), byte(128), 0.0},
        {"stops at the first other character", "#12zz56", 0.0, 0.0, byte(0x12)},
        {"no digits is black", "#", 0.0, 0.0, 0.0},
        {"empty text is black", "", 0.0, 0.0, 0.0},
        {"too many digits is white", "#123456789ABC", 1.0, 1.0, 1.0},
        {"any first character is skipped",
         "\xc3\xa9"
         "00FF00",
         0.0, 1.0, 0.0},
        {"black", "#000000", 0.0, 0.0, 0.0},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDConfiguration configuration(Value::dictionary({{"colorLink", row.text}}));
        const Components c = componentsOf(configuration.colorConfigValueForName("colorLink"));
        EXPECT_DOUBLE_EQ(c.red, row.red);
        EXPECT_DOUBLE_EQ(c.green, row.green);
        EXPECT_DOUBLE_EQ(c.blue, row.blue);
        EXPECT_DOUBLE_EQ(c.alpha, 1.0);
    }
}

TEST(QDConfiguration, MissingOrNonTextColoursAreMagentaAndNeverCached) {
    QDConfiguration configuration(Value::dictionary({{"colorNumber", 0xFF8000}, {"colorLink", "#00FF00"}}));
    for (const char* key : {"colorMissing", "colorNumber"}) {
        SCOPED_TRACE(key);
        const auto first = configuration.colorConfigValueForName(key);
        const Components c = componentsOf(first);
        EXPECT_DOUBLE_EQ(c.red, 1.0);
        EXPECT_DOUBLE_EQ(c.green, 0.0);
        EXPECT_DOUBLE_EQ(c.blue, 1.0);
        EXPECT_NE(configuration.colorConfigValueForName(key), first) << "made afresh, not taken from the cache";
    }
    const auto link = configuration.colorConfigValueForName("colorLink");
    EXPECT_EQ(configuration.colorConfigValueForName("colorLink"), link) << "a colour read once is cached";
}

TEST(QDConfiguration, ValuesReadAsStoredAsBooleansAndAsIntegers) {
    QDConfiguration configuration(Value::dictionary(
        {{"siteName", "Pies"}, {"flag", true}, {"count", 42}, {"countText", "17 pies"}, {"yesText", "YES"}}));
    EXPECT_EQ(configuration.configValueForName("siteName"), Value("Pies"));
    EXPECT_TRUE(configuration.configValueForName("missing").isNull());
    EXPECT_TRUE(configuration.boolConfigValueForName("flag"));
    EXPECT_TRUE(configuration.boolConfigValueForName("yesText"));
    EXPECT_FALSE(configuration.boolConfigValueForName("missing"));
    EXPECT_EQ(configuration.intConfigValueForName("count"), 42);
    EXPECT_EQ(configuration.intConfigValueForName("countText"), 17);
    EXPECT_EQ(configuration.intConfigValueForName("missing"), 0);
}

TEST(QDConfiguration, NoSettingsFileReadsAsNothingEverywhere) {
    for (const Value& root : {Value(), Value::array({"siteName"}), Value("siteName")}) {
        SCOPED_TRACE(root.description());
        QDConfiguration configuration(root);
        EXPECT_TRUE(configuration.configValueForName("siteName").isNull());
        EXPECT_FALSE(configuration.boolConfigValueForName("siteName"));
        EXPECT_EQ(configuration.intConfigValueForName("siteName"), 0);
        const Components c = componentsOf(configuration.colorConfigValueForName("colorLink"));
        EXPECT_DOUBLE_EQ(c.red, 1.0);
        EXPECT_DOUBLE_EQ(c.green, 0.0);
        EXPECT_DOUBLE_EQ(c.blue, 1.0);
    }
}
