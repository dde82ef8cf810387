/*
 * Parses JSON through a fresh JNJsonParser per call; on failure it logs the parser's errorTrace,
 * looked up by key, and returns nullopt.
 */
#include "sharing/NSString+JNJSON.h"

#include <fmt/format.h>

#include "platform/foundation/NSLog.h"
#include "sharing/JNJsonParser.h"

namespace {

std::optional<Value> logIfFailed(std::optional<Value> result, const JNJsonParser& parser, const char* name) {
    if (!result) NSLog(fmt::format("-{} failed. Error trace is: {}", name, parser.valueForKey("errorTrace").description()));
    return result;
}

}  // namespace

// The text is always present here, so the parser's nil-input error never occurs.
std::optional<Value> JSONValue(std::string_view text) {
    auto parser = std::make_shared<JNJsonParser>();
    return logIfFailed(parser->objectWithString(text), *parser, "JSONValue");
}

std::optional<Value> JSONFragmentValue(std::string_view text) {
    auto parser = std::make_shared<JNJsonParser>();
    return logIfFailed(parser->fragmentWithString(text), *parser, "JSONFragmentValue");
}
