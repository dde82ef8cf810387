/*
 * Sets the flag from each closing valid_login element and drops the gathered text after every
 * element.
 */
#include "common/QDValidLoginParserDelegate.h"

void QDValidLoginParserDelegate::didEndElement(NSXMLParser&, const std::string& name, const std::string&,
                                               const std::string&) {
    if (name == "valid_login") valid_ = boolValue(currentChars());
    clearText();
}
