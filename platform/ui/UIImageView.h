#pragma once
// UIImageView: a view that shows an image, or its highlighted image while
// highlighted, placed in the bounds by the view's content mode (scale to
// fill by default; the aspect modes keep the proportions; the others place
// the image unscaled at the centre, an edge or a corner). An animated image
// shows its first frame. The natural size is the image's size in points.
//
// Image views do not take touches unless told to. Made with std::make_shared;
// main thread only. Images are shared and immutable, so the view only holds them.

#include <memory>

#include "platform/ui/UIView.h"

class UIImage;

class UIImageView : public UIView {
public:
    UIImageView();
    explicit UIImageView(CGRect frame);
    // Sized to the image, at the origin.
    explicit UIImageView(const std::shared_ptr<UIImage>& image,
                         const std::shared_ptr<UIImage>& highlightedImage = nullptr);
    ~UIImageView() override;

    const std::shared_ptr<UIImage>& image() const { return image_; }
    virtual void setImage(const std::shared_ptr<UIImage>& image);
    const std::shared_ptr<UIImage>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const std::shared_ptr<UIImage>& image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    // The image drawn now: the highlighted one while highlighted (when set).
    std::shared_ptr<UIImage> displayedImage() const;

    // Where an image of imageSize goes in bounds for the content mode.
    static CGRect rectForContentMode(UIViewContentMode mode, CGSize imageSize, CGRect bounds);

    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

private:
    std::shared_ptr<UIImage> image_;
    std::shared_ptr<UIImage> highlightedImage_;
    bool highlighted_ = false;
};

using UIImageViewPtr = std::shared_ptr<UIImageView>;
