#pragma once
// CWClient: the three requests of the crash-reporting service on top of the
// web client: the settings GET, the application's configure POST (new) or
// PUT (update) and the report upload POST. Every fact it sends comes from
// its delegate (the facade); the controller decides when each runs.
// Completions run on the global default-priority queue.
//
// The developer token sent with every request is a setting of the
// application bundle ("CrashwatchDeveloperToken" in its information file),
// not a constant of the program.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "crash/CWClientDelegate.h"
#include "crash/CWWebClient.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kCWClientErrorDomain = "CWClientErrorDomain";
// Codes of kCWClientErrorDomain.
inline constexpr long kCWClientSettingsFailed = -1;
inline constexpr long kCWClientConfigureFailed = -2;
inline constexpr long kCWClientMissingURL = -3;
inline constexpr long kCWClientUnreadableFile = -4;
inline constexpr long kCWClientRejected = -5;
inline constexpr long kCWClientSubmissionFailed = -6;

inline constexpr const char* kCWDeveloperTokenInfoKey = "CrashwatchDeveloperToken";

class CWClient final : public NSObject {
    struct Passkey {};

public:
    using SettingsCompletion = std::function<void(const Value& settings, const std::shared_ptr<NSError>& error)>;
    using ErrorCompletion = std::function<void(const std::shared_ptr<NSError>& error)>;

    static std::shared_ptr<CWClient> initWithURL(std::shared_ptr<NSURL> URL);
    CWClient(Passkey, std::shared_ptr<NSURL> URL);

    std::shared_ptr<CWClientDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CWClientDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<CWWebClient>& webClient() const { return webClient_; }

    std::string APIKey();
    std::string instanceIdentifier();
    // The encrypted header values; nullopt when there is nothing to send.
    std::optional<std::string> identificationData();
    std::optional<std::string> eventData();
    // AES-256 (ECB, PKCS#7) of the text, as lowercase hexadecimal, under the
    // key made from the API key and the bundle identifier; "" on failure.
    static std::string encryptedHexString(const std::string& text, const std::string& apiKey,
                                          const std::string& bundleIdentifier);

    void loadSettingsFromURL(const std::shared_ptr<NSURL>& unused, SettingsCompletion completion);
    void configureApplicationUsingURL(const std::shared_ptr<NSURL>& URL, bool asNewApp, ErrorCompletion completion);
    void submitCWFileAtPath(const std::string& path, const std::shared_ptr<NSURL>& URL, ErrorCompletion completion);
    void submitInvalidRecordAtPath(const std::string& path, const std::shared_ptr<NSURL>& URL,
                                   ErrorCompletion completion);
    void submitCWFileAtPath(const std::string& path, const std::shared_ptr<NSURL>& URL, bool asInvalid,
                            ErrorCompletion completion);

    // The settings path with its query, relative to the base URL.
    std::string settingsPath();

private:
    std::weak_ptr<CWClientDelegate> delegate_;
    std::shared_ptr<CWWebClient> webClient_;
};
