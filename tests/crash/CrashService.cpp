/*
 * Serves the loopback crash service and its test helpers: a minimal multipart reader, a finder for
 * a named part, and an owner for unpacked sessions. The constructor registers three routes on the
 * server. The settings handler copies settings_ under the mutex and serialises it as an XML
 * property list on each request, so setSettings takes effect at the next GET. The configure and
 * upload handlers reply only with their current atomic status. The server records each request
 * itself, and requestsTo filters that record by path.
 */
#include "tests/crash/CrashService.h"

#include "platform/foundation/NSPropertyListSerialization.h"

// Walks the delimiters in order. "--" right after a delimiter is the closing boundary; otherwise
// the line break is skipped, the headers run to the blank line, and the body runs to the CRLF that
// starts the next delimiter. A part that is cut short ends the walk and returns the parts read so
// far.
std::vector<MultipartPart> parseMultipart(const std::string& body) {
    const std::string delimiter = "--AaB03x";
    std::vector<MultipartPart> parts;
    std::size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        at += delimiter.size();
        if (body.compare(at, 2, "--") == 0) break;
        at += 2;  // CRLF
        const std::size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string::npos) break;
        const std::string headers = body.substr(at, headersEnd - at);
        const std::size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
        if (next == std::string::npos) break;
        MultipartPart part;
        part.body = body.substr(headersEnd + 4, next - headersEnd - 4);
        // Returns the text between key=" and the next quote, or an empty string when the key is
        // absent.
        auto quoted = [&](const std::string& key) {
            const std::size_t start = headers.find(key + "=\"");
            if (start == std::string::npos) return std::string();
            const std::size_t from = start + key.size() + 2;
            return headers.substr(from, headers.find('"', from) - from);
        };
        part.name = quoted("name");
        part.fileName = quoted("filename");
        const std::size_t type = headers.find("Content-Type: ");
        // 14 is the length of "Content-Type: "; the value runs to the end of its header line.
        if (type != std::string::npos) part.contentType = headers.substr(type + 14, headers.find("\r\n", type) - type - 14);
        parts.push_back(std::move(part));
        // Skipping the CRLF puts the position on the next delimiter, where the loop resumes.
        at = next + 2;
    }
    return parts;
}

const MultipartPart* findPart(const std::vector<MultipartPart>& parts, const std::string& name) {
    for (const auto& part : parts)
        if (part.name == name) return &part;
    return nullptr;
}

// The null allocator argument selects the library's default allocator. Unpack returns null for
// bytes that are not a valid session, which get() then reports.
UnpackedSession::UnpackedSession(const std::string& bytes)
    : session_(crashwatch__session__unpack(nullptr, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()))) {}

// Only a session that actually unpacked is freed.
UnpackedSession::~UnpackedSession() {
    if (session_) crashwatch__session__free_unpacked(session_, nullptr);
}

// The empty segment between "apps/" and "/settings" is where a bundle identifier would go.
std::string CrashService::settingsPath() { return "/spi/v1/platforms/ios/apps//settings"; }

CrashService::CrashService() {
    settings_ = defaultSettings();
    // The copy is made under the lock, so a setSettings call from a test thread cannot change the
    // value while it is being serialised. If serialisation fails, the reply is sent with an empty
    // body.
    server_.route(settingsPath(), [this](const RecordedRequest&) {
        ScriptedReply reply;
        reply.status = settingsStatus_;
        Value settings;
        {
            std::lock_guard lock(mutex_);
            settings = settings_;
        }
        auto data = NSPropertyListSerialization::dataWithPropertyList(settings, NSPropertyListXMLFormat_v1_0, 0);
        reply.headers = {{"Content-Type", "application/x-plist; charset=utf-8"}};
        if (data) reply.body.assign(reinterpret_cast<const char*>(data->bytes()), data->length());
        return reply;
    });
    server_.route("/reports", [this](const RecordedRequest&) {
        ScriptedReply reply;
        reply.status = reportStatus_;
        return reply;
    });
    server_.route("/app", [this](const RecordedRequest&) {
        ScriptedReply reply;
        reply.status = configureStatus_;
        return reply;
    });
}

// The handlers capture this, so the server is stopped before any member they touch is destroyed.
CrashService::~CrashService() { server_.stop(); }

// Built from server_.URL, so configure goes to /app and upload goes to /reports on this same
// server. The constructor calls it after server_ is constructed, which is what makes those URLs
// valid.
Value CrashService::defaultSettings() const {
    return Value::dictionary({
        {"app", Value::dictionary({{"status", Value("activated")},
                                   {"url", Value(server_.URL("/app"))},
                                   {"reports_url", Value(server_.URL("/reports"))}})},
        {"settings", Value::dictionary({{"cache_duration", Value(3600)}, {"collect_reports", Value(true)}})},
    });
}

void CrashService::setSettings(Value settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
}

// Returns copies of the recorded requests whose path matches exactly, in recorded order.
std::vector<RecordedRequest> CrashService::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (auto& request : server_.requests())
        if (request.path == path) matching.push_back(request);
    return matching;
}
