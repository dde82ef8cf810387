/*
 * Takes the flag and the message at their end tags, anywhere in the reply; a later element of
 * either name replaces an earlier one.
 */
#include "common/QDSuccessParserDelegate.h"

void QDSuccessParserDelegate::didEndElement(NSXMLParser&, const std::string& name, const std::string&,
                                            const std::string&) {
    if (name == "success") {
        success_ = boolValue(currentChars());
    } else if (name == "message") {
        message_ = trimmedText();
    }
    clearText();
}
