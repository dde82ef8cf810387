// links: common
// Base64 decoding, strict and ignoring unknown characters, and the encoders
// (the platform's, with each line layout, and the wrapped one of the site
// client), which must give text that decodes back to the same bytes. The
// input is read both as base64 text and as the bytes to encode.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Base64EncodeWrapped.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/NSData.h"

namespace {

void checkEncodings(const NSData& bytes) {
    const std::optional<NSData> plain = NSData::dataWithBase64EncodedString(bytes.base64EncodedStringWithOptions());
    fuzzCheck(plain && *plain == bytes, "base64 text decodes back to its bytes");
    for (NSDataBase64EncodingOptions lines :
         {NSDataBase64Encoding64CharacterLineLength, NSDataBase64Encoding76CharacterLineLength |
                                                         NSDataBase64EncodingEndLineWithLineFeed}) {
        const std::optional<NSData> wrapped = NSData::dataWithBase64EncodedString(
            bytes.base64EncodedStringWithOptions(lines), NSDataBase64DecodingIgnoreUnknownCharacters);
        fuzzCheck(wrapped && *wrapped == bytes, "base64 text with line ends decodes back to its bytes");
    }

    std::vector<char> buffer(bytes.length() * 2 + 8, '\0');
    std::size_t length = buffer.size();
    fuzzCheck(Base64EncodeWrapped(bytes.bytes(), bytes.length(), buffer.data(), &length),
              "the wrapped encoder fits a buffer of twice the input");
    fuzzCheck(length <= buffer.size(), "the wrapped encoder reports no more than it may write");
    const std::optional<NSData> unwrapped = NSData::dataWithBase64EncodedString(
        std::string_view(buffer.data(), length), NSDataBase64DecodingIgnoreUnknownCharacters);
    fuzzCheck(unwrapped && *unwrapped == bytes, "wrapped base64 decodes back to its bytes");

    if (length == 0) return;
    std::size_t tooSmall = length - 1;
    fuzzCheck(!Base64EncodeWrapped(bytes.bytes(), bytes.length(), buffer.data(), &tooSmall) && tooSmall == length - 1,
              "the wrapped encoder refuses a buffer one byte too small and leaves the count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<NSData> strict = NSData::dataWithBase64EncodedString(text);
    const std::optional<NSData> lenient =
        NSData::dataWithBase64EncodedString(text, NSDataBase64DecodingIgnoreUnknownCharacters);
    if (strict) {
        fuzzCheck(lenient && *lenient == *strict, "ignoring unknown characters changes nothing in clean text");
        checkEncodings(*strict);
    }
    if (lenient) checkEncodings(*lenient);
    checkEncodings(NSData(data, size));
    return 0;
}
