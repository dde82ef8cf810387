#pragma once
// The API client's request serializer: the plain HTTP request serializer with
// one step added. While both a user name and a password are set, every request
// it builds carries the header "X-QUINDARA-AUTHENTICATION": a token sealed for
// the server's public key (QDEncrypter) from the user name, the password and
// the request's path cut from its URL by removing the base URL's text. For a
// GET the cut path keeps the query; for a POST it is the path alone.
//
// The cut is plain text replacement, so it depends on the base URL's text
// exactly: a base without a final "/" leaves a leading "/" on the path.
// Without a token (no credentials, or the key could not be read) the request
// goes without the header and the server's reply decides. The shared encrypter
// must exist before the first request with credentials.
//
// Used on the thread that builds requests; the credentials are read and
// replaced under a lock, so a login may change them from another thread.
// Copies start without credentials.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "networking/http/NKHTTPRequestSerializer.h"

class NSURL;

inline constexpr const char* QDAuthenticationHeaderField = "X-QUINDARA-AUTHENTICATION";

class QDRequestSerializer final : public NKHTTPRequestSerializer {
public:
    // The default header fields of the base serializer, and the URL against
    // which request paths are cut.
    explicit QDRequestSerializer(std::shared_ptr<NSURL> baseURL);

    std::optional<std::string> username() const;
    void setUsername(std::optional<std::string> username);
    std::optional<std::string> password() const;
    void setPassword(std::optional<std::string> password);
    std::shared_ptr<NSURL> baseURL() const;
    void setBaseURL(std::shared_ptr<NSURL> baseURL);

    // The base class's request, sealed as the header comment says.
    std::shared_ptr<NSMutableURLRequest> requestWithMethod(const std::string& method, const std::string& URLString,
                                                           const Value& parameters,
                                                           std::shared_ptr<NSError>* error = nullptr) override;

    // The path a request is sealed with: its URL text without the base URL's.
    std::string requestPathForURL(const NSURL& URL) const;

protected:
    std::shared_ptr<NKHTTPRequestSerializer> newInstance() const override;

private:
    mutable std::mutex lock_;
    std::shared_ptr<NSURL> baseURL_;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
};
