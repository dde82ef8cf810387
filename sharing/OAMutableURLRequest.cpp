/*
 * Builds and signs OAuth 1.0 requests. The constructors fix the nonce and timestamp, so the header
 * later sends the same values that were signed. signatureBaseString() joins the OAuth fields, any
 * extra oauth_ parameters and, unless the body is multipart, the request's own parameters into one
 * sorted, encoded text. prepare() signs that text once with the consumer and token secrets and
 * writes the Authorization header.
 */
#include "sharing/OAMutableURLRequest.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "platform/foundation/NSURL.h"
#include "platform/security/SecRandom.h"
#include "sharing/NSMutableURLRequest+OAParameters.h"
#include "sharing/NSString+OAURLEncoding.h"
#include "sharing/NSURL+OABase.h"

namespace {

// A random (version 4) UUID in its upper-case standard form.
std::string freshUUID() {
    uint8_t bytes[16] = {};
    SecRandomCopyBytes(kSecRandomDefault, sizeof bytes, bytes);
    // Forces the version nibble to 4 and the variant bits to 10; a byte 0xA7 at index 6 becomes
    // 0x47.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 hex digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += fmt::format("{:02X}", bytes[i]);
    }
    return text;
}

}  // namespace

// The timestamp is whole seconds from std::time, written as decimal text.
OAMutableURLRequest::OAMutableURLRequest(std::shared_ptr<NSURL> URL, std::shared_ptr<OAConsumer> consumer,
                                         std::shared_ptr<OAToken> token, std::string realm,
                                         std::shared_ptr<OASignatureProviding> signatureProvider)
    : OAMutableURLRequest(std::move(URL), std::move(consumer), std::move(token), std::move(realm),
                          std::move(signatureProvider), freshUUID(), std::to_string(std::time(nullptr))) {}

OAMutableURLRequest::OAMutableURLRequest(std::shared_ptr<NSURL> URL, std::shared_ptr<OAConsumer> consumer,
                                         std::shared_ptr<OAToken> token, std::string realm,
                                         std::shared_ptr<OASignatureProviding> signatureProvider, std::string nonce,
                                         std::string timestamp)
    : NSMutableURLRequest(std::move(URL), NSURLRequestReloadIgnoringLocalCacheData, 10.0),
      consumer_(std::move(consumer)),
      token_(token ? std::move(token) : std::make_shared<OAToken>()),
      realm_(std::move(realm)),
      signatureProvider_(signatureProvider ? std::move(signatureProvider)
                                           : std::make_shared<OAHMAC_SHA1SignatureProvider>()),
      nonce_(std::move(nonce)),
      timestamp_(std::move(timestamp)) {}

void OAMutableURLRequest::setOAuthParameterName(std::string name, std::string value) {
    // A second call with the same name replaces the value; the map yields extras in name order for
    // both signing and the header.
    extraOAuthParameters_[std::move(name)] = std::move(value);
}

// An unset key reads as empty, which makes the request count as having no token.
std::string OAMutableURLRequest::tokenKey() const { return token_->key().value_or(""); }

std::string OAMutableURLRequest::signatureBaseString() const {
    const std::string consumerKey = consumer_ ? consumer_->key() : std::string();
    std::vector<std::string> pairs{
        OARequestParameter{"oauth_consumer_key", consumerKey}.URLEncodedNameValuePair(),
        OARequestParameter{"oauth_signature_method", signatureProvider_->name()}.URLEncodedNameValuePair(),
        OARequestParameter{"oauth_timestamp", timestamp_}.URLEncodedNameValuePair(),
        OARequestParameter{"oauth_nonce", nonce_}.URLEncodedNameValuePair(),
        OARequestParameter{"oauth_version", "1.0"}.URLEncodedNameValuePair(),
    };
    // oauth_token is signed only when a token key exists, matching the header, which also leaves
    // it out.
    if (!tokenKey().empty()) pairs.push_back(OARequestParameter{"oauth_token", tokenKey()}.URLEncodedNameValuePair());
    for (const auto& [name, value] : extraOAuthParameters_) {
        pairs.push_back(URLEncodedString(name) + "=" + URLEncodedString(value));
    }
    // A multipart body is not made of name=value pairs: only the OAuth ones are signed.
    const std::string contentType = valueForHTTPHeaderField("Content-Type").value_or("");
    if (contentType.rfind("multipart/form-data", 0) != 0) {
        if (auto requestParameters = parameters(*this)) {
            for (const auto& parameter : *requestParameters) pairs.push_back(parameter.URLEncodedNameValuePair());
        }
    }
    // Sorts the finished encoded "name=value" texts as byte strings, so the order follows the
    // encoded names and then the values.
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const auto& pair : pairs) {
        if (!joined.empty()) joined += '&';
        joined += pair;
    }
    const std::string URLText = URL() ? URLStringWithoutQuery(*URL()) : std::string();
    // Method, query-less URL and joined pairs, the last two encoded once more, separated by "&".
    return HTTPMethod() + "&" + URLEncodedString(URLText) + "&" + URLEncodedString(joined);
}

void OAMutableURLRequest::prepare() {
    if (didPrepare_) return;
    // Set before signing, so any later call returns at once, even if the request has changed
    // since.
    didPrepare_ = true;
    const std::string consumerSecret = consumer_ ? consumer_->secret() : std::string();
    // The key always has one "&": consumer secret "cs" with no token secret gives "cs&", which is
    // also the whole signature under PLAINTEXT.
    const std::string signingKey =
        URLEncodedString(consumerSecret) + "&" + URLEncodedString(token_->secret().value_or(""));
    signature_ = signatureProvider_->signClearText(signatureBaseString(), signingKey);

    // Carries its own trailing ", " so the header reads correctly with or without a token.
    const std::string tokenPart =
        tokenKey().empty() ? std::string() : fmt::format("oauth_token=\"{}\", ", URLEncodedString(tokenKey()));
    std::string extraPart;
    for (const auto& [name, value] : extraOAuthParameters_) {
        extraPart += fmt::format(", {}=\"{}\"", URLEncodedString(name), URLEncodedString(value));
    }
    const std::string header = fmt::format(
        "OAuth realm=\"{}\", oauth_consumer_key=\"{}\", {}oauth_signature_method=\"{}\", oauth_signature=\"{}\", "
        "oauth_timestamp=\"{}\", oauth_nonce=\"{}\", oauth_version=\"1.0\"{}",
        URLEncodedString(realm_), URLEncodedString(consumer_ ? consumer_->key() : std::string()), tokenPart,
        URLEncodedString(signatureProvider_->name()), URLEncodedString(signature_), timestamp_, nonce_, extraPart);
    // The header is built either way; signature() still holds the value for the caller to pass on.
    if (valueForHTTPHeaderField("X-Verify-Credentials-Authorization")) return;
    setValue(header, "Authorization");
}
