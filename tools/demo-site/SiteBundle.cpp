#include "tools/demo-site/SiteBundle.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "tools/demo-site/AtomicFile.h"
#include "tools/demo-site/MarkupEscaping.h"

namespace demosite {

std::map<std::string, std::string> bundleSettings(const std::string& siteUrl) {
    // The site's address without its final slash: the application appends paths
    // such as "/faqs" to it.
    const std::string site = siteUrl.substr(0, siteUrl.size() - (siteUrl.ends_with('/') ? 1 : 0));
    std::map<std::string, std::string> settings{
        {"siteName", kSiteName},
        {"tagLine", "curated pictures, served from this machine"},
        {"siteUrl", site},
        {"apiEndpoint", site + "/api/"},
        {"controlEndpoint", site + "/control/"},
        {"padReferer", site + "/from/pad"},
        {"phoneReferer", site + "/from/phone"},
        {"facebookUrl", site + "/connect/social-1"},
        {"twitterUrl", site + "/connect/social-2"},
        {"pinterestUrl", site + "/connect/social-3"},
        {"iphoneAppUrl", site + "/connect/phone-app"},
        // The sharing service's pages, served by the site itself.
        {"sharelyEndpoint", site + "/sharely"},
        // Outside services have no demo counterpart: inert placeholders.
        {"appleId", "000000000"},
        {"facebookAppId", "000000000000000"},
        {"twitterConsumerKey", "demo-consumer-key"},
        {"twitterSecret", "demo-consumer-secret"},
        {"twitterCallbackUrl", site + "/connect/callback"},
        {"twitterUsername", "demogallery"},
        {"pinterestClientId", "0000000"},
        {"appMetricsProfileId", "MT-00000000-1"},
        // The application delegate starts the crash reporter with this key.
        {"crashwatchApiKey", "5e1a07c3d9b2486f0a3c7e91b4d2f86a0c5e3b17"},
    };
    const std::map<std::string, std::string> colours{
        {"colorAlertBackground", "#2B2B2B"},
        {"colorButtonBorder", "#1E5A7A"},
        {"colorButtonPrimaryHighlight", "#3FA7D6"},
        {"colorButtonPrimaryShadow", "#1D6FA5"},
        {"colorButtonSecondaryHighlight", "#9A9A9A"},
        {"colorButtonSecondaryShadow", "#6B6B6B"},
        {"colorDropdownDarkCellBackground", "#2F3A44"},
        {"colorDropdownDarkCellBackgroundHover", "#3B4856"},
        {"colorDropdownDarkCellBackgroundSelected", "#1D6FA5"},
        {"colorDropdownDarkCellDivider", "#25303A"},
        {"colorDropdownHeaderCellBackground", "#1B232B"},
        {"colorDropdownLightCellBackground", "#F4F4F4"},
        {"colorDropdownLightCellBackgroundHover", "#E6EEF4"},
        {"colorDropdownLightCellBackgroundSelected", "#CFE3F1"},
        {"colorDropdownLightCellDivider", "#DDDDDD"},
        {"colorLink", "#1D6FA5"},
        {"colorModalBackground", "#FAFAFA"},
        {"colorModalBottom", "#E9E9E9"},
        {"colorModalCellBackgroundSelected", "#DCEBF5"},
        {"colorModalHeader", "#24303B"},
        {"colorModalHighlight", "#F29F05"},
        {"colorModalSite", "#3FA7D6"},
        {"colorNavFooter", "#1B232B"},
        {"colorNavHeaderBackground", "#24303B"},
        {"colorNavHeaderBackgroundSelected", "#1D6FA5"},
        {"colorNavHeaderDivider", "#151C22"},
        {"colorPaginationBackground", "#2F3A44"},
        {"colorPlaceholder", "#C8C8C8"},
        {"colorSearchBackground", "#EEF2F5"},
        {"colorSearchTabBackgroundActive", "#FFFFFF"},
        {"colorSearchTabBackgroundInactive", "#D5DCE2"},
        {"colorSwitchBackground", "#F29F05"},
    };
    settings.insert(colours.begin(), colours.end());
    return settings;
}

std::string settingsPropertyList(const std::map<std::string, std::string>& settings) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : settings)
        text += fmt::format("\t<key>{}</key>\n\t<string>{}</string>\n", escapeMarkup(key), escapeMarkup(value));
    text += "</dict>\n</plist>\n";
    return text;
}

bool writeSiteBundle(const std::string& folder, const std::string& siteUrl,
                     const std::string& publicKeyPem, std::string* error) {
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        if (error) *error = fmt::format("cannot make the bundle folder {}: {}", folder, failure.message());
        return false;
    }
    const std::filesystem::path base(folder);
    return writeFileAtomically((base / "Quindara.plist").string(),
                               settingsPropertyList(bundleSettings(siteUrl)), 0644, error) &&
           writeFileAtomically((base / "public.pem").string(), publicKeyPem, 0644, error);
}

}  // namespace demosite
