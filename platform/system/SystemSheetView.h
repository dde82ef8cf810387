#pragma once
// The plain view of the system's sheets that this platform cannot really
// show (mail and message composers, the store's product page): a light
// ground with one line of text in the middle saying what became of the
// request. Main thread only.

#include <string>

#include "platform/ui/UIView.h"

class SystemSheetView final : public UIView {
public:
    explicit SystemSheetView(std::string text);

    const std::string& text() const { return text_; }
    void setText(std::string text);

    void drawRect(CGRect rect) override;

private:
    std::string text_;
};
