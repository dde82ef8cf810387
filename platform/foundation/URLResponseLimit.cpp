/*
 * Pure checks of a reply body's length against a cap, plus the error a client fails with once the
 * cap is passed.
 */
#include "platform/foundation/URLResponseLimit.h"

#include <fmt/format.h>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLError.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/Value.h"

// With held 10 and limit 100, an arriving 91 is refused because 91 > 90. A held count above the
// limit is caught first, so limit - held never underflows.
bool URLResponseBodyExceedsLimit(uint64_t held, uint64_t arriving, uint64_t limit) {
    // Written so that no sum can wrap, whatever the counts.
    return held > limit || arriving > limit - held;
}

bool URLResponseAnnouncesMoreThan(const NSURLResponse* response, uint64_t limit) {
    const int64_t announced = response ? response->expectedContentLength() : -1;
    // A non-positive length announces nothing and passes; this includes the -1 used here when
    // there is no response.
    return announced > 0 && static_cast<uint64_t>(announced) > limit;
}

std::shared_ptr<NSError> URLResponseTooLongError(uint64_t limit, const std::shared_ptr<NSURL>& URL) {
    Value userInfo = Value::dictionary(
        {{NSLocalizedDescriptionKey,
          Value(fmt::format("The response body is longer than the limit of {} bytes kept in memory.", limit))}});
    if (URL) userInfo.set(NSURLErrorFailingURLErrorKey, Value(URL));
    return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorDataLengthExceedsMaximum, std::move(userInfo));
}
