#pragma once
// A collection view that flashes its scroll indicators once at the next
// layout pass after flashIndicatorsOnLayout is set, so the user sees that
// the list just switched to other content can scroll. Main thread only.

#include "platform/ui/UICollectionView.h"

class QDFlashingCollectionView : public UICollectionView {
public:
    using UICollectionView::UICollectionView;

    bool flashIndicatorsOnLayout() const { return flashIndicatorsOnLayout_; }
    void setFlashIndicatorsOnLayout(bool flash) { flashIndicatorsOnLayout_ = flash; }

    void layoutSubviews() override;

private:
    bool flashIndicatorsOnLayout_ = false;
};
