/*
 * Builds the data of a link into the application, either parsed from the link's own query or given
 * piece by piece, and prints it for reading. The one-argument initWithURL reads the query through
 * SNUtility and splits the action lists with commaList. createFromURL keeps that result only when
 * isValid holds, and description renders the fields that are set with joinList.
 */
#include "social/SNAppLinkData.h"

#include <fmt/format.h>

#include "platform/foundation/NSURL.h"
#include "social/SNUtility.h"

namespace {

// Splits text at every comma, keeping empty pieces and spaces: "a,,b" gives {"a", "", "b"} and ""
// gives {""}. A missing or non-text value gives nullopt, so the list stays absent rather than
// empty.
std::optional<std::vector<std::string>> commaList(const Value& value) {
    const auto* text = value.ifText();
    if (!text) return std::nullopt;
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text->find(',', start);
        items.push_back(text->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// Renders {"a", "b"} as "(a, b)" and an empty list as "()".
std::string joinList(const std::vector<std::string>& items) {
    std::string text = "(";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
    return text + ")";
}

}  // namespace

std::shared_ptr<SNAppLinkData> SNAppLinkData::initWithURL(const std::shared_ptr<NSURL>& url) {
    auto data = std::make_shared<SNAppLinkData>();
    // With no URL the data stays empty, so isValid is false and createFromURL yields nullptr.
    if (!url) return data;
    Value params = SNUtility::queryParamsDictionaryFromFBURL(*url);
    // A non-text target_url leaves targetURL null.
    if (const auto* target = params["target_url"].ifText()) data->targetURL_ = NSURL::URLWithString(*target);
    data->originalURL_ = url;
    data->originalQueryParameters_ = params;
    data->actionIDs_ = commaList(params["fb_action_ids"]);
    data->actionTypes_ = commaList(params["fb_action_types"]);
    return data;
}

std::shared_ptr<SNAppLinkData> SNAppLinkData::initWithURL(const std::shared_ptr<NSURL>& url,
                                                          const std::shared_ptr<NSURL>& targetURL,
                                                          const Value& originalParams, const Value& arguments) {
    auto data = std::make_shared<SNAppLinkData>();
    data->originalURL_ = url;
    data->targetURL_ = targetURL;
    data->originalQueryParameters_ = originalParams;
    data->arguments_ = arguments;
    return data;
}

std::shared_ptr<SNAppLinkData> SNAppLinkData::initWithURL(const std::shared_ptr<NSURL>& url,
                                                          const std::shared_ptr<NSURL>& targetURL,
                                                          std::optional<std::string> ref,
                                                          std::optional<std::string> userAgent,
                                                          const Value& refererData, const Value& originalParams) {
    auto data = std::make_shared<SNAppLinkData>();
    data->originalURL_ = url;
    data->targetURL_ = targetURL;
    data->ref_ = std::move(ref);
    data->userAgent_ = std::move(userAgent);
    data->refererData_ = refererData;
    data->originalQueryParameters_ = originalParams;
    return data;
}

std::shared_ptr<SNAppLinkData> SNAppLinkData::createFromURL(const std::shared_ptr<NSURL>& url) {
    auto data = initWithURL(url);
    return data->isValid() ? data : nullptr;
}

// Any present action list counts, even one parsed from an empty parameter, since commaList returns
// {""} for it.
bool SNAppLinkData::isValid() const { return targetURL_ || actionTypes_ || actionIDs_ || ref_; }

std::string SNAppLinkData::description() const {
    // Starts with the object's address so two data objects print apart; each field follows only
    // when it is set.
    std::string text = fmt::format("<SNAppLinkData: {}", static_cast<const void*>(this));
    if (targetURL_) text += ", targetURL: " + targetURL_->absoluteString();
    if (ref_) text += "\n ref: " + *ref_;
    if (actionIDs_) text += "\n actionIDs: " + joinList(*actionIDs_);
    if (actionTypes_) text += "\n actionTypes: " + joinList(*actionTypes_);
    return text + ">";
}
