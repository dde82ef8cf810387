/*
 * Implements the client for the site server's XML API. It keeps one process-wide instance and a
 * request serializer that carries the stored credentials, and it has one method per server call.
 * Each call checks that it was given both blocks, builds its path and parameters, and passes a
 * success/failure block pair to the manager's GET, POST or DELETE. Replies complete on the
 * client's own serial queue. There a fresh reader parses the XML and a per-call decision picks the
 * one caller block to run, which is then posted to the main queue. A redirect that would carry
 * credentials or a body is refused unless the redirect policy allows that hop.
 */
#include "common/QDQuindaraAPIClient.h"

#include <fmt/format.h>

#include <mutex>

#include "common/QDCardSource.h"
#include "common/QDEncrypter.h"
#include "common/QDError.h"
#include "common/QDFavoritesManager.h"
#include "common/QDLatestParserDelegate.h"
#include "common/QDProfileParserDelegate.h"
#include "common/QDRequestSerializer.h"
#include "common/QDSavedPagesParserDelegate.h"
#include "common/QDSort.h"
#include "common/QDStringListParserDelegate.h"
#include "common/QDSubmissionsParserDelegate.h"
#include "common/QDSuccessParserDelegate.h"
#include "common/QDTimePeriod.h"
#include "common/QDValidLoginParserDelegate.h"
#include "networking/http/NKXMLParserResponseSerializer.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/NSXMLParser.h"
#include "platform/foundation/URLRedirectPolicy.h"
#include "platform/foundation/Value.h"

namespace {

using Failure = QDQuindaraAPIClient::Failure;
using SuccessBlock = NKHTTPRequestOperation::SuccessBlock;
using FailureBlock = NKHTTPRequestOperation::FailureBlock;

// Holds the lazily made shared client. The mutex serializes creation, lookup and the test reset.
struct SharedClient {
    std::mutex lock;
    QDQuindaraAPIClientPtr client;
};

SharedClient& shared() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static auto* instance = new SharedClient;
    return *instance;
}

// Posts asynchronously, so a block never runs inside the caller's own frame, even when the caller
// is already on the main thread.
void onMain(dispatch_block_t block) { dispatch_async(dispatch_get_main_queue(), std::move(block)); }

// Captures both the failure block and the error by value, so they stay alive until the main queue
// runs the block.
void failOnMain(const Failure& failure, std::shared_ptr<NSError> error) {
    onMain([failure, error = std::move(error)] { failure(error); });
}

// Code 0 everywhere: only the domain tells these local failures apart.
std::shared_ptr<NSError> localError(const char* domain) { return NSError::errorWithDomain(domain, 0); }

// Raises before any request is built, so a missing block fails at the call itself and not later,
// when the reply arrives.
void requireBlocks(bool hasSuccess, const Failure& failure) {
    if (!hasSuccess || !failure)
        NSException::raise(NSInvalidArgumentException, "QDQuindaraAPIClient: both blocks are required");
}

// The operation's two blocks for one call. On the reply queue the reply is
// parsed by a new reader; `decide` then turns the reader into the one block
// to run on the main queue. A reply that does not parse fails with the
// parser's error, or with `parseFailure` when the call has its own.
template <typename Reader, typename Make, typename Decide>
std::pair<SuccessBlock, FailureBlock> replyBlocks(Make make, Decide decide, Failure failure,
                                                 std::shared_ptr<NSError> parseFailure = nullptr) {
    // Runs on successCallbackQueue_, the completion queue set in HTTPRequestOperationWithRequest,
    // so parsing stays off the main thread.
    SuccessBlock success = [make, decide, failure, parseFailure](const std::shared_ptr<NKHTTPRequestOperation>&,
                                                                 const Value& responseObject) {
        auto parser = responseObject.objectAs<NSXMLParser>();
        // An empty answer reads as an empty document, which does not parse.
        if (!parser) parser = std::make_shared<NSXMLParser>(NSData());
        // A new reader for each reply: readers gather state while they parse, so one must never be
        // shared between two responses.
        std::shared_ptr<Reader> reader = make();
        parser->setDelegate(reader);
        // A failed parse ends the call here, so decide never sees a half-read reader.
        if (!parser->parse()) {
            // When given, parseFailure replaces the parser's own error. For example,
            // createSavedPage reports QDSavedPageErrorDomain for any reply it cannot read.
            failOnMain(failure, parseFailure ? parseFailure : parser->parserError());
            return;
        }
        // decide itself runs on the reply queue and may do work there first (cardsFromSource marks
        // favourites); only the block it returns goes to the main queue.
        onMain(decide(*reader));
    };
    // Transport and HTTP errors reach the caller's failure block unchanged, on the main queue.
    FailureBlock fail = [failure](const std::shared_ptr<NKHTTPRequestOperation>&,
                                  const std::shared_ptr<NSError>& error) { failOnMain(failure, error); };
    return {std::move(success), std::move(fail)};
}

// Default factory for readers whose constructors take no arguments.
template <typename Reader>
std::shared_ptr<Reader> makeReader() {
    return std::make_shared<Reader>();
}

// The reply's success flag, whatever it says.
std::pair<SuccessBlock, FailureBlock> flagBlocks(QDQuindaraAPIClient::Flag success, Failure failure) {
    // Both YES and NO go to the success block; only transport errors and parse errors reach
    // failure.
    return replyBlocks<QDSuccessParserDelegate>(
        makeReader<QDSuccessParserDelegate>,
        [success](QDSuccessParserDelegate& reader) -> dispatch_block_t {
            return [success, flag = reader.success()] { success(flag); };
        },
        std::move(failure));
}

// The reply's success flag; NO is a failure worded by the server.
std::pair<SuccessBlock, FailureBlock> confirmationBlocks(QDQuindaraAPIClient::Done success, Failure failure) {
    return replyBlocks<QDSuccessParserDelegate>(
        makeReader<QDSuccessParserDelegate>,
        [success, failure](QDSuccessParserDelegate& reader) -> dispatch_block_t {
            // On YES, the caller's Done block is posted exactly as it was given.
            if (reader.success()) return success;
            // The server's message is lower-cased and becomes the error's text.
            auto error = QDError::errorWithMessage(NSString::lowercaseString(reader.message()));
            return [failure, error] { failure(error); };
        },
        failure);
}

std::pair<SuccessBlock, FailureBlock> stringBlocks(const std::string& container, QDQuindaraAPIClient::Strings success,
                                                   Failure failure) {
    // The reader is built with the name of the element that holds the list, so the same reader
    // type serves every list reply.
    return replyBlocks<QDStringListParserDelegate>(
        [container] { return std::make_shared<QDStringListParserDelegate>(container); },
        [success](QDStringListParserDelegate& reader) -> dispatch_block_t {
            return [success, strings = reader.strings()] { success(strings); };
        },
        std::move(failure));
}

// The one saved page of a reply.
std::pair<SuccessBlock, FailureBlock> onePageBlocks(QDQuindaraAPIClient::SavedPage success, Failure failure,
                                                   std::shared_ptr<NSError> parseFailure = nullptr) {
    return replyBlocks<QDSavedPagesParserDelegate>(
        makeReader<QDSavedPagesParserDelegate>,
        [success, failure](QDSavedPagesParserDelegate& reader) -> dispatch_block_t {
            // Zero pages and several pages both fail with QDNotOneResultErrorDomain; only exactly
            // one page reaches success.
            if (reader.savedPages().size() != 1) {
                auto error = localError(QDNotOneResultErrorDomain);
                return [failure, error] { failure(error); };
            }
            return [success, page = reader.savedPages().front()] { success(page); };
        },
        failure, std::move(parseFailure));
}

// Writes an unsigned id in decimal for a path segment, so 42 becomes "42".
std::string decimal(uint64_t number) { return fmt::format("{}", number); }

// Whether a redirect of `request` would carry what is for the site alone:
// the sealed credentials, or a body (the account calls' details).
bool carriesCredentialsOrBody(const std::shared_ptr<NSURLRequest>& request) {
    // Without a request there is nothing to protect, so the redirect is let through.
    if (!request) return false;
    const std::string& method = request->HTTPMethod();
    // Any method other than GET or HEAD counts even with no body, so a bodyless POST or DELETE is
    // guarded as well.
    return request->valueForHTTPHeaderField(QDAuthenticationHeaderField) || request->HTTPBody() ||
           request->HTTPBodyStream() || (method != "GET" && method != "HEAD");
}

}  // namespace

// The first call wins: once the client exists, any later base URL is ignored.
QDQuindaraAPIClientPtr QDQuindaraAPIClient::sharedClientWithBaseUrl(const std::string& baseUrl) {
    auto& s = shared();
    std::lock_guard guard(s.lock);
    if (!s.client) s.client = std::make_shared<QDQuindaraAPIClient>(NSURL::URLWithString(baseUrl));
    return s.client;
}

QDQuindaraAPIClientPtr QDQuindaraAPIClient::sharedClient() {
    auto& s = shared();
    std::lock_guard guard(s.lock);
    // Calling this before sharedClientWithBaseUrl raises, rather than making a client that has no
    // base URL.
    if (!s.client)
        NSException::raise(NSInternalInconsistencyException,
                           "QDQuindaraAPIClient: sharedClientWithBaseUrl must run before sharedClient");
    return s.client;
}

// Empties the slot so the next sharedClientWithBaseUrl builds a new client; anyone already holding
// the old pointer keeps it.
void QDQuindaraAPIClient::resetSharedClientForTesting() {
    auto& s = shared();
    std::lock_guard guard(s.lock);
    s.client.reset();
}

// The same serializer is also stored in serializer_, so that setUsername can reach it later.
QDQuindaraAPIClient::QDQuindaraAPIClient(std::shared_ptr<NSURL> baseURL)
    : NKHTTPRequestOperationManager(baseURL),
      configuredBaseURL_(baseURL),
      successCallbackQueue_(dispatch_queue_create("apiSuccess", DISPATCH_QUEUE_SERIAL)),
      serializer_(std::make_shared<QDRequestSerializer>(baseURL)) {
    // Replies are delivered as XML parsers, which is the responseObject that replyBlocks expects.
    setResponseSerializer(NKXMLParserResponseSerializer::serializer());
    setRequestSerializer(serializer_);
    // Every request made through this serializer asks for XML.
    serializer_->setValue("application/xml", "Accept");
}

void QDQuindaraAPIClient::setUsername(std::optional<std::string> username, std::optional<std::string> password) {
    // Credentials are kept only as a full pair. A user name without a password, or a password
    // without a name, clears both, so requests never carry half a login.
    if (!username || !password) {
        username.reset();
        password.reset();
    }
    serializer_->setUsername(std::move(username));
    serializer_->setPassword(std::move(password));
}

Value QDQuindaraAPIClient::requestDictionaryFromQDQueryParameters(const std::vector<QDQueryParameterPtr>& parameters) {
    // No parameters at all gives an empty Value instead of an empty dictionary.
    if (parameters.empty()) return Value();
    Value dictionary = Value::dictionary();
    for (const auto& parameter : parameters) {
        if (!parameter) continue;
        auto name = parameter->name();
        if (!name) continue;  // the abstract base names nothing
        auto value = parameter->value();
        // A named parameter that has no value still gets its key, holding an empty Value.
        dictionary.set(*name, value ? Value(*value) : Value());
    }
    return dictionary;
}

std::shared_ptr<NKHTTPRequestOperation> QDQuindaraAPIClient::HTTPRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, SuccessBlock success, FailureBlock failure) {
    auto operation = NKHTTPRequestOperationManager::HTTPRequestOperationWithRequest(request, std::move(success),
                                                                                    std::move(failure));
    // Every operation completes on the client's serial queue, so reply handling runs one at a time
    // and off the main thread.
    operation->setCompletionQueue(successCallbackQueue_);
    // A weak pointer, so the redirect block stored on the operation does not keep that operation
    // alive.
    std::weak_ptr<NKHTTPRequestOperation> weakOperation = operation;
    operation->setRedirectResponseBlock(
        [weakOperation](NSURLConnection& connection, const std::shared_ptr<NSURLRequest>& next,
                        const std::shared_ptr<NSURLResponse>& redirectResponse) -> std::shared_ptr<NSURLRequest> {
            // The request being redirected is still the connection's current one.
            const auto redirected = connection.currentRequest();
            // A redirect where neither the old request nor the new one carries credentials or a
            // body is followed without any check.
            if (!next || !redirectResponse || !(carriesCredentialsOrBody(redirected) || carriesCredentialsOrBody(next)))
                return next;
            const auto from = redirectResponse->URL();
            // A hop that the shared redirect policy allows is followed even when it carries
            // credentials.
            if (from && next->URL() && URLRedirectIsAllowed(*from, *next->URL())) return next;
            // Sealed credentials, passwords and account details are for this
            // server alone, and only its answer counts as the site's.
            connection.cancel();
            // The operation may already be gone; in that case only the cancel takes effect and no
            // failure is reported.
            if (auto operation = weakOperation.lock()) operation->didFailWithError(connection, URLRedirectRefusedError(from));
            // Returning null tells the connection not to follow the redirect.
            return nullptr;
        });
    return operation;
}

void QDQuindaraAPIClient::cardsFromSource(int cardSource, int timePeriod, int sort,
                                          const std::vector<QDQueryParameterPtr>& query, int page, Cards success,
                                          Failure failure) {
    requireBlocks(bool(success), failure);
    // Turns the source, period and sort numbers into their API strings; page 2 ends the path in
    // "/2".
    const std::string path = fmt::format("cards/{}/{}/{}/{}", QDCardSource::apiStringForCardSourceType(cardSource),
                                         QDTimePeriod::apiStringForTimePeriodType(timePeriod),
                                         QDSort::apiStringForSortType(sort), page);
    auto [ok, fail] = replyBlocks<QDLatestParserDelegate>(
        makeReader<QDLatestParserDelegate>,
        [success](QDLatestParserDelegate& reader) -> dispatch_block_t {
            // The page's favourites are in place before anyone sees its cards.
            QDFavoritesManager::sharedInstance()->markFavorites(reader.favoriteCardIds(),
                                                                reader.nonFavoriteCardIds());
            // Cards and count are copied out of the reader into the block, so they outlive the
            // reader.
            return [success, cards = reader.cards(), count = reader.cardCount()] { success(cards, count); };
        },
        std::move(failure));
    // The filters go out as the GET's parameters; an empty filter list sends none.
    GET(path, requestDictionaryFromQDQueryParameters(query), std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::categoriesSuccess(Strings success, Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = stringBlocks("categories", std::move(success), std::move(failure));
    GET("categories", Value(), std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::userTagsSuccess(Strings success, Failure failure) {
    requireBlocks(bool(success), failure);
    // User tags come from the "user_tags" path but are read from a "tags" container.
    auto [ok, fail] = stringBlocks("tags", std::move(success), std::move(failure));
    GET("user_tags", Value(), std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::userCategoriesSuccess(Strings success, Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = stringBlocks("categories", std::move(success), std::move(failure));
    GET("user_categories", Value(), std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::savedPagesSuccess(SavedPages success, Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = replyBlocks<QDSavedPagesParserDelegate>(
        makeReader<QDSavedPagesParserDelegate>,
        [success](QDSavedPagesParserDelegate& reader) -> dispatch_block_t {
            // The pages and the homepage come together from a single reply.
            return [success, pages = reader.savedPages(), homepage = reader.homepage()] { success(pages, homepage); };
        },
        std::move(failure));
    GET("saved_pages", Value(), std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::homepageSuccess(SavedPage success, Failure failure) {
    requireBlocks(bool(success), failure);
    // The homepage reply must hold exactly one page.
    auto [ok, fail] = onePageBlocks(std::move(success), std::move(failure));
    GET("homepage", Value(), std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::createSavedPage(const QDCardListDescription& description, SavedPage success,
                                          Failure failure) {
    requireBlocks(bool(success), failure);
    Value parameters = Value::dictionary();
    // The list description is sent as one JSON text. A missing forced title is sent as an empty
    // string.
    parameters.set("search_params", Value(description.toJsonString()));
    parameters.set("title", Value(description.forcedTitle().value_or("")));
    // Any reply that cannot be read fails with QDSavedPageErrorDomain instead of the parser's
    // error.
    auto [ok, fail] = onePageBlocks(std::move(success), std::move(failure), localError(QDSavedPageErrorDomain));
    POST("saved_pages", parameters, std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::updateTitle(const std::string& title, const QDSavedPage& savedPage, Done success,
                                      Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = confirmationBlocks(std::move(success), std::move(failure));
    // The page id goes into the path in decimal. If the server refuses the rename, the call fails
    // with the server's own message.
    POST("saved_page/" + decimal(savedPage.pageId()), Value::dictionary({{"title", Value(title)}}), std::move(ok),
         std::move(fail));
}

void QDQuindaraAPIClient::deleteSavedPage(const QDSavedPage& savedPage, Done success, Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = confirmationBlocks(std::move(success), std::move(failure));
    DELETE("saved_page/" + decimal(savedPage.pageId()), Value(), std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::makeHomepage(const QDSavedPagePtr& savedPage, Done success, Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = confirmationBlocks(std::move(success), std::move(failure));
    // No page means clearing the homepage with DELETE; otherwise the page id is POSTed.
    if (!savedPage) {
        DELETE("homepage", Value(), std::move(ok), std::move(fail));
        return;
    }
    POST("homepage", Value::dictionary({{"page_id", Value(static_cast<int64_t>(savedPage->pageId()))}}),
         std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::setFavorite(bool favorite, QDCardId cardId, Flag success, Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = flagBlocks(std::move(success), std::move(failure));
    // favorited is sent as the text "1" or "0", not as a boolean value.
    POST("card/" + decimal(cardId) + "/favorite", Value::dictionary({{"favorited", Value(favorite ? "1" : "0")}}),
         std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::setNotes(const std::optional<std::string>& notes, QDCardId cardId, Flag success,
                                   Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = flagBlocks(std::move(success), std::move(failure));
    // Notes and tags share the notes_tags endpoint. Each call sends only its own field, and an
    // absent text is sent as an empty string.
    POST("card/" + decimal(cardId) + "/notes_tags", Value::dictionary({{"notes", Value(notes.value_or(""))}}),
         std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::setTags(const std::optional<std::string>& tags, QDCardId cardId, Flag success,
                                  Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = flagBlocks(std::move(success), std::move(failure));
    POST("card/" + decimal(cardId) + "/notes_tags", Value::dictionary({{"tags", Value(tags.value_or(""))}}),
         std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::testUsername(const std::string& username, const std::string& password, Flag success,
                                       Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = replyBlocks<QDValidLoginParserDelegate>(
        makeReader<QDValidLoginParserDelegate>,
        [success](QDValidLoginParserDelegate& reader) -> dispatch_block_t {
            return [success, valid = reader.valid()] { success(valid); };
        },
        failure);
    // Its own serializer: the candidate credentials, sealed against the base
    // URL as the manager resolves paths, and none of the client's fields.
    auto URL = NSURL::URLWithString("test_login", baseURL());
    auto serializer = std::make_shared<QDRequestSerializer>(baseURL());
    serializer->setUsername(username);
    serializer->setPassword(password);
    std::shared_ptr<NSError> error;
    // The path is resolved against the base URL first, so the serializer receives an absolute
    // string.
    auto request = URL ? serializer->requestWithMethod("GET", URL->absoluteString(), Value(), &error) : nullptr;
    if (!request) {
        // If the serializer gave no error of its own, a missing URL or request is reported as
        // NSURLErrorBadURL on the main queue.
        failOnMain(failure, error ? error : NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadURL));
        return;
    }
    // The operation is built and queued here instead of through GET. It still goes through
    // HTTPRequestOperationWithRequest, so the completion queue and the redirect guard apply to it.
    operationQueue()->addOperation(HTTPRequestOperationWithRequest(request, std::move(ok), std::move(fail)));
}

void QDQuindaraAPIClient::forgotPassword(const std::string& email, Done success, Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = confirmationBlocks(std::move(success), std::move(failure));
    POST("forgot_password", Value::dictionary({{"email", Value(email)}}), std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::getProfileSuccess(Profile success, Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = replyBlocks<QDProfileParserDelegate>(
        makeReader<QDProfileParserDelegate>,
        [success, failure](QDProfileParserDelegate& reader) -> dispatch_block_t {
            // A reply whose success text is "0" fails with QDReplyFailedErrorDomain, even though
            // its XML parsed.
            if (!reader.success()) {
                auto error = localError(QDReplyFailedErrorDomain);
                return [failure, error] { failure(error); };
            }
            return [success, profile = reader.profile()] { success(profile); };
        },
        failure);
    GET("profile", Value(), std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::updateProfile(const QDProfile& profile, Done success, Failure failure) {
    requireBlocks(bool(success), failure);
    Value parameters = Value::dictionary();
    // Both flags are always sent; the e-mail and the password are sent only when they are
    // non-empty.
    parameters.set("public_favorites", Value(profile.publicFavorites()));
    parameters.set("email_me", Value(profile.emailMe()));
    const auto email = profile.email();
    if (email && !email->empty()) {
        // An invalid address fails locally, before any request is made.
        if (!QDProfile::isValidEmailAddress(email)) {
            failOnMain(failure, localError(QDBadEmailErrorDomain));
            return;
        }
        parameters.set("email", Value(*email));
    }
    const auto password = profile.password();
    if (password && !password->empty()) {
        // The shared encrypter seals the password before it is added to the parameters.
        auto sealed = QDEncrypter::sharedInstance()->encryptString(*password);
        if (!sealed) {
            // Never send a password in clear, and never drop it silently.
            failOnMain(failure, QDError::errorWithMessage("your password could not be sent securely"));
            return;
        }
        parameters.set("password", Value(*sealed));
    }
    // A refused change is a failure the user must see, not a quiet NO.
    auto [ok, fail] = confirmationBlocks(std::move(success), std::move(failure));
    POST("profile", parameters, std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::registerProfile(const QDProfile& profile, Done success, Failure failure) {
    requireBlocks(bool(success), failure);
    // Each getter returns a copy, so every field that is checked below is exactly the value that
    // is sent, even if the profile changes meanwhile.
    const auto email = profile.email();
    const auto password = profile.password();
    const auto username = profile.username();
    const char* problem = nullptr;
    // Checks run in the order e-mail, password, user name, and only the first problem found is
    // reported.
    if (!QDProfile::isValidEmailAddress(email))
        problem = "please enter a valid email address";
    else if (!password || password->empty())
        problem = "please enter a valid email password";
    else if (!username || username->empty())
        problem = "please enter a valid email username";
    if (problem) {
        failOnMain(failure, QDError::errorWithMessage(problem));
        return;
    }
    // The password is sealed only after every check has passed.
    auto sealed = QDEncrypter::sharedInstance()->encryptString(*password);
    if (!sealed) {
        failOnMain(failure, QDError::errorWithMessage("your password could not be sent securely"));
        return;
    }
    Value parameters = Value::dictionary();
    parameters.set("username", Value(*username));
    parameters.set("email", Value(*email));
    parameters.set("password", Value(*sealed));
    auto [ok, fail] = confirmationBlocks(std::move(success), std::move(failure));
    POST("register", parameters, std::move(ok), std::move(fail));
}

void QDQuindaraAPIClient::getSubmissionsSuccess(Submissions success, Failure failure) {
    requireBlocks(bool(success), failure);
    auto [ok, fail] = replyBlocks<QDSubmissionsParserDelegate>(
        makeReader<QDSubmissionsParserDelegate>,
        [success, failure](QDSubmissionsParserDelegate& reader) -> dispatch_block_t {
            // As in getProfileSuccess, a parsed reply that reports failure fails with
            // QDReplyFailedErrorDomain.
            if (!reader.success()) {
                auto error = localError(QDReplyFailedErrorDomain);
                return [failure, error] { failure(error); };
            }
            return [success, submissions = reader.submissions()] { success(submissions); };
        },
        failure);
    GET("submissions", Value(), std::move(ok), std::move(fail));
}
