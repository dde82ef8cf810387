/*
 * Builds the NSURLErrorDomain errors that connections report and maps the transfer library's
 * failure codes to NSURL error codes. URLLoadingError puts a sentence for the code, the failing
 * URL and its string, and any extra entries into the user info. The transfer code passes
 * URLLoadingErrorCodeForTransfer's result back into URLLoadingError to build its Done error.
 */
#include "platform/foundation/URLLoadingErrors.h"

#include <cerrno>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"

namespace {

// Codes without a case of their own get "unknown error".
std::string sentenceFor(long code, const std::shared_ptr<NSURL>& URL) {
    switch (code) {
        case NSURLErrorCancelled: return "cancelled";
        case NSURLErrorBadURL: return "bad URL";
        case NSURLErrorTimedOut: return "The request timed out.";
        case NSURLErrorUnsupportedURL: return "unsupported URL";
        case NSURLErrorCannotFindHost: return "A server with the specified hostname could not be found.";
        case NSURLErrorCannotConnectToHost: return "Could not connect to the server.";
        case NSURLErrorNetworkConnectionLost: return "The network connection was lost.";
        case NSURLErrorHTTPTooManyRedirects: return "too many HTTP redirects";
        case NSURLErrorResourceUnavailable: return "resource unavailable";
        case NSURLErrorNotConnectedToInternet: return "The Internet connection appears to be offline.";
        case NSURLErrorBadServerResponse: return "bad server response";
        case NSURLErrorCannotDecodeRawData: return "cannot decode raw data";
        case NSURLErrorCannotDecodeContentData: return "cannot decode content data";
        case NSURLErrorRequestBodyStreamExhausted: return "request body stream exhausted";
        case NSURLErrorSecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case NSURLErrorServerCertificateUntrusted: {
            // A missing URL or host leaves the sentence with an empty host.
            std::string host = URL && URL->host() ? *URL->host() : std::string();
            return "The certificate for this server is invalid. You might be connecting to a server that is "
                   "pretending to be \xE2\x80\x9C" +
                   host + "\xE2\x80\x9D which could put your confidential information at risk.";
        }
        default: return "unknown error";
    }
}

}  // namespace

// The extra entries are applied last, so they replace any standard key they share.
std::shared_ptr<NSError> URLLoadingError(long code, const std::shared_ptr<NSURL>& URL, Value extraUserInfo) {
    Value userInfo = Value::dictionary();
    userInfo.set(NSLocalizedDescriptionKey, sentenceFor(code, URL));
    // Without a URL the user info carries only the description and any extras.
    if (URL) {
        userInfo.set(NSURLErrorFailingURLErrorKey, Value(URL));
        userInfo.set(NSURLErrorFailingURLStringErrorKey, URL->absoluteString());
    }
    // An extraUserInfo that is not a dictionary, including the default Value(), adds nothing.
    if (const auto* extra = extraUserInfo.ifDictionary())
        for (const auto& [key, value] : *extra) userInfo.set(key, value);
    return NSError::errorWithDomain(NSURLErrorDomain, code, std::move(userInfo));
}

long URLLoadingErrorCodeForTransfer(CURLcode result, long osErrno) {
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return NSURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            // A connect failure whose socket error is ENETUNREACH or ENETDOWN is reported as
            // offline; any other errno, including 0, as unable to connect to the host.
            if (osErrno == ENETUNREACH || osErrno == ENETDOWN) return NSURLErrorNotConnectedToInternet;
            return NSURLErrorCannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return NSURLErrorTimedOut;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            // These all mean the connection broke while a reply was being sent or received.
            return NSURLErrorNetworkConnectionLost;
        case CURLE_PEER_FAILED_VERIFICATION:
            return NSURLErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return NSURLErrorSecureConnectionFailed;
        case CURLE_URL_MALFORMAT:
            return NSURLErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return NSURLErrorUnsupportedURL;
        case CURLE_TOO_MANY_REDIRECTS:
            return NSURLErrorHTTPTooManyRedirects;
        case CURLE_BAD_CONTENT_ENCODING:
            return NSURLErrorCannotDecodeContentData;
        case CURLE_WEIRD_SERVER_REPLY:
            return NSURLErrorBadServerResponse;
        // Any code not listed above becomes NSURLErrorUnknown.
        default:
            return NSURLErrorUnknown;
    }
}
