/*
 * Runs the demo site: an HTTP server on the loopback address serving the API, a control endpoint
 * for application messages, HTML pages and card pictures, and, in test mode, test endpoints.
 * start() must come before run(). It makes the data folder, loads the keys, opens the database,
 * rebuilds the catalogue from the seed, ensures the demo account, binds the port and writes the
 * site bundle, and only then creates the ApiService that run() checks for. Every request passes
 * through Impl::serve, which routes on the raw target. The message and the test controls are
 * shared between request threads and the public calls, each under its own mutex.
 */
#include "tools/demo-site/DemoSite.h"

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "tools/demo-site/ApiCall.h"
#include "tools/demo-site/ApiService.h"
#include "tools/demo-site/CardPicture.h"
#include "tools/demo-site/Catalogue.h"
#include "tools/demo-site/DemoAccount.h"
#include "tools/demo-site/FormEncoding.h"
#include "tools/demo-site/RequestRecord.h"
#include "tools/demo-site/SiteBundle.h"
#include "tools/demo-site/SiteDatabase.h"
#include "tools/demo-site/SiteKeys.h"
#include "tools/demo-site/SitePages.h"

namespace demosite {
namespace {

// Only the loopback address is bound, so other hosts cannot reach the site.
constexpr const char* kHost = "127.0.0.1";
constexpr const char* kApiPrefix = "/api/";
constexpr const char* kControlPrefix = "/control/";
constexpr const char* kTestPrefix = "/_demo/";
// Sent with a 200 control reply so a client can tell one message from the next.
constexpr const char* kMessageIdHeader = "X-Quindara-MessageId";

// Names the HTTP library adds to the received headers for its own bookkeeping.
bool isLibraryHeader(const std::string& name) {
    // Dropped both from recorded requests and from the headers passed to the API, so only what the
    // client sent appears there.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

std::int64_t unixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

void send(httplib::Response& response, const SiteReply& reply) {
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    // A 204 reply gets its status and headers but no body or content type.
    if (reply.status == 204) return;
    response.set_content(reply.body, reply.contentType.c_str());
}

void sendText(httplib::Response& response, int status, const std::string& text,
              const char* type = "text/plain; charset=utf-8") {
    response.status = status;
    response.set_content(text, type);
}

// The number in "/<prefix>/<n><suffix>", or nullopt.
std::optional<int> numberBetween(std::string_view path, std::string_view prefix, std::string_view suffix) {
    // The length check refuses an empty number such as "/images/.png"; for "/images/12.png" the
    // middle "12" is parsed, and anything parsePositiveNumber refuses yields nullopt.
    if (!path.starts_with(prefix) || !path.ends_with(suffix) || path.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    return parsePositiveNumber(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

}  // namespace

struct DemoSite::Impl {
    DemoSiteOptions options;
    std::chrono::steady_clock::time_point startedAt;
    std::unique_ptr<SiteKeys> keys;
    std::unique_ptr<SiteDatabase> database;
    std::vector<CatalogueCard> catalogue;
    std::unique_ptr<ApiService> api;
    RequestLog requestLog;
    httplib::Server server;
    int port = 0;
    // The library ignores a stop that comes before it runs; these two close that gap.
    std::atomic<bool> stopRequested{false};
    // True only while run() is inside; stop() spins on it until the server is actually listening.
    std::atomic<bool> running{false};

    std::mutex mutex;  // guards the pictures and the message
    // Card pictures drawn on first request, keyed by card id; shared pointers let a reader keep
    // its bytes after unlocking.
    std::map<int, std::shared_ptr<const std::string>> pictures;
    std::string messageText;
    // Id sent with the current message; 0 until one is set.
    std::int64_t messageId = 0;
    // When false the control endpoint answers 204; clearing keeps the text and id, so a later
    // message without an id continues the count.
    bool hasMessage = false;

    // Test controls: refusals and holds armed per API path.
    struct Refusal {
        // Upcoming requests on the path still to refuse; the entry is removed when this reaches
        // zero.
        int times = 0;
        int status = 500;
    };
    // Guards refusals and holds; controlChanged wakes held requests on release or stop.
    std::mutex controlMutex;
    std::condition_variable controlChanged;
    std::map<std::string, Refusal> refusals;
    // Paths whose next API request will be held; heldPaths holds the paths with a request
    // currently waiting.
    std::set<std::string> armedHolds;
    std::set<std::string> heldPaths;

    // Usable only after start() has set port.
    std::string siteUrl() const { return fmt::format("http://{}:{}/", kHost, port); }
    void failNextRequests(const std::string& path, int times, int status);
    void holdNextRequest(const std::string& path);
    void release(const std::string& path);
    // Waits while the request is held; the refusal status when it is to be refused.
    std::optional<int> applyTestControls(const std::string& path);

    void serve(const httplib::Request& request, httplib::Response& response);
    void serveApi(const httplib::Request& request, httplib::Response& response, const std::string& rawPath);
    void serveControl(const httplib::Request& request, httplib::Response& response, const std::string& rawPath);
    void serveTestEndpoint(const httplib::Request& request, httplib::Response& response,
                           const std::string& rawPath);
    void servePage(const httplib::Request& request, httplib::Response& response, const std::string& path);
    RequestRecord recordOf(const httplib::Request& request) const;
};

// Only stores the options; nothing touches disk or network until start().
DemoSite::DemoSite(DemoSiteOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

// stop() here also wakes any held request before the server is torn down.
DemoSite::~DemoSite() { stop(); }

bool DemoSite::start(std::string* error) {
    Impl& site = *impl_;
    const DemoSiteOptions& options = site.options;
    std::error_code failure;
    if (!std::filesystem::exists(options.dataDir)) {
        std::filesystem::create_directories(options.dataDir, failure);
        if (!failure) ::chmod(options.dataDir.c_str(), 0700);  // it holds the private key
    }
    // failure is set only by the creation above, so an existing folder passes and keeps its own
    // mode.
    if (failure) {
        if (error) *error = fmt::format("cannot make the data folder {}: {}", options.dataDir, failure.message());
        return false;
    }
    site.keys = SiteKeys::loadOrCreate(options.dataDir, error);
    if (!site.keys) return false;
    site.database = SiteDatabase::open((std::filesystem::path(options.dataDir) / "site.sqlite").string(), error);
    if (!site.database) return false;
    // Catalogue and account setup may throw; the exception text becomes the error and start()
    // fails.
    try {
        site.catalogue = buildCatalogue(options.seed);
        // The stored catalogue is replaced at every start, so it always matches this run's seed.
        site.database->replaceCatalogue(site.catalogue);
        if (!ensureDemoAccount(*site.database, options.demoUser, options.demoPassword, site.catalogue,
                               unixNow(), error))
            return false;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    // A message given in the options is set before serving, so the first control request already
    // sees it.
    if (!options.message.empty()) setMessage(options.message, options.messageId);

    site.server.set_keep_alive_timeout(2);  // so a stop does not wait long on idle clients
    // Each open connection holds one of the library's workers (eight or more)
    // while it is kept alive: a connection beyond them waits out another's
    // keep-alive time. The application keeps to six connections to a host;
    // more workers would cost memory of their own in every process the site
    // runs in (the benchmarks and tests run it in theirs).
    site.server.set_payload_max_length(1 << 20);  // every form the client sends is small
    // The library's default also shares the port (SO_REUSEPORT), which would let a
    // second site start on a port in use and split the requests with the first.
    site.server.set_socket_options([](socket_t sock) {
        // This replaces the library's socket setup, so SO_REUSEADDR is the only option set.
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Every method and path goes to serve(), which does its own routing instead of relying on the
    // library's patterns.
    auto handler = [&site](const httplib::Request& request, httplib::Response& response) {
        site.serve(request, response);
    };
    site.server.Get(".*", handler);
    site.server.Post(".*", handler);
    site.server.Put(".*", handler);
    site.server.Patch(".*", handler);
    site.server.Delete(".*", handler);
    site.server.Options(".*", handler);
    // Only reached for exceptions that escape serve(); serve() and serveApi() already catch
    // std::exception themselves.
    site.server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        sendText(response, 500, "internal error\n");
    });
    if (options.logRequests) {
        site.server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
            // The path only: queries and bodies may carry what users typed.
            const std::string_view target = request.target;
            // Prints the target up to '?' without copying it; with no '?', find gives npos and
            // substr keeps the whole target.
            std::fprintf(stderr, "%s %.*s %d\n", request.method.c_str(),
                         static_cast<int>(target.substr(0, target.find('?')).size()), target.data(),
                         response.status);
        });
    }

    // Port 0 lets the library pick a free port and keeps the one it returns; a failed explicit
    // bind is marked -1, so a single check below covers both cases.
    if (options.port == 0) {
        site.port = site.server.bind_to_any_port(kHost);
    } else if (site.server.bind_to_port(kHost, options.port)) {
        site.port = options.port;
    } else {
        site.port = -1;
    }
    // A port of zero or less means no socket was bound.
    if (site.port <= 0) {
        if (error)
            *error = options.port == 0 ? std::string("cannot listen on 127.0.0.1")
                                       : fmt::format("cannot listen on 127.0.0.1:{} (in use?)", options.port);
        return false;
    }
    // The bundle carries the site's address and public key, so it is written only once the real
    // port is known.
    if (!writeSiteBundle(options.bundleFolder(), site.siteUrl(), site.keys->publicKeyPem(), error)) return false;

    site.startedAt = std::chrono::steady_clock::now();  // the catalogue's ages count from here
    // The API gets two clocks: whole seconds since start from the monotonic clock, matching
    // catalogue ages counted from start, and Unix time.
    ApiService::Clock clock{
        [&site] {
            return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::steady_clock::now() - site.startedAt)
                                                 .count());
        },
        unixNow};
    // Created last: run() refuses to serve without it, so a start() that failed part way never
    // listens.
    site.api = std::make_unique<ApiService>(*site.database, site.keys->privateKey(), site.siteUrl(), clock);
    return true;
}

bool DemoSite::run() {
    Impl& site = *impl_;
    if (!site.api) return false;
    site.running = true;
    // If stop() came before this point, listening is skipped and run() reports success; otherwise
    // listen_after_bind blocks until the server stops.
    const bool served = site.stopRequested || site.server.listen_after_bind();
    site.running = false;
    return served;
}

void DemoSite::stop() {
    Impl& site = *impl_;
    {
        // Set under controlMutex so a held request cannot miss it between checking its condition
        // and going to sleep.
        std::lock_guard lock(site.controlMutex);
        site.stopRequested = true;
    }
    site.controlChanged.notify_all();  // held requests end so the server can stop
    // A run() that has begun but not yet started listening is waited for, so
    // that its server sees the stop.
    while (site.running && !site.server.is_running()) std::this_thread::yield();
    // Stops the library's loop; the destructor also comes through here.
    site.server.stop();
}

int DemoSite::port() const { return impl_->port; }
std::string DemoSite::siteUrl() const { return impl_->siteUrl(); }
std::string DemoSite::apiUrl() const { return impl_->siteUrl() + "api/"; }
std::string DemoSite::controlUrl() const { return impl_->siteUrl() + "control/"; }
std::string DemoSite::bundleFolder() const { return impl_->options.bundleFolder(); }

void DemoSite::setMessage(const std::string& text, std::int64_t id) {
    std::lock_guard lock(impl_->mutex);
    // A positive id is used as given, otherwise the previous id plus one: after id 7,
    // setMessage(text, 0) sends id 8.
    impl_->messageId = id > 0 ? id : impl_->messageId + 1;
    impl_->messageText = text;
    impl_->hasMessage = true;
}

void DemoSite::clearMessage() {
    std::lock_guard lock(impl_->mutex);
    // Only hides the message; its text and id stay for the next setMessage.
    impl_->hasMessage = false;
}

void DemoSite::failNextRequests(const std::string& path, int times, int status) {
    impl_->failNextRequests(path, times, status);
}
void DemoSite::holdNextRequest(const std::string& path) { impl_->holdNextRequest(path); }
void DemoSite::release(const std::string& path) { impl_->release(path); }

bool DemoSite::isHolding(const std::string& path) const {
    std::lock_guard lock(impl_->controlMutex);
    return impl_->heldPaths.contains(path);
}

void DemoSite::Impl::failNextRequests(const std::string& path, int times, int status) {
    std::lock_guard lock(controlMutex);
    // A count of zero or less disarms the path; otherwise any earlier refusal on it is replaced,
    // not added to.
    if (times <= 0)
        refusals.erase(path);
    else
        refusals[path] = Refusal{times, status};
}

void DemoSite::Impl::holdNextRequest(const std::string& path) {
    std::lock_guard lock(controlMutex);
    // Arming the same path twice before it is used still holds only one request, since the set
    // keeps each path once.
    armedHolds.insert(path);
}

void DemoSite::Impl::release(const std::string& path) {
    {
        std::lock_guard lock(controlMutex);
        // Disarms an unused hold and frees a waiting request; waiters are woken after the lock is
        // released.
        armedHolds.erase(path);
        heldPaths.erase(path);
    }
    controlChanged.notify_all();
}

std::optional<int> DemoSite::Impl::applyTestControls(const std::string& path) {
    std::unique_lock lock(controlMutex);
    // The first request on an armed path consumes the hold and waits until release() takes the
    // path out of heldPaths or a stop is requested; later requests on the path pass straight
    // through.
    if (armedHolds.erase(path) > 0) {
        heldPaths.insert(path);
        controlChanged.wait(lock, [&] { return stopRequested || !heldPaths.contains(path); });
    }
    // A request let go from a hold can still be refused. With times=2 and status=503, the next two
    // requests get 503, the second erases the entry and the third passes.
    auto refusal = refusals.find(path);
    if (refusal == refusals.end())
        return std::nullopt;
    const int status = refusal->second.status;
    if (--refusal->second.times <= 0)
        refusals.erase(refusal);
    return status;
}

// The caller fills in the status once the reply is known.
RequestRecord DemoSite::Impl::recordOf(const httplib::Request& request) const {
    RequestRecord record;
    record.method = request.method;
    record.target = request.target;
    for (const auto& [name, value] : request.headers)
        if (!isLibraryHeader(name)) record.headers.emplace_back(name, value);
    return record;
}

void DemoSite::Impl::serve(const httplib::Request& request, httplib::Response& response) {
    // Route on the target as received; the library's decoded path would hide
    // escapes the client sealed.
    const std::string rawPath = request.target.substr(0, request.target.find('?'));
    try {
        if (rawPath.starts_with(kApiPrefix)) return serveApi(request, response, rawPath);
        if (rawPath.starts_with(kControlPrefix)) return serveControl(request, response, rawPath);
        // Outside test mode, /_demo/ paths fall through to the pages like any other path.
        if (options.testMode && rawPath.starts_with(kTestPrefix))
            return serveTestEndpoint(request, response, rawPath);
        if (request.method != "GET" && request.method != "HEAD") {
            response.set_header("Allow", "GET, HEAD");
            return sendText(response, 405, "the site's pages answer GET only\n");
        }
        // Pages are what the application's browser asks for: tests read their
        // headers (the referrer). Pictures are too many to keep.
        std::optional<RequestRecord> record;
        // The record is taken before servePage so its status can be copied from the response
        // afterwards.
        if (options.testMode && !rawPath.starts_with("/images/")) record = recordOf(request);
        // Pages, unlike the API and control paths, route on the library's decoded path.
        servePage(request, response, request.path);
        if (record) {
            record->status = response.status;
            requestLog.add(std::move(*record));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "internal error: %s\n", e.what());
        sendText(response, 500, "internal error\n");
    }
}

void DemoSite::Impl::serveApi(const httplib::Request& request, httplib::Response& response,
                              const std::string& rawPath) {
    SiteRequest site;
    site.method = request.method;
    site.target = request.target;
    // Both drop "/api/"; relativeTarget keeps the query and path does not. For "/api/cards?x=1":
    // relativeTarget "cards?x=1", path "cards", query "x=1".
    site.relativeTarget = request.target.substr(std::string_view(kApiPrefix).size());
    site.path = rawPath.substr(std::string_view(kApiPrefix).size());
    const std::size_t question = request.target.find('?');
    if (question != std::string::npos) site.query = request.target.substr(question + 1);
    site.contentType = request.get_header_value("Content-Type");
    site.body = request.body;
    for (const auto& [name, value] : request.headers)
        if (!isLibraryHeader(name)) site.headers.emplace_back(name, value);

    std::optional<RequestRecord> record;
    if (options.testMode) record = recordOf(request);
    SiteReply reply;
    try {
        // Controls are keyed on the path without "/api/", so a control set for "cards" matches
        // /api/cards; a held request blocks this thread until released or stopped.
        if (const auto refused = options.testMode ? applyTestControls(site.path) : std::nullopt)
            reply = refusal(*refused, "refused by a test control");
        else
            reply = api->handle(site, record ? &*record : nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "internal error: %s\n", e.what());
        reply = refusal(500, "internal error");
    }
    // In test mode every API request is logged, including refused and failed ones.
    if (record) {
        record->status = reply.status;
        requestLog.add(std::move(*record));
    }
    send(response, reply);
}

void DemoSite::Impl::serveControl(const httplib::Request& request, httplib::Response& response,
                                  const std::string& rawPath) {
    std::optional<RequestRecord> record;
    if (options.testMode) record = recordOf(request);
    const std::string bundleId = rawPath.substr(std::string_view(kControlPrefix).size());
    // The identifier must be 1 to 200 letters, digits, '.', '-' or '_'; it is only checked, never
    // used to choose the reply.
    const bool validId = !bundleId.empty() && bundleId.size() <= 200 &&
                         bundleId.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                    "0123456789.-_") == std::string::npos;
    if (request.method != "GET" && request.method != "HEAD") {
        response.set_header("Allow", "GET, HEAD");
        sendText(response, 405, "the control endpoint answers GET only\n");
    } else if (!validId) {
        sendText(response, 400, "the control endpoint expects an application identifier after /control/\n");
    } else {
        // Read under the mutex so the id and text come from the same setMessage.
        std::lock_guard lock(mutex);
        if (!hasMessage) {
            response.status = 204;
        } else {
            response.set_header(kMessageIdHeader, std::to_string(messageId));
            sendText(response, 200, messageText);
        }
    }
    if (record) {
        record->status = response.status;
        requestLog.add(std::move(*record));
    }
}

void DemoSite::Impl::serveTestEndpoint(const httplib::Request& request, httplib::Response& response,
                                       const std::string& rawPath) {
    const std::string_view name = std::string_view(rawPath).substr(std::string_view(kTestPrefix).size());
    constexpr const char* json = "application/json; charset=utf-8";
    // Each test endpoint matches on both name and method; any other pair falls through to the 404
    // listing.
    if (name == "last-request" && request.method == "GET") {
        const auto last = requestLog.last();
        if (!last) return sendText(response, 404, "{\"error\": \"no request yet\"}\n", json);
        return sendText(response, 200, recordJson(*last), json);
    }
    if (name == "requests" && request.method == "GET") return sendText(response, 200, recordsJson(requestLog.all()), json);
    if (name == "requests" && request.method == "DELETE") {
        requestLog.clear();
        response.status = 204;
        return;
    }
    if (name == "message" && request.method == "POST") {
        std::string why;
        const auto fields = parseFormEncoded(request.body, &why);
        const auto values = fields ? FormValues::check(*fields, {"text", "id"}, &why) : std::nullopt;
        const std::string* text = values ? values->find("text") : nullptr;
        const std::string* idText = values ? values->find("id") : nullptr;
        // A missing id becomes 0, meaning "the next id"; a present id that is not a positive
        // number refuses the request.
        const auto id = idText ? parsePositiveNumber(*idText) : std::optional<int>(0);
        if (!values || !text || !id)
            return sendText(response, 400, why.empty() ? "give text=... and optionally id=N (from 1)\n" : why + "\n");
        std::lock_guard lock(mutex);
        // Same numbering rule as setMessage.
        messageId = *id > 0 ? *id : messageId + 1;
        messageText = *text;
        hasMessage = true;
        response.status = 204;
        return;
    }
    if (name == "message" && request.method == "DELETE") {
        std::lock_guard lock(mutex);
        hasMessage = false;
        response.status = 204;
        return;
    }
    if ((name == "fail" || name == "hold" || name == "release") && request.method == "POST") {
        std::string why;
        const auto fields = parseFormEncoded(request.body, &why);
        const auto values = fields ? FormValues::check(*fields, {"path", "times", "status"}, &why) : std::nullopt;
        const std::string* path = values ? values->find("path") : nullptr;
        const std::string* timesText = values ? values->find("times") : nullptr;
        const std::string* statusText = values ? values->find("status") : nullptr;
        // times defaults to 1 and status to 500; status must be 400 to 599 even for hold and
        // release, which do not use it.
        const auto times = timesText ? parsePositiveNumber(*timesText) : std::optional<int>(1);
        const auto status = statusText ? parsePositiveNumber(*statusText) : std::optional<int>(500);
        if (!values || !path || path->empty() || !times || !status || *status < 400 || *status > 599)
            return sendText(response, 400,
                            why.empty() ? "give path=... and, to fail, times=N and status=4xx or 5xx\n" : why + "\n");
        if (name == "fail")
            failNextRequests(*path, *times, *status);
        else if (name == "hold")
            holdNextRequest(*path);
        else
            release(*path);
        response.status = 204;
        return;
    }
    sendText(response, 404,
             "test endpoints: GET last-request, GET|DELETE requests, POST|DELETE message, POST fail, hold, release\n");
}

void DemoSite::Impl::servePage(const httplib::Request& request, httplib::Response& response, const std::string& path) {
    const std::string_view siteName = kSiteName;
    // Looks cards up by position: id n gives catalogue[n-1], and a missing id, 0 or one past the
    // end gives nullptr.
    auto cardAt = [&](std::optional<int> id) -> const CatalogueCard* {
        if (!id || *id < 1 || static_cast<std::size_t>(*id) > catalogue.size()) return nullptr;
        return &catalogue[static_cast<std::size_t>(*id - 1)];
    };
    constexpr const char* html = "text/html; charset=utf-8";
    if (path == "/") {
        // The home page lists the 24 youngest cards (fewer if the catalogue is smaller): a copy is
        // sorted by age, smallest first, and cut down.
        std::vector<CatalogueCard> newest = catalogue;
        std::sort(newest.begin(), newest.end(),
                  [](const auto& a, const auto& b) { return a.ageSeconds < b.ageSeconds; });
        newest.resize(std::min<std::size_t>(newest.size(), 24));
        return sendText(response, 200, homePage(siteName, newest), html);
    }
    if (const auto* card = cardAt(numberBetween(path, "/images/", ".png"))) {
        std::shared_ptr<const std::string> picture;
        {
            std::lock_guard lock(mutex);
            // The picture is drawn outside the lock; if two requests draw the same card, emplace
            // keeps the entry already stored.
            if (auto found = pictures.find(card->id); found != pictures.end()) picture = found->second;
        }
        if (!picture) {
            picture = std::make_shared<const std::string>(drawCardPicture(card->id, options.seed));
            std::lock_guard lock(mutex);
            pictures.emplace(card->id, picture);
        }
        // Clients may keep a picture for a day.
        response.set_header("Cache-Control", "max-age=86400");
        return sendText(response, 200, *picture, "image/png");
    }
    if (const auto* card = cardAt(numberBetween(path, "/posts/", "/")))
        return sendText(response, 200, postPage(*card, siteName), html);
    if (const auto* card = cardAt(numberBetween(path, "/cards/", "/")))
        return sendText(response, 200, cardPage(*card, siteName), html);
    if (const auto page = fixedPage(path, siteName)) return sendText(response, 200, *page, html);
    // The sharing service stand-in: its forward pages and its share counter.
    constexpr std::string_view kForward = "/sharely/oexchange/0.8/forward/";
    constexpr std::string_view kOffer = "/offer";
    // Tests read what was shared from the request log, as they do for the API.
    auto logSharing = [&](int status) {
        if (!options.testMode) return;
        auto record = recordOf(request);
        record.status = status;
        requestLog.add(std::move(record));
    };
    // The code is what lies between the prefix and "/offer"; the size check still allows an empty
    // code, as in ".../forward//offer".
    if (path.starts_with(kForward) && path.ends_with(kOffer) && path.size() >= kForward.size() + kOffer.size()) {
        const std::string code = path.substr(kForward.size(), path.size() - kForward.size() - kOffer.size());
        logSharing(200);
        return sendText(response, 200,
                        sharingPage(code, request.get_param_value("url"), request.get_param_value("title")), html);
    }
    // Share counter requests are logged and answered with plain text.
    if (path.starts_with("/sharely/oexchange/0.8/shared/")) {
        logSharing(200);
        return sendText(response, 200, "counted", "text/plain");
    }
    // Anything not matched above gets the not-found page.
    sendText(response, 404, notFoundPage(path), html);
}

}  // namespace demosite
