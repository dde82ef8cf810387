// links: common
// Percent escapes in URLs, queries and form bodies: decoding in an encoding,
// splitting a query into its pairs, and the escapers, whose output must
// decode back to the text they were given. The first byte chooses the
// encoding; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/NSString+Escaping.h"
#include "fuzz/FuzzEncodings.h"
#include "fuzz/FuzzSupport.h"
#include "networking/foundation/NSString+ToolbeltCore.h"
#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSString.h"

namespace {

bool isUTF8(std::string_view text) {
    return NSString::stringWithBytes(text.data(), text.size(), NSUTF8StringEncoding).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const NSStringEncoding encoding = fuzzEncoding(input.takeByte());
    const std::string_view text = input.rest();

    // Texts are UTF-8 everywhere else; the decoders must keep them so.
    const bool textIsUTF8 = isUTF8(text);
    if (const auto decoded = NSString::stringByReplacingPercentEscapes(text, encoding))
        fuzzCheck(!textIsUTF8 || isUTF8(*decoded), "unescaped text is UTF-8");
    if (const auto decoded = NSString::stringByRemovingPercentEncoding(text))
        fuzzCheck(isUTF8(*decoded), "unescaped text is UTF-8");

    const Value query = queryContentsUsingEncoding(text, encoding);
    fuzzCheck(query.isDictionary(), "a query reads as a dictionary");
    for (const auto& [key, values] : *query.ifDictionary()) {
        fuzzCheck(!textIsUTF8 || isUTF8(key), "query keys are UTF-8");
        fuzzCheck(values.isArray() && values.count() > 0, "each query key has its values");
    }

    if (!textIsUTF8) return 0;
    const std::string allowed =
        NSString::stringByAddingPercentEncodingWithAllowedCharacters(text, NSCharacterSet::URLQueryAllowedCharacterSet());
    fuzzCheck(NSString::stringByRemovingPercentEncoding(allowed) == std::optional<std::string>(text),
              "text escaped for a query unescapes to itself");
    if (const auto escaped = NSString::stringByAddingPercentEscapes(text, NSUTF8StringEncoding, "", "&=+"))
        fuzzCheck(NSString::stringByRemovingPercentEncoding(*escaped) == std::optional<std::string>(text),
                  "text escaped as UTF-8 unescapes to itself");
    else
        fuzzCheck(false, "UTF-8 text can always be escaped as UTF-8");
    const std::string forSite = NSStringEscaping::escape(text);
    const NSStringEncoding siteEncoding =
        NSString::canBeConvertedToEncoding(text, NSISOLatin1StringEncoding) ? NSISOLatin1StringEncoding : NSUTF8StringEncoding;
    fuzzCheck(NSString::stringByReplacingPercentEscapes(forSite, siteEncoding) == std::optional<std::string>(text),
              "text escaped for the website unescapes to itself");
    return 0;
}
