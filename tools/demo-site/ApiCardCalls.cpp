// The card calls of the REST interface: pages of cards, the category and tag
// lists, and a user's favourites with their notes and tags.

#include <fmt/format.h>

#include "tools/demo-site/ApiCall.h"
#include "tools/demo-site/ApiService.h"
#include "tools/demo-site/XmlReply.h"

namespace demosite {
namespace {

// A cap on each of notes and tags separately, counted in bytes.
constexpr std::size_t kMaxNoteBytes = 10000;

std::string listReply(std::string_view container, const std::vector<std::string>& items) {
    XmlReply reply("quindara_response");
    reply.open(container);
    for (const auto& item : items) reply.element("item", item);
    return reply.finish();
}

}  // namespace

// Indexes path segments 1 to 4 directly, so the call must reach here with at least five segments;
// parseCardQuery checks the parameters itself and fills why on failure.
SiteReply ApiService::cards(ApiCall& call) const {
    std::string why;
    const auto query = parseCardQuery(call.segments[1], call.segments[2], call.segments[3],
                                      call.segments[4], call.parameters, &why);
    if (!query) return refusal(400, why);
    // Queries of favourites or own tags need a logged-in caller; other queries work without one.
    if (query->needsAccount() && !call.loggedIn())
        return refusal(401, query->source == CardSource::Favorites
                                ? "log in to see your favorites"
                                : "log in to filter by your own tags");
    // Without an account the database gets nullopt and the favorites section stays empty.
    std::optional<std::int64_t> accountId;
    if (call.loggedIn()) accountId = call.account().id;
    const CardPage page = database_.cards(*query, accountId, clock_.secondsSinceStart());

    // The reader takes the cards from "cards", their counts from "popular" and
    // the caller's notes and tags from "favorites".
    XmlReply reply("quindara_response");
    reply.element("count", page.total);
    reply.open("cards");
    // The ids of this page limit the favourites lookup to the cards shown.
    std::vector<int> ids;
    for (const auto& card : page.cards) {
        ids.push_back(card.id);
        reply.open("item");
        reply.element("id", std::int64_t{card.id});
        reply.element("title", card.title);
        reply.element("number", card.number);
        reply.element("desc", card.description);
        reply.element("author", card.author);
        reply.element("post_url", fmt::format("{}posts/{}/", siteUrl_, card.id));
        reply.element("permalink", fmt::format("{}cards/{}/", siteUrl_, card.id));
        reply.element("image", fmt::format("{}images/{}.png", siteUrl_, card.id));
        reply.close();
    }
    reply.close();
    reply.open("popular");
    // The popular section repeats the page's cards in the same order with their counts.
    for (const auto& card : page.cards) {
        reply.open("item");
        reply.element("id", std::int64_t{card.id});
        reply.element("favorited", card.favorited);
        reply.element("vantled", card.vantled);
        reply.close();
    }
    reply.close();
    reply.open("favorites");
    if (accountId) {
        for (const auto& favorite : database_.favoritesAmong(*accountId, ids)) {
            reply.open("item");
            reply.element("id", std::int64_t{favorite.cardId});
            reply.element("note", favorite.notes);
            reply.element("tags", favorite.tags);
            reply.close();
        }
    }
    reply.close();
    return xmlReply(reply.finish());
}

SiteReply ApiService::categories(ApiCall& call) const {
    SiteReply reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    return xmlReply(listReply("categories", database_.categories()));
}

SiteReply ApiService::userTags(ApiCall& call) const {
    SiteReply reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    return xmlReply(listReply("tags", database_.userTags(call.account().id)));
}

SiteReply ApiService::userCategories(ApiCall& call) const {
    SiteReply reply;
    if (!checkParameters(call, {}, &reply)) return reply;
    return xmlReply(listReply("categories", database_.userCategories(call.account().id)));
}

// Checks run in order: path number, parameters, flag, then card existence, so a malformed call
// gets 400 before any 404.
SiteReply ApiService::setFavorite(ApiCall& call) const {
    SiteReply reply;
    const auto cardId = pathNumber(call, 1, &reply);
    if (!cardId) return reply;
    const auto values = checkParameters(call, {"favorited"}, &reply);
    if (!values) return reply;
    const std::string* text = requireParameter(*values, "favorited", &reply);
    if (!text) return reply;
    const auto favorite = parseFlag(*text);
    if (!favorite) return refusal(400, fmt::format("favorited \"{}\" is neither 1 nor 0", *text));
    if (!database_.cardExists(*cardId)) return refusal(404, fmt::format("there is no card {}", *cardId));
    database_.setFavorite(call.account().id, *cardId, *favorite, clock_.now());
    return xmlReply(successReply(true));
}

SiteReply ApiService::setNotesTags(ApiCall& call) const {
    SiteReply reply;
    const auto cardId = pathNumber(call, 1, &reply);
    if (!cardId) return reply;
    const auto values = checkParameters(call, {"notes", "tags"}, &reply);
    if (!values) return reply;
    const std::string* notes = values->find("notes");
    const std::string* tags = values->find("tags");
    // At least one of the two must be given; either may be empty.
    if (!notes && !tags) return refusal(400, "give \"notes\" or \"tags\"");
    for (const std::string* text : {notes, tags})
        if (text && text->size() > kMaxNoteBytes)
            return refusal(400, fmt::format("notes and tags are at most {} bytes", kMaxNoteBytes));
    if (!database_.cardExists(*cardId)) return refusal(404, fmt::format("there is no card {}", *cardId));
    const std::int64_t account = call.account().id;
    // Notes are stored first and tags only if that succeeded; a card that is not a favourite makes
    // setNotes fail, so tags are skipped and success 0 is sent.
    bool stored = true;
    if (notes) stored = database_.setNotes(account, *cardId, *notes);
    // Tags go to the database both as the raw text and split into a list.
    if (stored && tags) stored = database_.setTags(account, *cardId, *tags, splitList(*tags));
    if (!stored) return xmlReply(successReply(false, "Add the card to your favorites first."));
    return xmlReply(successReply(true));
}

}  // namespace demosite
