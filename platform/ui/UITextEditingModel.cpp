/*
 * Keeps the edited text as UTF-8 bytes but counts every position in UTF-16 units through NSString,
 * caching the unit count in length_. Each incoming range passes through clamped before use.
 * replace converts that range to byte offsets before splicing in the new text.
 */
#include "platform/ui/UITextEditingModel.h"

#include <algorithm>

#include "platform/foundation/NSString.h"

namespace {

// A code unit in this range is the second half of a surrogate pair.
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void UITextEditingModel::setText(std::string text) {
    text_ = std::move(text);
    length_ = NSString::length(text_);
    selection_ = NSMakeRange(length_, 0);
}

NSRange UITextEditingModel::clamped(NSRange range) const {
    std::size_t start = std::min(range.location, length_);
    // The inner min keeps start + length from overflowing. Example: with text "a" + emoji + "b" (4
    // units), {0, 9} clamps to {0, 4}, and {5, 1} becomes {4, 0}.
    std::size_t end = std::min(length_, start + std::min(range.length, length_ - start));
    // Never between the halves of a surrogate pair.
    if (start > 0 && start < length_ && isLowSurrogate(NSString::characterAtIndex(text_, start))) --start;
    // Moving the start down and the end up keeps a whole pair. Example: in that text {2, 1}
    // becomes {1, 2}, and {0, 2} becomes {0, 3}.
    if (end > 0 && end < length_ && isLowSurrogate(NSString::characterAtIndex(text_, end))) ++end;
    return NSMakeRange(start, end - start);
}

void UITextEditingModel::setSelectedRange(NSRange range) { selection_ = clamped(range); }

NSRange UITextEditingModel::rangeForDeleteBackward() const {
    if (selection_.length > 0) return selection_;
    if (selection_.location == 0) return NSMakeRange(0, 0);
    // With the caret just after a pair (location 3 above), {2, 1} widens to {1, 2}, so the whole
    // character goes.
    return clamped(NSMakeRange(selection_.location - 1, 1));
}

void UITextEditingModel::replace(NSRange range, const std::string& text) {
    range = clamped(range);
    // The UTF-16 range is turned into UTF-8 byte offsets before std::string::replace works on the
    // bytes.
    const std::size_t from = NSString::UTF8OffsetOfIndex(text_, range.location);
    const std::size_t to = NSString::UTF8OffsetOfIndex(text_, range.location + range.length);
    text_.replace(from, to - from, text);
    length_ = NSString::length(text_);
    selection_ = NSMakeRange(range.location + NSString::length(text), 0);
}
