#include "tools/demo-site/SiteBundle.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "demo-site/ApplicationInformation.h"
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
    // The screens write white text on most of these backgrounds, black text
    // on the modal background, alert, highlight and selected cell, and the
    // link colour on the modal background, highlight and footer. Every pair
    // reaches a contrast of 4.5 but the link over the dark modal footer,
    // which cannot also reach it on the light backgrounds: it keeps 3.
    const std::map<std::string, std::string> colours{
        {"colorAlertBackground", "#F4F1EA"},
        {"colorButtonBorder", "#1E5A7A"},
        {"colorButtonPrimaryHighlight", "#277BAE"},
        {"colorButtonPrimaryShadow", "#1D6FA5"},
        {"colorButtonSecondaryHighlight", "#737373"},
        {"colorButtonSecondaryShadow", "#575757"},
        {"colorDropdownDarkCellBackground", "#2F3A44"},
        {"colorDropdownDarkCellBackgroundHover", "#3B4856"},
        {"colorDropdownDarkCellBackgroundSelected", "#1D6FA5"},
        {"colorDropdownDarkCellDivider", "#25303A"},
        {"colorDropdownHeaderCellBackground", "#1B232B"},
        {"colorDropdownLightCellBackground", "#5B6A77"},
        {"colorDropdownLightCellBackgroundHover", "#64737F"},
        {"colorDropdownLightCellBackgroundSelected", "#1D6FA5"},
        {"colorDropdownLightCellDivider", "#46535E"},
        {"colorLink", "#1D6FA5"},
        {"colorModalBackground", "#FAFAFA"},
        {"colorModalBottom", "#121920"},
        {"colorModalCellBackgroundSelected", "#E4F0F8"},
        {"colorModalHeader", "#24303B"},
        {"colorModalHighlight", "#FFEABD"},
        {"colorModalSite", "#1F6E9C"},
        {"colorNavFooter", "#1B232B"},
        {"colorNavHeaderBackground", "#24303B"},
        {"colorNavHeaderBackgroundSelected", "#1D6FA5"},
        {"colorNavHeaderDivider", "#151C22"},
        {"colorPaginationBackground", "#2F3A44"},
        {"colorPlaceholder", "#C8C8C8"},
        {"colorSearchBackground", "#3A4651"},
        {"colorSearchTabBackgroundActive", "#1D6FA5"},
        {"colorSearchTabBackgroundInactive", "#4D5A66"},
        {"colorSwitchBackground", "#B35C00"},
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

std::string applicationInformation(const std::string& facebookAppId) {
    std::string text = kApplicationInformationTemplate;
    const std::string id = escapeMarkup(facebookAppId);
    // The login reply of the social network comes back as "fb<app id>://authorize...".
    const std::string added = fmt::format(
        "\t<key>FacebookAppID</key>\n\t<string>{0}</string>\n"
        "\t<key>CFBundleURLTypes</key>\n\t<array>\n\t\t<dict>\n"
        "\t\t\t<key>CFBundleURLSchemes</key>\n\t\t\t<array>\n\t\t\t\t<string>fb{0}</string>\n\t\t\t</array>\n"
        "\t\t</dict>\n\t</array>\n",
        id);
    const auto end = text.rfind("</dict>");
    if (end == std::string::npos) return text;
    text.insert(end, added);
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
    const auto settings = bundleSettings(siteUrl);
    return writeFileAtomically((base / "Quindara.plist").string(), settingsPropertyList(settings), 0644, error) &&
           writeFileAtomically((base / "Info.plist").string(),
                               applicationInformation(settings.at("facebookAppId")), 0644, error) &&
           writeFileAtomically((base / "public.pem").string(), publicKeyPem, 0644, error);
}

}  // namespace demosite
