#pragma once
// Helpers for the layout tests: a view with a settable intrinsic size, a
// readable text of a frame, and views placed by constraints.

#include <fmt/format.h>

#include <memory>
#include <string>

#include "platform/ui/UIView.h"

// A view whose natural size the test chooses, as a label or button has one.
class IntrinsicView : public UIView {
public:
    explicit IntrinsicView(CGSize size = CGSizeMake(-1, -1)) : size_(size) {}
    CGSize intrinsicContentSize() const override { return size_; }
    void setIntrinsicSize(CGSize size) {
        size_ = size;
        invalidateIntrinsicContentSize();
    }

private:
    CGSize size_;
};

// "(x, y, w, h)" with the shortest numbers, so failures read as frames.
inline std::string rectText(CGRect r) {
    return fmt::format("({}, {}, {}, {})", r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// A subview laid out by constraints only.
template <typename View = UIView, typename... Args>
std::shared_ptr<View> addConstrainedSubview(const std::shared_ptr<UIView>& parent, Args&&... args) {
    auto view = std::make_shared<View>(std::forward<Args>(args)...);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(view);
    return view;
}
