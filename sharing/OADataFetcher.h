#pragma once
// Sends one prepared OAuth request and waits for the reply: the caller's
// thread runs its own run loop in a private mode until the load ends, so
// nothing else scheduled on that loop runs meanwhile. Calls back on the
// caller's thread before returning: the finish callback when a response and
// data came with no error, else the fail callback. A reply body longer than
// `maximumResponseLength` (announced or not) ends the load as soon as it
// passes the limit, with the error of URLResponseLimit.h.
#include <cstdint>
#include <memory>

#include "platform/foundation/URLResponseLimit.h"

#include "sharing/OAMutableURLRequest.h"
#include "sharing/OAServiceTicket.h"

class OADataFetcher final {
public:
    OADataFetcher() = delete;
    static void fetchDataWithRequest(const std::shared_ptr<OAMutableURLRequest>& request,
                                     const OAFetcherDidFinish& didFinish, const OAFetcherDidFail& didFail,
                                     uint64_t maximumResponseLength = kURLDefaultMaximumResponseLength);
};
