/*
 * Builds the site's HTML pages as strings. Every page goes through one wrapper that adds the head,
 * a small inline style and the escaped title. Card fields, site names, paths and sharing values
 * are escaped before they go into the markup. The fixed pages are a table of path and body, with
 * each body inserted as written.
 */
#include "tools/demo-site/SitePages.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "tools/demo-site/MarkupEscaping.h"

namespace demosite {
namespace {

// Only the title is escaped here and the body is not, so callers escape whatever they put into the
// body. The doubled braces in the style are how fmt writes literal braces.
std::string document(std::string_view title, std::string_view body) {
    return fmt::format(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>{}</title>\n"
        "<style>body{{font-family:sans-serif;max-width:44em;margin:2em auto;padding:0 1em;"
        "color:#222}}img{{max-width:100%;height:auto}}a{{color:#1d6fa5}}</style>\n"
        "</head>\n<body>\n{}\n</body>\n</html>\n",
        escapeMarkup(title), body);
}

// Paths are matched by exact string, with their leading slash and case as written, after fixedPage
// trims one trailing slash.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kFixedPages{{
    {"/faqs", "<h1>Frequently asked questions</h1>\n<h2>How do I save a favourite?</h2>\n"
              "<p>Log in and tap the heart on a card. Your favourites keep your notes and tags.</p>\n"
              "<h2>How do I submit a picture?</h2>\n<p>Submissions are reviewed by the editors; "
              "you can follow them under \"my submissions\".</p>"},
    {"/terms", "<h1>Terms of use</h1>\n<p>This is a local demo site. Everything on it is made up "
               "and is reset whenever its data folder is removed.</p>"},
    {"/privacy", "<h1>Privacy policy</h1>\n<p>This demo site keeps its accounts in a local data "
                 "folder. Passwords are stored only as salted digests.</p>"},
    {"/about-ipad", "<h1>About</h1>\n<p>A curated gallery of pictures, served from this machine.</p>"},
    {"/team", "<h1>Team</h1>\n<p>The editors of the demo gallery.</p>"},
    {"/badges", "<h1>Badges</h1>\n<p>Badges for sites that link to the gallery.</p>"},
    {"/advertise", "<h1>Advertise</h1>\n<p>There is nothing to advertise on a demo site.</p>"},
    {"/connect/social-1", "<h1>Connect</h1>\n<p>The gallery's page on a social network.</p>"},
    {"/connect/social-2", "<h1>Connect</h1>\n<p>The gallery's short-message account.</p>"},
    {"/connect/social-3", "<h1>Connect</h1>\n<p>The gallery's picture boards.</p>"},
    {"/connect/phone-app", "<h1>Phone app</h1>\n<p>The gallery on a phone.</p>"},
}};

}  // namespace

std::optional<std::string> fixedPage(std::string_view path, std::string_view siteName) {
    // Drops a single trailing slash, so "/faqs/" finds "/faqs", while "/" alone is kept. For
    // example, "/faqs//" becomes "/faqs/" and finds nothing.
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    for (const auto& [name, body] : kFixedPages)
        if (name == path) return document(fmt::format("{} - {}", siteName, path.substr(1)), body);
    return std::nullopt;
}

std::string sharingPage(std::string_view serviceCode, std::string_view url, std::string_view title) {
    // An empty code shows as "any service". The title and url appear only as text paragraphs, not
    // as a link.
    const std::string service = serviceCode.empty() ? std::string("any service") : escapeMarkup(serviceCode);
    return document(fmt::format("Share - {}", service),
                    fmt::format("<h1>Share to {}</h1>\n<p>{}</p>\n<p>{}</p>\n<p><button>Share</button></p>", service,
                                escapeMarkup(title), escapeMarkup(url)));
}

std::string homePage(std::string_view siteName, const std::vector<CatalogueCard>& newest) {
    std::string list;
    // Lists the cards in the order given, and each links to its post page by numeric id. An empty
    // vector gives an empty list.
    for (const auto& card : newest)
        list += fmt::format("<li><a href=\"/posts/{}/\">{}</a> by {}</li>\n", card.id,
                            escapeMarkup(card.title), escapeMarkup(card.author));
    return document(siteName, fmt::format("<h1>{}</h1>\n<ul>\n{}</ul>\n<p><a href=\"/faqs\">faqs</a> | "
                                          "<a href=\"/terms\">terms</a> | <a href=\"/privacy\">privacy</a></p>",
                                          escapeMarkup(siteName), list));
}

std::string postPage(const CatalogueCard& card, std::string_view siteName) {
    // The card id is a number, so it goes into the image and link paths unescaped. The title
    // appears both as the heading and as the image's alt text. The two links carry the fixed ids
    // card-link and home-link.
    return document(fmt::format("{} - {}", card.title, siteName),
                    fmt::format("<article>\n<h1>{}</h1>\n<p>No. {} by {}</p>\n"
                                "<img src=\"/images/{}.png\" alt=\"{}\">\n<p>{}</p>\n"
                                "<p><a id=\"card-link\" href=\"/cards/{}/\">this card</a> | <a id=\"home-link\" href=\"/\">{}</a></p>\n"
                                "</article>",
                                escapeMarkup(card.title), escapeMarkup(card.number), escapeMarkup(card.author),
                                card.id, escapeMarkup(card.title), escapeMarkup(card.description), card.id,
                                escapeMarkup(siteName)));
}

std::string cardPage(const CatalogueCard& card, std::string_view siteName) {
    std::string categories;
    // Puts ", " before every category but the first, so ["sky", "sea"] gives "sky, sea". No
    // categories leave the line as "Categories: ".
    for (const auto& category : card.categories)
        categories += (categories.empty() ? "" : ", ") + escapeMarkup(category);
    return document(fmt::format("No. {} - {}", card.number, siteName),
                    fmt::format("<h1>No. {}: {}</h1>\n<img src=\"/images/{}.png\" alt=\"{}\">\n"
                                "<p>{}</p>\n<p>Categories: {}</p>\n<p><a id=\"post-link\" href=\"/posts/{}/\">the post</a></p>",
                                escapeMarkup(card.number), escapeMarkup(card.title), card.id,
                                escapeMarkup(card.title), escapeMarkup(card.description), categories,
                                card.id));
}

std::string notFoundPage(std::string_view path) {
    // The requested path is shown escaped, so characters in it cannot add markup to the page.
    return document("Not found", fmt::format("<h1>Not found</h1>\n<p>There is no page {}.</p>\n"
                                             "<p><a href=\"/\">home</a></p>",
                                             escapeMarkup(path)));
}

}  // namespace demosite
