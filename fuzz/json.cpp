// links: platform_foundation
// JSON text in any of the encodings the reader recognises. The first byte
// chooses the reading options (fragments allowed or not). A value that reads
// is written again (fragments allowed): that text must read and write the
// very same bytes, and a refused text must come with an error.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSJSONSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const NSJSONReadingOptions options = (input.takeByte() & 1) ? NSJSONReadingFragmentsAllowed : 0;
    const std::string_view text = input.rest();

    std::shared_ptr<NSError> error;
    const std::optional<Value> object = NSJSONSerialization::JSONObjectWithData(NSData(text.data(), text.size()),
                                                                                options, &error);
    if (!object) {
        fuzzCheck(error != nullptr, "refused JSON comes with an error");
        return 0;
    }
    if (!options) fuzzCheck(object->isArray() || object->isDictionary(), "without fragments the top is a container");

    const std::optional<NSData> written = NSJSONSerialization::dataWithJSONObject(*object, NSJSONWritingFragmentsAllowed);
    fuzzCheck(written.has_value(), "what reads as JSON can be written as JSON");
    const std::optional<Value> reread =
        NSJSONSerialization::JSONObjectWithData(*written, NSJSONReadingFragmentsAllowed);
    fuzzCheck(reread.has_value(), "our own JSON reads again");
    const std::optional<NSData> rewritten =
        NSJSONSerialization::dataWithJSONObject(*reread, NSJSONWritingFragmentsAllowed);
    fuzzCheck(rewritten && *rewritten == *written, "our own JSON writes back to the same bytes");
    (void)NSJSONSerialization::dataWithJSONObject(*object, NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys |
                                                               NSJSONWritingFragmentsAllowed);
    return 0;
}
