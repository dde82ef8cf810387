#pragma once
// NSHTTPCookieStorage: the one cookie store that every URL connection shares.
//
// A connection whose request handles cookies (NSURLRequest::
// HTTPShouldHandleCookies) sends the store's cookies that match its URL
// (domain, path, secure) and keeps the cookies its responses set, on every
// hop of a redirect; a request that does not handle cookies neither sends
// nor keeps any. Cookies live in memory for the run of the program.
//
// Every member is safe from any thread, also while connections run.

#include <memory>
#include <vector>

#include "platform/foundation/NSObject.h"

class NSHTTPCookie;
class NSURL;
class URLLoadingCookieJar;

class NSHTTPCookieStorage final : public NSObject {
    struct Passkey {};

public:
    static std::shared_ptr<NSHTTPCookieStorage> sharedHTTPCookieStorage();

    std::vector<std::shared_ptr<NSHTTPCookie>> cookies() const;
    // The cookies a request to `URL` would carry.
    std::vector<std::shared_ptr<NSHTTPCookie>> cookiesForURL(const std::shared_ptr<NSURL>& URL) const;
    // Adds the cookie, replacing one with the same name, domain and path.
    void setCookie(const std::shared_ptr<NSHTTPCookie>& cookie);
    void deleteCookie(const std::shared_ptr<NSHTTPCookie>& cookie);

    // The jar that connections attach their transfers to.
    URLLoadingCookieJar& jar() const { return *jar_; }

    explicit NSHTTPCookieStorage(Passkey);
    ~NSHTTPCookieStorage() override;

private:
    std::unique_ptr<URLLoadingCookieJar> jar_;
};
