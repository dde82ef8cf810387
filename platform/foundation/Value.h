#pragma once
// Value: the one dynamic value of the system, standing in for the platform's
// property-list objects and anything else that is heterogeneous (request
// parameters, JSON, archives, user info, user defaults).
//
// A Value is null, a boolean, a 64-bit integer, a real, a text (UTF-8), data,
// a date, an array, a dictionary (text keys, insertion order kept), a set
// (unique members, insertion order kept) or a reference to an NSObject.
// Values have value semantics: copies are deep, except that an object
// reference shares its object.
//
// Accessors never crash on the wrong type: ifText()/ifArray()/... return
// nullptr on a mismatch, the coercions (boolValue, integerValue, doubleValue,
// stringValue) follow the platform's number and text rules, and lookups by key
// or index give a null Value when missing.
//
// description() gives the platform's text forms: integers "1", reals "1.5"
// (shortest form that reads back), booleans "1"/"0", texts as they are, dates
// "2001-01-01 00:00:00 +0000", data "<0102>", arrays "(\n    a\n)" and
// dictionaries "{\n    key = value;\n}".

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/PositionIndex.h"

class Value;

// A dictionary with text keys that keeps insertion order; setting an existing
// key replaces its value in place (it keeps its first place). Small
// dictionaries are searched entry by entry; from kIndexedSize entries on, a
// hash index of the entries makes finding and setting a key take about
// constant time, so that a reply of many keys reads in linear time. Keys are
// hashed with the process's keyed table hash (TableHash.h), so keys chosen
// against a fixed hash spread like any others.
class ValueDictionary {
public:
    using Entry = std::pair<std::string, Value>;

    ValueDictionary() = default;
    ValueDictionary(std::initializer_list<Entry> entries);
    ValueDictionary(const ValueDictionary& other);
    ValueDictionary(ValueDictionary&& other) noexcept = default;
    ValueDictionary& operator=(const ValueDictionary& other);
    ValueDictionary& operator=(ValueDictionary&& other) noexcept = default;
    ~ValueDictionary() = default;

    // The members that touch the entries are defined after Value, which they
    // need complete.
    std::size_t size() const;
    bool empty() const;
    // nullptr when the key is absent.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, Value value);
    bool remove(std::string_view key);
    void clear();
    // Keys in insertion order; sortedKeys() in byte order.
    std::vector<std::string> keys() const;
    std::vector<std::string> sortedKeys() const;

    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // Equal when both hold the same keys with equal values, in any order.
    bool operator==(const ValueDictionary& other) const;
    bool operator!=(const ValueDictionary& other) const { return !(*this == other); }

    // The size from which keys are found through the index.
    static constexpr std::size_t kIndexedSize = 16;

private:
    std::size_t findIndex(std::string_view key) const;
    void rebuildIndex();

    std::vector<Entry> entries_;
    // The entries' positions by key; none while the dictionary is smaller
    // than kIndexedSize. Held by pointer so that a dictionary, and so every
    // Value, stays as small as a text.
    std::unique_ptr<PositionIndex> index_;
};

// A set of values that keeps the order in which its members were first added;
// adding a member equal to one it holds keeps the one it holds. Numbers are
// equal across boolean, integer and real, as Value's equality says. Like the
// dictionary, from kIndexedSize members on it finds members through a hash
// index (Value::hash), so adding and looking up take about constant time.
class ValueSet {
public:
    ValueSet() = default;
    ValueSet(const ValueSet& other);
    ValueSet(ValueSet&& other) noexcept = default;
    ValueSet& operator=(const ValueSet& other);
    ValueSet& operator=(ValueSet&& other) noexcept = default;
    ~ValueSet() = default;

    const std::vector<Value>& members() const { return members_; }
    // Defined after Value, which they need complete.
    std::size_t size() const;
    bool empty() const;
    std::vector<Value>::const_iterator begin() const { return members_.begin(); }
    std::vector<Value>::const_iterator end() const { return members_.end(); }

    bool contains(const Value& member) const;
    // False, and nothing changes, when an equal member is held.
    bool add(Value member);

    // Equal when each member of one has an equal member in the other, in any order.
    bool operator==(const ValueSet& other) const;
    bool operator!=(const ValueSet& other) const { return !(*this == other); }

    static constexpr std::size_t kIndexedSize = ValueDictionary::kIndexedSize;

private:
    std::vector<Value> members_;
    std::unique_ptr<PositionIndex> index_;  // as the dictionary's
};

class Value {
public:
    enum class Type { Null, Boolean, Integer, Real, Text, Data, Date, Array, Dictionary, Set, Object };
    using Array = std::vector<Value>;
    using Dictionary = ValueDictionary;
    using Set = ValueSet;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : storage_(b) {}
    Value(int i) : storage_(static_cast<int64_t>(i)) {}
    Value(long i) : storage_(static_cast<int64_t>(i)) {}
    Value(long long i) : storage_(static_cast<int64_t>(i)) {}
    Value(unsigned i) : storage_(static_cast<int64_t>(i)) {}
    Value(unsigned long i) : storage_(static_cast<int64_t>(i)) {}
    Value(unsigned long long i) : storage_(static_cast<int64_t>(i)) {}
    Value(double d) : storage_(d) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(std::string_view s) : storage_(std::string(s)) {}
    Value(const char* s) : storage_(std::string(s ? s : "")) {}
    Value(NSData d) : storage_(std::move(d)) {}
    Value(NSDate d) : storage_(d) {}
    Value(Array a) : storage_(std::move(a)) {}
    Value(Dictionary d) : storage_(std::move(d)) {}
    Value(Set s) : storage_(std::move(s)) {}
    Value(std::shared_ptr<NSObject> o);
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<NSObject, T>>>
    Value(std::shared_ptr<T> o) : Value(std::static_pointer_cast<NSObject>(std::move(o))) {}

    static Value array(std::initializer_list<Value> items = {}) { return Value(Array(items)); }
    static Value dictionary(std::initializer_list<Dictionary::Entry> entries = {}) {
        return Value(Dictionary(entries));
    }
    static Value set(std::initializer_list<Value> items = {});

    Type type() const { return static_cast<Type>(storage_.index()); }
    // "null", "boolean", "integer", "real", "text", "data", "date", "array",
    // "dictionary", "set", "object": used in mismatch reports.
    static const char* typeName(Type type);

    bool isNull() const { return type() == Type::Null; }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBoolean() || isInteger() || isReal(); }
    bool isText() const { return type() == Type::Text; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isSet() const { return type() == Type::Set; }
    bool isObject() const { return type() == Type::Object; }

    // Typed access: nullptr when the value is of another type.
    const std::string* ifText() const { return std::get_if<std::string>(&storage_); }
    const NSData* ifData() const { return std::get_if<NSData>(&storage_); }
    const NSDate* ifDate() const { return std::get_if<NSDate>(&storage_); }
    const Array* ifArray() const { return std::get_if<Array>(&storage_); }
    Array* ifArray() { return std::get_if<Array>(&storage_); }
    const Dictionary* ifDictionary() const { return std::get_if<Dictionary>(&storage_); }
    Dictionary* ifDictionary() { return std::get_if<Dictionary>(&storage_); }
    const Set* ifSet() const { return std::get_if<Set>(&storage_); }
    std::shared_ptr<NSObject> object() const;
    template <typename T>
    std::shared_ptr<T> objectAs() const { return std::dynamic_pointer_cast<T>(object()); }

    // Coercions with the platform's rules: numbers convert among themselves;
    // a text reads its leading number ("12abc" -> 12, "YES"/"true" -> true);
    // anything else is false / 0.
    bool boolValue() const;
    int64_t integerValue() const;
    // A text saturates at the 32-bit limits; a number is cut to 32 bits.
    int intValue() const;
    double doubleValue() const;
    // The text itself for a text, else description().
    std::string stringValue() const;
    std::string description() const;

    // Dictionary access: a null Value when not a dictionary or the key is absent.
    const Value& operator[](std::string_view key) const;
    // Array access: a null Value when not an array or out of range.
    const Value& operator[](std::size_t index) const;
    const Value& operator[](int index) const { return (*this)[static_cast<std::size_t>(index < 0 ? SIZE_MAX : index)]; }
    const Value& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    // Elements of an array or set, entries of a dictionary; 0 otherwise.
    std::size_t count() const;

    // Mutation. set()/remove() turn a null value into a dictionary first;
    // append() turns a null value into an array. On another type they raise
    // NSInvalidArgumentException: that is a caller's mistake.
    void set(std::string key, Value value);
    void remove(std::string_view key);
    void append(Value value);
    // Adds to a set unless an equal member is present (null becomes a set).
    void addMember(Value value);

    bool contains(const Value& member) const;  // array or set membership

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }
    // Agrees with equality: numbers equal across types hash alike, a
    // dictionary or set hashes alike in any order. Texts, data and numbers go
    // through the keyed table hash, so a reply cannot choose colliding members.
    std::size_t hash() const;

private:
    std::string describe(int indent) const;

    std::variant<std::monostate, bool, int64_t, double, std::string, NSData, NSDate, Array, Dictionary, Set,
                 std::shared_ptr<NSObject>>
        storage_;
};

inline std::size_t ValueSet::size() const { return members_.size(); }
inline bool ValueSet::empty() const { return members_.empty(); }
inline std::size_t ValueDictionary::size() const { return entries_.size(); }
inline bool ValueDictionary::empty() const { return entries_.empty(); }
inline void ValueDictionary::clear() {
    entries_.clear();
    index_.reset();
}

// Writes description(), and the type of a number (test failure messages use this).
std::ostream& operator<<(std::ostream& out, const Value& value);

// The shortest text that reads back to the same double ("1", "1.5", "0.1").
std::string NSNumberDescription(double value);
