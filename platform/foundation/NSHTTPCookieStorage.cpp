/*
 * Keeps cookies in a libcurl share object, so every transfer handle attached to the jar reads and
 * writes one cookie store. The share's lock callbacks are serialised per lock-data kind through
 * the jar's mutexes. NSHTTPCookieStorage holds no cookie list of its own: each read asks the jar
 * for its tab-separated lines and parses them into NSHTTPCookie objects. Each write turns a cookie
 * back into such a line and hands it to the jar. Matching cookies to a URL by domain, path and
 * secure flag happens here on the parsed cookies.
 */
#include "platform/foundation/NSHTTPCookieStorage.h"

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/NSHTTPCookie.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/URLLoadingCookieJar.h"
#include "platform/foundation/URLLoadingGlobal.h"

// ---- URLLoadingCookieJar ----

URLLoadingCookieJar::URLLoadingCookieJar() {
    // Global libcurl setup runs before the share handle is created.
    URLLoadingGlobalInit();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &URLLoadingCookieJar::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &URLLoadingCookieJar::unlock);
    // The jar itself is the user data, so the static lock and unlock callbacks can reach its
    // locks_.
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    // Only cookie data is shared between attached handles.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

URLLoadingCookieJar::~URLLoadingCookieJar() { curl_share_cleanup(share_); }

void URLLoadingCookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    // There is one mutex per lock-data kind, and the access kind is ignored, so shared access is
    // also taken exclusively.
    static_cast<URLLoadingCookieJar*>(self)->locks_[data].lock();
}

void URLLoadingCookieJar::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<URLLoadingCookieJar*>(self)->locks_[data].unlock();
}

void URLLoadingCookieJar::attach(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // turns the engine on without reading a file
}

std::vector<std::string> URLLoadingCookieJar::lines() const {
    std::vector<std::string> result;
    // A throwaway easy handle attached to the share reads the shared cookie list; if no handle can
    // be created, the result is empty.
    CURL* easy = curl_easy_init();
    if (!easy) return result;
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    struct curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (auto* item = list; item; item = item->next) result.emplace_back(item->data);
        curl_slist_free_all(list);
    }
    curl_easy_cleanup(easy);
    return result;
}

void URLLoadingCookieJar::addLine(const std::string& line) {
    CURL* easy = curl_easy_init();
    if (!easy) return;
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    // The line, in libcurl's cookie-file format, goes into the shared store through this handle.
    // Return values are not checked, so a failure is silent.
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_cleanup(easy);
}

// ---- NSHTTPCookieStorage ----

namespace {

constexpr const char* kHTTPOnlyPrefix = "#HttpOnly_";

// domain, subdomains flag, path, secure, expiry (0 for a session cookie), name, value
std::shared_ptr<NSHTTPCookie> cookieFromLine(const std::string& line) {
    std::vector<std::string> fields = NSString::componentsSeparatedByString(line, "\t");
    if (fields.size() < 7) return nullptr;
    NSHTTPCookie::Properties properties;
    std::string domain = fields[0];
    // An HTTP-only cookie's domain field carries the "#HttpOnly_" prefix, which is stripped here
    // and kept as a flag.
    if (domain.rfind(kHTTPOnlyPrefix, 0) == 0) {
        properties.HTTPOnly = true;
        domain = domain.substr(std::char_traits<char>::length(kHTTPOnlyPrefix));
    }
    bool subdomains = fields[1] == "TRUE";
    // Example: "example.com" with the subdomain flag TRUE becomes ".example.com", the leading-dot
    // form that Properties uses for subdomain matching.
    if (subdomains && !domain.empty() && domain[0] != '.') domain = "." + domain;
    properties.domain = domain;
    properties.path = fields[2];
    properties.secure = fields[3] == "TRUE";
    // A non-numeric expiry parses as 0 and so gives a session cookie.
    long long expiry = std::strtoll(fields[4].c_str(), nullptr, 10);
    if (expiry != 0) properties.expiresDate = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(expiry));
    properties.name = fields[5];
    properties.value = fields[6];
    return std::make_shared<NSHTTPCookie>(std::move(properties));
}

std::string lineFromCookie(const NSHTTPCookie& cookie, long long expiry) {
    const std::string& domain = cookie.domain();
    // The subdomain flag is derived from the leading dot, the reverse of cookieFromLine.
    bool subdomains = !domain.empty() && domain[0] == '.';
    std::string host = cookie.isHTTPOnly() ? kHTTPOnlyPrefix + domain : domain;
    return host + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" + cookie.path() + "\t" +
           (cookie.isSecure() ? "TRUE" : "FALSE") + "\t" + std::to_string(expiry) + "\t" + cookie.name() + "\t" +
           cookie.value();
}

bool domainMatches(const std::string& cookieDomain, const std::string& host) {
    std::string domain = NSString::lowercaseString(cookieDomain);
    std::string lowerHost = NSString::lowercaseString(host);
    if (!domain.empty() && domain[0] == '.') {
        std::string bare = domain.substr(1);
        if (lowerHost == bare) return true;
        return lowerHost.size() > domain.size() && lowerHost.compare(lowerHost.size() - domain.size(), domain.size(), domain) == 0;
    }
    return lowerHost == domain;
}

bool pathMatches(const std::string& cookiePath, const std::string& path) {
    if (cookiePath.empty() || cookiePath == "/") return true;
    if (path.rfind(cookiePath, 0) != 0) return false;
    // Example: cookie path "/docs" matches "/docs" and "/docs/a" but not "/docsx"; a cookie path
    // ending in "/" matches every path it prefixes.
    return path.size() == cookiePath.size() || cookiePath.back() == '/' || path[cookiePath.size()] == '/';
}

}  // namespace

NSHTTPCookieStorage::NSHTTPCookieStorage(Passkey) : jar_(std::make_unique<URLLoadingCookieJar>()) {}

NSHTTPCookieStorage::~NSHTTPCookieStorage() = default;

std::shared_ptr<NSHTTPCookieStorage> NSHTTPCookieStorage::sharedHTTPCookieStorage() {
    // Never destroyed: transfer handles kept for reuse stay attached to its jar.
    static const auto* shared = new std::shared_ptr<NSHTTPCookieStorage>(std::make_shared<NSHTTPCookieStorage>(Passkey{}));
    return *shared;
}

std::vector<std::shared_ptr<NSHTTPCookie>> NSHTTPCookieStorage::cookies() const {
    // The jar drops expired cookies lazily; they are gone for callers at once.
    std::vector<std::shared_ptr<NSHTTPCookie>> result;
    double now = NSDate::now().timeIntervalSince1970();
    for (const auto& line : jar_->lines()) {
        auto cookie = cookieFromLine(line);
        // Unparseable lines and cookies whose expiry is at or before now are left out.
        if (!cookie || (cookie->expiresDate() && cookie->expiresDate()->timeIntervalSince1970() <= now)) continue;
        result.push_back(std::move(cookie));
    }
    return result;
}

std::vector<std::shared_ptr<NSHTTPCookie>> NSHTTPCookieStorage::cookiesForURL(const std::shared_ptr<NSURL>& URL) const {
    std::vector<std::shared_ptr<NSHTTPCookie>> result;
    // A missing URL or host gives no cookies.
    if (!URL || !URL->host()) return result;
    // Secure cookies go only to https URLs, and the scheme is compared without regard to case.
    bool secure = URL->scheme() && NSString::lowercaseString(*URL->scheme()) == "https";
    // An empty URL path is matched as "/".
    std::string path = URL->path().empty() ? "/" : URL->path();
    for (auto& cookie : cookies()) {
        if (cookie->isSecure() && !secure) continue;
        if (!domainMatches(cookie->domain(), *URL->host()) || !pathMatches(cookie->path(), path)) continue;
        result.push_back(std::move(cookie));
    }
    return result;
}

void NSHTTPCookieStorage::setCookie(const std::shared_ptr<NSHTTPCookie>& cookie) {
    // A cookie without a name or domain is ignored silently.
    if (!cookie || cookie->name().empty() || cookie->domain().empty()) return;
    // Fractional seconds of the expiry are cut off. A session cookie is written with expiry 0,
    // which cookieFromLine reads back as session-only.
    long long expiry = cookie->expiresDate() ? static_cast<long long>(cookie->expiresDate()->timeIntervalSince1970()) : 0;
    jar_->addLine(lineFromCookie(*cookie, expiry));
}

void NSHTTPCookieStorage::deleteCookie(const std::shared_ptr<NSHTTPCookie>& cookie) {
    if (!cookie) return;
    // A cookie that expired long ago replaces the stored one and is dropped with it.
    jar_->addLine(lineFromCookie(*cookie, 1));
}
