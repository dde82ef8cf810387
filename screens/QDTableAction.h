#pragma once
// A labelled action for a table row: a text, an optional icon and a block
// without arguments, all fixed when made. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class UIImage;

class QDTableAction : public NSObject {
public:
    using Action = std::function<void()>;

    static std::shared_ptr<QDTableAction> actionWithLabel(std::string label, std::shared_ptr<UIImage> icon, Action action);
    static std::shared_ptr<QDTableAction> actionWithLabel(std::string label, Action action);
    QDTableAction(std::string label, std::shared_ptr<UIImage> icon, Action action);

    const std::string& label() const { return label_; }
    const std::shared_ptr<UIImage>& icon() const { return icon_; }
    const Action& action() const { return action_; }

private:
    const std::string label_;
    const std::shared_ptr<UIImage> icon_;
    const Action action_;
};
