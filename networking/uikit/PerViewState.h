#pragma once
// Internal to the view categories: state kept beside a view that the view
// class itself has no member for (a pending operation, a serializer, an
// observer token). Entries are keyed by the view's ownership, so a new view
// that happens to reuse a dead view's address never inherits its state;
// entries of dead views are dropped as the table grows.
//
// Main thread only, as the views themselves.

#include <cstddef>
#include <map>
#include <memory>

template <class View, class State>
class PerViewState {
public:
    // The view's state, made empty on first use.
    State& operator[](const std::shared_ptr<View>& view) {
        if (entries_.size() >= pruneAt_) prune();
        return entries_[std::weak_ptr<View>(view)];
    }
    // The view's state, or nullptr when it has none.
    State* find(const std::shared_ptr<View>& view) {
        auto found = entries_.find(std::weak_ptr<View>(view));
        return found == entries_.end() ? nullptr : &found->second;
    }

private:
    void prune() {
        for (auto entry = entries_.begin(); entry != entries_.end();)
            entry = entry->first.expired() ? entries_.erase(entry) : std::next(entry);
        pruneAt_ = entries_.size() * 2 + 16;
    }

    std::map<std::weak_ptr<View>, State, std::owner_less<std::weak_ptr<View>>> entries_;
    std::size_t pruneAt_ = 16;
};
