#pragma once
// SYTableViewCell: a row of the share menus: a 16-point service icon at the
// left and the service's name beside it, in the core's menu font, text
// colour and alignment. Always of the default style.
//
// Main thread only; made with std::make_shared.
#include <memory>
#include <string>

#include "platform/ui/UITableViewCell.h"

class UIImageView;
class UILabel;

class SYTableViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "SYTableViewCell";

    explicit SYTableViewCell(std::string reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<UILabel>& serviceLabel() const { return serviceLabel_; }
    const std::shared_ptr<UIImageView>& iconImageView() const { return iconImageView_; }

private:
    std::shared_ptr<UILabel> serviceLabel_;
    std::shared_ptr<UIImageView> iconImageView_;
};
