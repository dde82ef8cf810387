/*
 * Moves OAuth parameters between a request and a list of pairs. GET and DELETE requests keep them
 * in the URL query and all other methods in the form body, and reading and writing choose by the
 * same method check.
 */
#include "sharing/NSMutableURLRequest+OAParameters.h"

#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"
#include "sharing/NSString+OAURLEncoding.h"
#include "sharing/NSURL+OABase.h"

namespace {

bool carriesParametersInURL(const NSURLRequest& request) {
    // The method is compared exactly, so a lower-case "get" is handled as a body method.
    return request.HTTPMethod() == "GET" || request.HTTPMethod() == "DELETE";
}

}  // namespace

std::optional<std::vector<OARequestParameter>> parameters(const NSURLRequest& request) {
    std::string text;
    if (carriesParametersInURL(request)) {
        if (!request.URL() || !request.URL()->query()) return std::nullopt;
        text = *request.URL()->query();
    } else {
        if (!request.HTTPBody()) return std::nullopt;
        text = request.HTTPBody()->toString();
    }
    if (text.empty()) return std::nullopt;
    std::vector<OARequestParameter> result;
    std::size_t start = 0;
    // Splits on '&' while start is at most the size, so the last piece is read too: "a=1&b" gives
    // (a, 1) and (b, empty), and "x=a=b" splits at the first '=' into (x, a=b).
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view piece(text.data() + start, end - start);
        start = end + 1;
        if (piece.empty()) continue;  // "a=1&&b=2" or a trailing "&"
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            result.push_back({URLDecodedString(piece), std::string()});
        } else {
            result.push_back({URLDecodedString(piece.substr(0, equals)), URLDecodedString(piece.substr(equals + 1))});
        }
    }
    return result;
}

void setParameters(NSMutableURLRequest& request, const std::vector<OARequestParameter>& parameters) {
    std::string joined;
    for (const auto& parameter : parameters) {
        if (!joined.empty()) joined += '&';
        joined += parameter.URLEncodedNameValuePair();
    }
    if (carriesParametersInURL(request)) {
        if (!request.URL()) return;
        // Each pair is already encoded, so the joined text goes into the URL as it is.
        request.setURL(NSURL::URLWithString(URLStringWithoutQuery(*request.URL()) + "?" + joined));
        return;
    }
    request.setHTTPBody(NSData::fromString(joined));
    // Content-Length is the byte count of the joined text, e.g. 7 for "a=1&b=2".
    request.setValue(std::to_string(joined.size()), "Content-Length");
    request.setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
}
