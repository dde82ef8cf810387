#pragma once
// The site server's REST interface under the API prefix: pages of cards,
// categories, the user's tags and categories, saved pages and the home page,
// favourites with notes and tags, the credential test, registration, password
// reminder, profile and submissions, each answered in the XML the client reads.
//
// Every request is checked in this order: path, method, authentication header,
// parameters, then the action. Refusals are XML replies holding success 0 and a
// message: 400 malformed input, 401 missing or failing credentials, 404 unknown
// path or record, 405 wrong method. Mistakes a user can fix (a name already
// taken) are 200 replies with success 0 and a message for the screen.
// Called concurrently from the request threads; keeps no state between calls.

#include <openssl/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tools/demo-site/RequestAuthenticator.h"
#include "tools/demo-site/RequestRecord.h"
#include "tools/demo-site/SiteDatabase.h"
#include "tools/demo-site/SiteExchange.h"

namespace demosite {

struct ApiCall;

class ApiService final {
public:
    struct Clock {
        std::function<std::int64_t()> secondsSinceStart;  // ages the catalogue
        std::function<std::int64_t()> now;                // seconds since 1970
    };

    // `siteUrl` ends in "/"; card links are made under it.
    ApiService(SiteDatabase& database, EVP_PKEY* privateKey, std::string siteUrl, Clock clock);

    // `record`, when given, receives what was seen (test mode only).
    SiteReply handle(const SiteRequest& request, RequestRecord* record) const;

private:
    SiteReply cards(ApiCall& call) const;
    SiteReply categories(ApiCall& call) const;
    SiteReply userTags(ApiCall& call) const;
    SiteReply userCategories(ApiCall& call) const;
    SiteReply setFavorite(ApiCall& call) const;
    SiteReply setNotesTags(ApiCall& call) const;

    SiteReply savedPages(ApiCall& call) const;
    SiteReply createSavedPage(ApiCall& call) const;
    SiteReply renameSavedPage(ApiCall& call) const;
    SiteReply deleteSavedPage(ApiCall& call) const;
    SiteReply homepage(ApiCall& call) const;
    SiteReply makeHomepage(ApiCall& call) const;
    SiteReply clearHomepage(ApiCall& call) const;

    SiteReply testLogin(ApiCall& call) const;
    SiteReply forgotPassword(ApiCall& call) const;
    SiteReply profile(ApiCall& call) const;
    SiteReply updateProfile(ApiCall& call) const;
    SiteReply registerAccount(ApiCall& call) const;
    SiteReply submissions(ApiCall& call) const;

    // Opens a sealed form field (a password); nullopt with a refusal in `reply`.
    std::optional<std::string> openSealedField(ApiCall& call, const std::string& name,
                                               const std::string& token, SiteReply* reply) const;

    using Handler = SiteReply (ApiService::*)(ApiCall&) const;
    enum class Access { Public, User, CredentialTest };
    struct Route;
    static const std::vector<Route>& routes();

    SiteDatabase& database_;
    EVP_PKEY* privateKey_ = nullptr;
    RequestAuthenticator authenticator_;
    std::string siteUrl_;
    Clock clock_;
};

}  // namespace demosite
