#pragma once
// NSHTTPURLResponse: the response to an HTTP request: status code, HTTP
// version and header fields (names looked up without regard to case; a field
// sent several times holds its values joined by ", "). The MIME type, text
// encoding name and expected length of the base class come from the
// "Content-Type" and "Content-Length" fields.
//
// Immutable; shared freely across threads.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/NSURLResponse.h"

class NSHTTPURLResponse final : public NSURLResponse {
public:
    NSHTTPURLResponse(std::shared_ptr<NSURL> URL, long statusCode, std::string HTTPVersion,
                      HTTPHeaderFields headerFields);

    long statusCode() const { return statusCode_; }
    // "HTTP/1.1"
    const std::string& HTTPVersion() const { return HTTPVersion_; }
    const HTTPHeaderFields& allHeaderFields() const { return headerFields_; }

    // The platform's short lower-case phrase for a status code ("not found"
    // for 404); a code outside the table gives the phrase of its class
    // ("success", "redirected", "client error", "server error", "informational").
    static std::string localizedStringForStatusCode(long statusCode);

    std::string description() const override;

private:
    // The fields with what the base class reads from them, worked out once.
    struct Parsed {
        explicit Parsed(HTTPHeaderFields fields);
        HTTPHeaderFields fields;
        std::string MIMEType;
        std::optional<std::string> charset;
        int64_t expectedLength = NSURLResponseUnknownLength;
    };
    NSHTTPURLResponse(std::shared_ptr<NSURL> URL, long statusCode, std::string HTTPVersion, Parsed parsed);

    long statusCode_ = 0;
    std::string HTTPVersion_;
    HTTPHeaderFields headerFields_;
};
