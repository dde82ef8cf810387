#pragma once
// NSURLResponse: what came back for a URL request, before its body: the URL
// that answered, the MIME type, the text encoding name and the expected body
// length. NSHTTPURLResponse (its own header) adds the HTTP status and fields.
//
// Immutable; shared freely across threads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class NSURL;

// expectedContentLength() when the length is not known.
inline constexpr int64_t NSURLResponseUnknownLength = -1;

class NSURLResponse : public NSObject {
public:
    NSURLResponse(std::shared_ptr<NSURL> URL, std::string MIMEType, int64_t expectedContentLength,
                  std::optional<std::string> textEncodingName);

    const std::shared_ptr<NSURL>& URL() const { return URL_; }
    // Lower case, without parameters ("text/html"); "" when the server named none.
    const std::string& MIMEType() const { return MIMEType_; }
    // NSURLResponseUnknownLength when not known.
    int64_t expectedContentLength() const { return expectedContentLength_; }
    // The character set named by the content type ("utf-8"), as sent.
    const std::optional<std::string>& textEncodingName() const { return textEncodingName_; }

    std::string description() const override;

private:
    std::shared_ptr<NSURL> URL_;
    std::string MIMEType_;
    int64_t expectedContentLength_ = NSURLResponseUnknownLength;
    std::optional<std::string> textEncodingName_;
};
