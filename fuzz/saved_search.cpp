// links: common
// Saved-search text as the server keeps it with a saved page: JSON that
// becomes a card list description (filters, sort, time period). Reading never
// fails; what a description writes must read back to a description that
// writes the same text and has the same title.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/QDCardListDescription.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto description = QDCardListDescription::fromJsonString(text);
    fuzzCheck(description != nullptr, "saved-search text always gives a description");
    (void)description->description();

    const std::string written = description->toJsonString();
    const auto reread = QDCardListDescription::fromJsonString(written);
    fuzzCheck(reread != nullptr, "a description's own text reads");
    fuzzCheck(reread->toJsonString() == written, "a description's own text reads back to the same text");
    fuzzCheck(reread->title() == description->title(), "a description's own text reads back to the same title");
    return 0;
}
