/*
 * Builds a collection cell's view tree: a content view that fills the cell, with optional
 * background views inserted behind it. The background setters and the selected and highlighted
 * setters only store their value and then call showBackgrounds, which makes the subviews match the
 * current state. layoutSubviews keeps all three views sized to the cell's bounds.
 */
#include "platform/ui/UICollectionViewCell.h"

#include "platform/graphics/UIColor.h"

UICollectionViewCell::UICollectionViewCell(CGRect frame) : UICollectionReusableView(frame) {
    // The content view starts at the origin with the cell's size. The flexible width and height
    // mask keeps it following the cell when the cell is resized.
    contentView_ = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    contentView_->setBackgroundColor(UIColor::clearColor());
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The content view is the cell's own part: it exists before the cell is
    // shared, so it is placed without the tree callbacks a shared view gets.
    addSubview(contentView_);
}

void UICollectionViewCell::setBackgroundView(std::shared_ptr<UIView> view) {
    // The old view is taken out of the tree first; otherwise it would stay behind the content
    // after being replaced.
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    showBackgrounds();
}

void UICollectionViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    showBackgrounds();
}

void UICollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    showBackgrounds();
}

void UICollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    showBackgrounds();
}

void UICollectionViewCell::prepareForReuse() {
    UICollectionReusableView::prepareForReuse();
    // This goes through the virtual setters so that subclass overrides see the reset and restyle
    // themselves.
    if (selected_) setSelected(false);
    if (highlighted_) setHighlighted(false);
}

// Backgrounds lie behind the content view, the selected one above the plain one.
void UICollectionViewCell::showBackgrounds() {
    const bool marked = selected_ || highlighted_;
    const CGRect b = bounds();
    if (backgroundView_) {
        // Index 0 puts the plain background at the bottom of the stack, under both the selected
        // background and the content view. The superview check avoids reinserting it on every
        // call.
        if (backgroundView_->superview().get() != this) insertSubview(backgroundView_, 0);
        backgroundView_->setFrame(b);
    }
    if (selectedBackgroundView_) {
        // The selected background goes directly below the content view, which also puts it above
        // the plain background. It is removed again once the cell is neither selected nor
        // highlighted.
        if (marked && selectedBackgroundView_->superview().get() != this) insertSubviewBelow(selectedBackgroundView_, contentView_);
        if (!marked && selectedBackgroundView_->superview().get() == this) selectedBackgroundView_->removeFromSuperview();
        selectedBackgroundView_->setFrame(b);
    }
}

void UICollectionViewCell::layoutSubviews() {
    UICollectionReusableView::layoutSubviews();
    const CGRect b = bounds();
    contentView_->setFrame(b);
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
}
