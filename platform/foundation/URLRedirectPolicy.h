#pragma once
// Where a request that carries a secret (a token, a key, a password, a sealed
// header) or a body may be redirected: to the same origin only (scheme, host
// with case ignored, and port, a missing port read as the scheme's default),
// with one step up allowed, from http on port 80 to https on port 443 of the
// same host. Never to another host or port, never down to http. Every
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
