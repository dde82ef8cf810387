#pragma once
// UICollectionViewCell: the view of one item of a collection view. Content
// goes into contentView (it fills the cell); an optional background view
// lies behind it, and the selected background view replaces it while the
// cell is selected or highlighted. The collection view sets `selected` and
// `highlighted`; subclasses override the setters to restyle themselves and
// call the base.
//
// Main thread only; the collection view owns its cells.

#include "platform/ui/UICollectionReusableView.h"

class UICollectionViewCell : public UICollectionReusableView {
public:
    UICollectionViewCell() : UICollectionViewCell(CGRectZero) {}
    explicit UICollectionViewCell(CGRect frame);

    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UIView>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view);
    const std::shared_ptr<UIView>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<UIView> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    // Leaves selection and highlight off, as a fresh cell.
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void showBackgrounds();

    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIView> backgroundView_;
    std::shared_ptr<UIView> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

using UICollectionViewCellPtr = std::shared_ptr<UICollectionViewCell>;
