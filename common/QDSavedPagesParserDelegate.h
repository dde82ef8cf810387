#pragma once
// Reads a reply of saved pages (the list of saved searches, the home page, or
// the page just created): "item" elements inside a "saved_pages" element, each
// with an "id", a "page_name", the saved-search text "search_params" and a
// "homepage" flag. The page's name becomes the forced title of its card list
// description, whatever the order of the elements; a page without a saved
// search has no description and so keeps no name. A saved search longer than
// the bound of replies parsed whole (kURLParsedResponseMaximumLength) is not
// parsed: its page keeps a description of defaults, with one log line. Items
// outside "saved_pages" are ignored.
//
// Results: the pages in reply order and the one marked as home page (the last
// such, or none). One reply, one parse, on the API client's reply queue
// (QDReplyReader.h).

#include <optional>
#include <string>
#include <vector>

#include "common/QDReplyReader.h"
#include "common/QDSavedPage.h"

class QDSavedPagesParserDelegate final : public QDReplyReader {
public:
    QDSavedPagesParserDelegate() = default;

    const std::vector<QDSavedPagePtr>& savedPages() const { return savedPages_; }
    const QDSavedPagePtr& homepage() const { return homepage_; }

    void didStartElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                         const std::string& qualifiedName, const ValueDictionary& attributes) override;
    void didEndElement(NSXMLParser& parser, const std::string& elementName, const std::string& namespaceURI,
                       const std::string& qualifiedName) override;

private:
    void endPageElement(const std::string& name);

    std::vector<QDSavedPagePtr> savedPages_;
    QDSavedPagePtr homepage_;
    QDSavedPagePtr currentSavedPage_;
    std::optional<std::string> currentPageName_;
    bool currentIsHomepage_ = false;
    bool inside_ = false;  // within the "saved_pages" element
};
