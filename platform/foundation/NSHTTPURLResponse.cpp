/*
 * Builds an HTTP response from its status line and header fields, working out the base class's
 * MIME type, text encoding name and expected length from those fields once. The public constructor
 * wraps the fields in Parsed and delegates to the private one, so the base initializer and the
 * stored fields draw on the same parse. Status codes get short phrases from a fixed table, with a
 * fallback by class, and description() prints the address, URL and status code.
 */
#include "platform/foundation/NSHTTPURLResponse.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <map>

#include "platform/foundation/NSURL.h"
#include "platform/foundation/ProcessLifetime.h"

namespace {

// Strips only spaces and tabs from both ends; an all-blank value gives an empty string.
std::string trimmed(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(start, end - start));
}

std::string lowercased(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct ContentType {
    std::string MIMEType;
    std::optional<std::string> charset;
};

// "text/html; charset=\"UTF-8\"" -> text/html and UTF-8.
ContentType parseContentType(const std::string* field) {
    ContentType result;
    // A response without Content-Type keeps an empty MIME type and no charset.
    if (!field) return result;
    std::string_view text = *field;
    std::size_t semicolon = text.find(';');
    // The MIME type is everything before the first ';', trimmed and lower-cased; with no ';' find
    // gives npos and substr takes the whole field.
    result.MIMEType = lowercased(trimmed(text.substr(0, semicolon)));
    // Walks the parameters one ';' at a time; a parameter without '=' or with another name is
    // skipped, and a later charset replaces an earlier one. "Text/HTML; Charset = \"UTF-8\"" gives
    // text/html and UTF-8: the name is matched without case, but the value is kept as sent.
    while (semicolon != std::string_view::npos) {
        text.remove_prefix(semicolon + 1);
        semicolon = text.find(';');
        std::string parameter = trimmed(text.substr(0, semicolon));
        std::size_t equals = parameter.find('=');
        if (equals == std::string::npos) continue;
        if (lowercased(trimmed(parameter.substr(0, equals))) != "charset") continue;
        std::string value = trimmed(std::string_view(parameter).substr(equals + 1));
        // Quotes come off only when both ends have one; a quoted empty value stays empty and
        // leaves charset unset.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (!value.empty()) result.charset = value;
    }
    return result;
}

// The body length the server announced; unknown when it did not, or when the
// body arrives content-encoded (what is delivered is then the decoded bytes).
int64_t expectedLength(const HTTPHeaderFields& fields) {
    const std::string* encoding = fields.find("Content-Encoding");
    // Any Content-Encoding other than identity (in any case, blanks allowed) makes the length
    // unknown.
    if (encoding && lowercased(trimmed(*encoding)) != "identity") return NSURLResponseUnknownLength;
    const std::string* length = fields.find("Content-Length");
    if (!length) return NSURLResponseUnknownLength;
    std::string text = trimmed(*length);
    int64_t value = 0;
    // from_chars must consume the whole trimmed text, so "12abc", "+5", a negative number or a
    // value too large for int64_t all give unknown.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return NSURLResponseUnknownLength;
    return value;
}

}  // namespace

NSHTTPURLResponse::Parsed::Parsed(HTTPHeaderFields headerFields) : fields(std::move(headerFields)) {
    ContentType type = parseContentType(fields.find("Content-Type"));
    MIMEType = std::move(type.MIMEType);
    charset = std::move(type.charset);
    expectedLength = ::expectedLength(fields);
}

NSHTTPURLResponse::NSHTTPURLResponse(std::shared_ptr<NSURL> URL, long statusCode, std::string HTTPVersion,
                                     HTTPHeaderFields headerFields)
    : NSHTTPURLResponse(std::move(URL), statusCode, std::move(HTTPVersion), Parsed(std::move(headerFields))) {}

// The base is initialized before the members, so it takes the MIME type, length and charset out of
// parsed first; headerFields_ then moves only parsed.fields, which the base does not touch.
NSHTTPURLResponse::NSHTTPURLResponse(std::shared_ptr<NSURL> URL, long statusCode, std::string HTTPVersion,
                                     Parsed parsed)
    : NSURLResponse(std::move(URL), std::move(parsed.MIMEType), parsed.expectedLength, std::move(parsed.charset)),
      statusCode_(statusCode),
      HTTPVersion_(std::move(HTTPVersion)),
      headerFields_(std::move(parsed.fields)) {}

std::string NSHTTPURLResponse::localizedStringForStatusCode(long statusCode) {
    // Never destroyed: any thread may describe a response while the process exits.
    static const ProcessLifetime<std::map<long, const char*>> phrases(std::map<long, const char*>{
        {100, "continue"},
        {101, "switching protocols"},
        {200, "no error"},
        {201, "created"},
        {202, "accepted"},
        {203, "non-authoritative information"},
        {204, "no content"},
        {205, "reset content"},
        {206, "partial content"},
        {300, "multiple choices"},
        {301, "moved permanently"},
        {302, "found"},
        {303, "see other"},
        {304, "not modified"},
        {305, "needs proxy"},
        {307, "temporarily redirected"},
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "unacceptable"},
        {407, "proxy authentication required"},
        {408, "request timed out"},
        {409, "conflict"},
        {410, "no longer exists"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "request too large"},
        {414, "requested URL too long"},
        {415, "unsupported media type"},
        {416, "requested range not satisfiable"},
        {417, "expectation failed"},
        {500, "internal server error"},
        {501, "unimplemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
        {505, "unsupported version"},
    });
    // An exact entry wins; otherwise the range picks the class, so 418 gives "client error" and
    // 306 gives "redirected". Any code outside 100 to 499, including 0, negatives and 600 and
    // above, gives "server error".
    auto found = phrases->find(statusCode);
    if (found != phrases->end()) return found->second;
    if (statusCode >= 100 && statusCode < 200) return "informational";
    if (statusCode >= 200 && statusCode < 300) return "success";
    if (statusCode >= 300 && statusCode < 400) return "redirected";
    if (statusCode >= 400 && statusCode < 500) return "client error";
    return "server error";
}

std::string NSHTTPURLResponse::description() const {
    return fmt::format("<{}: {}> {{ URL: {} }} {{ status code: {} }}", className(), static_cast<const void*>(this),
                       URL() ? URL()->absoluteString() : std::string("(null)"), statusCode_);
}
