#pragma once
// Reads the reply of a credential test: the flag "valid_login". A refused
// login is a reply like any other, read as NO.
// One reply, one parse, on the API client's reply queue (QDReplyReader.h).

#include "common/QDReplyReader.h"

class QDValidLoginParserDelegate final : public QDReplyReader {
public:
    QDValidLoginParserDelegate() = default;

    // NO until a "valid_login" element says otherwise.
    bool valid() const { return valid_; }

    void didEndElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                       const std::string& qualifiedName) override;

private:
    bool valid_ = false;
};
