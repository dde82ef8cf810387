#pragma once
// Reads a reply that only says whether a request worked: the flag "success"
// and the trimmed text "message" (empty when the reply has none), which the
// server words for the user.
// One reply, one parse, on the API client's reply queue (QDReplyReader.h).

#include <string>

#include "common/QDReplyReader.h"

class QDSuccessParserDelegate final : public QDReplyReader {
public:
    QDSuccessParserDelegate() = default;

    // NO until a "success" element says otherwise.
    bool success() const { return success_; }
    const std::string& message() const { return message_; }

    void didEndElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                       const std::string& qualifiedName) override;

private:
    bool success_ = false;
    std::string message_;
};
