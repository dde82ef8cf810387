/*
 * Runs one demo site per test program and gives the tests helpers to call it and to read its XML
 * replies. shared() builds the instance on first use and registers a gtest environment whose
 * TearDown deletes it, so the destructor stops the site and joins its server thread after the last
 * test. The constructor starts the site in a temporary home with a fixed seed and loads the site's
 * public key, which authHeaders uses to seal each request's authentication header. The XML helpers
 * parse each reply with libxml2 and walk it in document order; readCardsReply merges the popular
 * counts into the cards by id.
 */
#include "tests/demo-site/RunningDemoSite.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/demo-site/SealForTest.h"

namespace {

// Each helper call builds its own client, and with keep-alive off every request opens and closes
// its own connection. The timeouts are in seconds.
httplib::Client client(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(false);
    c.set_url_encode(false);  // targets are sent exactly as the tests write them
    c.set_connection_timeout(5);
    c.set_read_timeout(20);
    return c;
}

// Cuts at the first '?', and npos keeps the whole string: "register?x=1" gives "register",
// "profile" stays "profile".
std::string pathWithoutQuery(const std::string& path) { return path.substr(0, path.find('?')); }

using XmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// XML_PARSE_NONET keeps libxml2 from fetching anything over the network. On failure the whole
// reply goes into the exception so the failing test shows it, and the unique_ptr frees the
// document on every path.
XmlDoc parse(const std::string& xml) {
    XmlDoc doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "reply.xml", nullptr,
                             XML_PARSE_NONET),
               xmlFreeDoc);
    if (!doc) throw std::runtime_error("reply is not XML: " + xml);
    return doc;
}

// xmlNodeGetContent joins the text of the node and all its descendants into an allocated copy,
// which must be released with xmlFree. A null result becomes "".
std::string textOf(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// Only element nodes count, so text or comment nodes never match a name.
bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

// Depth-first, pre-order over the node and its following siblings, which gives document order.
// Recursion depth grows with the nesting of the reply.
void walk(xmlNode* node, const std::function<void(xmlNode*)>& visit) {
    for (; node; node = node->next) {
        visit(node);
        walk(node->children, visit);
    }
}

// Looks at direct children only, never deeper, and a null parent gives nullptr.
xmlNode* child(xmlNode* node, const char* name) {
    for (xmlNode* c = node ? node->children : nullptr; c; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

std::string childText(xmlNode* node, const char* name) {
    xmlNode* c = child(node, name);
    // A missing child gives "", so the callers that pass it to stoi or stoll throw
    // std::invalid_argument.
    return c ? textOf(c) : std::string();
}

// Stops the site (and removes its home) once the last test has run, before
// the exit handlers destroy what its request threads still use (the HTTP
// library's own tables among them).
class StopSiteAfterTheTests : public ::testing::Environment {
public:
    explicit StopSiteAfterTheTests(RunningDemoSite* site) : site_(site) {}
    // Deleting the site runs its destructor, which stops serving and joins the server thread while
    // the library's state still exists.
    void TearDown() override { delete site_; }

private:
    RunningDemoSite* site_;
};

}  // namespace

RunningDemoSite& RunningDemoSite::shared() {
    // A function-local static is initialised once, even with several threads. Because it holds a
    // raw pointer, the exit handlers never destroy the site; only the environment's TearDown does.
    // If the constructor throws, the next call tries again.
    static RunningDemoSite* site = [] {
        auto* made = new RunningDemoSite();
        ::testing::AddGlobalTestEnvironment(new StopSiteAfterTheTests(made));
        return made;
    }();
    return *site;
}

const Credentials& RunningDemoSite::demoAccount() {
    static const Credentials demo{"demo", "demo"};
    return demo;
}

// home_ is declared before the other members, so the temporary folder exists before dataFolder_ is
// built from it and is removed only after the site is gone.
RunningDemoSite::RunningDemoSite() {
    dataFolder_ = (std::filesystem::path(home_.path()) / "demo-site").string();
    demosite::DemoSiteOptions options;
    options.dataDir = dataFolder_;
    options.testMode = true;
    options.seed = kSeed;
    options.logRequests = false;
    site_ = std::make_unique<demosite::DemoSite>(options);
    std::string error;
    if (!site_->start(&error)) throw std::runtime_error("demo site did not start: " + error);
    // The key is read only after start() succeeds. If the file cannot be read, publicKeyPem_ stays
    // empty and sealing later throws "no public key in the PEM text".
    std::ifstream pem(std::filesystem::path(site_->bundleFolder()) / "public.pem");
    std::stringstream text;
    text << pem.rdbuf();
    publicKeyPem_ = text.str();
    // run() blocks this thread while it serves, until stop() is called.
    server_ = std::thread([this] { site_->run(); });
}

// stop() must come first so that run() returns and join() can finish. A std::thread that is
// destroyed while still joinable ends the program.
RunningDemoSite::~RunningDemoSite() {
    site_->stop();
    if (server_.joinable()) server_.join();
}

// Without credentials only Accept is sent. With credentials the path is sealed exactly as given,
// query included.
httplib::Headers RunningDemoSite::authHeaders(const std::string& path, const Credentials* credentials) const {
    httplib::Headers headers{{"Accept", "application/xml"}};
    if (credentials)
        headers.emplace("X-QUINDARA-AUTHENTICATION",
                        authenticationHeader(publicKeyPem_, credentials->username, credentials->password, path));
    return headers;
}

httplib::Result RunningDemoSite::get(const std::string& path, const Credentials* credentials,
                                     httplib::Headers headers) {
    auto all = authHeaders(path, credentials);
    // Headers is a multimap, so the caller's headers are added next to the defaults rather than
    // replacing them.
    all.insert(headers.begin(), headers.end());
    return client(port()).Get(("/api/" + path).c_str(), all);
}

httplib::Result RunningDemoSite::post(const std::string& path, const httplib::Params& form,
                                      const Credentials* credentials) {
    // POST seals the path alone; its parameters travel in the body.
    return client(port()).Post(("/api/" + path).c_str(), authHeaders(pathWithoutQuery(path), credentials), form);
}

// Like get, the sealed path keeps any query.
httplib::Result RunningDemoSite::remove(const std::string& path, const Credentials* credentials) {
    return client(port()).Delete(("/api/" + path).c_str(), authHeaders(path, credentials));
}

// Takes the full path from "/" with no API prefix and sends no authentication.
httplib::Result RunningDemoSite::getSite(const std::string& path) { return client(port()).Get(path.c_str()); }

nlohmann::json RunningDemoSite::requestsSeen() {
    auto reply = getSite("/_demo/requests");
    // A failed request gives a null JSON value, and a body that is not JSON gives a discarded
    // value because exceptions are off. Neither is an array, so both end up as [].
    auto requests = reply ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
    return requests.is_array() ? requests : nlohmann::json::array();
}

// Matches the recorded method and path by exact string equality, so apiPath "profile" matches only
// "/api/profile". Order is the order the site recorded.
std::vector<nlohmann::json> RunningDemoSite::requestsSeen(const std::string& method, const std::string& apiPath) {
    std::vector<nlohmann::json> found;
    for (const auto& request : requestsSeen())
        if (request.value("method", "") == method && request.value("path", "") == "/api/" + apiPath)
            found.push_back(request);
    return found;
}

// The reply is ignored, so a failed clear is not reported.
void RunningDemoSite::forgetRequests() { client(port()).Delete("/_demo/requests"); }

Credentials RunningDemoSite::registerUser(const std::string& prefix) {
    Credentials user{prefix + std::to_string(++registered_), "pw-" + prefix + "-secret"};
    auto result = post("register", {{"username", user.username},
                                    {"email", user.username + "@example.com"},
                                    {"password", sealForSite(publicKeyPem_, user.password)}});
    // Success needs a reply, status 200 and a first <success> text of "1". A body that is not XML
    // throws from parse instead.
    if (!result || result->status != 200 || firstText(result->body, "success") != "1")
        throw std::runtime_error("could not register " + user.username);
    return user;
}

std::string firstText(const std::string& xml, const std::string& element) {
    const auto texts = allTexts(xml, element);
    return texts.empty() ? std::string() : texts.front();
}

// The root is checked too, and nested matches are included. A reply that is not XML throws.
std::vector<std::string> allTexts(const std::string& xml, const std::string& element) {
    auto doc = parse(xml);
    std::vector<std::string> texts;
    walk(xmlDocGetRootElement(doc.get()), [&](xmlNode* node) {
        if (named(node, element.c_str())) texts.push_back(textOf(node));
    });
    return texts;
}

std::vector<std::string> itemsOf(const std::string& xml, const std::string& container) {
    auto doc = parse(xml);
    std::vector<std::string> items;
    bool found = false;
    walk(xmlDocGetRootElement(doc.get()), [&](xmlNode* node) {
        // Once the first container is found, the walk still runs over the rest of the tree but
        // takes nothing more. If there is no container the result is empty.
        if (found || !named(node, container.c_str())) return;
        found = true;
        for (xmlNode* c = node->children; c; c = c->next)
            if (named(c, "item")) items.push_back(textOf(c));
    });
    return items;
}

std::vector<int> CardsReply::ids() const {
    std::vector<int> ids;
    for (const auto& card : cards) ids.push_back(card.id);
    return ids;
}

// Returns the first match. The pointer stays valid only while this reply lives and favorites is
// not changed.
const CardsReply::Favorite* CardsReply::favorite(int id) const {
    for (const auto& favorite : favorites)
        if (favorite.id == id) return &favorite;
    return nullptr;
}

CardsReply readCardsReply(const std::string& xml) {
    auto doc = parse(xml);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // Also covers an empty document, where root is null and named() is never reached through a
    // null type. A missing or non-numeric <count> makes stoll throw.
    if (!named(root, "quindara_response")) throw std::runtime_error("not a cards reply: " + xml);
    CardsReply reply;
    reply.count = std::stoll(childText(root, "count"));
    // Without a <cards> element the loop does not run and cards stays empty.
    for (xmlNode* item = child(root, "cards") ? child(root, "cards")->children : nullptr; item; item = item->next) {
        if (!named(item, "item")) continue;
        CardsReply::Card card;
        card.id = std::stoi(childText(item, "id"));
        card.title = childText(item, "title");
        card.author = childText(item, "author");
        card.image = childText(item, "image");
        reply.cards.push_back(card);
    }
    // Each popular entry sets its counts on every card with the same id. Entries with no card are
    // dropped, and cards that are not listed keep -1.
    for (xmlNode* item = child(root, "popular") ? child(root, "popular")->children : nullptr; item;
         item = item->next) {
        if (!named(item, "item")) continue;
        const int id = std::stoi(childText(item, "id"));
        for (auto& card : reply.cards) {
            if (card.id != id) continue;
            card.favorited = std::stoll(childText(item, "favorited"));
            card.vantled = std::stoll(childText(item, "vantled"));
        }
    }
    for (xmlNode* item = child(root, "favorites") ? child(root, "favorites")->children : nullptr; item;
         item = item->next) {
        if (!named(item, "item")) continue;
        // The <note> text goes into the notes field.
        reply.favorites.push_back(
            {std::stoi(childText(item, "id")), childText(item, "note"), childText(item, "tags")});
    }
    return reply;
}
