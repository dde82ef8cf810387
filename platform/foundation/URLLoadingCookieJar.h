#pragma once
// Internal to URL loading: the transfer library's cookie engine, shared by
// every transfer that handles cookies and by NSHTTPCookieStorage. Its locks
// make it safe from any thread.

#include <curl/curl.h>

#include <mutex>
#include <string>
#include <vector>

class URLLoadingCookieJar {
public:
    URLLoadingCookieJar();
    ~URLLoadingCookieJar();
    URLLoadingCookieJar(const URLLoadingCookieJar&) = delete;
    URLLoadingCookieJar& operator=(const URLLoadingCookieJar&) = delete;

    // Makes the transfer send and keep the jar's cookies.
    void attach(CURL* easy);
    // Every cookie as a line of the cookie-file format (tab-separated fields).
    std::vector<std::string> lines() const;
    // Adds (or, with a past expiry, removes) one cookie given as such a line.
    void addLine(const std::string& line);

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    CURLSH* share_ = nullptr;
    mutable std::mutex locks_[CURL_LOCK_DATA_LAST];
};
