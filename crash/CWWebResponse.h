#pragma once
// CWWebResponse: what one exchange with the crash-reporting service gave:
// the status, the decoded body (a property list or JSON value by content
// type, else the raw bytes), and the error, if any. Filled on its
// transaction's queue, read by the completion afterwards.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/NSData.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

class CWWebResponse final : public NSObject {
public:
    std::shared_ptr<NSURL> requestURL;
    uint32_t statusCode = 0;
    Value body;
    std::shared_ptr<NSError> error;
    NSData responseData;

    // No error and a 2xx status.
    bool wasSuccessful() const { return !error && statusCode >= 200 && statusCode < 300; }
    std::string description() const override;
};
