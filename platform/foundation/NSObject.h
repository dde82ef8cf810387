#pragma once
// The root of every reference-counted object of the system.
//
// Objects are shared through std::shared_ptr; a class that hands itself to
// callbacks uses sharedFromThis<T>() (the base already derives from
// enable_shared_from_this, so subclasses must be created with make_shared or
// a static factory). Equality and hashing are identity unless a subclass says
// otherwise. description() is the human-readable text that logs, query
// strings and value descriptions use.
//
// Every object can be observed by key (key-value observation): a class
// announces a change with willChangeValueForKey/didChangeValueForKey around it
// and exposes the value through valueForKey so observers can see old and new
// values. The observer side (options, change records, tokens) lives in
// NSKeyValueObserving.h, which callers of addObserver include; an object that
// is never observed pays one null pointer and nothing else.
//
// The object runtime (platform/runtime) may attach storage to any object, for
// the values it associates with it; that storage is destroyed with the object,
// first thing in ~NSObject, so nothing associated outlives its object.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Value;
class KVOToken;
struct KVOChange;
class NSKeyValueObservance;
enum NSKeyValueObservingOptions : unsigned;
enum NSKeyValueChange : unsigned;

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject();

    // The unqualified C++ class name of the dynamic type, e.g. "QDCard".
    virtual std::string className() const;
    // "<ClassName: 0x...>" unless a subclass describes itself.
    virtual std::string description() const;
    virtual bool isEqual(const NSObject& other) const { return this == &other; }
    virtual std::size_t hash() const { return reinterpret_cast<std::size_t>(this); }

    // A shared pointer of the requested type to this object; nullptr when the
    // object is not owned by a shared_ptr or is not a T.
    template <typename T>
    std::shared_ptr<T> sharedFromThis() {
        auto self = weak_from_this().lock();
        return std::dynamic_pointer_cast<T>(self);
    }
    template <typename T>
    std::shared_ptr<const T> sharedFromThis() const {
        auto self = weak_from_this().lock();
        return std::dynamic_pointer_cast<const T>(self);
    }

    // Key-value observation; the guarantees are spelled out in
    // NSKeyValueObserving.h. Announce a change of a plain value with
    // will/didChangeValueForKey, and a change of some elements of an ordered
    // to-many value with willChange/didChange and the indexes touched.
    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);
    void willChange(NSKeyValueChange change, const std::vector<std::size_t>& indexes, const std::string& key);
    void didChange(NSKeyValueChange change, const std::vector<std::size_t>& indexes, const std::string& key);

    // The current value of an observable key; a null Value for a key the class
    // does not expose. Observers asking for old or new values read it here.
    virtual Value valueForKey(const std::string& key) const;
    // Keys whose changes also change `key` (a derived value): observers of
    // `key` hear every announced change of these, followed transitively.
    virtual std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const;

    // Calls `callback` on every announced change of `keyPath` (a single key)
    // until the returned token is invalidated or destroyed.
    KVOToken addObserver(const std::string& keyPath, NSKeyValueObservingOptions options,
                         std::function<void(const KVOChange&)> callback);

    // Storage that a higher library attaches to this object. Made by `make`
    // on the first request (once, also when several threads ask at the same
    // time) and owned by this object.
    class AttachedStorage {
    public:
        virtual ~AttachedStorage() = default;
    };
    AttachedStorage* attachedStorage(std::unique_ptr<AttachedStorage> (*make)()) const;
    // nullptr while nothing was attached.
    AttachedStorage* attachedStorageIfAny() const { return attachedStorage_.load(std::memory_order_acquire); }

private:
    NSKeyValueObservance* observance();

    // Made on the first addObserver and owned by this object.
    std::atomic<NSKeyValueObservance*> observance_{nullptr};
    mutable std::atomic<AttachedStorage*> attachedStorage_{nullptr};
};

using NSObjectPtr = std::shared_ptr<NSObject>;

// Demangled, namespace-free name of a C++ type name as given by typeid().name().
std::string NSDemangledClassName(const char* mangled);
