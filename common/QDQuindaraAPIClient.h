#pragma once
// The one client of the site server's REST interface: card pages, categories
// and the user's tags and categories, saved searches and the home page,
// favourites with notes and tags, the credential test, the password reminder,
// the profile, registration and submissions. Every call sends one request
// (unless a local check fails first) through the operation manager with paths
// relative to the base URL and the header "Accept: application/xml", sealed
// with the user's credentials while they are set (QDRequestSerializer).
//
// Threads and order:
// 1. Calls are made on the main thread and return at once.
// 2. Every operation completes on the client's serial queue "apiSuccess",
//    where a new reply reader parses the reply; replies are read one at a
//    time, in completion order. A card page marks its favourites in the
//    shared favourites manager there, before its cards are handed on.
// 3. Each call ends in exactly one of the caller's two blocks, always queued
//    on the main queue, also when a local check fails. Both blocks are
//    required (an empty one raises NSInvalidArgumentException at the call).
// Failures: transport, status and content-type errors of the HTTP stack
// unchanged; a reply the XML parser rejects as the parser's error; the local
// errors of each call as listed below (code 0, no user information).
//
// A request that carries the authentication header or a body (the account
// calls: login test, registration, profile and password changes) follows a
// redirect only as URLRedirectPolicy.h allows (same origin, never down to
// plain http); any other redirect of it fails the call with that file's error, and
// nothing is sent there. Other requests follow redirects freely. Made once at start-up
// (sharedClientWithBaseUrl) and kept for the whole run; other instances (for
// tests) are made with make_shared.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/QDCard.h"
#include "common/QDCardListDescription.h"
#include "common/QDProfile.h"
#include "common/QDQueryParameter.h"
#include "common/QDSavedPage.h"
#include "common/QDSubmissions.h"
#include "networking/http/NKHTTPRequestOperationManager.h"
#include "platform/foundation/Dispatch.h"

class NSError;
class NSURL;
class QDRequestSerializer;

// Domains of the client's local errors.
inline constexpr const char* QDNotOneResultErrorDomain = "didn't get 1 result";
inline constexpr const char* QDSavedPageErrorDomain = "error";
inline constexpr const char* QDBadEmailErrorDomain = "bad email";
inline constexpr const char* QDReplyFailedErrorDomain = "";

class QDQuindaraAPIClient final : public NKHTTPRequestOperationManager {
public:
    using Failure = std::function<void(const std::shared_ptr<NSError>& error)>;
    using Done = std::function<void()>;
    using Flag = std::function<void(bool flag)>;
    using Cards = std::function<void(const std::vector<QDCardPtr>& cards, int32_t cardCount)>;
    using Strings = std::function<void(const std::vector<std::string>& strings)>;
    using SavedPages = std::function<void(const std::vector<QDSavedPagePtr>& savedPages, const QDSavedPagePtr& homepage)>;
    using SavedPage = std::function<void(const QDSavedPagePtr& savedPage)>;
    using Profile = std::function<void(const QDProfilePtr& profile)>;
    using Submissions = std::function<void(const QDSubmissionsPtr& submissions)>;

    // The shared client: made from the URL text on the first call; later
    // calls return it and ignore their argument.
    static std::shared_ptr<QDQuindaraAPIClient> sharedClientWithBaseUrl(const std::string& baseUrl);
    // The shared client; raises NSInternalInconsistencyException before
    // sharedClientWithBaseUrl() has made it.
    static std::shared_ptr<QDQuindaraAPIClient> sharedClient();
    // Forgets the shared client so that the next call makes it again (tests).
    static void resetSharedClientForTesting();

    // A client of the server at `baseURL` (the manager adds a final "/" to a
    // base with a path; the request serializer cuts paths against `baseURL`
    // exactly as given).
    explicit QDQuindaraAPIClient(std::shared_ptr<NSURL> baseURL);

    // Keeps both, or clears both when either is missing; requests built from
    // now on carry, or stop carrying, the authentication header.
    void setUsername(std::optional<std::string> username, std::optional<std::string> password);
    std::shared_ptr<QDRequestSerializer> authenticatingSerializer() const { return serializer_; }
    const dispatch_queue_t& successCallbackQueue() const { return successCallbackQueue_; }

    // name -> value of each parameter, a later one replacing an earlier one of
    // the same name; a null Value for no parameters.
    static Value requestDictionaryFromQDQueryParameters(const std::vector<QDQueryParameterPtr>& parameters);

    // Completes on successCallbackQueue(), and refuses the redirects above.
    std::shared_ptr<NKHTTPRequestOperation> HTTPRequestOperationWithRequest(
        const std::shared_ptr<NSURLRequest>& request, SuccessBlock success, FailureBlock failure) override;

    // GET "cards/<source>/<period>/<sort>/<page>" (pages counted from 1) with
    // the query parameters; the cards and the total count.
    void cardsFromSource(int cardSource, int timePeriod, int sort, const std::vector<QDQueryParameterPtr>& query,
                         int page, Cards success, Failure failure);
    // GET "categories", "user_tags", "user_categories".
    void categoriesSuccess(Strings success, Failure failure);
    void userTagsSuccess(Strings success, Failure failure);
    void userCategoriesSuccess(Strings success, Failure failure);
    // GET "saved_pages": the pages and the home page among them (or none).
    void savedPagesSuccess(SavedPages success, Failure failure);
    // GET "homepage": the one home page; QDNotOneResultErrorDomain unless the
    // reply holds exactly one page.
    void homepageSuccess(SavedPage success, Failure failure);
    // POST "saved_pages" with "search_params" (the saved-search text) and
    // "title" (the forced title, "" when none): the page made. A reply that
    // does not parse fails in QDSavedPageErrorDomain; one without exactly one
    // page in QDNotOneResultErrorDomain.
    void createSavedPage(const QDCardListDescription& description, SavedPage success, Failure failure);
    // The saved-page changes end in `success` only when the server confirms
    // them: a reply flag NO fails with a QDError holding the server's message
    // in lower case, so no caller shows a refused change as made.
    // POST "saved_page/<id>" with "title".
    void updateTitle(const std::string& title, const QDSavedPage& savedPage, Done success, Failure failure);
    // DELETE "saved_page/<id>".
    void deleteSavedPage(const QDSavedPage& savedPage, Done success, Failure failure);
    // POST "homepage" with "page_id", or DELETE "homepage" for no page.
    void makeHomepage(const QDSavedPagePtr& savedPage, Done success, Failure failure);
    // POST "card/<id>/favorite" with "favorited" 1 or 0: the reply's flag.
    void setFavorite(bool favorite, QDCardId cardId, Flag success, Failure failure);
    // POST "card/<id>/notes_tags" with "notes" or "tags" ("" for none): the reply's flag.
    void setNotes(const std::optional<std::string>& notes, QDCardId cardId, Flag success, Failure failure);
    void setTags(const std::optional<std::string>& tags, QDCardId cardId, Flag success, Failure failure);
    // GET "test_login" sealed with the candidate credentials (not the kept
    // ones) against the manager's base URL, without the client's "Accept"
    // field: whether the server accepts them. A refused login is NO, not a failure.
    void testUsername(const std::string& username, const std::string& password, Flag success, Failure failure);
    // POST "forgot_password" with "email"; a reply flag NO fails with a
    // QDError holding the server's message in lower case.
    void forgotPassword(const std::string& email, Done success, Failure failure);
    // GET "profile"; a reply that says it failed ends in QDReplyFailedErrorDomain.
    void getProfileSuccess(Profile success, Failure failure);
    // POST "profile" with "public_favorites" and "email_me" (1 or 0), "email"
    // when not empty (an invalid one fails in QDBadEmailErrorDomain without a
    // request) and "password" sealed when not empty. A reply flag NO (the
    // change was refused) fails with a QDError holding the server's message
    // in lower case. A password that cannot be sealed fails with a QDError
    // and nothing is sent.
    void updateProfile(const QDProfile& profile, Done success, Failure failure);
    // Checks the e-mail address, the password and the user name in that order
    // (a QDError for the first that fails, no request), then POST "register"
    // with "username", "email" and "password" (sealed, or a QDError and no
    // request when it cannot be); a reply flag NO fails with a QDError holding
    // the server's message in lower case.
    void registerProfile(const QDProfile& profile, Done success, Failure failure);
    // GET "submissions"; a reply without its "posts" ends in QDReplyFailedErrorDomain.
    void getSubmissionsSuccess(Submissions success, Failure failure);

private:
    std::shared_ptr<NSURL> configuredBaseURL_;
    dispatch_queue_t successCallbackQueue_;
    std::shared_ptr<QDRequestSerializer> serializer_;
};

using QDQuindaraAPIClientPtr = std::shared_ptr<QDQuindaraAPIClient>;
