#pragma once
// What the site server's XML reply readers share: the text collected since the
// last element end (every chunk of character data is appended; CDATA blocks are
// not collected), that text trimmed of white space and line ends at both ends,
// and the readings of numbers and flags the server writes.
//
// A reader is made for one reply, is the delegate of one parse on the API
// client's reply queue, and is read once the parse has returned; it is never
// shared between threads while a parse runs. Readers never fail on content:
// unknown elements are ignored and numbers that do not parse read as 0. The
// parser (not the reader) refuses documents that are not well formed and never
// loads external entities.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/QDCard.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSXMLParser.h"

class QDReplyReader : public NSObject, public NSXMLParserDelegate {
public:
    void foundCharacters(NSXMLParser& parser, const std::string& string) override;

protected:
    QDReplyReader() = default;

    // Everything collected since the text was last emptied, as it came.
    const std::string& currentChars() const { return currentChars_; }
    // The same, trimmed of the platform's white space and line ends.
    std::string trimmedText() const { return std::string(trimmedView()); }
    // The trimmed text without a copy; valid until the text changes.
    std::string_view trimmedView() const;
    void clearText() { currentChars_.clear(); }

    static std::string trimmed(std::string_view text);
    // Leading blanks, a sign, decimal digits; 0 when there are none; saturates.
    static int32_t intValue(std::string_view text);
    static int64_t integerValue(std::string_view text);
    // YES for a leading "Y", "y", "T", "t" or non-zero digit (after blanks, a sign and zeros).
    static bool boolValue(std::string_view text);
    // A card id: decimal digits only (white space around them aside), the
    // full unsigned 64 bits; nullopt for anything else (no digits, a sign, a
    // base prefix, an exponent, a number beyond 64 bits), which must never
    // be taken for another card's id.
    static std::optional<QDCardId> cardIdValue(std::string_view text);
    // A counter the server reports: 0 for negative text, saturating at 32 bits.
    static uint32_t countValue(std::string_view text);

private:
    std::string currentChars_;
    // Holds the trimmed text only when characters beyond ASCII had to be trimmed.
    mutable std::string trimmedBuffer_;
};
