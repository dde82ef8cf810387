#include "common/QDSavedPagesParserDelegate.h"

#include <limits>

#include <fmt/format.h>

#include "common/QDCardListDescription.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/URLResponseLimit.h"

namespace {

// Page ids are unsigned 32-bit numbers; text outside that range is no id.
uint32_t pageIdValue(int64_t value) {
    if (value < 0) return 0;
    if (value > int64_t(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

// The saved search is JSON text parsed whole, so it is held to the bound of
// replies parsed whole even when the XML around it may be longer; a longer
// one is read like a text that does not parse: a description of defaults.
std::shared_ptr<QDCardListDescription> savedSearchDescription(std::string_view text) {
    if (text.size() > kURLParsedResponseMaximumLength) {
        NSLog(fmt::format("A saved page's search text of {} bytes is longer than {} and was not read", text.size(),
                          kURLParsedResponseMaximumLength));
        return QDCardListDescription::fromJsonObject(Value());
    }
    return QDCardListDescription::fromJsonString(text);
}

}  // namespace

void QDSavedPagesParserDelegate::didStartElement(NSXMLParser&, const std::string& name, const std::string&,
                                                 const std::string&, const ValueDictionary&) {
    if (!inside_) {
        if (name == "saved_pages") inside_ = true;
    } else if (name == "item") {
        currentPageName_.reset();
        currentSavedPage_ = std::make_shared<QDSavedPage>();
        currentIsHomepage_ = false;
    }
}

void QDSavedPagesParserDelegate::didEndElement(NSXMLParser&, const std::string& name, const std::string&,
                                               const std::string&) {
    if (inside_) endPageElement(name);
    clearText();
}

void QDSavedPagesParserDelegate::endPageElement(const std::string& name) {
    if (name == "saved_pages") {
        inside_ = false;
    } else if (name == "page_name") {
        currentPageName_ = trimmedText();
    } else if (name == "homepage") {
        currentIsHomepage_ = boolValue(currentChars());
    } else if (!currentSavedPage_) {
        return;  // no item was opened
    } else if (name == "id") {
        currentSavedPage_->setPageId(pageIdValue(integerValue(currentChars())));
    } else if (name == "search_params") {
        currentSavedPage_->setCardListDescription(savedSearchDescription(trimmedView()));
    } else if (name == "item") {
        if (auto description = currentSavedPage_->cardListDescription())
            description->setForcedTitle(currentPageName_);
        if (currentIsHomepage_) homepage_ = currentSavedPage_;
        savedPages_.push_back(currentSavedPage_);
    }
}
