#pragma once
// Reading a Graph reply's body into one result per request, as the request
// connection hands them on: for a single request [{"code": status, "body":
// the reply}], for a batch the reply's array with each entry's "body" text
// read in turn. A body that is not JSON but is UTF-8 text reads as
// {"FACEBOOK_NON_JSON_RESULT": text}.
//
// The reply is read in place and each parsed value is moved, never copied,
// into the results: a reply's peak is its text plus one parsed form (a batch
// entry's body text is let go once it is read). Pure functions.

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/foundation/NSData.h"
#include "platform/foundation/Value.h"

class NSError;

struct SNGraphReplyResults {
    Value results;              // null when the reply could not be read
    bool notABatch = false;     // a batch's reply that is no array
};

// `error` is set when the reply, or a batch entry's body, reads neither as
// JSON nor as text; results read before such an entry are kept.
SNGraphReplyResults SNGraphReplyRead(const NSData& reply, std::size_t requestCount, long statusCode,
                                     std::shared_ptr<NSError>& error);
