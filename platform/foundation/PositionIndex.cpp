/*
 * Maintains the slot table: sizes are powers of two kept at most half full, slots are placed by
 * linear probing, and growing or removing rebuilds the table from its held slots.
 */
#include "platform/foundation/PositionIndex.h"

#include <utility>

std::size_t PositionIndex::slotCountFor(std::size_t count) {
    // For 40 elements, 32 and 64 are below 80, so the table gets 128 slots.
    std::size_t slots = 32;
    while (slots < 2 * count) slots *= 2;
    return slots;
}

PositionIndex::PositionIndex(std::size_t count) : slots_(slotCountFor(count)) {}

void PositionIndex::place(Slot slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots_[at].positionPlusOne != 0) at = (at + 1) & mask;
    slots_[at] = slot;
}

void PositionIndex::add(uint64_t hash, uint32_t position) { place(Slot{position + 1, uint32_t(hash)}); }

void PositionIndex::grow(std::size_t count) {
    std::vector<Slot> held(slotCountFor(count));
    held.swap(slots_);
    for (const Slot& slot : held)
        if (slot.positionPlusOne != 0) place(slot);
}

// Rebuilding instead of clearing one slot leaves no free slot inside a probe chain, which would
// otherwise end a Probe before later candidates.
void PositionIndex::removeShifting(uint32_t position) {
    std::vector<Slot> held(slots_.size());
    held.swap(slots_);
    for (Slot slot : held) {
        if (slot.positionPlusOne == 0 || slot.positionPlusOne == position + 1) continue;
        if (slot.positionPlusOne > position + 1) --slot.positionPlusOne;
        place(slot);
    }
}
