#pragma once
// NSXMLParser: an event-driven (streaming) XML parser over bytes.
//
// The parser is made over NSData and does nothing until parse() is called, so
// it can be handed around unstarted. parse() runs synchronously on the calling
// thread and reports, in document order, the start and end of the document,
// element starts with their attributes, element ends, character data (possibly
// in several chunks for one text run) and CDATA blocks to its delegate.
// External entities, DTD loading and network access are never used; internal
// entities are expanded within a budget, so an entity bomb fails with
// NSXMLParserEntityRefLoopError instead of exhausting memory.
//
// The delegate is held weakly; parse() keeps it alive while it runs. An
// exception thrown by a delegate method stops the parse and is rethrown from
// parse() once the parser has cleaned up. One parser is not for concurrent use.

#include <memory>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSError;
class NSXMLParser;

inline constexpr const char* NSXMLParserErrorDomain = "NSXMLParserErrorDomain";
// User-info keys of a parse error: line and column (1-based integers) and the
// parser's message.
inline constexpr const char* NSXMLParserErrorLineNumberKey = "NSXMLParserErrorLineNumber";
inline constexpr const char* NSXMLParserErrorColumnKey = "NSXMLParserErrorColumn";
inline constexpr const char* NSXMLParserErrorMessageKey = "NSXMLParserErrorMessage";

// Error codes are the XML library's own error numbers, as the platform's were;
// the ones callers are likely to test for are named here.
enum NSXMLParserError : long {
    NSXMLParserInternalError = 1,
    NSXMLParserOutOfMemoryError = 2,
    NSXMLParserDocumentStartError = 3,
    NSXMLParserEmptyDocumentError = 4,
    NSXMLParserPrematureDocumentEndError = 5,
    NSXMLParserInvalidCharacterError = 9,
    NSXMLParserUndeclaredEntityError = 26,
    NSXMLParserUnknownEncodingError = 31,
    NSXMLParserLessThanSymbolInAttributeError = 38,
    NSXMLParserNameRequiredError = 68,
    NSXMLParserLTRequiredError = 72,
    NSXMLParserGTRequiredError = 73,
    NSXMLParserTagNameMismatchError = 76,
    NSXMLParserUnfinishedTagError = 77,
    NSXMLParserNotWellBalancedError = 85,
    NSXMLParserExtraContentError = 86,
    NSXMLParserEntityRefLoopError = 89,
    NSXMLParserDelegateAbortedParseError = 512,
};

// Receives the parse events. Every method has an empty default body; override
// the ones of interest. Without namespace processing (the only mode here) the
// element name is the qualified name as written ("p:item"), and the namespace
// URI and qualified name arguments are empty. Attributes are a dictionary of
// texts in document order, namespace declarations ("xmlns:p") included.
class NSXMLParserDelegate {
public:
    virtual ~NSXMLParserDelegate() = default;

    virtual void parserDidStartDocument(NSXMLParser& parser) { (void)parser; }
    virtual void parserDidEndDocument(NSXMLParser& parser) { (void)parser; }
    virtual void didStartElement(NSXMLParser& parser, const std::string& elementName,
                                 const std::string& namespaceURI, const std::string& qualifiedName,
                                 const ValueDictionary& attributes) {
        (void)parser, (void)elementName, (void)namespaceURI, (void)qualifiedName, (void)attributes;
    }
    virtual void didEndElement(NSXMLParser& parser, const std::string& elementName,
                               const std::string& namespaceURI, const std::string& qualifiedName) {
        (void)parser, (void)elementName, (void)namespaceURI, (void)qualifiedName;
    }
    // A chunk of character data, UTF-8; one text run may arrive in several chunks.
    virtual void foundCharacters(NSXMLParser& parser, const std::string& string) {
        (void)parser, (void)string;
    }
    // The contents of a CDATA section; not also reported as characters.
    virtual void foundCDATA(NSXMLParser& parser, const NSData& CDATABlock) { (void)parser, (void)CDATABlock; }
    // Called once, for the error that ends the parse (not for abortParsing()).
    virtual void parseErrorOccurred(NSXMLParser& parser, const std::shared_ptr<NSError>& parseError) {
        (void)parser, (void)parseError;
    }
};

class NSXMLParser : public NSObject {
public:
    explicit NSXMLParser(NSData data);
    ~NSXMLParser() override;

    std::shared_ptr<NSXMLParserDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NSXMLParserDelegate> delegate) { delegate_ = std::move(delegate); }

    // Parses the whole document. YES when it was well formed and the delegate
    // did not abort; NO otherwise, with parserError() set. Calling parse()
    // again parses the data afresh; calling it from inside a delegate method
    // raises NSInternalInconsistencyException.
    bool parse();
    // From inside a delegate method: stop at once; no further events arrive
    // and parse() returns NO with NSXMLParserDelegateAbortedParseError.
    // Outside a parse it does nothing.
    void abortParsing();

    // The error of the last parse, or nullptr after a successful one.
    std::shared_ptr<NSError> parserError() const { return parserError_; }
    // Position of the event being reported (1-based); 0 outside a parse.
    long lineNumber() const;
    long columnNumber() const;

    const NSData& data() const { return data_; }

private:
    struct Run;
    friend struct NSXMLParserCallbacks;

    NSData data_;
    std::weak_ptr<NSXMLParserDelegate> delegate_;
    std::shared_ptr<NSError> parserError_;
    Run* run_ = nullptr;  // the parse in progress, owned by parse()
};
