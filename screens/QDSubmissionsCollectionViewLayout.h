#pragma once
// The submissions table: rows 44 high under a header row, "you have no
// submissions" while the chosen tab has none, and a date column 100 wide
// first. Pending rows give the rest to the title; accepted rows end with
// another date column; declined rows split what the date leaves evenly
// between the title and the editors' feedback (halves truncated).
//
// `outcome` (0 accepted, 1 declined, 2 pending) follows the form's tab; it
// may be read from any thread, the rest is main-thread only.

#include <atomic>
#include <cstdint>

#include "screens/QDTableCollectionViewLayout.h"

class QDSubmissionsCollectionViewLayout : public QDTableCollectionViewLayout {
public:
    static constexpr long kCellHeight = 44;
    static constexpr long kDateColumnWidth = 100;

    explicit QDSubmissionsCollectionViewLayout(int32_t outcome);

    int32_t outcome() const { return outcome_; }
    void setOutcome(int32_t outcome) { outcome_ = outcome; }
    long dateColumnWidth() const { return kDateColumnWidth; }

    std::vector<CGRect> generateColumnRects() override;

private:
    std::atomic<int32_t> outcome_;
};
