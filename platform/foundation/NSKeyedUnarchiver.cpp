/*
 * Rebuilds values from a keyed archive. The constructor parses the property list and keeps its
 * "$objects" table and its "$top" dictionary. decodeObjectForKey reads a key from the innermost
 * dictionary on fields_, decodeReference checks the {"CF$UID": n} form and its range, and
 * decodeEntry decodes table entry n once, caching the result in decoded_ for later references.
 * Entries with a $class go to decodeObjectEntry, which builds collections, dates, texts, data and
 * null itself and hands other classes to a registered factory that reads its keys back through
 * this coder. Each failure goes through fail, which keeps only the first error, and from then on
 * every decode returns an empty result.
 */
#include "platform/foundation/NSKeyedUnarchiver.h"

#include <cmath>

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSPropertyListSerialization.h"
#include "platform/foundation/PropertyListBinary.h"

namespace {

// Compared with fields_.size() in decodeEntry, which grows by one for each nested member list or
// factory, so this bounds the recursion depth.
constexpr std::size_t kMaximumNesting = kPropertyListMaximumDepth;
// Shared entries are copied into every place that refers to them; a small
// archive whose entries refer to each other twice over would expand without bound.
constexpr std::size_t kMaximumDecodedValues = 2'000'000;

// A key starting with '$' gains another '$', so a coder's key "$class" is looked up as "$$class"
// and stays apart from the entry's own "$class" field.
std::string escapedKey(std::string_view key) {
    if (!key.empty() && key[0] == '$') return "$" + std::string(key);
    return std::string(key);
}

// The index of an archive reference ({"CF$UID": n}), or nullopt.
std::optional<std::size_t> referenceIndex(const Value& value) {
    // A reference must be a dictionary with exactly one member: {"CF$UID": 3} gives 3, while
    // {"CF$UID": -1} or {"CF$UID": 3, "x": 1} give nullopt.
    const Value::Dictionary* dict = value.ifDictionary();
    if (!dict || dict->size() != 1) return std::nullopt;
    const Value* uid = dict->find("CF$UID");
    if (!uid || !uid->isInteger() || uid->integerValue() < 0) return std::nullopt;
    return static_cast<std::size_t>(uid->integerValue());
}

}  // namespace

NSKeyedUnarchiver::NSKeyedUnarchiver(const NSData& data) {
    std::shared_ptr<NSError> readError;
    std::optional<Value> archive = NSPropertyListSerialization::propertyListWithData(data, 0, nullptr, &readError);
    if (!archive) {
        fail("archive is not a property list: " +
             (readError ? readError->userInfo()[NSDebugDescriptionErrorKey].stringValue() : std::string()));
        return;
    }
    // archive_ owns the parsed tree; objects_ and the pointers in fields_ point into it, so it
    // must not be reassigned after this.
    archive_ = std::move(*archive);
    objects_ = archive_["$objects"].ifArray();
    const Value::Dictionary* top = archive_["$top"].ifDictionary();
    // Index 0 is reserved for nil, so a table without even that entry is rejected.
    if (!objects_ || objects_->empty() || !top) {
        fail("archive lacks its object table or top level");
        objects_ = nullptr;
        return;
    }
    fields_.push_back(top);
    // The per-entry state vectors are indexed by the same n as the references.
    decoded_.resize(objects_->size());
    decodedSize_.resize(objects_->size(), 0);
    inProgress_.resize(objects_->size(), false);
}

NSKeyedUnarchiver::~NSKeyedUnarchiver() = default;

Value NSKeyedUnarchiver::unarchiveObjectWithData(const NSData& data, std::shared_ptr<NSError>* error) {
    NSKeyedUnarchiver unarchiver(data);
    Value root = unarchiver.decodeObjectForKey("root");
    // A null root alone is not a failure, because a nil reference or an NSNull root also gives
    // Value(); only error() tells the two apart.
    if (unarchiver.error()) {
        if (error) *error = unarchiver.error();
        return Value();
    }
    return root;
}

Value NSKeyedUnarchiver::unarchiveObjectWithFile(const std::string& path, std::shared_ptr<NSError>* error) {
    std::optional<NSData> data = NSData::dataWithContentsOfFile(path, error);
    if (!data) return Value();
    return unarchiveObjectWithData(*data, error);
}

// Later failures usually follow from the first one, for example a factory that keeps reading after
// a bad nested entry, so only the first is kept.
void NSKeyedUnarchiver::fail(const std::string& why) {
    if (error_) return;
    error_ = NSError::errorWithDomain(
        NSCocoaErrorDomain, NSCoderReadCorruptError,
        Value::dictionary({{NSLocalizedDescriptionKey,
                            "The data couldn\u2019t be read because it isn\u2019t in the correct format."},
                           {NSDebugDescriptionErrorKey, why}}));
}

void NSKeyedUnarchiver::failWithError(std::shared_ptr<NSError> error) {
    // A null error is replaced by a generic corrupt-data error, so that error() still reports the
    // failure.
    if (!error_) error_ = error ? std::move(error) : NSError::errorWithDomain(NSCocoaErrorDomain, NSCoderReadCorruptError);
}

const Value* NSKeyedUnarchiver::field(std::string_view key) const {
    // Keys come from the innermost dictionary: "$top" at first, then the entry of the object whose
    // factory is running.
    if (fields_.empty()) return nullptr;
    return fields_.back()->find(escapedKey(key));
}

bool NSKeyedUnarchiver::containsValueForKey(std::string_view key) const {
    return !error_ && field(key) != nullptr;
}

Value NSKeyedUnarchiver::decodeObjectForKey(std::string_view key) {
    if (error_) return Value();
    const Value* value = field(key);
    // A key that holds a plain value where a reference belongs gives nil without an error; only
    // malformed references inside member lists fail.
    if (!value || !referenceIndex(*value)) return Value();
    return decodeReference(*value);
}

bool NSKeyedUnarchiver::decodeBoolForKey(std::string_view key) {
    if (error_) return false;
    const Value* value = field(key);
    // A missing key or a value that is not a number gives false or 0, never an error.
    return value && value->isNumber() && value->boolValue();
}

int64_t NSKeyedUnarchiver::decodeInt64ForKey(std::string_view key) {
    if (error_) return 0;
    const Value* value = field(key);
    return value && value->isNumber() ? value->integerValue() : 0;
}

double NSKeyedUnarchiver::decodeDoubleForKey(std::string_view key) {
    if (error_) return 0;
    const Value* value = field(key);
    return value && value->isNumber() ? value->doubleValue() : 0.0;
}

Value NSKeyedUnarchiver::decodeReference(const Value& reference) {
    std::optional<std::size_t> index = referenceIndex(reference);
    if (!index) {
        fail("archive holds a value where a reference belongs");
        return Value();
    }
    if (*index == 0) return Value();  // nil
    // Index 0 returns nil without reading the table; any index past the table fails.
    if (*index >= objects_->size()) {
        fail("archive reference beyond its object table");
        return Value();
    }
    return decodeEntry(*index);
}

Value NSKeyedUnarchiver::decodeEntry(std::size_t index) {
    if (error_) return Value();
    // A cached entry is counted again in full, because each reference receives its own copy. For
    // example, an array of 1000 texts has size 1001, and 2000 references to it add about
    // 2,002,000, which crosses the limit.
    if (decoded_[index]) {
        produced_ += decodedSize_[index];
        if (produced_ > kMaximumDecodedValues) {
            fail("archive expands too far");
            return Value();
        }
        return *decoded_[index];
    }
    // inProgress_ marks the entries on the current decoding path, so a second visit is a cycle,
    // such as an array that lists its own index.
    if (inProgress_[index]) {
        fail("archive object refers to itself");
        return Value();
    }
    if (fields_.size() > kMaximumNesting) {
        fail("archive nested too deeply");
        return Value();
    }
    if (++produced_ > kMaximumDecodedValues) {
        fail("archive expands too far");
        return Value();
    }
    // decodedSize_ becomes 1 plus everything the entry's members produced, including the repeated
    // copies of cached entries.
    const std::size_t producedBefore = produced_ - 1;
    const Value& entry = (*objects_)[index];
    Value result;
    switch (entry.type()) {
        // Plain property-list values stand for themselves.
        case Value::Type::Text:
        case Value::Type::Boolean:
        case Value::Type::Integer:
        case Value::Type::Real:
        case Value::Type::Data:
            result = entry;
            break;
        case Value::Type::Dictionary: {
            const Value::Dictionary& dict = *entry.ifDictionary();
            std::optional<std::size_t> classIndex;
            if (const Value* classRef = dict.find("$class")) classIndex = referenceIndex(*classRef);
            // $class must reference a non-nil entry inside the table whose "$classname" is a text.
            if (!classIndex || *classIndex == 0 || *classIndex >= objects_->size()) {
                fail("archive object without a class");
                return Value();
            }
            const std::string* className = (*objects_)[*classIndex]["$classname"].ifText();
            if (!className) {
                fail("archive class without a name");
                return Value();
            }
            // The mark covers only object entries, because only they can refer onward.
            inProgress_[index] = true;
            result = decodeObjectEntry(index, dict, *className);
            inProgress_[index] = false;
            break;
        }
        default:
            fail("archive entry of an unknown kind");
            return Value();
    }
    // Nothing is cached after a failure, so decoded_ holds only complete results.
    if (error_) return Value();
    decodedSize_[index] = produced_ - producedBefore;
    decoded_[index] = result;
    return result;
}

Value NSKeyedUnarchiver::decodeObjectEntry(std::size_t, const Value::Dictionary& entry, const std::string& className) {
    // References listed under a key of the entry, read in order.
    auto members = [&](const char* key) -> std::optional<Value::Array> {
        const Value* list = entry.find(key);
        if (!list || !list->isArray()) {
            fail(className + " entry lacks " + key);
            return std::nullopt;
        }
        Value::Array out;
        out.reserve(list->count());
        // Pushing the entry raises the depth that decodeEntry checks against kMaximumNesting.
        fields_.push_back(&entry);  // counts the nesting while the members are read
        for (const Value& ref : *list->ifArray()) {
            out.push_back(decodeReference(ref));
            if (error_) break;
        }
        fields_.pop_back();
        if (error_) return std::nullopt;
        return out;
    };

    if (className == "NSArray" || className == "NSMutableArray") {
        std::optional<Value::Array> elements = members("NS.objects");
        return elements ? Value(std::move(*elements)) : Value();
    }
    if (className == "NSSet" || className == "NSMutableSet") {
        std::optional<Value::Array> elements = members("NS.objects");
        if (!elements) return Value();
        Value set = Value::set();
        // The elements are added in archive order through addMember.
        for (Value& element : *elements) set.addMember(std::move(element));
        return set;
    }
    if (className == "NSDictionary" || className == "NSMutableDictionary") {
        std::optional<Value::Array> keys = members("NS.keys");
        if (!keys) return Value();
        std::optional<Value::Array> values = members("NS.objects");
        if (!values) return Value();
        // Keys and values are paired by position, so their counts must match.
        if (keys->size() != values->size()) {
            fail("dictionary entry with unequal keys and values");
            return Value();
        }
        Value::Dictionary dict;
        for (std::size_t i = 0; i < keys->size(); ++i) {
            // Any key that is not a text fails the whole decode.
            const std::string* key = (*keys)[i].ifText();
            if (!key) {
                fail("dictionary entry with a key that is not a text");
                return Value();
            }
            dict.set(*key, std::move((*values)[i]));
        }
        return Value(std::move(dict));
    }
    if (className == "NSDate") {
        const Value* time = entry.find("NS.time");
        if (!time || !time->isNumber()) {
            fail("date entry without its time");
            return Value();
        }
        return Value(NSDate(time->doubleValue()));
    }
    if (className == "NSString" || className == "NSMutableString") {
        const Value* text = entry.find("NS.string");
        if (!text || !text->isText()) {
            fail("text entry without its text");
            return Value();
        }
        return *text;
    }
    if (className == "NSData" || className == "NSMutableData") {
        const Value* data = entry.find("NS.data");
        if (!data || !data->isData()) {
            fail("data entry without its bytes");
            return Value();
        }
        return *data;
    }
    // NSNull becomes an empty Value, the same as nil.
    if (className == "NSNull") return Value();

    NSCodingFactory factory = NSCodingFactoryForClassName(className);
    if (!factory) {
        fail("cannot decode object of class (" + className + ")");
        return Value();
    }
    // With the entry on top, the factory's decode calls read this entry's keys. The pop comes
    // after the try, so fields_ stays balanced even when the factory throws.
    fields_.push_back(&entry);
    std::shared_ptr<NSObject> object;
    try {
        object = factory(*this);
    } catch (const NSException& e) {
        fail("decoding " + className + " raised " + e.name() + ": " + e.reason());
    } catch (const std::exception& e) {
        fail("decoding " + className + " failed: " + e.what());
    }
    fields_.pop_back();
    // Covers exceptions and also a factory's own call to failWithError.
    if (error_) return Value();
    return Value(object);
}

// ---- Encoding belongs to the archiver ----

namespace {
[[noreturn]] void raiseNotWriting() {
    NSException::raise(NSInvalidArgumentException, "an unarchiver only decodes");
}
}  // namespace

// Each encoding call raises NSInvalidArgumentException through raiseNotWriting.
void NSKeyedUnarchiver::encodeObject(const Value&, std::string_view) { raiseNotWriting(); }
void NSKeyedUnarchiver::encodeBool(bool, std::string_view) { raiseNotWriting(); }
void NSKeyedUnarchiver::encodeInt64(int64_t, std::string_view) { raiseNotWriting(); }
void NSKeyedUnarchiver::encodeDouble(double, std::string_view) { raiseNotWriting(); }
