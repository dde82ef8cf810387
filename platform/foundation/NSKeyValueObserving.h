#pragma once
// Key-value observation: an object announces changes of its keys, observers
// registered with NSObject::addObserver hear them.
//
// Guarantees:
// 1. A callback runs synchronously on the thread that announces the change,
//    inside its didChange call (its willChange call for a prior notice);
//    observers of one change are called in registration order.
// 2. Old values are read with valueForKey at will-change time, new values at
//    did-change time, and only when some observer asked for them.
// 3. Dependent keys: observers of K also hear changes of every key listed,
//    transitively, by keyPathsForValuesAffectingValueForKey(K).
// 4. Will/did pairs nest per thread: a did-change matches the latest
//    unmatched will-change of the same key made on the same thread.
// 5. After KVOToken::invalidate() (or the token's destruction) returns, no
//    callback of that registration starts, and none is still running on
//    another thread; a callback may invalidate its own token, and then its
//    block is released once it returns. Invalidating from another thread
//    waits for the running callback, so never hold a lock the callback takes.
// 6. Destroying the observed object ends all its registrations; their tokens
//    stay safe to invalidate and destroy.
// A callback must not throw: an exception escaping it is caught and reported
// (CallbackExceptions.h).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

enum NSKeyValueObservingOptions : unsigned {
    NSKeyValueObservingOptionNone = 0,
    // The change carries the value after the change.
    NSKeyValueObservingOptionNew = 0x01,
    // The change carries the value before the change.
    NSKeyValueObservingOptionOld = 0x02,
    // A first callback with the current value, before addObserver returns.
    NSKeyValueObservingOptionInitial = 0x04,
    // A callback at will-change time too (isPrior set), before the change.
    NSKeyValueObservingOptionPrior = 0x08,
};

inline NSKeyValueObservingOptions operator|(NSKeyValueObservingOptions a, NSKeyValueObservingOptions b) {
    return static_cast<NSKeyValueObservingOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

enum NSKeyValueChange : unsigned {
    NSKeyValueChangeSetting = 1,
    NSKeyValueChangeInsertion = 2,
    NSKeyValueChangeRemoval = 3,
    NSKeyValueChangeReplacement = 4,
};

// One change as an observer sees it. `object` is valid for the duration of
// the callback only.
struct KVOChange {
    NSObject* object = nullptr;
    std::string keyPath;
    NSKeyValueChange kind = NSKeyValueChangeSetting;
    // Null unless the matching option was given. For insertions, removals and
    // replacements of an array value they hold the elements at `indexes`.
    Value oldValue;
    Value newValue;
    // Sorted; empty for a plain setting.
    std::vector<std::size_t> indexes;
    bool isPrior = false;
};

struct KVORegistration;

// Owns one observation. Move-only; destroying or invalidating it ends the
// observation (guarantee 5 above). A default-constructed token observes nothing.
class KVOToken {
public:
    KVOToken() = default;
    explicit KVOToken(std::shared_ptr<KVORegistration> registration);
    KVOToken(KVOToken&& other) noexcept = default;
    KVOToken& operator=(KVOToken&& other) noexcept;
    KVOToken(const KVOToken&) = delete;
    KVOToken& operator=(const KVOToken&) = delete;
    ~KVOToken();

    void invalidate();
    // True until invalidated (and also false once the observed object is gone).
    bool isValid() const;

private:
    std::shared_ptr<KVORegistration> registration_;
};
