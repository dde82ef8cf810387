/*
 * Fakes the Twitter, picture-upload and blog services on one loopback HTTPS server with a
 * self-signed certificate. Each routed path goes to answer(), which counts the request, returns a
 * reply queued by failNext() first, and otherwise checks the request as the service would: OAuth
 * 1.0 HMAC-SHA1 signatures rebuilt from the header and form body, the right token for each step of
 * the flow, or the blog's email and password. Accepted statuses, uploads and posts are recorded
 * and refusals are noted as problems, all behind one mutex that the test-side readers also take.
 */
#include "tests/sharing/SharerServiceFakes.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "tests/support/TestCertificateAuthority.h"

namespace fake {

namespace {

// Built once on first use, so the certificate written to the trust file and the one the server
// presents are the same.
const TestServerIdentity& loopbackIdentity() {
    static const TestServerIdentity identity = TestCertificateAuthority::selfSigned({"localhost"}, {"127.0.0.1"});
    return identity;
}

// Splits a form-encoded body at '&': empty pieces are skipped, a piece without '=' gives an empty
// value, and only the first '=' splits, so "y=1=2" gives y with value "1=2".
std::vector<std::pair<std::string, std::string>> formPairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) pairs.emplace_back(percentDecode(piece), "");
        else pairs.emplace_back(percentDecode(piece.substr(0, equals)), percentDecode(piece.substr(equals + 1)));
    }
    return pairs;
}

// A missing header reads as an empty string, which the checks below treat as absent or wrong.
std::string headerOf(const RecordedRequest& request, std::string_view name) {
    return request.headers.value(name).value_or("");
}

ScriptedReply text(int status, std::string reason, std::string contentType, std::string body) {
    ScriptedReply reply;
    reply.status = status;
    reply.reason = std::move(reason);
    reply.headers = {{"Content-Type", std::move(contentType)}};
    reply.body = std::move(body);
    return reply;
}

// The refusal every failed check returns, a 401 with a JSON error body.
ScriptedReply unauthorized() {
    return text(401, "Unauthorized", "application/json", R"({"errors":[{"message":"Could not authenticate you","code":32}]})");
}

}  // namespace

// Letters, digits and - . _ ~ pass through; every other byte becomes '%' and two uppercase hex
// digits, e.g. a space gives %20 and '/' gives %2F, the form OAuth signing needs.
std::string percentEncode(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

// A '%' is decoded only when two hex digits follow it; otherwise it stays as it is, and '+' is not
// turned into a space.
std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex(text.substr(i + 1, 2));
            if (hex.size() == 2 && std::isxdigit(static_cast<unsigned char>(hex[0])) &&
                std::isxdigit(static_cast<unsigned char>(hex[1]))) {
                out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Reads name="value" pairs after the "OAuth " prefix, split by commas and spaces, percent-decoding
// each value; a header without the prefix gives an empty map, and parsing stops at the first
// malformed pair, keeping what came before.
std::map<std::string, std::string> authorizationParameters(std::string_view header) {
    std::map<std::string, std::string> parameters;
    if (header.rfind("OAuth ", 0) != 0) return parameters;
    std::string_view rest = header.substr(6);
    while (!rest.empty()) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == ',')) rest.remove_prefix(1);
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) break;
        const std::string name(rest.substr(0, equals));
        rest.remove_prefix(equals + 1);
        if (rest.empty() || rest.front() != '"') break;
        rest.remove_prefix(1);
        const std::size_t close = rest.find('"');
        if (close == std::string_view::npos) break;
        parameters[name] = percentDecode(rest.substr(0, close));
        rest.remove_prefix(close + 1);
    }
    return parameters;
}

// A SHA-1 digest is 20 bytes, which base64 turns into 28 characters, well inside the 64-byte
// buffer.
std::string hmacSHA1Base64(std::string_view key, std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &length);
    unsigned char encoded[64] = {};
    const int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
}

// Maps each part's name to its content, with name + ":headers" holding its header block; the scan
// runs from one "--boundary" marker to the next.
std::map<std::string, std::string> multipartParts(const std::string& body, const std::string& boundary) {
    std::map<std::string, std::string> parts;
    const std::string marker = "--" + boundary;
    std::size_t at = body.find(marker);
    while (at != std::string::npos) {
        const std::size_t start = at + marker.size();
        std::size_t next = body.find(marker, start);
        std::string segment = body.substr(start, next == std::string::npos ? std::string::npos : next - start);
        at = next;
        // A segment that starts with "--" follows the closing marker, so no parts remain.
        if (segment.rfind("--", 0) == 0) break;
        if (segment.rfind("\r\n", 0) == 0) segment.erase(0, 2);
        // Strips the CRLF after the marker and the one before the next marker, which belong to the
        // delimiters, not the content.
        if (segment.size() >= 2 && segment.compare(segment.size() - 2, 2, "\r\n") == 0) segment.resize(segment.size() - 2);
        const std::size_t split = segment.find("\r\n\r\n");
        // Parts without a blank line after their headers, or without name="...", are skipped.
        if (segment.empty() || split == std::string::npos) continue;
        const std::string headers = segment.substr(0, split);
        const std::size_t name = headers.find("name=\"");
        if (name == std::string::npos) continue;
        const std::size_t nameEnd = headers.find('"', name + 6);
        parts[headers.substr(name + 6, nameEnd - name - 6)] = segment.substr(split + 4);
        // Keep the part's headers too, for checks on them.
        parts[headers.substr(name + 6, nameEnd - name - 6) + ":headers"] = headers;
    }
    return parts;
}

// Runs once per process: writes the certificate chain to a PEM file named with the process id,
// points SSL_CERT_FILE at it so later OpenSSL clients trust the fake, and removes the file at
// exit.
void trustLoopbackCertificate() {
    static const bool done = [] {
        static const auto path =
            std::filesystem::temp_directory_path() / fmt::format("sharer-fakes-{}.pem", ::getpid());
        std::ofstream(path) << loopbackIdentity().certificateChainPEM;
        ::setenv("SSL_CERT_FILE", path.c_str(), 1);
        // One file per test process: removed when it ends.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        });
        return true;
    }();
    (void)done;
}

// Only these paths are routed to answer().
SharerServices::SharerServices() : server_(loopbackIdentity()) {
    for (const char* path : {"/oauth/request_token", "/oauth/authorize", "/oauth/allow", "/oauth/access_token",
                             "/1/statuses/update.json", "/2/upload.json", "/api/authenticate", "/api/write"}) {
        server_.route(path, [this](const RecordedRequest& request) { return answer(request); });
    }
}

// Stopping here keeps the route callbacks, which capture this, from running after the object is
// gone.
SharerServices::~SharerServices() { server_.stop(); }

// The fakes' address with the port, the form the kit's host settings take.
std::string SharerServices::host() const { return fmt::format("127.0.0.1:{}", server_.port()); }

// Replies queue per path and are used first in, first out, one per request.
void SharerServices::failNext(const std::string& path, ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    forced_[path].push_back(std::move(reply));
}

std::vector<std::string> SharerServices::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

std::vector<std::string> SharerServices::statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

std::vector<std::map<std::string, std::string>> SharerServices::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

std::vector<std::map<std::string, std::string>> SharerServices::uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

std::size_t SharerServices::count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

void SharerServices::problem(std::string text) {
    std::lock_guard lock(mutex_);
    problems_.push_back(std::move(text));
}

// Rebuilds the OAuth 1.0 signature base string and compares its HMAC-SHA1 with the header's
// oauth_signature; returns why the request fails, or nullopt on a match. An empty expectedToken
// requires no oauth_token at all, as in the request-token step.
std::optional<std::string> SharerServices::checkSignature(const std::string& header, const std::string& method,
                                                          const std::string& url, const std::string& formBody,
                                                          const std::string& expectedToken,
                                                          const std::string& tokenSecret) {
    auto oauth = authorizationParameters(header);
    if (oauth.empty()) return "no OAuth header";
    if (oauth["oauth_consumer_key"] != kConsumerKey) return "wrong consumer key";
    if (oauth["oauth_signature_method"] != "HMAC-SHA1") return "not HMAC-SHA1";
    if (oauth["oauth_version"] != "1.0") return "not version 1.0";
    if (oauth["oauth_nonce"].empty() || oauth["oauth_timestamp"].empty()) return "no nonce or timestamp";
    if (expectedToken.empty() ? oauth.count("oauth_token") != 0 : oauth["oauth_token"] != expectedToken)
        return "wrong token";
    const std::string signature = oauth["oauth_signature"];
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, value] : oauth) {
        // realm and the signature itself stay out of the base string; the other OAuth parameters
        // and the form fields are encoded, sorted by name then value, and joined as name=value
        // with '&'.
        if (name == "realm" || name == "oauth_signature") continue;
        pairs.emplace_back(percentEncode(name), percentEncode(value));
    }
    for (const auto& [name, value] : formPairs(formBody)) pairs.emplace_back(percentEncode(name), percentEncode(value));
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const auto& [name, value] : pairs) joined += (joined.empty() ? "" : "&") + name + "=" + value;
    // The key joins the encoded consumer secret and token secret with '&', so an empty token
    // secret leaves a trailing '&'.
    const std::string base = method + "&" + percentEncode(url) + "&" + percentEncode(joined);
    const std::string key = percentEncode(kConsumerSecret) + "&" + percentEncode(tokenSecret);
    // The mismatch text carries the base string, so a failure shows exactly what the fake signed.
    if (hmacSHA1Base64(key, base) != signature) return "signature mismatch over " + base;
    return std::nullopt;
}

ScriptedReply SharerServices::answer(const RecordedRequest& request) {
    {
        // Counting comes before the forced check, so forced replies still show in count(); a
        // forced reply skips every check and records nothing.
        std::lock_guard lock(mutex_);
        ++counts_[request.path];
        auto forced = forced_.find(request.path);
        if (forced != forced_.end() && !forced->second.empty()) {
            ScriptedReply reply = forced->second.front();
            forced->second.erase(forced->second.begin());
            return reply;
        }
    }
    const std::string url = server_.URL(request.path);
    const std::string authorization = headerOf(request, "Authorization");
    // The body counts in the signature only when sent as application/x-www-form-urlencoded; other
    // bodies are signed as if empty.
    const auto form = [&] {
        return headerOf(request, "Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0 ? request.body
                                                                                                    : std::string();
    };
    // Each refusal is noted as a problem for the test to assert on, and answered with 401.
    auto refuse = [&](const std::string& why) {
        problem(request.path + ": " + why);
        return unauthorized();
    };
    if (request.path == "/oauth/request_token") {
        if (request.method != "POST") return refuse("not a POST");
        if (auto bad = checkSignature(authorization, "POST", url, form(), "", "")) return refuse(*bad);
        // The request secret is percent-encoded in the reply so it comes back intact through the
        // client's form parsing.
        return text(200, "OK", "text/html",
                    fmt::format("oauth_token={}&oauth_token_secret={}&oauth_callback_confirmed=true", kRequestToken,
                                percentEncode(kRequestSecret)));
    }
    // The authorize page is served without checks; its links are relative to the fake.
    if (request.path == "/oauth/authorize") {
        return text(200, "OK", "text/html",
                    "<html><body><h1>Authorize quindara to use your account?</h1>"
                    "<p>This application will be able to post tweets for you.</p>"
                    "<p><a href=\"/oauth/allow\">Authorize app</a> &nbsp; <a href=\"/oauth/deny\">Cancel</a></p>"
                    "</body></html>");
    }
    // Redirects to the callback URL with the request token and verifier as query parameters, where
    // the sharer's web view picks them up.
    if (request.path == "/oauth/allow") {
        ScriptedReply reply = text(302, "Found", "text/html", "");
        reply.headers.emplace_back(
            "Location", fmt::format("{}?oauth_token={}&oauth_verifier={}", kCallback, kRequestToken, kVerifier));
        return reply;
    }
    if (request.path == "/oauth/access_token") {
        if (request.method != "POST") return refuse("not a POST");
        // Signed with the request token and secret from the first step, and the verifier must come
        // back in the header.
        if (auto bad = checkSignature(authorization, "POST", url, form(), kRequestToken, kRequestSecret))
            return refuse(*bad);
        if (authorizationParameters(authorization)["oauth_verifier"] != kVerifier) return refuse("no verifier");
        return text(200, "OK", "text/html",
                    fmt::format("oauth_token={}&oauth_token_secret={}&oauth_session_handle={}&screen_name=ann",
                                kAccessToken, percentEncode(kAccessSecret), kSessionHandle));
    }
    if (request.path == "/1/statuses/update.json") {
        if (request.method != "POST") return refuse("not a POST");
        // The status must be signed with the access token and secret; its text is read from the
        // form body only after the signature check passes.
        if (auto bad = checkSignature(authorization, "POST", url, form(), kAccessToken, kAccessSecret))
            return refuse(*bad);
        std::string status;
        for (const auto& [name, value] : formPairs(request.body))
            if (name == "status") status = value;
        {
            std::lock_guard lock(mutex_);
            statuses_.push_back(status);
        }
        return text(200, "OK", "application/json", R"({"id":1,"text":"ok"})");
    }
    if (request.path == "/2/upload.json") {
        // The request must not carry an Authorization header of its own;
        // X-Verify-Credentials-Authorization is checked instead, as a GET signature over the
        // provider URL, which must be the fake's verify_credentials address.
        if (!authorization.empty()) return refuse("the upload carries its own Authorization");
        const std::string provider = headerOf(request, "X-Auth-Service-Provider");
        if (provider != server_.URL("/1/account/verify_credentials.json")) return refuse("wrong credential provider");
        if (auto bad = checkSignature(headerOf(request, "X-Verify-Credentials-Authorization"), "GET", provider, "",
                                      kAccessToken, kAccessSecret))
            return refuse("delegated credentials: " + *bad);
        // Parts are split on this fixed boundary; a body using any other yields no parts and fails
        // the key check.
        auto parts = multipartParts(request.body, "0xKhTmLbOuNdArY");
        if (parts["key"] != kPicKey) return refuse("wrong picture key");
        {
            std::lock_guard lock(mutex_);
            uploads_.push_back(parts);
        }
        // The reply echoes the message and gives the picture link the test expects at the start of
        // the tweet.
        return text(200, "OK", "application/json", R"({"id":"abc","url":"https://pic.test/abc","text":)" +
                                                       fmt::format("\"{}\"}}", parts["message"]));
    }
    // The blog sign-in checks the form's email and password and answers in plain text.
    if (request.path == "/api/authenticate") {
        std::map<std::string, std::string> fields;
        for (const auto& [name, value] : formPairs(request.body)) fields[name] = value;
        if (fields["email"] != kBlogEmail || fields["password"] != kBlogPassword)
            return text(403, "Forbidden", "text/plain", "Invalid credentials.");
        return text(200, "OK", "text/plain", "ok");
    }
    // The blog post is multipart and carries the credentials in its parts; accepted posts are
    // recorded whole and answered with 201.
    if (request.path == "/api/write") {
        auto parts = multipartParts(request.body, "0xKhTmLbOuNdArY");
        if (parts["email"] != kBlogEmail || parts["password"] != kBlogPassword)
            return text(403, "Forbidden", "text/plain", "Authentication failed.");
        {
            std::lock_guard lock(mutex_);
            posts_.push_back(parts);
        }
        return text(201, "Created", "text/plain", "4242");
    }
    return text(404, "Not Found", "text/plain", "");
}

}  // namespace fake
