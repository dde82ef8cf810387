/*
 * Builds a share-menu row at construction: a label styled with the core's table colour, menu
 * alignment and font, and a small icon, both added to the content view.
 */
#include "sharing/SYTableViewCell.h"

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "sharing/SYCoreController.h"

SYTableViewCell::SYTableViewCell(std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, std::move(reuseIdentifier)) {
    auto core = SYCoreController::sharedInstance();
    serviceLabel_ = std::make_shared<UILabel>(CGRectMake(30.0, 0, 280.0, 40.0));
    serviceLabel_->setBackgroundColor(UIColor::clearColor());
    serviceLabel_->setTextColor(core->tableTextColor());
    serviceLabel_->setTextAlignment(NSTextAlignment(core->menuCellTextAlignment()));
    serviceLabel_->setFont(core->textFont());
    serviceLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin |
                                       UIViewAutoresizingFlexibleHeight);
    // The 16-point icon ends at x 26, leaving 4 points before the label at x 30.
    iconImageView_ = std::make_shared<UIImageView>(CGRectMake(10.0, 13.0, 16.0, 16.0));
    iconImageView_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin |
                                        UIViewAutoresizingFlexibleBottomMargin);
    contentView()->addSubview(serviceLabel_);
    contentView()->addSubview(iconImageView_);
}
