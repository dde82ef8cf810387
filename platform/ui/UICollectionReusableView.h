#pragma once
// UICollectionReusableView: a view that a collection view shows for one of
// its elements and keeps for reuse once the element scrolls out of sight.
// Supplementary and decoration views are reusable views; cells are a
// subclass. Before a kept view serves again its prepareForReuse runs, so a
// subclass drops what belonged to the element it showed before (pictures in
// flight, observations).
//
// Main thread only. The collection view owns the views it shows and keeps.

#include <string>

#include "platform/ui/UICollectionViewLayoutAttributes.h"
#include "platform/ui/UIView.h"

class UICollectionReusableView : public UIView {
public:
    UICollectionReusableView() = default;
    explicit UICollectionReusableView(CGRect frame) : UIView(frame) {}

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Set by the collection view when it makes the view.
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

    virtual void prepareForReuse() {}
    // The attributes the view was just placed by (its frame, alpha and
    // visibility are already set); subclasses read their own properties.
    virtual void applyLayoutAttributes(const UICollectionViewLayoutAttributesPtr& attributes) { (void)attributes; }

private:
    std::string reuseIdentifier_;
};

using UICollectionReusableViewPtr = std::shared_ptr<UICollectionReusableView>;
