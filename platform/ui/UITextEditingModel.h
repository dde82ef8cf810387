#pragma once
// UITextEditingModel: the text being edited and its selection, the part
// that text fields and text views share. Positions and ranges count UTF-16
// code units (NSString); a selection of length 0 is the insertion point.
// Edits never split a character: ranges are widened to whole characters
// (a surrogate pair counts 2 units and goes as one).
//
// A plain value, used on the main thread by its view; it knows nothing of
// delegates, which the view asks before it calls replace.

#include <string>

#include "platform/foundation/NSRange.h"

class UITextEditingModel {
public:
    const std::string& text() const { return text_; }
    // Replaces the whole text; the insertion point goes to its end.
    void setText(std::string text);
    std::size_t length() const { return length_; }

    NSRange selectedRange() const { return selection_; }
    // Clamped to the text and widened to whole characters.
    void setSelectedRange(NSRange range);

    // What typing `text` replaces now: the selection.
    NSRange rangeForInsertion() const { return selection_; }
    // What the delete key removes now: the selection, else the character
    // before the insertion point; length 0 at the start of the text.
    NSRange rangeForDeleteBackward() const;
    // Replaces range (clamped, widened) with text and puts the insertion
    // point after the new text.
    void replace(NSRange range, const std::string& text);

private:
    NSRange clamped(NSRange range) const;

    std::string text_;
    std::size_t length_ = 0;
    NSRange selection_{0, 0};
};
