#pragma once
// Reads a reply that lists texts: the trimmed text of every "item" element
// inside the container element named at creation ("categories" for the
// categories and the user's categories, "tags" for the user's tags), in reply
// order. Items of other containers are skipped.
// One reply, one parse, on the API client's reply queue (QDReplyReader.h).

#include <string>
#include <vector>

#include "common/QDReplyReader.h"

class QDStringListParserDelegate final : public QDReplyReader {
public:
    explicit QDStringListParserDelegate(std::string stringContainer);

    const std::string& stringContainer() const { return stringContainer_; }
    const std::vector<std::string>& strings() const { return strings_; }

    void didStartElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                         const std::string& qualifiedName, const ValueDictionary& attributes) override;
    void didEndElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                       const std::string& qualifiedName) override;

private:
    const std::string stringContainer_;
    std::vector<std::string> strings_;
    bool collectStrings_ = false;
};
