// links: sharing
// The sharing kit's JSON parser over any bytes. The first byte chooses the
// call (object or fragment) and the nesting limit (512, none, 3). A refused
// text must leave a chain of errors, each holding the one before; a value
// that reads must write (plainly, sorted and indented) and settle: after one
// round trip, writing and reading again gives the very same text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "sharing/JNJsonParser.h"
#include "sharing/JNJsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t choice = input.takeByte();
    const bool fragment = choice & 1;
    const uint32_t limits[] = {512, 0, 3, 512};
    const uint32_t maxDepth = limits[(choice >> 1) & 3];

    auto parser = std::make_shared<JNJsonParser>();
    parser->setMaxDepth(maxDepth);
    const std::optional<Value> value = fragment ? parser->fragmentWithString(input.rest())
                                                : parser->objectWithString(input.rest());
    if (!value) {
        const auto& trace = parser->errorTrace();
        fuzzCheck(!trace.empty(), "a refused text leaves errors");
        for (std::size_t i = 1; i < trace.size(); ++i) {
            fuzzCheck(trace[i]->underlyingError() == trace[i - 1], "each error holds the one before");
        }
        return 0;
    }
    fuzzCheck(parser->errorTrace().empty(), "a text that reads leaves no errors");
    if (!fragment) fuzzCheck(value->isArray() || value->isDictionary(), "an object call gives a container");

    auto writer = std::make_shared<JNJsonWriter>();
    writer->setMaxDepth(maxDepth);
    const std::optional<std::string> first = writer->stringWithFragment(*value);
    fuzzCheck(first.has_value(), "what reads can be written");
    const std::optional<Value> reread = parser->fragmentWithString(*first);
    fuzzCheck(reread.has_value(), "our own text reads again");
    const std::optional<std::string> second = writer->stringWithFragment(*reread);
    fuzzCheck(second.has_value(), "a re-read value writes again");
    const std::optional<Value> settled = parser->fragmentWithString(*second);
    fuzzCheck(settled && writer->stringWithFragment(*settled) == second, "one round trip settles the text");

    writer->setSortKeys(true);
    writer->setHumanReadable(true);
    const std::optional<std::string> pretty = writer->stringWithFragment(*value);
    fuzzCheck(pretty.has_value(), "sorted, indented writing succeeds too");
    fuzzCheck(parser->fragmentWithString(*pretty).has_value(), "indented text reads again");
    return 0;
}
