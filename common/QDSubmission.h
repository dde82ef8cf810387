#pragma once
// One picture the user submitted to the site, with its outcome: accepted
// (with the date it was published), pending, or rejected (with the editors'
// feedback). The reply reader makes them empty and fills them through the
// setters; the submissions screen reads them.
//
// Plain records used on one thread at a time (built on the reply queue, then
// handed to the main thread). Absent dates and texts are std::nullopt.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"

class QDSubmission : public NSObject {
public:
    QDSubmission() = default;
    QDSubmission(std::optional<NSDate> submitted, std::optional<std::string> title)
        : submitted_(submitted), title_(std::move(title)) {}

    const std::optional<NSDate>& submitted() const { return submitted_; }
    void setSubmitted(std::optional<NSDate> submitted) { submitted_ = submitted; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

protected:
    // "(null)" for nothing, else the date's description.
    static std::string describe(const std::optional<NSDate>& date);

private:
    std::optional<NSDate> submitted_;
    std::optional<std::string> title_;
};

class QDAcceptedSubmission final : public QDSubmission {
public:
    QDAcceptedSubmission() = default;
    QDAcceptedSubmission(std::optional<NSDate> submitted, std::optional<std::string> title,
                         std::optional<NSDate> published)
        : QDSubmission(submitted, std::move(title)), published_(published) {}

    const std::optional<NSDate>& published() const { return published_; }
    void setPublished(std::optional<NSDate> published) { published_ = published; }

    // "<QDAcceptedSubmission title=... published=... submitted=...>"
    std::string description() const override;

private:
    std::optional<NSDate> published_;
};

class QDPendingSubmission final : public QDSubmission {
public:
    using QDSubmission::QDSubmission;

    // "<QDPendingSubmission title=... submitted=...>"
    std::string description() const override;
};

class QDRejectedSubmission final : public QDSubmission {
public:
    QDRejectedSubmission() = default;
    QDRejectedSubmission(std::optional<NSDate> submitted, std::optional<std::string> title,
                         std::optional<std::string> feedback)
        : QDSubmission(submitted, std::move(title)), feedback_(std::move(feedback)) {}

    const std::optional<std::string>& feedback() const { return feedback_; }
    void setFeedback(std::optional<std::string> feedback) { feedback_ = std::move(feedback); }

    // "<QDRejectedSubmission title=... submitted=... feedback=...>"
    std::string description() const override;

private:
    std::optional<std::string> feedback_;
};

using QDSubmissionPtr = std::shared_ptr<QDSubmission>;
