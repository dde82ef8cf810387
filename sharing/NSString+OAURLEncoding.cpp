#include "sharing/NSString+OAURLEncoding.h"

#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"

std::string URLEncodedString(std::string_view text) {
    // Everything the URL rules would leave alone except the unreserved marks.
    return NSString::stringByAddingPercentEscapes(text, NSUTF8StringEncoding, "", "!*'();:@&=+$,/?%#[]")
        .value_or(std::string());
}

std::string URLDecodedString(std::string_view text) {
    return NSString::stringByRemovingPercentEncoding(text).value_or(std::string(text));
}
