/*
 * Stores the response's values unchanged, so the MIME type must already be lower case when passed
 * in, and formats a log line like the request's, showing "(null)" when there is no URL.
 */
#include "platform/foundation/NSURLResponse.h"

#include <fmt/format.h>

#include "platform/foundation/NSURL.h"

NSURLResponse::NSURLResponse(std::shared_ptr<NSURL> URL, std::string MIMEType, int64_t expectedContentLength,
                             std::optional<std::string> textEncodingName)
    : URL_(std::move(URL)),
      MIMEType_(std::move(MIMEType)),
      expectedContentLength_(expectedContentLength),
      textEncodingName_(std::move(textEncodingName)) {}

std::string NSURLResponse::description() const {
    return fmt::format("<{}: {}> {{ URL: {} }}", className(), static_cast<const void*>(this),
                       URL_ ? URL_->absoluteString() : std::string("(null)"));
}
