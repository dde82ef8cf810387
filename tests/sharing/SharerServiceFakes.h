#pragma once
// Loopback fakes of the services the kit's own sharers talk to, on one TLS
// server (the process trusts its certificate): the OAuth 1.0 endpoints and
// status update of the microblogging service, the picture service with its
// delegated credential check, and the photo blog's authenticate and write
// endpoints.
//
// Every signed request is checked the way the service would: the signature
// base string is rebuilt here from what arrived on the wire (percent-coding,
// sorting and HMAC-SHA1 done directly with OpenSSL, nothing of the kit's
// signing code), so a request that is not signed byte-exactly is refused
// with 401 and noted in problems().
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LoopbackHTTPServer.h"

namespace fake {

inline constexpr const char* kConsumerKey = "quindara-key";
inline constexpr const char* kConsumerSecret = "quindara secret&more";
inline constexpr const char* kRequestToken = "req-token";
inline constexpr const char* kRequestSecret = "req/secret";
inline constexpr const char* kVerifier = "verif-1";
inline constexpr const char* kAccessToken = "acc-token";
inline constexpr const char* kAccessSecret = "acc+secret";
inline constexpr const char* kSessionHandle = "handle-9";
inline constexpr const char* kCallback = "https://callback.quindara.test/oauth/done";
inline constexpr const char* kPicKey = "pic-key";
inline constexpr const char* kBlogEmail = "ann@example.com";
inline constexpr const char* kBlogPassword = "p&ss=w+rd";

// RFC 3986 percent-encoding of every byte but the unreserved ones.
std::string percentEncode(std::string_view text);
std::string percentDecode(std::string_view text);
// The parameters of an "OAuth ..." header, decoded.
std::map<std::string, std::string> authorizationParameters(std::string_view header);
// Base64 of HMAC-SHA1(key, text), computed with OpenSSL.
std::string hmacSHA1Base64(std::string_view key, std::string_view text);
// The multipart parts of a body: name -> content.
std::map<std::string, std::string> multipartParts(const std::string& body, const std::string& boundary);

// Makes the URL loading of this process trust the fakes' certificate; call
// before the first TLS connection of the process.
void trustLoopbackCertificate();

class SharerServices {
public:
    SharerServices();
    // Stops the server before the members its handlers use are gone.
    ~SharerServices();
    SharerServices(const SharerServices&) = delete;
    SharerServices& operator=(const SharerServices&) = delete;

    // "127.0.0.1:<port>", for the kit's host settings.
    std::string host() const;
    std::string URL(const std::string& path) const { return server_.URL(path); }
    LoopbackHTTPServer& server() { return server_; }

    // The next replies of a path, in place of the real answer.
    void failNext(const std::string& path, ScriptedReply reply);

    std::vector<std::string> problems() const;
    std::vector<std::string> statuses() const;
    // Photo posts accepted: their parts.
    std::vector<std::map<std::string, std::string>> posts() const;
    // Pictures uploaded to the picture service: the parts.
    std::vector<std::map<std::string, std::string>> uploads() const;
    std::size_t count(const std::string& path) const;

private:
    ScriptedReply answer(const RecordedRequest& request);
    // Checks the OAuth signature of `header` for a request of `method` to
    // `url` with `formBody` (empty for none); nullopt when it holds, else the reason.
    std::optional<std::string> checkSignature(const std::string& header, const std::string& method,
                                              const std::string& url, const std::string& formBody,
                                              const std::string& expectedToken, const std::string& tokenSecret);
    void problem(std::string text);

    LoopbackHTTPServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<ScriptedReply>> forced_;
    std::vector<std::string> problems_;
    std::vector<std::string> statuses_;
    std::vector<std::map<std::string, std::string>> posts_;
    std::vector<std::map<std::string, std::string>> uploads_;
    std::map<std::string, std::size_t> counts_;
};

}  // namespace fake
