/*
 * Parses XML property-list text into a Value in one forward pass. Reader walks the text with a
 * single position. readDocument skips the prolog (byte-order mark, comments, processing
 * instructions, a document type), reads the <plist> start tag and hands over to readContent, which
 * loops over text, CDATA, comments and tags. Start and end tags drive startElement and endElement:
 * arrays and dictionaries push a Container on open_, and other elements switch into text mode
 * until their end tag. finishText then parses the collected text, and add places the value in the
 * innermost container or as root_. Any failure stops the pass at once with its reason in why_.
 */
#include "platform/foundation/PropertyListXMLReader.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/PropertyListBinary.h"

namespace {

// Only the four XML white-space characters count; other control bytes are text.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isAllSpace(std::string_view text) {
    for (char c : text)
        if (!isSpace(c)) return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

enum class Element { Plist, Array, Dict, Key, String, Integer, Real, Date, Data, True, False, Unknown };

// Matches a tag name exactly and case-sensitively; any other name is Unknown, and startElement
// refuses it.
Element elementNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Element> kNames[] = {
        {"key", Element::Key},       {"string", Element::String}, {"integer", Element::Integer},
        {"dict", Element::Dict},     {"array", Element::Array},   {"real", Element::Real},
        {"true", Element::True},     {"false", Element::False},   {"date", Element::Date},
        {"data", Element::Data},     {"plist", Element::Plist},
    };
    for (const auto& [known, element] : kNames)
        if (name == known) return element;
    return Element::Unknown;
}

// Decimal (or "0x" hexadecimal) with an optional sign. Values above INT64_MAX
// wrap into the negative range, as the form's unsigned integers always read.
std::optional<int64_t> integerFrom(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The "0x" prefix is taken only when at least one byte follows it. A bare "0x" stays decimal
    // and fails because from_chars stops after the "0". The sign comes before the prefix, so
    // "-0x10" reads -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    // from_chars into uint64_t accepts no sign, so a second sign fails. A magnitude above 2^64-1
    // is reported as an error and fails too.
    auto [stop, error] = std::from_chars(text.data(), end, magnitude, base);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    // Without a sign, magnitudes above INT64_MAX wrap: "18446744073709551615" reads as -1.
    if (!negative) return static_cast<int64_t>(magnitude);
    // A negative magnitude may reach 2^63, the size of INT64_MIN. 0 - magnitude is computed in
    // unsigned arithmetic and then cast, so "-9223372036854775808" gives INT64_MIN without signed
    // overflow.
    if (magnitude > uint64_t(INT64_MAX) + 1) return std::nullopt;
    return static_cast<int64_t>(0 - magnitude);
}

// Reals read the same whatever the process's locale.
locale_t cLocale() {
    // Built once on first use and kept for the life of the process; initializing a function-local
    // static is thread-safe.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Decimal or hexadecimal reals, "nan", "+infinity" and "-infinity" (the writer's forms).
std::optional<double> realFrom(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    // strtod_l needs a NUL-terminated string and the view has no terminator, so the trimmed text
    // is copied. The number must use every byte of the copy, so "1.5x" and "1,5" fail.
    const std::string terminated(text);
    char* stop = nullptr;
    // strtod_l also accepts forms such as "nan", "infinity" and hexadecimal floats; the C locale
    // makes '.' the decimal point whatever the process locale is.
    const double value = strtod_l(terminated.c_str(), &stop, cLocale());
    if (stop != terminated.c_str() + terminated.size()) return std::nullopt;
    return value;
}

// Days from 1970-01-01 to a Gregorian date. The year is shifted to begin in March, so February's
// leap day falls at its end, and 400-year eras of 146097 days keep yearOfEra within 0..399 even
// for negative years. Tracing 1970-01-01: year becomes 1969, era 4, yearOfEra 369, dayOfYear 306,
// dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
int64_t daysSince1970(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Counts the days before the month in a March-first year. March is 0 and February 11, and (153
    // * m + 2) / 5 gives 0, 31, 61, ... days; January (m = 10) gets 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// "YYYY-MM-DDTHH:MM:SSZ" in seconds since 2001. The form keeps whole seconds:
// a fraction, when some writer adds one, is dropped; a missing "Z" still means UTC.
std::optional<double> dateFrom(std::string_view text) {
    text = trimmed(text);
    // Fixed positions: a four-digit year at 0, separators at 4, 7, 10, 13 and 16, and the seconds
    // ending at 19.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    // Returns -1 for any non-digit, and the range checks below then refuse it; a year written
    // "20x1" fails as year < 0.
    auto number = [&](std::size_t at, std::size_t count) -> int {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    std::string_view rest = text.substr(19);
    // Only digits after the '.' are skipped, and at least one is required. The fraction never
    // reaches the result, so "...:05.9Z" reads as second 5.
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits == 0) return std::nullopt;
        rest.remove_prefix(digits);
    }
    // Nothing but an optional "Z" may follow, so an offset such as "+01:00" is refused.
    if (!(rest.empty() || rest == "Z")) return std::nullopt;
    // February allows 29 here. The leap test refuses 29 February outside leap years, as in 1900
    // (divisible by 100 but not 400), while 2000 passes.
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // Second 60 is accepted; it counts as the first second of the next minute.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 60)
        return std::nullopt;
    // 978307200 equals daysSince1970(2001, 1, 1) = 11323 days times 86400, so
    // "2001-01-01T00:00:00Z" reads as 0 and "2001-01-02T00:00:01Z" as 86401.
    constexpr int64_t kSecondsFrom1970To2001 = 978307200;
    const int64_t seconds = daysSince1970(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 +
                            minute * 60 + second - kSecondsFrom1970To2001;
    return static_cast<double>(seconds);
}

// Base64 broken into lines and indented as writers do; missing padding is supplied.
std::optional<NSData> dataFrom(std::string_view text) {
    // White space anywhere in the text, between groups too, is removed before decoding.
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (!isSpace(c)) compact.push_back(c);
    // A length with 2 or 3 characters over a multiple of 4 gets 2 or 1 '='; "QUI" becomes "QUI=".
    // One character over cannot be padded and is passed on unchanged.
    if (compact.size() % 4 >= 2) compact.append(4 - compact.size() % 4, '=');
    return NSData::dataWithBase64EncodedString(compact);
}

// Encodes one code point as 1 to 4 UTF-8 bytes; appendDecoded passes only 1..0x10FFFF without
// surrogates. 0xE9 gives 0xC3 0xA9.
void appendUTF8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Its fields are never reset, so each document is read by a fresh Reader, as
// PropertyListValueFromXMLText does. document_ is only viewed, so the text must outlive the
// Reader.
class Reader {
public:
    explicit Reader(std::string_view text) : document_(text) {}

    // Each failure path sets why_ before returning false. On success, readDocument has required
    // root_ to hold a value.
    std::optional<Value> read(std::string* problem) {
        if (!readDocument()) {
            if (problem) *problem = "damaged XML property list: " + why_;
            return std::nullopt;
        }
        return std::move(root_);
    }

private:
    // An array or dictionary still open, and for a dictionary the key read
    // last, waiting for its value.
    struct Container {
        Value value;
        std::string key;
        bool hasKey = false;
    };

    // Records the reason and returns false, so each check can end with return fail(...). Each
    // failure returns at once, so one reason is recorded.
    bool fail(const char* why) {
        why_ = why;
        return false;
    }

    // substr clamps at the end of the text, so near the end this is simply false.
    bool at(std::string_view start) const { return document_.substr(position_, start.size()) == start; }

    void skipSpace() {
        while (position_ < document_.size() && isSpace(document_[position_])) ++position_;
    }

    // Moves past the next `end`; false when the text ends first.
    bool skipPast(std::string_view end) {
        const std::size_t found = document_.find(end, position_);
        if (found == std::string_view::npos) return fail("cut off inside markup");
        position_ = found + end.size();
        return true;
    }

    // "<!DOCTYPE ...>" with its internal subset, if any: quoted literals,
    // comments and processing instructions inside may hold '>' and ']'.
    bool skipDoctype() {
        // Called only when "<!DOCTYPE" is at position_, and its 9 bytes are skipped here. Quoted
        // literals are skipped whole anywhere in the declaration, comments and processing
        // instructions only inside the [ ] subset, and the first '>' outside both ends it.
        position_ += 9;
        bool inSubset = false;
        while (position_ < document_.size()) {
            const char c = document_[position_];
            if (c == '"' || c == '\'') {
                ++position_;
                // c is a local copy, so the one-byte view stays valid; the literal ends at the
                // next byte equal to its opening quote.
                if (!skipPast(std::string_view(&c, 1))) return false;
            } else if (inSubset && at("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (inSubset && at("<?")) {
                if (!skipPast("?>")) return false;
            } else if (c == '[' && !inSubset) {
                inSubset = true;
                ++position_;
            } else if (c == ']' && inSubset) {
                inSubset = false;
                ++position_;
            } else if (c == '>' && !inSubset) {
                ++position_;
                return true;
            } else {
                ++position_;
            }
        }
        return fail("cut off inside the document type");
    }

    // Skips a comment or processing instruction (allowed anywhere outside
    // tags) and says so in `skipped`; false when it is cut off.
    bool skipMisc(bool& skipped) {
        skipped = true;
        if (at("<!--")) return skipPast("-->");
        if (at("<?")) return skipPast("?>");
        skipped = false;
        return true;
    }

    bool readDocument() {
        // A UTF-8 byte-order mark is skipped only at the very start.
        if (at("\xEF\xBB\xBF")) position_ += 3;
        // The prolog may hold comments, processing instructions and document types in any order
        // and number, with white space between them.
        for (;;) {
            skipSpace();
            bool skipped = false;
            if (!skipMisc(skipped)) return false;
            if (skipped) continue;
            if (at("<!DOCTYPE")) {
                if (!skipDoctype()) return false;
                continue;
            }
            break;
        }
        std::string_view name;
        bool empty = false;
        // When no '<' follows, fail has not been called yet and why_ is empty, so a reason is
        // supplied here; when readStartTag failed, its own reason is kept.
        if (!at("<") || !readStartTag(name, empty)) return why_.empty() ? fail("no root element") : false;
        if (name != "plist") return fail("the root element is not <plist>");
        // "<plist/>" holds no value.
        if (empty) return fail("no value");
        if (!readContent()) return false;
        // After "</plist>" only white space, comments and processing instructions may follow, up
        // to the end of the text.
        for (;;) {
            skipSpace();
            if (position_ == document_.size()) return true;
            bool skipped = false;
            if (!skipMisc(skipped)) return false;
            if (!skipped) return fail("text after </plist>");
        }
    }

    // After '<': the name, attributes (checked, not kept) and the end of the
    // tag; `empty` for "<name/>".
    bool readStartTag(std::string_view& name, bool& empty) {
        // Entered at '<'. Each pass starts after the name or after an attribute value, and
        // skipSpace must move position_ before another attribute, so "<plist a='1'b='2'>" fails.
        // Values are skipped unread and refused only when they hold '<'.
        ++position_;
        name = readName();
        if (name.empty()) return fail("tag without a name");
        for (;;) {
            const std::size_t before = position_;
            skipSpace();
            if (position_ >= document_.size()) return fail("cut off inside a tag");
            if (document_[position_] == '>') {
                ++position_;
                empty = false;
                return true;
            }
            if (at("/>")) {
                position_ += 2;
                empty = true;
                return true;
            }
            if (position_ == before) return fail("attribute not set off by white space");
            if (readName().empty()) return fail("malformed attribute");
            skipSpace();
            if (position_ >= document_.size() || document_[position_] != '=') return fail("attribute without a value");
            ++position_;
            skipSpace();
            if (position_ >= document_.size() || (document_[position_] != '"' && document_[position_] != '\''))
                return fail("attribute value not quoted");
            const char quote = document_[position_++];
            const std::size_t close = document_.find(quote, position_);
            if (close == std::string_view::npos) return fail("cut off inside a tag");
            if (document_.substr(position_, close - position_).find('<') != std::string_view::npos)
                return fail("'<' in an attribute value");
            position_ = close + 1;
        }
    }

    // Stops at characters that cannot be part of a name here and may return an empty view. An
    // empty end-tag name then fails to match in endElement.
    std::string_view readName() {
        const std::size_t start = position_;
        while (position_ < document_.size()) {
            const char c = document_[position_];
            if (isSpace(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'' || c == '&')
                break;
            ++position_;
        }
        return document_.substr(start, position_ - start);
    }

    // Everything inside <plist>, up to and including "</plist>".
    bool readContent() {
        // Each pass handles one piece at position_: character data up to the next '<', a comment
        // or processing instruction, a CDATA section, an end tag or a start tag. Text is kept only
        // inside a text element; anywhere else it must be white space. Returns true only when
        // endElement reports the closing "</plist>".
        for (;;) {
            if (position_ >= document_.size()) return fail("cut off");
            if (document_[position_] != '<') {
                const std::size_t next = document_.find('<', position_);
                // Text with no '<' after it can never reach "</plist>".
                if (next == std::string_view::npos) return fail("cut off");
                const std::string_view chunk = document_.substr(position_, next - position_);
                position_ = next;
                if (inText_) {
                    if (!appendDecoded(chunk)) return false;
                } else if (!isAllSpace(chunk)) {
                    return fail("text outside a value");
                }
                continue;
            }
            bool skipped = false;
            if (!skipMisc(skipped)) return false;
            if (skipped) continue;
            if (at("<![CDATA[")) {
                position_ += 9;
                const std::size_t close = document_.find("]]>", position_);
                if (close == std::string_view::npos) return fail("cut off inside CDATA");
                const std::string_view chunk = document_.substr(position_, close - position_);
                position_ = close + 3;
                if (inText_) {
                    // CDATA is appended as written, with no reference decoding.
                    textValue_.append(chunk);
                } else if (!isAllSpace(chunk)) {
                    return fail("text outside a value");
                }
                continue;
            }
            // Any other "<!" markup, such as a second document type, is refused inside <plist>.
            if (at("<!")) return fail("declaration inside the document");
            if (at("</")) {
                position_ += 2;
                const std::string_view name = readName();
                skipSpace();
                if (position_ >= document_.size() || document_[position_] != '>') return fail("malformed end tag");
                ++position_;
                bool finished = false;
                if (!endElement(name, finished)) return false;
                if (finished) return true;
                continue;
            }
            std::string_view name;
            bool empty = false;
            if (!readStartTag(name, empty) || !startElement(name)) return false;
            // An empty-element tag such as "<true/>" or "<dict/>" is started and ended at once.
            // finished stays false here, because startElement already refuses a nested plist.
            if (empty) {
                bool finished = false;
                if (!endElement(name, finished)) return false;
            }
        }
    }

    bool startElement(std::string_view name) {
        if (inText_) return fail("element inside a text value");
        const Element element = elementNamed(name);
        switch (element) {
            case Element::Array:
            case Element::Dict:
                // Counts the containers open, so at most kPropertyListMaximumDepth arrays and
                // dictionaries nest; the next one is refused.
                if (open_.size() >= static_cast<std::size_t>(kPropertyListMaximumDepth)) {
                    why_ = "property list nested too deeply";
                    return false;
                }
                open_.push_back({element == Element::Array ? Value::array() : Value::dictionary(), {}, false});
                return true;
            case Element::Key:
                // A key needs a dictionary on top with no key pending, so two keys in a row fail
                // here instead of the first being overwritten.
                if (open_.empty() || !open_.back().value.isDictionary()) return fail("key outside a dictionary");
                if (open_.back().hasKey) return fail("key without a value");
                break;
            case Element::String:
            case Element::Integer:
            case Element::Real:
            case Element::Date:
            case Element::Data:
            case Element::True:
            case Element::False:
                break;
            case Element::Plist:
            case Element::Unknown:
                return fail("unknown element");
        }
        // Every element that is not a container enters text mode. textName_ views the tag name
        // inside document_, so the end tag can be matched byte for byte.
        inText_ = true;
        textElement_ = element;
        textName_ = name;
        textValue_.clear();
        return true;
    }

    bool endElement(std::string_view name, bool& finished) {
        if (inText_) {
            // In text mode the only end tag allowed is the element's own, since startElement
            // refuses elements inside text.
            if (name != textName_) return fail("end tag does not match its start");
            inText_ = false;
            return finishText();
        }
        // With no container open, only "</plist>" may close, and only after a value has become
        // root_.
        if (open_.empty()) {
            if (name != "plist") return fail("end tag does not match its start");
            if (!root_) return fail("no value");
            finished = true;
            return true;
        }
        Container& top = open_.back();
        if (name != (top.value.isArray() ? "array" : "dict")) return fail("end tag does not match its start");
        if (top.hasKey) return fail("key without a value");
        // The finished container is moved out before pop_back destroys its slot, then added to the
        // container now on top.
        Value value = std::move(top.value);
        open_.pop_back();
        return add(std::move(value));
    }

    // Puts a finished value into the container open around it.
    bool add(Value value) {
        // A value with no container open becomes the root; a second one is refused.
        if (open_.empty()) {
            if (root_) return fail("more than one value");
            root_ = std::move(value);
            return true;
        }
        Container& top = open_.back();
        if (Value::Array* array = top.value.ifArray()) {
            array->push_back(std::move(value));
            return true;
        }
        if (!top.hasKey) return fail("value without a key");
        // The key is moved into the dictionary, then cleared with hasKey reset, so the next value
        // needs a new <key>.
        top.value.ifDictionary()->set(std::move(top.key), std::move(value));
        top.key.clear();
        top.hasKey = false;
        return true;
    }

    // Parses the collected text by element kind. A Key becomes the pending key of the dictionary
    // on top, which startElement checked is there. A String keeps its text untrimmed, line ends
    // and spaces included.
    bool finishText() {
        switch (textElement_) {
            case Element::Key:
                open_.back().key = std::move(textValue_);
                open_.back().hasKey = true;
                // textValue_ was moved from, so it is cleared to leave it empty for the next text
                // element.
                textValue_.clear();
                return true;
            case Element::String: {
                Value value(std::move(textValue_));
                textValue_.clear();
                return add(std::move(value));
            }
            case Element::Integer: {
                std::optional<int64_t> number = integerFrom(textValue_);
                return number ? add(Value(*number)) : fail("<integer> holds no integer");
            }
            case Element::Real: {
                std::optional<double> number = realFrom(textValue_);
                return number ? add(Value(*number)) : fail("<real> holds no number");
            }
            case Element::Date: {
                std::optional<double> seconds = dateFrom(textValue_);
                return seconds ? add(Value(NSDate(*seconds))) : fail("<date> holds no date");
            }
            case Element::Data: {
                std::optional<NSData> bytes = dataFrom(textValue_);
                return bytes ? add(Value(std::move(*bytes))) : fail("<data> holds no base64");
            }
            case Element::True:
            case Element::False:
                // An empty "<true/>" or "<true></true>" gives true; any text other than white
                // space is refused.
                if (!isAllSpace(textValue_)) return fail("text inside <true/> or <false/>");
                return add(Value(textElement_ == Element::True));
            default:
                return fail("unknown element");
        }
    }

    // Text with the predefined entities and character references decoded.
    bool appendDecoded(std::string_view chunk) {
        // Decodes one chunk of character data. A chunk holds no '<', and neither can a reference,
        // so a reference never spans two chunks.
        for (;;) {
            const std::size_t amp = chunk.find('&');
            textValue_.append(chunk.substr(0, amp));
            if (amp == std::string_view::npos) return true;
            chunk.remove_prefix(amp + 1);
            // The ';' must come within the next 12 bytes, so names longer than 11 bytes fail as
            // unfinished; an '&' at the end of a chunk fails the same way.
            const std::size_t semicolon = chunk.substr(0, 12).find(';');
            if (semicolon == std::string_view::npos) return fail("unfinished reference");
            const std::string_view name = chunk.substr(0, semicolon);
            chunk.remove_prefix(semicolon + 1);
            if (name == "amp") {
                textValue_.push_back('&');
            } else if (name == "lt") {
                textValue_.push_back('<');
            } else if (name == "gt") {
                textValue_.push_back('>');
            } else if (name == "quot") {
                textValue_.push_back('"');
            } else if (name == "apos") {
                textValue_.push_back('\'');
            } else if (name.size() > 1 && name[0] == '#') {
                // Only a lowercase 'x' marks hexadecimal: "&#x41;" gives "A", while "&#X41;" is
                // read as decimal, fails and is refused.
                const bool hex = name[1] == 'x';
                const std::string_view digits = name.substr(hex ? 2 : 1);
                uint32_t code = 0;
                const char* end = digits.data() + digits.size();
                auto [stop, error] = std::from_chars(digits.data(), end, code, hex ? 16 : 10);
                // Zero, surrogates and values above 0x10FFFF are refused, so appendUTF8 gets only
                // valid code points; "&#x1F600;" becomes four bytes.
                if (digits.empty() || error != std::errc() || stop != end || code == 0 || code > 0x10FFFF ||
                    (code >= 0xD800 && code <= 0xDFFF))
                    return fail("bad character reference");
                appendUTF8(textValue_, code);
            } else {
                return fail("reference to an unknown entity");
            }
        }
    }

    std::string_view document_;  // the whole document
    // Index of the next unread byte of document_.
    std::size_t position_ = 0;
    // Reason for the failure; empty until fail is called or startElement refuses a depth.
    std::string why_;
    // Arrays and dictionaries still open, innermost last; its size is the current nesting depth.
    std::vector<Container> open_;
    // The single top-level value; add sets it once, and it is required before "</plist>" is
    // accepted.
    std::optional<Value> root_;
    // The text-holding element open (key, string, number, date, data, true, false).
    bool inText_ = false;
    // Which kind of text element is open; finishText reads it.
    Element textElement_ = Element::Unknown;
    // The open text element's name as written, viewing document_, for matching its end tag.
    std::string_view textName_;
    std::string textValue_;  // its text so far, references decoded
};

}  // namespace

// A fresh Reader is built for each call, so calls share no state.
std::optional<Value> PropertyListValueFromXMLText(std::string_view text, std::string* problem) {
    return Reader(text).read(problem);
}
