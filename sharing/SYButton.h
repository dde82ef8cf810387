#pragma once
// SYButton: the kit's ready-made share button. It holds the item it shares
// and shows the kit's button image; the core targets its tap to open the
// share menu at the button.
//
// Main thread only; made with create.
#include <memory>

#include "platform/ui/UIButton.h"
#include "sharing/SYItem.h"

class SYButton : public UIButton {
public:
    static std::shared_ptr<SYButton> create(CGRect frame, SYItemPtr item);
    explicit SYButton(CGRect frame);

    const SYItemPtr& shareItem() const { return shareItem_; }
    void setShareItem(SYItemPtr item) { shareItem_ = std::move(item); }

private:
    SYItemPtr shareItem_;
};
