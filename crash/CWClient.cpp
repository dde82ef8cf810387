/*
 * Talks to the reporting service through one CWWebClient that carries fixed identification
 * headers. Everything about the app (key, bundle fields, slices, icon, events) is pulled on demand
 * from a weakly held delegate, and each field falls back to an empty or missing value when the
 * delegate is gone. Three requests go out: a settings GET whose headers carry encrypted event and
 * identification text, a form upload that registers or updates the app, and a multipart upload of
 * a report file. Each request turns its response into a completion that holds either a result or
 * an error in this file's domain.
 */
#include "crash/CWClient.h"

#include <fmt/format.h>

#include "crash/CWCrashHelpers.h"
#include "crash/CWIcon.h"
#include "crash/CWLog.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"
#include "platform/security/CommonCryptor.h"
#include "platform/security/CommonDigest.h"

namespace {

// Replaces every "." of the salt when the header key is made; the service
// makes its key the same way.
constexpr const char* kSaltDotReplacement = "~d~";

// Keeps a missing error printable in the log lines.
std::string errorText(const std::shared_ptr<NSError>& error) { return error ? error->description() : "(null)"; }

// {"key":"value",...} with keys and values inserted as they are.
std::string renderDictionary(const std::map<std::string, std::string>& pairs) {
    std::string text = "{";
    for (const auto& [key, value] : pairs) text += "\"" + key + "\":\"" + value + "\",";
    // Drops the trailing comma; an empty map leaves just "{}". Example: a=1, b=2 gives
    // {"a":"1","b":"2"}, in ascending key order.
    if (text.size() > 1) text.pop_back();
    return text + "}";
}

}  // namespace

std::shared_ptr<CWClient> CWClient::initWithURL(std::shared_ptr<NSURL> URL) {
    // Made through make_shared so the client is owned by a shared_ptr, which sharedFromThis in
    // loadSettingsFromURL relies on.
    return std::make_shared<CWClient>(Passkey{}, std::move(URL));
}

CWClient::CWClient(Passkey, std::shared_ptr<NSURL> URL) : webClient_(CWWebClient::clientWithURL(std::move(URL))) {
    const Value token = NSBundle::mainBundle()->objectForInfoDictionaryKey(kCWDeveloperTokenInfoKey);
    // The developer token header is added only when the bundle's entry is text; any other type
    // leaves the header out.
    if (const std::string* text = token.ifText()) webClient_->addValue(*text, "X-CRASHWATCH-DEVELOPER-TOKEN");
    webClient_->addValue("Crashwatch iOS SDK/2.1.6", "User-Agent");
    webClient_->addValue("Crashwatch iOS SDK", "X-CRASHWATCH-API-CLIENT-TYPE");
    webClient_->addValue("2.1.6", "X-CRASHWATCH-API-CLIENT-VERSION");
    webClient_->addValue("application/x-plist", "Accept");
}

std::string CWClient::APIKey() {
    auto delegate = delegate_.lock();
    // Without a delegate the key is empty, and requests still carry the key header with that empty
    // value.
    return delegate ? delegate->APIKeyForClient(*this) : "";
}

std::string CWClient::instanceIdentifier() {
    auto delegate = delegate_.lock();
    auto slices = delegate ? delegate->executableSlicesForClient(*this) : std::nullopt;
    // Gives "(unknown)" when there is no delegate or it reports no slices; a present but empty map
    // is still hashed.
    if (!slices) return "(unknown)";
    std::string joined;
    for (const auto& [architecture, uuid] : *slices) joined += uuid;  // std::map: ascending names
    // Example: slices arm64 → A and x86_64 → B hash the text "AB".
    return CWSHA1Text(joined);
}

std::string CWClient::encryptedHexString(const std::string& text, const std::string& apiKey,
                                         const std::string& bundleIdentifier) {
    // Example: bundle id a.b.c becomes the salt a~d~b~d~c.
    const std::string salt = NSString::stringByReplacingOccurrencesOfString(bundleIdentifier, ".", kSaltDotReplacement);
    // The key is the first kCCKeySizeAES256 characters of the 40-character hex digest, so hex
    // characters serve directly as key bytes.
    std::string key = CWSHA1Text(apiKey + salt).substr(0, kCCKeySizeAES256);
    NSData cipher;
    // ECB mode takes no IV, hence nullptr. PKCS7 pads the text up to a multiple of 16 bytes, so a
    // 20-byte text becomes 32 bytes of cipher and 64 hex digits.
    const CCCryptorStatus status = CCCrypt(kCCEncrypt, kCCAlgorithmAES, kCCOptionPKCS7Padding | kCCOptionECBMode,
                                           key.data(), key.size(), nullptr, text.data(), text.size(), cipher);
    // The key lives only for this one encryption.
    std::fill(key.begin(), key.end(), '\0');
    // A failed encryption yields an empty string, not an error.
    if (status != kCCSuccess) return "";
    return CCHexString(cipher);
}

std::optional<std::string> CWClient::identificationData() {
    auto delegate = delegate_.lock();
    if (!delegate) return std::nullopt;
    const auto pairs = delegate->identificationDictionaryForClient(*this);
    // An empty dictionary means no identification header is sent at all.
    if (pairs.empty()) return std::nullopt;
    return encryptedHexString(renderDictionary(pairs), APIKey(), delegate->bundleIdForClient(*this).value_or(""));
}

std::optional<std::string> CWClient::eventData() {
    auto delegate = delegate_.lock();
    if (!delegate) return std::nullopt;
    const Value events = delegate->eventArrayForClient(*this);
    // No events means no X-CRASHWATCH-E header.
    if (events.count() == 0) return std::nullopt;
    CWAlwaysLog(fmt::format("[CT] events {}.", events.count()));
    std::string text = "[";
    for (std::size_t i = 0; i < events.count(); ++i) {
        std::map<std::string, std::string> pairs;
        // Each event becomes a flat object of its values' text; an event that is not a dictionary
        // becomes {}. Two events give "[{...},{...}]".
        if (const Value::Dictionary* dictionary = events[i].ifDictionary())
            for (const auto& [key, value] : *dictionary) pairs[key] = value.stringValue();
        if (i > 0) text += ",";
        text += renderDictionary(pairs);
    }
    text += "]";
    return encryptedHexString(text, APIKey(), delegate->bundleIdForClient(*this).value_or(""));
}

std::string CWClient::settingsPath() {
    auto delegate = delegate_.lock();
    // Calls the given delegate member, or yields nullopt when the delegate is gone; the same shape
    // serves every optional bundle field.
    auto ask = [&](auto member) -> std::optional<std::string> {
        return delegate ? ((*delegate).*member)(*this) : std::nullopt;
    };
    std::string path = "/spi/v1/platforms";
    // Example: bundle id a.b, build 42 and no short version give
    // /spi/v1/platforms/ios/apps/a.b/settings?build_version=42&instance=….
    path += fmt::format("/{}/apps", "ios");
    path += "/" + CWWebClient::escapeURLString(ask(&CWClientDelegate::bundleIdForClient).value_or("")) + "/settings";
    path += "?build_version=" +
            CWWebClient::escapeURLString(ask(&CWClientDelegate::bundleVersionForClient).value_or(""));
    // display_version is left out entirely when the delegate has none, while a missing bundle id
    // or build still leaves its part in the path with an empty value.
    if (auto shortVersion = ask(&CWClientDelegate::shortBundleVersionForClient))
        path += "&display_version=" + CWWebClient::escapeURLString(*shortVersion);
    path += "&instance=" + CWWebClient::escapeURLString(instanceIdentifier());
    // The icon hash is added only when an icon exists and its hash is not empty, and it is
    // appended unescaped.
    if (auto icon = delegate ? delegate->iconForClient(*this) : nullptr)
        if (!icon->dataHash().empty()) path += "&icon_hash=" + icon->dataHash();
    return path;
}

void CWClient::loadSettingsFromURL(const std::shared_ptr<NSURL>&, SettingsCompletion completion) {
    const std::string path = settingsPath();
    auto request = CWWebRequest::requestWithMethod("GET", path);
    const auto& base = webClient_->URL();
    CWDebugLog("[Crashwatch] Settings url string: '" + (base ? base->absoluteString() : "") + path + "'");
    // The encrypted events and identification go in headers, each only when there is something to
    // send.
    if (auto events = eventData()) {
        CWAlwaysLog("[CT] header data added.");
        request->addValue(*events, "X-CRASHWATCH-E");
    }
    if (auto identification = identificationData()) request->addValue(*identification, "X-CRASHWATCH-D");
    auto delegate = delegate_.lock();
    // The device state defaults to 0 without a delegate, so this header is always sent.
    request->addValue(fmt::format("{}", delegate ? delegate->deviceStateForClient(*this) : 0u),
                      "X-CRASHWATCH-DEVICE-STATE");
    request->addValue(APIKey(), "X-CRASHWATCH-API-KEY");

    // The reply block holds a strong reference, so the client stays alive until its own request
    // answers.
    auto self = sharedFromThis<CWClient>();
    webClient_->startRequest(request, [self, completion = std::move(completion)](const auto& response) {
        CWDebugLog(fmt::format("[Crashwatch] Settings response: {{status: {}, error: {}}}", response->statusCode,
                               errorText(response->error)));
        if (!completion) return;
        // A transport error goes straight to the completion, with no body.
        if (response->error) return completion(Value(), response->error);
        // Anything but a dictionary is an error here, never a crash further on.
        if (response->wasSuccessful() && response->body.isDictionary()) {
            // The install event key is removed only after a successful dictionary reply, so a
            // failed fetch keeps it for the next try.
            if (auto delegate = self->delegate_.lock()) delegate->removeInstallEventKeyForClient(*self);
            CWDebugLog("[Crashwatch] Settings body: " + response->body.description());
            return completion(response->body, nullptr);
        }
        // A non-success status and a non-dictionary body both map to the settings-failed code.
        completion(Value(), NSError::errorWithDomain(kCWClientErrorDomain, kCWClientSettingsFailed));
    });
}

void CWClient::configureApplicationUsingURL(const std::shared_ptr<NSURL>& URL, bool asNewApp,
                                            ErrorCompletion completion) {
    // Early failures are delivered on a global queue with dispatch_async, so the completion never
    // runs before this call returns.
    auto global = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    if (!URL) {
        CWDebugLog("[Crashwatch] [Client] configure URL invalid");
        if (completion)
            dispatch_async(global, [completion] {
                completion(NSError::errorWithDomain(kCWClientErrorDomain, kCWClientMissingURL));
            });
        return;
    }
    // asNewApp picks POST, otherwise PUT; the request's URL is set from the argument on the next
    // line.
    auto request = CWWebRequest::requestWithMethod(asNewApp ? "POST" : "PUT", "");
    request->setURL(URL);
    auto delegate = delegate_.lock();
    auto ask = [&](auto member) -> std::optional<std::string> {
        return delegate ? ((*delegate).*member)(*this) : std::nullopt;
    };
    request->addValueForFormField(ask(&CWClientDelegate::bundleIdForClient), "app[identifier]");
    request->addValueForFormField(instanceIdentifier(), "app[instance_identifier]");
    request->addValueForFormField(ask(&CWClientDelegate::applicationNameForClient), "app[name]");
    request->addValueForFormField(ask(&CWClientDelegate::bundleVersionForClient), "app[build_version]");
    request->addValueForFormField(ask(&CWClientDelegate::shortBundleVersionForClient), "app[display_version]");
    request->addValueForFormField(ask(&CWClientDelegate::minimumSDKVersionForClient), "app[minimum_sdk_version]");
    request->addValueForFormField(ask(&CWClientDelegate::builtSDKVersionForClient), "app[built_sdk_version]");
    if (auto slices = delegate ? delegate->executableSlicesForClient(*this) : std::nullopt) {
        // Each slice adds one arch entry and one uuid entry under the [] names, in ascending
        // architecture order, so the nth arch and the nth uuid belong together.
        for (const auto& [architecture, uuid] : *slices) {
            request->addValueForFormField(architecture, "app[slices][][arch]");
            request->addValueForFormField(uuid, "app[slices][][uuid]");
        }
    }
    if (auto icon = delegate ? delegate->iconForClient(*this) : nullptr) {
        request->addValueForFormField(icon->dataHash(), "app[icon][hash]");
        request->addValueForFormField(icon->prerendered() ? "true" : "false", "app[icon][prerendered]");
        // Width and height are sent as whole numbers, dropping any fraction of the icon's size.
        request->addValueForFormField(fmt::format("{}", static_cast<unsigned long>(icon->size().width)),
                                      "app[icon][width]");
        request->addValueForFormField(fmt::format("{}", static_cast<unsigned long>(icon->size().height)),
                                      "app[icon][height]");
        request->addData(icon->data(), "image/png", "icon.png", "app[icon][data]");
    }
    request->addValue(APIKey(), "X-CRASHWATCH-API-KEY");
    webClient_->startRequest(request, [completion = std::move(completion)](const auto& response) {
        if (!completion) return;
        // A non-success status without a transport error becomes the configure-failed code;
        // otherwise the completion gets the transport error, or nullptr on success.
        if (!response->wasSuccessful() && !response->error)
            return completion(NSError::errorWithDomain(kCWClientErrorDomain, kCWClientConfigureFailed));
        completion(response->error);
    });
}

void CWClient::submitCWFileAtPath(const std::string& path, const std::shared_ptr<NSURL>& URL,
                                  ErrorCompletion completion) {
    // Both public entry points share the private overload; only the flag differs, and it adds the
    // invalid-session header.
    submitCWFileAtPath(path, URL, false, std::move(completion));
}

void CWClient::submitInvalidRecordAtPath(const std::string& path, const std::shared_ptr<NSURL>& URL,
                                         ErrorCompletion completion) {
    submitCWFileAtPath(path, URL, true, std::move(completion));
}

void CWClient::submitCWFileAtPath(const std::string& path, const std::shared_ptr<NSURL>& URL, bool asInvalid,
                                  ErrorCompletion completion) {
    auto global = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    // Captures by reference because it is only called before this function returns; the completion
    // and the code are copied into the async block.
    auto fail = [&](long code) {
        if (completion)
            dispatch_async(global, [completion, code] {
                completion(NSError::errorWithDomain(kCWClientErrorDomain, code));
            });
    };
    if (!URL) {
        CWDebugLog("[Crashwatch] [Client] submission URL invalid");
        return fail(kCWClientMissingURL);
    }
    // The whole file is read into memory before the request is built.
    auto data = NSData::dataWithContentsOfFile(path);
    if (!data) {
        CWDebugLog("[Crashwatch] [Client] Could not read data from " + path);
        return fail(kCWClientUnreadableFile);
    }
    auto request = CWWebRequest::requestWithMethod("POST", "");
    request->setURL(URL);
    if (asInvalid) request->addValue("1", "X-CRASHWATCH-INVALID-SESSION");
    request->addValue(APIKey(), "X-CRASHWATCH-API-KEY");
    const std::string fileName = NSString::lastPathComponent(path);
    // The report identifier is the file name without its extension; for example, ABC.cw gives ABC.
    request->addValueForFormField(NSString::stringByDeletingPathExtension(fileName), "report[identifier]");
    request->addData(std::move(*data), "application/octet-stream", fileName, "report[file]");
    webClient_->startRequest(request, [completion = std::move(completion)](const auto& response) {
        CWDebugLog(fmt::format("[Crashwatch] Submission response: {{status: {}, error: {}}}", response->statusCode,
                               errorText(response->error)));
        if (!completion) return;
        // Any 4xx status without a transport error is a rejection with its own code; other failed
        // statuses become submission-failed, and otherwise the transport error (or nullptr) is
        // passed on.
        if (!response->error && response->statusCode >= 400 && response->statusCode <= 499)
            return completion(NSError::errorWithDomain(kCWClientErrorDomain, kCWClientRejected));
        if (!response->wasSuccessful() && !response->error)
            return completion(NSError::errorWithDomain(kCWClientErrorDomain, kCWClientSubmissionFailed));
        completion(response->error);
    });
}
