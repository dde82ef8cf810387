/*
 * Tests NSBundle against a bundle folder built in a temporary home. It covers main bundle
 * selection from QUINDARA_BUNDLE or from a resources folder beside the executable, resource lookup
 * at the top level, in subdirectories and in localization folders, localized strings across
 * languages and table formats, and the empty bundle for a folder with nothing in it. The fixture
 * fixes the locale variables so each test chooses its language explicitly, and it resets the
 * cached main bundle after each test.
 */
#include "platform/foundation/NSBundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TemporaryHome.h"

namespace {

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // ASSERT inside a void helper returns only from this helper, so a failed write marks the test
    // failed but does not stop it.
    ASSERT_TRUE(NSData::fromString(text).writeToFile(path, true));
}

// A bundle folder with an information file, resources and strings tables in
// the forms the platform uses: old text form in UTF-16 and UTF-8, and XML.
class NSBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle_ = home_.path() + "/Gallery.bundle";
        auto info = NSPropertyListSerialization::dataWithPropertyList(
            Value::dictionary({{"CFBundleIdentifier", "com.example.gallery"},
                               {"CFBundleVersion", "1.4"},
                               {"CFBundleDevelopmentRegion", "en"}}),
            NSPropertyListXMLFormat_v1_0);
        writeText(bundle_ + "/Info.plist", info->toString());
        writeText(bundle_ + "/Quindara.plist", "{ siteName = Gallery; }");
        writeText(bundle_ + "/public.pem", "-----BEGIN PUBLIC KEY-----\n");
        // These are written in reverse name order. The lookup test still expects a.cer before
        // b.cer, and it expects c.cer in certs to stay out of the top-level result.
        writeText(bundle_ + "/b.cer", "b");
        writeText(bundle_ + "/a.cer", "a");
        writeText(bundle_ + "/certs/c.cer", "c");
        // The top-level table has one key that no localization has, plus its own "sorry". That
        // lets the tests check both the fallback to the top and that a localization wins over it.
        writeText(bundle_ + "/Localizable.strings", "\"only at the top\" = \"top\";\n\"sorry\" = \"sorry (top)\";");
        std::string english = "/* alert title */\n\"sorry\" = \"sorry\";\n\"Unknown\" = \"Unknown\";\n";
        // The English table, comment included, is stored in UTF-16 (NSUnicodeStringEncoding),
        // which covers the old text form in that encoding.
        writeText(bundle_ + "/en.lproj/Localizable.strings",
                  NSString::dataUsingEncoding(english, NSUnicodeStringEncoding)->toString());
        auto french = NSPropertyListSerialization::dataWithPropertyList(
            Value::dictionary({{"sorry", "d\xC3\xA9sol\xC3\xA9"}}), NSPropertyListXMLFormat_v1_0);
        writeText(bundle_ + "/fr.lproj/Localizable.strings", french->toString());
        writeText(bundle_ + "/fr.lproj/Netkit.strings", "\"Not Reachable\" = \"Injoignable\";");
        writeText(bundle_ + "/fr.lproj/only-french.txt", "x");
        // With the other locale variables given nullptr, LANG=C.UTF-8 decides, so no user language
        // is chosen until a test sets one.
        environment_.set("LANGUAGE", nullptr);
        environment_.set("LC_ALL", nullptr);
        environment_.set("LC_MESSAGES", nullptr);
        environment_.set("LANG", "C.UTF-8");
    }
    // mainBundle() caches its result. Resetting it after each test keeps one test's
    // QUINDARA_BUNDLE from reaching the next.
    void TearDown() override { NSBundle::resetMainBundleForTesting(); }

    TemporaryHome home_;
    ScopedEnvironment environment_;
    std::string bundle_;
};

}  // namespace

TEST_F(NSBundleTest, MainBundleIsTheFolderNamedByTheEnvironment) {
    environment_.set("QUINDARA_BUNDLE", bundle_.c_str());
    // The reset comes after the variable is set, so mainBundle() reads it afresh instead of
    // returning a bundle cached earlier.
    NSBundle::resetMainBundleForTesting();
    auto main = NSBundle::mainBundle();
    EXPECT_EQ(main, NSBundle::mainBundle());
    EXPECT_EQ(main->bundlePath(), bundle_);
    EXPECT_EQ(main->bundleIdentifier(), "com.example.gallery");
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleVersion"), Value("1.4"));
    // A key that Info.plist lacks gives a null Value rather than raising.
    EXPECT_TRUE(main->objectForInfoDictionaryKey("CFBundleExecutable").isNull());
}

TEST_F(NSBundleTest, MainBundleDefaultsToResourcesBesideTheProgram) {
    environment_.set("QUINDARA_BUNDLE", nullptr);
    NSBundle::resetMainBundleForTesting();
    char executable[PATH_MAX];
    // readlink does not null-terminate, so the path is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    ASSERT_GT(length, 0);
    std::string folder = std::filesystem::path(std::string(executable, length)).parent_path().string();
    EXPECT_EQ(NSBundle::mainBundle()->bundlePath(), folder + "/resources");
}

TEST_F(NSBundleTest, FindsResourcesAtTheTopAndInLocalizations) {
    auto bundle = NSBundle::bundleWithPath(bundle_);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->pathForResource("Quindara", "plist"), bundle_ + "/Quindara.plist");
    // The type may carry a leading dot, or be empty with the extension kept in the name, and all
    // three forms find public.pem.
    EXPECT_EQ(bundle->pathForResource("public", ".pem"), bundle_ + "/public.pem");
    EXPECT_EQ(bundle->pathForResource("public.pem", ""), bundle_ + "/public.pem");
    EXPECT_EQ(bundle->pathForResource("c", "cer", "certs"), bundle_ + "/certs/c.cer");
    EXPECT_EQ(bundle->pathForResource("missing", "plist"), std::nullopt);
    // only-french.txt exists only in fr.lproj, so it is found only once LANGUAGE lists French.
    // There is no fr_CA folder here, but "fr" follows it in the list.
    EXPECT_EQ(bundle->pathForResource("only-french", "txt"), std::nullopt);
    environment_.set("LANGUAGE", "fr_CA:fr");
    EXPECT_EQ(bundle->pathForResource("only-french", "txt"), bundle_ + "/fr.lproj/only-french.txt");
    // "." limits the search to the top level, so certs/c.cer is not listed, and the names come
    // back sorted.
    EXPECT_EQ(bundle->pathsForResourcesOfType("cer", "."),
              (std::vector<std::string>{bundle_ + "/a.cer", bundle_ + "/b.cer"}));
    auto url = bundle->URLForResource("Quindara", "plist");
    ASSERT_NE(url, nullptr);
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(url->path(), bundle_ + "/Quindara.plist");
}

TEST_F(NSBundleTest, LocalizedStringsFollowTheUsersLanguagesThenFallBack) {
    auto bundle = NSBundle::bundleWithPath(bundle_);
    ASSERT_NE(bundle, nullptr);
    struct Row {
        const char* name;
        const char* language;  // $LANG
        const char* key;
        const char* value;
        const char* table;
        const char* expected;
    };
    // Each row sets LANG. "C" names no language, so lookups use the development region "en" from
    // Info.plist.
    const std::array<Row, 8> rows{{
        {"French user", "fr_FR.UTF-8", "sorry", "", "", "d\xC3\xA9sol\xC3\xA9"},
        {"French table of its own", "fr_FR.UTF-8", "Not Reachable", "", "Netkit", "Injoignable"},
        {"English from UTF-16 text", "en_GB.UTF-8", "sorry", "", "", "sorry"},
        {"no language: development region", "C", "Unknown", "", "", "Unknown"},
        {"German user falls back to English", "de_DE.UTF-8", "sorry", "", "", "sorry"},
        {"key only at the top", "fr_FR.UTF-8", "only at the top", "", "", "top"},
        {"missing key gives the value", "fr_FR.UTF-8", "Reachable via WiFi", "Wi-Fi", "Netkit", "Wi-Fi"},
        {"missing key and value give the key", "fr_FR.UTF-8", "Reachable via WWAN", "", "Netkit",
         "Reachable via WWAN"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        environment_.set("LANG", row.language);
        // The rows are consistent with this order: the user's localization, then the development
        // region's, then the top-level table, then the given value, and finally the key itself
        // when the value is empty.
        EXPECT_EQ(bundle->localizedStringForKey(row.key, row.value, row.table), row.expected);
    }
}

TEST_F(NSBundleTest, AFolderWithoutAnythingIsAnEmptyBundle) {
    // bundleWithPath gives nullptr for a folder with nothing in it, while constructing NSBundle
    // directly still gives an empty, usable bundle.
    EXPECT_EQ(NSBundle::bundleWithPath(home_.path() + "/none"), nullptr);
    NSBundle empty(home_.path() + "/none");
    EXPECT_TRUE(empty.infoDictionary().isDictionary());
    EXPECT_EQ(empty.infoDictionary().count(), 0u);
    EXPECT_EQ(empty.bundleIdentifier(), std::nullopt);
    EXPECT_EQ(empty.pathForResource("Quindara", "plist"), std::nullopt);
    EXPECT_TRUE(empty.pathsForResourcesOfType("cer", ".").empty());
    // With no tables at all, an empty value makes the key itself the result.
    EXPECT_EQ(empty.localizedStringForKey("sorry", "", ""), "sorry");
    // A damaged information file reads as none.
    writeText(home_.path() + "/damaged/Info.plist", "<plist><dict><key>x</key>");
    EXPECT_EQ(NSBundle(home_.path() + "/damaged").infoDictionary().count(), 0u);
}
