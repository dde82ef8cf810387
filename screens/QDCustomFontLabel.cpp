#include "screens/QDCustomFontLabel.h"

#include "platform/graphics/UIFont.h"

std::string QDCustomFontLabel::customFont() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return customFont_;
}

void QDCustomFontLabel::setCustomFont(std::string customFont) {
    std::lock_guard<std::mutex> lock(mutex_);
    customFont_ = std::move(customFont);
}

void QDCustomFontLabel::awakeFromNib() {
    UILabel::awakeFromNib();
    const CGFloat size = font() ? font()->pointSize() : 17;
    // A misspelt face keeps the label readable in its old font instead of losing its text.
    if (auto named = UIFont::fontWithName(customFont(), size)) setFont(named);
}
