#pragma once
// UINavigationItem: what a navigation bar shows while a controller is on top
// of its navigation stack: a title (or a title view), bar button items at
// the left and right, and the back button that the next controller's bar
// shows to come back here. A bar showing the item hears of every change.
//
// Main thread only; made with std::make_shared. The item holds its bar
// button items and views strongly.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class UIBarButtonItem;
class UIView;

class UINavigationItem final : public NSObject {
public:
    explicit UINavigationItem(std::string title = "") : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // Replaces the title when set.
    const std::shared_ptr<UIView>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view);

    const std::shared_ptr<UIBarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    // The back button shown by the bar of the controller pushed above this one
    // (its title; the action is always "go back"). nullptr: one titled after this item.
    const std::shared_ptr<UIBarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // For UINavigationBar: called after every change while the bar shows the item.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

private:
    void changed() {
        if (changeHandler_) changeHandler_();
    }

    std::string title_;
    std::shared_ptr<UIView> titleView_;
    std::shared_ptr<UIBarButtonItem> left_;
    std::shared_ptr<UIBarButtonItem> right_;
    std::shared_ptr<UIBarButtonItem> back_;
    bool hidesBackButton_ = false;
    std::function<void()> changeHandler_;
};

using UINavigationItemPtr = std::shared_ptr<UINavigationItem>;
