// links: platform_foundation
// The XML event parser with a delegate that records every event. The first
// byte chooses after how many events the delegate aborts the parse (0: never).
// Checked: the document starts before anything else; element ends match the
// open elements; nothing arrives after the error or the abort; a parse that
// succeeds closed every element and ended the document; a failed one has an
// error, reported to the delegate unless the delegate aborted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSXMLParser.h"

namespace {

// Checks the parser's events for order as each arrives; the fuzz entry reads the public flags and
// element stack once parse() returns, while the counters stay private.
class RecordingDelegate final : public NSXMLParserDelegate {
public:
    // abortAfter counts events passing through event() from one, so zero never matches and never
    // aborts.
    explicit RecordingDelegate(std::size_t abortAfter) : abortAfter_(abortAfter) {}

    void parserDidStartDocument(NSXMLParser& parser) override {
        // Nothing has passed through event() yet, so starting the document must be the first
        // callback; event() then checks started_ for every later one.
        fuzzCheck(events_ == 0, "the document starts first");
        started_ = true;
        event(parser);
    }
    void parserDidEndDocument(NSXMLParser& parser) override {
        // Elements still on the stack here mean some start never got its end.
        fuzzCheck(openElements_.empty(), "the document ends after its last element");
        ended_ = true;
        event(parser);
    }
    void didStartElement(NSXMLParser& parser, const std::string& elementName, const std::string&, const std::string&,
                         const ValueDictionary& attributes) override {
        for (const auto& [name, value] : attributes) fuzzCheck(value.isText(), "attribute values are texts");
        // The stack of open names lets didEndElement check that ends arrive innermost first.
        openElements_.push_back(elementName);
        event(parser);
    }
    void didEndElement(NSXMLParser& parser, const std::string& elementName, const std::string&,
                       const std::string&) override {
        // Only the most recently opened element may end, e.g. after <a><b> only b before a.
        fuzzCheck(!openElements_.empty() && openElements_.back() == elementName, "an element end matches its start");
        openElements_.pop_back();
        event(parser);
    }
    void foundCharacters(NSXMLParser& parser, const std::string&) override { event(parser); }
    void foundCDATA(NSXMLParser& parser, const NSData&) override { event(parser); }
    // Errors bypass event(): they do not count toward the abort, and setting finished_ makes a
    // second error or any later event fail its check.
    void parseErrorOccurred(NSXMLParser&, const std::shared_ptr<NSError>& parseError) override {
        fuzzCheck(!finished_, "one error ends the parse");
        fuzzCheck(parseError != nullptr, "the reported error is there");
        finished_ = true;
        reportedError_ = true;
    }

    bool started_ = false;
    bool ended_ = false;
    bool aborted_ = false;
    bool reportedError_ = false;
    std::vector<std::string> openElements_;

private:
    // Every event except an error passes here; with abortAfter_ 3 the third event, whatever it is,
    // asks the parser to stop and marks the delegate finished.
    void event(NSXMLParser& parser) {
        fuzzCheck(!finished_, "no event after the error or the abort");
        fuzzCheck(started_, "the document starts before any event");
        ++events_;
        if (events_ == abortAfter_) {
            aborted_ = finished_ = true;
            parser.abortParsing();
        }
    }

    std::size_t abortAfter_ = 0;
    std::size_t events_ = 0;
    bool finished_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    // Values 0 to 15 only, so an abort can come only within the first fifteen events.
    const std::size_t abortAfter = input.takeByte() % 16;
    const std::string_view text = input.rest();

    auto parser = std::make_shared<NSXMLParser>(NSData(text.data(), text.size()));
    auto delegate = std::make_shared<RecordingDelegate>(abortAfter);
    parser->setDelegate(delegate);
    const bool parsed = parser->parse();

    if (parsed) {
        // A successful parse must have been neither stopped nor failed, and must have closed every
        // element it opened.
        fuzzCheck(!delegate->aborted_ && !delegate->reportedError_, "a parse that succeeds was neither aborted nor failed");
        fuzzCheck(parser->parserError() == nullptr, "a parse that succeeds has no error");
        fuzzCheck(delegate->ended_ && delegate->openElements_.empty(), "a parse that succeeds ends the document");
    } else {
        fuzzCheck(parser->parserError() != nullptr, "a failed parse has an error");
        // An abort surfaces as the parser's own error with the delegate-aborted code, not through
        // parseErrorOccurred.
        if (delegate->aborted_) {
            fuzzCheck(parser->parserError()->code() == NSXMLParserDelegateAbortedParseError,
                      "an aborted parse says it was aborted");
            fuzzCheck(!delegate->reportedError_, "an abort is not reported as a parse error");
        } else {
            fuzzCheck(delegate->reportedError_, "a failed parse reports its error to the delegate");
        }
    }
    return 0;
}
