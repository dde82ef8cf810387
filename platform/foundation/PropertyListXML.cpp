/*
 * Converts between Value trees and the XML property-list form. Writing goes from a Value through
 * nodesFromValue, which builds libplist nodes level by level and refuses anything the form cannot
 * hold, to plist_to_xml; a Nodes pointer owns the node tree, so it is freed on every path. Reading
 * first runs checkXML, a quick scan of the raw text for NUL, nesting depth and the closing tag,
 * and only then hands the text to PropertyListValueFromXMLText. Calls share no state.
 */
#include "platform/foundation/PropertyListXML.h"

#include <plist/plist.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string_view>

#include "platform/foundation/NSString.h"
#include "platform/foundation/PropertyListBinary.h"
#include "platform/foundation/PropertyListXMLReader.h"

namespace {

// Lets a std::unique_ptr own a libplist node tree; plist_free releases the whole tree under the
// node, and the null check lets an empty Nodes be destroyed.
struct NodesDeleter {
    void operator()(void* node) const {
        if (node) plist_free(static_cast<plist_t>(node));
    }
};
using Nodes = std::unique_ptr<void, NodesDeleter>;

// Checks XML text before it is read: no NUL, nesting of arrays
// and dictionaries within the limit (comments, character data, declarations
// and processing instructions skipped), and the closing "</plist>", which a
// cut-off file lacks.
bool checkXML(std::string_view text, std::string* problem) {
    // XML never holds NUL; the writer's library stops the process on a text
    // that holds one, so none is read into a value.
    if (text.find('\0') != std::string_view::npos) {
        if (problem) *problem = "NUL character in XML property list";
        return false;
    }
    // depth counts array and dict tags open so far; closed records whether "</plist>" has been
    // seen anywhere in the text.
    int depth = 0;
    bool closed = false;
    // Each pass starts at a '<'. Comments and CDATA, whose bodies may hold '<' or '>', are skipped
    // to their own terminator. When that terminator is missing, skipPast moves i to the end of the
    // text, so the next find returns npos and the loop ends.
    for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i)) {
        std::string_view rest = text.substr(i);
        auto skipPast = [&](std::string_view end) {
            std::size_t found = text.find(end, i);
            i = found == std::string_view::npos ? text.size() : found + end.size();
        };
        if (rest.substr(0, 4) == "<!--") {
            skipPast("-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            skipPast("]]>");
        } else if (rest.substr(0, 2) == "<!" || rest.substr(0, 2) == "<?") {
            skipPast(">");
        } else {
            // A tag's name starts after "<" or "</" and ends at white space, '/' or the '>' found
            // next. For "<dict/>" the byte before '>' is '/', so the tag counts as self-closing
            // and leaves depth unchanged.
            bool closing = rest.size() > 1 && rest[1] == '/';
            std::size_t nameStart = closing ? 2 : 1;
            std::size_t end = rest.find('>');
            if (end == std::string_view::npos) {
                if (problem) *problem = "unfinished XML tag";
                return false;
            }
            std::size_t nameEnd = nameStart;
            while (nameEnd < end && rest[nameEnd] != ' ' && rest[nameEnd] != '/' && rest[nameEnd] != '\t' &&
                   rest[nameEnd] != '\n' && rest[nameEnd] != '\r')
                ++nameEnd;
            std::string_view name = rest.substr(nameStart, nameEnd - nameStart);
            bool selfClosing = rest[end - 1] == '/';
            // Only opening array or dict tags that are not self-closing raise depth. With a limit
            // of N, the (N+1)th nested "<array>" fails here. Start and end tags are not matched
            // against each other in this scan.
            if (name == "array" || name == "dict") {
                if (closing) {
                    --depth;
                } else if (!selfClosing && ++depth > kPropertyListMaximumDepth) {
                    if (problem) *problem = "property list nested too deeply";
                    return false;
                }
            } else if (closing && name == "plist") {
                closed = true;
            }
            // end is relative to rest, which starts at i, so this moves i just past the tag's '>'.
            i += end + 1;
        }
    }
    if (!closed) {
        if (problem) *problem = "XML property list is cut off";
        return false;
    }
    return true;
}

// A string fits the XML form only without NUL, since plist_new_string takes a C string and would
// stop at the first one, and only when its bytes decode as UTF-8.
bool isText(const std::string& text) {
    return text.find('\0') == std::string::npos &&
           NSString::stringWithBytes(text.data(), text.size(), NSUTF8StringEncoding).has_value();
}

// Builds the library's nodes for a Value; nullptr with the reason when the
// Value holds something a property list cannot.
plist_t nodesFromValue(const Value& value, std::string& why, int depth) {
    // depth is 0 for the root and grows by one per array or dictionary level, so writing is
    // bounded by the same kPropertyListMaximumDepth as reading.
    if (depth > kPropertyListMaximumDepth) {
        why = "property list nested too deeply";
        return nullptr;
    }
    switch (value.type()) {
        case Value::Type::Boolean: return plist_new_bool(value.boolValue() ? 1 : 0);
        // Integers are handed over as their 64-bit pattern, so -1 goes in as 18446744073709551615;
        // the reader's integerFrom wraps numbers above INT64_MAX back into the negative range.
        case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(value.integerValue()));
        case Value::Type::Real: return plist_new_real(value.doubleValue());
        case Value::Type::Text: {
            const std::string& text = *value.ifText();
            if (!isText(text)) {
                why = "text that is not UTF-8 or holds a NUL character";
                return nullptr;
            }
            return plist_new_string(text.c_str());
        }
        case Value::Type::Data: {
            const NSData& data = *value.ifData();
            return plist_new_data(reinterpret_cast<const char*>(data.bytes()), data.length());
        }
        case Value::Type::Date: {
            // The XML form keeps whole seconds; the library mishandles
            // fractions of negative times, so none are handed to it.
            double whole = std::floor(value.ifDate()->timeIntervalSinceReferenceDate());
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is refused too. floor moves -0.5 to -1, not 0, so the kept second is the one the
            // time falls in.
            if (!(whole >= INT32_MIN && whole <= INT32_MAX)) {
                why = "date too far from 2001 for an XML property list";
                return nullptr;
            }
            return plist_new_date(static_cast<int32_t>(whole), 0);
        }
        case Value::Type::Array: {
            // When an element fails, the partly built array is freed together with the elements
            // already appended to it, and why already holds that element's reason.
            plist_t array = plist_new_array();
            for (const Value& element : *value.ifArray()) {
                plist_t node = nodesFromValue(element, why, depth + 1);
                if (!node) {
                    plist_free(array);
                    return nullptr;
                }
                plist_array_append_item(array, node);
            }
            return array;
        }
        case Value::Type::Dictionary: {
            plist_t dict = plist_new_dict();
            for (const auto& [key, element] : *value.ifDictionary()) {
                // The key is checked before its value is built. A bad key leaves node null with
                // why still empty, which is how the key message is told apart from a reason set by
                // a failed value.
                plist_t node = isText(key) ? nodesFromValue(element, why, depth + 1) : nullptr;
                if (!node) {
                    if (why.empty()) why = "dictionary key that is not UTF-8 or holds a NUL character";
                    plist_free(dict);
                    return nullptr;
                }
                plist_dict_set_item(dict, key.c_str(), node);
            }
            return dict;
        }
        case Value::Type::Null: why = "null is not a property-list value"; return nullptr;
        case Value::Type::Set: why = "a set is not a property-list value"; return nullptr;
        case Value::Type::Object: why = "an object is not a property-list value"; return nullptr;
    }
    // Reached only for a type value outside the cases above.
    return nullptr;
}

}  // namespace

// A UTF-8 byte-order mark and leading white space are skipped first; empty or all-space data is
// not XML.
bool PropertyListIsXMLData(const NSData& data) {
    std::string_view text(reinterpret_cast<const char*>(data.bytes()), data.length());
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    text.remove_prefix(first);
    // "<" alone may also open data in the old text form.
    return text.substr(0, 2) == "<?" || text.substr(0, 2) == "<!" || text.substr(0, 6) == "<plist";
}

// Oversize data is refused first. checkXML then rejects NUL, deep nesting and a missing "</plist>"
// before the reader runs, and every step leaves its reason in *problem when it is non-null.
std::optional<Value> PropertyListFromXMLData(const NSData& data, std::string* problem) {
    if (data.length() > UINT32_MAX) {
        if (problem) *problem = "property list too large";
        return std::nullopt;
    }
    std::string_view text(reinterpret_cast<const char*>(data.bytes()), data.length());
    if (!checkXML(text, problem)) return std::nullopt;
    return PropertyListValueFromXMLText(text, problem);
}

std::optional<NSData> PropertyListToXMLData(const Value& value, std::string* problem) {
    std::string why;
    // root owns the node tree, so the tree is freed on the failure paths below and after the text
    // is written.
    Nodes root(nodesFromValue(value, why, 0));
    if (!root) {
        if (problem) *problem = why;
        return std::nullopt;
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_xml allocates the text and reports its length; a null pointer after the call is
    // taken as failure.
    plist_to_xml(static_cast<plist_t>(root.get()), &bytes, &length);
    if (!bytes) {
        if (problem) *problem = "XML property list not written";
        return std::nullopt;
    }
    NSData data(bytes, length);
    // The library's buffer is released with its own free function once the NSData has been built
    // from it.
    plist_to_xml_free(bytes);
    return data;
}
