/*
 * Tests the settings reader. Values come from a property-list dictionary, either given directly or
 * read from Quindara.plist in a bundle, and can be read as stored, as booleans, as integers, or as
 * colours parsed from hexadecimal text. TemporaryBundle points the QUINDARA_BUNDLE environment
 * variable at a folder under a temporary home and resets the main bundle, so bundle tests see only
 * the settings they write. Its destructor restores the variable and resets again. Missing, damaged
 * or non-dictionary settings are expected to read as null, false, zero and magenta.
 */
#include "common/QDConfiguration.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/QDCardListDescription.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/graphics/UIColor.h"
#include "tests/support/TemporaryHome.h"

namespace {

struct Components {
    // Starting at -1, outside the 0 to 1 range of a colour component, makes any component that
    // getRed did not fill fail the comparisons.
    CGFloat red = -1, green = -1, blue = -1, alpha = -1;
};

Components componentsOf(const std::shared_ptr<UIColor>& color) {
    Components c;
    EXPECT_TRUE(color && color->getRed(&c.red, &c.green, &c.blue, &c.alpha));
    return c;
}

// Divides in float before widening, so the expected value has float precision. The tests compare
// with EXPECT_DOUBLE_EQ, so the colours read are expected at exactly that precision.
CGFloat byte(int value) { return static_cast<CGFloat>(static_cast<float>(value) / 255.0f); }

// The settings every bundle test ships, so that the process-wide shared
// settings read the same values whichever test makes them first.
Value siteSettings() {
    return Value::dictionary({{"siteName", "Pies"},
                              {"tagLine", "the best pies"},
                              {"apiEndpoint", "http://127.0.0.1:8080/api/"},
                              {"colorLink", "#FF8000"}});
}

// A bundle folder under a temporary home, made the main bundle for the
// lifetime of the object.
class TemporaryBundle {
public:
    // home_ is declared before path_, so it is constructed first and its path is ready for path_'s
    // initialiser.
    TemporaryBundle() : path_(home_.path() + "/bundle") {
        std::filesystem::create_directories(path_);
        // The earlier value, if any, is kept so the destructor can put it back rather than unset
        // it.
        if (const char* previous = std::getenv("QUINDARA_BUNDLE")) previous_ = previous;
        ::setenv("QUINDARA_BUNDLE", path_.c_str(), 1);
        NSBundle::resetMainBundleForTesting();
    }
    ~TemporaryBundle() {
        if (previous_)
            ::setenv("QUINDARA_BUNDLE", previous_->c_str(), 1);
        else
            ::unsetenv("QUINDARA_BUNDLE");
        NSBundle::resetMainBundleForTesting();
    }

    const std::string& path() const { return path_; }
    void writeSettings(const NSData& bytes) const { ASSERT_TRUE(bytes.writeToFile(path_ + "/Quindara.plist", true)); }
    void writeSettings(const Value& plist, NSPropertyListFormat format = NSPropertyListXMLFormat_v1_0) const {
        auto bytes = NSPropertyListSerialization::dataWithPropertyList(plist, format);
        ASSERT_TRUE(bytes.has_value());
        writeSettings(*bytes);
    }
    void removeSettings() const { std::filesystem::remove(path_ + "/Quindara.plist"); }

private:
    TemporaryHome home_;
    std::string path_;
    std::optional<std::string> previous_;
};

}  // namespace

TEST(QDConfiguration, ColoursAreReadFromTheSecondCharacterAsHexadecimal) {
    struct Row {
        const char* name;
        Value text;
        CGFloat red, green, blue;
    };
    // Each row's text after its first character is read as one hexadecimal number split into red,
    // green and blue bytes. "#fff" reads 0xFFF: red 0, green 0x0F is 15, blue 0xFF is 1.0.
    // "FF8000" loses its first F and reads 0x0F8000: red 15, green 128. "#12zz56" stops at z and
    // reads 0x12, all of it in blue.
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
        // Each row builds a fresh configuration, so no colour cached by an earlier row's
        // configuration can answer.
        QDConfiguration configuration(Value::dictionary({{"colorLink", row.text}}));
        const Components c = componentsOf(configuration.colorConfigValueForName("colorLink"));
        EXPECT_DOUBLE_EQ(c.red, row.red);
        EXPECT_DOUBLE_EQ(c.green, row.green);
        EXPECT_DOUBLE_EQ(c.blue, row.blue);
        EXPECT_DOUBLE_EQ(c.alpha, 1.0);
    }
}

TEST(QDConfiguration, MissingOrNonTextColoursAreMagentaAndNeverCached) {
    // 0xFF8000 is stored as an integer, not text, so it is expected to read as magenta like a
    // missing key.
    QDConfiguration configuration(Value::dictionary({{"colorNumber", 0xFF8000}, {"colorLink", "#00FF00"}}));
    for (const char* key : {"colorMissing", "colorNumber"}) {
        SCOPED_TRACE(key);
        // Magenta for an absent or non-text key is made anew on each call, so two calls give
        // different objects. A parsed colour is cached, so the same object comes back.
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
    // The text YES counts as true, and integer reading takes the leading number, so "17 pies"
    // gives 17. Absent keys give false and 0.
    EXPECT_TRUE(configuration.boolConfigValueForName("yesText"));
    EXPECT_FALSE(configuration.boolConfigValueForName("missing"));
    EXPECT_EQ(configuration.intConfigValueForName("count"), 42);
    EXPECT_EQ(configuration.intConfigValueForName("countText"), 17);
    EXPECT_EQ(configuration.intConfigValueForName("missing"), 0);
}

TEST(QDConfiguration, NoSettingsFileReadsAsNothingEverywhere) {
    // A null root, an array and a string each stand for settings that are not a dictionary. Every
    // key then reads as null, false, 0 and the magenta colour.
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

// The settings file in the bundle.

TEST(QDConfiguration, ReadsTheSettingsFileInEitherPropertyListForm) {
    TemporaryBundle bundle;
    for (NSPropertyListFormat format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
        SCOPED_TRACE(format);
        bundle.writeSettings(siteSettings(), format);
        // Each format is written over the same file and read by a new configuration from that
        // bundle, so both forms must give the same values.
        QDConfiguration configuration(*NSBundle::bundleWithPath(bundle.path()));
        EXPECT_EQ(configuration.configValueForName("siteName"), Value("Pies"));
        EXPECT_EQ(configuration.configValueForName("apiEndpoint"), Value("http://127.0.0.1:8080/api/"));
        CGFloat red = 0, green = 0, blue = 0, alpha = 0;
        ASSERT_TRUE(configuration.colorConfigValueForName("colorLink")->getRed(&red, &green, &blue, &alpha));
        EXPECT_DOUBLE_EQ(red, 1.0);
        EXPECT_DOUBLE_EQ(green, static_cast<CGFloat>(128.0f / 255.0f));
    }
}

TEST(QDConfiguration, MissingOrDamagedSettingsReadAsNothing) {
    TemporaryBundle bundle;
    struct Row {
        const char* name;
        std::function<void()> arrange;
    };
    const std::array<Row, 3> rows{{
        {"no file", [] {}},
        {"not a property list", [&] { bundle.writeSettings(NSData::fromString("siteName = <<<")); }},
        {"root is no dictionary",
         [&] {
             bundle.writeSettings(Value::array({"siteName", "Pies"}));
         }},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removing the file first makes each row start with no file, since the earlier row's file
        // would otherwise remain.
        bundle.removeSettings();
        row.arrange();
        QDConfiguration configuration(*NSBundle::bundleWithPath(bundle.path()));
        EXPECT_TRUE(configuration.configValueForName("siteName").isNull());
        EXPECT_EQ(configuration.intConfigValueForName("siteName"), 0);
    }
}

TEST(QDConfiguration, SharedSettingsComeFromTheMainBundleOnce) {
    TemporaryBundle bundle;
    bundle.writeSettings(siteSettings());
    // A second call gives the same pointer, and its values come from the temporary main bundle
    // written above.
    const auto& shared = QDConfiguration::sharedConfiguration();
    EXPECT_EQ(shared, QDConfiguration::sharedConfiguration());
    EXPECT_EQ(shared->configValueForName("siteName"), Value("Pies"));
    EXPECT_EQ(shared->configValueForName("tagLine"), Value("the best pies"));
}

TEST(QDConfiguration, ShareTitleUsesTheSiteSettingsAndTheCurrentLogin) {
    TemporaryBundle bundle;
    bundle.writeSettings(siteSettings());
    QDCardListDescription description;
    EXPECT_EQ(description.shareTitle(), "Pies | the best pies");
    // With card source 1 and a login source reporting ann as signed in, the title becomes the
    // user's favourites followed by the site name.
    description.setCardSource(1);
    QDLoginState::setSource([] { return QDLoginState{true, "ann"}; });
    EXPECT_EQ(description.shareTitle(), "ann's favorites | Pies");
    // Clearing the source makes the title fall back to the site name and tag line, and keeps the
    // login from reaching later tests.
    QDLoginState::setSource(nullptr);
    EXPECT_EQ(description.shareTitle(), "Pies | the best pies");
}
