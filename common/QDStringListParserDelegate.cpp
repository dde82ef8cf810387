/*
 * Collects item texts only between the start and the end of the named container, which set and
 * clear a flag. Text is cleared after every end tag, so each item keeps only its own text.
 */
#include "common/QDStringListParserDelegate.h"

QDStringListParserDelegate::QDStringListParserDelegate(std::string stringContainer)
    : stringContainer_(std::move(stringContainer)) {}

void QDStringListParserDelegate::didStartElement(NSXMLParser&, const std::string& name, const std::string&,
                                                 const std::string&, const ValueDictionary&) {
    if (name == stringContainer_) collectStrings_ = true;
}

void QDStringListParserDelegate::didEndElement(NSXMLParser&, const std::string& name, const std::string&,
                                               const std::string&) {
    if (name == stringContainer_) {
        collectStrings_ = false;
    } else if (collectStrings_ && name == "item") {
        // Taken at the item's end tag, so the strings keep reply order.
        strings_.push_back(trimmedText());
    }
    clearText();
}
