/*
 * Builds the submissions record while parsing. A list element's start sets the current outcome and
 * empties the working list. Each item start makes a submission of that outcome's kind, its child
 * end tags fill it, and the item's end appends it. A list's end copies the working list into that
 * outcome's slot. The end of "posts" assembles the record from the three slots and marks success.
 */
#include "common/QDSubmissionsParserDelegate.h"

namespace {

// Returns -1 for any other name, which didStartElement takes to mean "not a list".
int outcomeOfList(const std::string& name) {
    if (name == "accepted") return 0;
    if (name == "rejected") return 1;
    if (name == "pending") return 2;
    return -1;
}

}  // namespace

void QDSubmissionsParserDelegate::didStartElement(NSXMLParser&, const std::string& name, const std::string&,
                                                  const std::string&, const ValueDictionary&) {
    if (const int outcome = outcomeOfList(name); outcome >= 0) {
        currentOutcome_ = outcome;
        // Emptied on each list start, so items of one list are not carried into the next.
        currentSubmissions_.clear();
    } else if (name == "posts") {
        collectingPosts_ = true;
    } else if (collectingPosts_ && name == "item") {
        // An item before any list element uses the initial outcome 0 and is made accepted. Any
        // outcome other than 0 or 1 makes a pending submission.
        switch (currentOutcome_) {
            case 0: currentSubmission_ = std::make_shared<QDAcceptedSubmission>(); break;
            case 1: currentSubmission_ = std::make_shared<QDRejectedSubmission>(); break;
            default: currentSubmission_ = std::make_shared<QDPendingSubmission>(); break;
        }
    }
}

void QDSubmissionsParserDelegate::didEndElement(NSXMLParser&, const std::string& name, const std::string&,
                                                const std::string&) {
    if (collectingPosts_) endPostElement(name);
    clearText();
}

void QDSubmissionsParserDelegate::endPostElement(const std::string& name) {
    if (name == "posts") {
        // A list the reply left out has an empty slot and becomes an empty list.
        submissions_ = std::make_shared<QDSubmissions>(acceptedSubmissions_.value_or(QDSubmissions::List()),
                                                       rejectedSubmissions_.value_or(QDSubmissions::List()),
                                                       pendingSubmissions_.value_or(QDSubmissions::List()));
        success_ = true;
        collectingPosts_ = false;
    } else if (name == "accepted") {
        acceptedSubmissions_ = currentSubmissions_;
    } else if (name == "rejected") {
        rejectedSubmissions_ = currentSubmissions_;
    } else if (name == "pending") {
        pendingSubmissions_ = currentSubmissions_;
    } else if (!currentSubmission_) {
        return;  // no item was opened
    } else if (name == "item") {
        currentSubmissions_.push_back(currentSubmission_);
    } else if (name == "title") {
        currentSubmission_->setTitle(trimmedText());
    } else if (name == "submitted_date") {
        currentSubmission_->setSubmitted(dateValue());
    } else if (name == "published_date") {
        // The cast matches only accepted submissions, so a published date on another kind is
        // ignored.
        if (auto accepted = std::dynamic_pointer_cast<QDAcceptedSubmission>(currentSubmission_))
            accepted->setPublished(dateValue());
    } else if (name == "feedback") {
        // Likewise, feedback is kept only on rejected submissions.
        if (auto rejected = std::dynamic_pointer_cast<QDRejectedSubmission>(currentSubmission_))
            rejected->setFeedback(trimmedText());
    }
}

NSDate QDSubmissionsParserDelegate::dateValue() const {
    // Seconds in 64 bits, so dates past January 2038 are read as they are.
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(integerValue(currentChars())));
}
