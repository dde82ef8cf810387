#pragma once
// Reads the user's submissions reply: a "posts" element holding the lists
// "accepted", "pending" and "rejected" of "item" elements, each with a
// "title", a "submitted_date" and, for accepted ones, a "published_date" or,
// for rejected ones, the editors' "feedback". Dates are seconds since
// 1970-01-01 UTC. There is no "success" element: the reply succeeded exactly
// when its "posts" element ended. A list the reply leaves out is empty; a date
// or feedback an outcome has no field for is ignored.
// One reply, one parse, on the API client's reply queue (QDReplyReader.h).

#include <memory>
#include <optional>
#include <vector>

#include "common/QDReplyReader.h"
#include "common/QDSubmission.h"
#include "common/QDSubmissions.h"

class QDSubmissionsParserDelegate final : public QDReplyReader {
public:
    QDSubmissionsParserDelegate() = default;

    bool success() const { return success_; }
    // The record, once "posts" has ended; nullptr before.
    const QDSubmissionsPtr& submissions() const { return submissions_; }

    void didStartElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                         const std::string& qualifiedName, const ValueDictionary& attributes) override;
    void didEndElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                       const std::string& qualifiedName) override;

private:
    void endPostElement(const std::string& name);
    NSDate dateValue() const;

    int currentOutcome_ = 0;  // 0 accepted, 1 rejected, 2 pending
    QDSubmissionPtr currentSubmission_;
    QDSubmissions::List currentSubmissions_;
    std::optional<QDSubmissions::List> acceptedSubmissions_;
    std::optional<QDSubmissions::List> rejectedSubmissions_;
    std::optional<QDSubmissions::List> pendingSubmissions_;
    bool collectingPosts_ = false;
    bool success_ = false;
    QDSubmissionsPtr submissions_;
};
