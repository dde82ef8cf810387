/*
 * Sends one request for the catalogue document; parseJson then keeps its "data" array and tells
 * the delegate that the connection finished.
 */
#include "sharing/SYDestinationWebService.h"

#include <fmt/format.h>

void SYDestinationWebService::fetchAllDestinations() {
    // The catalogue is always read in English.
    performRequestWithContents(Value::dictionary({{"jsonPath", fmt::format("sharing.{}.json", "en")}}));
}

void SYDestinationWebService::parseJson() {
    const Value::Array* entries = jsonContentReceived_["data"].ifArray();
    // When "data" is missing or is not an array, the list becomes empty instead of keeping the
    // previous document's entries.
    destinationArray_ = entries ? *entries : Value::Array();
    if (auto delegate = this->delegate()) delegate->atConnectionDidFinish(*this);
}
