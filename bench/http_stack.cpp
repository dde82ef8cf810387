// links: networking
// A GET of a 24-card XML reply through the operation manager (request
// serializer, operation on the network thread, XML parser serializer, parse
// on the completion) against a bare libcurl fetch of the same reply plus a
// libxml2 SAX pass over its bytes, both from the same loopback server.
//
// A request through the manager crosses four threads the bare fetch does
// not: the caller hands the operation to a queue worker, which starts it on
// the network thread; the finished operation's outcome is read on a worker
// and delivered on the main queue. HandOffChain makes the same four
// hand-offs with no work in between, so the fixed cost of that design on
// this machine shows next to the other two. all_threads_cpu_us is the CPU
// time of every thread of the process (the server's included) per request.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "networking/http/NKHTTPRequestOperationManager.h"
#include "networking/http/NKURLConnectionOperation.h"
#include "networking/http/NKXMLParserResponseSerializer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSXMLParser.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

std::string cardsReply() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><count>240</count><cards>";
    for (int index = 1; index <= 24; ++index) {
        const std::string id = std::to_string(index);
        xml += "<card><id>" + id + "</id><title>Card number " + id + "</title><number>N-" + id +
               "</number><description>A picture submitted by its author, with a few words about it.</description>"
               "<author>author" + id + "</author><vantledCount>" + std::to_string(index * 7) +
               "</vantledCount><favoriteCount>" + std::to_string(index * 3) +
               "</favoriteCount><postUrl>http://127.0.0.1/post/" + id + "</postUrl><imageUrl>http://127.0.0.1/img/" +
               id + ".jpg</imageUrl><favorited>0</favorited></card>";
    }
    return xml + "</cards></response>";
}

LoopbackHTTPServer& server() {
    static LoopbackHTTPServer* instance = [] {
        auto* created = new LoopbackHTTPServer();
        created->reply("/api/cards/all/week/popular/1",
                       ScriptedReply{.headers = {{"Content-Type", "application/xml"}}, .body = cardsReply()});
        return created;
    }();
    return *instance;
}

double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Reports the CPU time of all threads per iteration when it goes out of scope.
class AllThreadsCPU {
public:
    explicit AllThreadsCPU(benchmark::State& state) : state_(state), start_(processCPUSeconds()) {}
    ~AllThreadsCPU() {
        if (state_.iterations() == 0) return;
        state_.counters["all_threads_cpu_us"] = (processCPUSeconds() - start_) * 1e6 / double(state_.iterations());
    }

private:
    benchmark::State& state_;
    double start_;
};

class CardCounter : public NSXMLParserDelegate {
public:
    void didStartElement(NSXMLParser&, const std::string& name, const std::string&, const std::string&,
                         const ValueDictionary&) override {
        if (name == "card") ++cards;
    }
    int cards = 0;
};

void ThroughTheManager(benchmark::State& state) {
    auto manager = std::make_shared<NKHTTPRequestOperationManager>(NSURL::URLWithString(server().URL("/api")));
    manager->setResponseSerializer(NKXMLParserResponseSerializer::serializer());
    AllThreadsCPU cpu(state);
    for (auto _ : state) {
        int cards = -1;
        bool done = false;
        manager->GET(
            "cards/all/week/popular/1", Value(),
            [&](const std::shared_ptr<NKHTTPRequestOperation>&, const Value& object) {
                auto counter = std::make_shared<CardCounter>();
                auto parser = object.objectAs<NSXMLParser>();
                parser->setDelegate(counter);
                parser->parse();
                cards = counter->cards;
                done = true;
            },
            [&](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>&) { done = true; });
        spinMainRunLoopUntil([&] { return done; }, 10);
        if (cards != 24) state.SkipWithError("the reply did not arrive whole");
    }
}

std::size_t appendBody(char* bytes, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(bytes, size * count);
    return size * count;
}

void countCard(void* context, const xmlChar* name, const xmlChar**) {
    if (xmlStrEqual(name, BAD_CAST "card")) ++*static_cast<int*>(context);
}

void BareCurlAndSAX(benchmark::State& state) {
    CURL* curl = curl_easy_init();
    const std::string URL = server().URL("/api/cards/all/week/popular/1");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, URL.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    xmlSAXHandler handler{};
    handler.startElement = countCard;
    AllThreadsCPU cpu(state);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("fetch failed");
        int cards = 0;
        xmlSAXUserParseMemory(&handler, &cards, body.data(), static_cast<int>(body.size()));
        if (cards != 24) state.SkipWithError("the reply did not arrive whole");
    }
    curl_easy_cleanup(curl);
}

void HandOffChain(benchmark::State& state) {
    const auto networkThread = NKURLConnectionOperation::networkRequestThread();
    const auto worker = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    AllThreadsCPU cpu(state);
    for (auto _ : state) {
        bool done = false;
        dispatch_async(worker, [&] {
            networkThread->perform(
                [&] {
                    dispatch_async(worker, [&] { dispatch_async(dispatch_get_main_queue(), [&] { done = true; }); });
                },
                false);
        });
        spinMainRunLoopUntil([&] { return done; }, 10);
    }
}

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// A server sends 100 MB (announced, or chunked without a length) to a
// manager with the default limit: the peak resident growth of the whole
// exchange, over that limit. Measured in a child process made before this
// program has started any thread, so it starts its own.
void BodyPastTheLimit(benchmark::State& state) {
    const bool announced = state.range(0) == 1;
    double growth = -1;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) break;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            LoopbackHTTPServer endless;
            endless.reply("/endless", ScriptedReply{.headers = {{"Content-Type", "application/json"}},
                                                    .chunkSize = announced ? 0u : 1u,
                                                    .fillerBodyLength = std::size_t(100) << 20});
            endless.reply("/small", ScriptedReply{.headers = {{"Content-Type", "application/json"}}, .body = "{}"});
            auto manager = std::make_shared<NKHTTPRequestOperationManager>(nullptr);
            // A first small exchange starts every thread, so their stacks and
            // arenas are not counted below.
            bool warmed = false;
            manager->GET(endless.URL("/small"), Value(), [&](const auto&, const Value&) { warmed = true; },
                         [&](const auto&, const auto&) { warmed = true; });
            spinMainRunLoopUntil([&] { return warmed; }, 20);
            malloc_trim(0);
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = statusKilobytes("VmRSS:");
            long code = 0;
            manager->GET(endless.URL("/endless"), Value(), nullptr,
                         [&](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>& error) {
                             code = error ? error->code() : 1;
                         });
            spinMainRunLoopUntil([&] { return code != 0; }, 60);
            double result = code == -1103 ? double(statusKilobytes("VmHWM:") - before) * 1024.0 : -1;
            [[maybe_unused]] auto written = ::write(fds[1], &result, sizeof result);
            ::_exit(0);
        }
        ::close(fds[1]);
        if (::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
        ::close(fds[0]);
        ::waitpid(child, nullptr, 0);
    }
    if (growth < 0) state.SkipWithError("the body was not refused at the limit");
    const double limit = double(NKURLConnectionOperation::kDefaultMaximumResponseLength);
    state.counters["peak_MB"] = growth / 1e6;
    state.counters["peak_over_limit"] = growth / limit;
    state.SetLabel(announced ? "announced 100 MB" : "chunked 100 MB");
}

}  // namespace

// First, while no thread has started: it forks.
BENCHMARK(BodyPastTheLimit)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ThroughTheManager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareCurlAndSAX)->Unit(benchmark::kMicrosecond);
BENCHMARK(HandOffChain)->Unit(benchmark::kMicrosecond);
