/*
 * Success means an HTTP response with a status below 400; a null response or a non-HTTP one always
 * fails.
 */
#include "sharing/OAServiceTicket.h"

#include "platform/foundation/NSHTTPURLResponse.h"

bool OAServiceTicket::isSuccessfulResponse(const std::shared_ptr<NSURLResponse>& response) {
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    return http && http->statusCode() < 400;
}
