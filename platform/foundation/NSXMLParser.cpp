#include "platform/foundation/NSXMLParser.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/ProcessLifetime.h"

namespace {

// What the delegate receives (text, CDATA, attribute values) may reach five
// times the document's size plus this allowance. A document without entities
// or attribute defaults delivers at most three times its size (a one-byte
// encoding whose characters take three bytes in UTF-8), so only expansion can
// reach the limit: a document bomb stops within a few megabytes.
constexpr std::size_t kExpansionAllowance = 1 << 20;
constexpr std::size_t kExpansionFactor = 5;

void initialiseLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }

std::string qualifiedName(const xmlChar* localName, const xmlChar* prefix) {
    return prefix ? text(prefix) + ":" + text(localName) : text(localName);
}

// Writes an element's qualified name into `buffer`, reusing its storage.
const std::string& qualifiedNameInto(std::string& buffer, const xmlChar* localName, const xmlChar* prefix) {
    buffer.clear();
    if (prefix) buffer.append(reinterpret_cast<const char*>(prefix)).push_back(':');
    buffer.append(reinterpret_cast<const char*>(localName));
    return buffer;
}

// Parsers run on any thread, also while the process exits: never destroyed.
const std::string& noText() {
    static const ProcessLifetime<std::string> none;
    return *none;
}

const ValueDictionary& noAttributes() {
    static const ProcessLifetime<ValueDictionary> none;
    return *none;
}

std::string trimmedMessage(const char* message) {
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

struct NSXMLParser::Run {
    Run(NSXMLParser& owner, std::shared_ptr<NSXMLParserDelegate> receiver)
        : parser(owner), delegate(std::move(receiver)) {}

    NSXMLParser& parser;
    std::shared_ptr<NSXMLParserDelegate> delegate;  // kept alive for the whole parse
    xmlParserCtxtPtr context = nullptr;  // the document's context (entity contents get their own)
    bool stopped = false;
    bool aborted = false;
    std::shared_ptr<NSError> error;
    std::exception_ptr exception;
    std::size_t delivered = 0;
    std::size_t budget = 0;
    // Reused for every event, so that delivering one allocates nothing.
    std::string nameBuffer;
    std::string textBuffer;
    // The names nameBuffer was made of. The library keeps every name of one
    // parse (entity contents included) once in its dictionary, so the same
    // pointers mean the same name, as at the end of an element without children.
    const xmlChar* bufferedLocalName = nullptr;
    const xmlChar* bufferedPrefix = nullptr;

    const std::string& elementName(const xmlChar* localName, const xmlChar* prefix) {
        if (localName == bufferedLocalName && prefix == bufferedPrefix) return nameBuffer;
        bufferedLocalName = localName;
        bufferedPrefix = prefix;
        return qualifiedNameInto(nameBuffer, localName, prefix);
    }

    // Ends the parse: no event reaches the delegate after this.
    void stop() {
        stopped = true;
        xmlStopParser(context);
    }

    std::shared_ptr<NSError> makeError(long code, std::string message, long line, long column) {
        Value info = Value::dictionary();
        info.set(NSXMLParserErrorLineNumberKey, Value(line));
        info.set(NSXMLParserErrorColumnKey, Value(column));
        if (!message.empty()) info.set(NSXMLParserErrorMessageKey, Value(std::move(message)));
        return NSError::errorWithDomain(NSXMLParserErrorDomain, code, std::move(info));
    }

    void fail(long code, std::string message, long line, long column) {
        if (stopped) return;
        error = makeError(code, std::move(message), line, column);
        stop();
        deliver([&] { delegate->parseErrorOccurred(parser, error); }, /*evenWhenStopped=*/true);
    }

    // Counts bytes handed to the delegate; false (and the parse failed) when
    // entity expansion went past the budget.
    bool spend(std::size_t length) {
        delivered += length;
        if (delivered <= budget) return true;
        fail(NSXMLParserEntityRefLoopError, "Entity expansion exceeds the allowed amplification",
             xmlSAX2GetLineNumber(context), xmlSAX2GetColumnNumber(context));
        return false;
    }

    // Runs one delegate call; an exception stops the parse and is kept for
    // parse() to rethrow, since it must not unwind through the C library.
    template <typename Call>
    void deliver(Call&& call, bool evenWhenStopped = false) {
        if ((stopped && !evenWhenStopped) || !delegate) return;
        try {
            call();
        } catch (...) {
            if (!exception) exception = std::current_exception();
            if (!stopped) stop();
        }
    }
};

// The library's callbacks; each finds the parse in progress through the
// context's private pointer, which entity contexts inherit.
struct NSXMLParserCallbacks {
    static NSXMLParser::Run& run(void* ctx) {
        return *static_cast<NSXMLParser::Run*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    }

    static void startDocument(void* ctx) {
        xmlSAX2StartDocument(ctx);  // keeps the document that internal entity declarations live in
        auto& r = run(ctx);
        r.deliver([&] { r.delegate->parserDidStartDocument(r.parser); });
    }

    static void endDocument(void* ctx) {
        auto& r = run(ctx);
        r.deliver([&] { r.delegate->parserDidEndDocument(r.parser); });
    }

    static void startElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar*,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                             const xmlChar** attributes) {
        auto& r = run(ctx);
        if (r.stopped) return;
        if (namespaceCount == 0 && attributeCount == 0) {
            const std::string& name = r.elementName(localName, prefix);
            r.deliver([&] { r.delegate->didStartElement(r.parser, name, noText(), noText(), noAttributes()); });
            return;
        }
        ValueDictionary dictionary;
        for (int i = 0; i < namespaceCount; ++i) {
            const xmlChar* nsPrefix = namespaces[2 * i];
            dictionary.set(nsPrefix ? "xmlns:" + text(nsPrefix) : std::string("xmlns"),
                           Value(text(namespaces[2 * i + 1])));
        }
        // Each attribute is (local name, prefix, URI, value start, value end);
        // the value still holds entity references, decoded here.
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** a = attributes + 5 * i;
            std::string value;
            const int length = static_cast<int>(a[4] - a[3]);
            if (std::memchr(a[3], '&', static_cast<std::size_t>(length))) {
                xmlChar* decoded = xmlStringLenDecodeEntities(static_cast<xmlParserCtxtPtr>(ctx), a[3], length,
                                                              XML_SUBSTITUTE_REF, 0, 0, 0);
                if (!decoded) {  // the library has reported why
                    if (!r.stopped)
                        r.fail(NSXMLParserEntityRefLoopError, "Attribute value could not be decoded",
                               xmlSAX2GetLineNumber(r.context), xmlSAX2GetColumnNumber(r.context));
                    return;
                }
                value = text(decoded);
                xmlFree(decoded);
            } else {
                value.assign(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(length));
            }
            if (!r.spend(value.size())) return;
            dictionary.set(qualifiedName(a[0], a[1]), Value(std::move(value)));
        }
        const std::string& name = r.elementName(localName, prefix);
        r.deliver([&] { r.delegate->didStartElement(r.parser, name, noText(), noText(), dictionary); });
    }

    static void endElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar*) {
        auto& r = run(ctx);
        if (r.stopped) return;
        const std::string& name = r.elementName(localName, prefix);
        r.deliver([&] { r.delegate->didEndElement(r.parser, name, noText(), noText()); });
    }

    static void characters(void* ctx, const xmlChar* chars, int length) {
        auto& r = run(ctx);
        if (r.stopped || !r.spend(static_cast<std::size_t>(length))) return;
        const std::string& chunk = r.textBuffer.assign(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(length));
        r.deliver([&] { r.delegate->foundCharacters(r.parser, chunk); });
    }

    static void cdataBlock(void* ctx, const xmlChar* bytes, int length) {
        auto& r = run(ctx);
        if (r.stopped || !r.spend(static_cast<std::size_t>(length))) return;
        NSData block(bytes, static_cast<std::size_t>(length));
        r.deliver([&] { r.delegate->foundCDATA(r.parser, block); });
    }

    // External entities and DTDs are never fetched, whatever the document asks.
    static xmlParserInputPtr resolveEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

    static void structuredError(void* ctx, xmlErrorPtr e) {
        if (!e || e->level != XML_ERR_FATAL) return;  // warnings and recoverable errors pass
        auto& r = run(ctx);
        if (r.stopped) return;
        // Errors inside an entity's text carry positions within that text;
        // report the position in the document instead.
        const bool inDocument = e->ctxt == r.context;
        const long line = inDocument ? e->line : xmlSAX2GetLineNumber(r.context);
        const long column = inDocument ? e->int2 : xmlSAX2GetColumnNumber(r.context);
        r.fail(e->code, trimmedMessage(e->message), line, column);
    }

    static xmlSAXHandler handler() {
        xmlSAXHandler h;
        std::memset(&h, 0, sizeof h);
        h.initialized = XML_SAX2_MAGIC;
        h.internalSubset = xmlSAX2InternalSubset;
        h.entityDecl = xmlSAX2EntityDecl;
        h.getEntity = xmlSAX2GetEntity;
        h.resolveEntity = resolveEntity;
        h.startDocument = startDocument;
        h.endDocument = endDocument;
        h.startElementNs = startElement;
        h.endElementNs = endElement;
        h.characters = characters;
        h.ignorableWhitespace = characters;
        h.cdataBlock = cdataBlock;
        h.serror = structuredError;
        return h;
    }
};

NSXMLParser::NSXMLParser(NSData data) : data_(std::move(data)) {}

NSXMLParser::~NSXMLParser() = default;

bool NSXMLParser::parse() {
    if (run_) NSException::raise(NSInternalInconsistencyException, "NSXMLParser: parse() called during a parse");
    initialiseLibraryOnce();

    Run run(*this, delegate_.lock());
    run.budget = data_.length() * kExpansionFactor + kExpansionAllowance;
    parserError_.reset();

    // The library makes no context for these; report them as it would.
    if (data_.empty() || data_.length() > static_cast<std::size_t>(INT_MAX)) {
        parserError_ = data_.empty() ? run.makeError(NSXMLParserEmptyDocumentError, "Document is empty", 1, 1)
                                     : run.makeError(NSXMLParserInternalError, "Document is too large", 1, 1);
        run.deliver([&] { run.delegate->parseErrorOccurred(*this, parserError_); });
        if (run.exception) std::rethrow_exception(run.exception);
        return false;
    }
    // The whole document is in memory; the library reads it from there.
    run.context = xmlCreateMemoryParserCtxt(reinterpret_cast<const char*>(data_.bytes()),
                                            static_cast<int>(data_.length()));
    if (!run.context) {
        parserError_ = run.makeError(NSXMLParserOutOfMemoryError, "Could not create the parser", 0, 0);
        return false;
    }
    auto* sax = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(xmlSAXHandler)));
    *sax = NSXMLParserCallbacks::handler();
    xmlFree(run.context->sax);
    run.context->sax = sax;
    run.context->_private = &run;
    // No network access, no DTD loading, no entity substitution by the library
    // and its default limits on sizes and depth (no "huge" documents).
    xmlCtxtUseOptions(run.context, XML_PARSE_NONET);
    run_ = &run;
    const int status = xmlParseDocument(run.context);

    const bool wellFormed = status == 0 && run.context->wellFormed != 0;
    const long libraryError = run.context->errNo;
    const long line = xmlSAX2GetLineNumber(run.context);
    const long column = xmlSAX2GetColumnNumber(run.context);
    run_ = nullptr;
    if (run.context->myDoc) xmlFreeDoc(run.context->myDoc);
    xmlFreeParserCtxt(run.context);

    if (run.exception) std::rethrow_exception(run.exception);
    if (run.aborted) {
        parserError_ = run.makeError(NSXMLParserDelegateAbortedParseError, "The delegate aborted the parse", line,
                                     column);
        return false;
    }
    if (run.error) {
        parserError_ = run.error;
        return false;
    }
    if (!wellFormed) {  // a failure the library did not describe
        parserError_ = run.makeError(libraryError != 0 ? libraryError : long(NSXMLParserInternalError), "", line,
                                     column);
        return false;
    }
    return true;
}

void NSXMLParser::abortParsing() {
    if (!run_ || run_->stopped) return;
    run_->aborted = true;
    run_->stop();
}

long NSXMLParser::lineNumber() const { return run_ ? xmlSAX2GetLineNumber(run_->context) : 0; }

long NSXMLParser::columnNumber() const { return run_ ? xmlSAX2GetColumnNumber(run_->context) : 0; }
