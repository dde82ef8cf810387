#pragma once
// What the site saw of a request, kept only when it runs in test mode so that
// end-to-end tests can check the exact path, parameters, headers and the opened
// credentials. The clear password appears here and on the test endpoints only,
// never in the log. RequestLog keeps the latest records behind a mutex for the
// request threads.

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/demo-site/SiteExchange.h"

namespace demosite {

struct RequestRecord {
    std::string method;
    std::string target;
    HeaderList query;    // decoded
    HeaderList form;     // decoded form body
    HeaderList headers;
    int status = 0;
    // The authentication header: whether it came, what it opened to, and the verdict.
    bool authPresent = false;
    bool authOpened = false;
    std::string authState;
    std::string authUsername;
    std::string authPassword;
    std::string authPath;
    bool authPathMatches = false;
    // Sealed form fields (passwords of a profile change or a registration), opened.
    HeaderList sealedFields;
};

std::string recordJson(const RequestRecord& record);
std::string recordsJson(const std::vector<RequestRecord>& records);

class RequestLog {
public:
    explicit RequestLog(std::size_t capacity = 200) : capacity_(capacity) {}

    void add(RequestRecord record);
    std::optional<RequestRecord> last() const;
    std::vector<RequestRecord> all() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<RequestRecord> records_;
    std::size_t capacity_;
};

}  // namespace demosite
