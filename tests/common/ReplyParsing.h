#pragma once
// Runs one XML reply through a reader as the API client does: a parser over
// the reply's bytes with the reader as its delegate, parsed on the calling
// thread.

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSXMLParser.h"

template <typename Reader>
struct ParsedReply {
    std::shared_ptr<Reader> reader;
    bool parsed = false;
    std::shared_ptr<NSError> error;
};

template <typename Reader, typename... Arguments>
ParsedReply<Reader> parseReply(const std::string& xml, Arguments&&... arguments) {
    ParsedReply<Reader> reply;
    reply.reader = std::make_shared<Reader>(std::forward<Arguments>(arguments)...);
    auto parser = std::make_shared<NSXMLParser>(NSData::fromString(xml));
    parser->setDelegate(reply.reader);
    reply.parsed = parser->parse();
    reply.error = parser->parserError();
    return reply;
}
