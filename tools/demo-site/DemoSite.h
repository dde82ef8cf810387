#pragma once
// The local demo site: one HTTP server on 127.0.0.1 that serves the site
// server's REST interface under "/api/", the card pictures under "/images/", the
// blog posts, card pages and fixed pages as HTML, the control endpoint under
// "/control/" and, in test mode, the "/_demo/" endpoints that report what it saw.
//
// start() prepares everything on the calling thread (data folder, keys,
// database, catalogue, demo account, bundle folder, listening socket); run()
// then serves on a pool of request threads until stop(), which any thread may
// call, also before run(). Failures of start() come back as a reason text.

#include <cstdint>
#include <memory>
#include <string>

#include "tools/demo-site/DemoSiteOptions.h"

namespace demosite {

class DemoSite final {
public:
    explicit DemoSite(DemoSiteOptions options);
    ~DemoSite();
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    bool start(std::string* error);
    // Blocks while serving; false when the server could not run.
    bool run();
    void stop();

    int port() const;
    std::string siteUrl() const;     // "http://127.0.0.1:PORT/"
    std::string apiUrl() const;      // siteUrl() + "api/"
    std::string controlUrl() const;  // siteUrl() + "control/"
    std::string bundleFolder() const;

    // Sets the control endpoint's broadcast message; id 0 takes the next id.
    void setMessage(const std::string& text, std::int64_t id = 0);
    void clearMessage();

    // Test controls, for the client's failure and timing paths (also served in
    // test mode as POST /_demo/fail, /_demo/hold and /_demo/release). `path` is
    // an API path without the prefix and the query ("card/5/favorite").
    // The next `times` requests to the path are refused with `status`.
    void failNextRequests(const std::string& path, int times, int status = 500);
    // The next request to the path is answered only after release(path) (or
    // once the site stops); a release with nothing held also disarms the hold.
    void holdNextRequest(const std::string& path);
    void release(const std::string& path);
    // Whether a request to the path is being held now.
    bool isHolding(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace demosite
