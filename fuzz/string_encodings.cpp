// links: platform_foundation
// Text from bytes in an encoding (as bodies and files name it), and the
// character-set names of HTTP headers. The first byte chooses the encoding,
// the first line is a character-set name, the rest are the bytes. Text that
// decodes is encoded again and must decode to the same text; a known
// character-set name has a name of its own that reads back to the same
// encoding. The UTF-16 helpers run over the decoded text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzEncodings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const NSStringEncoding encoding = fuzzEncoding(input.takeByte());
    const std::string_view charsetName = input.takeLine();
    const std::string_view bytes = input.rest();

    if (const auto named = NSStringEncodingFromIANACharSetName(charsetName)) {
        const std::optional<std::string> name = NSStringEncodingIANACharSetName(*named);
        fuzzCheck(name.has_value(), "a known character set has a name");
        fuzzCheck(NSStringEncodingFromIANACharSetName(*name) == named, "a character set's own name reads back to it");
    }

    const std::optional<std::string> text = NSString::stringWithBytes(bytes.data(), bytes.size(), encoding);
    if (!text) return 0;
    fuzzCheck(NSString::stringWithBytes(text->data(), text->size(), NSUTF8StringEncoding).has_value(),
              "decoded text is UTF-8");
    const std::optional<NSData> encoded = NSString::dataUsingEncoding(*text, encoding);
    fuzzCheck(encoded.has_value(), "decoded text encodes again");
    fuzzCheck(NSString::stringWithData(*encoded, encoding) == text, "encoded text decodes to the same text");

    const std::u16string characters = NSString::characters(*text);
    fuzzCheck(characters.size() == NSString::length(*text), "the length counts the UTF-16 units");
    fuzzCheck(NSString::stringWithCharacters(characters) == *text, "UTF-8 text survives UTF-16");
    (void)NSString::lowercaseString(*text);
    (void)NSString::capitalizedString(*text);
    return 0;
}
