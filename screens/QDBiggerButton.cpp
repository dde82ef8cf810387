/*
 * Widens and heightens the base button's natural size by the stored extra points.
 */
#include "screens/QDBiggerButton.h"

CGSize QDBiggerButton::intrinsicContentSize() const {
    const CGSize size = UIButton::intrinsicContentSize();
    return CGSizeMake(size.width + CGFloat(extraWidth_), size.height + CGFloat(extraHeight_));
}
