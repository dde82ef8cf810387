// links: networking
// A GET of a 24-card XML reply through the operation manager (request
// serializer, operation on the network thread, XML parser serializer, parse
// on the completion) against a bare libcurl fetch of the same reply plus a
// libxml2 SAX pass over its bytes, both from the same loopback server.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <libxml/parser.h>

#include <memory>
#include <string>

#include "networking/http/NKHTTPRequestOperationManager.h"
#include "networking/http/NKXMLParserResponseSerializer.h"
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
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("fetch failed");
        int cards = 0;
        xmlSAXUserParseMemory(&handler, &cards, body.data(), static_cast<int>(body.size()));
        if (cards != 24) state.SkipWithError("the reply did not arrive whole");
    }
    curl_easy_cleanup(curl);
}

}  // namespace

BENCHMARK(ThroughTheManager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareCurlAndSAX)->Unit(benchmark::kMicrosecond);
