#pragma once
// BXObserver: one block observation of one object: the key paths still
// observed, and the block to call on their changes, in one of four shapes:
//   (object)                       one key path, no change details
//   (object, change)               one key path, with the change
//   (object, key path)             several key paths, no change details
//   (object, key path, change)     several key paths, with the change
// The block is always called in the shape it was made with; which
// NSKeyValueObservingOptions were asked decides only what the change holds.
//
// Threading: the block runs on the thread that announces the change, with
// no lock of ours held, so it may stop or remove its own observation.
// Observation ends when the last key path is stopped, on stopObserving(), or
// when the observer is destroyed; ending never touches the observed object
// (only the observation tokens, which stay safe after the object is gone).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"

class BXObserver final : public std::enable_shared_from_this<BXObserver> {
    struct Passkey {};

public:
    using ObjectTask = std::function<void(NSObject& object)>;
    using ChangeTask = std::function<void(NSObject& object, const KVOChange& change)>;
    using KeyPathTask = std::function<void(NSObject& object, const std::string& keyPath)>;
    using KeyPathChangeTask =
        std::function<void(NSObject& object, const std::string& keyPath, const KVOChange& change)>;
    // The index is the observation's context: 0 to 3 as listed above.
    using Task = std::variant<ObjectTask, ChangeTask, KeyPathTask, KeyPathChangeTask>;

    // Starts observing at once.
    static std::shared_ptr<BXObserver> create(NSObject& observee, std::vector<std::string> keyPaths,
                                              NSKeyValueObservingOptions options, Task task);
    ~BXObserver();

    // Stops one key path; the last one ends the observation.
    void stopObservingKeyPath(const std::string& keyPath);
    // Stops every key path; a second call does nothing.
    void stopObserving();

    std::vector<std::string> keyPaths() const;
    int context() const { return context_; }
    bool isObserving() const;

    BXObserver(Passkey, NSObject& observee, std::vector<std::string> keyPaths, Task task);

private:
    void observe(const std::string& keyPath, const KVOChange& change);

    mutable std::mutex mutex_;
    NSObject* observee_ = nullptr;  // not retained; nullptr once stopped
    std::vector<std::string> keyPaths_;
    std::map<std::string, KVOToken> tokens_;
    Task task_;
    const int context_;
};
