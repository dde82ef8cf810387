#pragma once
// Reads the user's profile reply: "username" and "email" (trimmed texts),
// "email_me" and "public_favorites" (flags), and "success", which marks the
// reply failed only when its text is exactly "0". The password is never read
// from the server. Each element's text starts at its own start tag.
// One reply, one parse, on the API client's reply queue (QDReplyReader.h).

#include <memory>

#include "common/QDProfile.h"
#include "common/QDReplyReader.h"

class QDProfileParserDelegate final : public QDReplyReader {
public:
    QDProfileParserDelegate();

    const QDProfilePtr& profile() const { return profile_; }
    // YES unless the reply said otherwise.
    bool success() const { return success_; }

    void didStartElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                         const std::string& qualifiedName, const ValueDictionary& attributes) override;
    void didEndElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                       const std::string& qualifiedName) override;

private:
    QDProfilePtr profile_;
    bool success_ = true;
};
