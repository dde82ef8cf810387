#pragma once
// What the submissions table shows for the chosen outcome (0 accepted,
// 1 declined, 2 pending): one row per submission of that outcome in the
// server's order (none before the first load), each with the submission date
// and the title, then for accepted ones the publication date and for
// declined ones the editors' feedback. Every text is lower case; dates take
// two lines, the date above the time ("MMM d, yyyy", then "h:mm:ss a").
// Column titles come as "header" views.
//
// `submissions` and `outcome` may be set and read from any thread; the
// collection view asks on the main thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/QDSubmissions.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/ui/UICollectionViewDataSource.h"

class QDSubmissionsDataSource : public UICollectionViewDataSource {
public:
    static constexpr int32_t kAccepted = 0;
    static constexpr int32_t kDeclined = 1;
    static constexpr int32_t kPending = 2;
    static constexpr const char* kCellIdentifier = "cell";
    static constexpr const char* kHeaderIdentifier = "header";

    explicit QDSubmissionsDataSource(QDSubmissionsPtr submissions);

    QDSubmissionsPtr submissions() const;
    void setSubmissions(QDSubmissionsPtr submissions);
    int32_t outcome() const { return outcome_; }
    void setOutcome(int32_t outcome) { outcome_ = outcome; }
    // The two-line date format; its time zone and locale are the system's.
    NSDateFormatter& dateFormatter() { return dateFormatter_; }

    // The submissions of the current outcome; empty when there are none.
    QDSubmissions::List currentSubmissions() const;
    // The text of a cell, and of a column title.
    std::string textForColumn(long column, const QDSubmission& submission) const;
    std::string titleForColumn(long column) const;

    long numberOfSectionsInCollectionView(UICollectionView& collectionView) override;
    long numberOfItemsInSection(UICollectionView& collectionView, long section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const NSIndexPathPtr& indexPath) override;
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView& collectionView,
                                                                               const std::string& kind,
                                                                               const NSIndexPathPtr& indexPath) override;

private:
    std::string formatted(const std::optional<NSDate>& date) const;

    mutable std::mutex mutex_;
    QDSubmissionsPtr submissions_;
    std::atomic<int32_t> outcome_{0};
    NSDateFormatter dateFormatter_;
};
