#pragma once
// The download of the service catalogue: "sharing.en.json" under the
// catalogue base URL, whose "data" array lists the services (objects with
// "code", "name" and "icon"). Main thread; see SYWebServiceAPI.
#include <utility>

#include "sharing/SYWebServiceAPI.h"

class SYDestinationWebService final : public SYWebServiceAPI {
public:
    using SYWebServiceAPI::SYWebServiceAPI;

    void fetchAllDestinations();
    // The entries of the last document read (empty when it had none).
    const Value::Array& destinationArray() const { return destinationArray_; }
    // Hands the entries over without a copy, leaving none here.
    Value::Array takeDestinationArray() { return std::exchange(destinationArray_, {}); }

protected:
    void parseJson() override;

private:
    Value::Array destinationArray_;
};
