#include "platform/ui/UIWindowTouchBlock.h"

#include <map>

namespace {

// Blocks per window. Keyed by address: a block outliving its window at most
// holds back a new window made at the same place until the block ends.
std::map<const UIWindow*, int>& blocks() {
    static auto* counts = new std::map<const UIWindow*, int>;
    return *counts;
}

}  // namespace

UIWindowTouchBlock::UIWindowTouchBlock(const UIWindow& window) : window_(&window) { ++blocks()[window_]; }

UIWindowTouchBlock::~UIWindowTouchBlock() { end(); }

void UIWindowTouchBlock::end() {
    if (ended_) return;
    ended_ = true;
    auto& counts = blocks();
    auto it = counts.find(window_);
    if (it != counts.end() && --it->second <= 0) counts.erase(it);
}

bool UIWindowTouchBlock::isBlocked(const UIWindow& window) { return blocks().contains(&window); }
