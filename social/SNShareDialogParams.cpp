/*
 * Validates and packages the fields of a link share. The link and thumbnail setters refuse a
 * non-null URL whose scheme is not http or https: they log a single developer error and clear the
 * field. appBridgeVersion checks both URLs again before asking which version of the network's
 * application supports the "share" method. dictionaryMethodArgs turns only the fields that are set
 * into the argument dictionary.
 */
#include "social/SNShareDialogParams.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/NSURL.h"
#include "social/SNAppBridge.h"
#include "social/SNGraphObject.h"
#include "social/SNLogger.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

bool hasSupportedScheme(const std::shared_ptr<NSURL>& url) {
    // A null URL, or one with no scheme (compared as an empty text), fails the test.
    return url && SNShareDialogParams::isSupportedScheme(url->scheme().value_or(""));
}

}  // namespace

bool SNShareDialogParams::isSupportedScheme(const std::string& scheme) {
    std::string lower = scheme;
    // Each byte is lowercased, so "HTTPS" or "Http" passes; the unsigned char parameter keeps
    // tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "http" || lower == "https";
}

void SNShareDialogParams::setLink(const std::shared_ptr<NSURL>& link) {
    // A null link is accepted and clears the field. Only a non-null URL with another scheme is
    // refused, and it also wipes any link set earlier.
    if (link && !hasSupportedScheme(link)) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "SNShareDialogParams: only \"http\" or \"https\" schemes are supported for link shares");
        link_ = nullptr;
        return;
    }
    link_ = link;
}

void SNShareDialogParams::setPicture(const std::shared_ptr<NSURL>& picture) {
    if (picture && !hasSupportedScheme(picture)) {
        SNLogger::singleShotLogEntry(
            SNLoggingBehaviorDeveloperErrors,
            "SNShareDialogParams: only \"http\" or \"https\" schemes are supported for link thumbnails");
        picture_ = nullptr;
        return;
    }
    picture_ = picture;
}

std::optional<std::string> SNShareDialogParams::appBridgeVersion() {
    // Any unsupported URL means no version is returned at all.
    if ((link_ && !hasSupportedScheme(link_)) || (picture_ && !hasSupportedScheme(picture_))) return std::nullopt;
    // The "20130410" version is asked for first; the "20130214" one is tried only when beta
    // feature 1 is enabled.
    if (auto version = SNAppBridge::installedFBNativeAppVersionForMethod("share", "20130410")) return version;
    if (SNSettings::isBetaFeatureEnabled(1)) return SNAppBridge::installedFBNativeAppVersionForMethod("share", "20130214");
    return std::nullopt;
}

Value SNShareDialogParams::dictionaryMethodArgs() {
    Value args = Value::dictionary();
    if (link_) args.set("link", link_->absoluteString());
    if (name_) args.set("name", *name_);
    if (caption_) args.set("caption", *caption_);
    if (description_) args.set("description", *description_);
    if (picture_) args.set("picture", picture_->absoluteString());
    // Tags are added only for a non-empty list, each friend turned into an ID text by SNUtility.
    if (!friends_.empty()) {
        Value tags = Value::array();
        for (const auto& person : friends_) tags.append(SNUtility::stringFBIDFromObject(SNPlainJSONValue(person)));
        args.set("tags", tags);
    }
    if (!place_.isNull()) args.set("place", SNUtility::stringFBIDFromObject(SNPlainJSONValue(place_)));
    if (ref_) args.set("ref", *ref_);
    // Unlike the other fields, this one is always written, even when it is false.
    args.set("dataFailuresFatal", dataFailuresFatal_);
    return args;
}
