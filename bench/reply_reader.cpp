// links: common
// Reading a page of 24 cards as the API client does (the platform's event
// parser feeding the cards reader, which builds the cards, their counters and
// the favourites table) against a bare libxml2 SAX pass over the same bytes
// that only counts elements and characters. The reply is laid out as the site
// writes it: indented, with the popular counters after the cards and a few
// favourites with notes.
#include <benchmark/benchmark.h>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "common/QDLatestParserDelegate.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSXMLParser.h"
#include "platform/foundation/NSURL.h"

namespace {

std::string cardsReply(int cardCount = 24) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quindara_response>\n  <count>2400</count>\n"
                      "  <cards>\n";
    for (int index = 1; index <= cardCount; ++index) {
        const std::string id = std::to_string(100000 + index);
        xml += "    <item>\n      <id>" + id + "</id>\n      <title>Harbour lights number " + id +
               "</title>\n      <number>" + id + "</number>\n      <desc>A picture submitted by its author, with "
               "a few words about where &amp; when it was taken, and why.</desc>\n      <author>author" +
               std::to_string(index) + "</author>\n      <post_url>http://127.0.0.1:8080/posts/" + id +
               "/</post_url>\n      <permalink>http://127.0.0.1:8080/cards/" + id +
               "/</permalink>\n      <image>http://127.0.0.1:8080/images/" + id + ".png</image>\n    </item>\n";
    }
    xml += "  </cards>\n  <popular>\n";
    for (int index = 1; index <= cardCount; ++index)
        xml += "    <item>\n      <id>" + std::to_string(100000 + index) + "</id>\n      <favorited>" +
               std::to_string(index * 3) + "</favorited>\n      <vantled>" + std::to_string(index * 71) +
               "</vantled>\n    </item>\n";
    xml += "  </popular>\n  <favorites>\n";
    for (int index = 1; index <= cardCount; index += 5)
        xml += "    <item>\n      <id>" + std::to_string(100000 + index) +
               "</id>\n      <note>first line\n  second line</note>\n      <tags>blue, sky</tags>\n    </item>\n";
    return xml + "  </favorites>\n</quindara_response>\n";
}

const std::string& reply() {
    static const std::string text = cardsReply();
    return text;
}

void BM_CardsReader(benchmark::State& state) {
    // The response serializer has made the parser before the reply is read.
    NSXMLParser parser(NSData::fromString(reply()));
    for (auto _ : state) {
        auto reader = std::make_shared<QDLatestParserDelegate>();
        parser.setDelegate(reader);
        if (!parser.parse() || reader->cards().size() != 24) state.SkipWithError("the reply did not read");
        benchmark::DoNotOptimize(reader->cards().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply().size()));
}
BENCHMARK(BM_CardsReader);

struct Counts {
    long elements = 0;
    long characters = 0;
};

void startElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                  const xmlChar**) {
    ++static_cast<Counts*>(static_cast<xmlParserCtxtPtr>(context)->_private)->elements;
}

void endElement(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

void characters(void* context, const xmlChar*, int length) {
    static_cast<Counts*>(static_cast<xmlParserCtxtPtr>(context)->_private)->characters += length;
}

void BM_BareSAXPass(benchmark::State& state) {
    const std::string& text = reply();
    xmlInitParser();
    for (auto _ : state) {
        Counts counts;
        xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text.data(), int(text.size()));
        auto* sax = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(xmlSAXHandler)));
        std::memset(sax, 0, sizeof *sax);
        sax->initialized = XML_SAX2_MAGIC;
        sax->startElementNs = startElement;
        sax->endElementNs = endElement;
        sax->characters = characters;
        sax->ignorableWhitespace = characters;
        xmlFree(context->sax);
        context->sax = sax;
        context->_private = &counts;
        xmlCtxtUseOptions(context, XML_PARSE_NONET);
        const int status = xmlParseDocument(context);
        if (status != 0 || counts.elements == 0) state.SkipWithError("the reply did not parse");
        if (context->myDoc) xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_BareSAXPass);

// What the reader stands on, for reading the two figures above: the platform's
// event parser with a delegate that does nothing, and the 72 links of a page
// made into URLs.
struct IgnoringDelegate : NSObject, NSXMLParserDelegate {};

void BM_EventParserAlone(benchmark::State& state) {
    NSXMLParser parser(NSData::fromString(reply()));
    auto delegate = std::make_shared<IgnoringDelegate>();
    parser.setDelegate(delegate);
    for (auto _ : state)
        if (!parser.parse()) state.SkipWithError("the reply did not parse");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply().size()));
}
BENCHMARK(BM_EventParserAlone);

void BM_CardLinks(benchmark::State& state) {
    for (auto _ : state)
        for (int index = 1; index <= 24; ++index) {
            const std::string id = std::to_string(100000 + index);
            benchmark::DoNotOptimize(NSURL::URLWithString("http://127.0.0.1:8080/posts/" + id + "/"));
            benchmark::DoNotOptimize(NSURL::URLWithString("http://127.0.0.1:8080/cards/" + id + "/"));
            benchmark::DoNotOptimize(NSURL::URLWithString("http://127.0.0.1:8080/images/" + id + ".png"));
        }
}
BENCHMARK(BM_CardLinks);

}  // namespace

// ---- Memory ----
// Peak resident memory while a large reply is read, over the reply's size:
// the parser already holds the bytes (as the response serializer made it),
// so this is what reading adds. Measured in a child process, whose peak is
// reset (clear_refs) just before the parse.

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Runs `work` in a child and returns its peak resident growth in bytes (-1 on failure).
template <typename Work>
double peakGrowthInChild(Work&& work) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        malloc_trim(0);
        auto prepared = work.prepare();
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKilobytes("VmRSS:");
        work.run(prepared);
        const double growth = double(statusKilobytes("VmHWM:") - before) * 1024.0;
        [[maybe_unused]] auto written = ::write(fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[1]);
    double growth = -1;
    if (::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return growth;
}

// A page of `cards` cards: as the site writes them, or nearly empty ones (an
// id and a title), where the cost of each card's objects shows most.
std::string sparseReply(int cardCount) {
    std::string xml = "<quindara_response><count>1</count><cards>";
    for (int index = 1; index <= cardCount; ++index)
        xml += "<item><id>" + std::to_string(index) + "</id><title>Card " + std::to_string(index) +
               "</title><number>" + std::to_string(index) + "</number><desc></desc><author>a</author></item>";
    return xml + "</cards></quindara_response>";
}

struct ReadLargeReply {
    std::string text;
    std::shared_ptr<NSXMLParser> prepare() const { return std::make_shared<NSXMLParser>(NSData::fromString(text)); }
    void run(const std::shared_ptr<NSXMLParser>& parser) const {
        auto reader = std::make_shared<QDLatestParserDelegate>();
        parser->setDelegate(reader);
        if (!parser->parse()) ::_exit(1);
    }
};

void BM_CardsReaderPeakMemory(benchmark::State& state) {
    const bool sparse = state.range(0) == 0;
    ReadLargeReply work{sparse ? sparseReply(200000) : cardsReply(50000)};
    double growth = 0;
    for (auto _ : state) growth = peakGrowthInChild(work);
    if (growth < 0) state.SkipWithError("the child did not report");
    state.counters["reply_MB"] = double(work.text.size()) / 1e6;
    state.counters["peak_over_reply"] = growth / double(work.text.size());
    state.SetLabel(sparse ? "200,000 nearly empty cards" : "50,000 cards as the site writes them");
}
BENCHMARK(BM_CardsReaderPeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
