/*
 * Flashes the scroll indicators on the first layout after the flag is set, then clears the flag so
 * later layouts don't flash.
 */
#include "screens/QDFlashingCollectionView.h"

void QDFlashingCollectionView::layoutSubviews() {
    UICollectionView::layoutSubviews();
    if (!flashIndicatorsOnLayout_) return;
    flashScrollIndicators();
    flashIndicatorsOnLayout_ = false;
}
