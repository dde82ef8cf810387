#pragma once
// A label whose face is named in a property by the interface file that
// makes it: once loaded, the label takes that face at the point size its
// font already had. Main thread only.

#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/UILabel.h"

class QDCustomFontLabel : public UILabel {
public:
    using UILabel::UILabel;

    std::string customFont() const;
    void setCustomFont(std::string customFont);

    // Applies customFont; an unknown face leaves the current font.
    void awakeFromNib() override;

private:
    mutable std::mutex mutex_;
    std::string customFont_;
};
