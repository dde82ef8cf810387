#include "sharing/JNJsonWriter.h"

#include <cmath>

#include <fmt/format.h>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool needsEscaping(unsigned char b) { return b < 0x20 || b == '"' || b == '\\'; }

void appendString(std::string_view text, std::string& out) {
    out += '"';
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (!needsEscaping(b)) continue;
        out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += kHexDigits[b >> 4];
                out += kHexDigits[b & 0xF];
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
    out += '"';
}

// The platform's class name of a value that JSON cannot hold.
std::string unsupportedClassName(const Value& value) {
    switch (value.type()) {
        case Value::Type::Data: return "NSData";
        case Value::Type::Date: return "NSDate";
        case Value::Type::Set: return "NSSet";
        // Only non-finite reals get this far, since finite ones are written.
        case Value::Type::Real: return "NSNumber";
        case Value::Type::Object: return value.object() ? value.object()->className() : "nil";
        default: return Value::typeName(value.type());
    }
}

const JNJsonProxy* proxyOf(const Value& value) {
    if (!value.isObject()) return nullptr;
    return dynamic_cast<const JNJsonProxy*>(value.object().get());
}

}  // namespace

std::optional<std::string> JNJsonWriter::stringWithObject(const Value& value) {
    if (value.isDictionary() || value.isArray()) return stringWithFragment(value);
    if (const JNJsonProxy* proxy = proxyOf(value)) {
        const Value stand = proxy->proxyForJson();
        if (stand.isDictionary() || stand.isArray()) {
            if (auto text = stringWithObject(stand)) return text;
        }
    }
    clearErrorTrace();
    addErrorWithCode(4, "Not valid type for JSON");
    return std::nullopt;
}

std::optional<std::string> JNJsonWriter::stringWithFragment(const Value& value) {
    clearErrorTrace();
    // A failed earlier run returns without leaving its containers, so the depth starts from zero
    // here.
    depth_ = 0;
    std::string out;
    out.reserve(128);
    if (!appendValue(value, out)) return std::nullopt;
    return out;
}

void JNJsonWriter::appendIndent(std::string& out) const {
    out += '\n';
    out.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

bool JNJsonWriter::appendValue(const Value& value, std::string& out) {
    switch (value.type()) {
        case Value::Type::Dictionary: return appendDictionary(*value.ifDictionary(), out);
        case Value::Type::Array: return appendArray(*value.ifArray(), out);
        case Value::Type::Text: appendString(*value.ifText(), out); return true;
        case Value::Type::Boolean: out += value.boolValue() ? "true" : "false"; return true;
        case Value::Type::Integer: out += value.description(); return true;
        case Value::Type::Real:
            // nan and inf have no JSON form; writing their text would make
            // a document no reader accepts.
            if (!std::isfinite(value.doubleValue())) break;
            out += value.description();
            return true;
        case Value::Type::Null: out += "null"; return true;
        default:
            // The proxy's value goes through the full switch again, so it may be any supported
            // type or another proxy.
            if (const JNJsonProxy* proxy = proxyOf(value)) return appendValue(proxy->proxyForJson(), out);
            break;
    }
    addErrorWithCode(1, fmt::format("JSON serialisation not supported for {}", unsupportedClassName(value)));
    return false;
}

bool JNJsonWriter::appendArray(const Value::Array& array, std::string& out) {
    if (!enterContainer()) return false;
    out += '[';
    bool first = true;
    for (const Value& element : array) {
        if (!first) out += ',';
        first = false;
        if (humanReadable()) appendIndent(out);
        if (!appendValue(element, out)) return false;
    }
    leaveContainer();
    // The closing line break and indent are written after leaveContainer; an empty array stays []
    // with no line break.
    if (humanReadable() && !array.empty()) appendIndent(out);
    out += ']';
    return true;
}

bool JNJsonWriter::appendDictionary(const Value::Dictionary& dictionary, std::string& out) {
    if (!enterContainer()) return false;
    out += '{';
    const bool pretty = humanReadable();
    bool first = true;
    auto appendMember = [&](const std::string& key, const Value& value) {
        if (!first) out += ',';
        first = false;
        if (pretty) appendIndent(out);
        appendString(key, out);
        // With humanReadable, two top-level members come out as {\n  "a" : 1,\n  "b" : 2\n}:
        // comma, then line break and indent, then the key.
        out += pretty ? " : " : ":";
        if (appendValue(value, out)) return true;
        // Adds the key on top of the value's own error.
        addErrorWithCode(1, fmt::format("Unsupported value for key {} in object", key));
        return false;
    };
    if (sortKeys()) {
        // Each sorted key is looked up again in the dictionary to find its value.
        for (const std::string& key : dictionary.sortedKeys()) {
            if (!appendMember(key, *dictionary.find(key))) return false;
        }
    } else {
        for (const auto& [key, value] : dictionary) {
            if (!appendMember(key, value)) return false;
        }
    }
    leaveContainer();
    if (pretty && !dictionary.empty()) appendIndent(out);
    out += '}';
    return true;
}
