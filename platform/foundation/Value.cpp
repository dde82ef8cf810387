/*
 * Implements the dynamically typed Value (null, boolean, integer, real, text, data, date, array,
 * dictionary, set, object) with lenient conversions, a nested description text, equality and
 * hashing. ValueDictionary and ValueSet keep their entries in insertion order in a vector. Below
 * kIndexedSize they search it linearly; from that size on, a PositionIndex maps hashes to vector
 * positions. Equality and hash are kept in step: numbers are equal across boolean, integer and
 * real, and equal numbers hash alike, so such values can be set members. Mutators called on a null
 * Value first turn it into the container they need, and raise NSInvalidArgumentException on any
 * other type.
 */
#include "platform/foundation/Value.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "platform/foundation/NSException.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/TableHash.h"

namespace {

// One shared null that the lookups below return by reference when nothing matches, so callers
// always get a valid reference without a copy being made.
const Value& nullValue() {
    static const ProcessLifetime<Value> null;
    return *null;
}

// Leading whitespace, then an optional sign; returns the rest.
std::string_view skipSpaceAndSign(std::string_view text, bool& negative) {
    // The cast to unsigned char keeps isspace defined for bytes above 0x7F. Only one sign is
    // taken: "  -42x" gives negative and "42x", while "--5" leaves "-5", which the parsers then
    // read as 0.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return text.substr(i);
}

int64_t parseLeadingInteger(std::string_view text) {
    bool negative = false;
    std::string_view digits = skipSpaceAndSign(text, negative);
    uint64_t magnitude = 0;
    // A negative number may reach one more than INT64_MAX, so "-9223372036854775808" comes out
    // exactly INT64_MIN.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // magnitude * 10 + digit exceeds limit exactly when magnitude > (limit - digit) / 10, so
        // the test itself cannot overflow. "99999999999999999999" stops at INT64_MAX, and with a
        // leading '-' at INT64_MIN.
        if (magnitude > (limit - digit) / 10) {  // saturate, as the platform does
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // INT64_MIN cannot be made by negating a positive int64_t, so it gets its own case; "-0"
    // returns 0.
    if (negative) return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

// Reads with the "." decimal point whatever the process locale says (a
// desktop toolkit may switch the C locale to the user's, where strtod would
// read "1.5" as 1).
double parseLeadingDouble(const std::string& text) {
    bool negative = false;
    std::string_view rest = skipSpaceAndSign(text, negative);
    double d = 0.0;
    // from_chars accepts neither leading whitespace nor a '+', which is why the sign was removed
    // first and is applied only at the end.
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), d);
    // Nothing readable, as in "abc" or "-x", gives 0.0, not -0.0.
    if (end == rest.data()) return 0.0;
    // On a range error from_chars leaves d untouched, so it is set here from the sign of the
    // exponent: "1e400" gives HUGE_VAL and "1e-400" gives 0.0, each negated afterwards if a '-'
    // came first.
    if (error == std::errc::result_out_of_range) {
        // Too large or too small: the platform gives infinity or zero.
        bool tiny = false;
        for (const char* p = rest.data(); p < end; ++p) {
            if (*p == 'e' || *p == 'E') {
                tiny = p + 1 < end && p[1] == '-';
                break;
            }
        }
        d = tiny ? 0.0 : HUGE_VAL;
    }
    return negative ? -d : d;
}

// After whitespace, a sign and any leading zeros, the first character decides. "  +007" and "-1"
// are true, while "000", "0.5" and "no" are false.
bool textBool(std::string_view text) {
    bool negative = false;
    std::string_view rest = skipSpaceAndSign(text, negative);
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == '0') ++i;
    if (i >= rest.size()) return false;
    char c = rest[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Texts inside a collection's description are quoted unless they are plain words.
std::string quotedIfNeeded(const std::string& text) {
    // Plain means non-empty and made only of letters, digits, _ . $ / : or bytes from 0x80 up,
    // which lets UTF-8 text through unquoted. An empty text therefore prints as "", and "a b" as
    // "a b" in quotes. Control characters other than newline and tab are copied as they are.
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':' || u >= 0x80;
    });
    if (plain) return text;
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace

// Zero, including -0.0, is written "0". Other finite values use fmt's shortest form that reads
// back to the same double, so 0.1 gives "0.1".
std::string NSNumberDescription(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return "0";
    return fmt::format("{}", value);
}

// Numbers and dates carry their type name. Reals and dates are printed with 17 significant digits
// so that the exact double shows: real 0.1 prints as "real 0.10000000000000001", integer 5 as
// "integer 5".
std::ostream& operator<<(std::ostream& out, const Value& value) {
    if (value.isNumber() || value.isDate()) out << Value::typeName(value.type()) << ' ';
    if (value.isReal()) return out << fmt::format("{:.17g}", value.doubleValue());
    if (value.isDate()) return out << fmt::format("{:.17g}", value.ifDate()->timeIntervalSinceReferenceDate());
    return out << value.description();
}

// ---- ValueDictionary ----

ValueDictionary::ValueDictionary(std::initializer_list<Entry> entries) {
    // Added through set(), so a repeated key keeps the position of its first entry and the value
    // of its last.
    for (const auto& e : entries) set(e.first, e.second);
}

namespace {

constexpr std::size_t kNotFound = SIZE_MAX;

}  // namespace

// The index is owned through a unique_ptr and has to be copied explicitly; a copy of a small
// dictionary has no index either.
ValueDictionary::ValueDictionary(const ValueDictionary& other)
    : entries_(other.entries_), index_(other.index_ ? std::make_unique<PositionIndex>(*other.index_) : nullptr) {}

// Copies into a temporary and then moves, so *this is left unchanged if the copy throws.
ValueDictionary& ValueDictionary::operator=(const ValueDictionary& other) {
    if (this != &other) {
        ValueDictionary copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// With an index, probes walk the positions stored under the key's hash until kEnd and compare the
// real keys, since different keys can share a hash.
std::size_t ValueDictionary::findIndex(std::string_view key) const {
    if (!index_) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
        return kNotFound;
    }
    for (auto probe = index_->probe(TableHash(key));;) {
        const uint32_t position = probe.next();
        if (position == PositionIndex::kEnd) return kNotFound;
        if (entries_[position].first == key) return position;
    }
}

// Builds an index sized for the current count and holding every position, or drops it when the
// dictionary is below the threshold.
void ValueDictionary::rebuildIndex() {
    if (entries_.size() < kIndexedSize) {
        index_.reset();
        return;
    }
    index_ = std::make_unique<PositionIndex>(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) index_->add(TableHash(entries_[i].first), uint32_t(i));
}

const Value* ValueDictionary::find(std::string_view key) const {
    const std::size_t i = findIndex(key);
    return i == kNotFound ? nullptr : &entries_[i].second;
}

Value* ValueDictionary::find(std::string_view key) {
    const std::size_t i = findIndex(key);
    return i == kNotFound ? nullptr : &entries_[i].second;
}

// An existing key keeps its position and gets the new value; a new key is appended, so keys()
// stays in insertion order.
void ValueDictionary::set(std::string key, Value value) {
    if (!index_) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        entries_.emplace_back(std::move(key), std::move(value));
        // The entry that brings the size to kIndexedSize builds the index, and every later call
        // takes the indexed path below.
        if (entries_.size() >= kIndexedSize) rebuildIndex();
        return;
    }
    // Hashed once, for the search and for the new entry's slot.
    const uint64_t hash = TableHash(key);
    for (auto probe = index_->probe(hash);;) {
        const uint32_t position = probe.next();
        if (position == PositionIndex::kEnd) break;
        if (entries_[position].first == key) {
            entries_[position].second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (!index_->fits(entries_.size())) index_->grow(entries_.size());
    index_->add(hash, uint32_t(entries_.size() - 1));
}

bool ValueDictionary::remove(std::string_view key) {
    const std::size_t i = findIndex(key);
    if (i == kNotFound) return false;
    // Erasing shifts every later entry down by one, and the index stores positions, so those must
    // shift with them. Dropping below the threshold discards the index, and set() builds it again
    // only when the size reaches kIndexedSize once more.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    if (entries_.size() < kIndexedSize)
        index_.reset();
    else if (index_)
        index_->removeShifting(uint32_t(i));  // later entries moved down by one
    return true;
}

std::vector<std::string> ValueDictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

// Ordered by std::string comparison of bytes, so "B" comes before "a".
std::vector<std::string> ValueDictionary::sortedKeys() const {
    auto out = keys();
    std::sort(out.begin(), out.end());
    return out;
}

// Keys are unique, so equal sizes plus every key being found with an equal value proves equality,
// whatever the order of entries.
bool ValueDictionary::operator==(const ValueDictionary& other) const {
    if (size() != other.size()) return false;
    for (const auto& e : entries_) {
        const Value* v = other.find(e.first);
        if (!v || !(*v == e.second)) return false;
    }
    return true;
}

// ---- ValueSet ----

ValueSet::ValueSet(const ValueSet& other)
    : members_(other.members_), index_(other.index_ ? std::make_unique<PositionIndex>(*other.index_) : nullptr) {}

ValueSet& ValueSet::operator=(const ValueSet& other) {
    if (this != &other) {
        ValueSet copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Uses Value::hash and Value::operator==, so integer 1, real 1.0 and true all count as the same
// member.
bool ValueSet::contains(const Value& member) const {
    if (!index_) return std::find(members_.begin(), members_.end(), member) != members_.end();
    for (auto probe = index_->probe(member.hash());;) {
        const uint32_t position = probe.next();
        if (position == PositionIndex::kEnd) return false;
        if (members_[position] == member) return true;
    }
}

// Returns false and leaves the set unchanged for a duplicate: adding 1.0 to a set that holds
// integer 1 does nothing. The index is built all at once when the size reaches kIndexedSize.
bool ValueSet::add(Value member) {
    if (!index_) {
        if (std::find(members_.begin(), members_.end(), member) != members_.end()) return false;
        members_.push_back(std::move(member));
        if (members_.size() >= kIndexedSize) {
            index_ = std::make_unique<PositionIndex>(members_.size());
            for (std::size_t i = 0; i < members_.size(); ++i) index_->add(members_[i].hash(), uint32_t(i));
        }
        return true;
    }
    const uint64_t hash = member.hash();
    for (auto probe = index_->probe(hash);;) {
        const uint32_t position = probe.next();
        if (position == PositionIndex::kEnd) break;
        if (members_[position] == member) return false;
    }
    members_.push_back(std::move(member));
    if (!index_->fits(members_.size())) index_->grow(members_.size());
    index_->add(hash, uint32_t(members_.size() - 1));
    return true;
}

bool ValueSet::operator==(const ValueSet& other) const {
    if (size() != other.size()) return false;
    for (const Value& member : members_)
        if (!other.contains(member)) return false;
    return true;
}

// ---- Value ----

Value::Value(std::shared_ptr<NSObject> o) {
    // An empty pointer is not stored, so the value keeps its default storage instead of becoming
    // an object that holds nothing.
    if (o) storage_ = std::move(o);
}

// Members go through addMember, so equal items collapse: set({1, 1.0, true}) has a single member.
Value Value::set(std::initializer_list<Value> items) {
    Value v{Set{}};
    for (const auto& item : items) v.addMember(item);
    return v;
}

const char* Value::typeName(Type type) {
    switch (type) {
        case Type::Null: return "null";
        case Type::Boolean: return "boolean";
        case Type::Integer: return "integer";
        case Type::Real: return "real";
        case Type::Text: return "text";
        case Type::Data: return "data";
        case Type::Date: return "date";
        case Type::Array: return "array";
        case Type::Dictionary: return "dictionary";
        case Type::Set: return "set";
        case Type::Object: return "object";
    }
    return "unknown";
}

std::shared_ptr<NSObject> Value::object() const {
    if (auto p = std::get_if<std::shared_ptr<NSObject>>(&storage_)) return *p;
    return nullptr;
}

// Null, data, dates, collections and objects are all false, whatever they contain.
bool Value::boolValue() const {
    switch (type()) {
        case Type::Boolean: return std::get<bool>(storage_);
        case Type::Integer: return std::get<int64_t>(storage_) != 0;
        case Type::Real: return std::get<double>(storage_) != 0.0;
        case Type::Text: return textBool(std::get<std::string>(storage_));
        default: return false;
    }
}

// NaN gives 0, reals at or beyond the int64_t range saturate, and other reals truncate toward
// zero: 2.9 gives 2, -2.9 gives -2. Text keeps only its leading integer, so "12abc" gives 12.
int64_t Value::integerValue() const {
    switch (type()) {
        case Type::Boolean: return std::get<bool>(storage_) ? 1 : 0;
        case Type::Integer: return std::get<int64_t>(storage_);
        case Type::Real: {
            double d = std::get<double>(storage_);
            if (std::isnan(d)) return 0;
            if (d >= 9.2233720368547758e18) return INT64_MAX;
            if (d <= -9.2233720368547758e18) return INT64_MIN;
            return static_cast<int64_t>(d);
        }
        case Type::Text: return parseLeadingInteger(std::get<std::string>(storage_));
        default: return 0;
    }
}

// Only text is clamped to the int range, so "99999999999" gives INT32_MAX.
int Value::intValue() const {
    int64_t value = integerValue();
    if (isText()) return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    return static_cast<int>(value);
}

// Text is read up to its first character that cannot continue a number, so "3.5kg" gives 3.5.
double Value::doubleValue() const {
    switch (type()) {
        case Type::Boolean: return std::get<bool>(storage_) ? 1.0 : 0.0;
        case Type::Integer: return static_cast<double>(std::get<int64_t>(storage_));
        case Type::Real: return std::get<double>(storage_);
        case Type::Text: return parseLeadingDouble(std::get<std::string>(storage_));
        default: return 0.0;
    }
}

// Text comes back raw; any other type gives its description, so integer 7 gives "7" and null gives
// "<null>".
std::string Value::stringValue() const {
    if (const std::string* s = ifText()) return *s;
    return description();
}

std::string Value::description() const { return describe(0); }

// Each nesting level indents by four more spaces. Text is quoted only when it appears inside a
// collection, never at the top level. Array [1, "a b"] prints as "(", then "1," and the quoted "a
// b" on indented lines, then ")"; sets use "{(" and ")}".
std::string Value::describe(int indent) const {
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    const std::string innerPad(static_cast<std::size_t>(indent + 1) * 4, ' ');
    auto nested = [&](const Value& v) {
        if (const std::string* s = v.ifText()) return quotedIfNeeded(*s);
        return v.describe(indent + 1);
    };
    switch (type()) {
        case Type::Null: return "<null>";
        case Type::Boolean: return std::get<bool>(storage_) ? "1" : "0";
        case Type::Integer: return std::to_string(std::get<int64_t>(storage_));
        case Type::Real: return NSNumberDescription(std::get<double>(storage_));
        case Type::Text: return std::get<std::string>(storage_);
        case Type::Data: return std::get<NSData>(storage_).description();
        case Type::Date: return std::get<NSDate>(storage_).description();
        case Type::Array:
        case Type::Set: {
            const auto& items = isArray() ? std::get<Array>(storage_) : std::get<Set>(storage_).members();
            std::string out = isArray() ? "(" : "{(";
            // Empty collections print on one line: "()" and "{()}".
            if (items.empty()) return out + (isArray() ? ")" : ")}");
            out += "\n";
            for (std::size_t i = 0; i < items.size(); ++i) {
                out += innerPad + nested(items[i]);
                out += i + 1 < items.size() ? ",\n" : "\n";
            }
            return out + pad + (isArray() ? ")" : ")}");
        }
        case Type::Dictionary: {
            const auto& dict = std::get<Dictionary>(storage_);
            // An empty dictionary still breaks the line: "{", a newline, the current indent, then
            // "}".
            if (dict.empty()) return "{\n" + pad + "}";
            std::string out = "{\n";
            for (const auto& [key, value] : dict)
                out += innerPad + quotedIfNeeded(key) + " = " + nested(value) + ";\n";
            return out + pad + "}";
        }
        case Type::Object: {
            auto o = object();
            return o ? o->description() : "<null>";
        }
    }
    return {};
}

// Any non-dictionary or a missing key yields the shared null, so chained lookups such as v["a"][0]
// give null rather than failing.
const Value& Value::operator[](std::string_view key) const {
    if (const Dictionary* d = ifDictionary())
        if (const Value* v = d->find(key)) return *v;
    return nullValue();
}

const Value& Value::operator[](std::size_t index) const {
    if (const Array* a = ifArray())
        if (index < a->size()) return (*a)[index];
    return nullValue();
}

std::size_t Value::count() const {
    switch (type()) {
        case Type::Array: return std::get<Array>(storage_).size();
        case Type::Dictionary: return std::get<Dictionary>(storage_).size();
        case Type::Set: return std::get<Set>(storage_).size();
        default: return 0;
    }
}

// A null value becomes an empty dictionary first, so set() works on a default Value. On an integer
// it raises with the message "set(key) on a integer".
void Value::set(std::string key, Value value) {
    if (isNull()) storage_ = Dictionary();
    Dictionary* d = ifDictionary();
    if (!d) NSException::raise(NSInvalidArgumentException, std::string("set(key) on a ") + typeName(type()));
    d->set(std::move(key), std::move(value));
}

// Like set(), this turns a null value into an empty dictionary even though there is nothing to
// remove.
void Value::remove(std::string_view key) {
    if (isNull()) storage_ = Dictionary();
    Dictionary* d = ifDictionary();
    if (!d) NSException::raise(NSInvalidArgumentException, std::string("remove(key) on a ") + typeName(type()));
    d->remove(key);
}

void Value::append(Value value) {
    if (isNull()) storage_ = Array();
    Array* a = ifArray();
    if (!a) NSException::raise(NSInvalidArgumentException, std::string("append() on a ") + typeName(type()));
    a->push_back(std::move(value));
}

void Value::addMember(Value value) {
    if (isNull()) storage_ = Set();
    Set* s = std::get_if<Set>(&storage_);
    if (!s) NSException::raise(NSInvalidArgumentException, std::string("addMember() on a ") + typeName(type()));
    s->add(std::move(value));
}

// A set is searched through its index; an array is searched linearly with operator==; every other
// type gives false.
bool Value::contains(const Value& member) const {
    if (const Set* s = ifSet()) return s->contains(member);
    const Array* items = ifArray();
    return items && std::find(items->begin(), items->end(), member) != items->end();
}

// If either side is real both compare as doubles, otherwise as integers, so true == 1 and 1 ==
// 1.0. Other types must match exactly. Objects are equal when they are the same pointer, both
// empty, or isEqual says so.
bool Value::operator==(const Value& other) const {
    // Numbers compare by value across boolean, integer and real, as the platform's numbers do.
    if (isNumber() && other.isNumber()) {
        if (isReal() || other.isReal()) return doubleValue() == other.doubleValue();
        return integerValue() == other.integerValue();
    }
    if (type() != other.type()) return false;
    if (isObject()) {
        auto a = object(), b = other.object();
        return a == b || (a && b && a->isEqual(*b));
    }
    return storage_ == other.storage_;
}

namespace {

// Two hashes in order, so that [a, b] and [b, a] differ.
uint64_t combineInOrder(uint64_t seed, uint64_t next) {
    return seed ^ (next + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// Numbers equal across boolean, integer and real hash alike: a whole number
// hashes as the integer it equals, any other by its bits (0.0 and -0.0 are
// whole). An integer beyond 2^53 hashes as the real it compares equal to, which
// it may share with its neighbours: equality says they are all equal to that real.
uint64_t numberHash(double number) {
    // Whole numbers below 9e18 in magnitude hash as the int64_t they equal, so true, 1 and 1.0
    // share a hash. Fractions, NaN and the infinities fail that test and hash their bits.
    if (number == std::floor(number) && std::abs(number) < 9e18)
        return TableHash(static_cast<uint64_t>(static_cast<int64_t>(number)));
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    return TableHash(bits);
}

}  // namespace

// The hash is built so that values equal under operator== hash alike: an empty object hashes 0
// like null, and data hashes its bytes.
std::size_t Value::hash() const {
    switch (type()) {
        case Type::Null: return 0;
        case Type::Boolean:
        case Type::Integer:
        case Type::Real: return numberHash(doubleValue());
        case Type::Text: return TableHash(std::get<std::string>(storage_));
        case Type::Data: {
            const NSData& data = std::get<NSData>(storage_);
            return TableHash(std::string_view(reinterpret_cast<const char*>(data.bytes()), data.length()));
        }
        case Type::Date: return numberHash(std::get<NSDate>(storage_).timeIntervalSinceReferenceDate());
        case Type::Array: {
            // Seeding with the count and combining in order makes [a, b] and [b, a] hash
            // differently.
            uint64_t hash = TableHash(uint64_t(count()));
            for (const Value& item : std::get<Array>(storage_)) hash = combineInOrder(hash, item.hash());
            return hash;
        }
        case Type::Dictionary: {
            // Summed, so that the order of the entries does not count.
            uint64_t sum = 0;
            for (const auto& [key, value] : std::get<Dictionary>(storage_))
                sum += combineInOrder(TableHash(key), value.hash());
            return combineInOrder(TableHash(uint64_t(count())), sum);
        }
        case Type::Set: {
            uint64_t sum = 0;
            // The sum does not depend on member order, just as set equality does not.
            for (const Value& member : std::get<Set>(storage_)) sum += member.hash();
            return combineInOrder(TableHash(uint64_t(count())), sum);
        }
        case Type::Object: {
            auto o = object();
            return o ? TableHash(uint64_t(o->hash())) : 0;
        }
    }
    return 0;
}
