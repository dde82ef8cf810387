#pragma once
// The page under a horizontally paging scroll view: the 0-based page whose
// left edge is nearest to the content offset. Main thread only.

class UIScrollView;

struct UIScrollViewCurrentPage {
    // 0 for a scroll view without width.
    static long currentPage(const UIScrollView& scrollView);
};
