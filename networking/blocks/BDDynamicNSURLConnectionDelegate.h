#pragma once
// BDDynamicNSURLConnectionDelegate: the dynamic delegate of a URL
// connection. Every message goes to the real delegate first (when it
// responds), then:
// - the response resets the received count and the collected body, is kept,
//   and goes to the response block;
// - received data is counted, reported to the download block as a fraction
//   of the expected length when that length is known, and collected for the
//   success block unless the real delegate takes the data itself;
// - body upload progress goes to the upload block when the expected size is
//   known;
// - the end of loading hands the connection, the last response and the body
//   (nil when empty) to the success block;
// - a failure resets the count and the body, then goes to the failure block;
// - questions without a real delegate get the connection's default answers.
// Success, upload and download blocks are handlers under fixed names; the
// response and failure blocks are runtime blocks on their protocol methods.
// One proxy serves one connection, on the thread of its run loop.

#include <cstdint>
#include <memory>
#include <optional>

#include "networking/blocks/BDDynamicDelegate.h"
#include "platform/foundation/DelegateProxy.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLConnectionDelegate.h"

class BDDynamicNSURLConnectionDelegate final : public BDDynamicDelegate,
                                               public DelegateProxy<NSURLConnectionDelegate> {
public:
    // The handler names, spelled as the library always has.
    static constexpr const char* kSuccessHandler = "NSURLConnectionDidFinishLoading";
    static constexpr const char* kUploadHandler = "NSURLConnectionDidSendData";
    static constexpr const char* kDownloadHandler = "NSURLConnectionDidRecieveData";

    using SuccessBlock = std::function<void(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response,
                                            const NSData* body)>;
    using ProgressBlock = std::function<void(float progress)>;

    // "NSURLConnectionDelegate" (and "NSURLConnectionDataDelegate"), registered on first use.
    static const Protocol* protocolDescription();
    static const Protocol* dataProtocolDescription();

    explicit BDDynamicNSURLConnectionDelegate(const Protocol* protocol) : BDDynamicDelegate(protocol) {}

    // The collected body, the last response and the bytes received so far.
    std::optional<NSData> responseData() const;
    std::shared_ptr<NSURLResponse> response() const;
    uint64_t responseLength() const;

    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& connection, std::shared_ptr<NSURLRequest> request,
                                                  const std::shared_ptr<NSURLResponse>& redirectResponse) override;
    std::shared_ptr<NSInputStream> needNewBodyStream(NSURLConnection& connection,
                                                     const std::shared_ptr<NSURLRequest>& request) override;
    void willSendRequestForAuthenticationChallenge(
        NSURLConnection& connection, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override;
    bool canAuthenticateAgainstProtectionSpace(NSURLConnection& connection,
                                               const NSURLProtectionSpace& protectionSpace) override;
    void didReceiveAuthenticationChallenge(NSURLConnection& connection,
                                           const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override;
    bool connectionShouldUseCredentialStorage(NSURLConnection& connection) override;
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void didSendBodyData(NSURLConnection& connection, int64_t bytesWritten, int64_t totalBytesWritten,
                         int64_t totalBytesExpectedToWrite) override;
    std::shared_ptr<NSCachedURLResponse> willCacheResponse(NSURLConnection& connection,
                                                           std::shared_ptr<NSCachedURLResponse> cachedResponse) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;

    std::shared_ptr<NSURLConnectionDelegate> realDelegate() const override;
    void setRealDelegate(const std::shared_ptr<NSURLConnectionDelegate>& delegate) override;
    bool conformsToProtocol(const Protocol* protocol) const override;

protected:
    bool implementsSelectorInCode(SEL selector) const override;
    bool realDelegateRespondsToSelector(SEL selector) const override;

private:
    // The real delegate when it responds to `selector`.
    std::shared_ptr<NSURLConnectionDelegate> responding(const char* selector) const;
    void resetBody();

    std::optional<NSData> responseData_;
    std::shared_ptr<NSURLResponse> response_;
    uint64_t responseLength_ = 0;
};
