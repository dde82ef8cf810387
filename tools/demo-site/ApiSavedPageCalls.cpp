// The saved-page calls of the REST interface: a user's saved searches and the
// one of them that is the home page. The search text is stored as the client
// wrote it and handed back unchanged.

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "tools/demo-site/ApiCall.h"
#include "tools/demo-site/ApiService.h"
#include "tools/demo-site/XmlReply.h"

namespace demosite {
namespace {

// Caps in bytes on a saved page's title and on its search text, checked on the raw text before any
// other test of its content.
constexpr std::size_t kMaxTitleBytes = 200;
constexpr std::size_t kMaxSearchBytes = 8000;

// Builds the XML list that every saved-page call returning pages sends, with one item per row in
// the order given. A new page and an absent home page use the same shape: a one-item list and an
// empty list. The search text goes back exactly as stored.
std::string pagesReply(const std::vector<SavedPageRow>& pages) {
    XmlReply reply("quindara_response");
    reply.open("saved_pages");
    for (const auto& page : pages) {
        reply.open("item");
        reply.element("id", page.id);
        reply.element("page_name", page.title);
        reply.element("search_params", page.searchParams);
        reply.flag("homepage", page.homepage);
        reply.close();
    }
    return reply.finish();
}

// A page title: one line of text, not blank, not too long.
const std::string* checkedTitle(const FormValues& values, SiteReply* reply) {
    // A missing title already has its 400 refusal set by requireParameter. The checks then run in
    // order: blank after trimming, longer than 200 bytes (so 201 bytes is refused), then any CR or
    // LF. The pointer returned points into `values`, so the caller must keep `values` alive while
    // it uses the title.
    const std::string* title = requireParameter(values, "title", reply);
    if (!title) return nullptr;
    if (trimBlanks(*title).empty()) *reply = refusal(400, "the title is empty");
    else if (title->size() > kMaxTitleBytes)
        *reply = refusal(400, fmt::format("the title is longer than {} bytes", kMaxTitleBytes));
    else if (title->find_first_of("\r\n") != std::string::npos)
        *reply = refusal(400, "the title must be one line");
    else return title;
    // Reached only after one of the three refusals has been written into `reply`.
    return nullptr;
}

}  // namespace

// Checked against an empty allowed list. The rows are looked up by the caller's own account id, so
// only that account's pages are listed.
SiteReply ApiService::savedPages(ApiCall& call) const {
    SiteReply reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    return xmlReply(pagesReply(database_.savedPages(call.account().id)));
}

// The checks run in order: parameter names, title, search present, size, then JSON shape. The
// first one that fails gives the 400.
SiteReply ApiService::createSavedPage(ApiCall& call) const {
    SiteReply reply;
    const auto values = checkParameters(call, {"search_params", "title"}, &reply);
    if (!values) return reply;
    const std::string* title = checkedTitle(*values, &reply);
    if (!title) return reply;
    const std::string* search = requireParameter(*values, "search_params", &reply);
    if (!search) return reply;
    if (search->size() > kMaxSearchBytes)
        return refusal(400, fmt::format("search_params is longer than {} bytes", kMaxSearchBytes));
    // With no callback and exceptions turned off, malformed text gives a discarded value instead
    // of throwing. The text "[1,2]" parses but is refused because it is not an object, while
    // "{\"q\":1}" passes. The parsed value only serves the check: the original string is what gets
    // stored.
    const auto json = nlohmann::json::parse(*search, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return refusal(400, "search_params must be a JSON object");
    // The reply lists the new row alone, which is how the client learns the id it was given.
    const SavedPageRow page = database_.createSavedPage(call.account().id, *title, *search);
    return xmlReply(pagesReply({page}));
}

// Segment 1 of "saved_page/<id>" is the id, so "saved_page/7" gives 7 and "saved_page/0" is a 400.
// The id is checked before the form parameters. The database is handed the caller's account id,
// and a false from it becomes the 404.
SiteReply ApiService::renameSavedPage(ApiCall& call) const {
    SiteReply reply;
    const auto pageId = pathNumber(call, 1, &reply);
    if (!pageId) return reply;
    const auto values = checkParameters(call, {"title"}, &reply);
    if (!values) return reply;
    const std::string* title = checkedTitle(*values, &reply);
    if (!title) return reply;
    if (!database_.renameSavedPage(call.account().id, *pageId, *title))
        return refusal(404, fmt::format("you have no saved page {}", *pageId));
    return xmlReply(successReply(true));
}

// Same id handling as the rename, but it takes no form parameters. A false from the database,
// which gets the caller's account id, becomes the 404.
SiteReply ApiService::deleteSavedPage(ApiCall& call) const {
    SiteReply reply;
    const auto pageId = pathNumber(call, 1, &reply);
    if (!pageId) return reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    if (!database_.deleteSavedPage(call.account().id, *pageId))
        return refusal(404, fmt::format("you have no saved page {}", *pageId));
    return xmlReply(successReply(true));
}

// Gives a one-item list when the account has a home page and an empty list otherwise, both with
// status 200.
SiteReply ApiService::homepage(ApiCall& call) const {
    SiteReply reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    // No home page is an empty list; the client tells its user there is none.
    std::vector<SavedPageRow> pages;
    if (auto page = database_.homepage(call.account().id)) pages.push_back(std::move(*page));
    return xmlReply(pagesReply(pages));
}

// Unlike rename and delete, the id comes from the form field page_id, not the path. "0" or "abc"
// is refused with a 400 before the database is asked. A well-formed id the account does not own
// gets a 404.
SiteReply ApiService::makeHomepage(ApiCall& call) const {
    SiteReply reply;
    const auto values = checkParameters(call, {"page_id"}, &reply);
    if (!values) return reply;
    const std::string* text = requireParameter(*values, "page_id", &reply);
    if (!text) return reply;
    const auto pageId = parsePositiveNumber(*text);
    if (!pageId) return refusal(400, fmt::format("page_id \"{}\" is not an id (a number from 1)", *text));
    if (!database_.setHomepage(call.account().id, *pageId))
        return refusal(404, fmt::format("you have no saved page {}", *pageId));
    return xmlReply(successReply(true));
}

// Once the parameter check passes, it answers success whatever the database held, including when
// no home page was set.
SiteReply ApiService::clearHomepage(ApiCall& call) const {
    SiteReply reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    database_.clearHomepage(call.account().id);
    return xmlReply(successReply(true));
}

}  // namespace demosite
