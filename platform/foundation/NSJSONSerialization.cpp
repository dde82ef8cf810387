/*
 * Converts between JSON text and Value trees. Reading detects the text's Unicode encoding,
 * converts text that is not UTF-8 to a string, and feeds nlohmann's SAX parser into ValueBuilder,
 * which assembles containers on a stack. Writing walks a Value recursively in Writer, appending to
 * a string and stopping at the first value JSON cannot hold. Both directions refuse nesting deeper
 * than kMaximumDepth and report problems as NSCocoaErrorDomain errors whose debug description
 * names the cause.
 */
#include "platform/foundation/NSJSONSerialization.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSString.h"

namespace {

// Both the reader and the writer refuse containers nested deeper than this, which bounds the
// recursion and the builder's stack.
constexpr std::size_t kMaximumDepth = 512;

std::shared_ptr<NSError> jsonError(long code, const std::string& why) {
    // The user-facing text depends only on whether the code is the read error; the specific cause
    // goes under NSDebugDescriptionErrorKey.
    const char* description = code == NSPropertyListReadCorruptError
                                  ? "The data couldn\u2019t be read because it isn\u2019t in the correct format."
                                  : "The data couldn\u2019t be written because it isn\u2019t in the correct format.";
    return NSError::errorWithDomain(NSCocoaErrorDomain, code,
                                    Value::dictionary({{NSLocalizedDescriptionKey, description},
                                                       {NSDebugDescriptionErrorKey, why}}));
}

// JSON text may come in UTF-8, UTF-16 or UTF-32; the pattern of zero bytes
// at the start (or a byte-order mark) tells which.
NSStringEncoding jsonEncoding(const NSData& data) {
    const uint8_t* b = data.bytes();
    std::size_t n = data.length();
    // Byte-order marks are checked first, and the UTF-32 little-endian mark comes before the
    // UTF-16 one because both begin with FF FE.
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return NSUTF32StringEncoding;
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return NSUTF32StringEncoding;
    if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE))) return NSUTF16StringEncoding;
    // Without a mark, JSON text starts with an ASCII character, so its zero bytes show the width
    // and byte order: "[" is 00 00 00 5B in UTF-32 big-endian, 5B 00 00 00 in UTF-32
    // little-endian, and 00 5B or 5B 00 in UTF-16. The UTF-32 tests come first because 5B 00 00 00
    // also passes the UTF-16 little-endian test; data shorter than two bytes is taken as UTF-8.
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] != 0) return NSUTF32BigEndianStringEncoding;
    if (n >= 4 && b[0] != 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) return NSUTF32LittleEndianStringEncoding;
    if (n >= 2 && b[0] == 0 && b[1] != 0) return NSUTF16BigEndianStringEncoding;
    if (n >= 2 && b[0] != 0 && b[1] == 0) return NSUTF16LittleEndianStringEncoding;
    return NSUTF8StringEncoding;
}

// Builds Values from the parser's events, refusing nesting beyond the limit.
class ValueBuilder {
public:
    using json = nlohmann::json;

    bool null() { return add(Value()); }
    bool boolean(bool b) { return add(Value(b)); }
    bool number_integer(json::number_integer_t n) { return add(Value(static_cast<int64_t>(n))); }
    bool number_unsigned(json::number_unsigned_t n) {
        // Integers above INT64_MAX become doubles, so 18446744073709551615 is kept only
        // approximately.
        if (n > static_cast<uint64_t>(INT64_MAX)) return add(Value(static_cast<double>(n)));
        return add(Value(static_cast<int64_t>(n)));
    }
    bool number_float(json::number_float_t d, const json::string_t&) { return add(Value(d)); }
    bool string(json::string_t& s) { return add(Value(std::move(s))); }
    // A handler that returns false stops the parse and makes sax_parse return false.
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Value::dictionary()); }
    bool key(json::string_t& k) {
        // Each open container has its own key slot, so a key read inside a nested object does not
        // overwrite the key its parent is still waiting to use.
        keys_.back() = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        problem_ = ex.what();
        return false;
    }

    Value& root() { return root_; }
    const std::string& problem() const { return problem_; }

private:
    bool open(Value container) {
        // With 512 containers already open the next one is refused, so at most 512 levels nest.
        if (stack_.size() >= kMaximumDepth) {
            problem_ = "JSON text nested too deeply";
            return false;
        }
        stack_.push_back(std::move(container));
        keys_.emplace_back();
        return true;
    }

    bool close() {
        // The finished container is popped before it is added, so add() places it in its parent
        // or, at the outermost level, makes it the root.
        Value done = std::move(stack_.back());
        stack_.pop_back();
        keys_.pop_back();
        return add(std::move(done));
    }

    bool add(Value value) {
        // An empty stack means a top-level value: a scalar fragment or the outermost container
        // just closed.
        if (stack_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Value& parent = stack_.back();
        if (parent.isArray())
            parent.append(std::move(value));
        else
            parent.set(keys_.back(), std::move(value));
        return true;
    }

    std::vector<Value> stack_;
    std::vector<std::string> keys_;
    Value root_;
    std::string problem_;
};

class Writer {
public:
    explicit Writer(NSJSONWritingOptions options) : options_(options) {}

    bool write(const Value& value, int depth) {
        // depth is 0 for the top-level value and grows by one per container level, matching the
        // reader's limit.
        if (depth > static_cast<int>(kMaximumDepth)) return fail("value nested too deeply for JSON");
        switch (value.type()) {
            case Value::Type::Null: out_ += "null"; return true;
            case Value::Type::Boolean: out_ += value.boolValue() ? "true" : "false"; return true;
            case Value::Type::Integer: out_ += std::to_string(value.integerValue()); return true;
            case Value::Type::Real: {
                double d = value.doubleValue();
                // JSON has no NaN or infinity, so these fail the write.
                if (!std::isfinite(d)) return fail("invalid number value (NaN or infinity) in JSON write");
                out_ += NSNumberDescription(d);
                return true;
            }
            case Value::Type::Text: return writeText(*value.ifText());
            case Value::Type::Array: {
                const Value::Array& array = *value.ifArray();
                out_ += '[';
                for (std::size_t i = 0; i < array.size(); ++i) {
                    if (i > 0) out_ += ',';
                    // In pretty output each element goes on its own line, indented two spaces per
                    // level, and the closing bracket returns to the parent's indent; an empty
                    // container prints as [] or {} with no line break.
                    newline(depth + 1);
                    if (!write(array[i], depth + 1)) return false;
                }
                if (!array.empty()) newline(depth);
                out_ += ']';
                return true;
            }
            case Value::Type::Dictionary: {
                const Value::Dictionary& dict = *value.ifDictionary();
                std::vector<std::string> keys =
                    (options_ & NSJSONWritingSortedKeys) ? dict.sortedKeys() : dict.keys();
                out_ += '{';
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    if (i > 0) out_ += ',';
                    newline(depth + 1);
                    if (!writeText(keys[i])) return false;
                    out_ += pretty() ? " : " : ":";
                    // find() is dereferenced without a check because the key was just taken from
                    // the same dictionary.
                    if (!write(*dict.find(keys[i]), depth + 1)) return false;
                }
                if (!keys.empty()) newline(depth);
                out_ += '}';
                return true;
            }
            case Value::Type::Data: return fail("data is not a JSON value");
            case Value::Type::Date: return fail("a date is not a JSON value");
            case Value::Type::Set: return fail("a set is not a JSON value");
            case Value::Type::Object: return fail("an object is not a JSON value");
        }
        return false;
    }

    std::string& text() { return out_; }
    const std::string& problem() const { return problem_; }

private:
    bool pretty() const { return options_ & NSJSONWritingPrettyPrinted; }

    void newline(int depth) {
        if (!pretty()) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    bool fail(const char* why) {
        problem_ = why;
        return false;
    }

    bool writeText(const std::string& text) {
        // Text that NSString cannot read as UTF-8 fails the write.
        if (!NSString::stringWithBytes(text.data(), text.size(), NSUTF8StringEncoding))
            return fail("text that is not UTF-8 in JSON write");
        static const char* hex = "0123456789abcdef";
        out_ += '"';
        for (char c : text) {
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                // Slashes are written as \/ unless the option turns this off; both forms are valid
                // JSON.
                case '/': out_ += (options_ & NSJSONWritingWithoutEscapingSlashes) ? "/" : "\\/"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        out_ += "\\u00";
                        out_ += hex[(c >> 4) & 0xF];
                        out_ += hex[c & 0xF];
                    } else {
                        out_ += c;
                    }
            }
        }
        out_ += '"';
        return true;
    }

    NSJSONWritingOptions options_;
    std::string out_;
    std::string problem_;
};

}  // namespace

std::optional<Value> NSJSONSerialization::JSONObjectWithData(const NSData& data, NSJSONReadingOptions options,
                                                             std::shared_ptr<NSError>* error) {
    // UTF-8, by far the usual case, is parsed in place: the parser itself
    // refuses bytes that are not UTF-8, and a reply is never copied whole
    // before it is read. Other encodings are converted first.
    const NSStringEncoding encoding = jsonEncoding(data);
    std::optional<std::string> converted;
    if (encoding != NSUTF8StringEncoding) {
        // Text that is not UTF-8 is decoded into a string first; if decoding fails, the error says
        // the text is not in a Unicode encoding.
        converted = NSString::stringWithData(data, encoding);
        if (!converted) {
            if (error) *error = jsonError(NSPropertyListReadCorruptError, "JSON text is not in a Unicode encoding");
            return std::nullopt;
        }
    }
    ValueBuilder builder;
    bool parsed = false;
    try {
        if (converted)
            parsed = nlohmann::json::sax_parse(*converted, &builder, nlohmann::json::input_format_t::json, true);
        else
            parsed = nlohmann::json::sax_parse(data.bytes(), data.bytes() + data.length(), &builder,
                                               nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& ex) {
        // Anything thrown while parsing becomes the same corrupt-data error, with the exception's
        // message as the cause.
        if (error) *error = jsonError(NSPropertyListReadCorruptError, ex.what());
        return std::nullopt;
    }
    if (!parsed) {
        // The cause comes from parse_error or the depth limit when either recorded one; otherwise
        // a generic message is used.
        std::string why = builder.problem().empty() ? "JSON text is not valid" : builder.problem();
        if (error) *error = jsonError(NSPropertyListReadCorruptError, why);
        return std::nullopt;
    }
    Value& root = builder.root();
    // Without the fragments option, only an array or an object may be the top-level value, so "42"
    // alone is refused.
    if (!(options & NSJSONReadingFragmentsAllowed) && !root.isArray() && !root.isDictionary()) {
        if (error)
            *error = jsonError(NSPropertyListReadCorruptError,
                               "JSON text did not start with array or object and option to allow fragments not set.");
        return std::nullopt;
    }
    return std::move(root);
}

std::optional<NSData> NSJSONSerialization::dataWithJSONObject(const Value& object, NSJSONWritingOptions options,
                                                              std::shared_ptr<NSError>* error) {
    // The same top-level rule applies when writing, checked before any output is built.
    if (!(options & NSJSONWritingFragmentsAllowed) && !object.isArray() && !object.isDictionary()) {
        if (error) *error = jsonError(NSPropertyListWriteInvalidError, "JSON top level must be an array or object");
        return std::nullopt;
    }
    Writer writer(options);
    if (!writer.write(object, 0)) {
        if (error) *error = jsonError(NSPropertyListWriteInvalidError, writer.problem());
        return std::nullopt;
    }
    return NSData::fromString(writer.text());
}

bool NSJSONSerialization::isValidJSONObject(const Value& object) {
    if (!object.isArray() && !object.isDictionary()) return false;
    // Writes with no options and discards the text, so a value passes only if every nested value
    // is writable: finite numbers, UTF-8 text, no data, dates, sets or objects, and nesting within
    // the limit.
    Writer writer(0);
    return writer.write(object, 0);
}
