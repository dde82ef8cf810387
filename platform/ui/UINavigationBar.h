#pragma once
// UINavigationBar: the bar across the top of a navigation stack. It keeps a
// stack of navigation items and shows the top one: its title (or title view)
// centred, its left item at the left (or, without one, a back button titled
// after the item below), its right item at the right. Tapping the back
// button pops the top item when the delegate agrees; a navigation
// controller, as the delegate, pops its top controller instead.
//
// Look: a vertical gradient of the tint colour (a slate blue by default;
// black for the black styles), a white title with a dark shadow, and a thin
// dark line along the bottom. Translucent bars let what is below show
// through a little.
//
// Main thread only; made with std::make_shared. The bar holds its items
// strongly and its delegate weakly.

#include <memory>
#include <vector>

#include "platform/ui/UIBarStyle.h"
#include "platform/ui/UIView.h"

class UIBarButtonItem;
class UILabel;
class UINavigationItem;
class UINavigationBar;

class UINavigationBarDelegate {
public:
    virtual ~UINavigationBarDelegate() = default;
    virtual bool shouldPushItem(UINavigationBar& bar, const std::shared_ptr<UINavigationItem>& item) {
        (void)bar;
        (void)item;
        return true;
    }
    virtual void didPushItem(UINavigationBar& bar, const std::shared_ptr<UINavigationItem>& item) {
        (void)bar;
        (void)item;
    }
    virtual bool shouldPopItem(UINavigationBar& bar, const std::shared_ptr<UINavigationItem>& item) {
        (void)bar;
        (void)item;
        return true;
    }
    virtual void didPopItem(UINavigationBar& bar, const std::shared_ptr<UINavigationItem>& item) {
        (void)bar;
        (void)item;
    }
};

class UINavigationBar : public UIView {
public:
    static constexpr CGFloat kHeight = 44;

    UINavigationBar() : UINavigationBar(CGRectMake(0, 0, 320, kHeight)) {}
    explicit UINavigationBar(CGRect frame);
    ~UINavigationBar() override;

    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    // nullptr: the style's colour.
    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::shared_ptr<UIColor> color);

    std::shared_ptr<UINavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UINavigationBarDelegate>& delegate) { delegate_ = delegate; }

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool animated = false);
    std::shared_ptr<UINavigationItem> topItem() const;
    // The item below the top one, whose title the back button shows.
    std::shared_ptr<UINavigationItem> backItem() const;
    void pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool animated);
    std::shared_ptr<UINavigationItem> popNavigationItemAnimated(bool animated);

    // The back button shown now, or nullptr.
    const std::shared_ptr<UIBarButtonItem>& backButtonItem() const { return backButton_; }
    // The label showing the top item's title.
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }

    // What a tap on the back button does: asks the delegate, then pops.
    void backButtonTapped();

    void drawRect(CGRect rect) override;
    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override;

private:
    void showTopItem();
    void watch(const std::shared_ptr<UINavigationItem>& item);

    UIBarStyle barStyle_ = UIBarStyleDefault;
    bool translucent_ = false;
    std::shared_ptr<UIColor> tintColor_;
    std::weak_ptr<UINavigationBarDelegate> delegate_;
    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIBarButtonItem> backButton_;
    // The views shown now, to take off when the top item changes.
    std::vector<std::shared_ptr<UIView>> itemViews_;
};

using UINavigationBarPtr = std::shared_ptr<UINavigationBar>;
