/*
 * Computes the table's column frames, one point apart, from the collection width, the column count
 * and the current outcome.
 */
#include "screens/QDSubmissionsCollectionViewLayout.h"

namespace {
constexpr int32_t kDeclined = 1;
}

QDSubmissionsCollectionViewLayout::QDSubmissionsCollectionViewLayout(int32_t outcome) : outcome_(outcome) {
    setEmptyString("you have no submissions");
    setCellHeight(kCellHeight);
    setWithHeader(true);
}

std::vector<CGRect> QDSubmissionsCollectionViewLayout::generateColumnRects() {
    const long w = collectionWidth(), d = kDateColumnWidth, h = cellHeight();
    const auto rect = [h](long x, long width) { return CGRectMake(CGFloat(x), 0, CGFloat(width), CGFloat(h)); };
    // Two columns or fewer: at width 500 the title starts at 101 and is 398 wide; declined gives
    // halves of (500−1−100)/2 = 199.
    if (numberOfColumns() <= 2) return {rect(0, d), rect(d + 1, w - 2 - d)};
    if (outcome_ == kDeclined) {
        const long half = (w - 1 - d) / 2;
        return {rect(0, d), rect(d + 1, half), rect(w - half, half)};
    }
    return {rect(0, d), rect(d + 1, w - 2 - 2 * d), rect(w - d, d)};
}
