#pragma once
// UIButton: a control that shows a title (plain or attributed), an image and
// a background image, each chosen by the control's state: a value set for
// the exact state wins, otherwise the normal state's. Title colours and
// title shadow colours follow the state the same way.
//
// Layout: the content rectangle is the bounds inset by contentEdgeInsets;
// the image and title sit side by side in it (image first), placed by the
// control's horizontal and vertical content alignment; imageEdgeInsets and
// titleEdgeInsets then shift each within the content rectangle (an inset on
// one side moves the part by half of it when centred, as on the platform).
// The natural size is the image's and title's sizes side by side plus the
// content insets, at least the background image's size; the image and
// title insets do not count.
//
// A custom button draws nothing but its parts; a rounded-rect button draws a
// white rounded bezel that turns blue while highlighted; the detail
// disclosure, info and contact-add types draw their small round symbol.
// While highlighted (or disabled) the image is darkened (or faded) unless
// adjustsImageWhenHighlighted (adjustsImageWhenDisabled) is off.
//
// Made with std::make_shared or buttonWithType; main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIEdgeInsets.h"
#include "platform/ui/UIControl.h"

class UIColor;
class UIFont;
class UIImage;
class UIImageView;
class UILabel;

enum UIButtonType : long {
    UIButtonTypeCustom = 0,
    UIButtonTypeRoundedRect = 1,
    UIButtonTypeDetailDisclosure = 2,
    UIButtonTypeInfoLight = 3,
    UIButtonTypeInfoDark = 4,
    UIButtonTypeContactAdd = 5,
};

class UIButton : public UIControl {
public:
    UIButton();
    explicit UIButton(CGRect frame, UIButtonType type = UIButtonTypeCustom);
    ~UIButton() override;
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);

    UIButtonType buttonType() const { return buttonType_; }

    // Per-state values; nullptr or "" removes the state's own value.
    void setTitle(const std::string& title, UIControlState state);
    std::string titleForState(UIControlState state) const;
    void setAttributedTitle(const std::shared_ptr<const NSAttributedString>& title, UIControlState state);
    std::shared_ptr<NSAttributedString> attributedTitleForState(UIControlState state) const;
    void setTitleColor(const std::shared_ptr<UIColor>& color, UIControlState state);
    std::shared_ptr<UIColor> titleColorForState(UIControlState state) const;
    void setTitleShadowColor(const std::shared_ptr<UIColor>& color, UIControlState state);
    std::shared_ptr<UIColor> titleShadowColorForState(UIControlState state) const;
    void setImage(const std::shared_ptr<UIImage>& image, UIControlState state);
    std::shared_ptr<UIImage> imageForState(UIControlState state) const;
    void setBackgroundImage(const std::shared_ptr<UIImage>& image, UIControlState state);
    std::shared_ptr<UIImage> backgroundImageForState(UIControlState state) const;

    // The values of the current state.
    std::string currentTitle() const { return titleForState(state()); }
    std::shared_ptr<NSAttributedString> currentAttributedTitle() const { return attributedTitleForState(state()); }
    std::shared_ptr<UIColor> currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<UIColor> currentTitleShadowColor() const { return titleShadowColorForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label and image view that show the title and image: set their
    // font, shrinking, line breaks and shadow offset there. Made with the button.
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }

    UIEdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(UIEdgeInsets insets);
    UIEdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(UIEdgeInsets insets);

    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts);
    // A soft white glow in the middle while highlighted.
    bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
    void setShowsTouchWhenHighlighted(bool shows);
    // The title shadow's offset turns round while highlighted.
    bool reversesTitleShadowWhenHighlighted() const { return reversesTitleShadowWhenHighlighted_; }
    void setReversesTitleShadowWhenHighlighted(bool reverses);

    // Geometry, for subclasses to adjust.
    virtual CGRect backgroundRectForBounds(CGRect bounds) const;
    virtual CGRect contentRectForBounds(CGRect bounds) const;
    virtual CGRect titleRectForContentRect(CGRect contentRect) const;
    virtual CGRect imageRectForContentRect(CGRect contentRect) const;

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void willMoveToSuperview(const std::shared_ptr<UIView>& newSuperview) override;

private:
    void attachParts();
    template <class T>
    struct PerState {
        std::vector<std::pair<UIControlState, T>> values;
        void set(UIControlState state, T value);
        T get(UIControlState state) const;
    };
    // Shows the current state's values in the label and image view.
    void updateContent();
    CGSize titleSize() const;
    CGSize imageSize() const;
    // Where a part of `size` goes in rect by the content alignment, with
    // `before` and `after` the room the other part takes beside it.
    CGRect placePart(CGRect rect, CGSize size, CGFloat before, CGFloat after) const;
    void drawBezel(CGRect bounds);

    UIButtonType buttonType_ = UIButtonTypeCustom;
    PerState<std::string> titles_;
    PerState<std::shared_ptr<NSAttributedString>> attributedTitles_;
    PerState<std::shared_ptr<UIColor>> titleColors_;
    PerState<std::shared_ptr<UIColor>> titleShadowColors_;
    PerState<std::shared_ptr<UIImage>> images_;
    PerState<std::shared_ptr<UIImage>> backgroundImages_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
    UIEdgeInsets contentEdgeInsets_;
    UIEdgeInsets titleEdgeInsets_;
    UIEdgeInsets imageEdgeInsets_;
    bool titleShadowReversed_ = false;
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;
    bool showsTouchWhenHighlighted_ = false;
    bool reversesTitleShadowWhenHighlighted_ = false;
};

using UIButtonPtr = std::shared_ptr<UIButton>;
