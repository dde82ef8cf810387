#pragma once
// The site's own view of one HTTP exchange, so that its interface can be written
// and tested apart from the HTTP library: what arrived (method, raw target,
// headers, body) and what goes back (status, content type, body, extra headers).
// Plain values.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace demosite {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SiteRequest {
    std::string method;
    std::string target;          // as received: "/api/cards/all/all-time/by-date/1?authors=ann"
    std::string relativeTarget;  // the target under the API prefix: "cards/all/all-time/by-date/1?authors=ann"
    std::string path;            // relativeTarget without its query, still escaped
    std::string query;           // the query without "?", still escaped
    std::string contentType;
    std::string body;
    HeaderList headers;

    // The first header of that name, compared without regard to case; nullptr when absent.
    const std::string* header(std::string_view name) const;
};

struct SiteReply {
    int status = 200;
    std::string contentType;
    std::string body;
    HeaderList headers;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace demosite
