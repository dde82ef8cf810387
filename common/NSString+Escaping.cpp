#include "common/NSString+Escaping.h"

#include "platform/foundation/NSString.h"

namespace {

// Escaped on top of what is never legal in a URL. The apostrophe is not among
// them; the right single quotation mark (U+2019) is.
constexpr std::string_view kAlsoEscaped = "!\xE2\x80\x99\"();:@&=+$,/?%#[] ";

}  // namespace

std::string NSStringEscaping::escape(std::string_view text) {
    if (auto latin1 = NSString::stringByAddingPercentEscapes(text, NSISOLatin1StringEncoding, "", kAlsoEscaped))
        return *latin1;
    return NSString::stringByAddingPercentEscapes(text, NSUTF8StringEncoding, "", kAlsoEscaped).value_or("");
}
