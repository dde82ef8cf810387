/*
 * Builds a curl command line from a request's method, body, header fields and URL, skipping the
 * authentication header.
 */
#include "common/NSURLRequest+cURL.h"

#include "common/QDRequestSerializer.h"
#include "platform/foundation/HTTPHeaderFields.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLRequest.h"

std::string cURLCommand(const NSURLRequest& request) {
    std::string command = "curl -k -i ";
    if (request.HTTPMethod() == "POST") {
        std::string body;
        if (request.HTTPBody())
            body = NSString::stringWithData(*request.HTTPBody(), NSUTF8StringEncoding).value_or("");
        command += "-d \"" + body + "\" ";
    }
    for (const auto& [field, value] : request.allHTTPHeaderFields()) {
        if (HTTPHeaderFields::sameName(field, QDAuthenticationHeaderField)) continue;
        command += "-H \"" + field + "\":\"" + value + "\" ";
    }
    // A request without a URL still ends with an empty quoted pair "".
    command += "\"" + (request.URL() ? request.URL()->absoluteString() : std::string()) + "\"";
    return command;
}
