/*
 * Runs one block observation: create() registers one KVO callback per distinct key path and stores
 * the tokens. Each callback reaches observe() through a weak pointer, so the registrations never
 * keep the observer alive. State is guarded by mutex_, but blocks run and tokens are invalidated
 * only after the lock is released.
 */
#include "networking/blocks/BXObserver.h"

#include <algorithm>

std::shared_ptr<BXObserver> BXObserver::create(NSObject& observee, std::vector<std::string> keyPaths,
                                               NSKeyValueObservingOptions options, Task task) {
    auto observer = std::make_shared<BXObserver>(Passkey{}, observee, keyPaths, std::move(task));
    std::weak_ptr<BXObserver> weak = observer;
    std::map<std::string, KVOToken> tokens;
    for (const auto& keyPath : keyPaths) {
        // Duplicate key paths get a single registration, though keyPaths_ keeps every copy.
        if (tokens.count(keyPath)) continue;
        tokens.emplace(keyPath, observee.addObserver(keyPath, options, [weak, keyPath](const KVOChange& change) {
            // Keeps the observer alive while its block runs, even when the
            // block removes its own observation.
            if (auto self = weak.lock()) self->observe(keyPath, change);
        }));
    }
    // Tokens are stored only after every registration; observe() never reads them, so early
    // changes still arrive.
    std::lock_guard lock(observer->mutex_);
    observer->tokens_ = std::move(tokens);
    return observer;
}

BXObserver::BXObserver(Passkey, NSObject& observee, std::vector<std::string> keyPaths, Task task)
    : observee_(&observee),
      keyPaths_(std::move(keyPaths)),
      task_(std::move(task)),
      context_(static_cast<int>(task_.index())) {}

BXObserver::~BXObserver() { stopObserving(); }

void BXObserver::observe(const std::string& keyPath, const KVOChange& change) {
    Task task;
    {
        std::lock_guard lock(mutex_);
        // Changes that arrive after stopping, or for a key path already dropped, are ignored.
        if (!observee_ || std::find(keyPaths_.begin(), keyPaths_.end(), keyPath) == keyPaths_.end()) return;
        // A copy of the task is taken so the block runs unlocked and may stop this observation.
        task = task_;
    }
    NSObject& object = *change.object;
    std::visit(
        [&](auto& block) {
            using Block = std::decay_t<decltype(block)>;
            // An empty std::function is skipped.
            if (!block) return;
            if constexpr (std::is_same_v<Block, ObjectTask>) {
                block(object);
            } else if constexpr (std::is_same_v<Block, ChangeTask>) {
                block(object, change);
            } else if constexpr (std::is_same_v<Block, KeyPathTask>) {
                block(object, keyPath);
            } else {
                block(object, keyPath, change);
            }
        },
        task);
}

void BXObserver::stopObservingKeyPath(const std::string& keyPath) {
    std::vector<KVOToken> ended;
    Task released;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find(keyPaths_.begin(), keyPaths_.end(), keyPath);
        if (!observee_ || found == keyPaths_.end()) return;
        keyPaths_.erase(found);
        // The token ends only when no copy of the key path is left: with ["a","a","b"], stopping
        // "a" leaves ["a","b"] and keeps the token.
        if (std::find(keyPaths_.begin(), keyPaths_.end(), keyPath) == keyPaths_.end()) {
            auto token = tokens_.find(keyPath);
            if (token != tokens_.end()) {
                ended.push_back(std::move(token->second));
                tokens_.erase(token);
            }
        }
        if (keyPaths_.empty()) {
            // Moved into a local so the task is destroyed after the lock is released.
            released = std::move(task_);
            observee_ = nullptr;
        }
    }
    // Unregistering waits for calls running on other threads: never under our lock.
    for (auto& token : ended) token.invalidate();
}

void BXObserver::stopObserving() {
    std::map<std::string, KVOToken> ended;
    Task released;
    {
        std::lock_guard lock(mutex_);
        // Already stopped, so nothing to release.
        if (!observee_) return;
        observee_ = nullptr;
        keyPaths_.clear();
        ended.swap(tokens_);
        released = std::move(task_);
    }
    for (auto& [keyPath, token] : ended) token.invalidate();
}

std::vector<std::string> BXObserver::keyPaths() const {
    std::lock_guard lock(mutex_);
    return keyPaths_;
}

bool BXObserver::isObserving() const {
    std::lock_guard lock(mutex_);
    return observee_ != nullptr;
}
