/*
 * Tests the event-driven XML parser through a recording delegate. Recorder turns each callback
 * into a line in events and merges consecutive character callbacks into one "text:" entry so
 * results don't depend on how text is split. It also counts character bytes, collects reported
 * errors, and can abort when a named element starts. parseText builds a parser over a string,
 * attaches a fresh Recorder, runs parse() once, and returns its result, the parser's error and the
 * recorder. The tests cover event order, entity expansion, encoding, delegate lifetime, error
 * codes with positions, limits on expansion and nesting, external resources, aborts, exceptions
 * and reentrancy.
 */
#include "platform/foundation/NSXMLParser.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Writes every event as one line; consecutive character chunks are joined, so
// tests see the text runs whatever the chunking.
class Recorder : public NSXMLParserDelegate {
public:
    // One line per event: "begin", "end", "<name k=v>", "</name>", "text:..." and "cdata:...".
    std::vector<std::string> events;
    // Total bytes handed to foundCharacters, counted before joining; used to bound entity
    // expansion.
    std::size_t characterBytes = 0;
    // Each error reported through parseErrorOccurred, in arrival order.
    std::vector<std::shared_ptr<NSError>> errors;
    // Name of the element whose start aborts the parse; left empty, it matches no element.
    std::string abortAtElement;

    void parserDidStartDocument(NSXMLParser&) override { events.push_back("begin"); }
    void parserDidEndDocument(NSXMLParser&) override { events.push_back("end"); }
    void didStartElement(NSXMLParser& parser, const std::string& name, const std::string& uri,
                         const std::string& qname, const ValueDictionary& attributes) override {
        std::string line = "<" + name;
        // Values go through stringValue() and appear in the dictionary's iteration order; xmlns
        // declarations arrive as ordinary attributes.
        for (const auto& [key, value] : attributes) line += " " + key + "=" + value.stringValue();
        events.push_back(line + ">");
        // Namespace processing is off: names keep their prefix, as with p:note, and uri and qname
        // arrive empty.
        EXPECT_TRUE(uri.empty());
        EXPECT_TRUE(qname.empty());
        // Aborting from inside the callback lets tests check that no later event arrives.
        if (name == abortAtElement) parser.abortParsing();
    }
    void didEndElement(NSXMLParser&, const std::string& name, const std::string&, const std::string&) override {
        events.push_back("</" + name + ">");
    }
    void foundCharacters(NSXMLParser&, const std::string& text) override {
        characterBytes += text.size();
        // rfind with position 0 is a prefix test; appending to the last text entry joins chunks
        // split anywhere.
        if (!events.empty() && events.back().rfind("text:", 0) == 0) {
            events.back() += text;
        } else {
            events.push_back("text:" + text);
        }
    }
    // CDATA arrives as raw bytes through its own callback, so it never merges into a text entry.
    void foundCDATA(NSXMLParser&, const NSData& block) override { events.push_back("cdata:" + block.toString()); }
    void parseErrorOccurred(NSXMLParser&, const std::shared_ptr<NSError>& error) override {
        errors.push_back(error);
    }

    // Substring search over every event, used to check decoded or leaked text.
    bool sawText(const std::string& needle) const {
        for (const auto& e : events)
            if (e.find(needle) != std::string::npos) return true;
        return false;
    }
};

// ok is parse()'s return value; error is parserError() read afterwards.
struct Parsed {
    bool ok = false;
    std::shared_ptr<NSError> error;
    // A shared_ptr, so the Parsed keeps the recorder alive while the parser holds it only weakly.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

Parsed parseText(const std::string& xml, const std::string& abortAt = "") {
    Parsed result;
    result.recorder->abortAtElement = abortAt;
    // The parser is local; only the recorder and the error outlive it in the result.
    NSXMLParser parser(NSData::fromString(xml));
    parser.setDelegate(result.recorder);
    // parse runs synchronously and delivers every event before it returns.
    result.ok = parser.parse();
    result.error = parser.parserError();
    return result;
}

std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

}  // namespace

TEST(NSXMLParser, ReportsEventsInDocumentOrder) {
    const auto parsed = parseText(
        "<?xml version=\"1.0\"?>\n"
        "<response xmlns:p=\"urn:p\" count=\"2\">\n"
        "  <item id=\"7\">a &amp; b<p:note>n</p:note><![CDATA[<raw>]]></item>\n"
        "  <empty/>\n"
        "</response>");
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.error, nullptr);
    // Whitespace between elements arrives as text, &amp; is decoded, <empty/> yields both a start
    // and an end, and CDATA stays separate.
    const std::vector<std::string> expected{
        "begin",
        "<response xmlns:p=urn:p count=2>",
        "text:\n  ",
        "<item id=7>",
        "text:a & b",
        "<p:note>",
        "text:n",
        "</p:note>",
        "cdata:<raw>",
        "</item>",
        "text:\n  ",
        "<empty>",
        "</empty>",
        "text:\n",
        "</response>",
        "end",
    };
    EXPECT_EQ(parsed.recorder->events, expected);
}

TEST(NSXMLParser, ExpandsInternalEntitiesInTextAndAttributes) {
    const auto parsed = parseText(
        "<!DOCTYPE r [<!ENTITY who \"W&amp;X\"> <!ENTITY nothing \"\">]>"
        "<r a=\"[&who;]\" b=\"&nothing;\" c=\"&#65;&lt;\">&who;/&who;</r>");
    // The streamed message is evaluated only when the assertion fails, and only then is error set.
    ASSERT_TRUE(parsed.ok) << parsed.error->description();
    // who expands to W&X once its &amp; is decoded, nothing expands to an empty value, and &#65;
    // and &lt; give A and <.
    const std::vector<std::string> expected{"begin", "<r a=[W&X] b= c=A<>", "text:W&X/W&X", "</r>", "end"};
    EXPECT_EQ(parsed.recorder->events, expected);
}

TEST(NSXMLParser, DecodesTheDeclaredEncodingToUTF8) {
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xE9</t>";
    const auto parsed = parseText(latin1);
    ASSERT_TRUE(parsed.ok);
    // é is the single byte E9 in ISO-8859-1 and the two bytes C3 A9 in UTF-8.
    EXPECT_TRUE(parsed.recorder->sawText("text:caf\xC3\xA9"));
}

TEST(NSXMLParser, ConstructionDoesNotParseAndTheDelegateIsHeldWeakly) {
    auto recorder = std::make_shared<Recorder>();
    NSXMLParser parser(NSData::fromString("<a>x</a>"));
    parser.setDelegate(recorder);
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(parser.delegate(), recorder);
    // Before any parse the line number is 0.
    EXPECT_EQ(parser.lineNumber(), 0);

    ASSERT_TRUE(parser.parse());
    // The five events are begin, <a>, text:x, </a> and end.
    EXPECT_EQ(recorder->events.size(), 5u);
    // A second parse reads the same data again from the start.
    ASSERT_TRUE(parser.parse());
    // The second parse adds the same five events again.
    EXPECT_EQ(recorder->events.size(), 10u);

    recorder.reset();
    // The parser holds the delegate weakly, so once the only strong reference goes it answers
    // nullptr.
    EXPECT_EQ(parser.delegate(), nullptr);
    // With no delegate, parse still checks well-formedness and succeeds.
    EXPECT_TRUE(parser.parse());  // no delegate: nothing to tell, still well formed
}

TEST(NSXMLParser, KeepsItsDelegateAliveWhileParsing) {
    // The delegate drops the last outside reference to itself mid-parse and
    // must still receive the remaining events.
    struct SelfReleasing : Recorder {
        std::shared_ptr<NSXMLParserDelegate>* owner = nullptr;
        void didEndElement(NSXMLParser& p, const std::string& n, const std::string& u,
                           const std::string& q) override {
            Recorder::didEndElement(p, n, u, q);
            // At the first end tag this drops the only outside strong reference, so the parser
            // must hold its own for the rest of the parse.
            if (owner) owner->reset();
        }
    };
    auto delegate = std::make_shared<SelfReleasing>();
    std::weak_ptr<SelfReleasing> watch = delegate;
    std::shared_ptr<NSXMLParserDelegate> owner = delegate;
    delegate->owner = &owner;
    // From here only owner holds the delegate.
    delegate.reset();

    NSXMLParser parser(NSData::fromString("<a><b/><c/></a>"));
    parser.setDelegate(owner);
    ASSERT_TRUE(parser.parse());
    // After parse returns, the parser's temporary reference is gone too, so the delegate has been
    // destroyed.
    EXPECT_TRUE(watch.expired());
}

TEST(NSXMLParser, MalformedDocumentsFailWithAPositionedError) {
    struct Row {
        const char* name;
        const char* xml;
        long code;
        long line;
    };
    const std::array<Row, 7> rows{{
        {"mismatched end tag", "<a>\n<b>text</c></a>", NSXMLParserTagNameMismatchError, 2},
        {"document ends inside an element", "<a>\n<b>", NSXMLParserUnfinishedTagError, 2},
        {"empty document", "", NSXMLParserEmptyDocumentError, 1},
        {"content after the root", "<a/>\n<b/>", NSXMLParserPrematureDocumentEndError, 2},
        {"undeclared entity", "<a>\n\n&nope;</a>", NSXMLParserUndeclaredEntityError, 3},
        {"bare ampersand", "<a>fish & chips</a>", NSXMLParserNameRequiredError, 1},
        {"less-than in attribute", "<a b=\"<\"/>", NSXMLParserLessThanSymbolInAttributeError, 1},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parseText(row.xml);
        EXPECT_FALSE(parsed.ok);
        ASSERT_NE(parsed.error, nullptr);
        EXPECT_EQ(parsed.error->domain(), NSXMLParserErrorDomain);
        EXPECT_EQ(parsed.error->code(), row.code);
        EXPECT_EQ(parsed.error->userInfo()[NSXMLParserErrorLineNumberKey].integerValue(), row.line);
        // The column is positive in every row.
        EXPECT_GT(parsed.error->userInfo()[NSXMLParserErrorColumnKey].integerValue(), 0);
        EXPECT_FALSE(parsed.error->userInfo()[NSXMLParserErrorMessageKey].stringValue().empty());
        // The delegate hears of the error once, and the document never "ends".
        ASSERT_EQ(parsed.recorder->errors.size(), 1u);
        EXPECT_EQ(parsed.recorder->errors[0], parsed.error);
        // After an error, "end" is never delivered.
        EXPECT_TRUE(parsed.recorder->events.empty() || parsed.recorder->events.back() != "end");
    }
}

TEST(NSXMLParser, ReportsTheColumnOfAnError) {
    // y sits at column 12 and its > at 13; the accepted range allows for where the library places
    // the position.
    const auto parsed = parseText("<root><x></y></root>");
    ASSERT_NE(parsed.error, nullptr);
    EXPECT_EQ(parsed.error->code(), NSXMLParserTagNameMismatchError);
    // The mismatch is noticed right after the wrong name, on column 13 or 14.
    const auto column = parsed.error->userInfo()[NSXMLParserErrorColumnKey].integerValue();
    EXPECT_GE(column, 12);
    EXPECT_LE(column, 15);
}

TEST(NSXMLParser, RefusesEntityExpansionBombs) {
    // Nine levels, each referencing the level below ten times, so lol9 would expand to 10^9 copies
    // of "lol".
    std::string laughs = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        const std::string previous = level == 1 ? "lol" : "lol" + std::to_string(level - 1);
        laughs += "<!ENTITY lol" + std::to_string(level) + " \"" + repeat("&" + previous + ";", 10) + "\">";
    }
    laughs += "]><lolz>&lol9;</lolz>";

    const std::string big(100000, 'x');
    const std::string blowUpText =
        "<!DOCTYPE r [<!ENTITY a \"" + big + "\">]><r>" + repeat("<i>&a;</i>", 20000) + "</r>";
    const std::string blowUpAttribute =
        "<!DOCTYPE r [<!ENTITY a \"" + big + "\">]><r b=\"" + repeat("&a;", 2000) + "\"/>";
    // A 10000-byte default attribute on 20000 elements totals 2×10^8 bytes without any entity
    // reference, yet it must report the same error code.
    const std::string blowUpDefaults = "<!DOCTYPE r [<!ATTLIST i d CDATA \"" + std::string(10000, 'y') +
                                       "\">]><r>" + repeat("<i/>", 20000) + "</r>";

    struct Row {
        const char* name;
        // The reference members bind to the strings above, which outlive the array.
        const std::string& xml;
    };
    const std::array<Row, 4> rows{{
        {"nested entities", laughs},
        {"one large entity referenced often", blowUpText},
        {"large entity repeated in an attribute", blowUpAttribute},
        {"large default attribute on many elements", blowUpDefaults},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parseText(row.xml);
        EXPECT_FALSE(parsed.ok);
        ASSERT_NE(parsed.error, nullptr);
        EXPECT_EQ(parsed.error->code(), NSXMLParserEntityRefLoopError);
        // Stopped long before the expansion got large.
        EXPECT_LT(parsed.recorder->characterBytes, 5u * row.xml.size() + (2u << 20));
    }
}

TEST(NSXMLParser, RefusesExcessiveNesting) {
    // 5000 open elements; only the error domain is checked, not a specific code.
    const auto parsed = parseText(repeat("<a>", 5000) + repeat("</a>", 5000));
    EXPECT_FALSE(parsed.ok);
    ASSERT_NE(parsed.error, nullptr);
    EXPECT_EQ(parsed.error->domain(), NSXMLParserErrorDomain);
}

TEST(NSXMLParser, NeverReadsExternalEntitiesOrDTDs) {
    TemporaryHome home;
    const std::string secretPath = home.path() + "/secret.txt";
    const std::string dtdPath = home.path() + "/external.dtd";
    // These files hold text that must never appear in any event.
    std::ofstream(secretPath) << "TOPSECRET";
    std::ofstream(dtdPath) << "<!ENTITY leak \"TOPSECRET\">";

    struct Row {
        const char* name;
        std::string xml;
    };
    const std::array<Row, 4> rows{{
        {"general entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secretPath + "\">]><r>&e;</r>"},
        {"entity in attribute", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secretPath + "\">]><r a=\"&e;\"/>"},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dtdPath + "\"> %p;]><r>&leak;</r>"},
        {"external DTD", "<!DOCTYPE r SYSTEM \"file://" + dtdPath + "\"><r>&leak;</r>"},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parseText(row.xml);
        // Only the events are checked; whether parse succeeds or fails is left open.
        EXPECT_FALSE(parsed.recorder->sawText("TOPSECRET"));
    }
}

TEST(NSXMLParser, AbortFromADelegateMethodStopsAtOnce) {
    const auto parsed = parseText("<a><b>one</b><stop/><c>two</c></a>", "stop");
    EXPECT_FALSE(parsed.ok);
    ASSERT_NE(parsed.error, nullptr);
    EXPECT_EQ(parsed.error->domain(), NSXMLParserErrorDomain);
    EXPECT_EQ(parsed.error->code(), NSXMLParserDelegateAbortedParseError);
    // The last event is the start of stop: no text "two", no later element and no "end".
    EXPECT_EQ(parsed.recorder->events.back(), "<stop>");
    // A delegate abort sets parserError but is not reported through parseErrorOccurred.
    EXPECT_TRUE(parsed.recorder->errors.empty());
}

TEST(NSXMLParser, AbortInsideAnEntityStopsAtOnce) {
    const auto parsed =
        parseText("<!DOCTYPE a [<!ENTITY e \"<stop/><x/>more\">]><a>&e;<after/></a>", "stop");
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.error->code(), NSXMLParserDelegateAbortedParseError);
    EXPECT_EQ(parsed.recorder->events.back(), "<stop>");
}

TEST(NSXMLParser, ExceptionFromTheDelegateLeavesParseAndTheParserReusable) {
    struct Throwing : Recorder {
        bool armed = true;
        void didStartElement(NSXMLParser& p, const std::string& n, const std::string& u, const std::string& q,
                             const ValueDictionary& a) override {
            Recorder::didStartElement(p, n, u, q, a);
            if (n == "b" && armed) NSException::raise(NSInvalidArgumentException, "bad element");
        }
    };
    auto delegate = std::make_shared<Throwing>();
    NSXMLParser parser(NSData::fromString("<a><b/><c/></a>"));
    parser.setDelegate(delegate);
    try {
        // The delegate's exception propagates out of parse to the caller.
        parser.parse();
        FAIL() << "the delegate's exception was swallowed";
    } catch (const NSException& e) {
        EXPECT_EQ(e.reason(), "bad element");
    }
    // No event follows the callback that threw.
    EXPECT_EQ(delegate->events.back(), "<b>");

    delegate->armed = false;
    delegate->events.clear();
    // After the exception the parser is usable again, and a second parse runs to the end.
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(delegate->events.back(), "end");
}

TEST(NSXMLParser, ParseInsideAParseIsAMistake) {
    struct Nesting : Recorder {
        NSXMLParser* parser = nullptr;
        bool raised = false;
        void parserDidStartDocument(NSXMLParser& p) override {
            try {
                // Calling parse from a callback raises NSInternalInconsistencyException, and the
                // outer parse still succeeds.
                p.parse();
            } catch (const NSException& e) {
                raised = e.name() == NSInternalInconsistencyException;
            }
        }
    };
    auto delegate = std::make_shared<Nesting>();
    NSXMLParser parser(NSData::fromString("<a/>"));
    parser.setDelegate(delegate);
    EXPECT_TRUE(parser.parse());
    EXPECT_TRUE(delegate->raised);
}

TEST(NSXMLParser, ReportsTheLineOfTheEventBeingDelivered) {
    struct Lines : NSXMLParserDelegate {
        std::vector<long> lines;
        void didStartElement(NSXMLParser& p, const std::string&, const std::string&, const std::string&,
                             const ValueDictionary&) override {
            lines.push_back(p.lineNumber());
        }
    };
    auto delegate = std::make_shared<Lines>();
    NSXMLParser parser(NSData::fromString("<a>\n<b/>\n\n<c/></a>"));
    parser.setDelegate(delegate);
    ASSERT_TRUE(parser.parse());
    // lineNumber during a callback gives the event's line: a on 1, b on 2, and c on 4 after the
    // blank line.
    EXPECT_EQ(delegate->lines, (std::vector<long>{1, 2, 4}));
}

TEST(NSXMLParser, DeliversLargeDocumentsAcrossChunks) {
    // Far larger than one feed to the library: text and elements straddle
    // chunk boundaries and still arrive whole and in order.
    std::string xml = "<list>";
    for (int i = 0; i < 20000; ++i) xml += "<item>value " + std::to_string(i) + "</item>";
    xml += "</list>";
    const auto parsed = parseText(xml);
    ASSERT_TRUE(parsed.ok);
    const auto& events = parsed.recorder->events;
    // begin, <list>, </list> and end make 4 events, and each item adds 3.
    ASSERT_EQ(events.size(), 2u + 2u + 3u * 20000u);
    // Index 2 skips begin and <list>, 3 × 12345 skips the earlier items, and +1 skips that item's
    // <item> to reach its text.
    EXPECT_EQ(events[2 + 3 * 12345 + 1], "text:value 12345");
}
