/*
 * Carries dialog calls to the native social-network app and back. performDialogAppCall packs a
 * call into a versioned URL whose query holds JSON bridge and method arguments plus this
 * installation's master key, records the call and its handler by call ID, and opens the URL.
 * handleOpenURL accepts a bridge answer only from a recognized source application and only when
 * its cipher decrypts with that key. processResponse then matches the answer to the recorded call.
 * A record and its pasteboards are removed when the call is answered, when opening fails, or when
 * the app becomes active again.
 */
#include "social/SNAppBridge.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <fmt/format.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/graphics/UIImage.h"
#include "platform/security/SecBase.h"
#include "platform/security/SecItem.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIPasteboard.h"
#include "social/SNAppBridgeTypeToJSONConverter.h"
#include "social/SNAppCall.h"
#include "social/SNCrypto.h"
#include "social/SNDialogsData.h"
#include "social/SNErrors.h"
#include "social/SNLogger.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

constexpr const char* kArgumentsFailure =
    "Unable to present native dialog due to error processing arguments. The protocol used to communicate with the "
    "Facebook application requires arguments to be translated to JSON, which failed. Check the arguments and "
    "clientState to assure that they are well-formed.";
constexpr const char* kOpenFailure = "Failed to open native dialog. Please ensure that the Facebook app is installed";
constexpr const char* kNoKeyFailure = "Unable to present native dialog: no key could be made to protect its answer.";
constexpr const char* kCancelledDescription =
    "The user navigated away from the Facebook app prior to completing this AppCall. This AppCall is now cancelled "
    "and needs to be retried to get a successful completion";
constexpr const char* kUnprocessedDescription = "The URL could not be processed for an SNAppCall";

// The master key lives in the keychain: anyone holding it can forge answers.
constexpr const char* kKeychainService = "com.socialsdk.sdk:AppBridge";

// Each byte goes through unsigned char because std::tolower is undefined for negative char values;
// only single-byte letters change.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Names one generic-password item by service and account; readStoredKey and storeKey both start
// from this query, so they address the same item.
Value keychainQuery() {
    return Value::dictionary({{kSecClass, kSecClassGenericPassword},
                              {kSecAttrService, kKeychainService},
                              {kSecAttrAccount, SNAppBridgeMasterKeyName}});
}

// An empty stored value counts as no item, so callers never get an empty key from here.
std::optional<std::string> readStoredKey() {
    Value query = keychainQuery();
    query.set(kSecReturnData, true);
    Value result;
    if (SecItemCopyMatching(query, &result) != errSecSuccess) return std::nullopt;
    if (const auto* data = result.ifData(); data && !data->empty()) return data->toString();
    return std::nullopt;
}

// Updates the existing item first and adds a labelled one only when the update fails. If the add
// fails too, the failure is only logged, and symmetricKeyAndForceRefresh still keeps the key in
// keyOfThisRun.
void storeKey(const std::string& key) {
    Value query = keychainQuery();
    NSData data = NSData::fromString(key);
    if (SecItemUpdate(query, Value::dictionary({{kSecValueData, data}})) == errSecSuccess) return;
    Value attributes = query;
    attributes.set(kSecAttrLabel, kKeychainService);
    attributes.set(kSecValueData, data);
    if (SecItemAdd(attributes) != errSecSuccess)
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "SNAppBridge: the keychain refused the bridge key; answers will not survive a restart");
}

struct SharedBridge {
    std::mutex mutex;
    std::shared_ptr<SNAppBridge> instance;
    // The key made in this run, for when the keychain cannot keep it: calls
    // sent in this run can still be answered (never written anywhere else).
    std::string keyOfThisRun;
};

SharedBridge& shared() {
    // Never destroyed: queued sends may reach it while the process exits.
    static auto* bridge = new SharedBridge;
    return *bridge;
}

// A session without its own suffix gives nullopt, so callers fall back to the default suffix from
// settings.
std::optional<std::string> sessionSuffix(const std::shared_ptr<SNSession>& session) {
    if (session && session->hasUrlSchemeSuffix()) return session->urlSchemeSuffix();
    return std::nullopt;
}

std::optional<std::string> sessionAppID(const std::shared_ptr<SNSession>& session) {
    if (session) return session->appID();
    return std::nullopt;
}

}  // namespace

// Raises when no app ID is configured, so every bridge that gets built has appID_; the bundle ID
// and display name may still be absent.
SNAppBridge::SNAppBridge(Passkey) {
    appID_ = SNSettings::defaultAppID();
    if (!appID_)
        NSException::raise(SNInvalidOperationException,
                           "SNAppBridge: AppID not found; Add a string valued key with the appropriate id named "
                           "FacebookAppID to the bundle *.plist");
    bundleID_ = NSBundle::mainBundle()->bundleIdentifier();
    appName_ = SNSettings::defaultDisplayName();
    jsonConverter_ = std::make_shared<SNAppBridgeTypeToJSONConverter>();
}

std::shared_ptr<SNAppBridge> SNAppBridge::sharedInstance() {
    auto& bridge = shared();
    std::lock_guard<std::mutex> lock(bridge.mutex);
    if (!bridge.instance) bridge.instance = std::make_shared<SNAppBridge>(Passkey{});
    return bridge.instance;
}

void SNAppBridge::resetForTesting() {
    auto& bridge = shared();
    std::lock_guard<std::mutex> lock(bridge.mutex);
    bridge.instance = nullptr;
    bridge.keyOfThisRun.clear();
}

// ---- Sending ----

void SNAppBridge::dispatchDialogAppCall(const std::shared_ptr<SNAppCall>& appCall, const std::string& version,
                                        const std::shared_ptr<SNSession>& session, CompletionHandler handler) {
    // Capturing a shared pointer keeps the bridge alive until the main queue runs the block, and
    // the handler is never called before this function returns.
    auto self = sharedFromThis<SNAppBridge>();
    dispatch_async(dispatch_get_main_queue(), [self, appCall, version, session, handler = std::move(handler)] {
        self->performDialogAppCall(appCall, version, session, handler);
    });
}

void SNAppBridge::performDialogAppCall(const std::shared_ptr<SNAppCall>& appCall,
                                       const std::optional<std::string>& version,
                                       const std::shared_ptr<SNSession>& givenSession, CompletionHandler handler) {
    // The session only supplies the scheme suffix. An invalid call, missing dialog data or missing
    // version returns without calling the handler.
    auto session = givenSession ? givenSession : SNSession::activeSessionIfExists();
    if (!appCall || !appCall->isValid() || !appCall->dialogData() || !version) return;
    const auto& dialog = appCall->dialogData();

    // The key is fetched first because it travels in the query as cipher_key; an empty string
    // means no key could be made.
    std::string masterKey = symmetricKeyAndForceRefresh(false);
    if (masterKey.empty()) {
        invoke(handler, appCall, kNoKeyFailure);
        return;
    }
    Value queryParams = Value::dictionary({{"app_id", appID_.value_or("")}, {"cipher_key", masterKey}});
    Value bridgeArgs = Value::dictionary({{"action_id", appCall->ID()}});
    addAppMetadataToDictionary(bridgeArgs);

    // Client state is JSON-encoded, and that text then sits inside bridge_args, which is
    // JSON-encoded again below.
    if (!dialog->clientState().isNull()) {
        auto clientState = SNUtility::simpleJSONEncode(dialog->clientState());
        if (!clientState) {
            invoke(handler, appCall, kArgumentsFailure);
            return;
        }
        bridgeArgs.set("client_state", *clientState);
    }
    // The session's suffix wins over the default one; with neither, scheme_suffix is left out.
    std::optional<std::string> suffix = sessionSuffix(session);
    if (!suffix) suffix = SNSettings::defaultUrlSchemeSuffix();
    if (suffix) queryParams.set("scheme_suffix", *suffix);

    // The converter turns app-bridge types into JSON-ready values and keeps the names of the
    // pasteboards it created; savePasteboardNames below files those names under this call's ID.
    auto bridgeJSON = jsonStringFromDictionary(jsonConverter_->jsonDictionaryFromDictionaryWithAppBridgeTypes(bridgeArgs));
    auto methodJSON =
        jsonStringFromDictionary(jsonConverter_->jsonDictionaryFromDictionaryWithAppBridgeTypes(dialog->arguments()));
    if (!bridgeJSON || !methodJSON) {
        invoke(handler, appCall, kArgumentsFailure);
        return;
    }
    queryParams.set("bridge_args", *bridgeJSON);
    queryParams.set("method_args", *methodJSON);

    auto url = urlForMethod(dialog->method().value_or(""), queryParams, *version);
    // The call is recorded before openURL so that a later answer can find it. If the URL is
    // missing or will not open, the record and its pasteboards are dropped again and the handler
    // gets kOpenFailure.
    trackAppCall(appCall, handler);
    savePasteboardNames(jsonConverter_->createdPasteboardNames(), appCall->ID());

    auto application = UIApplication::sharedApplication();
    if (!url || !application || !application->openURL(url)) {
        stopTrackingCallWithID(appCall->ID());
        invoke(handler, appCall, kOpenFailure);
    }
}

// Does nothing without a handler. Otherwise it puts the message into an SNErrorDialog error on the
// call, and the handler runs even when the call is null.
void SNAppBridge::invoke(const CompletionHandler& handler, const std::shared_ptr<SNAppCall>& failedAppCall,
                         const std::string& message) {
    if (!handler) return;
    if (failedAppCall) failedAppCall->setError(SNMakeError(SNErrorDialog, Value::dictionary({{"message", message}})));
    handler(failedAppCall);
}

// ---- Answers ----

bool SNAppBridge::handleOpenURL(const std::shared_ptr<NSURL>& url, const std::optional<std::string>& sourceApplication,
                                const std::shared_ptr<SNSession>& session, CompletionHandler fallbackHandler) {
    // Scheme and host are lowercased and compared with the login scheme built from the session's
    // app ID and suffix.
    if (!url) return false;
    const std::string scheme = lowercased(url->scheme().value_or(""));
    const std::string host = lowercased(url->host().value_or(""));
    const auto appID = sessionAppID(session);
    const auto suffix = sessionSuffix(session);
    const std::string loginScheme = lowercased(SNSettings::defaultURLSchemeWithAppID(appID, suffix));

    // Only host bridge under this app's login scheme is treated as an answer; every other URL goes
    // to SNAppCall::appCallFromURL below.
    if (host == "bridge" && scheme == loginScheme) {
        long errorCode = SNErrorMalformedURL;
        bool handled = false;
        if (!sourceApplication || !SNUtility::isFacebookBundleIdentifier(*sourceApplication)) {
            // Another application saw this installation's key in the call it
            // intercepted: make a new one, so its forged answers stop opening.
            symmetricKeyAndForceRefresh(true);
            errorCode = SNErrorUntrustedURL;
        } else {
            std::string path = lowercased(url->path());
            auto query = url->query();
            // A path such as /share gives the method share; a bare / or a missing query leaves the
            // answer unhandled.
            if (path.size() >= 2 && query) {
                const std::string method = path.substr(1);
                Value params = SNUtility::dictionaryByParsingURLQueryPart(*query);
                // Only sealed answers are believed: one in clear could come from anyone.
                if (params["cipher"].isText()) {
                    if (auto decrypted = decryptUrlQueryParams(params, method))
                        handled = processResponse(*decrypted, method, session, fallbackHandler);
                } else {
                    SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                                 "SNAppBridge: ignoring an answer that is not encrypted");
                }
            }
        }
        // Every bridge URL is reported as handled, even one that was rejected. The fallback then
        // gets a call with no ID whose error carries the URL and the chosen error code.
        if (handled || !fallbackHandler) return true;
        auto call = SNAppCall::initWithID(std::nullopt, false, appID, suffix);
        call->setError(SNMakeError(errorCode, Value::dictionary({{SNErrorUnprocessedURLKey, url->absoluteString()},
                                                                 {NSLocalizedDescriptionKey, kUnprocessedDescription}})));
        fallbackHandler(call);
        return true;
    }

    auto call = SNAppCall::appCallFromURL(url);
    if (call && fallbackHandler) {
        fallbackHandler(call);
        return true;
    }
    return false;
}

// Gives nullopt when there is no key or the answer lacks cipher or version text.
std::optional<Value> SNAppBridge::decryptUrlQueryParams(const Value& queryParams, const std::string& method) {
    std::string masterKey = symmetricKeyAndForceRefresh(false);
    const auto* cipher = queryParams["cipher"].ifText();
    const auto* version = queryParams["version"].ifText();
    if (masterKey.empty() || !cipher || !version) return std::nullopt;
    // The answer is bound to this bundle, application, method and version:
    // one sealed for another of them does not decrypt here.
    std::string signedText =
        fmt::format("{}:{}:bridge:{}:{}", bundleID_.value_or(""), appID_.value_or(""), method, *version);
    auto crypto = SNCrypto::initWithMasterKey(masterKey);
    if (!crypto) return std::nullopt;
    // For bundle b, app a, method share and version v1 the bound text is b:a:bridge:share:v1,
    // passed to decrypt along with the cipher.
    auto plain = crypto->decrypt(*cipher, NSData::fromString(signedText));
    if (!plain) {
        SNLogger::singleShotLogEntry(SNLoggingBehaviorDeveloperErrors,
                                     "SNAppBridge: ignoring an answer that does not decrypt with this installation's key");
        return std::nullopt;
    }
    // The plaintext is itself a query string; the outer version is copied into the result because
    // processResponse requires it.
    Value params = SNUtility::dictionaryByParsingURLQueryPart(plain->toString());
    if (!params.isDictionary()) params = Value::dictionary();
    params.set("version", *version);
    return params;
}

bool SNAppBridge::processResponse(const Value& response, const std::string& method,
                                  const std::shared_ptr<SNSession>& session, const CompletionHandler& fallbackHandler) {
    // bridge_args must decode to a dictionary with action_id text, and version must be present.
    // Otherwise this returns false and handleOpenURL reports the URL to the fallback.
    Value bridgeArgs = jsonConverter_->dictionaryWithAppBridgeTypesFromJSONDictionary(
        dictionaryFromJSONString(response["bridge_args"].isText() ? std::optional<std::string>(*response["bridge_args"].ifText())
                                                                  : std::nullopt));
    const auto* callID = bridgeArgs["action_id"].ifText();
    const auto* version = response["version"].ifText();
    if (!callID || !version) return false;
    const std::string ID = *callID;

    CompletionHandler handler;
    if (auto it = callbacks_.find(ID); it != callbacks_.end()) handler = it->second;
    std::shared_ptr<SNAppCall> call;
    if (auto it = pendingAppCalls_.find(ID); it != pendingAppCalls_.end()) call = it->second;

    auto textOf = [&](const char* key) {
        return response[key].isText() ? std::optional<std::string>(*response[key].ifText()) : std::nullopt;
    };
    // For an ID this bridge has no record of, a new call is rebuilt from the answer's method
    // arguments and client state and goes to the fallback handler.
    if (!call && fallbackHandler) {
        auto dialog = SNDialogsData::create(
            method, jsonConverter_->dictionaryWithAppBridgeTypesFromJSONDictionary(dictionaryFromJSONString(textOf("method_args"))));
        if (const auto* state = bridgeArgs["client_state"].ifText()) {
            if (auto decoded = SNUtility::simpleJSONDecode(*state)) dialog->setClientState(*decoded);
        }
        call = SNAppCall::initWithID(ID, false, sessionAppID(session), sessionSuffix(session));
        call->setDialogData(dialog);
        handler = fallbackHandler;
    }

    // The record and its pasteboards are dropped before the handler runs, so a handler that starts
    // a new call with the same ID is not erased afterwards.
    stopTrackingCallWithID(ID);
    if (call) {
        if (call->dialogData())
            call->dialogData()->setResults(jsonConverter_->dictionaryWithAppBridgeTypesFromJSONDictionary(
                dictionaryFromJSONString(textOf("method_results"))));
        // A missing or non-dictionary error entry sets the call's error to nullptr.
        call->setError(errorFromDictionary(bridgeArgs["error"]));
    }
    if (handler) handler(call);
    return true;
}

// Every call still pending when the app becomes active again is treated as abandoned. The loop
// walks a copy, because stopTrackingCallWithID erases entries, and every handler gets the same
// single cancellation error.
void SNAppBridge::handleDidBecomeActive() {
    std::shared_ptr<NSError> cancelled;
    auto pending = pendingAppCalls_;
    for (const auto& [ID, call] : pending) {
        CompletionHandler handler;
        if (auto it = callbacks_.find(ID); it != callbacks_.end()) handler = it->second;
        stopTrackingCallWithID(ID);
        if (!handler) continue;
        if (!cancelled)
            cancelled = SNMakeError(SNErrorAppActivatedWhilePendingAppCall,
                                    Value::dictionary({{NSLocalizedDescriptionKey, kCancelledDescription}}));
        call->setError(cancelled);
        handler(call);
    }
}

// ---- Versions, URLs and keys ----

const std::vector<std::string>& SNAppBridge::bridgeVersions() {
    // Order matters: installedFBNativeAppVersionForMethod walks this list from its last entry
    // backwards.
    static const std::vector<std::string> versions = {"20130214", "20130410", "20130702", "20131010", "20131219"};
    return versions;
}

// Returns the latest listed version whose URL the app can open, going no older than minVersion.
// With minVersion 20131010 it tries only 20131219 and then 20131010. A minVersion not in the list
// means every entry is tried.
std::optional<std::string> SNAppBridge::installedFBNativeAppVersionForMethod(const std::string& method,
                                                                            const std::string& minVersion) {
    auto application = UIApplication::sharedApplication();
    if (!application) return std::nullopt;
    const auto& versions = bridgeVersions();
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        auto url = urlForMethod(method, Value::dictionary(), *it);
        if (url && application->canOpenURL(url)) return *it;
        if (*it == minVersion) break;
    }
    return std::nullopt;
}

// The version is part of the scheme, fbapi followed by the version; the method is the path after
// dialog/, and the serialized parameters form the query.
std::shared_ptr<NSURL> SNAppBridge::urlForMethod(const std::string& method, const Value& queryParams,
                                                 const std::string& version) {
    return NSURL::URLWithString(
        fmt::format("fbapi{}://dialog/{}?{}", version, method, SNUtility::stringBySerializingQueryParameters(queryParams)));
}

std::string SNAppBridge::symmetricKeyAndForceRefresh(bool forceRefresh) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // A key an earlier version left in user defaults moves to the keychain once.
    const Value legacy = defaults->objectForKey(SNAppBridgeMasterKeyName);
    // The defaults entry is removed whenever it is text, but it is copied only when it is
    // non-empty and the keychain has no key yet, so a key already in the keychain wins.
    if (const auto* legacyKey = legacy.ifText()) {
        std::string key = *legacyKey;
        defaults->removeObjectForKey(SNAppBridgeMasterKeyName);
        defaults->synchronize();
        if (!key.empty() && !readStoredKey()) storeKey(key);
    }
    auto& bridge = shared();
    // Without forceRefresh the keychain key comes first, then the key made earlier in this run; a
    // new key is made only when both are missing.
    if (!forceRefresh) {
        if (auto stored = readStoredKey()) return *stored;
        std::lock_guard<std::mutex> lock(bridge.mutex);
        if (!bridge.keyOfThisRun.empty()) return bridge.keyOfThisRun;
    }
    // A forced or first key replaces the keychain item through storeKey and is kept for this run
    // even if the keychain refuses it. An empty result from makeMasterKey is kept as no key, and
    // callers treat it as a failure.
    std::string key = SNCrypto::makeMasterKey();
    if (!key.empty()) storeKey(key);
    std::lock_guard<std::mutex> lock(bridge.mutex);
    bridge.keyOfThisRun = key;
    return key;
}

// Gives nullptr for anything but a dictionary; domain, code and user_info are taken as the answer
// gives them.
std::shared_ptr<NSError> SNAppBridge::errorFromDictionary(const Value& dictionary) {
    if (!dictionary.isDictionary()) return nullptr;
    return NSError::errorWithDomain(dictionary["domain"].stringValue(), static_cast<long>(dictionary["code"].integerValue()),
                                    dictionary["user_info"]);
}

// Uses the primary icon's files inside CFBundleIcons, and falls back to top-level
// CFBundleIconFiles only when CFBundleIcons is absent; only the first file name is tried.
std::shared_ptr<UIImage> SNAppBridge::appIconFromBundleInfo(const Value& bundleInfo) {
    const Value& icons = bundleInfo["CFBundleIcons"];
    const Value& files = icons.isNull() ? bundleInfo["CFBundleIconFiles"] : icons["CFBundlePrimaryIcon"]["CFBundleIconFiles"];
    const auto* first = files[0].ifText();
    if (!first) return nullptr;
    return UIImage::imageNamed(*first);
}

// ---- Bookkeeping ----

void SNAppBridge::trackAppCall(const std::shared_ptr<SNAppCall>& appCall, CompletionHandler handler) {
    // A second call with the same ID replaces the first one's record. A missing handler is stored
    // as a no-op, so handleDidBecomeActive still sets the cancellation error on such a call.
    pendingAppCalls_[appCall->ID()] = appCall;
    callbacks_[appCall->ID()] = handler ? std::move(handler) : CompletionHandler([](const std::shared_ptr<SNAppCall>&) {});
}

// For an unknown ID both erases do nothing, and the pasteboard cleanup finds no list and returns.
void SNAppBridge::stopTrackingCallWithID(const std::string& ID) {
    pendingAppCalls_.erase(ID);
    callbacks_.erase(ID);
    deletePasteboardsForAppCallID(ID);
}

// Names are kept in user defaults as a dictionary from call ID to an array of names, and written
// back at once with synchronize.
void SNAppBridge::savePasteboardNames(const std::vector<std::string>& names, const std::string& appCallID) {
    if (names.empty()) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    Value all = defaults->objectForKey(SNAppBridgePasteboardsKey);
    if (!all.isDictionary()) all = Value::dictionary();
    Value list = Value::array();
    for (const auto& name : names) list.append(name);
    all.set(appCallID, list);
    defaults->setObject(all, SNAppBridgePasteboardsKey);
    defaults->synchronize();
}

// Only pasteboards that still exist are removed; the call's entry is then dropped from the stored
// dictionary.
void SNAppBridge::deletePasteboardsForAppCallID(const std::string& appCallID) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    Value all = defaults->objectForKey(SNAppBridgePasteboardsKey);
    const auto* names = all[appCallID].ifArray();
    if (!names) return;
    for (const auto& name : *names) {
        if (const auto* text = name.ifText(); text && UIPasteboard::pasteboardWithName(*text, false))
            UIPasteboard::removePasteboardWithName(*text);
    }
    all.remove(appCallID);
    defaults->setObject(all, SNAppBridgePasteboardsKey);
    defaults->synchronize();
}

std::optional<std::string> SNAppBridge::jsonStringFromDictionary(const Value& dictionary) {
    if (!dictionary.isDictionary()) return std::nullopt;
    return SNUtility::simpleJSONEncode(dictionary);
}

// Missing text, JSON that does not decode, or JSON that is not an object all give a null Value.
Value SNAppBridge::dictionaryFromJSONString(const std::optional<std::string>& text) {
    if (!text) return Value();
    auto decoded = SNUtility::simpleJSONDecode(*text);
    if (!decoded || !decoded->isDictionary()) return Value();
    return *decoded;
}

void SNAppBridge::addAppMetadataToDictionary(Value& dictionary) {
    if (appName_) dictionary.set("app_name", *appName_);
    if (auto icon = appIconFromBundleInfo(NSBundle::mainBundle()->infoDictionary())) dictionary.set("app_icon", Value(icon));
}
