/*
 * Builds on the base serializer: it makes the request first, and sealing only adds one header, so
 * a request it returns without a URL comes back untouched. The credentials and base URL sit behind
 * one mutex. requestWithMethod copies both credentials together, cuts the request's path against
 * the base URL and hands all three to the shared encrypter.
 */
#include "common/QDRequestSerializer.h"

#include "common/QDEncrypter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"

QDRequestSerializer::QDRequestSerializer(std::shared_ptr<NSURL> baseURL) : baseURL_(std::move(baseURL)) {}

std::optional<std::string> QDRequestSerializer::username() const {
    std::lock_guard guard(lock_);
    return username_;
}

void QDRequestSerializer::setUsername(std::optional<std::string> username) {
    std::lock_guard guard(lock_);
    username_ = std::move(username);
}

std::optional<std::string> QDRequestSerializer::password() const {
    std::lock_guard guard(lock_);
    return password_;
}

void QDRequestSerializer::setPassword(std::optional<std::string> password) {
    std::lock_guard guard(lock_);
    password_ = std::move(password);
}

std::shared_ptr<NSURL> QDRequestSerializer::baseURL() const {
    std::lock_guard guard(lock_);
    return baseURL_;
}

void QDRequestSerializer::setBaseURL(std::shared_ptr<NSURL> baseURL) {
    std::lock_guard guard(lock_);
    baseURL_ = std::move(baseURL);
}

std::string QDRequestSerializer::requestPathForURL(const NSURL& URL) const {
    const auto base = baseURL();
    // With no base URL, or one with empty text, the whole absolute URL text is the sealed path.
    if (!base || base->absoluteString().empty()) return URL.absoluteString();
    return NSString::stringByReplacingOccurrencesOfString(URL.absoluteString(), base->absoluteString(), "");
}

std::shared_ptr<NSMutableURLRequest> QDRequestSerializer::requestWithMethod(const std::string& method,
                                                                            const std::string& URLString,
                                                                            const Value& parameters,
                                                                            std::shared_ptr<NSError>* error) {
    auto request = NKHTTPRequestSerializer::requestWithMethod(method, URLString, parameters, error);
    if (!request || !request->URL()) return request;
    std::optional<std::string> username;
    std::optional<std::string> password;
    {
        // Both are copied under one lock, so a login running on another thread cannot pair one
        // user's name with another user's password.
        std::lock_guard guard(lock_);
        username = username_;
        password = password_;
    }
    // Either one missing leaves the request unsealed; the serializer itself does not require them
    // to be set together.
    if (!username || !password) return request;
    auto token = QDEncrypter::sharedInstance()->encryptUsername(*username, *password,
                                                                requestPathForURL(*request->URL()));
    // A missing token only leaves the header off, and the request is still sent.
    if (token) request->setValue(*token, QDAuthenticationHeaderField);
    return request;
}

std::shared_ptr<NKHTTPRequestSerializer> QDRequestSerializer::newInstance() const {
    return std::make_shared<QDRequestSerializer>(baseURL());
}
