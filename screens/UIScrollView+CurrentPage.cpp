#include "screens/UIScrollView+CurrentPage.h"

#include <cmath>

#include "platform/ui/UIScrollView.h"

long UIScrollViewCurrentPage::currentPage(const UIScrollView& scrollView) {
    const CGFloat width = scrollView.frame().size.width;
    // A zero-width view would divide by zero; it shows no page but the first.
    if (width <= 0) return 0;
    const CGFloat x = scrollView.contentOffset().x;
    return long(std::floor((x - width / 2) / width)) + 1;
}
