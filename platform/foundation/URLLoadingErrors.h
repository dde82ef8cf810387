#pragma once
// Internal to URL loading: the errors connections report, in NSURLErrorDomain
// with the platform's codes, sentences and failing-URL keys.

#include <curl/curl.h>

#include <memory>

#include "platform/foundation/Value.h"

class NSError;
class NSURL;

// An NSURLErrorDomain error for `URL`; `extraUserInfo` (a dictionary) is
// merged into the user info.
std::shared_ptr<NSError> URLLoadingError(long code, const std::shared_ptr<NSURL>& URL,
                                         Value extraUserInfo = Value());
// The URL error code for a failed transfer; `osErrno` is the socket error the
// transfer saw (0 when none).
long URLLoadingErrorCodeForTransfer(CURLcode result, long osErrno);
