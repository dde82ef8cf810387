#pragma once
// UIToolbar: a bar, usually along the bottom of a screen, that shows a row
// of bar button items. Items are laid out left to right from a 12-point
// margin, 10 points apart; a fixed space takes its width (or 10), and the
// flexible spaces share what room is left equally. Each item shows its
// barView (UIBarButtonItem); the bar hears when an item changes and lays out
// again. The background is the tint colour (or the bar style's) shaded top
// to bottom.
//
// Made with std::make_shared; main thread only. The toolbar holds its items.

#include <memory>
#include <vector>

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIBarStyle.h"
#include "platform/ui/UIView.h"

class UIColor;

class UIToolbar : public UIView {
public:
    UIToolbar();
    explicit UIToolbar(CGRect frame);
    ~UIToolbar() override;

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);

    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(const std::shared_ptr<UIColor>& color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;

private:
    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
    std::vector<std::shared_ptr<UIView>> itemViews_;
    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::shared_ptr<UIColor> tintColor_;
    bool translucent_ = false;
};

using UIToolbarPtr = std::shared_ptr<UIToolbar>;
