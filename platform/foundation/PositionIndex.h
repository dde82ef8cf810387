#pragma once
// An index of a list's elements by hash, so that a large dictionary or set
// finds a key or member in about constant time instead of walking its list.
//
// Open addressing with linear probing over a power-of-two number of slots,
// kept at most half full. A slot holds an element's position in the owner's
// list and 32 bits of its hash: probing compares those bits before it asks the
// owner to compare the element itself, and growing re-places the positions
// without hashing any element again.

#include <cstddef>
#include <cstdint>
#include <vector>

class PositionIndex {
    struct Slot {
        uint32_t positionPlusOne = 0;  // 0: free
        uint32_t hash = 0;
    };

public:
    static constexpr uint32_t kEnd = UINT32_MAX;

    // An empty index with room for `count` elements.
    explicit PositionIndex(std::size_t count);

    // Whether `count` elements fit without growing.
    bool fits(std::size_t count) const { return 2 * count <= slots_.size(); }
    // Grows to hold `count` elements.
    void grow(std::size_t count);
    void add(uint64_t hash, uint32_t position);
    // The owner erased the element at `position`: forget it, and move every
    // later position down by one.
    void removeShifting(uint32_t position);

    // The positions whose hash may be `hash`, in probing order; the owner
    // compares each candidate's element with the one it looks for.
    class Probe {
    public:
        // The next candidate position, or kEnd.
        uint32_t next() {
            const std::size_t mask = slots_.size() - 1;
            while (true) {
                const Slot& slot = slots_[at_];
                if (slot.positionPlusOne == 0) return kEnd;
                at_ = (at_ + 1) & mask;
                if (slot.hash == hash_) return slot.positionPlusOne - 1;
            }
        }

    private:
        friend class PositionIndex;
        Probe(const std::vector<Slot>& slots, uint32_t hash)
            : slots_(slots), hash_(hash), at_(hash & (slots.size() - 1)) {}
        const std::vector<Slot>& slots_;
        uint32_t hash_;
        std::size_t at_;
    };
    Probe probe(uint64_t hash) const { return Probe(slots_, uint32_t(hash)); }

private:
    static std::size_t slotCountFor(std::size_t count);
    void place(Slot slot);

    std::vector<Slot> slots_;
};
