/*
 * Builds a keyed archive as a flat $objects table whose entries refer to one another as {"CF$UID":
 * index}, with the top-level fields under $top, and writes it as a binary property list. Entry 0
 * is "$null"; equal texts and each class description are written once and shared, and each object
 * is written once per identity. An object or collection reserves its slot before its members are
 * written, so a parent's index is below its children's; fields_ holds the dictionary being filled
 * for each object in progress and its depth limits nesting. Encode, then call finishEncoding once,
 * then encodedData; misuse and failures raise NSInvalidArchiveOperationException.
 */
#include "platform/foundation/NSKeyedArchiver.h"

#include "platform/foundation/NSCoding.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSFileWriting.h"
#include "platform/foundation/PropertyListBinary.h"

namespace {

// Objects nested deeper than this could not be read back.
constexpr std::size_t kMaximumNesting = kPropertyListMaximumDepth;

// Example: uid(3) gives {"CF$UID": 3}.
Value uid(std::size_t index) { return Value::dictionary({{"CF$UID", Value(static_cast<int64_t>(index))}}); }

// Keys starting with "$" belong to the archive itself; a caller's are escaped.
std::string escapedKey(std::string_view key) {
    // Example: "$class" becomes "$$class", so a caller's key can never overwrite the "$class"
    // field the archiver sets.
    if (!key.empty() && key[0] == '$') return "$" + std::string(key);
    return std::string(key);
}

[[noreturn]] void raiseArchiving(const std::string& reason) {
    NSException::raise(NSInvalidArchiveOperationException, reason);
}

}  // namespace

NSKeyedArchiver::NSKeyedArchiver() {
    // Entry 0 is the one uid(0) points at for every null value.
    objects_.push_back(Value("$null"));
    // The bottom of the stack collects the top-level fields that finishEncoding writes as $top.
    fields_.emplace_back();  // the archive's top level
}

NSKeyedArchiver::~NSKeyedArchiver() = default;

NSData NSKeyedArchiver::archivedDataWithRootObject(const Value& rootObject) {
    NSKeyedArchiver archiver;
    // The root is stored under "root" in $top; exceptions from encoding propagate to the caller.
    archiver.encodeObject(rootObject, "root");
    archiver.finishEncoding();
    return archiver.encodedData();
}

bool NSKeyedArchiver::archiveRootObject(const Value& rootObject, const std::string& path,
                                        std::shared_ptr<NSError>* error) {
    NSData data;
    // Only archiving exceptions become an NSCoderInvalidValueError here; file-writing failures are
    // reported through error by NSWriteFileContents.
    try {
        data = archivedDataWithRootObject(rootObject);
    } catch (const NSException& e) {
        if (error)
            *error = NSError::errorWithDomain(NSCocoaErrorDomain, NSCoderInvalidValueError,
                                              Value::dictionary({{NSDebugDescriptionErrorKey, e.reason()},
                                                                 {NSFilePathErrorKey, path}}));
        return false;
    }
    return NSWriteFileContents(path, data.bytes(), data.length(), true, error);
}

// Checks types only: objects must be NSCoding and collections are checked member by member,
// dictionary values but not keys; every other type passes.
bool NSKeyedArchiver::isArchivable(const Value& value) {
    switch (value.type()) {
        case Value::Type::Object: return dynamic_cast<const NSCoding*>(value.object().get()) != nullptr;
        case Value::Type::Array:
            for (const Value& element : *value.ifArray())
                if (!isArchivable(element)) return false;
            return true;
        case Value::Type::Set:
            for (const Value& member : value.ifSet()->members())
                if (!isArchivable(member)) return false;
            return true;
        case Value::Type::Dictionary:
            for (const auto& entry : *value.ifDictionary())
                if (!isArchivable(entry.second)) return false;
            return true;
        default: return true;
    }
}

void NSKeyedArchiver::checkWriting() const {
    if (finished_) raiseArchiving("encoding after finishEncoding");
}

// The innermost object's fields, so encode calls made from an encodeWithCoder land in that object.
Value::Dictionary& NSKeyedArchiver::current() { return fields_.back(); }

std::size_t NSKeyedArchiver::addEntry(Value entry) {
    objects_.push_back(std::move(entry));
    // Returns the new entry's index for uid.
    return objects_.size() - 1;
}

void NSKeyedArchiver::encodeObject(const Value& object, std::string_view key) {
    checkWriting();
    Value ref = reference(object);
    current().set(escapedKey(key), std::move(ref));
}

void NSKeyedArchiver::encodeBool(bool value, std::string_view key) {
    checkWriting();
    current().set(escapedKey(key), Value(value));
}

void NSKeyedArchiver::encodeInt64(int64_t value, std::string_view key) {
    checkWriting();
    current().set(escapedKey(key), Value(value));
}

void NSKeyedArchiver::encodeDouble(double value, std::string_view key) {
    checkWriting();
    current().set(escapedKey(key), Value(value));
}

Value NSKeyedArchiver::referenceForClass(const std::string& className) {
    auto found = classes_.find(className);
    if (found != classes_.end()) return uid(found->second);
    std::size_t index = addEntry(Value::dictionary(
        {{"$classname", className}, {"$classes", Value::array({className, "NSObject"})}}));
    classes_.emplace(className, index);
    return uid(index);
}

Value NSKeyedArchiver::referenceForObject(const std::shared_ptr<NSObject>& object) {
    // An object still being encoded is already in written_, so this check must come first; meeting
    // one again means it contains itself.
    if (inProgress_.count(object.get())) raiseArchiving(object->className() + " is part of a cycle of objects");
    auto found = written_.find(object.get());
    if (found != written_.end()) return uid(found->second);
    auto coding = dynamic_cast<const NSCoding*>(object.get());
    if (!coding) raiseArchiving(object->className() + " cannot be archived (not NSCoding)");
    // The stack holds the top level plus one entry per object or collection in progress, so its
    // size is the current nesting.
    if (fields_.size() > kMaximumNesting) raiseArchiving("objects nested too deeply to archive");
    std::string className = coding->classNameForCoder();
    // An empty class name from classNameForCoder falls back to the object's own.
    if (className.empty()) className = object->className();

    std::size_t index = addEntry(Value());  // reserved: children follow their parent
    written_.emplace(object.get(), index);
    // Holding the objects keeps their addresses, the keys of written_ and inProgress_, from being
    // reused by another object during archiving.
    keepAlive_.push_back(object);
    inProgress_.insert(object.get());
    fields_.emplace_back();
    // Set before encodeWithCoder so the class reference comes ahead of the object's fields.
    current().set("$class", referenceForClass(className));
    coding->encodeWithCoder(*this);
    // The top of the stack is the one pushed above, since each nested reference pops what it
    // pushed.
    objects_[index] = Value(std::move(fields_.back()));
    fields_.pop_back();
    // Removed once done, so a later reference to the same object yields its shared uid instead of
    // raising a cycle.
    inProgress_.erase(object.get());
    return uid(index);
}

Value NSKeyedArchiver::reference(const Value& value) {
    switch (value.type()) {
        case Value::Type::Null: return uid(0);
        case Value::Type::Text: {
            const std::string& text = *value.ifText();
            auto found = texts_.find(text);
            // Equal texts share one entry; booleans, numbers and data get a fresh entry on each
            // use.
            if (found != texts_.end()) return uid(found->second);
            std::size_t index = addEntry(value);
            texts_.emplace(text, index);
            return uid(index);
        }
        case Value::Type::Boolean:
        case Value::Type::Integer:
        case Value::Type::Real:
        case Value::Type::Data:
            return uid(addEntry(value));
        case Value::Type::Date:
            // A date is written as seconds since the reference date under NS.time.
            return uid(addEntry(Value::dictionary({{"NS.time", value.ifDate()->timeIntervalSinceReferenceDate()},
                                                   {"$class", referenceForClass("NSDate")}})));
        case Value::Type::Object:
            return referenceForObject(value.object());
        default:
            break;
    }
    // Collections: the entry is reserved first so that parents come before children.
    if (fields_.size() > kMaximumNesting) raiseArchiving("values nested too deeply to archive");
    std::size_t index = addEntry(Value());
    fields_.emplace_back();  // counts the nesting while the members are written
    Value entry;
    if (const Value::Array* array = value.ifArray()) {
        Value refs = Value::array();
        for (const Value& element : *array) refs.append(reference(element));
        // Element references follow array order; the class entry is shared with other arrays.
        entry = Value::dictionary({{"NS.objects", std::move(refs)}, {"$class", referenceForClass("NSArray")}});
    } else if (const Value::Set* set = value.ifSet()) {
        Value refs = Value::array();
        for (const Value& member : set->members()) refs.append(reference(member));
        entry = Value::dictionary({{"NS.objects", std::move(refs)}, {"$class", referenceForClass("NSSet")}});
    } else if (const Value::Dictionary* dict = value.ifDictionary()) {
        Value keys = Value::array(), objects = Value::array();
        for (const auto& [key, element] : *dict) {
            // Keys go through the text path, so a key shares its entry with equal texts elsewhere;
            // NS.keys and NS.objects line up by position.
            keys.append(reference(Value(key)));
            objects.append(reference(element));
        }
        entry = Value::dictionary({{"NS.keys", std::move(keys)},
                                   {"NS.objects", std::move(objects)},
                                   {"$class", referenceForClass("NSDictionary")}});
    }
    // Popped before the slot is filled, leaving the stack as it was on entry.
    fields_.pop_back();
    objects_[index] = std::move(entry);
    return uid(index);
}

void NSKeyedArchiver::finishEncoding() {
    checkWriting();
    // Moves the top-level fields and the table out, so nothing can be encoded afterwards.
    Value archive = Value::dictionary({{"$version", 100000},
                                       {"$archiver", "NSKeyedArchiver"},
                                       {"$top", Value(std::move(fields_.front()))},
                                       {"$objects", Value(std::move(objects_))}});
    std::string problem;
    std::optional<NSData> data = PropertyListToBinaryData(archive, true, &problem);
    // Set before the failure check, so a failed finish also blocks further encoding, and
    // encodedData still raises because data_ was never filled.
    finished_ = true;
    if (!data) raiseArchiving("archive not written: " + problem);
    data_ = std::move(*data);
}

const NSData& NSKeyedArchiver::encodedData() const {
    if (!finished_) raiseArchiving("encodedData before finishEncoding");
    return data_;
}

// ---- Decoding belongs to the unarchiver ----

namespace {
[[noreturn]] void raiseNotReading() {
    NSException::raise(NSInvalidArgumentException, "an archiver only encodes");
}
}  // namespace

// An archiver only encodes: every reading entry point raises NSInvalidArgumentException.
bool NSKeyedArchiver::containsValueForKey(std::string_view) const { raiseNotReading(); }
Value NSKeyedArchiver::decodeObjectForKey(std::string_view) { raiseNotReading(); }
bool NSKeyedArchiver::decodeBoolForKey(std::string_view) { raiseNotReading(); }
int64_t NSKeyedArchiver::decodeInt64ForKey(std::string_view) { raiseNotReading(); }
double NSKeyedArchiver::decodeDoubleForKey(std::string_view) { raiseNotReading(); }
void NSKeyedArchiver::failWithError(std::shared_ptr<NSError>) { raiseNotReading(); }
