/*
 * A collection view cell holding one ILInsetLabel. The constructor styles the label but leaves its
 * constraints to updateConstraints, because they need sharedFromThis. That only works once the
 * cell is owned by a shared_ptr, which is not yet the case inside the constructor.
 * applyLayoutAttributes takes the alignment and optional colour from QDTableLayoutAttributes.
 */
#include "screens/QDTableCell.h"

#include "common/QDConfiguration.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "screens/ILInsetLabel.h"
#include "screens/QDTableLayoutAttributes.h"
#include "screens/UIFont+Quindara.h"

namespace {

std::shared_ptr<UIColor> configColor(const char* name) {
    return QDConfiguration::sharedConfiguration()->colorConfigValueForName(name);
}

}  // namespace

QDTableCell::QDTableCell(CGRect frame) : UICollectionViewCell(frame) {
    setBackgroundColor(configColor("colorModalHighlight"));
    // The label starts with the cell's frame until the constraints pin it.
    label_ = std::make_shared<ILInsetLabel>(frame);
    label_->setTranslatesAutoresizingMaskIntoConstraints(false);
    label_->setBackgroundColor(UIColor::clearColor());
    label_->setInsets(UIEdgeInsetsMake(0, 10, 0, 10));
    label_->setFont(UIFontQuindara::normalCellFont());
    label_->setNumberOfLines(2);
    label_->setLineBreakMode(NSLineBreakByWordWrapping);
    addSubview(label_);
    // The constraints name the cell itself, which is owned only once made.
    setNeedsUpdateConstraints();
}

void QDTableCell::updateConstraints() {
    // The flag is set before the constraints are added, so later constraint passes add no
    // duplicates.
    if (!labelPinned_) {
        labelPinned_ = true;
        auto self = sharedFromThis<UIView>();
        for (NSLayoutAttribute attribute :
             {NSLayoutAttributeTop, NSLayoutAttributeLeft, NSLayoutAttributeWidth, NSLayoutAttributeHeight})
            addConstraint(
                NSLayoutConstraint::constraintWithItem(label_, attribute, NSLayoutRelationEqual, self, attribute, 1, 0));
    }
    // The base class runs last, after this cell has added its own constraints.
    UICollectionViewCell::updateConstraints();
}

const std::string& QDTableCell::text() const { return label_->text(); }

void QDTableCell::setText(const std::string& text) { label_->setText(text); }

void QDTableCell::setHighlighted(bool highlighted) {
    UICollectionViewCell::setHighlighted(highlighted);
    // The selected colour is read from the configuration on each change. Clearing it lets the
    // cell's highlight colour show through again.
    label_->setBackgroundColor(highlighted ? configColor("colorModalCellBackgroundSelected") : UIColor::clearColor());
}

void QDTableCell::applyLayoutAttributes(const UICollectionViewLayoutAttributesPtr& attributes) {
    UICollectionViewCell::applyLayoutAttributes(attributes);
    auto table = std::dynamic_pointer_cast<QDTableLayoutAttributes>(attributes);
    // Attributes of any other type leave the label as it was.
    if (!table) return;
    label_->setTextAlignment(table->textAlignment());
    // Without a colour, a reused cell keeps the text colour it had before.
    if (table->textColor()) label_->setTextColor(table->textColor());
    label_->setNeedsDisplay();
}
