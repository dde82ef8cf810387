/*
 * Checks the demo-site bundle written by demosite::writeSiteBundle and the settings returned by
 * demosite::bundleSettings. The first two tests write a bundle into a temporary home and read its
 * files back. They parse the settings and information property lists with libplist and compare
 * string values fetched through stringAt. The third test never touches disk: it takes the settings
 * map directly and holds each text/background colour pair to a minimum contrast ratio. The
 * luminance and contrast helpers compute that ratio.
 */
#include "tools/demo-site/SiteBundle.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/TemporaryHome.h"

namespace {

// Returns the whole file as text, so the public key and the property-list XML can be compared or
// parsed as one string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns an empty string both when the key is absent and when its value is not a string, so a
// single empty() check rejects either case. libplist allocates the returned C string, which is why
// free() follows the copy.
std::string stringAt(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text = value ? value : "";
    free(value);
    return text;
}

}  // namespace

TEST(SiteBundle, SettingsFileReadsBackWithEveryKeyTheApplicationUses) {
    TemporaryHome home;
    const auto folder = std::filesystem::path(home.path()) / "bundle";
    std::string error;
    // Both tests pass the site URL with a trailing slash; the assertions below show how the bundle
    // normalises it.
    ASSERT_TRUE(demosite::writeSiteBundle(folder.string(), "http://127.0.0.1:4567/", "-----PEM-----\n", &error))
        << error;
    EXPECT_EQ(readFile(folder / "public.pem"), "-----PEM-----\n");

    const std::string xml = readFile(folder / "Quindara.plist");
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    // These guards stop the test before any dictionary lookup is made on a null or non-dictionary
    // root, for example when the XML did not parse.
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);

    EXPECT_EQ(stringAt(root, "siteUrl"), "http://127.0.0.1:4567");
    EXPECT_EQ(stringAt(root, "apiEndpoint"), "http://127.0.0.1:4567/api/");
    EXPECT_EQ(stringAt(root, "controlEndpoint"), "http://127.0.0.1:4567/control/");
    // These values are only required to be present as non-empty strings; their contents are not
    // checked here.
    for (const char* key : {"siteName", "tagLine", "padReferer", "phoneReferer", "appleId", "facebookAppId",
                            "twitterConsumerKey", "twitterSecret", "twitterCallbackUrl", "twitterUsername",
                            "pinterestClientId", "appMetricsProfileId", "facebookUrl", "twitterUrl",
                            "pinterestUrl", "iphoneAppUrl"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(stringAt(root, key).empty());
    }
    const char* colours[] = {
        "colorAlertBackground", "colorButtonBorder", "colorButtonPrimaryHighlight", "colorButtonPrimaryShadow",
        "colorButtonSecondaryHighlight", "colorButtonSecondaryShadow", "colorDropdownDarkCellBackground",
        "colorDropdownDarkCellBackgroundHover", "colorDropdownDarkCellBackgroundSelected",
        "colorDropdownDarkCellDivider", "colorDropdownHeaderCellBackground", "colorDropdownLightCellBackground",
        "colorDropdownLightCellBackgroundHover", "colorDropdownLightCellBackgroundSelected",
        "colorDropdownLightCellDivider", "colorLink", "colorModalBackground", "colorModalBottom",
        "colorModalCellBackgroundSelected", "colorModalHeader", "colorModalHighlight", "colorModalSite",
        "colorNavFooter", "colorNavHeaderBackground", "colorNavHeaderBackgroundSelected", "colorNavHeaderDivider",
        "colorPaginationBackground", "colorPlaceholder", "colorSearchBackground",
        "colorSearchTabBackgroundActive", "colorSearchTabBackgroundInactive", "colorSwitchBackground"};
    // Guards the list length so that dropping a key from the array by accident shows up as a
    // failure rather than as a silently skipped check.
    ASSERT_EQ(std::size(colours), 32u);
    for (const char* key : colours) {
        SCOPED_TRACE(key);
        const std::string colour = stringAt(root, key);
        // Accepts exactly "#" followed by six hex digits in either case. "#1a2B3c" passes;
        // "#1A2B3" fails the length test; "#GGGGGG" fails the digit scan, which starts at index 1.
        EXPECT_TRUE(colour.size() == 7 && colour[0] == '#' &&
                    colour.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string::npos)
            << colour;
    }
    plist_free(root);
}

TEST(SiteBundle, InformationFileDeclaresTheSocialNetworkSchemeOfTheSettings) {
    TemporaryHome home;
    const auto folder = std::filesystem::path(home.path()) / "bundle";
    std::string error;
    ASSERT_TRUE(demosite::writeSiteBundle(folder.string(), "http://127.0.0.1:4567/", "-----PEM-----\n", &error))
        << error;
    const std::string settingsXml = readFile(folder / "Quindara.plist");
    const std::string infoXml = readFile(folder / "Info.plist");
    plist_t settings = nullptr;
    plist_t info = nullptr;
    plist_from_xml(settingsXml.data(), static_cast<uint32_t>(settingsXml.size()), &settings);
    plist_from_xml(infoXml.data(), static_cast<uint32_t>(infoXml.size()), &info);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(info, nullptr);

    const std::string appId = stringAt(settings, "facebookAppId");
    ASSERT_FALSE(appId.empty());
    // The information file must carry the same application id as the settings, not a separate copy
    // that could drift.
    EXPECT_EQ(stringAt(info, "FacebookAppID"), appId);
    // The application's own identity stays.
    EXPECT_EQ(stringAt(info, "CFBundleIdentifier"), "local.quindara.gallery");
    plist_t types = plist_dict_get_item(info, "CFBundleURLTypes");
    ASSERT_NE(types, nullptr);
    // Exactly one URL type with exactly one scheme is expected, so adding a second entry breaks
    // this test on purpose.
    ASSERT_EQ(plist_array_get_size(types), 1u);
    plist_t schemes = plist_dict_get_item(plist_array_get_item(types, 0), "CFBundleURLSchemes");
    ASSERT_NE(schemes, nullptr);
    ASSERT_EQ(plist_array_get_size(schemes), 1u);
    char* scheme = nullptr;
    plist_get_string_val(plist_array_get_item(schemes, 0), &scheme);
    // The scheme is "fb" followed by the id: an id of "123" must give "fb123".
    EXPECT_EQ(std::string(scheme ? scheme : ""), "fb" + appId);
    free(scheme);
    plist_free(settings);
    plist_free(info);
}

namespace {

// Relative luminance of "#RRGGBB", as the common web contrast measure defines it.
double luminance(const std::string& colour) {
    // Reads one two-digit hex channel starting at the given index and linearises it. Values at or
    // below 0.04045 are divided by 12.92; larger values go through the 2.4 power curve. For "FF"
    // the value is 1.0, and the curve gives ((1 + 0.055) / 1.055)^2.4 = 1.
    auto channel = [&](std::size_t at) {
        const double value = std::stoi(colour.substr(at, 2), nullptr, 16) / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // Weights the channels at indexes 1, 3 and 5 (red, green, blue). White scores 1.0 and black
    // scores 0.0.
    return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}

double contrast(const std::string& first, const std::string& second) {
    const double a = luminance(first), b = luminance(second);
    // Divides the lighter luminance by the darker, so argument order does not matter. The 0.05
    // offsets keep black from dividing by zero. White on black gives (1 + 0.05) / (0 + 0.05) = 21,
    // the largest possible ratio.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace

// Every text the screens draw over a background of the demo site's colours
// stays readable: 4.5 for text, 3 for the one link that must also read on the
// light backgrounds (the forms' footer link over the dark footer).
TEST(SiteBundle, TextColoursContrastWithTheirBackgrounds) {
    const auto settings = demosite::bundleSettings("http://127.0.0.1:4567/");
    // A name that starts with '#' is used as a literal colour; any other name is looked up in the
    // settings. An unknown name yields "(missing)", which is nine characters long, so the size
    // assertions below fail and print it.
    auto colour = [&](const std::string& name) {
        if (name.starts_with('#')) return name;
        const auto found = settings.find(name);
        return found == settings.end() ? std::string("(missing)") : found->second;
    };
    struct Pair {
        const char* text;
        const char* background;
        double minimum;
    };
    const char* white = "#FFFFFF";
    const char* black = "#000000";
    // Each entry pairs a text colour with a background and a minimum ratio. Only the footer link
    // over colorModalBottom is allowed the lower 3.0 threshold.
    const Pair pairs[] = {
        // White titles and labels.
        {white, "colorModalBottom", 4.5},  // the forms' footer
        {white, "colorModalSite", 4.5},    // the forms' title strip, inactive table tabs
        {white, "colorNavFooter", 4.5},
        {white, "colorNavHeaderBackground", 4.5},
        {white, "colorNavHeaderBackgroundSelected", 4.5},
        {white, "colorButtonPrimaryHighlight", 4.5},
        {white, "colorButtonPrimaryShadow", 4.5},
        {white, "colorButtonSecondaryHighlight", 4.5},
        {white, "colorButtonSecondaryShadow", 4.5},
        {white, "colorDropdownDarkCellBackground", 4.5},
        {white, "colorDropdownDarkCellBackgroundHover", 4.5},
        {white, "colorDropdownDarkCellBackgroundSelected", 4.5},
        {white, "colorDropdownHeaderCellBackground", 4.5},
        {white, "colorDropdownLightCellBackground", 4.5},
        {white, "colorDropdownLightCellBackgroundHover", 4.5},
        {white, "colorDropdownLightCellBackgroundSelected", 4.5},
        {white, "colorPaginationBackground", 4.5},
        {white, "colorSearchBackground", 4.5},
        {white, "colorSearchTabBackgroundActive", 4.5},
        {white, "colorSearchTabBackgroundInactive", 4.5},
        {white, "colorSwitchBackground", 4.5},  // the switch's "yes"
        // Black text.
        {black, "colorModalBackground", 4.5},
        {black, "colorAlertBackground", 4.5},
        {black, "colorModalHighlight", 4.5},  // active table tabs, table cells
        {black, "colorModalCellBackgroundSelected", 4.5},
        // Coloured text.
        {"colorModalHeader", "colorModalBackground", 4.5},
        {"colorModalSite", "colorModalBackground", 4.5},  // the profile form's header link
        {"colorLink", "colorModalBackground", 4.5},
        {"colorLink", "colorModalHighlight", 4.5},  // saved pages' cells
        {"colorLink", "colorModalCellBackgroundSelected", 4.5},
        {"colorLink", "colorModalBottom", 3.0},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.text) + " on " + pair.background);
        const std::string text = colour(pair.text), background = colour(pair.background);
        // ASSERT stops the whole test at the first malformed colour, because luminance would
        // otherwise parse the wrong characters.
        ASSERT_EQ(text.size(), 7u) << text;
        ASSERT_EQ(background.size(), 7u) << background;
        EXPECT_GE(contrast(text, background), pair.minimum) << text << " on " << background;
    }
}
