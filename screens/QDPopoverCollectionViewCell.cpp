/*
 * Builds a popover row's image view and two-line label inside the content view, then keeps three
 * things in step. The label's underline follows selection, the background follows highlight and
 * selection, and layout puts the label after the image when there is one. Setters store their
 * value and ask for layout, and layoutSubviews reads the padding and the image when it runs.
 */
#include "screens/QDPopoverCollectionViewCell.h"

#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "screens/UIFont+Quindara.h"

QDPopoverCollectionViewCell::QDPopoverCollectionViewCell(CGRect frame, std::shared_ptr<UIColor> idleBackgroundColor,
                                                         std::shared_ptr<UIColor> hoverBackgroundColor,
                                                         std::shared_ptr<UIColor> selectedBackgroundColor)
    : UICollectionViewCell(frame),
      idleBackgroundColor_(std::move(idleBackgroundColor)),
      hoverBackgroundColor_(std::move(hoverBackgroundColor)),
      selectedBackgroundColor_(std::move(selectedBackgroundColor)) {
    // The cell starts in the idle colour; updateColors switches colours later.
    setBackgroundColor(idleBackgroundColor_);
    setBackgroundView(std::make_shared<UIView>(bounds()));
    // A clear content view lets the cell's own background colour show through.
    contentView()->setBackgroundColor(UIColor::clearColor());

    imageView_ = std::make_shared<UIImageView>(CGRectZero);
    imageView_->setContentMode(UIViewContentModeCenter);
    // The image view stays hidden until setImage is given an image.
    imageView_->setHidden(true);
    label_ = std::make_shared<UILabel>(CGRectZero);
    label_->setLineBreakMode(NSLineBreakByWordWrapping);
    // Text is word-wrapped onto at most two lines; anything longer is cut.
    label_->setNumberOfLines(2);
    label_->setFont(UIFontQuindara::normalCellFont());
    label_->setTextColor(UIColor::whiteColor());
    label_->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(imageView_);
    contentView()->addSubview(label_);
}

void QDPopoverCollectionViewCell::setText(std::string text) {
    text_ = std::move(text);
    // The text is rebuilt as attributed text so that its underline matches the current selection.
    updateLabel();
    setNeedsLayout();
}

std::shared_ptr<UIImage> QDPopoverCollectionViewCell::image() const { return imageView_->image(); }

void QDPopoverCollectionViewCell::setImage(const std::shared_ptr<UIImage>& image) {
    imageView_->setHidden(image == nullptr);
    imageView_->setImage(image);
    setNeedsLayout();
}

void QDPopoverCollectionViewCell::setLeftPadding(long leftPadding) {
    leftPadding_ = leftPadding;
    setNeedsLayout();
}

void QDPopoverCollectionViewCell::setIsHeader(bool isHeader) {
    isHeader_ = isHeader;
    // Only the font changes; the background colours stay as they were made.
    label_->setFont(isHeader ? UIFontQuindara::headerCellFont() : UIFontQuindara::normalCellFont());
    setNeedsLayout();
}

void QDPopoverCollectionViewCell::setHighlighted(bool highlighted) {
    UICollectionViewCell::setHighlighted(highlighted);
    // Highlighting changes only the background; selection also changes the underline.
    updateColors();
}

void QDPopoverCollectionViewCell::setSelected(bool selected) {
    UICollectionViewCell::setSelected(selected);
    updateLabel();
    updateColors();
}

void QDPopoverCollectionViewCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGSize size = bounds().size;
    const CGFloat padding = CGFloat(leftPadding_);
    // The branch depends on the image view's image, not its hidden flag. Example: padding 32 and
    // an image 20 wide put the image at 32–52 and the label from x = 57 to the right edge.
    if (auto shown = image()) {
        const CGFloat imageWidth = shown->size().width;
        imageView_->setFrame(CGRectMake(padding, 0, imageWidth, size.height));
        const CGFloat x = padding + imageWidth + 5;
        label_->setFrame(CGRectMake(x, 0, size.width - x, size.height));
    } else {
        // Without an image, the label starts at the padding and takes the rest of the width.
        label_->setFrame(CGRectMake(padding, 0, size.width - padding, size.height));
    }
}

void QDPopoverCollectionViewCell::updateLabel() {
    // Selected text gets a single underline; any other state passes an explicit "none", so a
    // deselected cell loses its underline.
    const long underline = isSelected() ? kCTUnderlineStyleSingle : kCTUnderlineStyleNone;
    label_->setAttributedText(NSAttributedString::create(text_, {{NSUnderlineStyleAttributeName, Value(underline)}}));
}

void QDPopoverCollectionViewCell::updateColors() {
    // The test order gives hover precedence over selected, and selected over idle.
    if (isHighlighted())
        setBackgroundColor(hoverBackgroundColor_);
    else if (isSelected())
        setBackgroundColor(selectedBackgroundColor_);
    else
        setBackgroundColor(idleBackgroundColor_);
}
