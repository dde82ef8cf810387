/*
 * Fills a fresh profile from the profile reply's elements as each one closes, and records whether
 * the reply reported failure.
 */
#include "common/QDProfileParserDelegate.h"

QDProfileParserDelegate::QDProfileParserDelegate() : profile_(std::make_shared<QDProfile>()) {}

void QDProfileParserDelegate::didStartElement(NSXMLParser&, const std::string&, const std::string&,
                                              const std::string&, const ValueDictionary&) {
    // Clearing at each start tag keeps the whitespace between tags out of the next element's text.
    clearText();
}

void QDProfileParserDelegate::didEndElement(NSXMLParser&, const std::string& name, const std::string&,
                                            const std::string&) {
    if (name == "email_me") {
        profile_->setEmailMe(boolValue(currentChars()));
    } else if (name == "public_favorites") {
        profile_->setPublicFavorites(boolValue(currentChars()));
    } else if (name == "username") {
        profile_->setUsername(trimmedText());
    } else if (name == "email") {
        profile_->setEmail(trimmedText());
    } else if (name == "success") {
        // Only the exact text "0" marks failure. A missing element, or any other text, leaves
        // success_ true.
        if (trimmedText() == "0") success_ = false;
    }
    // Cleared after each element too, so a parent's closing text holds only what follows its last
    // child.
    clearText();
}
