/*
 * Dispatches each REST request in a fixed order. It splits and percent-decodes the path, matches
 * it against a static route table to choose between a 404 and a 405, decodes the query and any
 * form body, authenticates the header, applies the route's access rule, then calls the handler
 * through a member-function pointer. The free helpers build XML replies and refusals; on failure
 * they write a refusal into a caller-given reply and return empty, so handlers can just return
 * that reply. When a RequestRecord is passed, `handle` fills it with the parameters and
 * authentication details, and openSealedField appends each opened field.
 */
#include "tools/demo-site/ApiService.h"

#include <algorithm>

#include <fmt/format.h>

#include "tools/demo-site/ApiCall.h"
#include "tools/demo-site/XmlReply.h"

namespace demosite {

// A path pattern ("*" matches any one segment), its method, who may call it and
// what answers it.
struct ApiService::Route {
    // Literal segments, where "*" stands for any one segment; the path must have exactly as many
    // segments as the pattern.
    std::vector<std::string_view> pattern;
    std::string_view method;
    Access access;
    Handler handler;

    // The sizes must be equal first, so {"card","*","favorite"} matches "card/12/favorite" but
    // neither "card/12" nor "card/12/favorite/x".
    bool matches(const std::vector<std::string>& segments) const {
        return segments.size() == pattern.size() &&
               std::equal(pattern.begin(), pattern.end(), segments.begin(),
                          [](std::string_view p, const std::string& s) { return p == "*" || p == s; });
    }
};

// No two entries share both pattern and method, and paths of the same length are told apart by
// their literals. So a path and method pick at most one route, and the order of entries never
// decides the winner.
const std::vector<ApiService::Route>& ApiService::routes() {
    // Never destroyed: server threads may still answer requests while the process exits.
    static const auto* table = new std::vector<Route>{
        {{"cards", "*", "*", "*", "*"}, "GET", Access::Public, &ApiService::cards},
        {{"categories"}, "GET", Access::Public, &ApiService::categories},
        {{"user_tags"}, "GET", Access::User, &ApiService::userTags},
        {{"user_categories"}, "GET", Access::User, &ApiService::userCategories},
        {{"saved_pages"}, "GET", Access::User, &ApiService::savedPages},
        {{"saved_pages"}, "POST", Access::User, &ApiService::createSavedPage},
        {{"saved_page", "*"}, "POST", Access::User, &ApiService::renameSavedPage},
        {{"saved_page", "*"}, "DELETE", Access::User, &ApiService::deleteSavedPage},
        {{"homepage"}, "GET", Access::User, &ApiService::homepage},
        {{"homepage"}, "POST", Access::User, &ApiService::makeHomepage},
        {{"homepage"}, "DELETE", Access::User, &ApiService::clearHomepage},
        {{"card", "*", "favorite"}, "POST", Access::User, &ApiService::setFavorite},
        {{"card", "*", "notes_tags"}, "POST", Access::User, &ApiService::setNotesTags},
        {{"test_login"}, "GET", Access::CredentialTest, &ApiService::testLogin},
        {{"forgot_password"}, "POST", Access::Public, &ApiService::forgotPassword},
        {{"profile"}, "GET", Access::User, &ApiService::profile},
        {{"profile"}, "POST", Access::User, &ApiService::updateProfile},
        {{"register"}, "POST", Access::Public, &ApiService::registerAccount},
        {{"submissions"}, "GET", Access::User, &ApiService::submissions},
    };
    return *table;
}

// The authenticator gets the same key and database as the service; its member order puts it after
// both of the members it uses.
ApiService::ApiService(SiteDatabase& database, EVP_PKEY* privateKey, std::string siteUrl, Clock clock)
    : database_(database),
      privateKey_(privateKey),
      authenticator_(privateKey, database),
      siteUrl_(std::move(siteUrl)),
      clock_(std::move(clock)) {}

SiteReply xmlReply(std::string body, int status) {
    SiteReply reply;
    reply.status = status;
    reply.contentType = kXmlContentType;
    reply.body = std::move(body);
    return reply;
}

// The body is the success-0 XML carrying `message`; only `status` carries the HTTP code.
SiteReply refusal(int status, std::string_view message) {
    return xmlReply(successReply(false, message), status);
}

// Hands back the checked values. On failure it returns nullopt and `reply` holds a 400 with
// FormValues' reason.
std::optional<FormValues> checkParameters(const ApiCall& call,
                                          const std::vector<std::string_view>& allowed,
                                          SiteReply* reply) {
    std::string why;
    auto values = FormValues::check(call.parameters, allowed, &why);
    if (!values) *reply = refusal(400, why);
    return values;
}

const std::string* requireParameter(const FormValues& values, std::string_view name, SiteReply* reply) {
    const std::string* value = values.find(name);
    if (!value) *reply = refusal(400, fmt::format("parameter \"{}\" is required", name));
    return value;
}

// Uses at(), so an index past the end throws. Every route whose handler calls this with index 1
// has two segments. A segment such as "abc" or "0" is refused with a 400 that quotes it.
std::optional<int> pathNumber(const ApiCall& call, std::size_t index, SiteReply* reply) {
    const auto number = parsePositiveNumber(call.segments.at(index));
    if (!number)
        *reply = refusal(400, fmt::format("\"{}\" is not an id (a number from 1)", call.segments[index]));
    return number;
}

SiteReply ApiService::handle(const SiteRequest& request, RequestRecord* record) const {
    ApiCall call{request, record, {}, {}, {}};
    std::string why;

    // "saved_page/7" gives {"saved_page","7"}. A trailing slash adds no segment ("homepage/" gives
    // {"homepage"}), but "a//b" keeps an empty middle segment. An empty path gives no segments,
    // which no route matches.
    std::string_view path = request.path;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const auto segment = percentDecode(path.substr(0, slash), false);
        if (!segment) return refusal(400, "the path holds a broken percent escape");
        call.segments.push_back(*segment);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }

    // Every method that the path answers is collected for the 405 message and the Allow header.
    // `route` is set only when the request's method is among them.
    const Route* route = nullptr;
    std::vector<std::string_view> allowedMethods;
    for (const auto& candidate : routes()) {
        if (!candidate.matches(call.segments)) continue;
        allowedMethods.push_back(candidate.method);
        if (candidate.method == request.method) route = &candidate;
    }
    if (allowedMethods.empty())
        return refusal(404, fmt::format("there is no call \"{}\"", request.path));
    // A GET on "saved_page/3" gets a 405 saying it answers POST and DELETE only, with "Allow:
    // POST, DELETE".
    if (!route) {
        SiteReply reply = refusal(405, fmt::format("\"{}\" answers {} only", request.path,
                                                   fmt::join(allowedMethods, " and ")));
        reply.headers.emplace_back("Allow", fmt::format("{}", fmt::join(allowedMethods, ", ")));
        return reply;
    }

    // Decode the parameters first, so the record shows them on refusals too.
    const bool inBody = request.method == "POST";
    // The query is parsed even for a POST, so that a non-empty query can be refused below.
    auto query = parseFormEncoded(request.query, &why);
    if (!query) return refusal(400, why);
    FormFields form;
    if (inBody) {
        auto body = parseFormEncoded(request.body, &why);
        if (!body) return refusal(400, why);
        form = std::move(*body);
    }
    if (record) {
        record->query = *query;
        record->form = form;
    }

    // The header may be null; the authenticator is also given the request's relative target,
    // against which the credentials' path is compared.
    const std::string* header = request.header(kAuthenticationHeader);
    call.auth = authenticator_.authenticate(header, request.relativeTarget);
    if (record) {
        record->authPresent = header != nullptr;
        record->authState = authStateName(call.auth.state);
        record->authOpened = call.auth.credentials.has_value();
        if (call.auth.credentials) {
            record->authUsername = call.auth.credentials->username;
            record->authPassword = call.auth.credentials->password;
            record->authPath = call.auth.credentials->path;
            record->authPathMatches = call.auth.pathMatches;
        }
    }
    // A header that is there must hold: a stale or tampered one is refused even
    // on calls that anyone may make, so the client learns of it at once. The
    // credential test answers wrong names and passwords itself.
    const bool refused = route->access == Access::CredentialTest
                             ? call.auth.state != AuthState::Valid &&
                                   call.auth.state != AuthState::UnknownUser &&
                                   call.auth.state != AuthState::WrongPassword
                             : (header || route->access == Access::User) && !call.loggedIn();
    if (refused) return refusal(401, call.auth.reason);

    // These come after authentication, so a bad header wins with a 401 over these 400s.
    if (inBody && !query->empty())
        return refusal(400, "the parameters of a POST belong in its form body, not in the query");
    // rfind at position 0 is a prefix test, so "application/x-www-form-urlencoded; charset=UTF-8"
    // passes. An empty body skips the test.
    if (inBody && !request.body.empty() &&
        request.contentType.rfind("application/x-www-form-urlencoded", 0) != 0)
        return refusal(400, "a POST body must be application/x-www-form-urlencoded");
    // GET handlers see the query and POST handlers see the form body; the other source has been
    // refused when non-empty, or was never read.
    call.parameters = inBody ? std::move(form) : std::move(*query);

    return (this->*route->handler)(call);
}

// Opens the token with the service's private key, refuses with a 400 when it cannot be opened or
// is not valid UTF-8, and only then logs the opened text into the record.
std::optional<std::string> ApiService::openSealedField(ApiCall& call, const std::string& name,
                                                       const std::string& token,
                                                       SiteReply* reply) const {
    std::string why;
    auto opened = openSealedToken(privateKey_, token, &why);
    if (!opened) {
        *reply = refusal(400, fmt::format("the sealed field \"{}\" could not be opened: {}", name, why));
        return std::nullopt;
    }
    if (!isValidUtf8(*opened)) {
        *reply = refusal(400, fmt::format("the sealed field \"{}\" is not UTF-8 text", name));
        return std::nullopt;
    }
    if (call.record) call.record->sealedFields.emplace_back(name, *opened);
    return opened;
}

}  // namespace demosite
