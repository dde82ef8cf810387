/*
 * Writes a Value as JSON through a fresh JNJsonWriter per call; on failure it logs the writer's
 * errorTrace, looked up by key, and passes the nullopt on.
 */
#include "sharing/NSObject+JNJSON.h"

#include <fmt/format.h>

#include "platform/foundation/NSLog.h"
#include "sharing/JNJsonWriter.h"

namespace {

std::optional<std::string> logIfFailed(std::optional<std::string> result, const JNJsonWriter& writer,
                                       const char* name) {
    if (!result) NSLog(fmt::format("-{} failed. Error trace is: {}", name, writer.valueForKey("errorTrace").description()));
    return result;
}

}  // namespace

std::optional<std::string> JSONRepresentation(const Value& value) {
    // A new writer per call keeps the default options: no key sorting and no pretty printing.
    auto writer = std::make_shared<JNJsonWriter>();
    return logIfFailed(writer->stringWithObject(value), *writer, "JSONRepresentation");
}

std::optional<std::string> JSONFragment(const Value& value) {
    auto writer = std::make_shared<JNJsonWriter>();
    return logIfFailed(writer->stringWithFragment(value), *writer, "JSONFragment");
}
