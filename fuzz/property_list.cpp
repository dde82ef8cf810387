// links: platform_foundation
// Property lists in every form the reader takes: binary, XML and the old text
// form (chosen by the bytes themselves). A list that reads is written back in
// the XML and the binary form; whatever one of those writes must read again
// and write the very same bytes (the XML form keeps whole seconds of dates, so
// the first write may drop a fraction; the second must drop nothing more).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSPropertyListSerialization.h"

namespace {

void checkRoundTrip(const Value& plist, NSPropertyListFormat format) {
    const std::optional<NSData> written = NSPropertyListSerialization::dataWithPropertyList(plist, format);
    if (!written) return;  // not every list read can be written (dates far from 2001, say)
    NSPropertyListFormat found = 0;
    std::shared_ptr<NSError> error;
    const std::optional<Value> reread = NSPropertyListSerialization::propertyListWithData(*written, 0, &found, &error);
    fuzzCheck(reread.has_value(), "a written property list reads again");
    fuzzCheck(found == format, "a written property list reads in the form it was written in");
    const std::optional<NSData> rewritten = NSPropertyListSerialization::dataWithPropertyList(*reread, format);
    fuzzCheck(rewritten.has_value(), "a property list read from our own bytes can be written");
    fuzzCheck(*rewritten == *written, "writing a property list read from our own bytes gives the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const NSData bytes(data, size);
    std::shared_ptr<NSError> error;
    const std::optional<Value> plist = NSPropertyListSerialization::propertyListWithData(bytes, 0, nullptr, &error);
    if (!plist) {
        fuzzCheck(error != nullptr, "a refused property list comes with an error");
        return 0;
    }
    (void)plist->description();
    checkRoundTrip(*plist, NSPropertyListXMLFormat_v1_0);
    checkRoundTrip(*plist, NSPropertyListBinaryFormat_v1_0);
    return 0;
}
