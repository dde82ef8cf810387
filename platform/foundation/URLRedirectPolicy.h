#pragma once
// Where a request that carries a secret (a token, a key, a password, a sealed
// header) or a body may be redirected: to the same host only (any port, case
// ignored), over http or https, and never from https down to http. Every
// client that sends such requests asks this one rule in its redirect
// callback and, when it refuses, cancels the transfer and fails the call, so
// that nothing is sent to the new place and no reply from there is taken as
// the server's. Pure functions: safe from any thread.

#include <memory>

class NSError;
class NSURL;

// Whether a request sent to `from` may follow a redirect to `to`.
bool URLRedirectIsAllowed(const NSURL& from, const NSURL& to);

// The failure of a refused redirect (NSURLErrorBadServerResponse in
// NSURLErrorDomain, with the URL that redirected as the failing URL).
std::shared_ptr<NSError> URLRedirectRefusedError(const std::shared_ptr<NSURL>& from);
