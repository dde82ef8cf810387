#pragma once
// APPopoverContainerView: the visible body of an arrowed popover. It draws a
// stretchable background image and one arrow image, holds the content view
// inside the background, and decides on which side of an anchor rectangle
// the popover goes and where (determineGeometry, the override point).
//
// Geometry contract: determineGeometry writes only offset, bgRect,
// arrowRect, arrowDirection and arrowImage; a subclass that replaces it
// writes these fields itself and may leave arrowImage empty (no arrow is
// drawn). The anchor rectangle and the display area are in the coordinates
// of the view the popover is presented in, and so is the resulting frame.
//
// Made through create() (or a subclass's own factory calling
// initWithSize after construction, so that the subclass's geometry runs).
// Only the content rectangle takes touches: touches on the arrow and the
// background margins fall through to the views behind. Main thread only.

#include <memory>

#include "platform/ui/UIView.h"
#include "widgets/popover/APPopoverArrowDirection.h"
#include "widgets/popover/APPopoverContainerViewProperties.h"

class APPopoverContainerView : public UIView {
public:
    static std::shared_ptr<APPopoverContainerView> create(CGSize size, CGRect anchorRect, CGRect displayArea,
                                                          APPopoverArrowDirection permittedArrowDirections,
                                                          std::shared_ptr<APPopoverContainerViewProperties> properties);
    APPopoverContainerView();

    // The initialiser's steps after construction: store the record, compute
    // the corrected size, the geometry and the frame, load the background.
    void initWithSize(CGSize size, CGRect anchorRect, CGRect displayArea,
                      APPopoverArrowDirection permittedArrowDirections,
                      std::shared_ptr<APPopoverContainerViewProperties> properties);
    // Places the popover again for a new size or anchor; the background stays.
    virtual void updatePositionWithSize(CGSize size, CGRect anchorRect, CGRect displayArea,
                                        APPopoverArrowDirection permittedArrowDirections);
    // Chooses the side and place of the popover for a background of `size`.
    virtual void determineGeometryForSize(CGSize size, CGRect anchorRect, CGRect displayArea,
                                          APPopoverArrowDirection permittedArrowDirections);
    // Lays the frame out from the geometry fields.
    void initFrame();

    CGRect contentRect() const;
    CGSize contentSize() const { return contentRect().size; }
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    void setContentView(const std::shared_ptr<UIView>& view);

    const std::shared_ptr<APPopoverContainerViewProperties>& properties() const { return properties_; }
    void setProperties(std::shared_ptr<APPopoverContainerViewProperties> properties) {
        properties_ = std::move(properties);
    }
    APPopoverArrowDirection arrowDirection() const { return arrowDirection_; }
    CGRect arrowRect() const { return arrowRect_; }
    CGRect bgRect() const { return bgRect_; }
    CGPoint offset() const { return offset_; }
    CGPoint arrowOffset() const { return arrowOffset_; }
    CGSize correctedSize() const { return correctedSize_; }
    const std::shared_ptr<UIImage>& arrowImage() const { return arrowImage_; }
    const std::shared_ptr<UIImage>& bgImage() const { return bgImage_; }

    void drawRect(CGRect rect) override;
    bool pointInside(CGPoint point, UIEvent* event) const override;
    // Touches that reach the container itself go no further.
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

protected:
    // Written by the geometry.
    std::shared_ptr<UIImage> arrowImage_;
    APPopoverArrowDirection arrowDirection_ = APPopoverArrowDirectionUnknown;
    CGRect arrowRect_;
    CGRect bgRect_;
    CGPoint offset_;

private:
    void computeCorrectedSize(CGSize size);

    std::shared_ptr<UIImage> bgImage_;
    std::shared_ptr<APPopoverContainerViewProperties> properties_;
    CGPoint arrowOffset_;
    CGSize correctedSize_;
    std::shared_ptr<UIView> contentView_;
};
