#pragma once
// Archiving of the URL loading values that the operations keep: requests
// and responses. The platform's request and response types do not archive
// themselves, so an operation hands the archiver these archivable forms;
// they are written under the platform class names ("NSURLRequest",
// "NSMutableURLRequest", "NSURLResponse", "NSHTTPURLResponse"), and the
// factories registered here read them back as the platform types, so that
// decodeObjectOfClass<NSURLRequest>() and the like work as for any object.
//
// A request keeps its URL, method, header fields, body bytes, cache policy,
// time-out and cookie and pipelining flags. A body stream can be read only
// once and is not archived: such a request comes back without a body.
// Damaged values read back as the platform defaults (a method "GET", a
// time-out of 60 s). Safe from any thread.

#include <memory>

#include "platform/foundation/Value.h"

class NSURLRequest;
class NSURLResponse;

// An archivable object for the request; a null Value for nullptr.
Value NKArchivableURLRequest(const std::shared_ptr<NSURLRequest>& request);
// An archivable object for the response (an HTTP response keeps its
// status, version and header fields); a null Value for nullptr.
Value NKArchivableURLResponse(const std::shared_ptr<NSURLResponse>& response);
