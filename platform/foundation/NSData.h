#pragma once
// Bytes: a thin value wrapper of std::vector<uint8_t>.
//
// NSData is a value type here (copy, move, compare); where a Part can pass nil
// data, the API takes std::optional<NSData> or a shared_ptr. Reading files
// reports failure through the optional error out-parameter.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NSError;

// Line breaking of base64 text (bit flags). With a line length and neither
// end-of-line flag, lines end in CR LF; the last line has no line end.
using NSDataBase64EncodingOptions = unsigned;
inline constexpr NSDataBase64EncodingOptions NSDataBase64Encoding64CharacterLineLength = 1;
inline constexpr NSDataBase64EncodingOptions NSDataBase64Encoding76CharacterLineLength = 2;
inline constexpr NSDataBase64EncodingOptions NSDataBase64EncodingEndLineWithCarriageReturn = 16;
inline constexpr NSDataBase64EncodingOptions NSDataBase64EncodingEndLineWithLineFeed = 32;
using NSDataBase64DecodingOptions = unsigned;
inline constexpr NSDataBase64DecodingOptions NSDataBase64DecodingIgnoreUnknownCharacters = 1;

class NSData {
public:
    NSData() = default;
    explicit NSData(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    NSData(const void* bytes, std::size_t length);
    // The UTF-8 (or any) bytes of a text, without a terminator.
    static NSData fromString(std::string_view text);

    // The file's contents, or nullopt with *error set (NSCocoaErrorDomain).
    static std::optional<NSData> dataWithContentsOfFile(const std::string& path,
                                                        std::shared_ptr<NSError>* error = nullptr);
    // Writes the bytes; atomically (temporary file, fsync, rename) when asked.
    bool writeToFile(const std::string& path, bool atomically,
                     std::shared_ptr<NSError>* error = nullptr) const;

    const uint8_t* bytes() const { return bytes_.data(); }
    uint8_t* mutableBytes() { return bytes_.data(); }
    std::size_t length() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::vector<uint8_t>& vector() const { return bytes_; }
    std::vector<uint8_t>& mutableVector() { return bytes_; }

    void appendBytes(const void* bytes, std::size_t length);
    void appendData(const NSData& other) { appendBytes(other.bytes(), other.length()); }
    void setLength(std::size_t length) { bytes_.resize(length); }
    NSData subdataWithRange(std::size_t location, std::size_t length) const;

    // The bytes as text, unchanged (callers decode with the text helpers).
    std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }
    // Base64 text of the bytes (standard alphabet, "=" padding).
    std::string base64EncodedStringWithOptions(NSDataBase64EncodingOptions options = 0) const;
    // The bytes of a base64 text; nullopt when the text is not base64 (any
    // character outside the alphabet, unless ignored by the option, or bad padding).
    static std::optional<NSData> dataWithBase64EncodedString(std::string_view text,
                                                             NSDataBase64DecodingOptions options = 0);

    // "<0102 0304>" as the platform prints data.
    std::string description() const;

    bool operator==(const NSData& other) const { return bytes_ == other.bytes_; }
    bool operator!=(const NSData& other) const { return bytes_ != other.bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

using NSDataPtr = std::shared_ptr<NSData>;
