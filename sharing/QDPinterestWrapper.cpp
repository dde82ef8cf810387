/*
 * Makes a fresh client with no scheme suffix for each call and turns any NSException it raises
 * into a log line and false; true means only that nothing was raised, which also holds when the
 * store page was opened instead of a pin.
 */
#include "sharing/QDPinterestWrapper.h"

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "sharing/PinItClient.h"

bool QDPinterestWrapper::createPinWithClientId(const std::string& clientId, const std::shared_ptr<NSURL>& imageURL,
                                               const std::shared_ptr<NSURL>& sourceURL,
                                               const std::string& description) {
    auto client = std::make_shared<PinItClient>(clientId);
    try {
        client->createPinWithImageURL(imageURL, sourceURL, description);
        return true;
    } catch (const NSException& exception) {
        NSLog("Pinterest: no pin made: " + exception.reason());
        return false;
    }
}
