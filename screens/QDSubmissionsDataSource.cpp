/*
 * Feeds a collection view one section per submission of the current outcome and one item per
 * column, turning each submission into lower-case cell text and each column into a header title.
 * The submission set is swapped under a mutex and the outcome is atomic, so both may change from
 * another thread. Nothing is cached: every count and every cell filters the latest set again, so a
 * reload after setSubmissions or setOutcome shows the new data. Pending rows have two columns and
 * the other outcomes three.
 */
#include "screens/QDSubmissionsDataSource.h"

#include "platform/foundation/NSString.h"
#include "platform/ui/UICollectionView.h"
#include "screens/QDHeaderTableCell.h"
#include "screens/QDTableCollectionViewLayout.h"

QDSubmissionsDataSource::QDSubmissionsDataSource(QDSubmissionsPtr submissions)
    : submissions_(std::move(submissions)) {
    // The pattern's quoted line feed puts the time under the date.
    dateFormatter_.setDateFormat("MMM d, yyyy'\n'h:mm:ss a");
}

QDSubmissionsPtr QDSubmissionsDataSource::submissions() const {
    // Returns a copy of the shared pointer under the lock, so the caller keeps its set alive even
    // if another thread replaces it right after.
    std::lock_guard lock(mutex_);
    return submissions_;
}

void QDSubmissionsDataSource::setSubmissions(QDSubmissionsPtr submissions) {
    std::lock_guard lock(mutex_);
    submissions_ = std::move(submissions);
}

QDSubmissions::List QDSubmissionsDataSource::currentSubmissions() const {
    auto all = submissions();
    // With no set, or when submissionsWithOutcome gives nothing, the list is empty and the table
    // has no rows.
    if (!all) return {};
    return all->submissionsWithOutcome(outcome_).value_or(QDSubmissions::List());
}

std::string QDSubmissionsDataSource::formatted(const std::optional<NSDate>& date) const {
    return date ? dateFormatter_.stringFromDate(*date) : std::string();
}

// Column 2 depends on both the outcome and the submission's dynamic type, so a submission of the
// other kind gives an empty text. Under pending, or for any column above 2, the text is empty too.
// Lower-casing also turns the month abbreviation and the AM/PM marker of a date into lower case.
std::string QDSubmissionsDataSource::textForColumn(long column, const QDSubmission& submission) const {
    std::string text;
    if (column == 0) {
        text = formatted(submission.submitted());
    } else if (column == 1) {
        text = submission.title().value_or("");
    } else if (column == 2 && outcome_ == kAccepted) {
        const auto* accepted = dynamic_cast<const QDAcceptedSubmission*>(&submission);
        if (accepted) text = formatted(accepted->published());
    } else if (column == 2 && outcome_ == kDeclined) {
        const auto* declined = dynamic_cast<const QDRejectedSubmission*>(&submission);
        if (declined) text = declined->feedback().value_or("");
    }
    return NSString::lowercaseString(text);
}

std::string QDSubmissionsDataSource::titleForColumn(long column) const {
    switch (column) {
        case 0: return "submitted";
        case 1: return "title";
        // Mirrors textForColumn: column 2 has a title only for accepted or declined, and under
        // pending the layout asks for two columns.
        case 2: return outcome_ == kAccepted ? "published" : outcome_ == kDeclined ? "feedback" : "";
        default: return "";
    }
}

long QDSubmissionsDataSource::numberOfSectionsInCollectionView(UICollectionView&) {
    // Each section is one row, so the section count is the number of submissions of the current
    // outcome.
    return long(currentSubmissions().size());
}

// The section is ignored: every row has the same columns, 2 for pending and 3 otherwise.
long QDSubmissionsDataSource::numberOfItemsInSection(UICollectionView&, long) { return outcome_ == kPending ? 2 : 3; }

std::shared_ptr<UICollectionViewCell> QDSubmissionsDataSource::cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                                      const NSIndexPathPtr& indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    // The list is fetched again, so it can be shorter than when the sections were counted. The
    // bounds and null check then give an empty text instead of an out-of-range read.
    const auto rows = currentSubmissions();
    // The section gives the row, and the item gives the column.
    const long row = indexPath->section();
    auto table = std::dynamic_pointer_cast<QDTableCell>(cell);
    if (table)
        table->setText(row >= 0 && row < long(rows.size()) && rows[std::size_t(row)]
                           ? textForColumn(indexPath->item(), *rows[std::size_t(row)])
                           : "");
    return cell;
}

std::shared_ptr<UICollectionReusableView> QDSubmissionsDataSource::viewForSupplementaryElementOfKind(
    UICollectionView& collectionView, const std::string& kind, const NSIndexPathPtr& indexPath) {
    // Only header views are given; a request for any other kind gets null.
    if (kind != QDTableCollectionViewLayout::kHeaderKind) return nullptr;
    auto view = collectionView.dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, indexPath);
    // The layout uses the one-index path [column], so the column is the path's first index.
    if (auto header = std::dynamic_pointer_cast<QDTableCell>(view)) header->setText(titleForColumn(indexPath->indexAtPosition(0)));
    return view;
}
