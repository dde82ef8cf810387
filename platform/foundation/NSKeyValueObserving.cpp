/*
 * Keeps, for each observed object, an observance made on first use that holds its observer
 * registrations and pairs will-change announcements with did-change ones. NSObject's willChange
 * and didChange forward to it only once an observer exists. willChange records which observed keys
 * the change reaches, directly or through declared dependencies, reads their old values and sends
 * prior notices. didChange takes back the newest matching record from the same thread, reads new
 * values and calls the observers. Registrations are shared by the observance's list and a
 * KVOToken, and invalid ones are pruned under the mutex whenever the list is read or grown;
 * callbacks run on a copied list without the mutex held.
 */
#include "platform/foundation/NSKeyValueObserving.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/ObserverSlot.h"

// One observer of one key. Shared between the observed object's list and the
// token, so either may go first.
struct KVORegistration {
    KVORegistration(std::string key, NSKeyValueObservingOptions options,
                    std::function<void(const KVOChange&)> callback)
        : key(std::move(key)), options(options), slot(std::move(callback)) {}

    bool wants(NSKeyValueObservingOptions option) const { return (options & option) != 0; }

    void invoke(const KVOChange& change) {
        try {
            slot.invoke(change);
        } catch (...) {
            // An observer's failure must not unwind into the code announcing the change.
            ReportCallbackException("a key-value observer");
        }
    }

    // The observed key, compared against each Pending entry's affected keys to route a change to
    // this registration.
    const std::string key;
    const NSKeyValueObservingOptions options;
    // Holds the callback; its active state is what pruneLocked, KVOToken::isValid and delivery all
    // depend on.
    ObserverSlot<KVOChange> slot;
};

// ---- KVOToken ----

KVOToken::KVOToken(std::shared_ptr<KVORegistration> registration) : registration_(std::move(registration)) {}

// Ends this token's own observation before taking the other's, so assigning over a live token does
// not leave its registration running; the self-check keeps a self-move from invalidating the
// registration it would keep.
KVOToken& KVOToken::operator=(KVOToken&& other) noexcept {
    if (this != &other) {
        invalidate();
        registration_ = std::move(other.registration_);
    }
    return *this;
}

KVOToken::~KVOToken() { invalidate(); }

// Invalidating the slot is what stops delivery; the observance drops the registration on its next
// prune. Resetting the pointer makes a second call, such as the destructor's after an explicit
// invalidate, a no-op.
void KVOToken::invalidate() {
    if (!registration_) return;
    registration_->slot.invalidate();
    registration_.reset();
}

// False for a default token, after invalidate, and after the observance's destructor invalidated
// the slot while the token still shares the registration.
bool KVOToken::isValid() const { return registration_ && registration_->slot.isActive(); }

// ---- NSKeyValueObservance ----

// The observation state of one object: its registrations and the will-change
// records waiting for their did-change. Made on the first addObserver.
class NSKeyValueObservance {
public:
    explicit NSKeyValueObservance(NSObject& owner);
    ~NSKeyValueObservance();

    KVOToken add(const std::string& key, NSKeyValueObservingOptions options,
                 std::function<void(const KVOChange&)> callback);
    void willChange(NSKeyValueChange kind, const std::vector<std::size_t>& indexes, const std::string& key);
    void didChange(NSKeyValueChange kind, const std::vector<std::size_t>& indexes, const std::string& key);

private:
    // One will-change waiting for its did-change; didChange matches on thread and key.
    struct Pending {
        std::thread::id thread;
        std::string key;
        // Observed keys this change reaches, with their old values (null
        // unless an observer asked for them).
        std::vector<std::pair<std::string, Value>> affected;
    };

    void pruneLocked();
    std::vector<std::shared_ptr<KVORegistration>> snapshot();
    bool affects(const std::string& changedKey, const std::string& observedKey) const;

    // Source of valueForKey reads and dependency lookups; the observance never outlives it, since
    // NSObject's destructor deletes it.
    NSObject& owner_;
    // Guards registrations_ and pending_ only; valueForKey, dependency lookups and callbacks all
    // run without it.
    std::mutex mutex_;
    std::vector<std::shared_ptr<KVORegistration>> registrations_;
    std::vector<Pending> pending_;
};

NSKeyValueObservance::NSKeyValueObservance(NSObject& owner) : owner_(owner) {}

// Tokens hold the registrations by shared pointer and may outlive this object; invalidating each
// slot here makes them report invalid.
NSKeyValueObservance::~NSKeyValueObservance() {
    for (auto& registration : registrations_) registration->slot.invalidate();
}

KVOToken NSKeyValueObservance::add(const std::string& key, NSKeyValueObservingOptions options,
                                   std::function<void(const KVOChange&)> callback) {
    auto registration = std::make_shared<KVORegistration>(key, options, std::move(callback));
    // The initial callback runs before the registration is added to the list, so no change
    // announcement can reach this observer until after it returns. It carries kind Setting and
    // never an old value.
    if (registration->wants(NSKeyValueObservingOptionInitial)) {
        KVOChange change;
        change.object = &owner_;
        change.keyPath = key;
        if (registration->wants(NSKeyValueObservingOptionNew)) change.newValue = owner_.valueForKey(key);
        registration->invoke(change);
    }
    {
        std::lock_guard lock(mutex_);
        // Pruning on add as well keeps the list from filling with dead registrations when
        // observers come and go while no change is announced.
        pruneLocked();
        registrations_.push_back(registration);
    }
    return KVOToken(registration);
}

void NSKeyValueObservance::pruneLocked() {
    std::erase_if(registrations_, [](const auto& registration) { return !registration->slot.isActive(); });
}

// Returns a copy so callbacks may add or invalidate observers while a change is being delivered;
// registrations added meanwhile are not in the copy and miss that change.
std::vector<std::shared_ptr<KVORegistration>> NSKeyValueObservance::snapshot() {
    std::lock_guard lock(mutex_);
    pruneLocked();
    return registrations_;
}

// Example: if keyPathsForValuesAffectingValueForKey("fullName") lists "firstName", a change of
// "firstName" reaches observers of "fullName". The search also follows the sources' own
// dependencies level by level, and each key is expanded only once.
bool NSKeyValueObservance::affects(const std::string& changedKey, const std::string& observedKey) const {
    if (changedKey == observedKey) return true;
    // Breadth-first over the declared dependencies; the visited set stops cycles.
    std::set<std::string> visited{observedKey};
    std::vector<std::string> frontier{observedKey};
    while (!frontier.empty()) {
        std::vector<std::string> next;
        for (const auto& key : frontier) {
            for (auto& source : owner_.keyPathsForValuesAffectingValueForKey(key)) {
                if (source == changedKey) return true;
                if (visited.insert(source).second) next.push_back(std::move(source));
            }
        }
        frontier = std::move(next);
    }
    return false;
}

namespace {

// The value an observer sees: the whole value for a setting, else the
// elements at the changed indexes of an array value.
Value changedPart(const Value& whole, NSKeyValueChange kind, const std::vector<std::size_t>& indexes) {
    // Example: whole [a, b, c], an insertion at indexes {1, 3} gives [b]; indexes past the end are
    // skipped.
    if (kind == NSKeyValueChangeSetting || !whole.isArray()) return whole;
    Value::Array part;
    for (std::size_t index : indexes)
        if (index < whole.count()) part.push_back(whole[index]);
    return Value(std::move(part));
}

// An insertion has no old elements at its indexes and a removal has no new ones, so neither value
// is read for those kinds.
bool wantsOld(NSKeyValueChange kind) { return kind != NSKeyValueChangeInsertion; }
bool wantsNew(NSKeyValueChange kind) { return kind != NSKeyValueChangeRemoval; }

}  // namespace

void NSKeyValueObservance::willChange(NSKeyValueChange kind, const std::vector<std::size_t>& indexes,
                                      const std::string& key) {
    Pending pending;
    // The thread and key let didChange pair this record with the matching call.
    pending.thread = std::this_thread::get_id();
    pending.key = key;
    auto registrations = snapshot();
    // Old values are read once per observed key, not once per observer.
    for (const auto& registration : registrations) {
        const auto& observed = registration->key;
        bool known = std::any_of(pending.affected.begin(), pending.affected.end(),
                                 [&](const auto& entry) { return entry.first == observed; });
        if (!known) {
            // A key is tested for being reached only the first time a registration with that key
            // is met; later registrations of that key reuse the entry.
            if (!affects(key, observed)) continue;
            pending.affected.emplace_back(observed, Value());
        }
        auto& oldValue = std::find_if(pending.affected.begin(), pending.affected.end(),
                                      [&](const auto& entry) { return entry.first == observed; })
                             ->second;
        // The read happens only when this registration asked for old values, so keys nobody wants
        // old values for keep a null entry.
        if (registration->wants(NSKeyValueObservingOptionOld) && wantsOld(kind) && oldValue.isNull())
            oldValue = changedPart(owner_.valueForKey(observed), kind, indexes);
    }
    // Prior notices go out only after every old value has been read, so a prior callback cannot
    // alter the old value a later observer receives.
    for (const auto& registration : registrations) {
        if (!registration->wants(NSKeyValueObservingOptionPrior)) continue;
        for (const auto& [observed, oldValue] : pending.affected) {
            if (observed != registration->key) continue;
            KVOChange change;
            change.object = &owner_;
            change.keyPath = observed;
            change.kind = kind;
            change.indexes = indexes;
            change.isPrior = true;
            if (registration->wants(NSKeyValueObservingOptionOld)) change.oldValue = oldValue;
            registration->invoke(change);
        }
    }
    // The record is stored after the prior callbacks, so a will/did pair made on the same key from
    // inside a prior callback matches its own record, not this one.
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(pending));
}

void NSKeyValueObservance::didChange(NSKeyValueChange kind, const std::vector<std::size_t>& indexes,
                                     const std::string& key) {
    Pending pending;
    bool matched = false;
    {
        std::lock_guard lock(mutex_);
        const auto me = std::this_thread::get_id();
        // Searching from the newest record makes nested pairs of one key match innermost first.
        for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
            if (it->thread == me && it->key == key) {
                pending = std::move(*it);
                // std::next(it).base() is the forward iterator of the same element it points to.
                pending_.erase(std::next(it).base());
                matched = true;
                break;
            }
        }
    }
    auto registrations = snapshot();
    if (!matched) {
        // A did-change without its will-change: still tell the observers,
        // without old values, rather than lose the change.
        for (const auto& registration : registrations)
            if (affects(key, registration->key)) pending.affected.emplace_back(registration->key, Value());
    }
    // Caches each observed key's new value so it is read once per did-change, however many
    // observers want it.
    std::vector<std::pair<std::string, Value>> newValues;
    for (const auto& registration : registrations) {
        for (const auto& [observed, oldValue] : pending.affected) {
            if (observed != registration->key) continue;
            KVOChange change;
            change.object = &owner_;
            change.keyPath = observed;
            change.kind = kind;
            change.indexes = indexes;
            if (registration->wants(NSKeyValueObservingOptionOld)) change.oldValue = oldValue;
            if (registration->wants(NSKeyValueObservingOptionNew) && wantsNew(kind)) {
                auto found = std::find_if(newValues.begin(), newValues.end(),
                                          [&name = observed](const auto& entry) { return entry.first == name; });
                if (found == newValues.end()) {
                    newValues.emplace_back(observed, changedPart(owner_.valueForKey(observed), kind, indexes));
                    found = std::prev(newValues.end());
                }
                change.newValue = found->second;
            }
            registration->invoke(change);
            // The unmatched path adds one entry per registration, so a key can appear more than
            // once; stopping here keeps it to one callback per registration.
            break;
        }
    }
}

// ---- NSObject's entry points (declared in NSObject.h) ----

NSKeyValueObservance* NSObject::observance() {
    // Made lazily on the first addObserver; objects never observed never allocate one.
    auto* current = observance_.load(std::memory_order_acquire);
    if (current) return current;
    auto* made = new NSKeyValueObservance(*this);
    // On failure compare_exchange_strong loads the winning pointer into current.
    if (observance_.compare_exchange_strong(current, made, std::memory_order_acq_rel)) return made;
    delete made;  // another thread won the race; `current` holds its state
    return current;
}

// A plain setting carries no indexes.
void NSObject::willChangeValueForKey(const std::string& key) { willChange(NSKeyValueChangeSetting, {}, key); }

void NSObject::didChangeValueForKey(const std::string& key) { didChange(NSKeyValueChangeSetting, {}, key); }

void NSObject::willChange(NSKeyValueChange change, const std::vector<std::size_t>& indexes, const std::string& key) {
    // Never observed: nothing to record, the common case stays free.
    if (auto* state = observance_.load(std::memory_order_acquire)) state->willChange(change, indexes, key);
}

void NSObject::didChange(NSKeyValueChange change, const std::vector<std::size_t>& indexes, const std::string& key) {
    if (auto* state = observance_.load(std::memory_order_acquire)) state->didChange(change, indexes, key);
}

// Every key reads as null at this level.
Value NSObject::valueForKey(const std::string&) const { return Value(); }

// No dependencies at this level, so affects reduces to an exact key match.
std::vector<std::string> NSObject::keyPathsForValuesAffectingValueForKey(const std::string&) const { return {}; }

KVOToken NSObject::addObserver(const std::string& keyPath, NSKeyValueObservingOptions options,
                               std::function<void(const KVOChange&)> callback) {
    return observance()->add(keyPath, options, std::move(callback));
}

NSObject::~NSObject() {
    // Associated values go first: they may hold observations of this object,
    // which must end while its observance still exists.
    delete attachedStorage_.load(std::memory_order_acquire);
    // Deleting the observance invalidates every registration, leaving outstanding tokens inert.
    delete observance_.load(std::memory_order_acquire);
}
